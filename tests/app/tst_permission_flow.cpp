/*
 * Tests how the notification and auto-start permission flows, and the system-permissions screen
 * model, decide when to show an explanation, request a permission or open settings.
 * RecordingPermissions serves statuses from one table and request answers from another, logging
 * every call. Before each test and data row, init hands it to NotificationPermissionFlow inside a
 * fresh AppPermissionService. TestContext plays the screen: it reports whether it is mounted and
 * suspends the explanation dialog until a test settles its pending answer. Tests then check dialog
 * counts, logged request calls and the result or outcome returned.
 */
#include "app/pages/permissions/system_permissions_page_model.h"
#include "app/permission_flows/notification_permission_flow.h"
#include "app/shell/shell_background_work.h"
#include "database/dao/preferences_dao.h"
#include "infrastructure/permissions/app_permission_service.h"
#include "support/event_loop_marker.h"
#include "support/temp_database.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QTest>

#include <map>
#include <memory>

using namespace tarnu;

Q_DECLARE_METATYPE(tarnu::NotificationPermissionPromptReason)
Q_DECLARE_METATYPE(std::optional<tarnu::PermissionStatus>)
Q_DECLARE_METATYPE(tarnu::NotificationPermissionOutcome)

namespace {

using Status = std::optional<PermissionStatus>;

// A platform with runtime permissions: answers from a table and records every call.
class RecordingPermissions : public IRuntimePermissions
{
public:
    // What status() returns per permission; request() also overwrites the entry with its answer,
    // so a later status read sees the result. A permission with no entry reads as an empty Status.
    std::map<RuntimePermission, Status> statuses;
    // What request() answers per permission; a missing entry answers an empty Status, which the
    // "no status" row below expects to count as not allowed.
    std::map<RuntimePermission, Status> answers;
    // Reported through requestAsksUser; false models a platform whose request never prompts
    // anyone, which changes how a still-missing permission is classified in the outcome test.
    bool asksUser = true;
    // Calls in order, as "status N", "request N" or "settings", with N the permission's integer
    // value; count and first() read it.
    QStringList calls;

    bool requestAsksUser() const override { return asksUser; }

    QCoro::Task<Status> status(RuntimePermission permission) override
    {
        calls << QStringLiteral("status %1").arg(int(permission));
        // contains is checked before at, since at throws for a missing key.
        co_return statuses.contains(permission) ? statuses.at(permission) : Status();
    }
    QCoro::Task<Status> request(RuntimePermission permission) override
    {
        calls << QStringLiteral("request %1").arg(int(permission));
        const Status answer = answers.contains(permission) ? answers.at(permission) : Status();
        // The answer is written back before returning, so a denied answer also replaces an earlier
        // granted status.
        statuses[permission] = answer;
        co_return answer;
    }
    QCoro::Task<bool> openAppSettings() override
    {
        calls << QStringLiteral("settings");
        co_return true;
    }
    // Exact-match count, so "request 1" and "request 17" are counted apart.
    int count(const QString &call) const { return int(calls.count(call)); }
};

// A screen whose explanation dialog the test answers.
class TestContext : public IPermissionPromptContext
{
public:
    // Read by the flows through isMounted; tests set it false before or during the dialog.
    bool mounted = true;
    // How often the explanation was shown; stays 0 on paths that skip it.
    int dialogs = 0;
    // Answer of the latest dialog; null until the first dialog, replaced by each new one.
    std::shared_ptr<PromptAnswer> pending;

    bool isMounted() const override { return mounted; }
    QCoro::Task<std::optional<bool>> showNotificationExplanation() override
    {
        ++dialogs;
        // A fresh answer per dialog, so settling one cannot resolve a later one.
        pending = std::make_shared<PromptAnswer>();
        // Suspends the calling flow until a test calls settle on pending; the settled optional,
        // nullopt for a dismissal, becomes the dialog's result.
        co_return co_await PromptAnswer::wait(pending);
    }
};

// Must match the text request() logs for the notification permission, so it follows that enum
// value's integer.
const QString notificationRequest = QStringLiteral("request 17");

} // namespace

class TestPermissionFlow : public QObject
{
    Q_OBJECT

