#include "support/loopback_proxy.h"

#include <QHostAddress>
#include <QtEndian>

namespace tarnu::test {

namespace {

// A request head, or a SOCKS message, longer than this ends the client.
constexpr qsizetype kMaxHead = 16 * 1024;

// The proxy sends this after a SOCKS tunnel connects, and kSocksRefused when it cannot.
const QByteArray kSocksSuccess = QByteArray::fromHex("05000001000000000000");
// "Connection refused".
const QByteArray kSocksRefused = QByteArray::fromHex("05050001000000000000");

} // namespace

LoopbackProxy::LoopbackProxy(Kind kind, QObject *parent)
    : QObject(parent)
    , m_kind(kind)
{
    connect(&m_server, &QTcpServer::newConnection, this, &LoopbackProxy::onConnection);
    m_server.listen(QHostAddress::LocalHost, 0);
}

LoopbackProxy::~LoopbackProxy()
{
    // Closing stops new clients before the remaining sockets are cut off from their handlers.
    m_server.close();
    // The sockets go with the server; none may call back into a proxy half gone.
    const auto sockets = m_server.findChildren<QTcpSocket *>();
    // findChildren searches recursively, so tunnel sockets parented to clients are cut off too.
    for (QTcpSocket *socket : sockets)
        socket->disconnect();
}

void LoopbackProxy::requireCredentials(const QByteArray &user, const QByteArray &password)
{
    m_user = user;
    m_password = password;
}

QByteArray LoopbackProxy::url(const QByteArray &userInfo) const
{
    const QByteArray scheme = m_kind == Kind::HttpConnect ? "http://" : "socks5://";
    return scheme + (userInfo.isEmpty() ? QByteArray() : userInfo + '@') + "127.0.0.1:" + QByteArray::number(port());
}

void LoopbackProxy::onConnection()
{
    while (QTcpSocket *client = m_server.nextPendingConnection()) {
        ++m_clients;
        // This connection has the client as its receiver, so it survives the later
        // client->disconnect(this).
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        auto buffer = std::make_shared<QByteArray>();
        if (m_kind == Kind::HttpConnect) {
            connect(client, &QTcpSocket::readyRead, this, [this, client, buffer] { readHttp(client, buffer); });
        } else {
            // stage 0 waits for the greeting, stage 1 for the username and password, and stage 2
            // for the connect request.
            auto stage = std::make_shared<int>(0);
            connect(client, &QTcpSocket::readyRead, this,
                    [this, client, buffer, stage] { readSocks(client, buffer, stage); });
        }
    }
}

void LoopbackProxy::readHttp(QTcpSocket *client, const std::shared_ptr<QByteArray> &buffer)
{
    buffer->append(client->readAll());
    // A client may ask again on the same connection after a 407.
    for (;;) {
        const qsizetype end = buffer->indexOf("\r\n\r\n");
        if (end < 0) {
            if (buffer->size() > kMaxHead)
                client->abort();
            return;
        }
        const QByteArray head = buffer->left(end);
        buffer->remove(0, end + 4);
        // Every head is recorded, including ones later refused or answered with 407.
        m_heads.append(head);
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> request = lines.first().trimmed().split(' ');
        if (request.size() != 3 || request.at(0) != "CONNECT") {
            client->write("HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            client->disconnectFromHost();
            return;
        }
        const QByteArray authority = request.at(1);
        // The target is recorded before any refusal or credential check, so tests can see refused
        // attempts too.
        m_targets.append(QString::fromLatin1(authority));
        if (!m_refusal.isEmpty()) {
            client->write("HTTP/1.1 " + m_refusal + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            client->disconnectFromHost();
            return;
        }
        if (!m_user.isEmpty()) {
            // The header value must match this string exactly after trimming; any other scheme or
            // encoding counts as unauthorized.
            const QByteArray expected = "Basic " + (m_user + ':' + m_password).toBase64();
            bool authorized = false;
            for (const QByteArray &line : lines.mid(1)) {
                const qsizetype colon = line.indexOf(':');
                if (colon > 0 && line.left(colon).trimmed().toLower() == "proxy-authorization" &&
                    line.mid(colon + 1).trimmed() == expected)
                    authorized = true;
            }
            if (!authorized) {
                client->write("HTTP/1.1 407 Proxy Authentication Required\r\n"
                              "Proxy-Authenticate: Basic realm=\"loopback\"\r\nContent-Length: 0\r\n\r\n");
                // The connection stays open and the loop looks for a repeated request already
                // buffered.
                continue;
            }
        }
        // Only the part after the last colon is used: "example.test:443" gives port 443. An
        // authority without a colon gives 0.
        const quint16 port = authority.mid(authority.lastIndexOf(':') + 1).toUShort();
        client->disconnect(this);
        openTunnel(client, port, "HTTP/1.1 200 Connection established\r\n\r\n",
                   "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return;
    }
}

void LoopbackProxy::readSocks(QTcpSocket *client, const std::shared_ptr<QByteArray> &buffer,
                              const std::shared_ptr<int> &stage)
{
    buffer->append(client->readAll());
    if (buffer->size() > kMaxHead) {
        client->abort();
        return;
    }
    const auto byteAt = [&](qsizetype at) { return quint8(buffer->at(at)); };
    const auto refuse = [&](const QByteArray &answer) {
        client->write(answer);
        client->disconnectFromHost();
        client->disconnect(this);
    };
    for (;;) {
        if (*stage == 0) {
            // The greeting: version 5, the methods the client offers.
            if (buffer->size() < 2 || buffer->size() < 2 + byteAt(1))
                return;
            const QByteArray methods = buffer->mid(2, byteAt(1));
            buffer->remove(0, 2 + byteAt(1));
            // When credentials are set, only the method that leads to stage 1 is accepted;
            // otherwise only the method that goes straight to stage 2 is accepted.
            const char wanted = m_user.isEmpty() ? '\x00' : '\x02';
            if (!methods.contains(wanted))
                return refuse(QByteArray::fromHex("05ff"));
            client->write(QByteArray("\x05", 1) + wanted);
            *stage = wanted == '\x02' ? 1 : 2;
        } else if (*stage == 1) {
            // Username and password (RFC 1929).
            if (buffer->size() < 2 || buffer->size() < 3 + byteAt(1))
                return;
            const qsizetype userLength = byteAt(1);
            // This byte can only be read after the earlier check that the buffer holds at least 3
            // + userLength bytes.
            const qsizetype passwordLength = byteAt(2 + userLength);
            if (buffer->size() < 3 + userLength + passwordLength)
                return;
            const QByteArray user = buffer->mid(2, userLength);
            const QByteArray password = buffer->mid(3 + userLength, passwordLength);
            buffer->remove(0, 3 + userLength + passwordLength);
            if (user != m_user || password != m_password)
                return refuse(QByteArray::fromHex("0101"));
            client->write(QByteArray::fromHex("0100"));
            *stage = 2;
        } else {
            // The request: version 5, CONNECT, reserved, the address and the port.
            if (buffer->size() < 5)
                return;
            qsizetype addressLength = 0;
            qsizetype addressAt = 4;
            QString host;
            switch (byteAt(3)) {
            case 1:
                addressLength = 4;
                break;
            case 3:
                addressLength = byteAt(4);
                addressAt = 5;
                break;
            case 4:
                addressLength = 16;
                break;
            default:
                // Any other address type is refused before the rest of the request is read.
                return refuse(QByteArray::fromHex("05080001000000000000"));
            }
            if (buffer->size() < addressAt + addressLength + 2)
                return;
            const QByteArray address = buffer->mid(addressAt, addressLength);
            if (byteAt(3) == 3)
                host = QString::fromLatin1(address);
            else if (byteAt(3) == 1)
                host = QHostAddress(qFromBigEndian<quint32>(address.constData())).toString();
            else
                host = QHostAddress(reinterpret_cast<const quint8 *>(address.constData())).toString();
            const quint16 port =
                quint16(byteAt(addressAt + addressLength) << 8 | byteAt(addressAt + addressLength + 1));
            m_targets.append(host + QLatin1Char(':') + QString::number(port));
            // The target is recorded first, so a request with a command other than CONNECT still
            // appears in m_targets before the refusal.
            if (byteAt(1) != 1)
                return refuse(QByteArray::fromHex("05070001000000000000"));
            client->disconnect(this);
            openTunnel(client, port, kSocksSuccess, kSocksRefused);
            return;
        }
    }
}

void LoopbackProxy::openTunnel(QTcpSocket *client, quint16 port, const QByteArray &answer, const QByteArray &failure)
{
    // The outbound socket is a child of the client, so it is deleted with the client.
    auto *server = new QTcpSocket(client);
    auto opened = std::make_shared<bool>(false);
    connect(server, &QTcpSocket::connected, client, [this, client, server, answer, opened] {
        *opened = true;
        ++m_tunnels;
        client->write(answer);
        // The receivers are the two sockets, so relaying ends when either one is deleted.
        connect(client, &QTcpSocket::readyRead, server, [client, server] { server->write(client->readAll()); });
        connect(server, &QTcpSocket::readyRead, client, [client, server] { client->write(server->readAll()); });
        connect(server, &QTcpSocket::disconnected, client, [client, server] {
            // Bytes still unread from the target are passed on before the client is closed.
            client->write(server->readAll());
            client->disconnectFromHost();
        });
        connect(client, &QTcpSocket::disconnected, server, [server] { server->disconnectFromHost(); });
        // Bytes the client sent during the handshake are forwarded here. With the proxy's handler
        // gone, those bytes stayed in the client socket.
        if (client->bytesAvailable() > 0)
            server->write(client->readAll());
    });
    connect(server, &QTcpSocket::errorOccurred, client, [client, failure, opened] {
        // Errors after the tunnel opens are left to the disconnected handlers; the failure reply
        // is only sent before the first connect.
        if (*opened)
            return;
        client->write(failure);
        client->disconnectFromHost();
    });
    server->connectToHost(QHostAddress::LocalHost, port);
}

} // namespace tarnu::test
