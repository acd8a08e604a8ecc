/*
 * Serves scripted HTTP replies and floods of generated bytes on loopback ports for tests.
 * FakeModelServer gathers each request's head and body from a per-socket buffer, records it, emits
 * requestReceived, and then answer() takes the next Reply off the script. That Reply is written
 * either whole with a Content-Length, or piece by piece on timers parented to the socket.
 * FloodServer moves a QTcpServer onto its own thread. Its pump writes the body as the socket
 * drains, keeping at most about 256 KiB queued, and counts the bytes in an atomic that the test
 * thread reads.
 */
#include "support/fake_model_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSemaphore>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <memory>

namespace tarnu::test {

namespace {

// Only the four codes the helpers use get their phrase; any other status goes out as "<code>
// Status".
QByteArray reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 401:
        return "Unauthorized";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

} // namespace

FakeModelServer::FakeModelServer(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &FakeModelServer::onConnection);
    // Port 0 lets the system pick a free port; baseUrl() reads the chosen one back.
    m_server.listen(QHostAddress::LocalHost, 0);
}

FakeModelServer::~FakeModelServer() = default;

QUrl FakeModelServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/v1").arg(m_server.serverPort()));
}

FakeModelServer::Reply FakeModelServer::json(const QString &content)
{
    const QJsonObject message{{QStringLiteral("role"), QStringLiteral("assistant")},
                              {QStringLiteral("content"), content}};
    const QJsonObject body{{QStringLiteral("choices"), QJsonArray{QJsonObject{{QStringLiteral("message"), message}}}}};
    Reply reply;
    // One piece with no delay. Unless the reply is later marked streamed, answer() joins all
    // pieces into one body anyway.
    reply.pieces = {{QJsonDocument(body).toJson(QJsonDocument::Compact), 0}};
    return reply;
}

