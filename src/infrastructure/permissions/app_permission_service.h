#pragma once

#include "infrastructure/platform/i_runtime_permissions.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace tarnu {

// The permission kinds the application knows, in this order.
enum class AppPermissionType { camera, notification, photos, autoStart, exactAlarm, batteryOptimization };

// "AppPermissionType.<name>".
QString toString(AppPermissionType type);
QString toString(PermissionStatus status);

// Maps the application's permission kinds onto the platform's runtime permission service.
// statusOf and request never fail: errors give no status, or the settings page when asked for.
class AppPermissionService
{
public:
    // The platform's service; the desktop's own when none is given.
    explicit AppPermissionService(std::unique_ptr<IRuntimePermissions> runtime = {});

    // The process-wide service; lives until exit.
    static AppPermissionService &instance();

    // None for autoStart, for kinds the platform does not have and on any error.
    QCoro::Task<std::optional<PermissionStatus>> statusOf(AppPermissionType type);
    // Granted or limited.
    static bool isGranted(std::optional<PermissionStatus> status);
    // Permanently denied or restricted: only the system settings can change it.
    static bool needsSettingsPage(std::optional<PermissionStatus> status);

    QCoro::Task<> request(AppPermissionType type, std::optional<PermissionStatus> status,
                          bool openSettingsOnDenied = false);
    // The same page for every kind; false when the platform has none to open.
    QCoro::Task<bool> openSettingsFor(AppPermissionType type);
    // False where a request never asks the user: a kind that is not granted there is
    // unavailable (no notification server, say), not refused.
    bool requestAsksUser() const { return m_runtime->requestAsksUser(); }

private:
    QCoro::Task<std::optional<PermissionStatus>> askRuntime(RuntimePermission permission);

    std::unique_ptr<IRuntimePermissions> m_runtime;
};

} // namespace tarnu
