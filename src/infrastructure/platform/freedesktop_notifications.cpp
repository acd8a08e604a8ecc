/*
 * Talks to the desktop notification server over D-Bus. connectToServer probes the server, then on
 * its first success subscribes to ActionInvoked and NotificationClosed and watches who owns the
 * service name. adoptServer records the unique name of the current owner and emits serverChanged
 * when that owner is replaced. Incoming signals are passed on only when fromCurrentServer matches
 * them to that owner. notify rereads capabilities whenever they came from a connection other than
 * the current owner, then escapes the body for servers that read markup. Every bus request goes
 * through call with a time-out.
 */
#include "infrastructure/platform/freedesktop_notifications.h"

#include <QCoroDBus>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusServiceWatcher>
#include <QPointer>

namespace tarnu {

namespace {

// This fixed limit applies to refreshCapabilities, notify and closeNotification; probe and busId
// use the time-out their caller gives.
constexpr std::chrono::milliseconds kCallTimeout{10000};

QString describeError(const QDBusMessage &reply)
{
    // Produces "error name: error message" for the text of a NotificationError.
    return QStringLiteral("%1: %2").arg(reply.errorName(), reply.errorMessage());
}

} // namespace

FreedesktopNotifications::FreedesktopNotifications(const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
{}

FreedesktopNotifications::~FreedesktopNotifications()
{
    // Subscriptions exist only after a successful connectToServer; the watcher is a child object
    // and is deleted along with this one.
    if (m_connected) {
        m_bus.disconnect(serviceName(), objectPath(), interfaceName(), QStringLiteral("ActionInvoked"), this,
                         SLOT(onActionInvoked(uint, QString, QDBusMessage)));
        m_bus.disconnect(serviceName(), objectPath(), interfaceName(), QStringLiteral("NotificationClosed"), this,
                         SLOT(onNotificationClosed(uint, uint, QDBusMessage)));
    }
}

QCoro::Task<QDBusMessage> FreedesktopNotifications::call(QDBusConnection bus, QDBusMessage message,
                                                         std::chrono::milliseconds timeout)
{
    // A time-out or a name with no owner comes back as an error message, not an exception, so
    // every caller checks type().
    const QDBusPendingCall pending = bus.asyncCall(message, static_cast<int>(timeout.count()));
    co_return co_await pending;
}

QCoro::Task<std::optional<NotificationServerInfo>> FreedesktopNotifications::probe(QDBusConnection bus,
                                                                                   std::chrono::milliseconds timeout)
{
    if (!bus.isConnected()) {
        co_return std::nullopt;
    }
    // Both requests are started before either is awaited, so the two replies are waited for at the
    // same time.
    auto informationCall = call(bus,
                                QDBusMessage::createMethodCall(serviceName(), objectPath(), interfaceName(),
                                                               QStringLiteral("GetServerInformation")),
                                timeout);
    auto capabilitiesCall = call(
        bus,
        QDBusMessage::createMethodCall(serviceName(), objectPath(), interfaceName(), QStringLiteral("GetCapabilities")),
        timeout);
    const QDBusMessage information = co_await std::move(informationCall);
    const QDBusMessage capabilities = co_await std::move(capabilitiesCall);
    // Server information is required, but capabilities are optional: when that reply fails,
    // capabilities stay empty and both supports checks return false.
    if (information.type() != QDBusMessage::ReplyMessage || information.arguments().size() < 4) {
        co_return std::nullopt;
    }
    NotificationServerInfo info;
    // service() of a reply is the unique name of the connection that answered, not the well-known
    // name that was called.
    info.uniqueName = information.service();
    const auto args = information.arguments();
    info.name = args.at(0).toString();
    info.vendor = args.at(1).toString();
    info.version = args.at(2).toString();
    info.specVersion = args.at(3).toString();
    if (capabilities.type() == QDBusMessage::ReplyMessage && !capabilities.arguments().isEmpty()) {
        info.capabilities = capabilities.arguments().constFirst().toStringList();
    }
    co_return info;
}

QCoro::Task<QString> FreedesktopNotifications::busId(QDBusConnection bus, std::chrono::milliseconds timeout)
{
    if (!bus.isConnected()) {
        co_return QString();
    }
    const QDBusMessage reply = co_await call(
        bus,
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")),
        timeout);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        co_return QString();
    }
    co_return reply.arguments().constFirst().toString();
}

QCoro::Task<bool> FreedesktopNotifications::connectToServer(std::chrono::milliseconds timeout)
{
    // The object may be destroyed while a call is awaited; the QPointer shows whether this can
    // still be touched afterwards.
    QPointer<FreedesktopNotifications> self(this);
    const auto info = co_await probe(m_bus, timeout);
    if (!self || !info) {
        co_return false;
    }
    // Subscriptions and the watcher are made once only; later calls just refresh the server and
    // its capabilities.
    if (!m_connected) {
        m_bus.connect(serviceName(), objectPath(), interfaceName(), QStringLiteral("ActionInvoked"), this,
                      SLOT(onActionInvoked(uint, QString, QDBusMessage)));
        m_bus.connect(serviceName(), objectPath(), interfaceName(), QStringLiteral("NotificationClosed"), this,
                      SLOT(onNotificationClosed(uint, uint, QDBusMessage)));
        m_watcher = new QDBusServiceWatcher(serviceName(), m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
                [this](const QString &, const QString &, const QString &newOwner) { adoptServer(newOwner); });
        m_connected = true;
    }
    // On the first connection the recorded name is still empty, so adopting it emits no
    // serverChanged.
    adoptServer(info->uniqueName);
    m_capabilities = info->capabilities;
    m_capabilitiesOf = info->uniqueName;
    co_return true;
}

void FreedesktopNotifications::adoptServer(const QString &uniqueName)
{
    if (uniqueName == m_serverUniqueName) {
        return;
    }
    // serverChanged is emitted only on a switch away from a known server; going from none to a
    // first server issues no stale ids.
    const bool hadServer = !m_serverUniqueName.isEmpty();
    m_serverUniqueName = uniqueName;
    if (hadServer) {
        emit serverChanged();
    }
}

QCoro::Task<> FreedesktopNotifications::refreshCapabilities()
{
    QPointer<FreedesktopNotifications> self(this);
    const QDBusMessage reply = co_await call(
        m_bus,
        QDBusMessage::createMethodCall(serviceName(), objectPath(), interfaceName(), QStringLiteral("GetCapabilities")),
        kCallTimeout);
    if (!self || reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        co_return;
    }
    // Capabilities are tagged with the connection that sent them, so notify can tell when they
    // belong to a replaced server.
    m_capabilities = reply.arguments().constFirst().toStringList();
    m_capabilitiesOf = reply.service();
    adoptServer(reply.service());
}

QCoro::Task<quint32> FreedesktopNotifications::notify(FreedesktopNotification notification)
{
    QPointer<FreedesktopNotifications> self(this);
    // Capabilities are reread when they were never read or came from another connection, for
    // example after the watcher reported a new owner. If the refresh fails, the old capabilities
    // are kept and the call goes ahead.
    if (m_capabilitiesOf.isEmpty() || m_capabilitiesOf != m_serverUniqueName) {
        co_await refreshCapabilities();
        if (!self) {
            throw NotificationError(QStringLiteral("notification client gone"));
        }
    }
    // A server that reads markup would otherwise take "<b>" or "&amp;" in a user's plan name
    // as formatting; one that does not shows the text as it comes.
    const QString body = supportsBodyMarkup() ? notification.body.toHtmlEscaped() : notification.body;
    auto message =
        QDBusMessage::createMethodCall(serviceName(), objectPath(), interfaceName(), QStringLiteral("Notify"));
    // The arguments follow the order Notify expects: app name, the id to replace, an empty icon,
    // summary, body, actions, hints and time-out.
    message << notification.appName << notification.replacesId << QString() << notification.summary << body
            << notification.actions << notification.hints << notification.expireTimeoutMs;
    const QDBusMessage reply = co_await call(m_bus, message, kCallTimeout);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        throw NotificationError(describeError(reply));
    }
    // A successful reply still has to carry the id as its first argument, or the caller would have
    // nothing to close or match signals against.
    if (reply.arguments().isEmpty() || !reply.arguments().constFirst().canConvert<uint>()) {
        throw NotificationError(QStringLiteral("Notify answered without an id"));
    }
    const quint32 id = reply.arguments().constFirst().toUInt();
    // The id is returned even if the object is gone; only adopting the answering server needs
    // this.
    if (self) {
        adoptServer(reply.service());
    }
    co_return id;
}

QCoro::Task<> FreedesktopNotifications::closeNotification(quint32 id)
{
    auto message = QDBusMessage::createMethodCall(serviceName(), objectPath(), interfaceName(),
                                                  QStringLiteral("CloseNotification"));
    message << id;
    const QDBusMessage reply = co_await call(m_bus, message, kCallTimeout);
    // Only an error reply throws; a successful close returns nothing.
    if (reply.type() != QDBusMessage::ReplyMessage) {
        throw NotificationError(describeError(reply));
    }
}

bool FreedesktopNotifications::fromCurrentServer(const QDBusMessage &message) const
{
    // An empty server name rejects everything, so signals that arrive before connecting or while
    // no one owns the name are dropped.
    return !m_serverUniqueName.isEmpty() && message.service() == m_serverUniqueName;
}

void FreedesktopNotifications::onActionInvoked(uint id, const QString &actionKey, const QDBusMessage &message)
{
    if (fromCurrentServer(message)) {
        emit actionInvoked(id, actionKey);
    }
}

void FreedesktopNotifications::onNotificationClosed(uint id, uint reason, const QDBusMessage &message)
{
    if (fromCurrentServer(message)) {
        emit notificationClosed(id, reason);
    }
}

} // namespace tarnu
