/*
 * Tests the service that turns app-level permission kinds into platform runtime permission reads,
 * requests and settings-page openings. Most tests give the service a recording fake that answers
 * from two tables and logs each call, so the expected call list shows which permissions are
 * consulted and in what order. init builds a fresh service that owns a fresh fake before each
 * test, and the test keeps a raw pointer to that fake for setup and checks. The last tests use the
 * Linux runtime layer on a private session bus with a test notification server.
 */
#include "infrastructure/permissions/app_permission_service.h"
#include "infrastructure/platform/linux_runtime_permissions.h"
#include "support/test_notification_server.h"

#include <QCoroTask>
#include <QTest>

#include <map>
#include <memory>
#include <stdexcept>

using namespace tarnu;
using tarnu::test::TestNotificationServer;

// Registered so QTest data columns and QFETCH can hold these types.
Q_DECLARE_METATYPE(tarnu::AppPermissionType)
Q_DECLARE_METATYPE(std::optional<tarnu::PermissionStatus>)

namespace {

using Status = std::optional<PermissionStatus>;

// A runtime permission service of a platform that has camera, photo and alarm permissions
// (the desktop has none of them): answers from a table and records every call.
class RecordingPermissions : public IRuntimePermissions
{
public:
    // Read by status(); a permission missing from the map gets an empty optional, meaning no
    // status.
    std::map<RuntimePermission, Status> statuses;
    // Read by request() the same way, so a request never changes the statuses table.
    std::map<RuntimePermission, Status> answers; // what a request answers
    // Log in call order: "status N" or "request N", where N is the permission's enum value as an
    // integer, or "settings".
    QStringList calls;
    // Makes status() and request() throw after logging the call; openAppSettings ignores it.
    bool fail = false;

    QCoro::Task<Status> status(RuntimePermission permission) override
    {
        calls << QStringLiteral("status %1").arg(int(permission));
        if (fail) {
            throw std::runtime_error("permission service gone");
        }
        co_return statuses.contains(permission) ? statuses.at(permission) : Status();
    }
    QCoro::Task<Status> request(RuntimePermission permission) override
    {
        calls << QStringLiteral("request %1").arg(int(permission));
        if (fail) {
            throw std::runtime_error("permission service gone");
        }
        co_return answers.contains(permission) ? answers.at(permission) : Status();
    }
    // Always logs and succeeds, even while fail is set, so a failed request can still show a
    // following "settings" entry.
    QCoro::Task<bool> openAppSettings() override
    {
        calls << QStringLiteral("settings");
        co_return true;
    }
};

} // namespace

// Each slot runs between init and cleanup, so every test starts with an empty call log and empty
// tables. Most tests drive the service through the fake, and the last ones use the desktop layer
// on the private bus.
class TestPermissionService : public QObject
{
    Q_OBJECT

private:
    // Made the session bus before anything connects to one.
    tarnu::test::PrivateSessionBus m_bus;
    // Non-owning: the fake belongs to m_service, so this pointer is valid only from init until
    // cleanup.
    RecordingPermissions *m_runtime = nullptr;
    std::unique_ptr<AppPermissionService> m_service;

private slots:
    void init()
    {
        auto runtime = std::make_unique<RecordingPermissions>();
        // Taken before the move, because runtime is null afterwards.
        m_runtime = runtime.get();
        m_service = std::make_unique<AppPermissionService>(std::move(runtime));
    }

    // Destroys the service and with it the fake, so m_runtime dangles until the next init.
    void cleanup() { m_service.reset(); }

    void kindsPrintWithTheirTypeName()
    {
        QCOMPARE(toString(AppPermissionType::camera), QStringLiteral("AppPermissionType.camera"));
        QCOMPARE(toString(AppPermissionType::batteryOptimization),
                 QStringLiteral("AppPermissionType.batteryOptimization"));
    }

