#include "app/shell/shell_background_work.h"

namespace tarnu {

QCoro::Task<bool> ShellBackgroundWork::processScheduledAccounting()
{
    co_return false;
}

QCoro::Task<std::optional<qint64>> ShellBackgroundWork::nextScheduledDueAt()
{
    co_return std::nullopt;
}

QCoro::Task<bool> ShellBackgroundWork::rescheduleReminders()
{
    co_return false;
}

QCoro::Task<> ShellBackgroundWork::offerNotificationPermission()
{
    co_return;
}

QCoro::Task<> ShellBackgroundWork::offerAutoStartPermission()
{
    co_return;
}

} // namespace tarnu
