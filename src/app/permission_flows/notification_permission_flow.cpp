/*
 * Implements the notification permission flow and the auto-start stub. check() reads the status
 * and returns granted at once; otherwise it refuses if the screen has gone. Where a request asks
 * nobody, it requests silently and reports unavailable unless that grants it. Otherwise, except at
 * launch, it shows the explanation before requesting. ensure() turns the outcome into a bool. The
 * service comes from a file-level pointer set by setPermissionService(), falling back to the
 * process-wide instance, and isConfirmed() caches one preference read in a static optional.
 */
#include "app/permission_flows/notification_permission_flow.h"

#include "core/logging.h"
#include "database/dao/preferences_dao.h"
#include "infrastructure/permissions/app_permission_service.h"

#include <QDebug>

#include <exception>

namespace tarnu {

namespace {
// Not owned; null means permissionService() falls back to AppPermissionService::instance(), so a
// test must clear it before the service it points at is destroyed.
AppPermissionService *s_service = nullptr;
}

// Empty until isConfirmed() first runs or after resetForTesting(); afterwards it holds the cached
// answer for the whole process.
std::optional<bool> AutoStartPermissionFlow::s_confirmed;

QString toString(NotificationPermissionPromptReason reason)
{
    switch (reason) {
    case NotificationPermissionPromptReason::appLaunch:
        return QStringLiteral("NotificationPermissionPromptReason.appLaunch");
    case NotificationPermissionPromptReason::settingsPage:
        return QStringLiteral("NotificationPermissionPromptReason.settingsPage");
    case NotificationPermissionPromptReason::userAction:
        return QStringLiteral("NotificationPermissionPromptReason.userAction");
    }
    // Reached only for a value outside the listed enumerators, which gives an empty string.
    return {};
}

QString toString(AutoStartPromptReason reason)
{
    switch (reason) {
    case AutoStartPromptReason::appLaunch:
        return QStringLiteral("AutoStartPromptReason.appLaunch");
    case AutoStartPromptReason::userAction:
        return QStringLiteral("AutoStartPromptReason.userAction");
    }
    return {};
}

void NotificationPermissionFlow::setPermissionService(AppPermissionService *service)
{
    s_service = service;
}

AppPermissionService &NotificationPermissionFlow::permissionService()
{
    return s_service ? *s_service : AppPermissionService::instance();
}

QCoro::Task<bool> NotificationPermissionFlow::ensure(IPermissionPromptContext &context,
                                                     NotificationPermissionPromptReason reason)
{
    co_return co_await check(context, reason) == NotificationPermissionOutcome::granted;
}

QCoro::Task<NotificationPermissionOutcome> NotificationPermissionFlow::check(IPermissionPromptContext &context,
                                                                             NotificationPermissionPromptReason reason)
{
    auto &service = permissionService();
    // This first status is also handed to both request() calls below, so the request sees the
    // state from before any dialog was shown.
    const auto status = co_await service.statusOf(AppPermissionType::notification);
    if (AppPermissionService::isGranted(status))
        co_return NotificationPermissionOutcome::granted;
    // Checked after the await because the screen may have gone while the status was being read.
    if (!context.isMounted())
        co_return NotificationPermissionOutcome::refused;

    // In this branch no explanation is shown for any reason, including settingsPage and
    // userAction.
    if (!service.requestAsksUser()) {
        // Nobody would be asked: either a notification service has come up meanwhile or the
        // desktop has none. No dialog offers to enable what doesn't exist.
        co_await service.request(AppPermissionType::notification, status);
        const auto after = co_await service.statusOf(AppPermissionType::notification);
        co_return AppPermissionService::isGranted(after) ? NotificationPermissionOutcome::granted
                                                         : NotificationPermissionOutcome::unavailable;
    }

    // Only settingsPage and userAction reach the explanation; appLaunch goes straight to the
    // request.
    if (reason != NotificationPermissionPromptReason::appLaunch) {
        const std::optional<bool> answer = co_await context.showNotificationExplanation();
        // A dismissed dialog is no answer, which does not count as continuing.
        if (!answer.value_or(false) || !context.isMounted())
            co_return NotificationPermissionOutcome::refused;
    }

    // Status is read again afterwards because request() itself reports no result here.
    co_await service.request(AppPermissionType::notification, status);
    const auto after = co_await service.statusOf(AppPermissionType::notification);
    // When still not granted, requestAsksUser() is asked again, since the service may have
    // disappeared during the request.
    if (AppPermissionService::isGranted(after))
        co_return NotificationPermissionOutcome::granted;
    // Nobody was asked: the desktop has no notification service right now.
    co_return service.requestAsksUser() ? NotificationPermissionOutcome::refused
                                        : NotificationPermissionOutcome::unavailable;
}

QCoro::Task<bool> AutoStartPermissionFlow::ensure(IPermissionPromptContext &context, AutoStartPromptReason reason,
                                                  bool ignoreConfirmed)
{
    // None of the parameters is read; the coroutine completes with false without suspending.
    Q_UNUSED(context);
    Q_UNUSED(reason);
    Q_UNUSED(ignoreConfirmed);
    co_return false;
}

QCoro::Task<bool> AutoStartPermissionFlow::isConfirmed()
{
    // Cached answers, including a cached false, skip the preference read entirely.
    if (s_confirmed)
        co_return *s_confirmed;
    try {
        const auto value = PreferencesDao::getString(confirmedKey);
        // A missing preference gives false, and the comparison is exact and case-sensitive, so
        // "TRUE" or "yes" also count as false.
        s_confirmed = value && (*value == QLatin1String("1") || *value == QLatin1String("true"));
    } catch (const std::exception &error) {
        qCWarning(lcApp).noquote() << "[AutoStartPermissionFlow] Could not read the confirmation:" << error.what();
        // A failed read is cached as false, so it is not retried until resetForTesting().
        s_confirmed = false;
    }
    co_return *s_confirmed;
}

void AutoStartPermissionFlow::resetForTesting()
{
    s_confirmed.reset();
}

} // namespace tarnu
