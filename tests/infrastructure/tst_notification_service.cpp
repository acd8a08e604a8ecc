/*
 * Tests NotificationService, which turns plan-reminder rules and recurring-bill confirmations into
 * keyed notifications on the desktop backend. Each test gets a clock that reads m_now, a fresh
 * scripted server on a private session bus and a new service, and time moves only when a test
 * assigns m_now. Scheduled reminders are checked through the backend's pending table, and shown
 * ones through the server's records. A tap either becomes a parked value that the shell takes
 * later or a queued signal. The static helpers for notification ids and time-zone choice are
 * checked against worked numbers.
 */
#include "core/clock.h"
#include "core/models/plan_reminder_rule.h"
#include "infrastructure/notification/linux_local_notifications.h"
#include "infrastructure/notification/notification_service.h"
#include "support/event_loop_marker.h"
#include "support/test_notification_server.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <limits>
#include <stdexcept>

#include <memory>
#include <time.h>

using namespace tarnu;
using tarnu::test::TestNotificationServer;

namespace {

// One expected pending entry: its key parts and the time at which it should fire.
struct Expected
{
    NotificationKind kind;
    qint64 id;
    QDateTime at;
};

} // namespace

// Registers these types so they can serve as QTest data columns.
Q_DECLARE_METATYPE(QList<Expected>)
Q_DECLARE_METATYPE(std::optional<qint64>)

namespace {

// Builds a wall-clock time in the fixed test year, in the process's local zone.
QDateTime local(int month, int day, int hour, int minute, int second = 0, int ms = 0)
{
    return QDateTime(QDate(2026, month, day), QTime(hour, minute, second, ms));
}

// 2026-03-02 is a Monday.
const qint64 kMonday10 = local(3, 2, 10, 0).toMSecsSinceEpoch();

// Builds an enabled rule with a fixed plan name; the weekday mask and the one-time instant stay
// unset unless given.
PlanReminderRule rule(qint64 id, ScheduledBillRepeatMode mode, int hour, int minute,
                      std::optional<qint64> weekdaysMask = std::nullopt, std::optional<qint64> onceAtMs = std::nullopt,
                      bool enabled = true)
{
    PlanReminderRule r;
    r.id = id;
    r.planName = QStringLiteral("养老金计划");
    r.repeatMode = mode;
    r.hour = hour;
    r.minute = minute;
    r.weekdaysMask = weekdaysMask;
    r.onceAtMs = onceAtMs;
    r.enabled = enabled;
    return r;
}

QString titleOf(const PlanReminderRule &r)
{
    return QStringLiteral("计划提醒：") + r.planName;
}

// The body contains markup and an ampersand so that escaping can be seen once the notification is
// shown.
QString bodyOf(const PlanReminderRule &r)
{
    return QStringLiteral("看看「%1」的进度 <b>&</b>").arg(r.planName);
}

} // namespace

class TestNotificationService : public QObject
{
    Q_OBJECT

private:
    // Made the session bus before anything connects to one.
    tarnu::test::PrivateSessionBus m_bus;
    std::unique_ptr<TestNotificationServer> m_server;
    std::unique_ptr<NotificationService> m_service;
    // Read by the ScopedClock lambda, so assigning it moves the service's idea of now.
    qint64 m_now = kMonday10;
    std::unique_ptr<ScopedClock> m_clock;

    NotificationService &service() { return *m_service; }
    // Reaches the backend behind the service to read its pending table and shown keys.
    LinuxLocalNotifications &desktop() { return *qobject_cast<LinuxLocalNotifications *>(m_service->platform()); }

    // The ids name rules whose notifications are cancelled first; the rules are then scheduled
    // using these text builders.
    void reschedule(const QList<qint64> &ids, const QList<PlanReminderRule> &rules)
    {
        QCoro::waitFor(service().reschedulePlanReminderRules(ids, rules, titleOf, bodyOf));
    }

    QList<NotificationKey> pendingKeys()
    {
        QList<NotificationKey> keys;
        for (const auto &pending : desktop().pendingNotificationRequests()) {
            keys << pending.request.key;
        }
        return keys;
    }

