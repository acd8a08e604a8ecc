/*
 * Exercises the desktop notification backend against a scripted notification server on a private
 * session bus, with a fresh server for every test. Each test builds a LinuxLocalNotifications,
 * drives its coroutines to completion with QCoro::waitFor, and checks what the server recorded:
 * Notify and CloseNotification calls, open ids and hints. Events raised by the server come back as
 * D-Bus signals and are observed through QSignalSpy on responded or through shownNotifications.
 * These events are invoked actions, closes and restarts. A clock override drives the schedule
 * table and its timer, and a temporary ledger file carries resident notifications from one
 * instance to the next.
 */
#include "core/clock.h"
#include "infrastructure/notification/linux_local_notifications.h"
#include "infrastructure/platform/freedesktop_notifications.h"
#include "support/event_loop_marker.h"
#include "support/test_notification_server.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <memory>
#include <stdexcept>

using namespace tarnu;
using tarnu::test::TestNotificationServer;

// Lets NotificationResponse travel inside a QVariant, which QSignalSpy needs in order to record
// the responded signal's argument.
Q_DECLARE_METATYPE(tarnu::NotificationResponse)

namespace {

// 2026-03-02 10:00:00 +08:00, a Monday.
const qint64 kMonday10 = QDateTime(QDate(2026, 3, 2), QTime(10, 0)).toMSecsSinceEpoch();

// Runs the task to completion on a nested event loop and returns whatever it threw, or a null
// exception_ptr when it finished normally. A test can then check the exception's type with
// std::rethrow_exception.
template<typename T> std::exception_ptr errorOf(QCoro::Task<T> task)
{
    std::exception_ptr error;
    QCoro::waitFor([&]() -> QCoro::Task<> {
        try {
            co_await std::move(task);
        } catch (...) {
            // The catch sits inside the wrapper coroutine, so the exception is stored rather than
            // escaping from waitFor.
            error = std::current_exception();
        }
    }());
    return error;
}

// Builds a request whose key is the (kind, id) pair, with an empty context; payload and actions
// default to none.
NotificationRequest request(NotificationKind kind, qint64 id, const QString &title, const QString &body,
                            std::optional<QString> payload = std::nullopt, QList<NotificationAction> actions = {})
{
    return NotificationRequest{.key = {kind, id},
                               .title = title,
                               .body = body,
                               .payload = std::move(payload),
                               .actions = std::move(actions),
                               .context = {}};
}

} // namespace

// Every slot gets a fresh server from init; m_notifications is created on demand by connected(),
// and cleanup tears both down.
class TestNotificationDbus : public QObject
{
    Q_OBJECT

private:
    // Made the session bus before anything connects to one.
    tarnu::test::PrivateSessionBus m_bus;
    std::unique_ptr<TestNotificationServer> m_server;
    std::unique_ptr<LinuxLocalNotifications> m_notifications;

    // Replaces any earlier client with a new one and initializes it against the current server. It
    // aborts the whole run with qFatal if no server answers, because every caller needs a working
    // connection. The first two strings reappear as the app name and the desktop-entry hint in
    // showSendsTheNotification.
    LinuxLocalNotifications &connected()
    {
        m_notifications = std::make_unique<LinuxLocalNotifications>();
        const bool ok = QCoro::waitFor(m_notifications->initialize(
            {QStringLiteral("Saldrik"), QStringLiteral("tarnu"), QStringLiteral("activator")}));
        if (!ok) {
            qFatal("no notification server");
        }
        return *m_notifications;
    }

    // A recurring-bill confirmation of rule 7 due Monday 10:00, waiting for the user.
    static NotificationRequest residentConfirmation()
    {
        // The key is the confirmation kind with id 400007; the only action is confirm, so no
        // default tap action is offered.
        NotificationRequest confirmation =
            request(NotificationKind::scheduledAccountingConfirmation, 400007, QStringLiteral("定时记账到期"),
                    QStringLiteral("日常 · 餐饮美食 · 25.50"), std::nullopt,
                    {{QStringLiteral("confirm"), QStringLiteral("确认")}});
        // This context is what a later instance reads back from the ledger in
        // theNextProcessAnswersReplacesAndClosesWhatAnEarlierOneLeftShown.
        confirmation.context = {{QStringLiteral("ruleId"), 7}, {QStringLiteral("dueAt"), kMonday10}};
        // A resident request is sent with expireTimeout 0 and a resident hint, and it is what the
        // ledger keeps across instances.
        confirmation.resident = true;
        confirmation.category = QStringLiteral("x-tarnu.recurring-bill");
        return confirmation;
    }