    // isGranted holds only for granted and limited. needsSettingsPage holds only for restricted
    // and permanentlyDenied. An empty status satisfies neither.
    void grantedMeansGrantedOrLimited_data()
    {
        QTest::addColumn<Status>("status");
        QTest::addColumn<bool>("granted");
        QTest::addColumn<bool>("settingsPage");
        QTest::newRow("none") << Status() << false << false;
        QTest::newRow("granted") << Status(PermissionStatus::granted) << true << false;
        QTest::newRow("limited") << Status(PermissionStatus::limited) << true << false;
        QTest::newRow("denied") << Status(PermissionStatus::denied) << false << false;
        QTest::newRow("provisional") << Status(PermissionStatus::provisional) << false << false;
        QTest::newRow("restricted") << Status(PermissionStatus::restricted) << false << true;
        QTest::newRow("permanently-denied") << Status(PermissionStatus::permanentlyDenied) << false << true;
    }

    void grantedMeansGrantedOrLimited()
    {
        QFETCH(Status, status);
        QFETCH(bool, granted);
        QFETCH(bool, settingsPage);
        QCOMPARE(AppPermissionService::isGranted(status), granted);
        QCOMPARE(AppPermissionService::needsSettingsPage(status), settingsPage);
    }

    // The call list shows which runtime permissions are read. Auto-start reads nothing and gives
    // no status. Battery reads a permission that is absent from the table, so it also gives no
    // status.
    void statusesAreReadFromTheMappedPermission_data()
    {
        QTest::addColumn<AppPermissionType>("type");
        QTest::addColumn<Status>("expected");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("camera") << AppPermissionType::camera << Status(PermissionStatus::denied)
                                << QStringList{QStringLiteral("status 1")};
        QTest::newRow("notification") << AppPermissionType::notification << Status(PermissionStatus::granted)
                                      << QStringList{QStringLiteral("status 17")};
        QTest::newRow("auto-start-has-no-status") << AppPermissionType::autoStart << Status() << QStringList{};
        QTest::newRow("exact-alarm") << AppPermissionType::exactAlarm << Status(PermissionStatus::granted)
                                     << QStringList{QStringLiteral("status 34")};
        QTest::newRow("battery") << AppPermissionType::batteryOptimization << Status()
                                 << QStringList{QStringLiteral("status 16")};
        // Photos not granted: the storage status answers.
        QTest::newRow("photos-falls-back-to-storage")
            << AppPermissionType::photos << Status(PermissionStatus::permanentlyDenied)
            << QStringList{QStringLiteral("status 9"), QStringLiteral("status 15")};
    }

    void statusesAreReadFromTheMappedPermission()
    {
        QFETCH(AppPermissionType, type);
        QFETCH(Status, expected);
        QFETCH(QStringList, calls);
        // The photos entry is denied, so the photos row must go on to read storage and return its
        // permanentlyDenied.
        m_runtime->statuses = {
            {RuntimePermission::camera, PermissionStatus::denied},
            {RuntimePermission::notification, PermissionStatus::granted},
            {RuntimePermission::photos, PermissionStatus::denied},
            {RuntimePermission::storage, PermissionStatus::permanentlyDenied},
            {RuntimePermission::scheduleExactAlarm, PermissionStatus::granted},
        };
        QCOMPARE(QCoro::waitFor(m_service->statusOf(type)), expected);
        QCOMPARE(m_runtime->calls, calls);
    }

    // Limited counts as granted, so the storage fallback is skipped: one call, and limited is
    // returned unchanged.
    void limitedPhotosAreReturnedWithoutAskingForStorage()
    {
        m_runtime->statuses = {{RuntimePermission::photos, PermissionStatus::limited}};
        QCOMPARE(QCoro::waitFor(m_service->statusOf(AppPermissionType::photos)), Status(PermissionStatus::limited));
        QCOMPARE(m_runtime->calls, QStringList{QStringLiteral("status 9")});
    }