    // Shows a plan reminder through the schedule timer, as the desktop would at its time.
    uint showPlanReminder(qint64 ruleId)
    {
        // Puts the clock 100 ms before the daily 10:30 time, so the timer is armed for 100 ms.
        m_now = local(3, 2, 10, 29, 59, 900).toMSecsSinceEpoch();
        reschedule({}, {rule(ruleId, ScheduledBillRepeatMode::daily, 10, 30)});
        // Moves the clock to the due time; when the real timer fires, it finds the entry due.
        m_now = local(3, 2, 10, 30).toMSecsSinceEpoch();
        const auto before = m_server->notifyCalls().size();
        // qWaitFor keeps the event loop turning; qFatal is used because every caller depends on a
        // shown notification.
        if (!QTest::qWaitFor([&] { return m_server->notifyCalls().size() > before; })) {
            qFatal("the reminder was not shown");
        }
        return m_server->notifyCalls().constLast().id;
    }

private slots:
    void init()
    {
        m_now = kMonday10;
        // The clock comes first so that everything created afterwards reads m_now; cleanup undoes
        // the steps in reverse order.
        m_clock = std::make_unique<ScopedClock>([this] { return m_now; });
        m_server = std::make_unique<TestNotificationServer>();
        QVERIFY(m_server->start());
        m_service = std::make_unique<NotificationService>();
    }

    void cleanup()
    {
        m_service.reset();
        m_server.reset();
        m_clock.reset();
    }

    void notificationIds()
    {
        // A plan reminder's id is 300000 + rule id: here 300000 + 7.
        QCOMPARE(NotificationService::planReminderId(7), std::optional<qint64>(300007));
        // A weekly id is 3000000 + rule × 10 + weekday, with Monday as 1: 3000000 + 70 + 1 =
        // 3000071.
        QCOMPARE(NotificationService::planReminderWeekdayId(7, 1), std::optional<qint64>(3000071));
        QCOMPARE(NotificationService::planReminderWeekdayId(7, 7), std::optional<qint64>(3000077));
        // An older recurring-bill id is 200000 + rule id.
        QCOMPARE(NotificationService::legacyScheduledBillId(7), std::optional<qint64>(200007));
        // ((12 × 1000003 + 1772433000000 ÷ 60000) AND 0x0FFFFFFF) + 400000
        QCOMPARE(NotificationService::scheduledAccountingConfirmationId(12, 1772433000000), qint64(41940586));
        // At time zero: 1000003 + 0 + 400000.
        QCOMPARE(NotificationService::scheduledAccountingConfirmationId(1, 0), qint64(1400003));
        // The minutes are cut toward zero, also before 1970.
        QCOMPARE(NotificationService::scheduledAccountingConfirmationId(5, -90000), qint64(5400014));
    }

    void idsBeyondTheRangeOfIntegers()
    {
        constexpr qint64 max = std::numeric_limits<qint64>::max();
        // Adding the offset to the largest qint64 would overflow, so the helpers return nullopt
        // instead.
        QCOMPARE(NotificationService::planReminderId(max), std::nullopt);
        QCOMPARE(NotificationService::legacyScheduledBillId(max), std::nullopt);
        // (max / 10) × 10 + 7 + 3000000 exceeds the qint64 range, so this is nullopt as well.
        QCOMPARE(NotificationService::planReminderWeekdayId(max / 10, 7), std::nullopt);
        // Rule ids above 2^31 / 10 still get their exact weekly ids.
        QCOMPARE(NotificationService::planReminderWeekdayId(3'000'000'000, 2), std::optional<qint64>(30'003'000'002));
        // The confirmation id wraps instead of overflowing and stays in its range.
        const qint64 id = NotificationService::scheduledAccountingConfirmationId(max, 1772433000000);
        QCOMPARE(id, qint64(28940547));
        // The masked part is below 2^28, so every rule and time give an id from 400000 up to, but
        // not including, 400000 + 2^28.
        QVERIFY(id >= 400000 && id < 400000 + (qint64(1) << 28));
    }

    void payloadsAndDevice()
    {
        // Only the exact plan URI counts; a longer path with the same prefix does not, and neither
        // does a missing payload.
        QVERIFY(NotificationService::isPlanNavigationPayload(QStringLiteral("Tarnu://navigation/plan")));
        QVERIFY(!NotificationService::isPlanNavigationPayload(QStringLiteral("Tarnu://navigation/plans")));
        QVERIFY(!NotificationService::isPlanNavigationPayload(std::nullopt));
        QVERIFY(!service().isHuaweiOrHonorDevice());
        QCOMPARE(service().androidSdkInt(), std::nullopt);
        // instance() returns the same object on every call.
        QVERIFY(&NotificationService::instance() == &NotificationService::instance());
    }

