#include "infrastructure/notification/linux_local_notifications.h"

#include "core/clock.h"
#include "infrastructure/async/fire_and_forget.h"
#include "infrastructure/platform/freedesktop_notifications.h"

#include <QDebug>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <limits>
#include <stdexcept>

namespace tarnu {

namespace {

constexpr std::chrono::milliseconds kConnectTimeout{5000};

QStringList flattenActions(const QList<NotificationAction> &actions)
{
    QStringList flat;
    for (const auto &action : actions) {
        flat << action.key << action.label;
    }
    return flat;
}

} // namespace

LinuxLocalNotifications::LinuxLocalNotifications(const QDBusConnection &bus, QObject *parent)
    : ILocalNotifications(parent)
    , _client(new FreedesktopNotifications(bus, this))
{
    _timer.setSingleShot(true);
    _timer.setTimerType(Qt::PreciseTimer);
    connect(&_timer, &QTimer::timeout, this, &LinuxLocalNotifications::showDue);
    connect(_client, &FreedesktopNotifications::actionInvoked, this, &LinuxLocalNotifications::onActionInvoked);
    connect(_client, &FreedesktopNotifications::notificationClosed, this,
            [this](quint32 serverId, quint32) { forgetShown(serverId); });
    connect(_client, &FreedesktopNotifications::serverChanged, this, &LinuxLocalNotifications::forgetAllShown);
}

LinuxLocalNotifications::~LinuxLocalNotifications() = default;

QCoro::Task<bool> LinuxLocalNotifications::initialize(LocalNotificationSettings settings)
{
    _settings = std::move(settings);
    co_return co_await _client->connectToServer(kConnectTimeout);
}

QCoro::Task<std::optional<NotificationResponse>> LinuxLocalNotifications::launchResponse()
{
    // A freedesktop notification reports taps only to the running process that showed it;
    // it never starts the application.
    co_return std::nullopt;
}

QCoro::Task<> LinuxLocalNotifications::show(NotificationRequest request)
{
    QPointer<LinuxLocalNotifications> self(this);
    const NotificationKey key = request.key;
    const quint64 token = _nextShowToken++;
    _showsInFlight[key] = token;

    FreedesktopNotification notification;
    notification.appName = _settings.appName;
    if (const auto shown = _shownIds.find(key); shown != _shownIds.end()) {
        notification.replacesId = shown->second;
    }
    notification.summary = request.title;
    notification.body = request.body;
    notification.actions = flattenActions(request.actions);
    if (!_settings.applicationId.isEmpty()) {
        notification.hints.insert(QStringLiteral("desktop-entry"), _settings.applicationId);
    }
    const quint32 replacesId = notification.replacesId;

    quint32 serverId = 0;
    try {
        serverId = co_await _client->notify(std::move(notification));
    } catch (...) {
        if (self) {
            if (const auto it = _showsInFlight.find(key); it != _showsInFlight.end() && it->second == token) {
                _showsInFlight.erase(it);
            }
        }
        throw;
    }
    if (!self) {
        co_return;
    }
    const auto inFlight = _showsInFlight.find(key);
    if (inFlight == _showsInFlight.end() || inFlight->second != token) {
        // Cancelled or shown anew while the server answered: close this one unless the server
        // updated the earlier notification in place, which the cancel or the newer show
        // already takes care of.
        if (serverId != replacesId) {
            try {
                co_await self->_client->closeNotification(serverId);
            } catch (const std::exception &error) {
                qDebug().noquote() << QStringLiteral("[Notify] close of superseded notification failed id=%1 error=%2")
                                          .arg(key.id)
                                          .arg(QString::fromUtf8(error.what()));
            }
        }
        co_return;
    }
    _showsInFlight.erase(inFlight);
    if (const auto previous = _shownIds.find(key); previous != _shownIds.end() && previous->second != serverId) {
        _shownRequests.erase(previous->second);
    }
    _shownIds[key] = serverId;
    _shownRequests[serverId] = std::move(request);
}

void LinuxLocalNotifications::zonedSchedule(NotificationRequest request, QDateTime at)
{
    if (!at.isValid()) {
        throw std::invalid_argument("invalid time");
    }
    if (at.toMSecsSinceEpoch() < Clock::nowMs()) {
        throw std::invalid_argument("time must be in the future");
    }
    const NotificationKey key = request.key;
    _scheduled.insert_or_assign(key, Scheduled{std::move(request), std::move(at)});
    rearm();
}

QCoro::Task<> LinuxLocalNotifications::cancel(NotificationKey key)
{
    if (_scheduled.erase(key) > 0) {
        rearm();
    }
    _showsInFlight.erase(key);
    const auto shown = _shownIds.find(key);
    if (shown == _shownIds.end()) {
        co_return;
    }
    const quint32 serverId = shown->second;
    _shownIds.erase(shown);
    _shownRequests.erase(serverId);
    co_await _client->closeNotification(serverId);
}

QList<PendingNotification> LinuxLocalNotifications::pendingNotificationRequests() const
{
    QList<PendingNotification> pending;
    pending.reserve(static_cast<qsizetype>(_scheduled.size()));
    for (const auto &[key, scheduled] : _scheduled) {
        pending.append({scheduled.request, scheduled.at});
    }
    return pending;
}

QList<NotificationKey> LinuxLocalNotifications::shownNotifications() const
{
    QList<NotificationKey> keys;
    for (const auto &[key, serverId] : _shownIds) {
        keys.append(key);
    }
    return keys;
}

std::optional<qint64> LinuxLocalNotifications::timerDueAtMs() const
{
    return _timerDueAtMs;
}

std::optional<int> LinuxLocalNotifications::timerIntervalMs() const
{
    return _timer.isActive() ? std::optional<int>(_timer.interval()) : std::nullopt;
}

void LinuxLocalNotifications::rearm()
{
    if (_scheduled.empty()) {
        _timer.stop();
        _timerDueAtMs.reset();
        return;
    }
    qint64 earliest = std::numeric_limits<qint64>::max();
    for (const auto &[key, scheduled] : _scheduled) {
        earliest = std::min(earliest, scheduled.at.toMSecsSinceEpoch());
    }
    // QTimer takes int milliseconds: long waits run in steps and re-arm.
    const qint64 wait = std::clamp<qint64>(earliest - Clock::nowMs(), 0, maxTimerWaitMs);
    _timerDueAtMs = earliest;
    _timer.start(static_cast<int>(wait));
}

void LinuxLocalNotifications::showDue()
{
    const qint64 now = Clock::nowMs();
    QList<Scheduled> due;
    for (auto it = _scheduled.begin(); it != _scheduled.end();) {
        if (it->second.at.toMSecsSinceEpoch() <= now) {
            due.append(std::move(it->second));
            it = _scheduled.erase(it);
        } else {
            ++it;
        }
    }
    std::stable_sort(due.begin(), due.end(), [](const Scheduled &a, const Scheduled &b) {
        return a.at.toMSecsSinceEpoch() < b.at.toMSecsSinceEpoch();
    });
    for (auto &entry : due) {
        fireAndForget(
            [](QPointer<LinuxLocalNotifications> self, NotificationRequest request) -> QCoro::Task<> {
                const qint64 id = request.key.id;
                try {
                    if (self) {
                        co_await self->show(std::move(request));
                    }
                } catch (const std::exception &error) {
                    qDebug().noquote() << QStringLiteral("[Notify] show FAILED id=%1 error=%2")
                                              .arg(id)
                                              .arg(QString::fromUtf8(error.what()));
                }
            }(this, std::move(entry.request)),
            "[Notify] scheduled notification");
    }
    rearm();
}

void LinuxLocalNotifications::forgetShown(quint32 serverId)
{
    const auto request = _shownRequests.find(serverId);
    if (request == _shownRequests.end()) {
        return;
    }
    const auto shown = _shownIds.find(request->second.key);
    if (shown != _shownIds.end() && shown->second == serverId) {
        _shownIds.erase(shown);
    }
    _shownRequests.erase(request);
}

void LinuxLocalNotifications::forgetAllShown()
{
    _shownIds.clear();
    _shownRequests.clear();
}

void LinuxLocalNotifications::onActionInvoked(quint32 serverId, const QString &actionKey)
{
    // The signal is broadcast: only ids we were given count.
    const auto request = _shownRequests.find(serverId);
    if (request == _shownRequests.end()) {
        return;
    }
    emit responded(NotificationResponse{request->second, actionKey});
}

} // namespace tarnu
