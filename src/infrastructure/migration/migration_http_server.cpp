#include "infrastructure/migration/migration_http_server.h"

#include "core/clock.h"
#include "core/utils/ordered_json.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <microhttpd.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstring>
#include <exception>
#include <stdexcept>

namespace tarnu {

struct MigrationHttpServer::Request
{
    quint64 id = 0;
    MHD_Connection *connection = nullptr;
    HttpRequestHead head;
    QByteArray body;
    quint64 received = 0;
    bool dispatched = false;
    bool suspended = false;
    std::optional<HttpResponse> pending;
    std::function<void(bool delivered)> onFinished;
    // While the request waits for its answer, its socket is watched for the peer leaving.
    QSocketNotifier *watch = nullptr;
    bool peerGone = false;
    std::function<void()> onPeerGone;
};

struct MigrationHttpServerCallbacks
{
    static MHD_Result access(void *self, MHD_Connection *connection, const char *url, const char *method,
                             const char *version, const char *uploadData, size_t *uploadSize, void **requestState)
    {
        return static_cast<MigrationHttpServer *>(self)->access(connection, url, method, version, uploadData,
                                                                uploadSize, requestState)
                   ? MHD_YES
                   : MHD_NO;
    }

    static void completed(void *self, MHD_Connection * /*connection*/, void **requestState,
                          MHD_RequestTerminationCode reason)
    {
        static_cast<MigrationHttpServer *>(self)->completed(requestState,
                                                            reason == MHD_REQUEST_TERMINATED_COMPLETED_OK);
    }

    static void notifyConnection(void *self, MHD_Connection *connection, void ** /*socketContext*/,
                                 MHD_ConnectionNotificationCode code)
    {
        auto *server = static_cast<MigrationHttpServer *>(self);
        if (code == MHD_CONNECTION_NOTIFY_STARTED)
            server->connectionStarted(connection);
        else
            server->connectionClosed(connection);
    }

    static MHD_Result collectQuery(void *cls, MHD_ValueKind /*kind*/, const char *key, const char *value)
    {
        auto *query = static_cast<QHash<QByteArray, QByteArray> *>(cls);
        const QByteArray name(key);
        // The first occurrence of a parameter counts.
        if (!query->contains(name))
            query->insert(name, value ? QByteArray(value) : QByteArray());
        return MHD_YES;
    }

    static MHD_Result collectContentLengths(void *cls, MHD_ValueKind /*kind*/, const char *key, const char *value)
    {
        // Header names as sent: any case.
        if (key && qstricmp(key, MHD_HTTP_HEADER_CONTENT_LENGTH) == 0)
            static_cast<QList<QByteArray> *>(cls)->append(QByteArray(value).trimmed());
        return MHD_YES;
    }

    // The daemon's own unescaping, noting a "%00": the daemon hands the path on as a C
    // string, cut at the first NUL, so "/a%00b" would read as "/a".
    static size_t unescape(void *self, MHD_Connection *connection, char *text)
    {
        const size_t length = MHD_http_unescape(text);
        if (std::strlen(text) != length)
            static_cast<MigrationHttpServer *>(self)->nulInTarget(connection);
        return length;
    }

    // The request target as the daemon read it, before any parsing, as a C string: a raw
    // NUL in it cuts it short, as it does the path and query the handlers see.
    static void *uriRead(void *self, const char *uri, MHD_Connection *connection)
    {
        static_cast<MigrationHttpServer *>(self)->targetRead(connection, uri);
        return nullptr;
    }

    // What the daemon reports; only its own refusals of a request are acted on.
    static void daemonMessage(void *self, const char *format, va_list arguments)
    {
        static_cast<MigrationHttpServer *>(self)->daemonMessage(format, arguments);
    }

