#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QString>
#include <QStringList>

namespace tarnu::test {

// Owns org.freedesktop.secrets on the session bus (through a connection of its own) and
// records every call made to it. It either never answers, as a Secret Service stuck
// behind a prompt nobody sees, or refuses every call, as a locked or absent keyring does.
class TestSecretService : public QDBusVirtualObject
{
public:
    enum class Mode { Silent, Refusing };

    explicit TestSecretService(Mode mode, QObject *parent = nullptr);
    ~TestSecretService() override;

    // Takes the service name; false when the bus refused.
    bool start();
    // "interface.member" of every call received, in order.
    QStringList calls() const { return m_calls; }

    QString introspect(const QString &path) const override;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

private:
    Mode m_mode;
    QString m_connectionName;
    QStringList m_calls;
};

} // namespace tarnu::test
