/*
 * Drives AppShellController with a scripted fake of IShellBackgroundWork, a fresh AppRouter and a
 * clock frozen at a fixed instant. Building the shell runs scheduled accounting and reminder
 * rescheduling, offers the notification permission, and arms a foreground timer for the next due
 * time. The tests pin down how run requests are merged while a run is in flight, which change
 * counters trigger which task, and how a failure is reported and recovered from. They also cover
 * locale changes, application state changes, the plan notification payload, tab publishing, and a
 * shell disposed mid-run. Coroutine results land through the event loop, so most checks poll with
 * QTRY_ macros.
 */
#include "app/router/app_router.h"
#include "app/shell/active_tab_notifier.h"
#include "app/shell/app_shell_controller.h"
#include "app/shell/i_shell_background_work.h"
#include "core/error_reporting.h"
#include "domain/training/training_plan_events.h"
#include "infrastructure/scheduled/change_counters.h"
#include "support/event_loop_marker.h"

#include <QCoroTimer>
#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <stdexcept>

using namespace std::chrono_literals;
using namespace tarnu;

namespace {

// Counts each call the controller makes and returns whatever the test has set. A positive
// scheduledDuration holds a scheduled run open long enough to be seen as active, and failScheduled
// makes the run throw after scheduledRunsEnded has been counted.
class FakeWork : public IShellBackgroundWork
{
public:
    int scheduledRuns = 0;
    int scheduledRunsEnded = 0;
    int reminderRuns = 0;
    int notificationPrompts = 0;
    int autoStartPrompts = 0;
    bool anyScheduledEnabled = false;
    bool anyReminderEnabled = false;
    bool failScheduled = false;
    std::chrono::milliseconds scheduledDuration{0};
    // Returned as is by nextScheduledDueAt; left empty, nothing is due and no foreground timer
    // should be armed.
    std::optional<qint64> nextDue;

    QCoro::Task<bool> processScheduledAccounting() override
    {
        ++scheduledRuns;
        if (scheduledDuration.count() > 0)
            co_await QCoro::sleepFor(scheduledDuration);
        ++scheduledRunsEnded;
        if (failScheduled)
            throw std::runtime_error("database locked");
        co_return anyScheduledEnabled;
    }
    QCoro::Task<std::optional<qint64>> nextScheduledDueAt() override { co_return nextDue; }
    QCoro::Task<bool> rescheduleReminders() override
    {
        ++reminderRuns;
        co_return anyReminderEnabled;
    }
    QCoro::Task<> offerNotificationPermission() override
    {
        ++notificationPrompts;
        co_return;
    }
    QCoro::Task<> offerAutoStartPermission() override
    {
        ++autoStartPrompts;
        co_return;
    }
};

// The frozen clock in milliseconds, given to the shell at construction, so every due time below is
// an offset from this value.
constexpr qint64 now = 1'800'000'000'000;

} // namespace

class TestAppShellController : public QObject
{
    Q_OBJECT

private:
    std::shared_ptr<FakeWork> work;
    std::unique_ptr<AppRouter> router;
    std::unique_ptr<AppShellController> shell;

    void makeShell()
    {
        router = std::make_unique<AppRouter>();
        // The shell keeps a raw pointer to the router, so cleanup destroys the shell before the
        // router.
        shell = std::make_unique<AppShellController>(router.get(), work, [] { return now; });
    }

private slots:
    void init()
    {
        // StartupLog and the ActiveTabNotifier singleton outlive each test, so they are reset
        // before every test so that one test's state cannot leak into the next.
        StartupLog::clear();
        ActiveTabNotifier::instance().setValue(0);
        work = std::make_shared<FakeWork>();
        makeShell();
    }
    void cleanup()
    {
        shell.reset();
        router.reset();
    }

    // With nothing enabled and nothing due, one build gives one run of each task and one
    // notification prompt, no auto-start prompt and no timer.
    void nothingToDo()
    {
        shell->onBuild(QLocale(QStringLiteral("zh_CN")));
        QTRY_COMPARE(work->scheduledRuns, 1);
        QTRY_COMPARE(work->reminderRuns, 1);
        QCOMPARE(work->notificationPrompts, 1);
        QCOMPARE(work->autoStartPrompts, 0);
        QVERIFY(!shell->foregroundTimerArmed());
    }

