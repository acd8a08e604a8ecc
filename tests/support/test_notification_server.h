#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

namespace tarnu::test {

// A session bus of this test process alone: a dbus-daemon of its own, made the session bus
// before anything connects to one. Tests that run side by side would otherwise fight over
// the one org.freedesktop.Notifications name. Construct it before the first use of the
// session bus (a member of the test object will do) and keep it for the process's life.
class PrivateSessionBus
{
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus &) = delete;
    PrivateSessionBus &operator=(const PrivateSessionBus &) = delete;

    bool isValid() const { return !_address.isEmpty(); }
    QString address() const { return _address; }

private:
    QTemporaryDir _dir;
    QProcess _daemon;
    QString _address;
};

// A notification server of our own for tests: owns org.freedesktop.Notifications on the
// session bus through a connection of its own, records what it is asked and can send the
// signals a desktop sends when the user acts.
class TestNotificationServer : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct NotifyCall
    {
        QString appName;
        uint replacesId = 0;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout = 0;
        uint id = 0; // the id answered
    };

    explicit TestNotificationServer(QStringList capabilities = defaultCapabilities(), QObject *parent = nullptr);
    ~TestNotificationServer() override;

    static QStringList defaultCapabilities()
    {
        return {QStringLiteral("body"), QStringLiteral("body-markup"), QStringLiteral("actions")};
    }

    // Takes the service name; false when the bus refused.
    bool start();
    // Gives the service name up and leaves the bus.
    void stop();
    bool isRunning() const { return _running; }
    QString uniqueName() const;

    QList<NotifyCall> notifyCalls() const { return _notifyCalls; }
    QList<uint> closeCalls() const { return _closeCalls; }
    int serverInformationCalls() const { return _serverInformationCalls; }
    // Ids shown and not closed, in the order they were first shown.
    QList<uint> openIds() const { return _open; }
    const NotifyCall *lastCallFor(uint id) const;
    void clearRecords();

    // Answers Notify with an error from now on.
    void setFailNotify(bool fail) { _failNotify = fail; }
    void setFailClose(bool fail) { _failClose = fail; }

    // What a desktop sends when the user clicks an action or the notification is closed.
    void invokeAction(uint id, const QString &actionKey);
    void closeFromServer(uint id, uint reason);

    // Sends a Notifications signal from another connection, which does not own the name.
    static void sendSignalFromElsewhere(const QString &member, const QVariantList &arguments);

public slots:
    Q_SCRIPTABLE uint Notify(const QString &appName, uint replacesId, const QString &appIcon, const QString &summary,
                             const QString &body, const QStringList &actions, const QVariantMap &hints,
                             int expireTimeout);
    Q_SCRIPTABLE void CloseNotification(uint id);
    Q_SCRIPTABLE QStringList GetCapabilities();
    Q_SCRIPTABLE QString GetServerInformation(QString &vendor, QString &version, QString &specVersion);

signals:
    Q_SCRIPTABLE void ActionInvoked(uint id, const QString &actionKey);
    Q_SCRIPTABLE void NotificationClosed(uint id, uint reason);

private:
    QString _connectionName;
    QStringList _capabilities;
    bool _running = false;
    bool _failNotify = false;
    bool _failClose = false;
    uint _nextId = 1;
    QList<uint> _open;
    QList<NotifyCall> _notifyCalls;
    QList<uint> _closeCalls;
    int _serverInformationCalls = 0;
};

} // namespace tarnu::test
