#pragma once

#include "app/permission_flows/permission_prompt_context.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace tarnu {

class AppPermissionService;

enum class NotificationPermissionPromptReason { appLaunch, settingsPage, userAction };
enum class AutoStartPromptReason { appLaunch, userAction };
// How a notification permission flow ended: allowed; not available on this desktop (no
// notification service answers, and nobody was asked); or refused (by the user, through the
// explanation dialog or the system's question, or the screen went away).
enum class NotificationPermissionOutcome { granted, unavailable, refused };

// "NotificationPermissionPromptReason.<name>" / "AutoStartPromptReason.<name>".
QString toString(NotificationPermissionPromptReason reason);
QString toString(AutoStartPromptReason reason);

// Decides whether the user is asked for the notification permission: granted needs
// nothing; where a request asks nobody (a desktop without a notification service) no
// dialog shows and the outcome is unavailable; at launch the permission is requested
// without a word; otherwise the explanation dialog comes first and only continue leads
// to the request.
class NotificationPermissionFlow
{
public:
    // True when notifications are allowed at the end.
    static QCoro::Task<bool> ensure(IPermissionPromptContext &context, NotificationPermissionPromptReason reason);
    // The same flow, telling a desktop without notifications apart from a refusal.
    static QCoro::Task<NotificationPermissionOutcome> check(IPermissionPromptContext &context,
                                                            NotificationPermissionPromptReason reason);

    // The permission service the flows use; the process-wide one unless set (tests).
    static void setPermissionService(AppPermissionService *service);
    static AppPermissionService &permissionService();

    NotificationPermissionFlow() = delete;
};

// The flow for running in the background. The desktop starts us at log-on through the
// settings switch instead, so this flow never prompts.
class AutoStartPermissionFlow
{
public:
    static inline const QString confirmedKey = QStringLiteral("permissions.auto_start_confirmed");

    // False at once: shows nothing, asks for nothing, reads nothing.
    static QCoro::Task<bool> ensure(IPermissionPromptContext &context, AutoStartPromptReason reason,
                                    bool ignoreConfirmed = false);
    // The preference says "1" or "true" (exactly); read once per process, a failed
    // read counts as false.
    static QCoro::Task<bool> isConfirmed();
    // Forgets the cached answer (tests).
    static void resetForTesting();

    AutoStartPermissionFlow() = delete;

private:
    static std::optional<bool> s_confirmed;
};

} // namespace tarnu