    static void freeBody(void *body) { delete static_cast<QByteArray *>(body); }
};

namespace {

const QString kTooLarge = QStringLiteral("Request body too large.");
const QString kMalformedTarget = QStringLiteral("Malformed request target.");
const QString kConflictingLengths = QStringLiteral("Conflicting Content-Length headers.");
const QString kMalformedLength = QStringLiteral("Malformed Content-Length header.");
const QString kMalformedRequest = QStringLiteral("Malformed request.");

// Writes a whole response to the connection's socket, bypassing the daemon, and shuts
// the socket for writing; the caller then drops the connection. Small enough for the
// socket's empty send buffer.
void sendAndDrop(MHD_Connection *connection, int status, const QByteArray &reason, const HttpResponse &response)
{
    const MHD_ConnectionInfo *info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    if (!info)
        return;
    const QByteArray bytes = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
                             "\r\nContent-Type: " + response.contentType +
                             "\r\nContent-Length: " + QByteArray::number(response.body.size()) +
                             "\r\nConnection: close\r\n\r\n" + response.body;
    (void)::send(info->connect_fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::shutdown(info->connect_fd, SHUT_WR);
}

std::optional<quint64> parseContentLength(const char *text)
{
    if (!text)
        return std::nullopt;
    bool ok = false;
    const quint64 length = QByteArray(text).trimmed().toULongLong(&ok);
    return ok ? std::optional<quint64>(length) : std::nullopt;
}

QList<QByteArray> contentLengths(MHD_Connection *connection)
{
    QList<QByteArray> lengths;
    MHD_get_connection_values(connection, MHD_HEADER_KIND, &MigrationHttpServerCallbacks::collectContentLengths,
                              &lengths);
    return lengths;
}

// A length is decimal digits only: "5, 5", "+5" or "1e3" leave the body's end unknown.
bool isMalformedLength(const QByteArray &length)
{
    return length.isEmpty() ||
           !std::all_of(length.cbegin(), length.cend(), [](char c) { return c >= '0' && c <= '9'; });
}

// Two Content-Length headers that disagree leave the body's end open to two readings.
bool hasConflictingContentLengths(const QList<QByteArray> &lengths)
{
    return std::any_of(lengths.cbegin(), lengths.cend(),
                       [&](const QByteArray &length) { return length != lengths.first(); });
}

} // namespace

HttpResponse HttpResponse::jsonError(int status, const QString &message)
{
    return {.status = status, .body = OrderedJsonObject{{QStringLiteral("error"), message}}.toJson()};
}

bool MigrationHttpServer::Reply::operator()(HttpResponse response) const
{
    return m_server && m_server->deliver(m_requestId, std::move(response));
}

void MigrationHttpServer::Reply::onPeerGone(std::function<void()> callback) const
{
    if (m_server)
        m_server->setOnPeerGone(m_requestId, std::move(callback));
}

MigrationHttpServer::MigrationHttpServer(const HttpServerLimits &limits, HeadHandler onHead, BodyHandler onBody,
                                         QObject *parent)
    : QObject(parent)
    , m_limits(limits)
    , m_onHead(std::move(onHead))
    , m_onBody(std::move(onBody))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &MigrationHttpServer::drive);
}

MigrationHttpServer::~MigrationHttpServer()
{
    stop();
}

void MigrationHttpServer::listen(const QHostAddress &address, quint16 port)
{
    if (m_daemon)
        throw std::logic_error("the migration server is already listening");
    bool isIPv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIPv4);
    if (!isIPv4)
        throw std::runtime_error("the migration server listens on IPv4 addresses only");

    sockaddr_in socketAddress{};
    socketAddress.sin_family = AF_INET;
    socketAddress.sin_port = htons(port);
    socketAddress.sin_addr.s_addr = htonl(ipv4);

    errno = 0;
    // External polling over epoll: the daemon never starts a thread of its own.
    // The logger comes first: the daemon reports through it only from then on.
    m_daemon = MHD_start_daemon(
        MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ERROR_LOG, port, nullptr, nullptr,
        &MigrationHttpServerCallbacks::access, this, MHD_OPTION_EXTERNAL_LOGGER,
        &MigrationHttpServerCallbacks::daemonMessage, this, MHD_OPTION_SOCK_ADDR, &socketAddress,
        MHD_OPTION_CONNECTION_LIMIT, unsigned(m_limits.maxConnections), MHD_OPTION_PER_IP_CONNECTION_LIMIT,
        unsigned(m_limits.maxConnectionsPerAddress), MHD_OPTION_NOTIFY_CONNECTION,
        &MigrationHttpServerCallbacks::notifyConnection, this, MHD_OPTION_CONNECTION_TIMEOUT,
        unsigned(m_limits.idleTimeoutSeconds), MHD_OPTION_CONNECTION_MEMORY_LIMIT, size_t(m_limits.headerBytes),
        MHD_OPTION_NOTIFY_COMPLETED, &MigrationHttpServerCallbacks::completed, this, MHD_OPTION_UNESCAPE_CALLBACK,
        &MigrationHttpServerCallbacks::unescape, this, MHD_OPTION_URI_LOG_CALLBACK,
        &MigrationHttpServerCallbacks::uriRead, this, MHD_OPTION_END);
    if (!m_daemon) {
        const int error = errno;
        throw std::runtime_error(
            QStringLiteral("Cannot listen on %1:%2%3")
                .arg(address.toString())
                .arg(port)
                .arg(error ? QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error)) : QString())
                .toStdString());
    }
    const MHD_DaemonInfo *portInfo = MHD_get_daemon_info(m_daemon, MHD_DAEMON_INFO_BIND_PORT);
    const MHD_DaemonInfo *epollInfo = MHD_get_daemon_info(m_daemon, MHD_DAEMON_INFO_EPOLL_FD);
    if (!portInfo || !epollInfo) {
        stop();
        throw std::runtime_error("the migration server did not report its port");
    }
    m_address = address;
    m_port = portInfo->port;
    m_notifier = new QSocketNotifier(epollInfo->epoll_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &MigrationHttpServer::drive);
}

