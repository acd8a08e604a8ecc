#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

namespace tarnu::test {

// A proxy on 127.0.0.1 that tunnels TCP: an HTTP proxy that answers CONNECT, or a
// SOCKS5 one. Whatever host a client names, the tunnel goes to that port on 127.0.0.1,
// so a made-up host name is reachable through the proxy and nowhere else.
class LoopbackProxy : public QObject
{
    Q_OBJECT

public:
    enum class Kind { HttpConnect, Socks5 };

    explicit LoopbackProxy(Kind kind, QObject *parent = nullptr);
    ~LoopbackProxy() override;

    // Asks every client for these credentials (Basic for HTTP, username and password
    // for SOCKS5); a client without them, or with others, gets no tunnel.
    void requireCredentials(const QByteArray &user, const QByteArray &password);
    // Answers every CONNECT with this status line instead of opening a tunnel
    // ("403 Forbidden"); HTTP only.
    void refuseWith(const QByteArray &statusLine) { m_refusal = statusLine; }

    quint16 port() const { return m_server.serverPort(); }
    // "http://127.0.0.1:<port>" or "socks5://127.0.0.1:<port>", with "user:password@"
    // when given.
    QByteArray url(const QByteArray &userInfo = {}) const;

    // Every tunnel asked for, as "host:port", refused or not.
    const QStringList &targets() const { return m_targets; }
    // Every CONNECT request's head, as received (HTTP only).
    const QList<QByteArray> &requestHeads() const { return m_heads; }
    // Tunnels that reached the server behind the proxy.
    int tunnelsOpened() const { return m_tunnels; }
    // Clients that connected at all.
    int clients() const { return m_clients; }

private:
    void onConnection();
    void readHttp(QTcpSocket *client, const std::shared_ptr<QByteArray> &buffer);
    void readSocks(QTcpSocket *client, const std::shared_ptr<QByteArray> &buffer, const std::shared_ptr<int> &stage);
    // Connects to `port` on 127.0.0.1; once there, writes `answer` to the client and
    // relays both ways. `failure` goes to the client when the server can't be reached.
    void openTunnel(QTcpSocket *client, quint16 port, const QByteArray &answer, const QByteArray &failure);

    Kind m_kind;
    QTcpServer m_server;
    QByteArray m_user;
    QByteArray m_password;
    QByteArray m_refusal;
    QStringList m_targets;
    QList<QByteArray> m_heads;
    int m_tunnels = 0;
    int m_clients = 0;
};

} // namespace tarnu::test
