#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QUrl>

#include <atomic>
#include <functional>

namespace tarnu::test {

// An OpenAI-compatible chat endpoint on 127.0.0.1 that answers scripted replies in
// order and records every request. An unscripted request gets 500.
class FakeModelServer : public QObject
{
    Q_OBJECT

public:
    // One piece of a reply: bytes written after a delay.
    struct Piece
    {
        QByteArray bytes;
        int delayMs = 0;
    };
    struct Reply
    {
        int status = 200;
        QByteArray contentType = "application/json";
        QList<QByteArray> extraHeaders;
        QList<Piece> pieces;
        bool stall = false;      // accept and answer nothing
        bool closeEarly = false; // pieces, then the connection drops (no end mark)
        bool paced = false;      // pieces at their delays, whatever the content type
        // "Transfer-Encoding: chunked", a chunk per piece at its delay, then the end
        // chunk; the connection stays open after it, so only that chunk ends the reply.
        bool chunked = false;
        // A server that echoes the key: when set, the pieces are made from the bearer
        // token of the request.
        std::function<QList<Piece>(const QString &key)> fromKey;
    };
    struct Request
    {
        QByteArray method;
        QByteArray path;
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray rawBody;
        QJsonObject body;
    };

    explicit FakeModelServer(QObject *parent = nullptr);
    ~FakeModelServer() override;

    // http://127.0.0.1:<port>/v1
    QUrl baseUrl() const;

    // {"choices":[{"message":{"content":<content>}}]}
    static Reply json(const QString &content);
    // {"intent":<intent>} (and "params" when given) as the reply's content.
    static Reply classification(const QString &intent, const QJsonObject &params = {});
    // One "data:" event per chunk, each after delayMs, then "data: [DONE]".
    static Reply sse(const QStringList &chunks, int delayMs = 0);
    // Raw stream bytes in pieces (split wherever the test likes).
    static Reply sseRaw(const QList<Piece> &pieces);
    // A stream or a JSON answer whose text `echo` makes from the request's key; a
    // stream sends the text in events of `piece` characters (all at once for 0).
    static Reply echoKeyStream(const std::function<QString(const QString &key)> &echo, int piece = 0);
    static Reply echoKeyJson(const std::function<QString(const QString &key)> &echo);
    static Reply status(int code, const QByteArray &body);
    static Reply redirect(const QString &location);
    static Reply stall();
    static Reply closeMidStream(const QStringList &chunks);
    // `count` times `piece`, one every `delayMs`: a server that never falls silent
    // long enough for an idle time-out.
    static Reply trickle(const QByteArray &contentType, const QByteArray &piece, int count, int delayMs);
    static QByteArray sseEvent(const QString &chunk);
    // The reply sent in chunks (see Reply::chunked).
    static Reply chunked(Reply reply);

    void enqueue(const Reply &reply);
    void enqueue(const QList<Reply> &replies);
    const QList<Request> &requests() const { return m_requests; }
    int pendingReplies() const { return int(m_script.size()); }
    // Connections still open at the server's end: a client that gave up is gone from it.
    int openConnections() const { return m_openConnections; }

signals:
    void requestReceived();

private:
    void onConnection();
    void answer(class QTcpSocket *socket, const Request &request);

    QTcpServer m_server;
    QList<Reply> m_script;
    QList<Request> m_requests;
    int m_openConnections = 0;
};

// Answers every request on 127.0.0.1 with a reply of `totalBytes` body bytes made by
// repeating `unit`, generated as the socket drains. It runs on a thread of its own so
// that it keeps sending while the client's thread is busy, as a server in another
// process would, and holds little memory itself.
class FloodServer
{
public:
    // How the body is framed: ended by closing the connection, announced by a
    // Content-Length, or sent with "Transfer-Encoding: chunked", one chunk per unit
    // unless chunkBytes sets the chunks' size (the last one may be shorter).
    enum class Framing { UntilClose, ContentLength, Chunked };

    FloodServer(int status, const QByteArray &contentType, const QByteArray &unit, qint64 totalBytes,
                Framing framing = Framing::UntilClose, qint64 chunkBytes = 0);
    // A body that opens with `prefix` and closes with `suffix`, `totalBytes` in all, the
    // units between them (the last one cut to fit): a whole document of any size.
    FloodServer(int status, const QByteArray &contentType, const QByteArray &prefix, const QByteArray &unit,
                const QByteArray &suffix, qint64 totalBytes, Framing framing = Framing::UntilClose,
                qint64 chunkBytes = 0);
    ~FloodServer();
    FloodServer(const FloodServer &) = delete;
    FloodServer &operator=(const FloodServer &) = delete;

    // http://127.0.0.1:<port>/v1
    QUrl baseUrl() const;
    qint64 bytesSent() const { return m_sent.load(); }

private:
    class QThread *m_thread = nullptr;
    quint16 m_port = 0;
    std::atomic<qint64> m_sent{0};
};

} // namespace tarnu::test
