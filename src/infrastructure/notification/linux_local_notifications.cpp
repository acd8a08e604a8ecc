/*
 * Shows local notifications through a freedesktop notification client and keeps three maps:
 * scheduled requests by key, the server id shown for each key, and the request behind each server
 * id. A single-shot precise timer is armed by rearm for the earliest scheduled time, and showDue
 * removes every due entry and shows each one asynchronously. show gives each call a token per key,
 * so a cancel or a newer show made while the server is answering makes the late answer be closed
 * again. Resident requests are saved to a JSON ledger through a short debounce timer. After
 * initialize has the bus id, the ledger is read back, so a later process can replace, close and
 * answer those notifications.
 */
#include "infrastructure/notification/linux_local_notifications.h"

#include "core/clock.h"
#include "core/logging.h"
#include "infrastructure/async/fire_and_forget.h"
#include "infrastructure/platform/freedesktop_notifications.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSaveFile>

#include <algorithm>
#include <chrono>
#include <limits>
#include <stdexcept>
#include <utility>

namespace tarnu {

namespace {

// Bounds both the server connection and the bus id lookup in initialize.
constexpr std::chrono::milliseconds kConnectTimeout{5000};
// Debounce for ledger writes: changes arriving within this window share one write.
constexpr std::chrono::milliseconds kLedgerWriteDelay{250};

// The notification server takes actions as one flat string list of key then label, e.g.
// [{"ok","Yes"},{"no","Later"}] becomes ["ok","Yes","no","Later"].
QStringList flattenActions(const QList<NotificationAction> &actions)
{
    QStringList flat;
    for (const auto &action : actions) {
        flat << action.key << action.label;
    }
    return flat;
}

void logLedger(const QString &line)
{
    qCWarning(lcNotification).noquote() << QStringLiteral("[Notify] ledger: ") + line;
}

} // namespace

// The client is parented to this object, so it is destroyed with it. Both timers are single-shot.
// The schedule timer is re-armed by rearm, and the ledger timer is started by writeLedger.
LinuxLocalNotifications::LinuxLocalNotifications(const QDBusConnection &bus, QObject *parent, QString ledgerPath)
    : ILocalNotifications(parent)
    , m_bus(bus)
    , m_ledgerPath(std::move(ledgerPath))
    , m_client(new FreedesktopNotifications(bus, this))
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &LinuxLocalNotifications::showDue);
    m_ledgerTimer.setSingleShot(true);
    m_ledgerTimer.setInterval(kLedgerWriteDelay);
    connect(&m_ledgerTimer, &QTimer::timeout, this, &LinuxLocalNotifications::flushLedger);
    connect(m_client, &FreedesktopNotifications::actionInvoked, this, &LinuxLocalNotifications::onActionInvoked);
    // The close reason (second argument) is ignored: any close drops the record and, for a
    // resident one, rewrites the ledger.
    connect(m_client, &FreedesktopNotifications::notificationClosed, this,
            [this](quint32 serverId, quint32) { forgetShown(serverId); });
    // Ids handed out by an earlier server no longer name our notifications, so every record is
    // dropped. The resulting empty ledger makes flushLedger delete the file.
    connect(m_client, &FreedesktopNotifications::serverChanged, this, &LinuxLocalNotifications::forgetAllShown);
}

// The debounce timer dies with the object, so a change still waiting for it is written now.
// flushLedger does nothing when nothing is dirty.
LinuxLocalNotifications::~LinuxLocalNotifications()
{
    flushLedger();
}

// The QPointer is checked after each await because the object may be destroyed while the server
// answers. The result is only whether the server was reached. Ledger restore is skipped without a
// path or a connection, and restoreLedger itself skips when the bus id came back empty.
QCoro::Task<bool> LinuxLocalNotifications::initialize(LocalNotificationSettings settings)
{
    m_settings = std::move(settings);
    QPointer<LinuxLocalNotifications> self(this);
    const bool connected = co_await m_client->connectToServer(kConnectTimeout);
    if (!self || !connected || m_ledgerPath.isEmpty()) {
        co_return connected;
    }
    const QString busId = co_await FreedesktopNotifications::busId(m_bus, kConnectTimeout);
    if (self) {
        self->m_busId = busId;
        self->restoreLedger();
    }
    co_return connected;
}

