/*
 * Tests the background scheduler for scheduled bills. It covers finding the next due time, reading
 * the launch answer the native side hands over, booking a confirmed run or else running a pass
 * over the due rules, the entry routine's completion report, and the in-process launch channel
 * that turns a notification's confirm into a background launch. Each test gets a fresh temporary
 * database, a clock that reads m_now, a test notification server and a NotificationService, and
 * points the scheduler's static channel and notification service at them. A ScriptedChannel
 * answers where a test leaves it set; tests that clear it watch the shared
 * ScheduledAccountingLaunchChannel instance instead. Coroutine results come out through wait(),
 * which rethrows a task's exception.
 */
#include "core/clock.h"
#include "database/app_database.h"
#include "database/dao/accounting_dao.h"
#include "database/dao/scheduled_bill_rule_dao.h"
#include "database/database_helper.h"
#include "domain/accounting/accounting_service.h"
#include "infrastructure/notification/notification_service.h"
#include "infrastructure/scheduled/scheduled_accounting_background_scheduler.h"
#include "infrastructure/scheduled/scheduled_accounting_launch_channel.h"
#include "infrastructure/scheduled/scheduled_accounting_service.h"
#include "support/temp_database.h"
#include "support/test_notification_server.h"

#include <QCoroTask>
#include <QCoroTimer>
#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>

using namespace tarnu;
using namespace std::chrono_literals;
using tarnu::test::TestNotificationServer;

// Lets the optional request be a QTest data column, so launchActionsAreReadLeniently can QFETCH
// it.
Q_DECLARE_METATYPE(std::optional<ScheduledAccountingLaunchRequest>)

namespace {

// Epoch milliseconds of a local date and time in 2026, with the minute defaulting to zero; at(3,
// 2, 9) is 2 March 09:00.
qint64 at(int month, int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2026, month, day), QTime(hour, minute)).toMSecsSinceEpoch();
}

// Every test starts its clock here. A daily 08:00 rule due on 1 March therefore has two runs
// waiting (1 and 2 March), while 3 March 08:00 is still ahead.
const qint64 kMonday0900 = at(3, 2, 9);

// The method names come from the interface, so ScriptedChannel and the assertions on its calls
// match whatever the scheduler sends.
const QString kConsume = IScheduledAccountingChannel::consumeLaunchActionMethod();
const QString kComplete = IScheduledAccountingChannel::backgroundCompleteMethod();

// A native side that answers what the test tells it and records what it was asked.
class ScriptedChannel : public IScheduledAccountingChannel
{
public:
    // Handed out by the next consume only, because consume swaps it for an empty QVariant.
    QVariant answer;
    bool failConsume = false;
    bool failComplete = false;
    // Every method name asked for, in order; the append comes before any throw, so failed calls
    // are recorded too.
    QStringList calls;

    QCoro::Task<QVariant> invokeMethod(QString method) override
    {
        calls.append(method);
        if (method == kConsume) {
            if (failConsume) {
                throw std::runtime_error("no native side");
            }
            // A second consume without a new answer returns a null QVariant, as after the native
            // side has already given its action away.
            co_return std::exchange(answer, QVariant());
        }
        if (method == kComplete) {
            if (failComplete) {
                throw std::runtime_error("lost channel");
            }
            co_return QVariant();
        }
        // Any other method throws, so an unexpected call makes the test fail instead of passing
        // silently.
        throw std::runtime_error("unknown method");
    }
};

// The fields stay variants so rows can feed text, reals or bools and check how leniently they are
// read.
QVariantMap confirmAnswer(const QVariant &ruleId, const QVariant &dueAt)
{
    return {{QStringLiteral("action"), QStringLiteral("confirm")},
            {QStringLiteral("ruleId"), ruleId},
            {QStringLiteral("dueAt"), dueAt}};
}