    // The thrown error is absorbed by statusOf, which yields an empty status, and isGranted then
    // reports false.
    void aFailingPlatformGivesNoStatus()
    {
        m_runtime->fail = true;
        QCOMPARE(QCoro::waitFor(m_service->statusOf(AppPermissionType::camera)), Status());
        QVERIFY(!AppPermissionService::isGranted(QCoro::waitFor(m_service->statusOf(AppPermissionType::notification))));
    }

    // Rows trace request(type, given, flag). Camera given permanentlyDenied sends no request and
    // opens settings only with the flag. Camera given denied asks, gets restricted back, and opens
    // settings. Notification is granted on asking, so nothing follows. Photos answers denied, so
    // storage is asked and answers restricted, and settings open only with the flag. Auto-start
    // and battery open settings whatever the flag. Exact alarm given granted does nothing. Given
    // no status, it reads its status first, gets denied, and opens settings.
    void requests_data()
    {
        QTest::addColumn<AppPermissionType>("type");
        QTest::addColumn<Status>("given");
        QTest::addColumn<bool>("openSettingsOnDenied");
        QTest::addColumn<QStringList>("calls");

        const Status permanentlyDenied(PermissionStatus::permanentlyDenied);
        const Status denied(PermissionStatus::denied);
        QTest::newRow("camera-permanently-denied-stays")
            << AppPermissionType::camera << permanentlyDenied << false << QStringList{};
        QTest::newRow("camera-permanently-denied-opens-settings-without-asking")
            << AppPermissionType::camera << permanentlyDenied << true << QStringList{QStringLiteral("settings")};
        QTest::newRow("camera-asked-answer-restricted")
            << AppPermissionType::camera << denied << true
            << QStringList{QStringLiteral("request 1"), QStringLiteral("settings")};
        QTest::newRow("notification-asked-answer-granted")
            << AppPermissionType::notification << denied << true << QStringList{QStringLiteral("request 17")};
        QTest::newRow("photos-then-storage-restricted-opens-settings")
            << AppPermissionType::photos << denied << true
            << QStringList{QStringLiteral("request 9"), QStringLiteral("request 15"), QStringLiteral("settings")};
        QTest::newRow("photos-then-storage-restricted-without-flag")
            << AppPermissionType::photos << denied << false
            << QStringList{QStringLiteral("request 9"), QStringLiteral("request 15")};
        QTest::newRow("auto-start-always-opens-settings")
            << AppPermissionType::autoStart << Status() << false << QStringList{QStringLiteral("settings")};
        QTest::newRow("exact-alarm-granted-does-nothing")
            << AppPermissionType::exactAlarm << Status(PermissionStatus::granted) << false << QStringList{};
        QTest::newRow("exact-alarm-without-status-reads-it-first")
            << AppPermissionType::exactAlarm << Status() << false
            << QStringList{QStringLiteral("status 34"), QStringLiteral("settings")};
        QTest::newRow("battery-denied-opens-settings-whatever-the-flag")
            << AppPermissionType::batteryOptimization << denied << false << QStringList{QStringLiteral("settings")};
    }

    void requests()
    {
        QFETCH(AppPermissionType, type);
        QFETCH(Status, given);
        QFETCH(bool, openSettingsOnDenied);
        QFETCH(QStringList, calls);
        // The answers that each request row's outcome is traced against.
        m_runtime->answers = {
            {RuntimePermission::camera, PermissionStatus::restricted},
            {RuntimePermission::notification, PermissionStatus::granted},
            {RuntimePermission::photos, PermissionStatus::denied},
            {RuntimePermission::storage, PermissionStatus::restricted},
        };
        // Only exact alarm has a status, for the row that passes no given status and must read it.
        m_runtime->statuses = {{RuntimePermission::scheduleExactAlarm, PermissionStatus::denied}};
        // The result is not checked. Only the call log is compared.
        QCoro::waitFor(m_service->request(type, given, openSettingsOnDenied));
        QCOMPARE(m_runtime->calls, calls);
    }

