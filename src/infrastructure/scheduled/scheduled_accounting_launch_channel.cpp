/*
 * Keeps the native side of the recurring-bill channel inside the process. Confirm actions from
 * attached notification services queue in m_pending, and the entry routine is launched one run at
 * a time; it takes actions through "consumeLaunchAction" and ends with "backgroundComplete". Three
 * flags keep the order: m_launchScheduled allows at most one queued start in the event loop,
 * m_launching blocks a second routine until completion, and m_consumedInLaunch lets a further
 * launch start only if the last one took an action.
 */
#include "infrastructure/scheduled/scheduled_accounting_launch_channel.h"

#include "core/logging.h"
#include "infrastructure/async/fire_and_forget.h"
#include "infrastructure/notification/notification_service.h"
#include "infrastructure/scheduled/scheduled_accounting_background_scheduler.h"

#include <QCoreApplication>
#include <QDebug>
#include <QVariantMap>

#include <stdexcept>
#include <utility>

namespace tarnu {

namespace {

void log(const QString &line)
{
    qCDebug(lcScheduled).noquote() << QStringLiteral("[ScheduledAccountingChannel] ") + line;
}

} // namespace

// An empty routine is replaced by the scheduler's alarm callback.
ScheduledAccountingLaunchChannel::ScheduledAccountingLaunchChannel(EntryRoutine entryRoutine, QObject *parent)
    : QObject(parent)
    , m_entryRoutine(entryRoutine ? std::move(entryRoutine)
                                  : EntryRoutine([] { return scheduledAccountingAlarmCallback(); }))
{}

ScheduledAccountingLaunchChannel::~ScheduledAccountingLaunchChannel() = default;

ScheduledAccountingLaunchChannel &ScheduledAccountingLaunchChannel::instance()
{
    static QPointer<ScheduledAccountingLaunchChannel> channel;
    if (!channel) {
        // Parented to the application object, so it is deleted with it and a later call makes a
        // new one; with no application object it has no parent.
        channel = new ScheduledAccountingLaunchChannel({}, QCoreApplication::instance());
    }
    return *channel;
}

void ScheduledAccountingLaunchChannel::attach(NotificationService &notifications)
{
    // Services already destroyed are pruned first, so the list keeps only living ones.
    m_attached.removeAll(QPointer<NotificationService>());
    for (const auto &attached : std::as_const(m_attached)) {
        if (attached == &notifications) {
            return;
        }
    }
    m_attached.append(&notifications);
    // Connected once per service; Qt drops the connection when either object is destroyed.
    connect(&notifications, &NotificationService::scheduledAccountingConfirmRequested, this,
            &ScheduledAccountingLaunchChannel::launchConfirm);
    // A confirmation that arrived before anyone attached is replayed now.
    if (const auto waiting = notifications.takePendingScheduledAccountingConfirmation()) {
        launchConfirm(waiting->ruleId, waiting->dueAt);
    }
}

void ScheduledAccountingLaunchChannel::launchConfirm(qint64 ruleId, qint64 dueAt)
{
    m_pending.append(ScheduledAccountingLaunchAction{QStringLiteral("confirm"), ruleId, dueAt});
    log(QStringLiteral("launch action confirm ruleId=%1 dueAt=%2").arg(ruleId).arg(dueAt));
    // While a launch runs, the action only waits; "backgroundComplete" schedules the next launch.
    if (!m_launching) {
        scheduleNextLaunch();
    }
}

void ScheduledAccountingLaunchChannel::scheduleNextLaunch()
{
    if (m_launchScheduled) {
        return;
    }
    m_launchScheduled = true;
    // From the event loop, never inside the notification signal that brought the action.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before starting, so an action arriving from here on can queue another start.
            m_launchScheduled = false;
            startNextLaunch();
        },
        Qt::QueuedConnection);
}

void ScheduledAccountingLaunchChannel::startNextLaunch()
{
    // A start queued for actions that were already consumed finds nothing and returns.
    if (m_launching || m_pending.isEmpty()) {
        return;
    }
    m_launching = true;
    m_consumedInLaunch = false;
    // Completion is learned only through "backgroundComplete", not from the task itself.
    fireAndForget(m_entryRoutine(), "[ScheduledAccountingChannel] launch");
}

QCoro::Task<QVariant> ScheduledAccountingLaunchChannel::invokeMethod(QString method)
{
    if (method == consumeLaunchActionMethod()) {
        if (m_pending.isEmpty()) {
            co_return QVariant();
        }
        // Oldest first, and removed, so each action is handed out once.
        const ScheduledAccountingLaunchAction action = m_pending.takeFirst();
        m_consumedInLaunch = true;
        co_return QVariantMap{
            {QStringLiteral("action"), action.action},
            {QStringLiteral("ruleId"), action.ruleId},
            {QStringLiteral("dueAt"), action.dueAt},
        };
    }
    if (method == backgroundCompleteMethod()) {
        // A completion with no launch running changes nothing and emits no signal.
        if (!m_launching) {
            co_return QVariant();
        }
        m_launching = false;
        const bool progressed = std::exchange(m_consumedInLaunch, false);
        emit backgroundCompleted();
        if (!m_pending.isEmpty()) {
            // Example: with two actions queued and one taken, the next launch starts for the
            // other; a launch that took none leaves them until launchConfirm queues a new action.
            if (progressed) {
                scheduleNextLaunch();
            } else {
                // A launch that took nothing would take nothing again: wait for the next action.
                log(QStringLiteral("launch ended without taking its action; %1 waiting").arg(m_pending.size()));
            }
        }
        co_return QVariant();
    }
    throw std::runtime_error(
        QStringLiteral("No implementation found for method %1 on channel %2").arg(method, name()).toStdString());
}

} // namespace tarnu
