#pragma once

#include "app/shell/i_shell_background_work.h"

#include <memory>

namespace tarnu {

class ScheduledAccountingService;

// The shell's background work over the app's services. Notification texts come from the
// catalogue of the language in force when a run starts.
class ShellBackgroundWork : public IShellBackgroundWork
{
public:
    ShellBackgroundWork();
    ~ShellBackgroundWork() override;

    QCoro::Task<bool> processScheduledAccounting() override;
    QCoro::Task<std::optional<qint64>> nextScheduledDueAt() override;
    QCoro::Task<bool> rescheduleReminders() override;
    QCoro::Task<> offerNotificationPermission() override;
    QCoro::Task<> offerAutoStartPermission() override;

private:
    // The engine every run of the recurring-bill task uses.
    std::shared_ptr<ScheduledAccountingService> m_scheduledAccounting;
};

} // namespace tarnu
