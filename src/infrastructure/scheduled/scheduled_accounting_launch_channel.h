#pragma once

#include "infrastructure/scheduled/i_scheduled_accounting_channel.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

namespace tarnu {

class NotificationService;

// One launch action of the native side: the user chose "confirm" on the confirmation
// notification of the pending run (ruleId, dueAt).
struct ScheduledAccountingLaunchAction
{
    QString action;
    qint64 ruleId = 0;
    qint64 dueAt = 0;

    friend bool operator==(const ScheduledAccountingLaunchAction &, const ScheduledAccountingLaunchAction &) = default;
};

// The native side of the recurring-bill channel, kept inside the process: the "confirm"
// action of a recurring-bill confirmation notification stores a launch action and starts
// the entry routine, which asks for it through "consumeLaunchAction" and books the run.
// Nothing of it is reachable from outside the process; it is never put on D-Bus.
//
// Launches run one at a time: an action confirmed while the entry routine is still busy
// waits and starts its own run once "backgroundComplete" arrives, so a second click is never
// swallowed by the scheduler's running guard.
class ScheduledAccountingLaunchChannel : public QObject, public IScheduledAccountingChannel
{
    Q_OBJECT

public:
    using EntryRoutine = std::function<QCoro::Task<>()>;

    // Without an entry routine the scheduler's scheduledAccountingAlarmCallback starts.
    explicit ScheduledAccountingLaunchChannel(EntryRoutine entryRoutine = {}, QObject *parent = nullptr);
    ~ScheduledAccountingLaunchChannel() override;

    // The process-wide native side; lives until the application object goes.
    static ScheduledAccountingLaunchChannel &instance();

    // Routes the confirm actions of this service's recurring-bill notifications here, and
    // takes one that arrived while nobody listened. Calling it again for the same service
    // does nothing more.
    void attach(NotificationService &notifications);

    // Stores {action "confirm", ruleId, dueAt} and starts the entry routine from the event
    // loop (at once when idle, after the running one otherwise).
    void launchConfirm(qint64 ruleId, qint64 dueAt);

    // "consumeLaunchAction": the oldest stored action as a map with "action", "ruleId" and
    // "dueAt", handed out once; a null QVariant when none waits.
    // "backgroundComplete": ends the current launch; answers nothing.
    // Any other method throws, as a native side that does not know it would.
    QCoro::Task<QVariant> invokeMethod(QString method) override;

    // Actions stored and not yet handed out.
    QList<ScheduledAccountingLaunchAction> pendingActions() const { return m_pending; }
    // Whether an entry routine was started and has not reported completion yet.
    bool isLaunching() const { return m_launching; }

signals:
    // The entry routine reported "backgroundComplete".
    void backgroundCompleted();

private:
    void startNextLaunch();
    void scheduleNextLaunch();

    EntryRoutine m_entryRoutine;
    QList<ScheduledAccountingLaunchAction> m_pending;
    QList<QPointer<NotificationService>> m_attached;
    bool m_launching = false;
    bool m_launchScheduled = false;
    bool m_consumedInLaunch = false;
};

} // namespace tarnu