    void withoutANotificationServerEverythingIsSkipped()
    {
        m_server->stop();
        // ignoreMessage also fails the test if this warning is never logged, so the log text is
        // part of what is checked.
        QTest::ignoreMessage(QtWarningMsg, "[Notify] init: FAILED - ok=false, _supported set to false");
        QCoro::waitFor(service().init());
        // A failed init leaves the service both unsupported and uninitialized.
        QVERIFY(!service().isSupported());
        QVERIFY(!service().isInitialized());

        // A repeated init after the failure logs this line and returns without asking the server
        // again.
        QTest::ignoreMessage(QtDebugMsg, "[Notify] init: _supported=false, skip");
        QCoro::waitFor(service().init());
        QTest::ignoreMessage(QtDebugMsg, "[Notify] reschedulePlanReminderRules: _supported=false, skip");
        reschedule({1}, {rule(1, ScheduledBillRepeatMode::daily, 11, 0)});
        // Shows, cancels and reschedules are skipped silently, and no schedule entry appears.
        QCoro::waitFor(service().showScheduledAccountingConfirmation(
            1, kMonday10, QStringLiteral("t"), QStringLiteral("b"), QStringLiteral("确认"), QStringLiteral("取消")));
        QCoro::waitFor(service().cancelPlanReminderRule(1));
        QVERIFY(desktop().pendingNotificationRequests().isEmpty());

        // A server that turns up later changes nothing for this process.
        QVERIFY(m_server->start());
        QCoro::waitFor(service().showScheduledAccountingConfirmation(
            1, kMonday10, QStringLiteral("t"), QStringLiteral("b"), QStringLiteral("确认"), QStringLiteral("取消")));
        QVERIFY(m_server->notifyCalls().isEmpty());
    }

    void initRunsOnceAndASecondCallJoinsTheFirst()
    {
        // Both calls start before either is awaited, and neither has finished yet.
        auto first = service().init();
        auto second = service().init();
        QVERIFY(!service().isInitialized());
        // Awaiting only the second call completes initialization, because it joins the first one
        // instead of starting over.
        QCoro::waitFor(std::move(second));
        QVERIFY(service().isInitialized());
        QCoro::waitFor(std::move(first));
        QCoro::waitFor(service().init());
        // Three init calls led to a single GetServerInformation call.
        QCOMPARE(m_server->serverInformationCalls(), 1);
        QVERIFY(service().isSupported());
    }