QCoro::Task<std::optional<NotificationResponse>> LinuxLocalNotifications::launchResponse()
{
    // A freedesktop notification reports taps only to the running process that showed it;
    // it never starts the application.
    co_return std::nullopt;
}

// Records this call's token under the key before awaiting the server. After the answer, it commits
// the server id only if that token is still the current one for the key; otherwise it closes what
// the server just showed.
QCoro::Task<> LinuxLocalNotifications::show(NotificationRequest request)
{
    QPointer<LinuxLocalNotifications> self(this);
    const NotificationKey key = request.key;
    // Tokens only grow, and assigning here overwrites the token of any earlier show for the same
    // key, which makes that earlier call take the superseded path when its answer arrives.
    const quint64 token = m_nextShowToken++;
    m_showsInFlight[key] = token;

    FreedesktopNotification notification;
    notification.appName = m_settings.appName;
    // A key already on screen is asked to be replaced in place instead of stacking a second
    // notification.
    if (const auto shown = m_shownIds.find(key); shown != m_shownIds.end()) {
        notification.replacesId = shown->second;
    }
    notification.summary = request.title;
    notification.body = request.body;
    notification.actions = flattenActions(request.actions);
    if (!m_settings.applicationId.isEmpty()) {
        notification.hints.insert(QStringLiteral("desktop-entry"), m_settings.applicationId);
    }
    if (request.resident) {
        // Waits for the user: servers otherwise drop it after a few seconds, or as soon as
        // one of its actions is invoked.
        notification.hints.insert(QStringLiteral("resident"), true);
        // A timeout of 0 asks the server never to expire the notification.
        notification.expireTimeoutMs = 0;
    }
    if (!request.category.isEmpty()) {
        notification.hints.insert(QStringLiteral("category"), request.category);
    }
    // Kept before notification is moved into notify, to compare with the id the server returns.
    const quint32 replacesId = notification.replacesId;

    quint32 serverId = 0;
    try {
        serverId = co_await m_client->notify(std::move(notification));
    } catch (...) {
        if (self) {
            // Only this call's own entry is dropped; a newer show for the same key keeps its
            // token.
            if (const auto it = m_showsInFlight.find(key); it != m_showsInFlight.end() && it->second == token) {
                m_showsInFlight.erase(it);
            }
        }
        throw;
    }
    if (!self) {
        co_return;
    }
    const auto inFlight = m_showsInFlight.find(key);
    if (inFlight == m_showsInFlight.end() || inFlight->second != token) {
        // Cancelled or shown anew while the server answered: close this one unless the server
        // updated the earlier notification in place, which the cancel or the newer show
        // already takes care of.
        if (serverId != replacesId) {
            try {
                co_await self->m_client->closeNotification(serverId);
            } catch (const std::exception &error) {
                qCWarning(lcNotification).noquote()
                    << QStringLiteral("[Notify] close of superseded notification failed id=%1 error=%2")
                           .arg(key.id)
                           .arg(QString::fromUtf8(error.what()));
            }
        }
        co_return;
    }
    m_showsInFlight.erase(inFlight);
    bool residentBefore = false;
    // The old request record is erased unless the server reused the same id, in which case the
    // assignment below overwrites it. residentBefore makes the ledger drop a resident request
    // replaced by a non-resident one.
    if (const auto previous = m_shownIds.find(key); previous != m_shownIds.end()) {
        if (const auto old = m_shownRequests.find(previous->second); old != m_shownRequests.end()) {
            residentBefore = old->second.resident;
            if (previous->second != serverId) {
                m_shownRequests.erase(old);
            }
        }
    }
    // The key now belongs to this process, so isShown reports it again.
    m_fromEarlierRun.erase(key);
    const bool resident = request.resident;
    m_shownIds[key] = serverId;
    m_shownRequests[serverId] = std::move(request);
    if (resident || residentBefore) {
        writeLedger();
    }
}

