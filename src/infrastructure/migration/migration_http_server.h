#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <cstdarg>
#include <functional>
#include <memory>
#include <optional>

struct MHD_Daemon;
struct MHD_Connection;
class QSocketNotifier;

namespace tarnu {

// What the server lets a peer take: it faces the local network.
struct HttpServerLimits
{
    qint64 maxBodyBytes = qint64(256) * 1024 * 1024;
    // Request line and headers must fit in this much memory per connection.
    quint32 headerBytes = 32 * 1024;
    // Connections held at once: room for many addresses' worth of the per-address
    // limit, so idle peers on a few dozen hosts can't fill it. Until its head is in, a
    // connection holds at most headerBytes.
    quint32 maxConnections = 256;
    // Connections one address may hold at once, so idle or slow peers from one host
    // can't take every slot from the real peer.
    quint32 maxConnectionsPerAddress = 4;
    // When every slot is taken, every connection whose head isn't complete this long
    // after it opened is dropped at once, so the peers queued behind them get in: a
    // real peer's head follows its connect at once.
    quint32 crowdedHeadMs = 1000;
    // A connection that sends or reads nothing for this long is closed.
    quint32 idleTimeoutSeconds = 30;
    // A connection whose request line and headers aren't complete this long after it
    // opened is closed, however slowly it keeps sending.
    quint32 headDeadlineSeconds = 10;
    // The whole request, head and body, must have arrived within this floor plus the
    // time its body takes at the slowest rate we accept: a peer that trickles its
    // body is dropped however long it keeps sending.
    quint32 requestDeadlineSeconds = 30;
    quint32 minBytesPerSecond = 64 * 1024;
    // A body without an announced length grows its buffer by at most this much at a
    // time, so the buffer never runs far past the bytes received.
    qint64 bodyGrowthStep = qint64(4) * 1024 * 1024;
};

// A request as known once its headers have arrived, before any body is read.
struct HttpRequestHead
{
    QByteArray method; // as sent, case included
    QString path;      // without the query
    QHash<QByteArray, QByteArray> query;
    std::optional<quint64> contentLength;
    // When the head was complete (Clock::nowMs()): a body handler decides by the time
    // the request began, not by how long its body took.
    qint64 arrivedAtMs = 0;
};

struct HttpResponse
{
    int status = 200;
    QByteArray body;
    QByteArray contentType = QByteArrayLiteral("application/json; charset=utf-8");
    // Runs from the event loop once the request has ended, with whether the response
    // was handed to the system whole (false: the connection was lost first). Not run
    // when the server is closed before that.
    std::function<void(bool delivered)> onFinished;

    // {"error": message}
    static HttpResponse jsonError(int status, const QString &message);
};

// A small HTTP/1.1 server over libmicrohttpd, driven from the thread that owns it
// (the UI thread): the daemon's epoll descriptor is watched by a socket notifier and
// its time-outs by a timer, so every handler runs on that thread and never races the
// rest of the app.
//
// A request goes through two steps. The head handler sees path, method and query
// before any body is read and may answer at once (the body is then discarded and the
// connection closed). Otherwise the body is read, up to the cap whatever the transfer
// encoding, and handed to the body handler from the event loop, outside the server's
// own processing; the connection waits, suspended, until the handler replies, now or
// later. A body over the cap is answered 413 without reaching the handler. Every
// response closes its connection.
class MigrationHttpServer : public QObject
{
    Q_OBJECT

public:
    // Answers one request whose body was handed over; only the first call counts, and
    // a call after the server or the connection has gone does nothing. True when the
    // response was handed to the connection (its onFinished will then run).
    class Reply
    {
    public:
        bool operator()(HttpResponse response) const;
        // Runs (from the event loop, once) when the peer closes its connection before the
        // answer: nobody will hear it. Not run once the answer has been handed over.
        void onPeerGone(std::function<void()> callback) const;

    private:
        friend class MigrationHttpServer;
        Reply(MigrationHttpServer *server, quint64 requestId)
            : m_server(server)
            , m_requestId(requestId)
        {}
        QPointer<MigrationHttpServer> m_server;
        quint64 m_requestId;
    };