    // Each row gives one rule and the pending entries it should produce from the clock's Monday
    // 10:00, in the table's order.
    void planRemindersByRepeatMode_data()
    {
        QTest::addColumn<PlanReminderRule>("reminder");
        QTest::addColumn<QList<Expected>>("expected");
        const auto weekly = NotificationKind::planReminderWeekly;
        const auto single = NotificationKind::planReminder;

        // Mask 5 sets bits 0 and 2, Monday and Wednesday. Monday's 9:30 has passed, so Monday
        // moves to next week, and entries are ordered by id, not by time.
        QTest::newRow("custom-mask-5-monday-and-wednesday")
            << rule(7, ScheduledBillRepeatMode::customWeekly, 9, 30, 5)
            << QList<Expected>{{weekly, 3000071, local(3, 9, 9, 30)}, {weekly, 3000073, local(3, 4, 9, 30)}};
        // The mask is ignored in this mode: Monday to Friday are scheduled even with a mask of 0.
        QTest::newRow("double-rest-workdays") << rule(7, ScheduledBillRepeatMode::doubleRestWorkdays, 9, 30, 0)
                                              << QList<Expected>{{weekly, 3000071, local(3, 9, 9, 30)},
                                                                 {weekly, 3000072, local(3, 3, 9, 30)},
                                                                 {weekly, 3000073, local(3, 4, 9, 30)},
                                                                 {weekly, 3000074, local(3, 5, 9, 30)},
                                                                 {weekly, 3000075, local(3, 6, 9, 30)}};
        // Monday to Saturday are scheduled without any mask.
        QTest::newRow("single-rest-workdays-add-saturday")
            << rule(7, ScheduledBillRepeatMode::singleRestWorkdays, 9, 30)
            << QList<Expected>{{weekly, 3000071, local(3, 9, 9, 30)}, {weekly, 3000072, local(3, 3, 9, 30)},
                               {weekly, 3000073, local(3, 4, 9, 30)}, {weekly, 3000074, local(3, 5, 9, 30)},
                               {weekly, 3000075, local(3, 6, 9, 30)}, {weekly, 3000076, local(3, 7, 9, 30)}};
        // Mask 1 means Monday only, and 11:00 is still ahead today.
        QTest::newRow("custom-monday-later-today") << rule(7, ScheduledBillRepeatMode::customWeekly, 11, 0, 1)
                                                   << QList<Expected>{{weekly, 3000071, local(3, 2, 11, 0)}};
        // 200 is above 127, the all-seven-days mask, and is read as every day; Sunday is weekday
        // 7.
        QTest::newRow("custom-mask-above-127-is-every-day")
            << rule(7, ScheduledBillRepeatMode::customWeekly, 8, 0, 200)
            << QList<Expected>{{weekly, 3000071, local(3, 9, 8, 0)}, {weekly, 3000072, local(3, 3, 8, 0)},
                               {weekly, 3000073, local(3, 4, 8, 0)}, {weekly, 3000074, local(3, 5, 8, 0)},
                               {weekly, 3000075, local(3, 6, 8, 0)}, {weekly, 3000076, local(3, 7, 8, 0)},
                               {weekly, 3000077, local(3, 8, 8, 0)}};
        // customWeekly without a mask schedules nothing.
        QTest::newRow("custom-without-mask")
            << rule(7, ScheduledBillRepeatMode::customWeekly, 9, 30) << QList<Expected>{};
        // Hour 25 on Monday rolls over to Tuesday 01:00.
        QTest::newRow("hour-25-is-one-in-the-morning-of-the-next-day")
            << rule(7, ScheduledBillRepeatMode::customWeekly, 25, 0, 1)
            << QList<Expected>{{weekly, 3000071, local(3, 3, 1, 0)}}; // Monday's 25:00
        QTest::newRow("daily-still-ahead-today") << rule(7, ScheduledBillRepeatMode::daily, 10, 30)
                                                 << QList<Expected>{{single, 300007, local(3, 2, 10, 30)}};
        // A time equal to now counts as passed, so Monday 10:00 moves to Tuesday.
        QTest::newRow("daily-passed-today-is-tomorrow")
            << rule(7, ScheduledBillRepeatMode::daily, 10, 0) << QList<Expected>{{single, 300007, local(3, 3, 10, 0)}};
        // The one-time instant's seconds are dropped: 14:45:30 fires at 14:45.
        QTest::newRow("once-ahead-cut-to-the-minute")
            << rule(7, ScheduledBillRepeatMode::once, 0, 0, std::nullopt, local(3, 5, 14, 45, 30).toMSecsSinceEpoch())
            << QList<Expected>{{single, 300007, local(3, 5, 14, 45)}};
        // A one-time instant earlier than now schedules nothing.
        QTest::newRow("once-passed") << rule(7, ScheduledBillRepeatMode::once, 0, 0, std::nullopt,
                                             local(3, 2, 9, 0).toMSecsSinceEpoch())
                                     << QList<Expected>{};
        // A disabled rule schedules nothing.
        QTest::newRow("disabled") << rule(7, ScheduledBillRepeatMode::daily, 11, 0, std::nullopt, std::nullopt, false)
                                  << QList<Expected>{};
    }

    void planRemindersByRepeatMode()
    {
        QFETCH(PlanReminderRule, reminder);
        QFETCH(QList<Expected>, expected);
        reschedule({}, {reminder});
        const auto pending = desktop().pendingNotificationRequests();
        QCOMPARE(pending.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i) {
            const auto &p = pending.at(i);
            QCOMPARE(p.request.key, (NotificationKey{expected.at(i).kind, expected.at(i).id}));
            QCOMPARE(p.scheduledAt, expected.at(i).at);
            // Scheduled times carry the named zone from the service's local location, not a bare
            // offset.
            QCOMPARE(p.scheduledAt.timeZone().id(), QByteArray("Asia/Shanghai"));
            QCOMPARE(p.request.title, QStringLiteral("计划提醒：养老金计划"));
            // The pending body is stored unescaped; escaping happens only when it is shown, as
            // aTapBeforeAnyoneListensIsParkedForTheShell checks.
            QCOMPARE(p.request.body, QStringLiteral("看看「养老金计划」的进度 <b>&</b>"));
            QCOMPARE(p.request.payload, std::optional<QString>(QStringLiteral("Tarnu://navigation/plan")));
        }
        // Nothing is shown before its time.
        QVERIFY(m_server->notifyCalls().isEmpty());
    }

    void schedulingIsLogged()
    {
        // This exact debug line, including id 300007, must be logged.
        QTest::ignoreMessage(QtDebugMsg, "[Notify] schedule OK: inexact, id=300007");
        reschedule({}, {rule(7, ScheduledBillRepeatMode::daily, 11, 0)});
    }

