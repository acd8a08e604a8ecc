/*
 * Runs a private dbus-daemon as the process's session bus and, on that bus, a fake notification
 * server that owns the Notifications name. PrivateSessionBus writes a bus configuration into a
 * temporary folder, starts the daemon, reads the address it prints and exports it as
 * DBUS_SESSION_BUS_ADDRESS, so it must exist before any session-bus connection is made.
 * TestNotificationServer opens its own named connection in start(), exports its scriptable slots
 * and signals at the standard path, then claims the service name; stop() undoes these steps in
 * reverse. Notify and CloseNotification keep a list of open ids and record every call, and the
 * helpers emit the signals a desktop would send.
 */
#include "support/test_notification_server.h"

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QFile>

namespace tarnu::test {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

// Each call yields a new name, so each server and each sendSignalFromElsewhere call gets a
// distinct named connection; connectToBus hands back an existing connection when the name is
// already in use.
QString nextConnectionName()
{
    static int counter = 0;
    return QStringLiteral("tarnu-test-notification-server-%1").arg(++counter);
}

} // namespace

PrivateSessionBus::PrivateSessionBus()
{
    // The configuration file sits in the temporary folder, which the %1 below also makes the
    // directory for the bus's unix socket.
    const QString config = _dir.filePath(QStringLiteral("session.conf"));
    QFile file(config);
    // Setup aborts the test process here, before DBUS_SESSION_BUS_ADDRESS has been changed, rather
    // than letting tests run on the inherited bus.
    if (!_dir.isValid() || !file.open(QIODevice::WriteOnly)) {
        qFatal("cannot write the test bus configuration");
    }
    // Nothing is activatable on this bus: a notification server exists only while a test runs one.
    file.write(QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
                   .arg(_dir.path())
                   .toUtf8());
    // Closed before the daemon starts, so the whole configuration is on disk when dbus-daemon
    // reads it.
    file.close();
    // --nofork keeps the daemon a child of this QProcess so the destructor can stop it;
    // --print-address=1 writes the bus address as one line on stdout.
    _daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                                                  QStringLiteral("--print-address=1")});
    if (!_daemon.waitForStarted(10000)) {
        qFatal("cannot start dbus-daemon");
    }
    // The address can arrive in pieces: the loop waits, up to ten seconds per chunk, until a whole
    // line is buffered.
    while (!_daemon.canReadLine()) {
        if (!_daemon.waitForReadyRead(10000)) {
            qFatal("dbus-daemon printed no address");
        }
    }
    // trimmed drops the newline; from here on every QDBusConnection::SessionBus connection in this
    // process goes to the private daemon.
    _address = QString::fromUtf8(_daemon.readLine()).trimmed();
    qputenv("DBUS_SESSION_BUS_ADDRESS", _address.toUtf8());
}

PrivateSessionBus::~PrivateSessionBus()
{
    // SIGTERM first, then SIGKILL if the daemon is still running after five seconds.
    _daemon.terminate();
    if (!_daemon.waitForFinished(5000)) {
        _daemon.kill();
        _daemon.waitForFinished(5000);
    }
}

TestNotificationServer::TestNotificationServer(QStringList capabilities, QObject *parent)
    : QObject(parent)
    , _connectionName(nextConnectionName())
    , _capabilities(std::move(capabilities))
{}

TestNotificationServer::~TestNotificationServer()
{
    stop();
}

bool TestNotificationServer::start()
{
    // A second start is a no-op that reports success, since the connection and the name are
    // already held.
    if (_running) {
        return true;
    }
    // A connection of its own, named per server, so registering and later disconnecting it leaves
    // the process's other session-bus connections alone.
    auto bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, _connectionName);
    if (!bus.isConnected()) {
        return false;
    }
    // Only Q_SCRIPTABLE slots and signals are exported, which is the Notifications interface
    // declared in the header.
    if (!bus.registerObject(kPath, this,
                            QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportScriptableSignals)) {
        // Each failure path undoes what was done so far, so a failed start leaves nothing
        // registered and no connection open, and start can be tried again.
        QDBusConnection::disconnectFromBus(_connectionName);
        return false;
    }
    // Fails when another connection already owns the name.
    if (!bus.registerService(kService)) {
        bus.unregisterObject(kPath);
        QDBusConnection::disconnectFromBus(_connectionName);
        return false;
    }
    _running = true;
    return true;
}