void MigrationHttpServer::close()
{
    if (m_driving) {
        m_closeRequested = true;
        return;
    }
    stop();
}

void MigrationHttpServer::stop()
{
    if (!m_daemon)
        return;
    delete m_notifier;
    m_notifier = nullptr;
    m_timer.stop();
    // The daemon may only stop once no connection is suspended.
    for (Request *request : std::as_const(m_requests)) {
        unwatch(*request);
        if (request->suspended) {
            request->suspended = false;
            MHD_resume_connection(request->connection);
        }
    }
    MHD_Daemon *daemon = std::exchange(m_daemon, nullptr);
    // Closes every connection; the completion callback frees each request.
    MHD_stop_daemon(daemon);
    qDeleteAll(m_requests);
    m_requests.clear();
    m_peers.clear();
}

void MigrationHttpServer::drive()
{
    if (!m_daemon)
        return;
    if (m_driving) {
        m_driveAgain = true;
        return;
    }
    m_driving = true;
    auto connectionCount = [this] {
        const MHD_DaemonInfo *info = MHD_get_daemon_info(m_daemon, MHD_DAEMON_INFO_CURRENT_CONNECTIONS);
        return info ? info->num_connections : 0u;
    };
    do {
        m_driveAgain = false;
        const unsigned before = connectionCount();
        MHD_run(m_daemon);
        // The daemon leaves the listening socket out of its watch list while it is at the
        // connection limit and takes it back only on its next run: run again when
        // connections have ended, or waiting peers would wait for ever.
        if (connectionCount() < before)
            m_driveAgain = true;
    } while (m_driveAgain && !m_closeRequested);
    m_driving = false;
    if (m_closeRequested) {
        m_closeRequested = false;
        stop();
        return;
    }
    std::optional<qint64> wait;
    MHD_UNSIGNED_LONG_LONG timeout = 0;
    if (MHD_get_timeout(m_daemon, &timeout) == MHD_YES)
        wait = qint64(std::min<MHD_UNSIGNED_LONG_LONG>(timeout, INT_MAX));
    // A connection just shut down (at 0): the daemon sees it closed at once.
    for (const auto due : {makeRoom(), enforceDeadlines()}) {
        if (due)
            wait = wait ? std::min(*wait, *due) : *due;
    }
    if (wait)
        m_timer.start(int(*wait));
    else
        m_timer.stop();
}

void MigrationHttpServer::connectionStarted(MHD_Connection *connection)
{
    if (!m_clock.isValid())
        m_clock.start();
    const qint64 now = m_clock.elapsed();
    m_peers.insert(connection, {.openedAt = now, .deadline = now + qint64(m_limits.headDeadlineSeconds) * 1000});
}

void MigrationHttpServer::connectionClosed(MHD_Connection *connection)
{
    m_peers.remove(connection);
}

void MigrationHttpServer::targetRead(MHD_Connection *connection, const char *uri)
{
    const auto peer = m_peers.find(connection);
    if (peer != m_peers.end()) {
        peer->targetStart = reinterpret_cast<quintptr>(uri);
        peer->targetLength = std::strlen(uri);
    }
}

bool MigrationHttpServer::targetIsWhole(MHD_Connection *connection, const char *version) const
{
    // The daemon parses the request line in place: the target runs up to the space it
    // ended with the protocol version after. A target whose C string ends sooner held a
    // raw NUL. Where that can't be told (no such record), it is refused too.
    const auto peer = m_peers.constFind(connection);
    return peer != m_peers.cend() && peer->targetStart != 0 && version &&
           reinterpret_cast<quintptr>(version) == peer->targetStart + peer->targetLength + 1;
}