    // Works because show completes only after the server has recorded the Notify call, so the last
    // recorded call belongs to this request. The returned server id is what invokeAction and
    // closeFromServer take.
    uint showAndGetServerId(LinuxLocalNotifications &notifications, const NotificationRequest &r)
    {
        QCoro::waitFor(notifications.show(r));
        return m_server->notifyCalls().constLast().id;
    }

private slots:
    void initTestCase()
    {
        // Without a running private bus, every D-Bus call below would have no bus to reach.
        QVERIFY(m_bus.isValid());
        qRegisterMetaType<NotificationResponse>();
    }

    void init()
    {
        // A new server per test restarts its ids and clears its records, so tests can compare
        // exact id lists.
        m_server = std::make_unique<TestNotificationServer>();
        QVERIFY(m_server->start());
    }

    void cleanup()
    {
        // The client is destroyed first, while the server it talks to still exists.
        m_notifications.reset();
        m_server.reset();
    }

    void initializeAnswersWhetherAServerIsThere()
    {
        LinuxLocalNotifications withServer;
        // initialize succeeds even with an empty app description; its only question to the server,
        // GetServerInformation, is asked exactly once.
        QVERIFY(QCoro::waitFor(withServer.initialize({})));
        QCOMPARE(m_server->serverInformationCalls(), 1);

        // With the server gone from the bus, initialize reports false instead of throwing.
        m_server->stop();
        LinuxLocalNotifications withoutServer;
        QVERIFY(!QCoro::waitFor(withoutServer.initialize({})));
    }

    void probeReportsTheServer()
    {
        // probe is static and takes any connection; the 2000 ms bound keeps it from hanging when
        // nobody owns the notification name.
        const auto info = QCoro::waitFor(
            FreedesktopNotifications::probe(QDBusConnection::sessionBus(), std::chrono::milliseconds(2000)));
        QVERIFY(info.has_value());
        QCOMPARE(info->name, QStringLiteral("test-notification-server"));
        QCOMPARE(info->uniqueName, m_server->uniqueName());
        QCOMPARE(info->capabilities, TestNotificationServer::defaultCapabilities());
    }

    void showSendsTheNotification()
    {
        auto &notifications = connected();
        QCoro::waitFor(notifications.show(
            request(NotificationKind::planReminder, 300001, QStringLiteral("计划提醒"), QStringLiteral("看看你的计划"),
                    QStringLiteral("Tarnu://navigation/plan"), {{QStringLiteral("default"), QString()}})));
        QCOMPARE(m_server->notifyCalls().size(), 1);
        const auto call = m_server->notifyCalls().constFirst();
        QCOMPARE(call.appName, QStringLiteral("Saldrik"));
        // A key not shown before goes out with replaces_id 0, so the server assigns a new id.
        QCOMPARE(call.replacesId, 0u);
        QCOMPARE(call.appIcon, QString());
        QCOMPARE(call.summary, QStringLiteral("计划提醒"));
        QCOMPARE(call.body, QStringLiteral("看看你的计划"));
        // Actions are sent flattened as key, label pairs; here this is the default action with an
        // empty label.
        QCOMPARE(call.actions, (QStringList{QStringLiteral("default"), QString()}));
        QCOMPARE(call.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("tarnu"));
        // A value of -1 leaves expiry to the server; resident requests send 0 instead, as
        // residentNotificationsWaitForTheUser checks.
        QCOMPARE(call.expireTimeout, -1);
        QCOMPARE(notifications.shownNotifications(),
                 (QList<NotificationKey>{{NotificationKind::planReminder, 300001}}));
    }

    void bodyMarkupIsEscapedOnlyWhereTheServerReadsIt_data()
    {
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<QString>("expectedBody");
        // With body-markup advertised, each of <, >, & and " in the body becomes its entity, so
        // user text cannot turn into formatting or images.
        QTest::newRow("server-reads-markup")
            << QStringList{QStringLiteral("body"), QStringLiteral("body-markup")}
            << QStringLiteral("&lt;b&gt;Tom &amp; Jerry&lt;/b&gt; &lt;img src=&quot;x&quot;&gt;");
        // Without body-markup, the body is passed through unchanged.
        QTest::newRow("plain-text-server")
            << QStringList{QStringLiteral("body")} << QStringLiteral("<b>Tom & Jerry</b> <img src=\"x\">");
    }