// Rejects invalid times and times already past. A time equal to now is accepted and fires on the
// next timer tick. A later call with the same key replaces the earlier schedule.
void LinuxLocalNotifications::zonedSchedule(NotificationRequest request, QDateTime at)
{
    if (!at.isValid()) {
        throw std::invalid_argument("invalid time");
    }
    if (at.toMSecsSinceEpoch() < Clock::nowMs()) {
        throw std::invalid_argument("time must be in the future");
    }
    const NotificationKey key = request.key;
    m_scheduled.insert_or_assign(key, Scheduled{std::move(request), std::move(at)});
    rearm();
}

// Local state is cleared before the server call, so a failing closeNotification still leaves the
// key unscheduled, unshown and with no show in flight. A key that is not shown returns without
// contacting the server.
QCoro::Task<> LinuxLocalNotifications::cancel(NotificationKey key)
{
    if (m_scheduled.erase(key) > 0) {
        rearm();
    }
    // A show still waiting for the server now finds its token gone and closes its result when it
    // arrives.
    m_showsInFlight.erase(key);
    const auto shown = m_shownIds.find(key);
    if (shown == m_shownIds.end()) {
        co_return;
    }
    const quint32 serverId = shown->second;
    m_shownIds.erase(shown);
    m_fromEarlierRun.erase(key);
    const auto request = m_shownRequests.find(serverId);
    const bool resident = request != m_shownRequests.end() && request->second.resident;
    if (request != m_shownRequests.end()) {
        m_shownRequests.erase(request);
    }
    if (resident) {
        writeLedger();
    }
    co_await m_client->closeNotification(serverId);
}

bool LinuxLocalNotifications::isShown(const NotificationKey &key) const
{
    // Keys read back from the ledger are listed by shownNotifications but do not count here until
    // this process shows them itself.
    return m_shownIds.contains(key) && !m_fromEarlierRun.contains(key);
}

QList<NotificationRequest> LinuxLocalNotifications::shownRequests() const
{
    QList<NotificationRequest> requests;
    // Follows the key order of m_shownIds; a key whose request record is missing is left out.
    for (const auto &[key, serverId] : m_shownIds) {
        if (const auto request = m_shownRequests.find(serverId); request != m_shownRequests.end()) {
            requests.append(request->second);
        }
    }
    return requests;
}

QList<PendingNotification> LinuxLocalNotifications::pendingNotificationRequests() const
{
    QList<PendingNotification> pending;
    pending.reserve(static_cast<qsizetype>(m_scheduled.size()));
    for (const auto &[key, scheduled] : m_scheduled) {
        pending.append({scheduled.request, scheduled.at});
    }
    return pending;
}

QList<NotificationKey> LinuxLocalNotifications::shownNotifications() const
{
    QList<NotificationKey> keys;
    for (const auto &[key, serverId] : m_shownIds) {
        keys.append(key);
    }
    return keys;
}

std::optional<qint64> LinuxLocalNotifications::timerDueAtMs() const
{
    return m_timerDueAtMs;
}

std::optional<int> LinuxLocalNotifications::timerIntervalMs() const
{
    // Reports the clamped wait the timer started with, not the time left until it fires.
    return m_timer.isActive() ? std::optional<int>(m_timer.interval()) : std::nullopt;
}

// Arms the timer for the earliest scheduled time, or stops it when nothing is scheduled. For
// example, an entry 150000 ms ahead gives a 60000 ms wait. That tick finds nothing due and calls
// rearm again, so the entry fires after three tick-and-rearm passes. A time already past clamps to
// 0 and fires at once.
void LinuxLocalNotifications::rearm()
{
    if (m_scheduled.empty()) {
        m_timer.stop();
        m_timerDueAtMs.reset();
        return;
    }
    qint64 earliest = std::numeric_limits<qint64>::max();
    for (const auto &[key, scheduled] : m_scheduled) {
        earliest = std::min(earliest, scheduled.at.toMSecsSinceEpoch());
    }
    // QTimer takes int milliseconds: long waits run in steps and re-arm.
    const qint64 wait = std::clamp<qint64>(earliest - Clock::nowMs(), 0, maxTimerWaitMs);
    m_timerDueAtMs = earliest;
    m_timer.start(static_cast<int>(wait));
}

