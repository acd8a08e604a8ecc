#pragma once

#include <QCoroTask>
#include <QtGlobal>

#include <optional>

namespace tarnu {

// The work the shell runs behind the screens, over the services it needs; the shell
// itself only decides when each piece runs.
class IShellBackgroundWork
{
public:
    virtual ~IShellBackgroundWork() = default;

    // Processes due recurring bills (notification texts in the current language),
    // reschedules their notifications and initialises the background scheduler.
    // Answers whether at least one stored rule is enabled.
    virtual QCoro::Task<bool> processScheduledAccounting() = 0;
    // The smallest due time among the enabled recurring-bill rules, or none.
    virtual QCoro::Task<std::optional<qint64>> nextScheduledDueAt() = 0;
    // Reschedules the plan reminder notifications (rules whose plan is gone are left out);
    // answers whether any rule was scheduled.
    virtual QCoro::Task<bool> rescheduleReminders() = 0;
    virtual QCoro::Task<> offerNotificationPermission() = 0;
    virtual QCoro::Task<> offerAutoStartPermission() = 0;
};

} // namespace tarnu