    void bodyMarkupIsEscapedOnlyWhereTheServerReadsIt()
    {
        QFETCH(QStringList, capabilities);
        QFETCH(QString, expectedBody);
        // The default server from init is removed before a server with the row's capabilities is
        // started.
        m_server.reset();
        m_server = std::make_unique<TestNotificationServer>(capabilities);
        QVERIFY(m_server->start());
        // connected() runs after the swap, so initialize sees the new server's capabilities.
        auto &notifications = connected();
        QCoro::waitFor(notifications.show(request(NotificationKind::planReminder, 1, QStringLiteral("<i>title</i>"),
                                                  QStringLiteral("<b>Tom & Jerry</b> <img src=\"x\">"))));
        QCOMPARE(m_server->notifyCalls().constFirst().body, expectedBody);
        // The summary is plain text by definition.
        QCOMPARE(m_server->notifyCalls().constFirst().summary, QStringLiteral("<i>title</i>"));
    }

    void showingTheSameKeyAgainReplacesTheNotification()
    {
        auto &notifications = connected();
        const uint first = showAndGetServerId(
            notifications, request(NotificationKind::planReminder, 7, QStringLiteral("a"), QStringLiteral("1")));
        const uint second = showAndGetServerId(
            notifications, request(NotificationKind::planReminder, 7, QStringLiteral("b"), QStringLiteral("2")));
        // The second show reuses the first id as replaces_id, so the server updates the
        // notification in place and only one stays open.
        QCOMPARE(m_server->notifyCalls().constLast().replacesId, first);
        QCOMPARE(second, first);
        QCOMPARE(m_server->openIds(), QList<uint>{first});
    }

    void equalIdsOfDifferentKindsAreDifferentNotifications()
    {
        auto &notifications = connected();
        const uint reminder = showAndGetServerId(
            notifications, request(NotificationKind::planReminder, 400000, QStringLiteral("a"), QString()));
        const uint confirmation =
            showAndGetServerId(notifications, request(NotificationKind::scheduledAccountingConfirmation, 400000,
                                                      QStringLiteral("b"), QString()));
        // The same numeric id under two kinds gives two server ids, because the key is the whole
        // (kind, id) pair.
        QVERIFY(reminder != confirmation);
        QCoro::waitFor(notifications.cancel({NotificationKind::planReminder, 400000}));
        // Cancelling the reminder key closes only the reminder's server id and leaves the
        // confirmation open.
        QCOMPARE(m_server->closeCalls(), QList<uint>{reminder});
        QCOMPARE(m_server->openIds(), QList<uint>{confirmation});
    }

    void cancelClosesAShownNotificationAndIgnoresUnknownOnes()
    {
        auto &notifications = connected();
        // Cancelling a key that was never shown does nothing: no CloseNotification reaches the
        // server.
        QCoro::waitFor(notifications.cancel({NotificationKind::planReminder, 42}));
        QVERIFY(m_server->closeCalls().isEmpty());

        const uint id = showAndGetServerId(notifications,
                                           request(NotificationKind::planReminder, 42, QStringLiteral("a"), QString()));
        QCoro::waitFor(notifications.cancel({NotificationKind::planReminder, 42}));
        QCOMPARE(m_server->closeCalls(), QList<uint>{id});
        QVERIFY(m_server->openIds().isEmpty());
        // A successful cancel also drops the key from shownNotifications.
        QVERIFY(notifications.shownNotifications().isEmpty());
    }

    void aCancelWhileTheServerAnswersStillRemovesTheNotification()
    {
        auto &notifications = connected();
        // show is started but not awaited, so its Notify reply is still outstanding when cancel
        // runs.
        auto showing =
            notifications.show(request(NotificationKind::planReminder, 9, QStringLiteral("late"), QString()));
        // The cancel is not lost just because no server id is known yet; the notification is
        // closed once its id arrives.
        QCoro::waitFor(notifications.cancel({NotificationKind::planReminder, 9}));
        QCoro::waitFor(std::move(showing));
        // QTRY is used because the close can follow show's reply a moment after waitFor returns.
        QTRY_VERIFY(m_server->openIds().isEmpty());
        // Exactly one Notify call was made: the cancel caused neither a retry nor a second show.
        QCOMPARE(m_server->notifyCalls().size(), 1);
        QVERIFY(notifications.shownNotifications().isEmpty());
    }