void MigrationHttpServer::daemonMessage(const char *format, va_list arguments)
{
    // The daemon (0.9.75) refuses some requests once their headers are in, before any
    // handler sees them (a Content-Length that is no number or too large), and then sends
    // its answer's headers twice. It reports the refusal here first, while the connection
    // is still being processed and before anything is written: the peer gets one answer,
    // in JSON like every other, and the socket is shut so the daemon's own fails and the
    // daemon closes the connection. Nothing the daemon says is logged: its messages may
    // carry the request target.
    static constexpr char refusal[] = "Error processing request (HTTP response code is %u";
    if (!format || std::strncmp(format, refusal, sizeof refusal - 1) != 0)
        return;
    va_list copy;
    va_copy(copy, arguments);
    const unsigned status = va_arg(copy, unsigned);
    const char *page = va_arg(copy, const char *);
    va_end(copy);
    MHD_Connection *const refused = connectionBeingRefused();
    const auto peer = m_peers.find(refused);
    if (!refused || peer == m_peers.end() || peer->dropped)
        return;
    const QString message = status == 413                                 ? kTooLarge
                            : page && std::strstr(page, "Content-Length") ? kMalformedLength
                                                                          : kMalformedRequest;
    const char *reason = MHD_get_reason_phrase_for(status);
    sendAndDrop(refused, int(status), reason ? QByteArray(reason) : QByteArray("Error"),
                HttpResponse::jsonError(int(status), message));
    peer->dropped = true;
}

MHD_Connection *MigrationHttpServer::connectionBeingRefused() const
{
    // The daemon's message names no connection. A head that is complete but not yet
    // handed to us is in that state only while the daemon works on it (it never stops
    // between the last header line and calling us), so a refusal made there is about the
    // one such connection with no answer of the daemon's queued. A head refused while it
    // is still coming in (past the memory limit, a malformed line) can't be told from
    // the others still coming in: the daemon's own answer, sent once, stands.
    MHD_Connection *refused = nullptr;
    for (auto it = m_peers.cbegin(); it != m_peers.cend(); ++it) {
        if (it->headIn || !MHD_get_connection_info(it.key(), MHD_CONNECTION_INFO_REQUEST_HEADER_SIZE) ||
            MHD_get_connection_info(it.key(), MHD_CONNECTION_INFO_HTTP_STATUS))
            continue;
        if (refused)
            return nullptr;
        refused = it.key();
    }
    return refused;
}

void MigrationHttpServer::nulInTarget(MHD_Connection *connection)
{
    const auto peer = m_peers.find(connection);
    if (peer != m_peers.end())
        peer->nulInTarget = true;
}

namespace {

// The daemon has no call to drop a connection from outside its callbacks; a socket
// shut down under it reads as the peer gone, and the daemon closes it.
void shutDown(MHD_Connection *connection)
{
    if (const MHD_ConnectionInfo *info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD))
        ::shutdown(info->connect_fd, SHUT_RDWR);
}

} // namespace

std::optional<qint64> MigrationHttpServer::enforceDeadlines()
{
    std::optional<qint64> next;
    const qint64 now = m_clock.isValid() ? m_clock.elapsed() : 0;
    for (auto it = m_peers.begin(); it != m_peers.end(); ++it) {
        Peer &peer = it.value();
        if (peer.dropped || !peer.deadline)
            continue;
        if (*peer.deadline > now) {
            next = next ? std::min(*next, *peer.deadline - now) : *peer.deadline - now;
            continue;
        }
        shutDown(it.key());
        peer.dropped = true;
        next = 0;
    }
    return next;
}

std::optional<qint64> MigrationHttpServer::makeRoom()
{
    qsizetype live = 0;
    for (const Peer &peer : std::as_const(m_peers))
        live += peer.dropped ? 0 : 1;
    if (live < qsizetype(m_limits.maxConnections))
        return std::nullopt;
    // All of them in one pass: new connections wait in the listen queue in the order
    // they came, so a peer behind a flood gets in only as fast as the flood is cleared.
    const qint64 now = m_clock.elapsed();
    const qint64 grace = qint64(m_limits.crowdedHeadMs);
    std::optional<qint64> next;
    for (auto it = m_peers.begin(); it != m_peers.end(); ++it) {
        if (it->dropped || it->headIn)
            continue;
        const qint64 age = now - it->openedAt;
        if (age < grace) {
            next = next ? std::min(*next, grace - age) : grace - age;
            continue;
        }
        shutDown(it.key());
        it->dropped = true;
        next = 0;
    }
    return next;
}

