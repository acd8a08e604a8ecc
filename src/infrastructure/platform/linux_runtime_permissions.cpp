/*
 * Answers permission queries on a Linux desktop by turning one D-Bus probe into a status. status
 * and request both end in the same probe, so asking never changes the answer. openAppSettings only
 * logs and returns false.
 */
#include "infrastructure/platform/linux_runtime_permissions.h"

#include "core/logging.h"
#include "infrastructure/platform/freedesktop_notifications.h"

#include <QDebug>

namespace tarnu {

LinuxRuntimePermissions::LinuxRuntimePermissions(const QDBusConnection &bus, std::chrono::milliseconds probeTimeout)
    : m_bus(bus)
    , m_probeTimeout(probeTimeout)
{}

QCoro::Task<std::optional<PermissionStatus>> LinuxRuntimePermissions::status(RuntimePermission permission)
{
    if (permission != RuntimePermission::notification) {
        co_return std::nullopt;
    }
    // Copies only: the probe may outlive this object.
    const auto server = co_await FreedesktopNotifications::probe(m_bus, m_probeTimeout);
    // Any answering server counts as granted. A probe that finds no server within m_probeTimeout
    // yields denied.
    co_return server ? PermissionStatus::granted : PermissionStatus::denied;
}

QCoro::Task<std::optional<PermissionStatus>> LinuxRuntimePermissions::request(RuntimePermission permission)
{
    // The desktop never asks the user: whatever the status is, it stays.
    co_return co_await status(permission);
}

QCoro::Task<bool> LinuxRuntimePermissions::openAppSettings()
{
    qCDebug(lcPlatform).noquote() << QStringLiteral(
        "[AppPermissionService] openAppSettings: this desktop has no settings page "
        "for applications, nothing opened");
    // False tells the caller that no page was shown.
    co_return false;
}

} // namespace tarnu