    void reschedulingCancelsExactlyTheGivenRules()
    {
        // Rule 2's mask 3 covers Monday and Tuesday; rule 3 fires once.
        reschedule({},
                   {rule(1, ScheduledBillRepeatMode::daily, 11, 0),
                    rule(2, ScheduledBillRepeatMode::customWeekly, 9, 0, 3),
                    rule(3, ScheduledBillRepeatMode::once, 0, 0, std::nullopt, local(3, 5, 8, 0).toMSecsSinceEpoch())});
        // Pending keys come back ordered by kind and then by id, not by the order of the rules.
        QCOMPARE(pendingKeys(), (QList<NotificationKey>{{NotificationKind::planReminder, 300001},
                                                        {NotificationKind::planReminder, 300003},
                                                        {NotificationKind::planReminderWeekly, 3000021},
                                                        {NotificationKind::planReminderWeekly, 3000022}}));

        // Rule 2 was deleted, rule 1 switched off; rule 3 is not among the ids and stays.
        reschedule({1, 2}, {rule(1, ScheduledBillRepeatMode::daily, 11, 0, std::nullopt, std::nullopt, false)});
        // Cancelling by rule id removes every notification of that rule, weekly ones included, and
        // the disabled rule 1 schedules nothing back.
        QCOMPARE(pendingKeys(), (QList<NotificationKey>{{NotificationKind::planReminder, 300003}}));

        // cancelPlanReminderRule cancels one rule the same way.
        QCoro::waitFor(service().cancelPlanReminderRule(3));
        QVERIFY(pendingKeys().isEmpty());
    }

    // The rules with notifications waiting, known from the notifications alone: a
    // reschedule cancels those of rules no longer stored (an import replaced them).
    void theRulesWithNotificationsWaiting()
    {
        QVERIFY(service().scheduledPlanReminderRules().isEmpty());
        // Mask 1|4|64 covers Monday, Wednesday and Sunday, and 127 covers every day. A negative
        // rule id is accepted, and the disabled rule 8 schedules nothing.
        reschedule({}, {rule(12, ScheduledBillRepeatMode::daily, 11, 0),
                        rule(7, ScheduledBillRepeatMode::customWeekly, 9, 0, 1 | 4 | 64),
                        rule(-3, ScheduledBillRepeatMode::customWeekly, 9, 0, 127),
                        rule(8, ScheduledBillRepeatMode::daily, 11, 0, std::nullopt, std::nullopt, false)});
        QList<qint64> rules = service().scheduledPlanReminderRules();
        std::sort(rules.begin(), rules.end());
        // Rule 7's three weekly entries yield its id only once; the list is sorted here before the
        // comparison.
        QCOMPARE(rules, (QList<qint64>{-3, 7, 12}));
        reschedule(rules, {});
        QVERIFY(pendingKeys().isEmpty());
        QVERIFY(service().scheduledPlanReminderRules().isEmpty());
    }

    void aRuleThatChangedModeLosesItsOldNotifications()
    {
        reschedule({}, {rule(4, ScheduledBillRepeatMode::doubleRestWorkdays, 9, 0)});
        // Five weekly entries, one for each day from Monday to Friday.
        QCOMPARE(pendingKeys().size(), 5);
        reschedule({4}, {rule(4, ScheduledBillRepeatMode::daily, 9, 0)});
        // Cancelling rule 4 first removes all five weekly entries, and then its single daily entry
        // is scheduled.
        QCOMPARE(pendingKeys(), (QList<NotificationKey>{{NotificationKind::planReminder, 300004}}));
    }

    void aOnceRuleWhoseTimeHasPassedCancelsItsNotification()
    {
        const auto once =
            rule(5, ScheduledBillRepeatMode::once, 0, 0, std::nullopt, local(3, 2, 12, 0).toMSecsSinceEpoch());
        reschedule({}, {once});
        QCOMPARE(pendingKeys(), (QList<NotificationKey>{{NotificationKind::planReminder, 300005}}));
        // The clock now reads 30 s past the one-time instant.
        m_now = local(3, 2, 12, 0, 30).toMSecsSinceEpoch();
        // Not among the ids to cancel: the rule cancels itself.
        reschedule({}, {once});
        QVERIFY(pendingKeys().isEmpty());
    }