void MigrationHttpServer::requestProgress(const Request &request)
{
    const auto peer = m_peers.find(request.connection);
    if (peer == m_peers.end())
        return;
    // Ours from here, dropped or not: the daemon refuses it on its own no longer.
    peer->headIn = true;
    if (peer->dropped)
        return;
    if (request.dispatched) {
        // The whole request is in; what follows is ours to answer.
        peer->deadline.reset();
        return;
    }
    // The announced length, or for a body without one what has come so far: either way
    // the peer must keep up the slowest rate we accept.
    const quint64 bytes = request.head.contentLength.value_or(request.received);
    const qint64 allowanceMs = qint64(std::min<quint64>(bytes, quint64(m_limits.maxBodyBytes)) * 1000 /
                                      std::max<quint32>(m_limits.minBytesPerSecond, 1));
    peer->deadline = peer->openedAt + qint64(m_limits.requestDeadlineSeconds) * 1000 + allowanceMs;
}

bool MigrationHttpServer::access(MHD_Connection *connection, const char *url, const char *method, const char *version,
                                 const char *uploadData, size_t *uploadSize, void **requestState)
{
    auto *request = static_cast<Request *>(*requestState);
    if (!request) {
        // Headers are in; nothing of the body has been read.
        request = new Request;
        request->id = ++m_nextRequestId;
        request->connection = connection;
        request->head.method = QByteArray(method);
        request->head.path = QString::fromUtf8(url);
        MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, &MigrationHttpServerCallbacks::collectQuery,
                                  &request->head.query);
        request->head.arrivedAtMs = Clock::nowMs();
        request->head.contentLength = parseContentLength(
            MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH));
        m_requests.insert(request->id, request);
        *requestState = request;
        requestProgress(*request);

        // A target or a body length with two readings is answered before any handler
        // sees it (and before the body is read).
        const auto peer = m_peers.constFind(connection);
        if ((peer != m_peers.cend() && peer->nulInTarget) || !targetIsWhole(connection, version))
            return queue(*request, HttpResponse::jsonError(400, kMalformedTarget));
        const QList<QByteArray> lengths = contentLengths(connection);
        if (std::any_of(lengths.cbegin(), lengths.cend(), isMalformedLength))
            return queue(*request, HttpResponse::jsonError(400, kMalformedLength));
        if (hasConflictingContentLengths(lengths))
            return queue(*request, HttpResponse::jsonError(400, kConflictingLengths));

        std::optional<HttpResponse> early;
        try {
            early = m_onHead(request->head);
        } catch (const std::exception &) {
            early = HttpResponse::jsonError(500, QStringLiteral("Internal server error."));
        }
        if (early)
            return queue(*request, std::move(*early));
        if (request->head.contentLength && *request->head.contentLength > quint64(m_limits.maxBodyBytes))
            return queue(*request, HttpResponse::jsonError(413, kTooLarge));
        // Room for the announced body at once, rather than doubling towards it.
        if (request->head.contentLength)
            request->body.reserve(qsizetype(*request->head.contentLength));
        return true;
    }

    if (*uploadSize > 0) {
        // Counted here, whatever the transfer encoding: chunked bodies announce no length.
        request->received += *uploadSize;
        if (request->received > quint64(m_limits.maxBodyBytes)) {
            // Refused the moment it passes the cap, not once the peer is done sending. The
            // daemon takes no response while a body is coming in, so the answer goes
            // straight to the socket and the connection is dropped.
            request->body = QByteArray();
            sendAndDrop(connection, 413, "Payload Too Large", HttpResponse::jsonError(413, kTooLarge));
            return false;
        }
        const qsizetype needed = request->body.size() + qsizetype(*uploadSize);
        if (needed > request->body.capacity()) {
            // Grown in bounded steps, never past the cap: doubling would hold up to twice
            // the cap for a body just over half of it.
            const qint64 step = std::max<qint64>(m_limits.bodyGrowthStep, 1);
            request->body.reserve(qsizetype(std::min<qint64>(qint64(needed) + step, m_limits.maxBodyBytes)));
        }
        request->body.append(uploadData, qsizetype(*uploadSize));
        *uploadSize = 0;
        requestProgress(*request);
        return true;
    }

    // The whole request has arrived.
    if (request->pending) {
        HttpResponse response = std::move(*request->pending);
        request->pending.reset();
        return queue(*request, std::move(response));
    }
    if (!request->dispatched) {
        request->dispatched = true;
        requestProgress(*request);
        request->suspended = true;
        MHD_suspend_connection(connection);
        watchPeer(*request);
        const quint64 id = request->id;
        QMetaObject::invokeMethod(
            this, [this, id] { dispatch(id); }, Qt::QueuedConnection);
    }
    return true;
}