    void failuresOfTheServerReachTheCaller()
    {
        auto &notifications = connected();
        // From here on, the server answers Notify with a D-Bus error.
        m_server->setFailNotify(true);
        const auto showError =
            errorOf(notifications.show(request(NotificationKind::planReminder, 1, QStringLiteral("a"), QString())));
        QVERIFY(showError);
        // The D-Bus error surfaces as a NotificationError thrown by show.
        QVERIFY_THROWS_EXCEPTION(NotificationError, std::rethrow_exception(showError));
        // A failed show leaves nothing recorded as shown, so a later cancel would not try to close
        // it.
        QVERIFY(notifications.shownNotifications().isEmpty());

        m_server->setFailNotify(false);
        QCoro::waitFor(notifications.show(request(NotificationKind::planReminder, 1, QStringLiteral("a"), QString())));
        m_server->setFailClose(true);
        // A failing CloseNotification also reaches the caller; only the presence of some exception
        // is checked.
        QVERIFY(errorOf(notifications.cancel({NotificationKind::planReminder, 1})));
    }

    void tapsOnOurNotificationsAreReported()
    {
        auto &notifications = connected();
        QSignalSpy responded(&notifications, &ILocalNotifications::responded);
        const auto tapped =
            request(NotificationKind::planReminder, 300005, QStringLiteral("t"), QStringLiteral("b"),
                    QStringLiteral("Tarnu://navigation/plan"), {{QStringLiteral("default"), QString()}});
        const uint id = showAndGetServerId(notifications, tapped);
        m_server->invokeAction(id, QStringLiteral("default"));
        // QTRY is used because ActionInvoked arrives through the event loop.
        QTRY_COMPARE(responded.size(), 1);
        const auto response = responded.constFirst().constFirst().value<NotificationResponse>();
        QCOMPARE(response.actionKey, QStringLiteral("default"));
        // The response carries the original request, looked up by its server id, and not only the
        // action key.
        QCOMPARE(response.request.key, tapped.key);
        QCOMPARE(response.request.payload, tapped.payload);
    }

    void signalsForOtherIdsOrFromOtherSendersAreIgnored()
    {
        auto &notifications = connected();
        QSignalSpy responded(&notifications, &ILocalNotifications::responded);
        const uint id = showAndGetServerId(notifications,
                                           request(NotificationKind::planReminder, 1, QStringLiteral("t"), QString()));

        // Another application's notification on the same server.
        m_server->invokeAction(id + 100, QStringLiteral("default"));
        // Someone else on the bus pretending to be the server.
        TestNotificationServer::sendSignalFromElsewhere(QStringLiteral("ActionInvoked"),
                                                        {QVariant::fromValue(id), QStringLiteral("default")});
        // A marker the real server sends last: once it arrives, the others were processed.
        m_server->invokeAction(id, QStringLiteral("marker"));
        // Exactly one response arrived, and it is the marker: the foreign id and the impostor's
        // signal were both dropped.
        QTRY_COMPARE(responded.size(), 1);
        QCOMPARE(responded.constFirst().constFirst().value<NotificationResponse>().actionKey, QStringLiteral("marker"));
    }

    void aClosedNotificationNoLongerCounts()
    {
        auto &notifications = connected();
        QSignalSpy responded(&notifications, &ILocalNotifications::responded);
        const uint id = showAndGetServerId(notifications,
                                           request(NotificationKind::planReminder, 1, QStringLiteral("t"), QString()));
        // The server reports the notification closed, and the client forgets that id.
        m_server->closeFromServer(id, 2);
        QTRY_VERIFY(notifications.shownNotifications().isEmpty());
        // A tap reported for an id the client has forgotten must produce no response.
        m_server->invokeAction(id, QStringLiteral("default"));
        // A marker the server sends after it: once it arrives, the tap was processed.
        const uint marker = showAndGetServerId(
            notifications, request(NotificationKind::planReminder, 2, QStringLiteral("marker"), QString()));
        m_server->invokeAction(marker, QStringLiteral("marker"));
        QTRY_COMPARE(responded.size(), 1);
        QCOMPARE(responded.constFirst().constFirst().value<NotificationResponse>().actionKey, QStringLiteral("marker"));
        // Cancelling it now asks the server for nothing.
        QCoro::waitFor(notifications.cancel({NotificationKind::planReminder, 1}));
        // The key no longer counts as shown, so cancel sends no CloseNotification.
        QVERIFY(m_server->closeCalls().isEmpty());
    }