    void aTapBeforeAnyoneListensIsParkedForTheShell()
    {
        const uint id = showPlanReminder(8);
        const auto shown = m_server->notifyCalls().constLast();
        QCOMPARE(shown.summary, QStringLiteral("计划提醒：养老金计划"));
        // The plan name is the user's text: markup in it is escaped for the desktop.
        QCOMPARE(shown.body, QStringLiteral("看看「养老金计划」的进度 &lt;b&gt;&amp;&lt;/b&gt;"));
        QCOMPARE(shown.actions, (QStringList{QStringLiteral("default"), QString()}));

        // The backend emits responded for the tap.
        QSignalSpy responded(service().platform(), &ILocalNotifications::responded);
        m_server->invokeAction(id, QStringLiteral("default"));
        QTRY_COMPARE(responded.size(), 1);
        // With no listener connected, the navigation payload is stored on the service.
        QCOMPARE(service().pendingNavigationPayload(),
                 std::optional<QString>(QStringLiteral("Tarnu://navigation/plan")));

        // The shell takes it when it starts; a later listener gets nothing replayed.
        QSignalSpy payloads(&service(), &NotificationService::notificationNavigationPayloads);
        // take returns the payload and clears it.
        QCOMPARE(service().takePendingNavigationPayload(),
                 std::optional<QString>(QStringLiteral("Tarnu://navigation/plan")));
        QCOMPARE(service().pendingNavigationPayload(), std::nullopt);
        QVERIFY(test::waitForQueuedEvents(2));
        // Nothing was emitted for the payload that was taken, even after the event loop ran.
        QCOMPARE(payloads.size(), 0);
    }

    void aTapWhileTheShellListensReachesItAfterwards()
    {
        const uint id = showPlanReminder(8);
        QSignalSpy payloads(&service(), &NotificationService::notificationNavigationPayloads);
        int seenWhenTapped = -1;
        connect(service().platform(), &ILocalNotifications::responded, this,
                [&] { seenWhenTapped = int(payloads.size()); });
        m_server->invokeAction(id, QStringLiteral("default"));
        QTRY_COMPARE(payloads.size(), 1);
        QCOMPARE(seenWhenTapped, 0); // delivered from the event loop, not inside the tap
        QCOMPARE(payloads.constFirst().constFirst().toString(), QStringLiteral("Tarnu://navigation/plan"));
        // A payload that was delivered by signal is not also parked.
        QCOMPARE(service().pendingNavigationPayload(), std::nullopt);

        // Other actions of the same notification do not navigate.
        QSignalSpy responded(service().platform(), &ILocalNotifications::responded);
        m_server->invokeAction(id, QStringLiteral("something-else"));
        QTRY_COMPARE(responded.size(), 1);
        QVERIFY(test::waitForQueuedEvents(2));
        // Only the default action navigates: the count stays at one.
        QCOMPARE(payloads.size(), 1);
    }

    void recurringBillConfirmations()
    {
        const qint64 dueAt = local(3, 2, 14, 30).toMSecsSinceEpoch();
        QCoro::waitFor(service().showScheduledAccountingConfirmation(12, dueAt, QStringLiteral("定时记账到期"),
                                                                     QStringLiteral("日常 · 餐饮美食 · 25.50"),
                                                                     QStringLiteral("确认"), QStringLiteral("取消")));
        QCOMPARE(m_server->notifyCalls().size(), 1);
        const auto call = m_server->notifyCalls().constFirst();
        QCOMPARE(call.appName, QStringLiteral("Saldrik"));
        QCOMPARE(call.summary, QStringLiteral("定时记账到期"));
        QCOMPARE(call.body, QStringLiteral("日常 · 餐饮美食 · 25.50"));
        // Only the confirm action: no tap target, no cancel button, no payload.
        QCOMPARE(call.actions, (QStringList{QStringLiteral("confirm"), QStringLiteral("确认")}));
        // The key id comes from scheduledAccountingConfirmationId(12, dueAt), the same value
        // traced in notificationIds.
        QCOMPARE(desktop().shownNotifications(),
                 (QList<NotificationKey>{{NotificationKind::scheduledAccountingConfirmation, 41940586}}));

        // Announced again (an overlapping pass): the same notification is updated.
        QCoro::waitFor(service().showScheduledAccountingConfirmation(12, dueAt, QStringLiteral("定时记账到期"),
                                                                     QStringLiteral("日常 · 餐饮美食 · 25.50"),
                                                                     QStringLiteral("确认"), QStringLiteral("取消")));
        // The repeated call sends the first server id as replaces_id, so a single notification
        // stays open.
        QCOMPARE(m_server->notifyCalls().constLast().replacesId, call.id);
        QCOMPARE(m_server->openIds(), QList<uint>{call.id});

        // Cancelling by rule and due time recomputes the same key and closes it.
        QCoro::waitFor(service().cancelScheduledAccountingConfirmation(12, dueAt));
        QCOMPARE(m_server->closeCalls(), QList<uint>{call.id});
        QVERIFY(m_server->openIds().isEmpty());
    }