    RecordingPermissions *runtime = nullptr;
    // Owns the recording platform; runtime only borrows a pointer into it.
    std::unique_ptr<AppPermissionService> service;

private slots:
    void init()
    {
        // The raw pointer is taken before ownership moves into the service, because fake is empty
        // after the move.
        auto fake = std::make_unique<RecordingPermissions>();
        runtime = fake.get();
        service = std::make_unique<AppPermissionService>(std::move(fake));
        // A static hook, so every flow call in the test reaches this service and its recorded
        // calls.
        NotificationPermissionFlow::setPermissionService(service.get());
        // Called before each test function and each data row, since init runs per row.
        AutoStartPermissionFlow::resetForTesting();
    }
    void cleanup()
    {
        // Detached before the service is destroyed, so the static hook never points at freed
        // memory between tests.
        NotificationPermissionFlow::setPermissionService(nullptr);
        service.reset();
        runtime = nullptr;
    }

    void reasonTexts()
    {
        // The texts join the enum's type name and value with a dot.
        QCOMPARE(toString(NotificationPermissionPromptReason::settingsPage),
                 QStringLiteral("NotificationPermissionPromptReason.settingsPage"));
        QCOMPARE(toString(AutoStartPromptReason::appLaunch), QStringLiteral("AutoStartPromptReason.appLaunch"));
    }

    void alreadyAllowedAsksNothing_data()
    {
        // Three reasons times two statuses give six rows.
        QTest::addColumn<NotificationPermissionPromptReason>("reason");
        QTest::addColumn<Status>("status");
        for (const auto reason :
             {NotificationPermissionPromptReason::appLaunch, NotificationPermissionPromptReason::settingsPage,
              NotificationPermissionPromptReason::userAction}) {
            QTest::newRow(qPrintable(toString(reason) + QStringLiteral(" granted")))
                << reason << Status(PermissionStatus::granted);
            QTest::newRow(qPrintable(toString(reason) + QStringLiteral(" limited")))
                << reason << Status(PermissionStatus::limited);
        }
    }
    void alreadyAllowedAsksNothing()
    {
        QFETCH(NotificationPermissionPromptReason, reason);
        QFETCH(Status, status);
        runtime->statuses[RuntimePermission::notification] = status;
        TestContext context;
        // Limited counts as allowed just as granted does, for every reason.
        QVERIFY(QCoro::waitFor(NotificationPermissionFlow::ensure(context, reason)));
        QCOMPARE(context.dialogs, 0);
        // Neither an explanation nor a request happens when the current status already allows
        // notifications.
        QCOMPARE(runtime->count(notificationRequest), 0);
    }

    void launchRequestsWithoutDialog_data()
    {
        QTest::addColumn<Status>("answer");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("granted") << Status(PermissionStatus::granted) << true;
        QTest::newRow("denied") << Status(PermissionStatus::denied) << false;
        // An empty answer is not taken as permission.
        QTest::newRow("no status") << Status() << false;
    }
    void launchRequestsWithoutDialog()
    {
        QFETCH(Status, answer);
        QFETCH(bool, allowed);
        // Starts denied so the flow has a reason to ask.
        runtime->statuses[RuntimePermission::notification] = PermissionStatus::denied;
        runtime->answers[RuntimePermission::notification] = answer;
        TestContext context;
        QCOMPARE(
            QCoro::waitFor(NotificationPermissionFlow::ensure(context, NotificationPermissionPromptReason::appLaunch)),
            allowed);
        QCOMPARE(context.dialogs, 0);
        // At launch the request happens exactly once with no explanation, whatever it answers.
        QCOMPARE(runtime->count(notificationRequest), 1);
    }

    void dialogDecides_data()
    {
        QTest::addColumn<QVariant>("answer"); // bool, or invalid for dismissed
        QTest::addColumn<bool>("requested");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("continue") << QVariant(true) << true << true;
        QTest::newRow("cancel") << QVariant(false) << false << false;
        QTest::newRow("dismissed") << QVariant() << false << false;
    }
    void dialogDecides()
    {
        QFETCH(QVariant, answer);
        QFETCH(bool, requested);
        QFETCH(bool, allowed);
        runtime->statuses[RuntimePermission::notification] = PermissionStatus::denied;
        runtime->answers[RuntimePermission::notification] = PermissionStatus::granted;
        TestContext context;
        // The task runs eagerly up to its first suspension, so the dialog is already open when
        // ensure returns.
        auto task = NotificationPermissionFlow::ensure(context, NotificationPermissionPromptReason::userAction);
        QCOMPARE(context.dialogs, 1);
        QVERIFY(context.pending);
        QCOMPARE(runtime->count(notificationRequest), 0); // nothing asked while the dialog is open
        // An invalid QVariant stands for a dismissed dialog and settles nullopt; only true goes on
        // to the request.
        context.pending->settle(answer.isValid() ? std::optional<bool>(answer.toBool()) : std::nullopt);
        // Continue yields true because the answer is granted; cancel and dismissal yield false
        // without asking.
        QCOMPARE(QCoro::waitFor(std::move(task)), allowed);
        QCOMPARE(runtime->count(notificationRequest), requested ? 1 : 0);
    }