    void idsOfAServerThatLeftMeanNothing()
    {
        auto &notifications = connected();
        QSignalSpy responded(&notifications, &ILocalNotifications::responded);
        const uint id = showAndGetServerId(notifications,
                                           request(NotificationKind::planReminder, 1, QStringLiteral("t"), QString()));
        // Restarting the server gives the notification name a new owner, and shownNotifications
        // empties without any call from the test.
        m_server.reset();
        m_server = std::make_unique<TestNotificationServer>();
        QVERIFY(m_server->start());
        QTRY_VERIFY(notifications.shownNotifications().isEmpty());
        // The new server counts from 1 again: its id 1 is not our old notification.
        m_server->invokeAction(id, QStringLiteral("default"));
        // The new server is used from now on. Its answer comes after the action it sent
        // first, so the action has been seen by then.
        QCoro::waitFor(notifications.show(request(NotificationKind::planReminder, 2, QStringLiteral("n"), QString())));
        // The new server recorded exactly one Notify, so the client now talks to it.
        QCOMPARE(m_server->notifyCalls().size(), 1);
        // Lets queued signal handling run before the test asserts that nothing was reported.
        QVERIFY(test::waitForQueuedEvents(2));
        QCOMPARE(responded.size(), 0);
    }

    void scheduledNotificationsWaitInTheTable()
    {
        // Pins the clock to the Monday constant so that due times and timer intervals are
        // deterministic.
        ScopedClock clock(kMonday10);
        auto &notifications = connected();
        // Three days ahead in milliseconds: 3 × 24 × 3600 × 1000 = 259 200 000.
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(kMonday10 + 3 * 24 * 3600 * 1000LL);
        // zonedSchedule is synchronous: it fills the table and arms the timer without any D-Bus
        // call.
        notifications.zonedSchedule(request(NotificationKind::planReminderWeekly, 3000014, QStringLiteral("t"),
                                            QStringLiteral("b"), QStringLiteral("Tarnu://navigation/plan")),
                                    at);
        const auto pending = notifications.pendingNotificationRequests();
        QCOMPARE(pending.size(), 1);
        QCOMPARE(pending.constFirst().request.key, (NotificationKey{NotificationKind::planReminderWeekly, 3000014}));
        QCOMPARE(pending.constFirst().scheduledAt, at);
        // timerDueAtMs keeps the real due time, while the interval below is capped.
        QCOMPARE(notifications.timerDueAtMs(), std::optional<qint64>(at.toMSecsSinceEpoch()));
        // Three days do not fit a QTimer's int milliseconds in one wait: it waits in steps.
        QCOMPARE(notifications.timerIntervalMs(), std::optional<int>(LinuxLocalNotifications::maxTimerWaitMs));
        // Nothing is sent to the server before the due time.
        QVERIFY(m_server->notifyCalls().isEmpty());

        // Scheduling the same key again replaces the entry.
        const QDateTime sooner = at.addSecs(-3600);
        // Same key with a new time and text: the old entry is replaced, so the table still holds
        // one entry.
        notifications.zonedSchedule(
            request(NotificationKind::planReminderWeekly, 3000014, QStringLiteral("t2"), QStringLiteral("b2")), sooner);
        QCOMPARE(notifications.pendingNotificationRequests().size(), 1);
        QCOMPARE(notifications.pendingNotificationRequests().constFirst().request.title, QStringLiteral("t2"));

        // Cancelling a scheduled key removes its table entry and disarms the timer once nothing is
        // left.
        QCoro::waitFor(notifications.cancel({NotificationKind::planReminderWeekly, 3000014}));
        QVERIFY(notifications.pendingNotificationRequests().isEmpty());
        QVERIFY(!notifications.timerIntervalMs());
    }

    void aTimeInThePastIsRefused()
    {
        ScopedClock clock(kMonday10);
        auto &notifications = connected();
        // A time one millisecond before the clock's now is rejected synchronously with
        // std::invalid_argument.
        QVERIFY_THROWS_EXCEPTION(
            std::invalid_argument,
            notifications.zonedSchedule(request(NotificationKind::planReminder, 1, QStringLiteral("t"), QString()),
                                        QDateTime::fromMSecsSinceEpoch(kMonday10 - 1)));
        QVERIFY(notifications.pendingNotificationRequests().isEmpty());
    }