    void theConfirmActionReachesTheRecurringBillHook()
    {
        const qint64 dueAt = local(3, 2, 14, 30).toMSecsSinceEpoch();
        QCoro::waitFor(service().showScheduledAccountingConfirmation(
            12, dueAt, QStringLiteral("t"), QStringLiteral("b"), QStringLiteral("确认"), QStringLiteral("取消")));
        const uint id = m_server->notifyCalls().constLast().id;

        // Nobody wired yet: the action waits.
        QSignalSpy responded(service().platform(), &ILocalNotifications::responded);
        // Nothing is connected to scheduledAccountingConfirmRequested yet, so the action is
        // parked.
        m_server->invokeAction(id, QStringLiteral("confirm"));
        QTRY_COMPARE(responded.size(), 1);
        // The parked action holds (rule id, due time) and is handed out only once.
        QCOMPARE(service().takePendingScheduledAccountingConfirmation(),
                 std::optional<ScheduledAccountingConfirmAction>(ScheduledAccountingConfirmAction{12, dueAt}));
        QCOMPARE(service().takePendingScheduledAccountingConfirmation(), std::nullopt);

        QSignalSpy confirmed(&service(), &NotificationService::scheduledAccountingConfirmRequested);
        m_server->invokeAction(id, QStringLiteral("confirm"));
        // With a listener connected, the signal carries the rule id and due time, and nothing is
        // parked.
        QTRY_COMPARE(confirmed.size(), 1);
        QCOMPARE(confirmed.constFirst().at(0).toLongLong(), 12);
        QCOMPARE(confirmed.constFirst().at(1).toLongLong(), dueAt);
        QCOMPARE(service().takePendingScheduledAccountingConfirmation(), std::nullopt);

        // A tap on the notification itself books nothing and navigates nowhere.
        QSignalSpy payloads(&service(), &NotificationService::notificationNavigationPayloads);
        m_server->invokeAction(id, QStringLiteral("default"));
        // The third response is the default tap on the confirmation.
        QTRY_COMPARE(responded.size(), 3);
        QVERIFY(test::waitForQueuedEvents(2));
        QCOMPARE(confirmed.size(), 1);
        QCOMPARE(payloads.size(), 0);
    }

    void cancellingOneKindNeverTouchesAnotherWithTheSameId()
    {
        const qint64 dueAt = local(3, 2, 14, 30).toMSecsSinceEpoch();
        // The id is computed exactly as the service computes it, so the collisions below are
        // exact.
        const qint64 confirmationId = NotificationService::scheduledAccountingConfirmationId(12, dueAt);
        QCoro::waitFor(service().showScheduledAccountingConfirmation(
            12, dueAt, QStringLiteral("t"), QStringLiteral("b"), QStringLiteral("确认"), QStringLiteral("取消")));
        // The plan reminder of rule confirmationId − 300000 and the old recurring-bill
        // notification of rule confirmationId − 200000 have the confirmation's number.
        QCoro::waitFor(service().cancelPlanReminderRule(confirmationId - 300000));
        // Legacy keys, both the colliding one and the one for rule 12, also close nothing, and the
        // confirmation stays open.
        QCoro::waitFor(service().rescheduleScheduledBillRules({confirmationId - 200000, 12}));
        QVERIFY(m_server->closeCalls().isEmpty());
        QCOMPARE(m_server->openIds().size(), 1);
    }

    void olderRecurringBillNotificationsAreOnlyCancelled()
    {
        // init runs first so that the backend is connected before notifications are shown
        // directly.
        QCoro::waitFor(service().init());
        // What an older version showed for rules 1 and 3.
        for (const qint64 id : {200001, 200003}) {
            // Shows legacy-kind notifications straight through the backend, bypassing the service.
            QCoro::waitFor(desktop().show(NotificationRequest{.key = {NotificationKind::legacyScheduledBill, id},
                                                              .title = QStringLiteral("old"),
                                                              .body = QString(),
                                                              .payload = std::nullopt,
                                                              .actions = {},
                                                              .context = {}}));
        }
        const uint rule1 = m_server->notifyCalls().at(0).id;
        const uint rule3 = m_server->notifyCalls().at(1).id;
        // Clears the setup calls so that only the reschedule's effects are compared.
        m_server->clearRecords();

        // Rule 1's old notification is closed, and rule 2 had none, so no close is sent for it.
        // Rule 3 is not listed and stays open.
        QCoro::waitFor(service().rescheduleScheduledBillRules({1, 2}));
        QCOMPARE(m_server->closeCalls(), QList<uint>{rule1});
        QCOMPARE(m_server->openIds(), QList<uint>{rule3});
        // Legacy rules are only cleaned up: nothing is shown or scheduled for them.
        QVERIFY(m_server->notifyCalls().isEmpty());
        QVERIFY(desktop().pendingNotificationRequests().isEmpty());
    }