void TestNotificationServer::stop()
{
    if (!_running) {
        return;
    }
    // Finds the connection start() opened by its name; the service name is released before the
    // object is unregistered.
    auto bus = QDBusConnection(_connectionName);
    bus.unregisterService(kService);
    bus.unregisterObject(kPath);
    QDBusConnection::disconnectFromBus(_connectionName);
    _running = false;
}

QString TestNotificationServer::uniqueName() const
{
    // The unique bus name of this server's own connection, which is the sender of its signals;
    // empty while stopped.
    return _running ? QDBusConnection(_connectionName).baseService() : QString();
}

const TestNotificationServer::NotifyCall *TestNotificationServer::lastCallFor(uint id) const
{
    // Searches from the end, so for a replaced notification the latest Notify call with that id is
    // found.
    for (auto it = _notifyCalls.crbegin(); it != _notifyCalls.crend(); ++it) {
        if (it->id == id) {
            return &*it;
        }
    }
    return nullptr;
}

void TestNotificationServer::clearRecords()
{
    _notifyCalls.clear();
    _closeCalls.clear();
    // Open ids and the failure switches stay as they are; only the records are reset.
    _serverInformationCalls = 0;
}

void TestNotificationServer::invokeAction(uint id, const QString &actionKey)
{
    emit ActionInvoked(id, actionKey);
}

void TestNotificationServer::closeFromServer(uint id, uint reason)
{
    // Emits even for an id that is not open, so tests can report closures of unknown ids.
    _open.removeAll(id);
    emit NotificationClosed(id, reason);
}

void TestNotificationServer::sendSignalFromElsewhere(const QString &member, const QVariantList &arguments)
{
    // A throwaway connection with a fresh name: its signal carries the Notifications path and
    // interface, but its sender is not the name's owner.
    const QString name = nextConnectionName();
    {
        auto bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
        auto message = QDBusMessage::createSignal(kPath, kService, member);
        message.setArguments(arguments);
        // A blocking round trip to the bus after the signal makes sure it left before we hang up.
        bus.send(message);
        bus.interface()->serviceOwner(kService);
    }
    // Disconnects after the block, once no local handle for this name is left.
    QDBusConnection::disconnectFromBus(name);
}

uint TestNotificationServer::Notify(const QString &appName, uint replacesId, const QString &appIcon,
                                    const QString &summary, const QString &body, const QStringList &actions,
                                    const QVariantMap &hints, int expireTimeout)
{
    // Through QDBusContext the caller receives an error reply; the 0 returned is then not sent.
    if (_failNotify) {
        sendErrorReply(QDBusError::Failed, QStringLiteral("notifications refused"));
        return 0;
    }
    uint id = 0;
    // A replacesId is honoured only while that notification is open: replacing id 2 after it was
    // closed answers the next counter value instead of 2.
    if (replacesId != 0 && _open.contains(replacesId)) {
        id = replacesId;
    } else {
        id = _nextId++;
        _open.append(id);
    }
    // Every accepted call is recorded with the id it answered, so a replacement shows up as a
    // second record with the same id.
    _notifyCalls.append({appName, replacesId, appIcon, summary, body, actions, hints, expireTimeout, id});
    return id;
}

void TestNotificationServer::CloseNotification(uint id)
{
    // Recorded before the failure check, so refused closes are listed too.
    _closeCalls.append(id);
    if (_failClose) {
        sendErrorReply(QDBusError::Failed, QStringLiteral("close refused"));
        return;
    }
    // Only an open id leads to NotificationClosed, with reason 3, which the notification spec
    // defines as closed by a call to CloseNotification.
    if (_open.removeAll(id) > 0) {
        emit NotificationClosed(id, 3);
    }
}

QStringList TestNotificationServer::GetCapabilities()
{
    return _capabilities;
}

// The D-Bus reply carries the returned name followed by the three out arguments; each query is
// counted.
QString TestNotificationServer::GetServerInformation(QString &vendor, QString &version, QString &specVersion)
{
    ++_serverInformationCalls;
    vendor = QStringLiteral("Tarnu tests");
    version = QStringLiteral("1.0");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("test-notification-server");
}

} // namespace tarnu::test