    // Where a request never asks anybody (the Linux desktop), a permission still missing
    // afterwards means no notification service answers, not that the user said no; only
    // the explanation's cancel is a refusal there.
    void theOutcomeTellsAMissingServiceFromARefusal_data()
    {
        QTest::addColumn<bool>("asksUser");
        QTest::addColumn<bool>("continued");
        QTest::addColumn<Status>("answer");
        QTest::addColumn<NotificationPermissionOutcome>("outcome");
        // Where the request prompts the user, a denied answer after continuing is a refusal.
        QTest::newRow("asks, granted") << true << true << Status(PermissionStatus::granted)
                                       << NotificationPermissionOutcome::granted;
        QTest::newRow("asks, denied") << true << true << Status(PermissionStatus::denied)
                                      << NotificationPermissionOutcome::refused;
        QTest::newRow("asks, cancelled") << true << false << Status(PermissionStatus::granted)
                                         << NotificationPermissionOutcome::refused;
        // The same denied answer without any prompt means unavailable; cancelling the explanation
        // stays a refusal on both kinds of platform.
        QTest::newRow("never asks, no service")
            << false << true << Status(PermissionStatus::denied) << NotificationPermissionOutcome::unavailable;
        QTest::newRow("never asks, service up")
            << false << true << Status(PermissionStatus::granted) << NotificationPermissionOutcome::granted;
        QTest::newRow("never asks, cancelled")
            << false << false << Status(PermissionStatus::denied) << NotificationPermissionOutcome::refused;
    }
    void theOutcomeTellsAMissingServiceFromARefusal()
    {
        QFETCH(bool, asksUser);
        QFETCH(bool, continued);
        QFETCH(Status, answer);
        QFETCH(NotificationPermissionOutcome, outcome);
        runtime->asksUser = asksUser;
        runtime->statuses[RuntimePermission::notification] = PermissionStatus::denied;
        runtime->answers[RuntimePermission::notification] = answer;
        TestContext context;
        // check returns the three-way outcome instead of ensure's bool.
        auto task = NotificationPermissionFlow::check(context, NotificationPermissionPromptReason::userAction);
        QVERIFY(context.pending);
        context.pending->settle(continued);
        QCOMPARE(QCoro::waitFor(std::move(task)), outcome);
        // The platform is asked only after the explanation is continued.
        QCOMPARE(runtime->count(notificationRequest), continued ? 1 : 0);
    }

    void screenClosedDuringDialog()
    {
        runtime->statuses[RuntimePermission::notification] = PermissionStatus::denied;
        runtime->answers[RuntimePermission::notification] = PermissionStatus::granted;
        TestContext context;
        auto task = NotificationPermissionFlow::ensure(context, NotificationPermissionPromptReason::userAction);
        // The screen goes away while the dialog is open, so the flow must look at mounted again
        // once the dialog returns.
        context.mounted = false;
        context.pending->settle(true);
        // Continuing on an unmounted screen neither requests nor reports success.
        QCOMPARE(QCoro::waitFor(std::move(task)), false);
        QCOMPARE(runtime->count(notificationRequest), 0);
    }

    void unmountedScreenAsksNothing()
    {
        runtime->statuses[RuntimePermission::notification] = PermissionStatus::denied;
        TestContext context;
        // Unmounted before the call, so even the dialog-free launch path stops before requesting.
        context.mounted = false;
        QCOMPARE(
            QCoro::waitFor(NotificationPermissionFlow::ensure(context, NotificationPermissionPromptReason::appLaunch)),
            false);
        QCOMPARE(runtime->count(notificationRequest), 0);
    }

    void autoStartNeverPrompts()
    {
        TestContext context;
        // Both reasons return false, show nothing and make no platform call, not even a status
        // read.
        QCOMPARE(QCoro::waitFor(AutoStartPermissionFlow::ensure(context, AutoStartPromptReason::userAction, true)),
                 false);
        QCOMPARE(QCoro::waitFor(AutoStartPermissionFlow::ensure(context, AutoStartPromptReason::appLaunch)), false);
        QCOMPARE(context.dialogs, 0);
        QVERIFY(runtime->calls.isEmpty());
    }