    void aFailingTextBuilderEndsTheReschedulingQuietly()
    {
        // The exception's text is logged as a warning and is not rethrown to the caller.
        QTest::ignoreMessage(QtWarningMsg, "[Notify] reschedulePlanReminderRules ERROR: no catalogue");
        QCoro::waitFor(service().reschedulePlanReminderRules(
            {}, {rule(1, ScheduledBillRepeatMode::daily, 11, 0), rule(2, ScheduledBillRepeatMode::daily, 11, 0)},
            [](const PlanReminderRule &r) -> QString {
                if (r.id == 2) {
                    throw std::runtime_error("no catalogue");
                }
                return titleOf(r);
            },
            bodyOf));
        // The rules before the failure keep what was scheduled for them.
        QCOMPARE(pendingKeys(), (QList<NotificationKey>{{NotificationKind::planReminder, 300001}}));
    }

    void timeZoneForTheLocalOffset()
    {
        const QDateTime winter = local(1, 15, 12, 0);
        // Offsets are minutes east of UTC: 480 is +8 h, 540 is +9 h and -300 is −5 h in winter.
        QCOMPARE(NotificationService::zoneForOffset(480, winter).id(), QByteArray("Asia/Shanghai"));
        QCOMPARE(NotificationService::zoneForOffset(540, winter).id(), QByteArray("Asia/Tokyo"));
        QCOMPARE(NotificationService::zoneForOffset(-300, winter).id(), QByteArray("America/New_York"));
        // The optional out flag reports whether UTC was used as a fallback.
        bool fellBack = false;
        QCOMPARE(NotificationService::zoneForOffset(480, winter, &fellBack).id(), QByteArray("Asia/Shanghai"));
        QVERIFY(!fellBack);
        // No zone is eight hours and seventeen minutes ahead.
        QCOMPARE(NotificationService::zoneForOffset(497, winter, &fellBack), QTimeZone::utc());
        QVERIFY(fellBack);
        // Not a preferred zone, found in the database.
        QCOMPARE(NotificationService::zoneForOffset(345, winter).offsetFromUtc(winter), 345 * 60);

        // A default service resolves its zone from the test environment's local offset.
        QCOMPARE(service().localLocation().id(), QByteArray("Asia/Shanghai"));
    }

    void theSchedulingZoneFollowsTheLocalClock_data()
    {
        QTest::addColumn<QByteArray>("tz");
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<bool>("fellBack");
        QTest::newRow("shanghai") << QByteArray("Asia/Shanghai") << QByteArray("Asia/Shanghai") << false;
        QTest::newRow("tokyo") << QByteArray("Asia/Tokyo") << QByteArray("Asia/Tokyo") << false;
        // Same offset as Shanghai: the preferred zone wins over the system's own name.
        QTest::newRow("singapore") << QByteArray("Asia/Singapore") << QByteArray("Asia/Shanghai") << false;
        // POSIX TZ strings count west as positive, so XST-08:17 is 8 h 17 m east, 497 minutes, and
        // no zone has that offset.
        QTest::newRow("eight-seventeen") << QByteArray("XST-08:17") << QByteArray("UTC") << true;
    }

    void theSchedulingZoneFollowsTheLocalClock()
    {
        QFETCH(QByteArray, tz);
        QFETCH(QByteArray, zone);
        QFETCH(bool, fellBack);
        // Saves TZ so that the environment can be restored for later tests.
        const QByteArray previous = qgetenv("TZ");
        qputenv("TZ", tz);
        // tzset makes the C library re-read TZ, so the new offset applies when the zone is
        // resolved.
        tzset();
        if (fellBack) {
            QTest::ignoreMessage(QtWarningMsg, "[Notify] _resolveLocalLocation: FALLBACK to UTC, offset=497");
        }
        // The first call in this test resolves the zone and keeps it for this service instance.
        const QTimeZone chosen = service().localLocation();
        // Kept for the life of the process, even when the local offset changes.
        qputenv("TZ", previous);
        tzset();
        // After TZ is restored, the kept zone is returned unchanged.
        QCOMPARE(service().localLocation(), chosen);
        QCOMPARE(chosen.id(), zone);
    }
};

// Runs the test without a GUI application object; the .moc include supplies the meta-object code
// for this file's class.
QTEST_GUILESS_MAIN(TestNotificationService)
#include "tst_notification_service.moc"
