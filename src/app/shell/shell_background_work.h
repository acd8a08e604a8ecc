#pragma once

#include "app/shell/i_shell_background_work.h"

namespace tarnu {

// The shell's background work over the app's services.
class ShellBackgroundWork : public IShellBackgroundWork
{
public:
    QCoro::Task<bool> processScheduledAccounting() override;
    QCoro::Task<std::optional<qint64>> nextScheduledDueAt() override;
    QCoro::Task<bool> rescheduleReminders() override;
    QCoro::Task<> offerNotificationPermission() override;
    QCoro::Task<> offerAutoStartPermission() override;
};

} // namespace tarnu