bool MigrationHttpServer::queue(Request &request, HttpResponse response)
{
    auto *body = new QByteArray(std::move(response.body));
    // The buffer is shared, not copied; it is freed with the response.
    MHD_Response *mhdResponse = MHD_create_response_from_buffer_with_free_callback_cls(
        size_t(body->size()), const_cast<char *>(body->constData()), &MigrationHttpServerCallbacks::freeBody, body);
    if (!mhdResponse) {
        delete body;
        return false;
    }
    MHD_add_response_header(mhdResponse, MHD_HTTP_HEADER_CONTENT_TYPE, response.contentType.constData());
    MHD_add_response_header(mhdResponse, MHD_HTTP_HEADER_CONNECTION, "close");
    request.onFinished = std::move(response.onFinished);
    const MHD_Result queued = MHD_queue_response(request.connection, unsigned(response.status), mhdResponse);
    MHD_destroy_response(mhdResponse);
    return queued == MHD_YES;
}

void MigrationHttpServer::completed(void **requestState, bool delivered)
{
    auto *request = static_cast<Request *>(*requestState);
    if (!request)
        return;
    *requestState = nullptr;
    m_requests.remove(request->id);
    unwatch(*request);
    // Posted to the application rather than to this object, so that the callback may
    // delete the server.
    if (request->onFinished && m_daemon)
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [onFinished = std::move(request->onFinished), delivered] { onFinished(delivered); }, Qt::QueuedConnection);
    delete request;
}

void MigrationHttpServer::dispatch(quint64 requestId)
{
    Request *request = m_requests.value(requestId);
    if (!request || !m_daemon)
        return;
    // Copies: the handler may close the server, which frees the request.
    const HttpRequestHead head = request->head;
    const QByteArray body = std::exchange(request->body, QByteArray());
    const Reply reply(this, requestId);
    const bool wasDispatching = std::exchange(m_dispatching, true);
    try {
        m_onBody(head, body, reply);
    } catch (const std::exception &) {
        reply(HttpResponse::jsonError(500, QStringLiteral("Internal server error.")));
    }
    m_dispatching = wasDispatching;
}

bool MigrationHttpServer::deliver(quint64 requestId, HttpResponse response)
{
    Request *request = m_requests.value(requestId);
    if (!request || !request->suspended || !m_daemon)
        return false;
    request->pending = std::move(response);
    request->suspended = false;
    unwatch(*request);
    MHD_resume_connection(request->connection);
    drive();
    return true;
}

void MigrationHttpServer::watchPeer(Request &request)
{
    // The daemon doesn't look at a suspended connection: a peer that stops waiting would
    // go unnoticed until the answer fails to go out.
    const MHD_ConnectionInfo *info = MHD_get_connection_info(request.connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    if (!info)
        return;
    const int fd = info->connect_fd;
    const quint64 id = request.id;
    request.watch = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(request.watch, &QSocketNotifier::activated, this, [this, id, fd] { peerActivity(id, fd); });
}

void MigrationHttpServer::unwatch(Request &request)
{
    if (!request.watch)
        return;
    // Possibly from its own signal: deleted once that has returned.
    request.watch->setEnabled(false);
    request.watch->deleteLater();
    request.watch = nullptr;
}

void MigrationHttpServer::peerActivity(quint64 requestId, int fd)
{
    Request *request = m_requests.value(requestId);
    if (!request || !request->watch)
        return;
    char byte = 0;
    const ssize_t peeked = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (peeked < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return;
    // Nothing more to learn from the socket either way: the peer has gone, or it sends
    // more, which the daemon reads once the answer is out.
    unwatch(*request);
    if (peeked > 0)
        return;
    request->peerGone = true;
    if (auto onGone = std::exchange(request->onPeerGone, {}))
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(onGone), Qt::QueuedConnection);
}

void MigrationHttpServer::setOnPeerGone(quint64 requestId, std::function<void()> callback)
{
    Request *request = m_requests.value(requestId);
    if (!request || !callback)
        return;
    if (request->peerGone)
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(callback), Qt::QueuedConnection);
    else
        request->onPeerGone = std::move(callback);
}

} // namespace tarnu