    void theTimerShowsANotificationAtItsTime()
    {
        // The clock reads this local variable, so assigning it moves time for the code under test
        // while the real QTimer keeps real time.
        qint64 now = kMonday10;
        ScopedClock clock([&] { return now; });
        auto &notifications = connected();
        notifications.zonedSchedule(
            request(NotificationKind::planReminder, 300001, QStringLiteral("later"), QStringLiteral("b")),
            QDateTime::fromMSecsSinceEpoch(kMonday10 + 2000));
        notifications.zonedSchedule(
            request(NotificationKind::planReminder, 300002, QStringLiteral("soon"), QStringLiteral("b")),
            QDateTime::fromMSecsSinceEpoch(kMonday10 + 150));
        // The timer is armed for the earliest entry, 150 ms away, whatever order the entries were
        // scheduled in.
        QCOMPARE(notifications.timerIntervalMs(), std::optional<int>(150));
        // The clock has not moved, so after the event loop runs nothing is due and nothing is
        // shown.
        QVERIFY(test::waitForQueuedEvents(2));
        QVERIFY(m_server->notifyCalls().isEmpty());
        // By the clock the soon entry is now due; the real timer fires within its 150 ms and shows
        // it.
        now = kMonday10 + 150;
        QTRY_COMPARE(m_server->notifyCalls().size(), 1);
        QCOMPARE(m_server->notifyCalls().constFirst().summary, QStringLiteral("soon"));
        QCOMPARE(notifications.pendingNotificationRequests().size(), 1);
        QCOMPARE(notifications.timerDueAtMs(), std::optional<qint64>(kMonday10 + 2000));
        // After firing, the timer re-arms for the remaining entry: 2000 − 150 = 1850 ms.
        QCOMPARE(notifications.timerIntervalMs(), std::optional<int>(1850));

        // Late (a suspended machine): what is due by now is shown when the timer runs.
        now = kMonday10 + 60000;
        // The clock now reads a minute later, so when the 1850 ms timer fires the overdue entry is
        // shown at once.
        QTRY_COMPARE(m_server->notifyCalls().size(), 2);
        QCOMPARE(m_server->notifyCalls().constLast().summary, QStringLiteral("later"));
        QVERIFY(notifications.pendingNotificationRequests().isEmpty());
        // The table is empty and the timer is disarmed.
        QVERIFY(!notifications.timerIntervalMs());
    }

    // Notifications that wait for the user

    void residentNotificationsWaitForTheUser_data()
    {
        QTest::addColumn<bool>("resident");
        QTest::addColumn<int>("expireTimeout");
        // A resident request asks for expireTimeout 0; a passing one asks for -1, the server's
        // default.
        QTest::newRow("resident") << true << 0;
        QTest::newRow("passing") << false << -1;
    }
    void residentNotificationsWaitForTheUser()
    {
        QFETCH(bool, resident);
        QFETCH(int, expireTimeout);
        auto &notifications = connected();
        NotificationRequest shown = residentConfirmation();
        shown.resident = resident;
        // The passing row clears category, and an empty category sends no category hint.
        shown.category = resident ? QStringLiteral("x-tarnu.recurring-bill") : QString();
        QCoro::waitFor(notifications.show(shown));
        const auto call = m_server->notifyCalls().constLast();
        QCOMPARE(call.expireTimeout, expireTimeout);
        // A missing hint converts to false, so for the passing row this also checks that the hint
        // is absent.
        QCOMPARE(call.hints.value(QStringLiteral("resident")).toBool(), resident);
        QCOMPARE(call.hints.value(QStringLiteral("category")).toString(), shown.category);
        QCOMPARE(call.hints.contains(QStringLiteral("category")), resident);
    }