FakeModelServer::Reply FakeModelServer::classification(const QString &intent, const QJsonObject &params)
{
    QJsonObject object{{QStringLiteral("intent"), intent}};
    if (!params.isEmpty())
        object.insert(QStringLiteral("params"), params);
    // The classification object travels as a string inside the message content, so it is JSON
    // encoded twice.
    return json(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}

QByteArray FakeModelServer::sseEvent(const QString &chunk)
{
    const QJsonObject delta{{QStringLiteral("content"), chunk}};
    const QJsonObject event{{QStringLiteral("choices"), QJsonArray{QJsonObject{{QStringLiteral("delta"), delta}}}}};
    return "data: " + QJsonDocument(event).toJson(QJsonDocument::Compact) + "\n\n";
}

FakeModelServer::Reply FakeModelServer::sse(const QStringList &chunks, int delayMs)
{
    Reply reply;
    reply.contentType = "text/event-stream";
    for (const auto &chunk : chunks)
        reply.pieces.append({sseEvent(chunk), delayMs});
    // The end marker keeps the same delay, so it arrives delayMs after the last event.
    reply.pieces.append({"data: [DONE]\n\n", delayMs});
    return reply;
}

FakeModelServer::Reply FakeModelServer::sseRaw(const QList<Piece> &pieces)
{
    Reply reply;
    reply.contentType = "text/event-stream";
    reply.pieces = pieces;
    return reply;
}

FakeModelServer::Reply FakeModelServer::echoKeyStream(const std::function<QString(const QString &)> &echo, int piece)
{
    Reply reply;
    reply.contentType = "text/event-stream";
    // The pieces are built only in answer(), once the request's key is known. Example: "abcde"
    // with piece 2 gives the events "ab", "cd" and "e". A piece of 0 sends the whole text as one
    // event, and an empty text sends only the end marker.
    reply.fromKey = [echo, piece](const QString &key) {
        const QString text = echo(key);
        QStringList chunks;
        const qsizetype step = piece > 0 ? piece : text.size();
        for (qsizetype at = 0; at < text.size();) {
            qsizetype length = std::min(step, text.size() - at);
            // Events carry whole characters: a surrogate pair stays in one.
            if (text.at(at + length - 1).isHighSurrogate() && at + length < text.size())
                ++length;
            chunks.append(text.mid(at, length));
            at += length;
        }
        // sse() with no delay sends every event at once.
        return sse(chunks).pieces;
    };
    return reply;
}

FakeModelServer::Reply FakeModelServer::echoKeyJson(const std::function<QString(const QString &)> &echo)
{
    Reply reply;
    // No content type is set, so the default "application/json" stays and the reply is answered
    // whole.
    reply.fromKey = [echo](const QString &key) { return json(echo(key)).pieces; };
    return reply;
}

FakeModelServer::Reply FakeModelServer::status(int code, const QByteArray &body)
{
    Reply reply;
    reply.status = code;
    reply.pieces = {{body, 0}};
    return reply;
}

FakeModelServer::Reply FakeModelServer::redirect(const QString &location)
{
    Reply reply;
    reply.status = 302;
    // With no pieces, answer() sends this redirect with "Content-Length: 0".
    reply.extraHeaders = {"Location: " + location.toUtf8()};
    return reply;
}

FakeModelServer::Reply FakeModelServer::stall()
{
    Reply reply;
    // answer() returns before writing anything, so the socket stays open until the client gives
    // up.
    reply.stall = true;
    return reply;
}

FakeModelServer::Reply FakeModelServer::closeMidStream(const QStringList &chunks)
{
    Reply reply = sse(chunks, 5);
    // Drops the end marker, so the stream stops after the last event, 5 ms apart, with no end
    // mark.
    reply.pieces.removeLast();
    reply.closeEarly = true;
    return reply;
}

FakeModelServer::Reply FakeModelServer::trickle(const QByteArray &contentType, const QByteArray &piece, int count,
                                                int delayMs)
{
    Reply reply;
    reply.contentType = contentType;
    // paced makes answer() stream the pieces even when the content type is not
    // "text/event-stream".
    reply.paced = true;
    for (int i = 0; i < count; ++i)
        reply.pieces.append({piece, delayMs});
    return reply;
}

FakeModelServer::Reply FakeModelServer::chunked(Reply reply)
{
    reply.chunked = true;
    return reply;
}

void FakeModelServer::enqueue(const Reply &reply)
{
    m_script.append(reply);
}

void FakeModelServer::enqueue(const QList<Reply> &replies)
{
    m_script.append(replies);
}

void FakeModelServer::onConnection()
{
    // Each socket is parented to the server, so all open sockets are deleted with it.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        auto buffer = std::make_shared<QByteArray>();
        // Both flags are shared by the lambdas of this one socket only, so each connection parses
        // its own request.
        auto handled = std::make_shared<bool>(false);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer, handled] {
            buffer->append(socket->readAll());
            // After the one request is answered, later bytes are still drained but ignored.
            if (*handled)
                return;
            const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
            if (headerEnd < 0)
                return;
            Request request;
            // Lines are split on '\n' and trimmed, which drops the '\r' of each CRLF.
            const QList<QByteArray> lines = buffer->left(headerEnd).split('\n');
            const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
            request.method = start.value(0);
            request.path = start.value(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines.at(i).indexOf(':');
                if (colon > 0)
                    request.headers.insert(lines.at(i).left(colon).trimmed().toLower(),
                                           lines.at(i).mid(colon + 1).trimmed());
            }
            // A request without Content-Length counts as having no body; a longer body waits for
            // further readyRead calls.
            const qsizetype length = request.headers.value("content-length", "0").toLongLong();
            if (buffer->size() < headerEnd + 4 + length)
                return;
            *handled = true;
            request.rawBody = buffer->mid(headerEnd + 4, length);
            // A body that is not a JSON object leaves body empty; rawBody still holds the bytes.
            request.body = QJsonDocument::fromJson(request.rawBody).object();
            m_requests.append(request);
            // The request is recorded and signalled before any reply byte goes out.
            emit requestReceived();
            answer(socket, request);
        });
        ++m_openConnections;
        connect(socket, &QTcpSocket::disconnected, this, [this] { --m_openConnections; });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void FakeModelServer::answer(QTcpSocket *socket, const Request &request)
{
    // Replies are used in enqueue order, one per request. Once the script is empty, each request
    // gets this 500 JSON error.
    Reply reply =
        m_script.isEmpty() ? status(500, R"({"error":{"message":"unscripted request"}})") : m_script.takeFirst();
    if (reply.fromKey) {
        const QByteArray authorization = request.headers.value("authorization");
        const QByteArray bearer = "Bearer ";
        // A missing header, or one that does not start with "Bearer ", gives the callback an empty
        // key.
        reply.pieces = reply.fromKey(
            QString::fromUtf8(authorization.startsWith(bearer) ? authorization.mid(bearer.size()) : QByteArray()));
    }
    if (reply.stall)
        return;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reason(reply.status) + "\r\n";
    head += "Content-Type: " + reply.contentType + "\r\n";
    for (const auto &header : reply.extraHeaders)
        head += header + "\r\n";
    const bool streamed = reply.contentType == "text/event-stream" || reply.closeEarly || reply.paced || reply.chunked;
    // A plain reply ignores the piece delays and goes out in one write, then the connection
    // closes.
    if (!streamed) {
        QByteArray body;
        for (const auto &piece : reply.pieces)
            body += piece.bytes;
        head += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
        socket->write(head + body);
        socket->flush();
        socket->disconnectFromHost();
        return;
    }
    // Streamed: no length; the body ends when the connection closes, or with the end
    // chunk of a chunked one.
    if (reply.chunked)
        head += "Transfer-Encoding: chunked\r\n";
    head += "Cache-Control: no-cache\r\nConnection: close\r\n\r\n";
    socket->write(head);
    socket->flush();
    QPointer<QTcpSocket> guard(socket);
    int at = 0;
    for (const auto &piece : reply.pieces) {
        // Delays add up. With three pieces of 5 ms each they go out at 5, 10 and 15 ms, and the
        // closing step runs at 16 ms.
        at += piece.delayMs;
        // An empty chunk would end the body.
        if (reply.chunked && piece.bytes.isEmpty())
            continue;
        const QByteArray bytes =
            reply.chunked ? QByteArray::number(piece.bytes.size(), 16) + "\r\n" + piece.bytes + "\r\n" : piece.bytes;
        // The timers are children of the socket and check the guard, so a socket already closed
        // and deleted gets no write.
        QTimer::singleShot(at, socket, [guard, bytes] {
            if (guard) {
                guard->write(bytes);
                guard->flush();
            }
        });
    }
    // The closing step runs 1 ms after the last piece, so it follows every write.
    QTimer::singleShot(at + 1, socket, [guard, closeEarly = reply.closeEarly, chunked = reply.chunked] {
        if (!guard)
            return;
        if (closeEarly)
            guard->abort();
        else if (chunked)
            guard->write("0\r\n\r\n"); // the client ends the reply here and closes
        else
            guard->disconnectFromHost();
    });
}

