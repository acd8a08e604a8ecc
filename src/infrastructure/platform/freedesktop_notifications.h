#pragma once

#include <QCoroTask>
#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <chrono>
#include <optional>
#include <stdexcept>

class QDBusMessage;
class QDBusServiceWatcher;

namespace tarnu {

// A call to the notification server failed (no server, an error reply, a time-out).
class NotificationError : public std::runtime_error
{
public:
    explicit NotificationError(const QString &message)
        : std::runtime_error(message.toStdString())
    {}
};

// What the notification server told us about itself.
struct NotificationServerInfo
{
    QString uniqueName; // the bus connection that answered
    QString name;
    QString vendor;
    QString version;
    QString specVersion;
    QStringList capabilities;
};

// One Notify call of the freedesktop Notifications interface.
struct FreedesktopNotification
{
    QString appName;
    quint32 replacesId = 0;
    QString summary;
    QString body;        // plain text; escaped on the way out when the server reads markup
    QStringList actions; // pairs of action key and label
    QVariantMap hints;
    qint32 expireTimeoutMs = -1; // the server decides
};

// Client of org.freedesktop.Notifications on a bus. Signals are only passed on when they come
// from the connection that currently owns the service name: ActionInvoked and
// NotificationClosed are broadcast, so anyone on the bus can send them.
class FreedesktopNotifications : public QObject
{
    Q_OBJECT

public:
    static QString serviceName() { return QStringLiteral("org.freedesktop.Notifications"); }
    static QString objectPath() { return QStringLiteral("/org/freedesktop/Notifications"); }
    static QString interfaceName() { return serviceName(); }

    explicit FreedesktopNotifications(const QDBusConnection &bus = QDBusConnection::sessionBus(),
                                      QObject *parent = nullptr);
    ~FreedesktopNotifications() override;

    // Asks the server on a bus for its information and capabilities; none when no server
    // answers in time (a server the bus can start on demand counts once it answers).
    static QCoro::Task<std::optional<NotificationServerInfo>> probe(QDBusConnection bus,
                                                                    std::chrono::milliseconds timeout);

    // Probes the server and, when one answers, remembers it and starts passing its signals on.
    QCoro::Task<bool> connectToServer(std::chrono::milliseconds timeout);
    // The bus's own id (org.freedesktop.DBus.GetId), unique to this run of the bus; empty
    // when the bus does not answer. With the server's unique name it tells whether ids a
    // server issued earlier still mean the same notifications.
    static QCoro::Task<QString> busId(QDBusConnection bus, std::chrono::milliseconds timeout);

    bool isConnected() const { return m_connected; }
    QString serverUniqueName() const { return m_serverUniqueName; }
    bool supportsBodyMarkup() const { return m_capabilities.contains(QStringLiteral("body-markup")); }
    bool supportsActions() const { return m_capabilities.contains(QStringLiteral("actions")); }

    // The server's id of the shown notification; throws NotificationError.
    QCoro::Task<quint32> notify(FreedesktopNotification notification);
    // Throws NotificationError.
    QCoro::Task<> closeNotification(quint32 id);

signals:
    void actionInvoked(quint32 id, const QString &actionKey);
    void notificationClosed(quint32 id, quint32 reason);
    // Another connection owns the service name now (or none does): the ids the old one
    // issued mean nothing any more.
    void serverChanged();

private slots:
    void onActionInvoked(uint id, const QString &actionKey, const QDBusMessage &message);
    void onNotificationClosed(uint id, uint reason, const QDBusMessage &message);

private:
    static QCoro::Task<QDBusMessage> call(QDBusConnection bus, QDBusMessage message, std::chrono::milliseconds timeout);
    QCoro::Task<> refreshCapabilities();
    void adoptServer(const QString &uniqueName);
    bool fromCurrentServer(const QDBusMessage &message) const;

    QDBusConnection m_bus;
    QDBusServiceWatcher *m_watcher = nullptr;
    bool m_connected = false;
    QString m_serverUniqueName;
    QStringList m_capabilities;
    QString m_capabilitiesOf; // the connection the capabilities were read from
};

} // namespace tarnu