// QCoro::waitFor loses a task's exception and then waits for ever: settle the task first.
template<typename T> QCoro::Task<std::optional<T>> settle(QCoro::Task<T> task, std::exception_ptr &error)
{
    try {
        co_return co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    // Reached only after a catch: nullopt tells wait() that no value came back, and error holds
    // the reason.
    co_return std::nullopt;
}

// The void overload returns a bool, since std::optional<void> cannot exist.
QCoro::Task<bool> settle(QCoro::Task<> task, std::exception_ptr &error)
{
    try {
        co_await std::move(task);
        co_return true;
    } catch (...) {
        error = std::current_exception();
    }
    co_return false;
}

// Waits for the task and throws what it threw.
template<typename T> T wait(QCoro::Task<T> task)
{
    std::exception_ptr error;
    // The settled task never throws, so waitFor returns; the original exception is rethrown only
    // afterwards, where QVERIFY_THROWS_EXCEPTION can catch it.
    auto result = QCoro::waitFor(settle(std::move(task), error));
    if (error) {
        std::rethrow_exception(error);
    }
    // if constexpr lets wait<void> compile without a return value; when T is not void, result is
    // engaged because no error was stored.
    if constexpr (!std::is_void_v<T>) {
        return *result;
    }
}

QList<BillRecord> allBills()
{
    QList<BillRecord> bills;
    // Ordered by id, so index 0 is the first bill booked.
    for (const SqlRow &row : DatabaseHelper::database().query(QStringLiteral("bill_records"), {.orderBy = "id"})) {
        bills.append(BillRecord::fromJson(row));
    }
    return bills;
}

} // namespace

class TestBackgroundScheduler : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::TempDatabase> m_temp;
    // The clock's callback reads m_now, so a test moves time by assigning to m_now.
    std::unique_ptr<ScopedClock> m_clock;
    std::unique_ptr<TestNotificationServer> m_server;
    std::unique_ptr<NotificationService> m_notifications;
    // init reassigns it, which clears the answer, the failure flags and the calls left by the
    // previous test.
    ScriptedChannel m_channel;
    qint64 m_now = kMonday0900;
    // Account book created in init; every stored rule belongs to it, and deleting it makes booking
    // fail.
    qint64 m_book = 0;

    // A daily 08:00 expense of 25.50 in 日常 / 餐饮美食 under the given id (0: any).
    ScheduledBillRule storeRule(std::optional<qint64> nextDueAt, qint64 id = 0, bool enabled = true)
    {
        ScheduledBillRule rule;
        // With id 0 the database picks the id; a non-zero id goes into the inserted map, so tests
        // can refer to rule 12.
        if (id) {
            rule.id = id;
        }
        rule.accountBookId = m_book;
        rule.categoryId = -1;
        rule.amount = 25.5;
        rule.isExpense = true;
        rule.repeatMode = ScheduledBillRepeatMode::daily;
        rule.hour = 8;
        rule.enabled = enabled;
        rule.nextDueAt = nextDueAt;
        rule.createdAt = at(2, 1, 12);
        rule.updatedAt = at(2, 1, 12);
        // insert's return value overwrites id, so the returned rule carries the stored id in both
        // cases.
        rule.id = DatabaseHelper::database().insert(QStringLiteral("scheduled_bill_rules"), rule.toMap());
        return rule;
    }

    // The application starts again: a new notification service on the same desktop.
    void restart()
    {
        // Only the service is replaced. The test server and the database stay, so confirmations
        // shown before the restart remain open on the desktop.
        m_notifications = std::make_unique<NotificationService>();
        ScheduledAccountingBackgroundScheduler::setNotificationService(m_notifications.get());
    }

    // The desktop's id of the last confirmation shown.
    uint lastShownId() const { return m_server->notifyCalls().constLast().id; }

    // Shows the same kind of confirmation a pass would show for this run, so a test can check that
    // booking closes it without running a pass first.
    void showPendingRun(const ScheduledBillRule &rule, qint64 dueAt)
    {
        QCoro::waitFor(m_notifications->showScheduledAccountingConfirmation(
            *rule.id, dueAt, QStringLiteral("定时记账到期"), QStringLiteral("日常 · 餐饮美食 · 25.50"),
            QStringLiteral("确认"), QStringLiteral("取消")));
    }