    // The interval is the due time minus the clock, with limits: 5000 ms ahead gives 5000; due now
    // or 60 s overdue gives the 100 ms floor; three days ahead (259,200,000 ms) is clamped to one
    // day, 86,400,000.
    void timerWaits_data()
    {
        QTest::addColumn<qint64>("dueAt");
        QTest::addColumn<int>("interval");
        QTest::newRow("five-seconds") << now + 5000 << 5000;
        QTest::newRow("exactly-due") << now << 100;
        QTest::newRow("overdue") << now - 60'000 << 100;
        QTest::newRow("three-days-clamped") << now + 3 * 86'400'000LL << 86'400'000;
    }

    void timerWaits()
    {
        QFETCH(qint64, dueAt);
        QFETCH(int, interval);
        work->nextDue = dueAt;
        shell->onBuild(QLocale(QStringLiteral("zh_CN")));
        QTRY_VERIFY(shell->foregroundTimerArmed());
        QCOMPARE(shell->foregroundTimerInterval(), interval);
    }

    void timerFiringRunsTheTaskAtOnce()
    {
        work->nextDue = now + 5000;
        shell->onBuild(QLocale(QStringLiteral("zh_CN")));
        QTRY_VERIFY(shell->foregroundTimerArmed());
        QCOMPARE(work->scheduledRuns, 1);
        // Firing the timer starts a scheduled run at once instead of waiting for another build or
        // rule change.
        shell->fireForegroundTimer();
        QTRY_COMPARE(work->scheduledRuns, 2);
    }

    void clampedWaitIsRearmed()
    {
        work->nextDue = now + 3 * 86'400'000LL;
        shell->onBuild(QLocale(QStringLiteral("zh_CN")));
        QTRY_VERIFY(shell->foregroundTimerArmed());
        // The clock is frozen, so after the one-day clamp the due time is still two days away;
        // firing rearms the timer without running the task.
        shell->fireForegroundTimer();
        QVERIFY(shell->foregroundTimerArmed());
        // Gives queued events a few chances to run, so an unwanted extra run would show up in the
        // count below.
        QVERIFY(test::waitForQueuedEvents(3));
        QCOMPARE(work->scheduledRuns, 1);
    }

    // The 30 ms run stays active while two more requests arrive; they merge into a single
    // follow-up run, so the total is 2, not 3.
    void requestsDuringARunGiveOneMore()
    {
        work->scheduledDuration = 30ms;
        shell->onScheduledRulesChanged();
        QTRY_VERIFY(shell->scheduledRunActive());
        shell->onScheduledRulesChanged();
        shell->onScheduledRulesChanged();
        QTRY_COMPARE(work->scheduledRuns, 2);
        QTRY_VERIFY(!shell->scheduledRunActive());
        QVERIFY(test::waitForQueuedEvents(3));
        QCOMPARE(work->scheduledRuns, 2);
    }

    // Each global change counter wakes only its own task: scheduled-accounting rule changes rerun
    // accounting, while reminder rules and plan, savings-plan and training-plan changes rerun
    // reminders. Once the shell is gone, none of them reach it.
    void ruleCountersRerunTheirTasks()
    {
        ScheduledAccountingEvents::notifyRulesChanged();
        QTRY_COMPARE(work->scheduledRuns, 1);
        QCOMPARE(work->reminderRuns, 0);
        PlanReminderEvents::notifyRulesChanged();
        QTRY_COMPARE(work->reminderRuns, 1);
        QCOMPARE(work->scheduledRuns, 1);
        // A plan deleted or restored changes which reminders may fire.
        PlanEvents::notifyChanged();
        QTRY_COMPARE(work->reminderRuns, 2);
        SavingsPlanEvents::notifyChanged();
        QTRY_COMPARE(work->reminderRuns, 3);
        TrainingPlanEvents::notifyChanged();
        QTRY_COMPARE(work->reminderRuns, 4);
        QCOMPARE(work->scheduledRuns, 1);

        shell.reset(); // a disposed shell listens no more
        ScheduledAccountingEvents::notifyRulesChanged();
        QVERIFY(test::waitForQueuedEvents(3));
        QCOMPARE(work->scheduledRuns, 1);
    }

    // The thrown error reaches the error hook, which writes to StartupLog, and the running flag is
    // still cleared, so the next request is not blocked.
    void failingRunClearsTheRunningFlag()
    {
        work->failScheduled = true;
        shell->onScheduledRulesChanged();
        QTRY_VERIFY(!StartupLog::isEmpty()); // reported to the error hook
        QVERIFY(!shell->scheduledRunActive());
        work->failScheduled = false;
        shell->onScheduledRulesChanged();
        QTRY_COMPARE(work->scheduledRuns, 2);
    }