    void theNextProcessAnswersReplacesAndClosesWhatAnEarlierOneLeftShown()
    {
        // The ledger lives in a temporary directory that is deleted at the end of the test.
        QTemporaryDir dir;
        const QString ledger = dir.filePath(QStringLiteral("shown.json"));
        const NotificationRequest confirmation = residentConfirmation();
        const NotificationRequest reminder =
            request(NotificationKind::planReminder, 300001, QStringLiteral("计划提醒"), QStringLiteral("看看"));
        uint confirmationId = 0;
        uint reminderId = 0;
        {
            // The third constructor argument is the ledger path; resident notifications this
            // instance shows are written there.
            LinuxLocalNotifications earlier(QDBusConnection::sessionBus(), nullptr, ledger);
            QVERIFY(QCoro::waitFor(earlier.initialize({})));
            confirmationId = showAndGetServerId(earlier, confirmation);
            reminderId = showAndGetServerId(earlier, reminder);
            // isShown is true for a key that this instance showed itself.
            QVERIFY(earlier.isShown(confirmation.key));
        }

        // A second instance on the same ledger, standing for a later process.
        auto next = std::make_unique<LinuxLocalNotifications>(QDBusConnection::sessionBus(), nullptr, ledger);
        QVERIFY(QCoro::waitFor(next->initialize({})));
        // Only what waits for the user is remembered; it counts as shown by someone else.
        QCOMPARE(next->shownNotifications(), QList<NotificationKey>{confirmation.key});
        QVERIFY(!next->isShown(confirmation.key));

        // A click on it reaches the new process with what the earlier one attached.
        QSignalSpy responded(next.get(), &ILocalNotifications::responded);
        // The server id left by the earlier instance still maps to the key and context loaded from
        // the ledger.
        m_server->invokeAction(confirmationId, QStringLiteral("confirm"));
        QTRY_COMPARE(responded.size(), 1);
        const auto response = responded.constFirst().constFirst().value<NotificationResponse>();
        QCOMPARE(response.actionKey, QStringLiteral("confirm"));
        QCOMPARE(response.request.key, confirmation.key);
        // Context values come back from the ledger as numbers that toLongLong can read.
        QCOMPARE(response.request.context.value(QStringLiteral("ruleId")).toLongLong(), 7);
        QCOMPARE(response.request.context.value(QStringLiteral("dueAt")).toLongLong(), kMonday10);

        // Shown again, it replaces the one on the desktop instead of adding a second.
        QCoro::waitFor(next->show(confirmation));
        // The remembered server id goes out as replaces_id, and the key now counts as shown by
        // this instance.
        QCOMPARE(m_server->notifyCalls().constLast().replacesId, confirmationId);
        QVERIFY(next->isShown(confirmation.key));
        // Both earlier notifications are still open: destroying an instance does not close what it
        // showed.
        QCOMPARE(m_server->openIds(), (QList<uint>{confirmationId, reminderId}));

        // Closed, it is forgotten for good.
        QCoro::waitFor(next->cancel(confirmation.key));
        // Cancel closes the desktop notification and also removes it from the ledger.
        QCOMPARE(m_server->openIds(), QList<uint>{reminderId});
        next.reset();
        // A third instance finds nothing to load, so the removal was written to the ledger.
        LinuxLocalNotifications third(QDBusConnection::sessionBus(), nullptr, ledger);
        QVERIFY(QCoro::waitFor(third.initialize({})));
        QVERIFY(third.shownNotifications().isEmpty());
    }

    void idsRememberedFromAnotherServerMeanNothing()
    {
        QTemporaryDir dir;
        const QString ledger = dir.filePath(QStringLiteral("shown.json"));
        {
            LinuxLocalNotifications earlier(QDBusConnection::sessionBus(), nullptr, ledger);
            QVERIFY(QCoro::waitFor(earlier.initialize({})));
            // Leaves a resident confirmation in the ledger under the old server's id.
            showAndGetServerId(earlier, residentConfirmation());
        }
        // The desktop's notification server was restarted: its ids start afresh.
        m_server.reset();
        m_server = std::make_unique<TestNotificationServer>();
        QVERIFY(m_server->start());
        // Entries recorded while the previous server owned the name are not loaded under a
        // different server.
        LinuxLocalNotifications next(QDBusConnection::sessionBus(), nullptr, ledger);
        QVERIFY(QCoro::waitFor(next.initialize({})));
        QVERIFY(next.shownNotifications().isEmpty());
        QCoro::waitFor(next.show(residentConfirmation()));
        // replaces_id 0 shows that the old id is not reused with the new server.
        QCOMPARE(m_server->notifyCalls().constLast().replacesId, 0u);
    }
};

// Runs without a GUI application object; the .moc include supplies the meta-object code for the
// class defined in this file.
QTEST_GUILESS_MAIN(TestNotificationDbus)
#include "tst_notification_dbus.moc"