    void aFailedRequestOpensTheSettingsOnlyWhenAskedTo()
    {
        m_runtime->fail = true;
        // request throws, the service absorbs it, and without the flag nothing else is called.
        QCoro::waitFor(m_service->request(AppPermissionType::camera, PermissionStatus::denied, false));
        QCOMPARE(m_runtime->calls, QStringList{QStringLiteral("request 1")});
        // Cleared so the second comparison sees only the second request's calls.
        m_runtime->calls.clear();
        QCoro::waitFor(m_service->request(AppPermissionType::camera, PermissionStatus::denied, true));
        // The extra parentheses keep the comma in the braced list from splitting the macro
        // arguments.
        QCOMPARE(m_runtime->calls, (QStringList{QStringLiteral("request 1"), QStringLiteral("settings")}));
    }

    // The desktop's own permission layer, on the private session bus.

    void desktopNotificationsAreGrantedWhileAServerAnswers()
    {
        // The real desktop layer answers notification status from whether a notification server is
        // on the bus.
        AppPermissionService service(std::make_unique<LinuxRuntimePermissions>());
        {
            // The server lives only in this block, so the read after it finds no server.
            TestNotificationServer server;
            QVERIFY(server.start());
            const auto status = QCoro::waitFor(service.statusOf(AppPermissionType::notification));
            QCOMPARE(status, Status(PermissionStatus::granted));
            QVERIFY(AppPermissionService::isGranted(status));
        }
        // With the server gone, the status turns from granted to denied.
        QCOMPARE(QCoro::waitFor(service.statusOf(AppPermissionType::notification)), Status(PermissionStatus::denied));
    }

    void otherKindsAreNotApplicableOnTheDesktop_data()
    {
        QTest::addColumn<AppPermissionType>("type");
        QTest::newRow("camera") << AppPermissionType::camera;
        QTest::newRow("photos") << AppPermissionType::photos;
        QTest::newRow("auto-start") << AppPermissionType::autoStart;
        QTest::newRow("exact-alarm") << AppPermissionType::exactAlarm;
        QTest::newRow("battery") << AppPermissionType::batteryOptimization;
    }

    // A fresh desktop service per row, and each kind comes back with no status.
    void otherKindsAreNotApplicableOnTheDesktop()
    {
        QFETCH(AppPermissionType, type);
        AppPermissionService service(std::make_unique<LinuxRuntimePermissions>());
        QCOMPARE(QCoro::waitFor(service.statusOf(type)), Status());
    }

    void theDesktopHasNoSettingsPageToOpen()
    {
        AppPermissionService service(std::make_unique<LinuxRuntimePermissions>());
        // The test fails unless this exact debug line is emitted, and the line is kept out of the
        // output.
        QTest::ignoreMessage(QtDebugMsg, "[AppPermissionService] openAppSettings: this desktop has no settings page "
                                         "for applications, nothing opened");
        // openSettingsFor reports false because nothing was opened.
        QVERIFY(!QCoro::waitFor(service.openSettingsFor(AppPermissionType::camera)));
    }

    void requestingDesktopNotificationsPromptsNobody()
    {
        AppPermissionService service(std::make_unique<LinuxRuntimePermissions>());
        TestNotificationServer server;
        QVERIFY(server.start());
        // Even given denied with the flag set, the request must not send the server any
        // notification.
        QCoro::waitFor(service.request(AppPermissionType::notification, PermissionStatus::denied, true));
        QVERIFY(server.notifyCalls().isEmpty());
        // The status is still granted afterwards, because the server is still running.
        QCOMPARE(QCoro::waitFor(service.statusOf(AppPermissionType::notification)), Status(PermissionStatus::granted));
    }
};

// Runs the tests under a core application without a GUI.
QTEST_GUILESS_MAIN(TestPermissionService)
#include "tst_permission_service.moc"
