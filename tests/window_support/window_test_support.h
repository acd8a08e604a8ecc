#pragma once

// What the tests that drive screens in the real window share: a shell that runs no
// background work, and ways to reach the items the window builds.

#include "app/shell/i_shell_background_work.h"

#include <QQuickItem>
#include <QString>
#include <QVariant>

namespace tarnu::test {

// The shell's background work, doing nothing: the tests drive the screens themselves.
class IdleWork : public IShellBackgroundWork
{
public:
    QCoro::Task<bool> processScheduledAccounting() override { co_return false; }
    QCoro::Task<std::optional<qint64>> nextScheduledDueAt() override { co_return std::nullopt; }
    QCoro::Task<bool> rescheduleReminders() override { co_return false; }
    QCoro::Task<> offerNotificationPermission() override { co_return; }
    QCoro::Task<> offerAutoStartPermission() override { co_return; }
};

// The navigation stack of a tab (its TabStack) below `item`, or null.
QQuickItem *findStack(QQuickItem *item, int branch);
// The first item named `name` below `item` (depth first), `item` included, or null.
QQuickItem *findNamed(QQuickItem *item, const QString &name);
// A JavaScript expression in the QML context of `scope`; a failing one warns.
QVariant evaluate(QObject *scope, const QString &script);

} // namespace tarnu::test
