#pragma once

#include <QCoroTask>

#include <optional>

namespace tarnu {

// Statuses a runtime permission can have.
enum class PermissionStatus { denied, granted, restricted, limited, permanentlyDenied, provisional };

// Runtime permissions, numbered as the permission layer numbers them.
enum class RuntimePermission {
    camera = 1,
    photos = 9,
    storage = 15,
    ignoreBatteryOptimizations = 16,
    notification = 17,
    scheduleExactAlarm = 34,
};

// The platform's runtime permission service.
class IRuntimePermissions
{
public:
    virtual ~IRuntimePermissions() = default;

    // None: the desktop has no notion of this permission.
    virtual QCoro::Task<std::optional<PermissionStatus>> status(RuntimePermission permission) = 0;
    // Asks for the permission; the status afterwards, or none as above.
    virtual QCoro::Task<std::optional<PermissionStatus>> request(RuntimePermission permission) = 0;
    // Opens the application's page in the system settings; false when there is none.
    virtual QCoro::Task<bool> openAppSettings() = 0;
    // Whether a request puts the question to the user. Where it does not, a permission
    // that is not granted is missing from the desktop, not refused by the user.
    virtual bool requestAsksUser() const { return true; }
};

} // namespace tarnu
