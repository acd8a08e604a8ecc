/*
 * Fakes the Secret Service with a virtual object that takes every message below the root path.
 * start() opens a connection named after the object's address, registers the object for the whole
 * subtree and claims the service name; the destructor undoes both and disconnects. Each call is
 * logged as interface.member; in Refusing mode it is answered with an AccessDenied error, while in
 * Silent mode nothing is sent back.
 */
#include "support/test_secret_service.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace tarnu::test {

TestSecretService::TestSecretService(Mode mode, QObject *parent)
    : QDBusVirtualObject(parent)
    , m_mode(mode)
    , m_connectionName(QStringLiteral("test-secret-service-%1").arg(quintptr(this)))
{}

TestSecretService::~TestSecretService()
{
    QDBusConnection bus(m_connectionName);
    if (bus.isConnected()) {
        bus.unregisterObject(QStringLiteral("/"), QDBusConnection::UnregisterTree);
        bus.unregisterService(QStringLiteral("org.freedesktop.secrets"));
    }
    QDBusConnection::disconnectFromBus(m_connectionName);
}

bool TestSecretService::start()
{
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName);
    // SubPath routes calls to any object path below the root to this one object.
    return bus.isConnected() && bus.registerVirtualObject(QStringLiteral("/"), this, QDBusConnection::SubPath) &&
           bus.registerService(QStringLiteral("org.freedesktop.secrets"));
}

QString TestSecretService::introspect(const QString &) const
{
    return {};
}

bool TestSecretService::handleMessage(const QDBusMessage &message, const QDBusConnection &connection)
{
    m_calls.append(message.interface() + QLatin1Char('.') + message.member());
    if (m_mode == Mode::Refusing)
        connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                                                 QStringLiteral("the keyring is locked")));
    return true; // a silent service just keeps the call
}

} // namespace tarnu::test