    void autoStartConfirmed_data()
    {
        QTest::addColumn<QVariant>("stored"); // invalid: no row
        QTest::addColumn<bool>("confirmed");
        // Only the exact strings "1" and "true" confirm; "TRUE" differs in case and fails.
        QTest::newRow("1") << QVariant(QStringLiteral("1")) << true;
        QTest::newRow("true") << QVariant(QStringLiteral("true")) << true;
        QTest::newRow("TRUE is not exact") << QVariant(QStringLiteral("TRUE")) << false;
        QTest::newRow("0") << QVariant(QStringLiteral("0")) << false;
        QTest::newRow("absent") << QVariant() << false;
    }
    void autoStartConfirmed()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, confirmed);
        // A fresh database per row, so rows do not see each other's stored value.
        test::TempDatabase database;
        if (stored.isValid())
            PreferencesDao::setString(AutoStartPermissionFlow::confirmedKey, stored.toString());
        // An absent row reads as not confirmed.
        QCOMPARE(QCoro::waitFor(AutoStartPermissionFlow::isConfirmed()), confirmed);
        // Read once per process: a later change is not seen.
        PreferencesDao::setString(AutoStartPermissionFlow::confirmedKey,
                                  confirmed ? QStringLiteral("0") : QStringLiteral("1"));
        // The opposite value was just stored, yet the result still matches the first read.
        QCOMPARE(QCoro::waitFor(AutoStartPermissionFlow::isConfirmed()), confirmed);
    }

    void shellOffersAtLaunchWithoutDialog()
    {
        test::TempDatabase database;
        runtime->statuses[RuntimePermission::notification] = PermissionStatus::denied;
        runtime->answers[RuntimePermission::notification] = PermissionStatus::granted;
        ShellBackgroundWork work;
        // The launch offer needs no screen and requests without an explanation.
        QCoro::waitFor(work.offerNotificationPermission());
        QCOMPARE(runtime->count(notificationRequest), 1);
        // The write-back in request() shows the granted answer became the stored status.
        QCOMPARE(runtime->statuses[RuntimePermission::notification], Status(PermissionStatus::granted));
        runtime->calls.clear();
        QCoro::waitFor(work.offerAutoStartPermission());
        // The auto-start offer makes no platform call at all.
        QVERIFY(runtime->calls.isEmpty());
    }

    // The screen.

    void statusTexts_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<Status>("status");
        QTest::addColumn<QString>("key");
        const int camera = int(AppPermissionType::camera);
        QTest::newRow("unreadable") << camera << Status() << "permissionUnavailable";
        QTest::newRow("granted") << camera << Status(PermissionStatus::granted) << "permissionGranted";
        QTest::newRow("limited") << int(AppPermissionType::photos) << Status(PermissionStatus::limited)
                                 << "permissionLimited";
        QTest::newRow("permanently denied")
            << camera << Status(PermissionStatus::permanentlyDenied) << "permissionPermanentlyDenied";
        QTest::newRow("restricted") << camera << Status(PermissionStatus::restricted) << "permissionRestricted";
        // A provisional status shows the denied text.
        QTest::newRow("provisional") << camera << Status(PermissionStatus::provisional) << "permissionDenied";
        // Auto-start always shows the open-settings text, whatever its status and also with none.
        QTest::newRow("auto-start granted")
            << int(AppPermissionType::autoStart) << Status(PermissionStatus::granted) << "notifyOpenSettings";
        QTest::newRow("auto-start none") << int(AppPermissionType::autoStart) << Status() << "notifyOpenSettings";
    }
    void statusTexts()
    {
        QFETCH(int, kind);
        QFETCH(Status, status);
        QFETCH(QString, key);
        // kind goes through int in the data table and back to AppPermissionType here.
        QCOMPARE(SystemPermissionsPageModel::statusKey(AppPermissionType(kind), status), key);
    }

    void screenListsSixCards()
    {
        runtime->statuses[RuntimePermission::photos] = PermissionStatus::limited;
        runtime->statuses[RuntimePermission::camera] = PermissionStatus::granted;
        SystemPermissionsPageModel screen;
        // Loading is asynchronous; QTRY spins the event loop until the model has read the
        // statuses.
        QTRY_VERIFY(!screen.loading());
        const QVariantList cards = screen.cards();
        // Six cards in a fixed order that does not depend on which statuses are set.
        QCOMPARE(cards.size(), 6);
        const QList<AppPermissionType> order{AppPermissionType::camera,     AppPermissionType::notification,
                                             AppPermissionType::autoStart,  AppPermissionType::photos,
                                             AppPermissionType::exactAlarm, AppPermissionType::batteryOptimization};
        for (int i = 0; i < 6; ++i)
            QCOMPARE(cards[i].toMap().value(QStringLiteral("kind")).toInt(), int(order[i]));
        const QVariantMap photos = cards[3].toMap();
        QCOMPARE(photos.value(QStringLiteral("statusKey")).toString(), QStringLiteral("permissionLimited"));
        // A limited photos status counts as granted on its card.
        QVERIFY(photos.value(QStringLiteral("granted")).toBool());
        const QVariantMap autoStart = cards[2].toMap();
        QCOMPARE(autoStart.value(QStringLiteral("statusKey")).toString(), QStringLiteral("notifyOpenSettings"));
        QCOMPARE(autoStart.value(QStringLiteral("statusFallback")).toString(), QStringLiteral("Settings"));
        QCOMPARE(autoStart.value(QStringLiteral("descriptionKey")).toString(),
                 QStringLiteral("permissionAutoStartDesc"));
        // Exact alarm has no entry in the status table, so its status is empty and shows the
        // unavailable text.
        QCOMPARE(cards[4].toMap().value(QStringLiteral("statusKey")).toString(),
                 QStringLiteral("permissionUnavailable"));
    }

    void cameraPermanentlyDeniedOpensSettings()
    {
        runtime->statuses[RuntimePermission::camera] = PermissionStatus::permanentlyDenied;
        SystemPermissionsPageModel screen;
        QTRY_VERIFY(!screen.loading());
        // Drops the status reads made while loading, so first() below sees the button's first
        // call.
        runtime->calls.clear();
        QSignalSpy cards(&screen, &SystemPermissionsPageModel::cardsChanged);
        QCoro::waitFor(screen.runRequest(AppPermissionType::camera));
        // A permanently denied permission goes to the app settings instead of asking.
        QCOMPARE(runtime->calls.first(), QStringLiteral("settings"));
        QCOMPARE(runtime->count(QStringLiteral("request 1")), 0);
        // One cardsChanged, for the statuses read again after returning from settings.
        QCOMPARE(cards.count(), 1); // read again afterwards
    }

    void notificationButtonExplainsFirst()
    {
        runtime->statuses[RuntimePermission::notification] = PermissionStatus::denied;
        runtime->answers[RuntimePermission::notification] = PermissionStatus::granted;
        SystemPermissionsPageModel screen;
        QTRY_VERIFY(!screen.loading());
        QSignalSpy asked(&screen, &SystemPermissionsPageModel::notificationExplanationRequested);
        QSignalSpy cards(&screen, &SystemPermissionsPageModel::cardsChanged);
        // The button emits the explanation signal synchronously, before any platform call.
        screen.requestPermission(int(AppPermissionType::notification));
        QCOMPARE(asked.count(), 1);
        // Cancel reads the cards again without requesting.
        screen.answerNotificationExplanation(false);
        QTRY_COMPARE(cards.count(), 1); // read again after the cancel
        QCOMPARE(runtime->count(notificationRequest), 0);

        screen.requestPermission(int(AppPermissionType::notification));
        QCOMPARE(asked.count(), 2);
        // Continue requests once, and the re-read shows the notification card, index 1, as
        // granted.
        screen.answerNotificationExplanation(true);
        QTRY_COMPARE(cards.count(), 2);
        QCOMPARE(runtime->count(notificationRequest), 1);
        QVERIFY(screen.cards()[1].toMap().value(QStringLiteral("granted")).toBool());
    }

    void leavingDuringDialogAsksNothing()
    {
        runtime->statuses[RuntimePermission::notification] = PermissionStatus::denied;
        runtime->answers[RuntimePermission::notification] = PermissionStatus::granted;
        auto screen = std::make_unique<SystemPermissionsPageModel>();
        QTRY_VERIFY(!screen->loading());
        screen->requestPermission(int(AppPermissionType::notification));
        // Destroying the model while its explanation is pending must abandon the request.
        screen.reset(); // the dialog goes with its screen
        // Lets queued events run, so a resumed flow would have had its chance to request.
        QVERIFY(test::waitForQueuedEvents(3));
        QCOMPARE(runtime->count(notificationRequest), 0);
    }
};

QTEST_GUILESS_MAIN(TestPermissionFlow)
#include "tst_permission_flow.moc"