    using HeadHandler = std::function<std::optional<HttpResponse>(const HttpRequestHead &head)>;
    using BodyHandler = std::function<void(const HttpRequestHead &head, const QByteArray &body, const Reply &reply)>;

    MigrationHttpServer(const HttpServerLimits &limits, HeadHandler onHead, BodyHandler onBody,
                        QObject *parent = nullptr);
    // Stops at once, dropping every open connection.
    ~MigrationHttpServer() override;

    // Binds and starts listening; throws std::runtime_error when the address cannot be
    // bound. Port 0 lets the system choose.
    void listen(const QHostAddress &address, quint16 port = 0);
    bool isListening() const { return m_daemon != nullptr; }
    QHostAddress address() const { return m_address; }
    quint16 port() const { return m_port; }
    // Stops listening and drops every open connection; safe to call more than once and
    // from a handler (then it takes effect as soon as the server's own processing ends).
    void close();
    // True while the server's own processing or a body handler is on the stack: the
    // server must then not be deleted directly (deleteLater() is fine).
    bool isBusy() const { return m_driving || m_dispatching; }

private:
    struct Request;
    friend struct MigrationHttpServerCallbacks;

    bool access(MHD_Connection *connection, const char *url, const char *method, const char *version,
                const char *uploadData, size_t *uploadSize, void **requestState);
    void completed(void **requestState, bool delivered);
    void connectionStarted(MHD_Connection *connection);
    void connectionClosed(MHD_Connection *connection);
    // The request target as read, before the daemon parses it.
    void targetRead(MHD_Connection *connection, const char *uri);
    // The target read reaches the protocol version: no raw NUL cut it short.
    bool targetIsWhole(MHD_Connection *connection, const char *version) const;
    // A message of the daemon's; its refusals of a complete request head are answered
    // here, on the refused connection.
    void daemonMessage(const char *format, va_list arguments);
    // The connection a refusal the daemon reports now is about, when that can be told.
    MHD_Connection *connectionBeingRefused() const;
    // The connection's request target held an escaped NUL.
    void nulInTarget(MHD_Connection *connection);
    // Closes the connections that are past their deadline; the milliseconds until the
    // next one is due, or none.
    std::optional<qint64> enforceDeadlines();
    // Drops every connection still sending its head past crowdedHeadMs when every slot
    // is taken; the milliseconds until it should look again (0: dropped some), or none.
    std::optional<qint64> makeRoom();
    void requestProgress(const Request &request);
    bool queue(Request &request, HttpResponse response);
    void dispatch(quint64 requestId);
    bool deliver(quint64 requestId, HttpResponse response);
    void watchPeer(Request &request);
    void unwatch(Request &request);
    void peerActivity(quint64 requestId, int fd);
    void setOnPeerGone(quint64 requestId, std::function<void()> callback);
    void drive();
    void stop();

    HttpServerLimits m_limits;
    HeadHandler m_onHead;
    BodyHandler m_onBody;
    MHD_Daemon *m_daemon = nullptr;
    QSocketNotifier *m_notifier = nullptr;
    QTimer m_timer;
    QHostAddress m_address;
    quint16 m_port = 0;
    QHash<quint64, Request *> m_requests;
    // Every open connection (steady clock ms).
    struct Peer
    {
        qint64 openedAt = 0;
        // When it is dropped unless its request has arrived whole by then; none once
        // the request has been handed on.
        std::optional<qint64> deadline;
        // The head reached access(): the daemon no longer refuses the request on its own.
        bool headIn = false;
        bool dropped = false;
        bool nulInTarget = false;
        // Where the daemon's copy of the request target starts, and its length as a C
        // string.
        quintptr targetStart = 0;
        size_t targetLength = 0;
    };
    QHash<MHD_Connection *, Peer> m_peers;
    QElapsedTimer m_clock;
    quint64 m_nextRequestId = 0;
    bool m_driving = false;
    bool m_dispatching = false;
    bool m_driveAgain = false;
    bool m_closeRequested = false;
};

} // namespace tarnu