    void languageChangeRerunsBothTasks()
    {
        shell->onBuild(QLocale(QStringLiteral("zh_CN")));
        QTRY_COMPARE(work->reminderRuns, 1);
        // The same locale again does not rerun the tasks.
        shell->onBuild(QLocale(QStringLiteral("zh_CN"))); // a theme or font change
        QVERIFY(test::waitForQueuedEvents(3));
        QCOMPARE(work->reminderRuns, 1);
        // A different locale reruns both tasks, so the second build after the first gives a second
        // run of each.
        shell->onBuild(QLocale(QStringLiteral("en_US")));
        QTRY_COMPARE(work->reminderRuns, 2);
        QTRY_COMPARE(work->scheduledRuns, 2);
        QCOMPARE(work->notificationPrompts, 1); // offered once per shell
    }

    // Each task reporting an enabled rule leads to an auto-start offer, one after accounting and
    // one after reminders, giving 2.
    void enabledRulesOfferAutoStart()
    {
        work->anyScheduledEnabled = true;
        work->anyReminderEnabled = true;
        shell->onBuild(QLocale(QStringLiteral("zh_CN")));
        QTRY_COMPARE(work->autoStartPrompts, 2);
    }

    void lifecycle()
    {
        work->nextDue = now + 5000;
        shell->onBuild(QLocale(QStringLiteral("zh_CN")));
        QTRY_VERIFY(shell->foregroundTimerArmed());
        // Inactive keeps the timer, Hidden disarms it, and becoming Active again runs accounting
        // at once and rearms the timer.
        shell->onApplicationStateChanged(Qt::ApplicationInactive);
        QVERIFY(shell->foregroundTimerArmed());
        shell->onApplicationStateChanged(Qt::ApplicationHidden);
        QVERIFY(!shell->foregroundTimerArmed());
        shell->onApplicationStateChanged(Qt::ApplicationActive);
        QTRY_COMPARE(work->scheduledRuns, 2);
        QTRY_VERIFY(shell->foregroundTimerArmed());
    }

    void planPayloadOpensThePlansTab()
    {
        QSignalSpy tab(&ActiveTabNotifier::instance(), &ActiveTabNotifier::valueChanged);
        // Tab 1 is left deep at "/plan/savings" and tab 4 is made current; onBuild then publishes
        // the router's current branch, 4.
        router->goBranch(1);
        router->setBranchLocation(1, QStringLiteral("/plan/savings"));
        router->goBranch(4);
        shell->onBuild(QLocale(QStringLiteral("zh_CN")));
        QCOMPARE(ActiveTabNotifier::instance().value(), 4);

        // A payload other than planNavigationPayload is ignored, and the published tab stays 4.
        shell->handleNotificationPayload(QStringLiteral("something-else"));
        QVERIFY(test::waitForQueuedEvents(3));
        QCOMPARE(ActiveTabNotifier::instance().value(), 4);

        // The plan payload switches to tab 1 reset to its root "/plan", publishes 1 and moves the
        // shell's index to 1.
        shell->handleNotificationPayload(AppShellController::planNavigationPayload);
        QTRY_COMPARE(ActiveTabNotifier::instance().value(), 1);
        QCOMPARE(router->location(), QStringLiteral("/plan"));
        QCOMPARE(shell->currentIndex(), 1);
    }

    void selectingATabPublishesOnce()
    {
        QSignalSpy tab(&ActiveTabNotifier::instance(), &ActiveTabNotifier::valueChanged);
        // Selecting the tab that is already selected publishes nothing more, so the spy sees one
        // change.
        shell->selectTab(3);
        shell->selectTab(3);
        QCOMPARE(tab.size(), 1);
        QCOMPARE(ActiveTabNotifier::instance().value(), 3);
    }

    void disposedShellSkipsTimerAndPrompts()
    {
        work->scheduledDuration = 20ms;
        work->nextDue = now + 5000;
        // A scheduled run is started and the shell is then dropped while that run is still in its
        // 20 ms sleep.
        shell->onScheduledRulesChanged();
        QTRY_VERIFY(shell->scheduledRunActive());
        shell.reset();
        // The run already in flight still completes, but afterwards no timer is armed, no further
        // run starts and no error is logged.
        QTRY_COMPARE(work->scheduledRunsEnded, 1);
        QVERIFY(test::waitForQueuedEvents(3));
        QCOMPARE(work->scheduledRuns, 1); // the data work finished; nothing else ran
        QVERIFY(StartupLog::isEmpty());
    }
};

// No window is needed, so the test uses the GUI-less main.
QTEST_GUILESS_MAIN(TestAppShellController)
#include "tst_app_shell_controller.moc"
