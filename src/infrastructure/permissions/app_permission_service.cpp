/*
 * Maps the application's permission kinds onto queries and requests of the runtime permission
 * service, and keeps every failure inside the service. statusOf sends each kind through
 * askRuntime, which turns any exception into no status. request chooses, per kind, whether to ask
 * the runtime, open the settings page, or both; isGranted and needsSettingsPage judge the status
 * it is given or the runtime's answer. Photos falls back to storage whenever photos is not
 * granted.
 */
#include "infrastructure/permissions/app_permission_service.h"

#include "core/logging.h"
#include "infrastructure/platform/linux_runtime_permissions.h"

#include <QDebug>

#include <exception>

namespace tarnu {

QString toString(AppPermissionType type)
{
    switch (type) {
    case AppPermissionType::camera:
        return QStringLiteral("AppPermissionType.camera");
    case AppPermissionType::notification:
        return QStringLiteral("AppPermissionType.notification");
    case AppPermissionType::photos:
        return QStringLiteral("AppPermissionType.photos");
    case AppPermissionType::autoStart:
        return QStringLiteral("AppPermissionType.autoStart");
    case AppPermissionType::exactAlarm:
        return QStringLiteral("AppPermissionType.exactAlarm");
    case AppPermissionType::batteryOptimization:
        return QStringLiteral("AppPermissionType.batteryOptimization");
    }
    // Reached only for a value outside the listed cases, such as one cast from an integer, which
    // yields an empty string.
    return {};
}

QString toString(PermissionStatus status)
{
    switch (status) {
    case PermissionStatus::denied:
        return QStringLiteral("PermissionStatus.denied");
    case PermissionStatus::granted:
        return QStringLiteral("PermissionStatus.granted");
    case PermissionStatus::restricted:
        return QStringLiteral("PermissionStatus.restricted");
    case PermissionStatus::limited:
        return QStringLiteral("PermissionStatus.limited");
    case PermissionStatus::permanentlyDenied:
        return QStringLiteral("PermissionStatus.permanentlyDenied");
    case PermissionStatus::provisional:
        return QStringLiteral("PermissionStatus.provisional");
    }
    return {};
}

// A null runtime is replaced by the Linux one, so m_runtime is never null and later calls use it
// without checks.
AppPermissionService::AppPermissionService(std::unique_ptr<IRuntimePermissions> runtime)
    : m_runtime(runtime ? std::move(runtime) : std::make_unique<LinuxRuntimePermissions>())
{}

AppPermissionService &AppPermissionService::instance()
{
    // Never destroyed: it must stay usable until the very end of the process.
    static auto *service = new AppPermissionService();
    return *service;
}

bool AppPermissionService::isGranted(std::optional<PermissionStatus> status)
{
    // An empty optional equals neither value, so an unknown status counts as not granted.
    return status == PermissionStatus::granted || status == PermissionStatus::limited;
}

bool AppPermissionService::needsSettingsPage(std::optional<PermissionStatus> status)
{
    // An unknown status likewise never counts as needing settings, so request will ask the runtime
    // again for it.
    return status == PermissionStatus::permanentlyDenied || status == PermissionStatus::restricted;
}

QCoro::Task<std::optional<PermissionStatus>> AppPermissionService::askRuntime(RuntimePermission permission)
{
    // Any exception from the awaited status is caught here: a std::exception is logged, anything
    // else is dropped, and both give no status.
    try {
        co_return co_await m_runtime->status(permission);
    } catch (const std::exception &error) {
        qCWarning(lcPlatform).noquote()
            << QStringLiteral("[AppPermissionService] status failed: %1").arg(QString::fromUtf8(error.what()));
    } catch (...) {
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<PermissionStatus>> AppPermissionService::statusOf(AppPermissionType type)
{
    switch (type) {
    case AppPermissionType::camera:
        co_return co_await askRuntime(RuntimePermission::camera);
    case AppPermissionType::notification:
        co_return co_await askRuntime(RuntimePermission::notification);
    case AppPermissionType::photos: {
        // For example, if photos answers denied, the storage status is returned instead, so
        // granted storage makes photos count as granted; storage is not asked when photos is
        // already granted.
        const auto photos = co_await askRuntime(RuntimePermission::photos);
        if (isGranted(photos)) {
            co_return photos;
        }
        co_return co_await askRuntime(RuntimePermission::storage);
    }
    // There is no runtime status to ask for autoStart.
    case AppPermissionType::autoStart:
        co_return std::nullopt;
    case AppPermissionType::exactAlarm:
        co_return co_await askRuntime(RuntimePermission::scheduleExactAlarm);
    case AppPermissionType::batteryOptimization:
        co_return co_await askRuntime(RuntimePermission::ignoreBatteryOptimizations);
    }
    co_return std::nullopt;
}

// The kind is ignored, and exceptions reach the caller; request catches them.
QCoro::Task<bool> AppPermissionService::openSettingsFor(AppPermissionType)
{
    co_return co_await m_runtime->openAppSettings();
}

QCoro::Task<> AppPermissionService::request(AppPermissionType type, std::optional<PermissionStatus> status,
                                            bool openSettingsOnDenied)
{
    try {
        switch (type) {
        case AppPermissionType::camera:
        case AppPermissionType::notification: {
            // The platform's version number asked for here elsewhere does not exist on a desktop.
            const auto permission =
                type == AppPermissionType::camera ? RuntimePermission::camera : RuntimePermission::notification;
            // A status only settings can change skips the request entirely, and settings opens
            // only when openSettingsOnDenied is set.
            if (needsSettingsPage(status)) {
                if (openSettingsOnDenied) {
                    co_await openSettingsFor(type);
                }
                co_return;
            }
            const auto answer = co_await m_runtime->request(permission);
            // The fresh answer, not the status passed in, decides whether settings opens
            // afterwards.
            if (needsSettingsPage(answer) && openSettingsOnDenied) {
                co_await openSettingsFor(type);
            }
            co_return;
        }
        case AppPermissionType::photos: {
            if (needsSettingsPage(status)) {
                if (openSettingsOnDenied) {
                    co_await openSettingsFor(type);
                }
                co_return;
            }
            const auto photos = co_await m_runtime->request(RuntimePermission::photos);
            if (isGranted(photos)) {
                co_return;
            }
            // Asked only when photos is not granted; only storage's answer decides about settings.
            const auto storage = co_await m_runtime->request(RuntimePermission::storage);
            if (needsSettingsPage(storage) && openSettingsOnDenied) {
                co_await openSettingsFor(type);
            }
            co_return;
        }
        case AppPermissionType::autoStart:
            // Opens settings whatever the status or the flag says, since autoStart has no request
            // to make.
            co_await openSettingsFor(type);
            co_return;
        case AppPermissionType::exactAlarm:
        case AppPermissionType::batteryOptimization: {
            // A given status is used as it is; otherwise statusOf queries it, and a failed query
            // gives none, which counts as not granted, so settings opens. These kinds never prompt
            // the user.
            const auto current = status ? status : co_await statusOf(type);
            if (!isGranted(current)) {
                co_await openSettingsFor(type);
            }
            co_return;
        }
        }
    } catch (const std::exception &error) {
        qCWarning(lcPlatform).noquote() << QStringLiteral("[AppPermissionService] request %1 failed: %2")
                                               .arg(toString(type), QString::fromUtf8(error.what()));
    } catch (...) {
    }
    // Only reached after a failure.
    if (openSettingsOnDenied) {
        // A failure while opening settings is swallowed here too, so request never throws.
        try {
            co_await openSettingsFor(type);
        } catch (...) {
        }
    }
}

} // namespace tarnu