private slots:
    void init()
    {
        m_now = kMonday0900;
        // Created first, so everything set up below already reads the test clock.
        m_clock = std::make_unique<ScopedClock>([this] { return m_now; });
        m_temp = std::make_unique<test::TempDatabase>();
        m_server = std::make_unique<TestNotificationServer>();
        QVERIFY(m_server->start());
        m_notifications = std::make_unique<NotificationService>();
        m_channel = ScriptedChannel();
        ScheduledAccountingBackgroundScheduler::setChannel(&m_channel);
        ScheduledAccountingBackgroundScheduler::setNotificationService(m_notifications.get());
        // The rules stored by storeRule use this book's id.
        m_book = AccountingDao().createAccountBook(QStringLiteral("日常")).id;
    }

    void cleanup()
    {
        // Launches start from the event loop, so this waits until they finish before the database
        // and services they use are torn down.
        QTRY_VERIFY(!ScheduledAccountingLaunchChannel::instance().isLaunching());
        QVERIFY(!ScheduledAccountingBackgroundScheduler::isRunning());
        ScheduledAccountingBackgroundScheduler::setChannel(nullptr);
        ScheduledAccountingBackgroundScheduler::setNotificationService(nullptr);
        // The scheduler's pointer is cleared before the service it points to is destroyed.
        m_notifications.reset();
        m_server.reset();
        m_temp.reset();
        m_clock.reset();
    }

    // The next due time

    void nextDueAtIsTheEarliestOfTheEnabledRules()
    {
        // An empty table has no next due time.
        QCOMPARE(ScheduledAccountingBackgroundScheduler::nextDueAt(), std::nullopt);
        storeRule(std::nullopt);
        // Neither a rule without a due time nor a disabled rule counts, even one already past.
        storeRule(at(2, 1, 8), 0, false);
        QCOMPARE(ScheduledAccountingBackgroundScheduler::nextDueAt(), std::nullopt);
        storeRule(at(3, 5, 8));
        // The earliest wins regardless of insertion order: 1 March beats 5 March.
        storeRule(at(3, 1, 8));
        // A time in the past comes back as it is.
        QCOMPARE(ScheduledAccountingBackgroundScheduler::nextDueAt(), std::optional<qint64>(at(3, 1, 8)));
    }

    void initializeArmsNothing()
    {
        storeRule(at(3, 1, 8));
        // Initializing with a due rule waiting must neither ask the channel nor show a
        // notification.
        ScheduledAccountingBackgroundScheduler::initialize();
        QVERIFY(ScheduledAccountingBackgroundScheduler::isInitialized());
        QVERIFY(m_channel.calls.isEmpty());
        QVERIFY(m_server->notifyCalls().isEmpty());
    }

    // Reading the launch action

    void launchActionsAreReadLeniently_data()
    {
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<std::optional<ScheduledAccountingLaunchRequest>>("request");

        using Request = ScheduledAccountingLaunchRequest;
        const QString confirm = QStringLiteral("confirm");
        QTest::newRow("integers") << QVariant(confirmAnswer(12, qint64(1772409600000)))
                                  << std::optional<Request>(Request{confirm, 12, 1772409600000});
        // The id given as text and dueAt as a real are converted to the same integers as the first
        // row.
        QTest::newRow("text-id-and-real-time") << QVariant(confirmAnswer(QStringLiteral("12"), 1772409600000.0))
                                               << std::optional<Request>(Request{confirm, 12, 1772409600000});
        // Fractions are truncated toward zero: 12.9 gives 12 and -3.7 gives -3.
        QTest::newRow("fraction-truncated")
            << QVariant(confirmAnswer(12.9, -3.7)) << std::optional<Request>(Request{confirm, 12, -3});
        // Fields that cannot be read become nullopt while the request itself still exists.
        QTest::newRow("unreadable-parts") << QVariant(confirmAnswer(QStringLiteral("twelve"), true))
                                          << std::optional<Request>(Request{confirm, std::nullopt, std::nullopt});
        // An action that is not text yields an empty request, not a missing one.
        QTest::newRow("action-not-text") << QVariant(QVariantMap{{QStringLiteral("action"), 1}})
                                         << std::optional<Request>(Request{});
        // A QVariantHash is read the same way as a QVariantMap.
        QTest::newRow("hash") << QVariant(QVariantHash{{QStringLiteral("action"), confirm},
                                                       {QStringLiteral("ruleId"), 3},
                                                       {QStringLiteral("dueAt"), 4}})
                              << std::optional<Request>(Request{confirm, 3, 4});
        // A null answer, a list or plain text gives no request at all.
        QTest::newRow("nothing") << QVariant() << std::optional<Request>();
        QTest::newRow("list") << QVariant(QVariantList{confirm, 12, 1}) << std::optional<Request>();
        QTest::newRow("text") << QVariant(confirm) << std::optional<Request>();
    }

    void launchActionsAreReadLeniently()
    {
        QFETCH(QVariant, answer);
        QFETCH(std::optional<ScheduledAccountingLaunchRequest>, request);
        QCOMPARE(ScheduledAccountingLaunchRequest::fromAnswer(answer), request);
    }

    // Handling a launch

    void aConfirmActionBooksThePendingRun()
    {
        // The stored next due time (3 March) is already past the confirmed run (2 March 08:00), so
        // booking works from the confirm's own run rather than from the rule's next due time.
        const ScheduledBillRule rule = storeRule(at(3, 3, 8), 12);
        const qint64 due = at(3, 2, 8);
        showPendingRun(rule, due);
        const uint shown = lastShownId();

        // The text id and real time also go through the full launch path, not only through
        // fromAnswer.
        m_channel.answer = confirmAnswer(QStringLiteral("12"), double(due));
        // One bill booked. Only consume is called: handleNativeLaunch reports no completion, which
        // the entry routine does.
        QCOMPARE(wait(ScheduledAccountingBackgroundScheduler::handleNativeLaunch()), 1);
        QCOMPARE(m_channel.calls, QStringList{kConsume});
        const QList<BillRecord> bills = allBills();
        QCOMPARE(bills.size(), 1);
        // The bill is dated at the run's due time, not at the clock's 09:00.
        QCOMPARE(bills.constFirst().createdAt, due);
        QCOMPARE(bills.constFirst().amount, 25.5);
        QCOMPARE(ScheduledAccountingService::runState(12, due), ScheduledBillRunState::booked);
        // Booking closes the confirmation that showPendingRun put up.
        QVERIFY(m_server->closeCalls().contains(shown));
        QVERIFY(!ScheduledAccountingBackgroundScheduler::isRunning());
        QVERIFY(ScheduledAccountingBackgroundScheduler::isInitialized());

        // The same action again books nothing more.
        m_channel.answer = confirmAnswer(12, due);
        // The run is now booked, so the same confirm books nothing and returns 0.
        QCOMPARE(wait(ScheduledAccountingBackgroundScheduler::handleNativeLaunch()), 0);
        QCOMPARE(allBills().size(), 1);
    }

    void aConfirmationThatCannotBookStillClosesItsNotification()
    {
        const ScheduledBillRule rule = storeRule(at(3, 3, 8), 12);
        const qint64 due = at(3, 2, 8);
        showPendingRun(rule, due);
        const uint shown = lastShownId();
        // With the book gone the run cannot be booked, yet the notification must still close.
        AccountingDao().deleteAccountBook(m_book);

        m_channel.answer = confirmAnswer(12, due);
        QCOMPARE(wait(ScheduledAccountingBackgroundScheduler::handleNativeLaunch()), 0);
        QVERIFY(allBills().isEmpty());
        QVERIFY(m_server->closeCalls().contains(shown));
    }

    void withoutAConfirmActionTheDueRulesRun_data()
    {
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<bool>("fails");
        // Every row reaches the fallback pass: no answer, a list, a consume that throws, a confirm
        // missing its due time or with an unreadable id, and an action other than confirm.
        QTest::newRow("no-answer") << QVariant() << false;
        QTest::newRow("a-list") << QVariant(QVariantList{QStringLiteral("confirm"), 1, 2}) << false;
        QTest::newRow("channel-fails") << QVariant() << true;
        QTest::newRow("confirm-without-due-time")
            << QVariant(
                   QVariantMap{{QStringLiteral("action"), QStringLiteral("confirm")}, {QStringLiteral("ruleId"), 1}})
            << false;
        QTest::newRow("unreadable-rule") << QVariant(confirmAnswer(QStringLiteral("x"), 5)) << false;
        QTest::newRow("another-action") << QVariant(QVariantMap{{QStringLiteral("action"), QStringLiteral("snooze")},
                                                                {QStringLiteral("ruleId"), 1},
                                                                {QStringLiteral("dueAt"), 5}})
                                        << false;
    }

    void withoutAConfirmActionTheDueRulesRun()
    {
        QFETCH(QVariant, answer);
        QFETCH(bool, fails);
        // The rule is due on 1 March 08:00 and the clock reads 2 March 09:00, so two runs are
        // waiting.
        const ScheduledBillRule rule = storeRule(at(3, 1, 8));
        m_channel.answer = answer;
        m_channel.failConsume = fails;

        // Two runs of the rule wait: one notice says so.
        QCOMPARE(wait(ScheduledAccountingBackgroundScheduler::handleNativeLaunch()), 1);
        const auto calls = m_server->notifyCalls();
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.constFirst().summary, QStringLiteral("定时记账到期"));
        QCOMPARE(calls.constFirst().body, QStringLiteral("「日常」餐饮美食 25.50 元: 2 笔待确认"));
        QVERIFY(allBills().isEmpty());
        // The rule moves on to 3 March 08:00, the first run after the clock, without booking
        // anything.
        QCOMPARE(ScheduledBillRuleDao::getById(*rule.id)->nextDueAt, std::optional<qint64>(at(3, 3, 8)));
        QVERIFY(!ScheduledAccountingBackgroundScheduler::isRunning());
    }

    void aSecondHandlingWhileOneRunsDoesNothing()
    {
        const ScheduledBillRule rule = storeRule(at(3, 1, 8));
        // The first run waits on the desktop for its first notification.
        QCoro::Task<int> first = ScheduledAccountingBackgroundScheduler::runDueAndReschedule();
        QVERIFY(ScheduledAccountingBackgroundScheduler::isRunning());

        m_channel.answer = confirmAnswer(*rule.id, at(3, 1, 8));
        // While the guard is set even a confirm is dropped: nothing is booked and the run stays
        // pending.
        QCOMPARE(wait(ScheduledAccountingBackgroundScheduler::handleNativeLaunch()), 0);
        QVERIFY(allBills().isEmpty());
        QCOMPARE(ScheduledAccountingService::runState(*rule.id, at(3, 1, 8)), ScheduledBillRunState::pending);
        // A second pass is refused in the same way and leaves the first pass's guard in place.
        QCOMPARE(wait(ScheduledAccountingBackgroundScheduler::runDueAndReschedule()), 0);
        QVERIFY(ScheduledAccountingBackgroundScheduler::isRunning());

        // Only the first pass shows a notice, so one notify call in total.
        QCOMPARE(wait(std::move(first)), 1);
        QVERIFY(!ScheduledAccountingBackgroundScheduler::isRunning());
        QCOMPARE(m_server->notifyCalls().size(), 1);
    }

    void aFailedRunClearsTheGuardAndPassesTheErrorOn()
    {
        storeRule(at(3, 1, 8));
        // Without the rules table the pass throws.
        DatabaseHelper::database().execute(QStringLiteral("DROP TABLE scheduled_bill_rules"));
        QVERIFY_THROWS_EXCEPTION(std::exception, wait(ScheduledAccountingBackgroundScheduler::runDueAndReschedule()));
        // The guard is cleared even though the pass threw, or every later pass would be refused.
        QVERIFY(!ScheduledAccountingBackgroundScheduler::isRunning());

        m_channel.answer = confirmAnswer(1, at(3, 1, 8));
        // handleNativeLaunch passes its error on as well and clears the guard the same way.
        QVERIFY_THROWS_EXCEPTION(std::exception, wait(ScheduledAccountingBackgroundScheduler::handleNativeLaunch()));
        QVERIFY(!ScheduledAccountingBackgroundScheduler::isRunning());
    }

    // The entry routine

    void theEntryRoutineReportsCompletionOnce_data()
    {
        QTest::addColumn<bool>("workFails");
        QTest::addColumn<bool>("completeFails");
        QTest::newRow("work-succeeds") << false << false;
        QTest::newRow("work-fails") << true << false;
        QTest::newRow("completion-unheard") << false << true;
        QTest::newRow("both-fail") << true << true;
    }

    void theEntryRoutineReportsCompletionOnce()
    {
        QFETCH(bool, workFails);
        QFETCH(bool, completeFails);
        storeRule(at(3, 2, 8));
        if (workFails) {
            // Without the runs table the pass fails after the due rule has been read.
            DatabaseHelper::database().execute(QStringLiteral("DROP TABLE scheduled_bill_runs"));
        }
        m_channel.failComplete = completeFails;

        bool threw = false;
        try {
            // The entry routine throws only when the work fails; a failing completion call is not
            // passed on.
            wait(scheduledAccountingAlarmCallback());
        } catch (const std::exception &) {
            threw = true;
        }
        QCOMPARE(threw, workFails);
        // Consume, then complete exactly once, in every row, including when the work throws or
        // completion fails.
        QCOMPARE(m_channel.calls, (QStringList{kConsume, kComplete}));
        // A failed pass shows no notice; a successful one shows one for the rule due on 2 March
        // 08:00.
        QCOMPARE(m_server->notifyCalls().size(), workFails ? 0 : 1);
        QVERIFY(!ScheduledAccountingBackgroundScheduler::isRunning());
    }

    // The in-process native side

    void theChannelHandsEachActionOutOnce()
    {
        // The callback does nothing, so only the stored action and the method handling are tested.
        ScheduledAccountingLaunchChannel channel([]() -> QCoro::Task<> { co_return; });
        channel.launchConfirm(12, 34);
        QCOMPARE(channel.pendingActions(),
                 (QList<ScheduledAccountingLaunchAction>{{QStringLiteral("confirm"), 12, 34}}));
        // Consume returns the action as a map with qint64 values and removes it, so the next
        // consume is empty.
        QCOMPARE(wait(channel.invokeMethod(kConsume)), QVariant(confirmAnswer(qint64(12), qint64(34))));
        QCOMPARE(wait(channel.invokeMethod(kConsume)), QVariant());
        QCOMPARE(wait(channel.invokeMethod(kComplete)), QVariant());
        // An unknown method name throws.
        QVERIFY_THROWS_EXCEPTION(std::exception, wait(channel.invokeMethod(QStringLiteral("schedule"))));
    }

    void theChannelLaunchesOneAtATime()
    {
        int running = 0;
        int mostAtOnce = 0;
        QList<QVariant> taken;
        // The callback needs the channel it is given to, so it reaches it through a pointer that
        // is set once the channel exists.
        ScheduledAccountingLaunchChannel *self = nullptr;
        ScheduledAccountingLaunchChannel channel([&]() -> QCoro::Task<> {
            ++running;
            mostAtOnce = std::max(mostAtOnce, running);
            taken.append(co_await self->invokeMethod(kConsume));
            // The sleep keeps each launch open long enough that a second one started in parallel
            // would raise mostAtOnce to 2.
            co_await QCoro::sleepFor(20ms);
            --running;
            co_await self->invokeMethod(kComplete);
        });
        self = &channel;
        QSignalSpy completed(&channel, &ScheduledAccountingLaunchChannel::backgroundCompleted);

        // Two actions stored back to back must run one after the other, in the order they were
        // stored.
        channel.launchConfirm(1, 10);
        channel.launchConfirm(2, 20);
        // Started from the event loop, not inside the call that stored the action.
        QCOMPARE(running, 0);
        // The spy counts backgroundCompleted; the test expects one emission per launch.
        QTRY_COMPARE(completed.size(), 2);
        QCOMPARE(mostAtOnce, 1);
        QCOMPARE(taken, (QList<QVariant>{confirmAnswer(qint64(1), qint64(10)), confirmAnswer(qint64(2), qint64(20))}));
        QVERIFY(!channel.isLaunching());
        QVERIFY(channel.pendingActions().isEmpty());
    }

    // From the notification's "confirm" to the booked bill

    void theConfirmActionBooksTheRunEndToEnd()
    {
        // With the scheduler's channel cleared, this test watches the shared launch channel
        // instance.
        ScheduledAccountingBackgroundScheduler::setChannel(nullptr);
        auto &channel = ScheduledAccountingLaunchChannel::instance();
        QSignalSpy completed(&channel, &ScheduledAccountingLaunchChannel::backgroundCompleted);
        // Two rules due on 2 March 08:00 with the clock at 09:00 each have one waiting run.
        const ScheduledBillRule rule = storeRule(at(3, 2, 8));
        const ScheduledBillRule other = storeRule(at(3, 2, 8));

        // A pass announces each rule's one waiting run with its own confirmation.
        QCOMPARE(wait(ScheduledAccountingBackgroundScheduler::runDueAndReschedule()), 2);
        const auto calls = m_server->notifyCalls();
        QCOMPARE(calls.size(), 2);
        // The action list holds the key "confirm" followed by its label.
        QCOMPARE(calls.at(0).actions, (QStringList{QStringLiteral("confirm"), QStringLiteral("确认")}));
        QCOMPARE(calls.at(0).body, QStringLiteral("日常 · 餐饮美食 · 25.50"));

        // The user confirms both, the second before the first is booked.
        m_now = at(3, 2, 9, 30);
        m_server->invokeAction(calls.at(0).id, QStringLiteral("confirm"));
        m_server->invokeAction(calls.at(1).id, QStringLiteral("confirm"));
        // Each confirm becomes its own launch, and both complete.
        QTRY_COMPARE(completed.size(), 2);

        const QList<BillRecord> bills = allBills();
        QCOMPARE(bills.size(), 2);
        QCOMPARE(bills.at(0).createdAt, at(3, 2, 8));
        QCOMPARE(bills.at(1).createdAt, at(3, 2, 8));
        QCOMPARE(bills.at(0).categoryName, QStringLiteral("餐饮美食"));
        QCOMPARE(AccountingDao().getAccountBook(m_book)->updatedAt, m_now);
        QCOMPARE(ScheduledAccountingService::runState(*rule.id, at(3, 2, 8)), ScheduledBillRunState::booked);
        QCOMPARE(ScheduledAccountingService::runState(*other.id, at(3, 2, 8)), ScheduledBillRunState::booked);
        // Closing reaches the server asynchronously, hence the retrying check.
        QTRY_VERIFY(m_server->openIds().isEmpty());
        QVERIFY(m_server->closeCalls().contains(calls.at(0).id));
        QVERIFY(m_server->closeCalls().contains(calls.at(1).id));
        QVERIFY(channel.pendingActions().isEmpty());

        // A later pass announces nothing again.
        QCOMPARE(wait(ScheduledAccountingBackgroundScheduler::runDueAndReschedule()), 0);
        QCOMPARE(allBills().size(), 2);
    }

    void aConfirmBeforeTheChannelListenedIsNotLost()
    {
        ScheduledAccountingBackgroundScheduler::setChannel(nullptr);
        const ScheduledBillRule rule = storeRule(at(3, 3, 8));
        const qint64 due = at(3, 2, 8);
        // Another service showed it, and nobody listened to its confirm action yet.
        NotificationService other;
        QCoro::waitFor(other.showScheduledAccountingConfirmation(*rule.id, due, QStringLiteral("定时记账到期"),
                                                                 QStringLiteral("日常 · 餐饮美食 · 25.50"),
                                                                 QStringLiteral("确认"), QStringLiteral("取消")));
        int responses = 0;
        // Counting responses shows when the desktop's confirm has reached the service.
        connect(other.platform(), &ILocalNotifications::responded, this, [&] { ++responses; });
        m_server->invokeAction(lastShownId(), QStringLiteral("confirm"));
        QTRY_COMPARE(responses, 1);
        QVERIFY(allBills().isEmpty());

        auto &channel = ScheduledAccountingLaunchChannel::instance();
        QSignalSpy completed(&channel, &ScheduledAccountingLaunchChannel::backgroundCompleted);
        // Attaching picks up the confirm that arrived earlier and launches once for it.
        channel.attach(other);
        QTRY_COMPARE(completed.size(), 1);
        QCOMPARE(allBills().size(), 1);
        QCOMPARE(allBills().constFirst().createdAt, due);
    }

    // Confirmations wait for the user, across passes and restarts

    void aConfirmationStaysAndIsShownOncePerRun()
    {
        const ScheduledBillRule rule = storeRule(at(3, 2, 8));
        QCOMPARE(wait(ScheduledAccountingBackgroundScheduler::runDueAndReschedule()), 1);
        QCOMPARE(m_server->notifyCalls().size(), 1);
        const auto call = m_server->notifyCalls().constFirst();
        // No expiry and a resident hint keep the confirmation up until the user acts on it.
        QCOMPARE(call.expireTimeout, 0);
        QVERIFY(call.hints.value(QStringLiteral("resident")).toBool());
        QCOMPARE(call.hints.value(QStringLiteral("category")).toString(),
                 NotificationService::scheduledAccountingCategory());

        // Later passes leave the shown one alone.
        m_now = at(3, 2, 9, 30);
        // The run is already shown, so a later pass neither counts it nor shows it again.
        QCOMPARE(wait(ScheduledAccountingBackgroundScheduler::runDueAndReschedule()), 0);
        QCOMPARE(m_server->notifyCalls().size(), 1);

        // Closed on the desktop without a confirm, it comes back with the next pass.
        const NotificationKey key = NotificationService::scheduledAccountingNoticeKey(*rule.id);
        QVERIFY(m_notifications->platform()->isShown(key));
        m_server->closeFromServer(call.id, 2);
        QTRY_VERIFY(!m_notifications->platform()->isShown(key));
        // Nothing new falls due, so the result is 0, yet the closed confirmation is shown again
        // with the same body.
        QCOMPARE(wait(ScheduledAccountingBackgroundScheduler::runDueAndReschedule()), 0);
        QCOMPARE(m_server->notifyCalls().size(), 2);
        QCOMPARE(m_server->notifyCalls().constLast().body, call.body);
        // Only one confirmation is open: the closed one is not counted.
        QCOMPARE(m_server->openIds().size(), 1);
    }

    void aPendingRunIsAnnouncedAgainAfterARestartAndBookedOnce()
    {
        ScheduledAccountingBackgroundScheduler::setChannel(nullptr);
        auto &channel = ScheduledAccountingLaunchChannel::instance();
        QSignalSpy completed(&channel, &ScheduledAccountingLaunchChannel::backgroundCompleted);
        const ScheduledBillRule rule = storeRule(at(3, 2, 8));
        QCOMPARE(wait(ScheduledAccountingBackgroundScheduler::runDueAndReschedule()), 1);
        const uint shown = lastShownId();

        restart();
        m_now = at(3, 2, 9, 30);
        // Nothing new fell due, but the waiting run is announced again, in place.
        QCOMPARE(wait(ScheduledAccountingBackgroundScheduler::runDueAndReschedule()), 0);
        QCOMPARE(m_server->notifyCalls().size(), 2);
        // The new service replaces the notification still on the desktop, using its id, instead of
        // adding a second one.
        QCOMPARE(m_server->notifyCalls().constLast().replacesId, shown);
        QCOMPARE(m_server->openIds(), QList<uint>{shown});

        // The confirm goes to the id shown before the restart and still books the run.
        m_server->invokeAction(shown, QStringLiteral("confirm"));
        QTRY_COMPARE(completed.size(), 1);
        QCOMPARE(allBills().size(), 1);
        QCOMPARE(allBills().constFirst().createdAt, at(3, 2, 8));
        QCOMPARE(ScheduledAccountingService::runState(*rule.id, at(3, 2, 8)), ScheduledBillRunState::booked);
        QTRY_VERIFY(m_server->openIds().isEmpty());

        // Booked, it is never announced again.
        QCOMPARE(wait(ScheduledAccountingBackgroundScheduler::runDueAndReschedule()), 0);
        QCOMPARE(m_server->notifyCalls().size(), 2);
        QCOMPARE(allBills().size(), 1);
    }

    void aConfirmOfTheEarlierProcessesNotificationStillBooks()
    {
        ScheduledAccountingBackgroundScheduler::setChannel(nullptr);
        auto &channel = ScheduledAccountingLaunchChannel::instance();
        QSignalSpy completed(&channel, &ScheduledAccountingLaunchChannel::backgroundCompleted);
        storeRule(at(3, 2, 8));
        QCOMPARE(wait(ScheduledAccountingBackgroundScheduler::runDueAndReschedule()), 1);
        const uint shown = lastShownId();

        // The application starts again; the user clicks before its first pass.
        restart();
        // The new service is initialized before the click, so its platform can report the
        // response.
        QCoro::waitFor(m_notifications->init());
        int responses = 0;
        connect(m_notifications->platform(), &ILocalNotifications::responded, this, [&] { ++responses; });
        m_server->invokeAction(shown, QStringLiteral("confirm"));
        QTRY_COMPARE(responses, 1);

        // The shell's first pass takes the confirm up.
        ScheduledAccountingService shellEngine(std::make_shared<AccountingService>(), m_notifications.get());
        // Nothing new is due, so processDueRules returns 0, but the stored confirm still leads to
        // one launch and one bill.
        QCOMPARE(wait(shellEngine.processDueRules({})), 0);
        QTRY_COMPARE(completed.size(), 1);
        QCOMPARE(allBills().size(), 1);
        QTRY_VERIFY(m_server->openIds().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestBackgroundScheduler)
#include "tst_background_scheduler.moc"
