#pragma once

#include "infrastructure/platform/i_runtime_permissions.h"

#include <QDBusConnection>

#include <chrono>

namespace tarnu {

// Runtime permissions on a Linux desktop. The only one the desktop knows is notifications:
// granted when a notification server answers on the session bus, denied otherwise; nothing
// prompts for it. Every other permission is not applicable, and there is no settings page
// of the application to open.
class LinuxRuntimePermissions : public IRuntimePermissions
{
public:
    explicit LinuxRuntimePermissions(const QDBusConnection &bus = QDBusConnection::sessionBus(),
                                     std::chrono::milliseconds probeTimeout = std::chrono::milliseconds(3000));

    QCoro::Task<std::optional<PermissionStatus>> status(RuntimePermission permission) override;
    QCoro::Task<std::optional<PermissionStatus>> request(RuntimePermission permission) override;
    QCoro::Task<bool> openAppSettings() override;
    bool requestAsksUser() const override { return false; }

private:
    QDBusConnection m_bus;
    std::chrono::milliseconds m_probeTimeout;
};

} // namespace tarnu