// Due entries leave m_scheduled before they are shown, so the final rearm only sees what remains.
void LinuxLocalNotifications::showDue()
{
    const qint64 now = Clock::nowMs();
    QList<Scheduled> due;
    for (auto it = m_scheduled.begin(); it != m_scheduled.end();) {
        if (it->second.at.toMSecsSinceEpoch() <= now) {
            due.append(std::move(it->second));
            it = m_scheduled.erase(it);
        } else {
            ++it;
        }
    }
    // Earliest due first; stable_sort keeps key order between entries with the same time.
    std::stable_sort(due.begin(), due.end(), [](const Scheduled &a, const Scheduled &b) {
        return a.at.toMSecsSinceEpoch() < b.at.toMSecsSinceEpoch();
    });
    for (auto &entry : due) {
        fireAndForget(
            [](QPointer<LinuxLocalNotifications> self, NotificationRequest request) -> QCoro::Task<> {
                // Copied before the request is moved, for the failure log.
                const qint64 id = request.key.id;
                try {
                    if (self) {
                        co_await self->show(std::move(request));
                    }
                } catch (const std::exception &error) {
                    qCWarning(lcNotification).noquote() << QStringLiteral("[Notify] show FAILED id=%1 error=%2")
                                                               .arg(id)
                                                               .arg(QString::fromUtf8(error.what()));
                }
            }(this, std::move(entry.request)),
            "[Notify] scheduled notification");
    }
    rearm();
}

// Runs when the server reports a close. The key mapping is erased only if it still points at this
// server id, because a newer show may already have given the key another id.
void LinuxLocalNotifications::forgetShown(quint32 serverId)
{
    const auto request = m_shownRequests.find(serverId);
    if (request == m_shownRequests.end()) {
        return;
    }
    const auto shown = m_shownIds.find(request->second.key);
    if (shown != m_shownIds.end() && shown->second == serverId) {
        m_fromEarlierRun.erase(shown->first);
        m_shownIds.erase(shown);
    }
    const bool resident = request->second.resident;
    m_shownRequests.erase(request);
    if (resident) {
        writeLedger();
    }
}

void LinuxLocalNotifications::forgetAllShown()
{
    m_shownIds.clear();
    m_shownRequests.clear();
    m_fromEarlierRun.clear();
    writeLedger();
}

// Forwards a copy of the request with the action key. The record stays until the server reports
// the close.
void LinuxLocalNotifications::onActionInvoked(quint32 serverId, const QString &actionKey)
{
    // The signal is broadcast: only ids we were given count.
    const auto request = m_shownRequests.find(serverId);
    if (request == m_shownRequests.end()) {
        return;
    }
    emit responded(NotificationResponse{request->second, actionKey});
}

// Reads the ledger back only when it names the same bus id and server unique name. Entries are
// skipped when the kind lies outside the range of the enum's first and last listed values, when
// the server id is not within 1 to the quint32 maximum, or when the key or server id is already
// known. Records made in this run therefore win over the file, and the first of two duplicate
// entries is kept.
void LinuxLocalNotifications::restoreLedger()
{
    QFile file(m_ledgerPath);
    if (m_busId.isEmpty() || !file.exists()) {
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        logLedger(QStringLiteral("cannot read %1: %2").arg(m_ledgerPath, file.errorString()));
        return;
    }
    // Unreadable or non-object JSON yields an empty object, so the bus check below fails and
    // nothing is restored.
    const QJsonObject ledger = QJsonDocument::fromJson(file.readAll()).object();
    // Ids of another bus run or another server are someone else's notifications now.
    if (ledger.value(QLatin1String("bus")).toString() != m_busId ||
        ledger.value(QLatin1String("server")).toString() != m_client->serverUniqueName()) {
        return;
    }
    for (const QJsonValue &value : ledger.value(QLatin1String("notifications")).toArray()) {
        const QJsonObject entry = value.toObject();
        const int kind = entry.value(QLatin1String("kind")).toInt(-1);
        const qint64 serverId = entry.value(QLatin1String("serverId")).toInteger();
        if (kind < int(NotificationKind::planReminder) || kind > int(NotificationKind::scheduledAccountingRuleNotice) ||
            serverId <= 0 || serverId > std::numeric_limits<quint32>::max()) {
            continue;
        }
        NotificationRequest request;
        request.key = {NotificationKind(kind), entry.value(QLatin1String("id")).toInteger()};
        if (m_shownIds.contains(request.key) || m_shownRequests.contains(quint32(serverId))) {
            continue;
        }
        request.title = entry.value(QLatin1String("title")).toString();
        request.body = entry.value(QLatin1String("body")).toString();
        if (entry.contains(QLatin1String("payload"))) {
            request.payload = entry.value(QLatin1String("payload")).toString();
        }
        for (const QJsonValue &action : entry.value(QLatin1String("actions")).toArray()) {
            const QJsonArray pair = action.toArray();
            // A short or missing pair gives empty strings rather than failing the entry.
            request.actions.append({pair.at(0).toString(), pair.at(1).toString()});
        }
        request.context = entry.value(QLatin1String("context")).toObject().toVariantMap();
        // Only resident requests are ever written, so every restored one is resident again.
        request.resident = true;
        request.category = entry.value(QLatin1String("category")).toString();
        m_shownIds[request.key] = quint32(serverId);
        m_shownRequests[quint32(serverId)] = request;
        m_fromEarlierRun.insert(request.key);
    }
}

