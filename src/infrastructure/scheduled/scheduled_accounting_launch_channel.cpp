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

ScheduledAccountingLaunchChannel::ScheduledAccountingLaunchChannel(EntryRoutine entryRoutine, QObject *parent)
    : QObject(parent)
    , _entryRoutine(entryRoutine ? std::move(entryRoutine)
                                 : EntryRoutine([] { return scheduledAccountingAlarmCallback(); }))
{}

ScheduledAccountingLaunchChannel::~ScheduledAccountingLaunchChannel() = default;

ScheduledAccountingLaunchChannel &ScheduledAccountingLaunchChannel::instance()
{
    static QPointer<ScheduledAccountingLaunchChannel> channel;
    if (!channel) {
        channel = new ScheduledAccountingLaunchChannel({}, QCoreApplication::instance());
    }
    return *channel;
}

void ScheduledAccountingLaunchChannel::attach(NotificationService &notifications)
{
    _attached.removeAll(QPointer<NotificationService>());
    for (const auto &attached : std::as_const(_attached)) {
        if (attached == &notifications) {
            return;
        }
    }
    _attached.append(&notifications);
    connect(&notifications, &NotificationService::scheduledAccountingConfirmRequested, this,
            &ScheduledAccountingLaunchChannel::launchConfirm);
    if (const auto waiting = notifications.takePendingScheduledAccountingConfirmation()) {
        launchConfirm(waiting->ruleId, waiting->dueAt);
    }
}

void ScheduledAccountingLaunchChannel::launchConfirm(qint64 ruleId, qint64 dueAt)
{
    _pending.append(ScheduledAccountingLaunchAction{QStringLiteral("confirm"), ruleId, dueAt});
    log(QStringLiteral("launch action confirm ruleId=%1 dueAt=%2").arg(ruleId).arg(dueAt));
    if (!_launching) {
        scheduleNextLaunch();
    }
}

void ScheduledAccountingLaunchChannel::scheduleNextLaunch()
{
    if (_launchScheduled) {
        return;
    }
    _launchScheduled = true;
    // From the event loop, never inside the notification signal that brought the action.
    QMetaObject::invokeMethod(
        this,
        [this] {
            _launchScheduled = false;
            startNextLaunch();
        },
        Qt::QueuedConnection);
}

void ScheduledAccountingLaunchChannel::startNextLaunch()
{
    if (_launching || _pending.isEmpty()) {
        return;
    }
    _launching = true;
    _consumedInLaunch = false;
    fireAndForget(_entryRoutine(), "[ScheduledAccountingChannel] launch");
}

QCoro::Task<QVariant> ScheduledAccountingLaunchChannel::invokeMethod(QString method)
{
    if (method == consumeLaunchActionMethod()) {
        if (_pending.isEmpty()) {
            co_return QVariant();
        }
        const ScheduledAccountingLaunchAction action = _pending.takeFirst();
        _consumedInLaunch = true;
        co_return QVariantMap{
            {QStringLiteral("action"), action.action},
            {QStringLiteral("ruleId"), action.ruleId},
            {QStringLiteral("dueAt"), action.dueAt},
        };
    }
    if (method == backgroundCompleteMethod()) {
        if (!_launching) {
            co_return QVariant();
        }
        _launching = false;
        const bool progressed = std::exchange(_consumedInLaunch, false);
        emit backgroundCompleted();
        if (!_pending.isEmpty()) {
            if (progressed) {
                scheduleNextLaunch();
            } else {
                // A launch that took nothing would take nothing again: wait for the next action.
                log(QStringLiteral("launch ended without taking its action; %1 waiting").arg(_pending.size()));
            }
        }
        co_return QVariant();
    }
    throw std::runtime_error(
        QStringLiteral("No implementation found for method %1 on channel %2").arg(method, name()).toStdString());
}

} // namespace tarnu