FloodServer::FloodServer(int status, const QByteArray &contentType, const QByteArray &unit, qint64 totalBytes,
                         Framing framing, qint64 chunkBytes)
    : FloodServer(status, contentType, {}, unit, {}, totalBytes, framing, chunkBytes)
{}

FloodServer::FloodServer(int status, const QByteArray &contentType, const QByteArray &prefix, const QByteArray &unit,
                         const QByteArray &suffix, qint64 totalBytes, Framing framing, qint64 chunkBytes)
    : m_thread(new QThread)
{
    // The constructor blocks on this semaphore until the worker thread is listening. This keeps
    // the reference to the local semaphore valid, and m_port is set before baseUrl() can read it.
    QSemaphore listening;
    auto *server = new QTcpServer;
    server->moveToThread(m_thread);
    // The server lives on the worker thread, so it is handed to deleteLater when the thread
    // finishes, not deleted here.
    QObject::connect(m_thread, &QThread::finished, server, &QObject::deleteLater);
    QObject::connect(m_thread, &QThread::started, server, [=, this, &listening] {
        server->listen(QHostAddress::LocalHost, 0);
        m_port = server->serverPort();
        listening.release();
    });
    QObject::connect(server, &QTcpServer::newConnection, server, [=, this] {
        while (QTcpSocket *socket = server->nextPendingConnection()) {
            socket->setParent(server);
            auto request = std::make_shared<QByteArray>();
            // sent also keeps pump from writing before the head has gone out.
            auto sent = std::make_shared<qint64>(-1); // -1 until the request is in
            auto ended = std::make_shared<bool>(false);
            // Bytes of the current chunk still to send (chunkBytes only).
            auto chunkLeft = std::make_shared<qint64>(0);
            const bool chunked = framing == Framing::Chunked;
            // pump runs from readyRead once, then after each bytesWritten, so the body is produced
            // only as fast as the client reads it.
            const auto pump = [=, this] {
                if (*sent < 0 || socket->state() != QAbstractSocket::ConnectedState)
                    return;
                // A little ahead of the socket, never the whole reply.
                while (*sent < totalBytes && socket->bytesToWrite() < 256 * 1024) {
                    // The prefix first, the suffix last, units between.
                    const qint64 unitsEnd = totalBytes - suffix.size();
                    QByteArrayView source;
                    if (*sent < prefix.size())
                        source = QByteArrayView(prefix).sliced(qsizetype(*sent));
                    else if (*sent < unitsEnd)
                        source = QByteArrayView(unit).first(qsizetype(std::min<qint64>(unit.size(), unitsEnd - *sent)));
                    else
                        source = QByteArrayView(suffix).sliced(qsizetype(*sent - unitsEnd));
                    qint64 size = source.size();
                    if (chunked && chunkBytes > 0) {
                        if (*chunkLeft == 0) {
                            *chunkLeft = std::min(chunkBytes, totalBytes - *sent);
                            // With chunkBytes, a chunk size line is written before its bytes, and
                            // source slices are cut so that no slice crosses into the next chunk.
                            socket->write(QByteArray::number(*chunkLeft, 16) + "\r\n");
                        }
                        size = std::min(size, *chunkLeft);
                    }
                    const QByteArray bytes = source.first(qsizetype(size)).toByteArray();
                    if (chunked && chunkBytes > 0) {
                        socket->write(bytes);
                        *chunkLeft -= size;
                        if (*chunkLeft == 0)
                            socket->write("\r\n");
                    } else if (chunked) {
                        // Without chunkBytes, each source slice (prefix, unit or suffix) becomes a
                        // chunk of its own.
                        socket->write(QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n");
                    } else {
                        socket->write(bytes);
                    }
                    *sent += bytes.size();
                    // The per-connection count is sent; m_sent adds up over all connections for
                    // bytesSent().
                    m_sent += bytes.size();
                }
                if (*sent >= totalBytes && chunked && !*ended) {
                    *ended = true;
                    socket->write("0\r\n\r\n");
                }
                // The disconnect waits until the queue is empty; the final bytesWritten runs pump
                // again and reaches this line.
                if (*sent >= totalBytes && socket->bytesToWrite() == 0)
                    socket->disconnectFromHost();
            };
            QObject::connect(socket, &QTcpSocket::bytesWritten, socket, pump);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [=] {
                request->append(socket->readAll());
                // Only the first complete request head starts a reply; later data on the socket
                // changes nothing.
                if (*sent >= 0 || !request->contains("\r\n\r\n"))
                    return;
                *sent = 0;
                QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + " " + reason(status) +
                                  "\r\nContent-Type: " + contentType + "\r\nConnection: close\r\n";
                if (framing == Framing::ContentLength)
                    head += "Content-Length: " + QByteArray::number(totalBytes) + "\r\n";
                else if (chunked)
                    head += "Transfer-Encoding: chunked\r\n";
                // UntilClose sends neither Content-Length nor Transfer-Encoding, so only closing
                // the connection ends the body.
                socket->write(head + "\r\n");
                pump();
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    m_thread->start();
    listening.acquire();
}

FloodServer::~FloodServer()
{
    // After the loop quits, wait() joins the thread before it is deleted. The server and its
    // sockets are left to the deleteLater queued for them.
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

QUrl FloodServer::baseUrl() const
{
    // m_port is set once, before the constructor returns, so this can be called from any thread.
    return QUrl(QStringLiteral("http://127.0.0.1:%1/v1").arg(m_port));
}

} // namespace tarnu::test