// Without a path or a bus id nothing is persisted. Otherwise it only marks the ledger dirty and
// starts the timer if idle. The timer is not restarted, so a write lands at most 250 ms after the
// first change of a burst.
void LinuxLocalNotifications::writeLedger()
{
    if (m_ledgerPath.isEmpty() || m_busId.isEmpty()) {
        return;
    }
    // A pass that announces hundreds of runs writes the ledger once, not once per run.
    m_ledgerDirty = true;
    if (!m_ledgerTimer.isActive()) {
        m_ledgerTimer.start();
    }
}

void LinuxLocalNotifications::flushLedger()
{
    // Clears the flag and tells whether it was set, so a second call without new changes writes
    // nothing.
    if (!std::exchange(m_ledgerDirty, false)) {
        return;
    }
    // Needed when called from the destructor or directly while the timer is still pending.
    m_ledgerTimer.stop();
    QJsonArray notifications;
    // Only resident requests are saved, in server id order.
    for (const auto &[serverId, request] : m_shownRequests) {
        if (!request.resident) {
            continue;
        }
        QJsonArray actions;
        for (const auto &action : request.actions) {
            actions.append(QJsonArray{action.key, action.label});
        }
        QJsonObject entry{
            {QStringLiteral("kind"), int(request.key.kind)},
            {QStringLiteral("id"), request.key.id},
            {QStringLiteral("serverId"), qint64(serverId)},
            {QStringLiteral("title"), request.title},
            {QStringLiteral("body"), request.body},
            {QStringLiteral("actions"), actions},
            {QStringLiteral("context"), QJsonObject::fromVariantMap(request.context)},
            {QStringLiteral("category"), request.category},
        };
        if (request.payload) {
            entry.insert(QStringLiteral("payload"), *request.payload);
        }
        notifications.append(entry);
    }
    if (notifications.isEmpty()) {
        // No resident notification left: the file is removed so a later process restores nothing.
        if (QFile::exists(m_ledgerPath) && !QFile::remove(m_ledgerPath)) {
            logLedger(QStringLiteral("cannot remove %1").arg(m_ledgerPath));
        }
        return;
    }
    const QJsonObject ledger{
        {QStringLiteral("bus"), m_busId},
        {QStringLiteral("server"), m_client->serverUniqueName()},
        {QStringLiteral("notifications"), notifications},
    };
    // The ledger lives beside the application's data; without that folder there is nothing
    // a later process could pick up either.
    if (!QFileInfo(QFileInfo(m_ledgerPath).absolutePath()).isDir()) {
        return;
    }
    // QSaveFile writes to a temporary file and replaces the ledger only on commit, so a failed
    // write leaves the previous ledger intact.
    QSaveFile file(m_ledgerPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(ledger).toJson(QJsonDocument::Compact)) < 0 ||
        !file.commit()) {
        logLedger(QStringLiteral("cannot write %1: %2").arg(m_ledgerPath, file.errorString()));
    }
}

} // namespace tarnu
