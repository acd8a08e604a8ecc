/*
 * Drives the migration HTTP server over real loopback sockets. Each test starts an upload or
 * download session through DeviceMigrationService on a freshly seeded TempDatabase. It talks to
 * the session through Client (QNetworkAccessManager) or RawConnection (bytes sent as written) and
 * checks the status, the JSON body, the database rows, the session's callbacks and whether the
 * session closed. init and cleanup reset the static server limits, so a test that tightens them
 * with setServerLimits affects only itself. Squatter and raiseOpenFileLimit stage connection
 * floods, LogCapture reads the server's log lines, and SilentHost with runPeer tests
 * DeviceMigrationPeer against a host that never answers.
 */
#include "core/clock.h"
#include "database/database_helper.h"
#include "database/sqlite_app_database.h"
#include "database/sqlite_connection.h"
#include "infrastructure/migration/data_snapshot_service.h"
#include "infrastructure/migration/device_migration_service.h"
#include "infrastructure/scheduled/change_counters.h"
#include "support/event_loop_marker.h"
#include "support/import_gate.h"
#include "support/process_memory.h"
#include "support/temp_database.h"
#include "tst_snapshot_rows.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

#include <array>
#include <functional>
#include <memory>
#include <optional>

#include <sys/resource.h>

using namespace tarnu;
using namespace tarnu::test;

// Registered so DataImportMode can be a column in roundTrip_data.
Q_DECLARE_METATYPE(DataImportMode)

namespace {

// Left at its defaults (status 0, empty body, NoError) when the reply did not finish within
// Client::finish's wait.
struct HttpResult
{
    int status = 0;
    QByteArray body;
    QByteArray contentType;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
};

// A real HTTP client on the loopback interface.
class Client
{
public:
    // No proxy, so a proxy set in the environment or system can't route loopback requests away
    // from the server.
    Client() { m_manager.setProxy(QNetworkProxy::NoProxy); }

    // sendCustomRequest sends the method text as given, which lets tests send lowercase or unusual
    // methods. The JSON content type is set only when there is a body, so GET and HEAD go without
    // it. The 20 s transfer time-out ends a stalled exchange before finish's 30 s wait runs out.
    QNetworkReply *start(const QByteArray &method, const QUrl &url, const QByteArray &body = {})
    {
        QNetworkRequest request(url);
        request.setTransferTimeout(20000);
        if (!body.isEmpty())
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        return m_manager.sendCustomRequest(request, method, body);
    }

    // Waits up to 30 s and reads the reply only if it finished. The reply always goes to
    // deleteLater, so one still running is dropped and the default result is returned.
    static HttpResult finish(QNetworkReply *reply)
    {
        const bool finished = QTest::qWaitFor([&] { return reply->isFinished(); }, 30000);
        HttpResult result;
        if (finished) {
            result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            result.body = reply->readAll();
            result.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
            result.error = reply->error();
        }
        reply->deleteLater();
        return result;
    }

    // Blocking form of start plus finish, for one request at a time.
    HttpResult send(const QByteArray &method, const QUrl &url, const QByteArray &body = {})
    {
        return finish(start(method, url, body));
    }

private:
    QNetworkAccessManager m_manager;
};

// closedByServer records whether the socket had reached the unconnected state when waitForClose
// returned.
struct RawResult
{
    QByteArray response;
    bool closedByServer = false;

    // For "HTTP/1.1 413 Payload Too Large", the three characters from offset 9 are "413". Anything
    // that doesn't start with a status line, including nothing at all when the server closed
    // without answering, gives 0.
    int status() const
    {
        if (!response.startsWith("HTTP/1."))
            return 0;
        return response.mid(9, 3).toInt();
    }
    // Everything after the first blank line, so the bytes of any second response stay attached to
    // the first body.
    QByteArray body() const { return response.mid(response.indexOf("\r\n\r\n") + 4); }
};

// Sends bytes as they are, for requests no well-behaved client would make, and waits
// until the server closes the connection (or the wait ends).
class RawConnection
{
public:
    // From `source` (another loopback address plays another host on the network).
    explicit RawConnection(quint16 port, const QHostAddress &source = {})
    {
        // Connected before the connection starts, so bytes that arrive during the constructor's
        // wait are not lost.
        QObject::connect(&m_socket, &QTcpSocket::readyRead, [this] { m_received += m_socket.readAll(); });
        // Binding to another 127.x address before connecting makes the server see a different
        // peer, which the per-address limits count separately.
        if (!source.isNull())
            m_socket.bind(source);
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        (void)QTest::qWaitFor([this] { return m_socket.state() == QAbstractSocket::ConnectedState; }, 5000);
    }
    bool isConnected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    bool isClosed() const { return m_socket.state() == QAbstractSocket::UnconnectedState; }
    void write(const QByteArray &bytes)
    {
        m_socket.write(bytes);
        m_socket.flush();
    }
    // Bytes written but not yet taken by the system.
    qint64 pending() const { return m_socket.bytesToWrite(); }
    // Once the wait ends, any bytes still buffered in the socket are added to what was received.
    RawResult waitForClose(int ms = 10000)
    {
        (void)QTest::qWaitFor([this] { return m_socket.state() == QAbstractSocket::UnconnectedState; }, ms);
        if (m_socket.isOpen())
            m_received += m_socket.readAll();
        return {m_received, m_socket.state() == QAbstractSocket::UnconnectedState};
    }
    QByteArray received() const { return m_received; }
    // abort drops the connection at once and discards unsent bytes, which the server sees as the
    // peer gone.
    void close() { m_socket.abort(); }

private:
    QTcpSocket m_socket;
    QByteArray m_received;
};

// Runs the event loop until the condition holds, checking it after every batch of events
// rather than every 10 ms as qWaitFor does: the server reads a head past its memory
// limit in a hundred small steps, one per round of the loop.
bool runEventsUntil(const std::function<bool()> &condition, int timeoutMs = 10000)
{
    // A deadline and a single-shot timer of the same length: the timer makes sure
    // WaitForMoreEvents wakes up even if nothing else arrives, and the deadline decides when to
    // stop.
    const QDeadlineTimer deadline(timeoutMs);
    // Wakes the loop at the deadline should nothing else.
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(timeoutMs);
    while (!condition() && !deadline.hasExpired()) {
        // A plain processEvents call does not run deleteLater deletions, so they are flushed each
        // round and the sockets the server releases are freed as the test goes.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The condition is checked once more after the loop, so a success at the last moment still
    // counts.
    return condition();
}

// The HTTP responses in the bytes a connection received, read one after the other by
// their Content-Length, and whatever follows the last whole one.
struct ResponseStream
{
    QList<int> statuses;
    QList<QByteArray> bodies;
    QByteArray rest;
};

// Example: "HTTP/1.1 431 x\r\nContent-Length: 0\r\n\r\nHTTP/1.1 400 ..." gives status 431 with an
// empty body, then the loop moves on to the 400. Parsing stops at a head without Content-Length,
// whose end can't be found, or at a body not yet complete. Those bytes stay in rest, so a
// non-empty rest marks an extra or cut-off response.
ResponseStream readResponses(QByteArray bytes)
{
    ResponseStream stream;
    while (!bytes.isEmpty()) {
        const qsizetype headEnd = bytes.indexOf("\r\n\r\n");
        if (!bytes.startsWith("HTTP/1.") || headEnd < 0)
            break;
        const QList<QByteArray> lines = bytes.left(headEnd).split('\n');
        std::optional<qsizetype> length;
        // Header lines after the status line. Names are compared without regard to case, and
        // trimmed removes the \r left by splitting on \n. If Content-Length appears twice, the
        // last one wins.
        for (const QByteArray &line : lines.mid(1)) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().compare("content-length", Qt::CaseInsensitive) == 0)
                length = line.mid(colon + 1).trimmed().toLongLong();
        }
        if (!length || bytes.size() < headEnd + 4 + *length)
            break;
        // lines.first() is the status line, and offset 9 again gives the three-digit code.
        stream.statuses.append(lines.first().mid(9, 3).toInt());
        stream.bodies.append(bytes.mid(headEnd + 4, *length));
        bytes.remove(0, headEnd + 4 + *length);
    }
    stream.rest = bytes;
    return stream;
}

// The port the session's server listens on, read from the URL in its payload.
quint16 portOf(const DeviceMigrationHostSession &session)
{
    return quint16(QUrl(session.payload().url).port());
}

// The session's address on the loopback interface, with the given token.
QUrl loopbackUrl(const DeviceMigrationHostSession &session, const std::optional<QString> &token,
                 const QString &path = DeviceMigrationService::path)
{
    // With no token the query is left out altogether, so the request has no token parameter. path
    // lets a test aim at near misses of the real path, and QUrlQuery encodes the token.
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(portOf(session));
    url.setPath(path);
    if (token) {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("token"), *token);
        url.setQuery(query);
    }
    return url;
}

// Written by hand for raw requests. The token is URL-safe base64, so it needs no percent-encoding.
QByteArray rawTarget(const DeviceMigrationHostSession &session)
{
    return "/Tarnu-migration?token=" + session.payload().token.toLatin1();
}

// One book with id 1 and one bill. Merged beside the seed, its book name comes after the seeded
// one; an overwrite leaves it as the only name.
QByteArray bookSnapshot(const QString &bookName)
{
    return snapshotDocument({{QStringLiteral("account_books"), {bookRow(1, bookName)}},
                             {QStringLiteral("bill_records"), {billRow(1, 1, -1, 12.5)}}})
        .toJson();
}

// The exact bytes the server's error answers are compared against: an object whose one key is
// "error".
QByteArray errorJson(const QString &message)
{
    return OrderedJsonObject{{QStringLiteral("error"), message}}.toJson();
}

// Ordered by id, so names come in insertion order and comparisons are stable.
QStringList bookNames(AppDatabase &db)
{
    QStringList names;
    for (const auto &row : db.query(QStringLiteral("account_books"), {.orderBy = QStringLiteral("id")}))
        names.append(row.value(QStringLiteral("name")).toString());
    return names;
}

// Collects every log line while it lives.
class LogCapture
{
public:
    // qInstallMessageHandler takes a plain function, so the handler reaches the list through a
    // static pointer, and only one capture can be live at a time. Captured messages are not passed
    // on to the previous handler, so they don't appear in the test output.
    LogCapture()
    {
        s_lines = &m_lines;
        m_previous = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        s_lines = nullptr;
    }
    const QStringList &lines() const { return m_lines; }

private:
    // The type and context are ignored; only the message text is kept.
    static void handler(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        if (s_lines)
            s_lines->append(message);
    }
    static inline QStringList *s_lines = nullptr;
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
};

// A peer that holds a connection with a request head it never finishes, and opens a
// new one from the same address whenever the server drops it, as a flood does.
class Squatter : public QObject
{
public:
    // Each successful connect writes the unfinished head again, so every connection stays a
    // half-read request. Reconnection is queued from disconnected, and from errorOccurred for
    // attempts that never connect, so it runs after the socket has finished changing state.
    Squatter(quint16 port, const QHostAddress &source, const QByteArray &partialHead)
        : m_port(port)
        , m_source(source)
        , m_partialHead(partialHead)
    {
        connect(&m_socket, &QTcpSocket::connected, this, [this] {
            ++m_connections;
            m_socket.write(m_partialHead);
        });
        connect(&m_socket, &QTcpSocket::disconnected, this, &Squatter::reconnect, Qt::QueuedConnection);
        connect(&m_socket, &QTcpSocket::errorOccurred, this, [this] {
            if (m_socket.state() == QAbstractSocket::UnconnectedState)
                QMetaObject::invokeMethod(this, &Squatter::reconnect, Qt::QueuedConnection);
        });
        reconnect();
    }
    // m_stopped is set first, so the reconnect queued by abort's disconnection finds it set and
    // does nothing.
    ~Squatter() override
    {
        m_stopped = true;
        m_socket.abort();
    }
    bool isConnected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    int connections() const { return m_connections; }

private:
    void reconnect()
    {
        // Does nothing once stopped, or while an attempt or connection is still live, so the
        // socket never has two attempts at once.
        if (m_stopped || m_socket.state() != QAbstractSocket::UnconnectedState)
            return;
        // Bound to the same source every time, so each reconnection counts against that address's
        // limit.
        m_socket.bind(m_source);
        m_socket.connectToHost(QHostAddress::LocalHost, m_port);
    }

    QTcpSocket m_socket;
    quint16 m_port;
    QHostAddress m_source;
    QByteArray m_partialHead;
    // Successful connects, reconnections included; the flood test prints the total.
    int m_connections = 0;
    bool m_stopped = false;
};

// Lets this process hold as many sockets as the system allows: a flood test holds both
// ends of every connection.
bool raiseOpenFileLimit(rlim_t wanted)
{
    // Raises the soft limit toward wanted, but no higher than the hard limit. It returns true only
    // if the soft limit ends at or above wanted, so a process with a lower cap reports failure and
    // the caller skips the test.
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return false;
    if (limit.rlim_cur >= wanted)
        return true;
    limit.rlim_cur = std::min(limit.rlim_max, wanted);
    return ::setrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur >= wanted;
}

// The lambdas capture this, so a Callbacks must outlive every session that holds them. Each test
// declares it before the session, so it is destroyed after the session.
struct Callbacks
{
    int completed = 0;
    QStringList errors;
    std::function<void()> onCompleted()
    {
        return [this] { ++completed; };
    }
    std::function<void(const QString &)> onError()
    {
        return [this](const QString &text) { errors.append(text); };
    }
};

// How one peer exchange ended.
struct PeerOutcome
{
    // Shared between the test and the coroutine, so either can finish first without the other
    // reading freed memory.
    bool done = false;
    std::optional<MigrationPeerFailure> failure;
    QList<MigrationPeerProgress::Phase> phases;
};

// Awaits the exchange and records its end: QCoro::waitFor never returns when the awaited
// task throws.
QCoro::Task<> runPeer(std::shared_ptr<DeviceMigrationPeer> peer, DeviceMigrationPayload payload,
                      DeviceMigrationPeer::ProgressCallback onProgress, std::shared_ptr<PeerOutcome> outcome)
{
    // Parameters are taken by value because a coroutine frame keeps its own copies of by-value
    // parameters, not what references point to. A MigrationPeerError gives its own failure kind;
    // any other exception counts as unexpectedAnswer. done is set after either path, so the test
    // can wait on it alone.
    try {
        co_await peer->run(std::move(payload), DataImportMode::merge, std::move(onProgress));
    } catch (const MigrationPeerError &error) {
        outcome->failure = error.failure();
    } catch (const std::exception &) {
        outcome->failure = MigrationPeerFailure::unexpectedAnswer;
    }
    outcome->done = true;
}

// A receiving host that reads a request whole (head and announced body) and never
// answers, as a stalled or slow device does.
class SilentHost
{
public:
    // Listens on a free loopback port chosen by the system (port 0) and never writes a byte back.
    SilentHost()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // The whole received stream is kept across reads; the head ends at the first
                    // blank line.
                    m_received += socket->readAll();
                    const qsizetype headEnd = m_received.indexOf("\r\n\r\n");
                    if (headEnd < 0)
                        return;
                    const QByteArray head = m_received.left(headEnd).toLower();
                    // "content-length:" is 15 characters, so the number starts 15 characters past
                    // the match and ends at the line break. With no such header, the body length
                    // is 0.
                    const qsizetype at = head.indexOf("content-length:");
                    const qint64 length =
                        at < 0 ? 0 : head.mid(at + 15, head.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
                    // Set once the bytes cover the head, its blank line and the announced body: a
                    // 120-byte head with a 500-byte body needs 120 + 4 + 500 = 624 bytes.
                    m_holds = m_received.size() >= headEnd + 4 + length;
                });
            }
        });
    }
    // The payload a code of this host would carry.
    DeviceMigrationPayload payload() const
    {
        // A code a peer accepts as current: it points at this server, carries a fresh token and
        // expires one session lifetime from now.
        DeviceMigrationPayload payload;
        payload.mode = DeviceMigrationMode::upload;
        payload.url =
            QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(DeviceMigrationService::path);
        payload.token = DeviceMigrationService::newToken();
        payload.deviceName = QStringLiteral("host");
        payload.expiresAt = Clock::nowMs() + DeviceMigrationService::sessionLifetimeMs;
        return payload;
    }
    // The whole request, body included, has arrived.
    bool holdsTheBody() const { return m_holds; }

private:
    QTcpServer m_server;
    QByteArray m_received;
    bool m_holds = false;
};

} // namespace

class TestMigrationServer : public QObject
{
    Q_OBJECT

private:
    // Recreated by init, so every test starts from the same seed.
    std::unique_ptr<TempDatabase> m_temp;
    AppDatabase &db() { return m_temp->db(); }

private slots:
    // Limits go back to their defaults before the database is built. The seed leaves one book and
    // one training plan, which later checks depend on.
    void init()
    {
        DeviceMigrationService::setServerLimits({});
        m_temp = std::make_unique<TempDatabase>();
        seedDatabase(db());
    }

    void cleanup()
    {
        // Limits are reset here too, so limits left tightened by a failed test can't reach the
        // next one. Posted deletions run before the database is dropped, so objects released by
        // the test's sessions are gone first.
        DeviceMigrationService::setServerLimits({});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_temp.reset();
    }

    // Columns: method text, request path, which token to present, body, and the expected status
    // and answer bytes. Method case doesn't matter, but the path must match exactly, with the same
    // case and no extra slash. A wrong method, token or path all get the same 403, so the answer
    // never shows which one failed. Bad content gets 400 with the parser's or checker's message.
    void uploadRequests_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("tokenCase");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");

        const QByteArray snapshot = bookSnapshot(QStringLiteral("来自手机"));
        const QString path = DeviceMigrationService::path;
        const QByteArray invalid = errorJson(QStringLiteral("Invalid migration token."));
        QTest::newRow("POST") << QByteArray("POST") << path << "correct" << snapshot << 200
                              << QByteArray(R"({"ok":true})");
        QTest::newRow("lowercase post") << QByteArray("post") << path << "correct" << snapshot << 200
                                        << QByteArray(R"({"ok":true})");
        QTest::newRow("GET with the token") << QByteArray("GET") << path << "correct" << QByteArray() << 403 << invalid;
        QTest::newRow("PUT with the token") << QByteArray("PUT") << path << "correct" << snapshot << 403 << invalid;
        QTest::newRow("wrong token") << QByteArray("POST") << path << "wrong" << snapshot << 403 << invalid;
        QTest::newRow("no token") << QByteArray("POST") << path << "missing" << snapshot << 403 << invalid;
        QTest::newRow("token and one more character")
            << QByteArray("POST") << path << "longer" << snapshot << 403 << invalid;
        QTest::newRow("path in other case")
            << QByteArray("POST") << QStringLiteral("/tarnu-migration") << "correct" << snapshot << 403 << invalid;
        QTest::newRow("path with a slash more")
            << QByteArray("POST") << path + QLatin1Char('/') << "correct" << snapshot << 403 << invalid;
        QTest::newRow("not a snapshot") << QByteArray("POST") << path << "correct" << QByteArray("{}") << 400
                                        << errorJson(QStringLiteral("Unsupported snapshot type"));
        QTest::newRow("version 2") << QByteArray("POST") << path << "correct"
                                   << QByteArray(R"({"type":"Tarnu_database_snapshot","version":2,"tables":{}})") << 400
                                   << errorJson(QStringLiteral("Unsupported snapshot version"));
        QTest::newRow("not JSON") << QByteArray("POST") << path << "correct" << QByteArray("hello") << 400
                                  << errorJson(QStringLiteral("invalid JSON at offset 0: unexpected character"));
        // These two bytes are not valid UTF-8, so the body fails the UTF-8 check rather than JSON
        // parsing.
        QTest::newRow("malformed UTF-8") << QByteArray("POST") << path << "correct"
                                         << QByteArray("{\"a\":\"\xC0\xAF\"}") << 400
                                         << errorJson(QStringLiteral("The snapshot is not valid UTF-8 text"));
        QTest::newRow("empty body") << QByteArray("POST") << path << "correct" << QByteArray() << 400
                                    << errorJson(QStringLiteral("invalid JSON at offset 0: unexpected end"));
    }

    void uploadRequests()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QString, tokenCase);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QByteArray, answer);

        Callbacks callbacks;
        const auto session = DeviceMigrationService::startUploadSession(DataImportMode::merge, callbacks.onCompleted(),
                                                                        callbacks.onError());
        const QString token = session.payload().token;
        // Any other tokenCase ("missing") leaves presented empty, so the request carries no token.
        std::optional<QString> presented;
        if (tokenCase == QLatin1String("correct"))
            presented = token;
        else if (tokenCase == QLatin1String("wrong"))
            presented = DeviceMigrationService::newToken();
        else if (tokenCase == QLatin1String("longer"))
            presented = token + QLatin1Char('A');

        // Sent raw: a client may not expect an answer before its body is read.
        RawConnection connection(portOf(session));
        // RemoveScheme and RemoveAuthority leave the path and encoded query for the request line.
        QUrl target = loopbackUrl(session, presented, path);
        connection.write(method + ' ' + target.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority) +
                         " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " +
                         QByteArray::number(body.size()) + "\r\n\r\n" + body);
        const RawResult result = connection.waitForClose();
        QVERIFY(result.closedByServer);
        QCOMPARE(result.status(), status);
        QCOMPARE(result.body(), answer);
        QVERIFY(result.response.contains("Content-Type: application/json; charset=utf-8\r\n"));

        const QStringList names = bookNames(db());
        // A 200 adds the uploaded book, reports completion once and closes the session. Any other
        // status leaves the seed alone and the session open.
        if (status == 200) {
            QCOMPARE(names, (QStringList{"日常", "来自手机"}));
            QTRY_COMPARE(callbacks.completed, 1);
            QTRY_VERIFY(session.isClosed());
        } else {
            QCOMPARE(names, QStringList{"日常"});
            // Lets queued work run for a few rounds, so a completion queued by mistake would show
            // up before the count is checked.
            QVERIFY(waitForQueuedEvents(3));
            QCOMPARE(callbacks.completed, 0);
            QVERIFY(!session.isClosed());
        }
        // Only content errors (400) reach onError, with the same message the peer got. A refused
        // method, token or path reports nothing to the screen.
        if (status == 400)
            QCOMPARE(callbacks.errors,
                     (QStringList{OrderedJsonValue::fromJson(answer).toObject().value("error").toString()}));
        else
            QVERIFY(callbacks.errors.isEmpty());
        // Closed explicitly, since a refused upload leaves the session listening.
        session.close();
    }

    // A failed import leaves the session open and unused; the corrected upload is then
    // imported, answered, reported once, and the server closes.
    void failedUploadThenRetry()
    {
        // Overwrite mode, so the retry's success shows as the seed replaced by the single uploaded
        // book. The first 400 reaches onError with the same text the peer got.
        Callbacks callbacks;
        const auto session = DeviceMigrationService::startUploadSession(DataImportMode::overwrite,
                                                                        callbacks.onCompleted(), callbacks.onError());
        Client client;
        const QUrl url = loopbackUrl(session, session.payload().token);
        // Type and version are valid, but the tables key is missing.
        const HttpResult failed = client.send("POST", url, R"({"type":"Tarnu_database_snapshot","version":1})");
        QCOMPARE(failed.status, 400);
        QCOMPARE(failed.body, errorJson(QStringLiteral("Snapshot tables missing")));
        QCOMPARE(failed.contentType, QByteArray("application/json; charset=utf-8"));
        QCOMPARE(callbacks.errors, QStringList{"Snapshot tables missing"});
        QVERIFY(!session.isClosed());

        const HttpResult accepted = client.send("POST", url, bookSnapshot(QStringLiteral("平板")));
        QCOMPARE(accepted.status, 200);
        QCOMPARE(accepted.body, QByteArray(R"({"ok":true})"));
        QCOMPARE(bookNames(db()), QStringList{"平板"});
        QTRY_COMPARE(callbacks.completed, 1);
        QVERIFY(session.isClosed());

        // The server stopped listening once the upload was done, so a third POST never connects
        // and changes nothing.
        const HttpResult afterwards = client.send("POST", url, bookSnapshot(QStringLiteral("again")));
        QCOMPARE(afterwards.error, QNetworkReply::ConnectionRefusedError);
        QCOMPARE(bookNames(db()), QStringList{"平板"});
        QCOMPARE(callbacks.completed, 1);
    }

    // A snapshot the database refuses is answered 400 with SQLite's reason, briefly, and
    // changes nothing.
    void databaseFailureIsAnsweredBriefly()
    {
        // Overwrite mode with 150 valid rows followed by one row without a name. The refusal
        // leaves even the first 150 unwritten and the seed in place, so the import is all or
        // nothing.
        Callbacks callbacks;
        const auto session = DeviceMigrationService::startUploadSession(DataImportMode::overwrite,
                                                                        callbacks.onCompleted(), callbacks.onError());
        SqlRows books;
        for (int i = 1; i <= 150; ++i)
            books.append(bookRow(i, QStringLiteral("book %1").arg(i)));
        books.append(bookRow(151, QString()));
        books.last().remove(QStringLiteral("name"));
        const QByteArray snapshot = snapshotDocument({{QStringLiteral("account_books"), books}}).toJson();
        Client client;
        const HttpResult result = client.send("POST", loopbackUrl(session, session.payload().token), snapshot);
        QCOMPARE(result.status, 400);
        const QString error =
            OrderedJsonValue::fromJson(result.body).toObject().value(QStringLiteral("error")).toString();
        // The peer hears which table and column are wrong, never the database's own words.
        QCOMPARE(error, QStringLiteral("Invalid row in table account_books (column name)"));
        QVERIFY2(!error.contains(QLatin1String("constraint")), qPrintable(error));
        // The message stays at most 300 characters, whatever the database reported.
        QVERIFY(error.size() <= 300);
        QCOMPARE(callbacks.errors, QStringList{error});
        QCOMPARE(bookNames(db()), QStringList{"日常"});
        QVERIFY(!session.isClosed());
    }

    // The download serves the snapshot taken at the start, to one GET only.
    void downloadServesTheSnapshotOnce()
    {
        // The clock is fixed so this test's export and the session's export, taken at different
        // moments, see the same time and can be compared byte for byte.
        ScopedClock clock(qint64(1712345678901));
        const QByteArray expected = DataSnapshotService().exportSnapshotJson();
        QList<bool> deliveries;
        const auto session =
            DeviceMigrationService::startDownloadSession([&](bool delivered) { deliveries << delivered; });
        // Added after the session started; the served bytes must still equal the earlier export.
        db().insert(QStringLiteral("account_books"), bookRow(2, QStringLiteral("added later")));

        Client client;
        const QUrl url = loopbackUrl(session, session.payload().token);
        // POST, a wrong token and HEAD are each refused with 403, and none of them uses up the
        // single delivery.
        QCOMPARE(client.send("POST", url, expected).status, 403);
        QCOMPARE(client.send("GET", loopbackUrl(session, QStringLiteral("nope"))).status, 403);
        QCOMPARE(client.send("HEAD", url).status, 403);
        QVERIFY(!session.isClosed());

        const HttpResult served = client.send("GET", url);
        QCOMPARE(served.status, 200);
        QCOMPARE(served.contentType, QByteArray("application/json; charset=utf-8"));
        QCOMPARE(served.body, expected);
        QTRY_VERIFY(session.isClosed());
        // The delivery callback fires exactly once, with true.
        QCOMPARE(deliveries, QList<bool>{true});

        const HttpResult second = client.send("GET", url);
        // A second GET either gets a 410 or finds nothing listening, depending on whether the
        // server has stopped by then.
        QVERIFY(second.status == 410 || second.error == QNetworkReply::ConnectionRefusedError);
    }

    // Method case is ignored for downloads, as it is for uploads.
    void lowercaseGetIsServed()
    {
        const auto session = DeviceMigrationService::startDownloadSession();
        Client client;
        const HttpResult served = client.send("get", loopbackUrl(session, session.payload().token));
        QCOMPARE(served.status, 200);
        QVERIFY(served.body.startsWith(R"({"type":"Tarnu_database_snapshot","version":1,)"));
    }

    // afterExpiry is added to expiresAt. 0 lands exactly on it and is still served; one
    // millisecond more gives 410.
    void expiry_data()
    {
        QTest::addColumn<bool>("upload");
        QTest::addColumn<qint64>("afterExpiry");
        QTest::addColumn<int>("status");
        QTest::newRow("upload at expiresAt") << true << qint64(0) << 200;
        QTest::newRow("upload 1 ms later") << true << qint64(1) << 410;
        QTest::newRow("download at expiresAt") << false << qint64(0) << 200;
        QTest::newRow("download 1 ms later") << false << qint64(1) << 410;
        // Even an hour later the server still answers 410, so expiry alone does not stop it
        // listening.
        QTest::newRow("download an hour later") << false << qint64(3600000) << 410;
    }

    // Ten minutes after the start the session stops serving but keeps answering 410;
    // a wrong token still gets 403 first.
    void expiry()
    {
        QFETCH(bool, upload);
        QFETCH(qint64, afterExpiry);
        QFETCH(int, status);
        // The clock reads now through the lambda, so assigning to now moves time for the server.
        qint64 now = 1712345678901;
        ScopedClock clock([&] { return now; });
        Callbacks callbacks;
        const auto session = upload ? DeviceMigrationService::startUploadSession(
                                          DataImportMode::merge, callbacks.onCompleted(), callbacks.onError())
                                    : DeviceMigrationService::startDownloadSession();
        // 600000 ms: a session lasts ten minutes from its start.
        QCOMPARE(session.payload().expiresAt, now + 600000);
        now = session.payload().expiresAt + afterExpiry;

        Client client;
        const QByteArray method = upload ? "POST" : "GET";
        const QByteArray body = upload ? bookSnapshot(QStringLiteral("late")) : QByteArray();
        QCOMPARE(client.send(method, loopbackUrl(session, QStringLiteral("x")), body).status, 403);
        const HttpResult result = client.send(method, loopbackUrl(session, session.payload().token), body);
        QCOMPARE(result.status, status);
        if (status == 410) {
            QCOMPARE(result.body, errorJson(QStringLiteral("Migration session expired.")));
            QVERIFY(!session.isClosed());
            // Asked again to show the 410 repeats and the late upload changed no data.
            QCOMPARE(client.send(method, loopbackUrl(session, session.payload().token), body).status, 410);
            QCOMPARE(bookNames(db()), QStringList{"日常"});
        }
    }

    // What counts is whether the code was valid when the upload's head arrived: an
    // upload begun just before the end of the ten minutes and finished after it is
    // imported; one begun after it is refused once its body is in.
    void expiryCountsWhenTheHeadArrives_data()
    {
        // headAfterExpiry is where the clock stands when the head arrives: one millisecond before
        // the end in one row, one after it in the other.
        QTest::addColumn<qint64>("headAfterExpiry");
        QTest::addColumn<int>("status");
        QTest::newRow("head in time, body late") << qint64(-1) << 200;
        QTest::newRow("head late") << qint64(1) << 410;
    }
    void expiryCountsWhenTheHeadArrives()
    {
        QFETCH(qint64, headAfterExpiry);
        QFETCH(int, status);
        qint64 now = 1712345678901;
        ScopedClock clock([&] { return now; });
        Callbacks callbacks;
        const auto session = DeviceMigrationService::startUploadSession(DataImportMode::merge, callbacks.onCompleted(),
                                                                        callbacks.onError());
        now = session.payload().expiresAt + headAfterExpiry;
        const QByteArray body = bookSnapshot(QStringLiteral("late"));
        // The log line shows when the server has read the head, which is the moment the clock is
        // moved on.
        LogCapture capture;
        RawConnection connection(portOf(session));
        connection.write("POST " + rawTarget(session) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                         QByteArray::number(body.size()) + "\r\n\r\n");
        QTRY_VERIFY(
            capture.lines().contains(QStringLiteral("[Migration] Server(upload) received: POST /Tarnu-migration")));
        // The body arrives after the end of the ten minutes.
        now = session.payload().expiresAt + 60000;
        connection.write(body);
        const RawResult result = connection.waitForClose();
        QVERIFY(result.closedByServer);
        QCOMPARE(result.status(), status);
        if (status == 200) {
            QCOMPARE(bookNames(db()), (QStringList{"日常", "late"}));
            QTRY_COMPARE(callbacks.completed, 1);
        } else {
            QCOMPARE(result.body(), errorJson(QStringLiteral("Migration session expired.")));
            QCOMPARE(bookNames(db()), QStringList{"日常"});
            QVERIFY(!session.isClosed());
        }
    }

    // The body cap holds whatever the transfer encoding; an oversized upload is answered
    // 413 and the session stays open.
    void oversizedBodies()
    {
        // Cap of 64 KiB (65536 bytes). An announced 100000 bytes is refused from the head alone.
        // Ten 8192-byte chunks make 81920 bytes, so the chunked count passes the cap while the
        // body is being read.
        DeviceMigrationService::setServerLimits({.maxBodyBytes = 64 * 1024});
        Callbacks callbacks;
        const auto session = DeviceMigrationService::startUploadSession(DataImportMode::merge, callbacks.onCompleted(),
                                                                        callbacks.onError());
        const QByteArray head = "POST " + rawTarget(session) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";

        // Announced too large: answered before the body is sent.
        RawConnection announced(portOf(session));
        announced.write(head + "Content-Length: 100000\r\n\r\n");
        // The status line arrives even though the body was never sent.
        RawResult result = announced.waitForClose();
        QCOMPARE(result.status(), 413);
        QCOMPARE(result.body(), errorJson(QStringLiteral("Request body too large.")));

        // Chunked, no length announced: counted while reading.
        RawConnection chunked(portOf(session));
        chunked.write(head + "Transfer-Encoding: chunked\r\n\r\n");
        const QByteArray chunk(8192, 'x');
        for (int i = 0; i < 10; ++i) {
            // The chunk size is written in hexadecimal: 8192 is 2000.
            chunked.write(QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n");
            // Waits for each chunk to leave the socket, or for the server to close the connection,
            // before writing the next.
            QTRY_VERIFY(chunked.pending() == 0 || !chunked.isConnected());
        }
        chunked.write("0\r\n\r\n");
        result = chunked.waitForClose();
        QCOMPARE(result.status(), 413);

        // The 413s report nothing to onError.
        QVERIFY(callbacks.errors.isEmpty());
        QVERIFY(!session.isClosed());

        // A chunked upload within the cap is imported.
        RawConnection fine(portOf(session));
        const QByteArray snapshot = bookSnapshot(QStringLiteral("分块"));
        fine.write(head + "Transfer-Encoding: chunked\r\n\r\n");
        // The snapshot is sent in 50-byte chunks, each after its hexadecimal size line (32 for
        // 50).
        for (qsizetype at = 0; at < snapshot.size(); at += 50) {
            const QByteArray part = snapshot.mid(at, 50);
            fine.write(QByteArray::number(part.size(), 16) + "\r\n" + part + "\r\n");
        }
        fine.write("0\r\n\r\n");
        result = fine.waitForClose();
        QCOMPARE(result.status(), 200);
        QCOMPARE(bookNames(db()), (QStringList{"日常", "分块"}));
    }

    // Path, method and token are checked before any body is read.
    void rejectedBeforeTheBodyIsRead()
    {
        // Wrong token, 10000000 bytes announced and none sent: any answer at all shows the server
        // did not wait for the body.
        const auto session = DeviceMigrationService::startUploadSession(DataImportMode::merge, {}, {});
        RawConnection connection(portOf(session));
        connection.write("POST /Tarnu-migration?token=" + DeviceMigrationService::newToken().toLatin1() +
                         " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 10000000\r\n\r\n");
        const RawResult result = connection.waitForClose();
        QVERIFY(result.closedByServer);
        QCOMPARE(result.status(), 403);
        QVERIFY(!session.isClosed());
    }

    // Requests whose target or framing can be read two ways are refused before any of
    // the body is read; the valid token and snapshot must not get them through.
    void ambiguousRequestsAreRefused_data()
    {
        // %1 is replaced by the session's token and %2 by the body length. A NUL anywhere in the
        // target, percent-encoded or as a raw byte, gives 400. Two Content-Length headers with
        // different values conflict, even when their names differ in case; the same value twice is
        // accepted and imported.
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("lengthHeaders");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");

        const QByteArray path = DeviceMigrationService::path.toLatin1();
        const QByteArray invalidTarget = errorJson(QStringLiteral("Malformed request target."));
        const QByteArray conflicting = errorJson(QStringLiteral("Conflicting Content-Length headers."));
        QTest::newRow("NUL in the path") << path + "%00.txt?token=%1" << QByteArray() << 400 << invalidTarget;
        QTest::newRow("path cut at NUL") << path + "%00?token=%1" << QByteArray() << 400 << invalidTarget;
        QTest::newRow("NUL in the token") << path + "?token=%1%00" << QByteArray() << 400 << invalidTarget;
        // Sent as a raw byte: the daemon hands path and query on as C strings, cut there.
        const QByteArray nul(1, '\0');
        QTest::newRow("raw NUL before dot segments")
            << path + nul + "/../x?token=%1" << QByteArray() << 400 << invalidTarget;
        QTest::newRow("raw NUL at the path's end") << path + nul + "?token=%1" << QByteArray() << 400 << invalidTarget;
        QTest::newRow("raw NUL before a second token")
            << path + "?token=%1" + nul + "&token=bad" << QByteArray() << 400 << invalidTarget;
        QTest::newRow("raw NUL after the token") << path + "?token=%1" + nul << QByteArray() << 400 << invalidTarget;
        QTest::newRow("raw NUL in the method's place")
            << nul + path + "?token=%1" << QByteArray() << 400 << invalidTarget;
        QTest::newRow("two lengths") << path + "?token=%1" << QByteArray("Content-Length: 5\r\nContent-Length: %2\r\n")
                                     << 400 << conflicting;
        QTest::newRow("two lengths, real one first")
            << path + "?token=%1" << QByteArray("Content-Length: %2\r\nContent-length: 5\r\n") << 400 << conflicting;
        QTest::newRow("the same length twice")
            << path + "?token=%1" << QByteArray("Content-Length: %2\r\nContent-Length: %2\r\n") << 200
            << QByteArray(R"({"ok":true})");
    }

    void ambiguousRequestsAreRefused()
    {
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, lengthHeaders);
        QFETCH(int, status);
        QFETCH(QByteArray, answer);

        Callbacks callbacks;
        const auto session = DeviceMigrationService::startUploadSession(DataImportMode::merge, callbacks.onCompleted(),
                                                                        callbacks.onError());
        const QByteArray body = bookSnapshot(QStringLiteral("来自手机"));
        const QByteArray length = QByteArray::number(body.size());
        // Rows without their own length headers get one correct header.
        if (lengthHeaders.isEmpty())
            lengthHeaders = "Content-Length: %2\r\n";
        RawConnection connection(portOf(session));
        // Copies are made before replace, because replace changes the array it is called on.
        connection.write("POST " + QByteArray(target).replace("%1", session.payload().token.toLatin1()) +
                         " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
                         QByteArray(lengthHeaders).replace("%2", length) + "\r\n" + body);
        const RawResult result = connection.waitForClose();
        QVERIFY(result.closedByServer);
        QCOMPARE(result.status(), status);
        QCOMPARE(result.body(), answer);
        QVERIFY(result.response.contains("Content-Type: application/json; charset=utf-8\r\n"));
        // The accepted row imports and closes the session, like an ordinary upload.
        if (status == 200) {
            QCOMPARE(bookNames(db()), (QStringList{"日常", "来自手机"}));
            QTRY_VERIFY(session.isClosed());
        } else {
            QCOMPARE(bookNames(db()), QStringList{"日常"});
            // Refused requests must not have queued a completion.
            QVERIFY(waitForQueuedEvents(3));
            QCOMPARE(callbacks.completed, 0);
            QVERIFY(!session.isClosed());
            // The session still takes a well-formed upload.
            Client client;
            // The same body, sent properly, is then imported, so the refusal did not use up the
            // session.
            QCOMPARE(client.send("POST", loopbackUrl(session, session.payload().token), body).status, 200);
            QTRY_VERIFY(session.isClosed());
        }
        session.close();
    }

    // A request whose body length can't be read one way (no plain decimal number, or one
    // past 64 bits) gets one answer, in JSON like every answer, and nothing of it is
    // imported; the session then still takes a well-formed upload.
    void refusedHeadersAreAnsweredOnce_data()
    {
        // %2 becomes the real body length, so rows fail on their form, not their size. Lists,
        // signs, exponents, hexadecimal, trailing text and an empty value are all malformed. A
        // number past 64 bits is treated as too large rather than malformed, hence 413.
        QTest::addColumn<QByteArray>("headers");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        const QByteArray host = "Host: 127.0.0.1\r\n";
        const QString malformed = QStringLiteral("Malformed Content-Length header.");
        QTest::newRow("list of two") << host + "Content-Length: %2, %2\r\n" << 400 << malformed;
        QTest::newRow("negative") << host + "Content-Length: -1\r\n" << 400 << malformed;
        QTest::newRow("exponent") << host + "Content-Length: 1e3\r\n" << 400 << malformed;
        QTest::newRow("plus sign") << host + "Content-Length: +%2\r\n" << 400 << malformed;
        QTest::newRow("hexadecimal") << host + "Content-Length: 0x10\r\n" << 400 << malformed;
        QTest::newRow("two numbers") << host + "Content-Length: %2 %2\r\n" << 400 << malformed;
        QTest::newRow("trailing letters") << host + "Content-Length: %2abc\r\n" << 400 << malformed;
        QTest::newRow("empty") << host + "Content-Length: \r\n" << 400 << malformed;
        QTest::newRow("a list after a plain one") << host + "Content-Length: %2\r\nContent-Length: %2, %2\r\n"
                                                  << 400 << malformed;
        QTest::newRow("past 64 bits") << host + "Content-Length: 99999999999999999999999\r\n"
                                      << 413 << QStringLiteral("Request body too large.");
    }

    void refusedHeadersAreAnsweredOnce()
    {
        QFETCH(QByteArray, headers);
        QFETCH(int, status);
        QFETCH(QString, message);
        Callbacks callbacks;
        const auto session = DeviceMigrationService::startUploadSession(DataImportMode::merge, callbacks.onCompleted(),
                                                                        callbacks.onError());
        const QByteArray body = bookSnapshot(QStringLiteral("来自手机"));
        RawConnection connection(portOf(session));
        connection.write("POST " + rawTarget(session) + " HTTP/1.1\r\n" +
                         QByteArray(headers).replace("%2", QByteArray::number(body.size())) + "\r\n" + body);
        const RawResult result = connection.waitForClose();
        QVERIFY(result.closedByServer);
        // Exactly one status line in all the connection received: the request is refused once and
        // not answered again after its body arrives.
        QCOMPARE(result.response.count("HTTP/1."), 1);
        QCOMPARE(result.status(), status);
        QCOMPARE(result.body(), errorJson(message));
        QVERIFY(result.response.contains("Content-Type: application/json; charset=utf-8\r\n"));
        QVERIFY(waitForQueuedEvents(3));
        QCOMPARE(bookNames(db()), QStringList{"日常"});
        QCOMPARE(callbacks.completed, 0);
        QVERIFY(callbacks.errors.isEmpty());
        QVERIFY(!session.isClosed());
        Client client;
        QCOMPARE(client.send("POST", loopbackUrl(session, session.payload().token), body).status, 200);
        QTRY_VERIFY(session.isClosed());
    }

    void oversizedHeaders()
    {
        // An 8 KiB head limit against a 16 KiB header line.
        DeviceMigrationService::setServerLimits({.headerBytes = 8 * 1024});
        const auto session = DeviceMigrationService::startDownloadSession();
        RawConnection connection(portOf(session));
        connection.write("GET " + rawTarget(session) +
                         " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Filler: " + QByteArray(16 * 1024, 'a') + "\r\n\r\n");
        const RawResult result = connection.waitForClose();
        QVERIFY(result.closedByServer);
        // 431, 413 or no answer at all are all accepted, as long as the server closes the
        // connection and the session keeps serving.
        QVERIFY2(result.status() == 431 || result.status() == 413 || result.status() == 0,
                 result.response.left(40).constData());
        QVERIFY(!session.isClosed());
        Client client;
        QCOMPARE(client.send("GET", loopbackUrl(session, session.payload().token)).status, 200);
    }

    // Requests the HTTP library refuses itself, from two peers at the same moment: each
    // connection gets exactly one whole response, its own, and the session then still
    // serves a real peer. A head refused once it is complete is answered in JSON like
    // every answer; one refused while it is still coming in (past the memory limit) gets
    // the library's own answer ("" below).
    void refusedRequestsAtOnceAreAnsweredOncePerConnection_data()
    {
        QTest::addColumn<QByteArrayList>("requests"); // %1: the session's target
        QTest::addColumn<QList<int>>("statuses");
        QTest::addColumn<QByteArrayList>("answers");
        // Each row pairs two requests sent at once; an empty expected answer means only the status
        // is checked.
        const QByteArray tooLarge =
            "GET %1 HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Filler: " + QByteArray(40 * 1024, 'a') + "\r\n\r\n";
        const QByteArray malformedLength = "GET %1 HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1e3\r\n\r\n";
        const QByteArray malformed = errorJson(QStringLiteral("Malformed Content-Length header."));
        QTest::newRow("two heads past the memory limit")
            << QByteArrayList{tooLarge, tooLarge} << QList<int>{431, 431} << QByteArrayList{"", ""};
        QTest::newRow("two malformed lengths") << QByteArrayList{malformedLength, malformedLength}
                                               << QList<int>{400, 400} << QByteArrayList{malformed, malformed};
        const QByteArray pastBits =
            "GET %1 HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 99999999999999999999999\r\n\r\n";
        const QByteArray bodyTooLarge = errorJson(QStringLiteral("Request body too large."));
        QTest::newRow("two lengths past 64 bits")
            << QByteArrayList{pastBits, pastBits} << QList<int>{413, 413} << QByteArrayList{bodyTooLarge, bodyTooLarge};
        QTest::newRow("a head past the limit and a malformed length")
            << QByteArrayList{tooLarge, malformedLength} << QList<int>{431, 400} << QByteArrayList{"", malformed};
        QTest::newRow("a head past the limit and a wrong token")
            << QByteArrayList{tooLarge, "GET /Tarnu-migration?token=wrong HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"}
            << QList<int>{431, 403} << QByteArrayList{"", errorJson(QStringLiteral("Invalid migration token."))};
    }

    void refusedRequestsAtOnceAreAnsweredOncePerConnection()
    {
        QFETCH(QByteArrayList, requests);
        QFETCH(QList<int>, statuses);
        QFETCH(QByteArrayList, answers);
        const auto session = DeviceMigrationService::startDownloadSession();
        // Thirty rounds, because mixing up two answers depends on timing and a single round could
        // miss it.
        const int trials = 30;
        int misanswered = 0;
        QString first;
        for (int trial = 0; trial < trials; ++trial) {
            // Addresses of their own, so that no trial waits on the per-address limit.
            std::array<std::unique_ptr<RawConnection>, 2> peers;
            for (int i = 0; i < 2; ++i) {
                // Trial t uses 127.0.1.(2t+1) and 127.0.1.(2t+2), so trial 29 ends at .59 and .60
                // and no address is used twice.
                peers[i] = std::make_unique<RawConnection>(
                    portOf(session), QHostAddress(QStringLiteral("127.0.1.%1").arg(2 * trial + i + 1)));
                QVERIFY(peers[i]->isConnected());
            }
            // Both requests are with the system before the server (on this thread) reads
            // either of them.
            for (int i = 0; i < 2; ++i)
                peers[i]->write(QByteArray(requests[i]).replace("%1", rawTarget(session)));
            // runEventsUntil rather than QTRY, so the condition is checked after every round of
            // events.
            QVERIFY(runEventsUntil([&] { return peers[0]->isClosed() && peers[1]->isClosed(); }));
            for (int i = 0; i < 2; ++i) {
                const RawResult result = peers[i]->waitForClose();
                QVERIFY(result.closedByServer);
                const ResponseStream stream = readResponses(result.response);
                // Exactly one response, with the expected status, nothing after it, and the
                // expected body unless none is given.
                const bool once = stream.statuses == QList<int>{statuses[i]} && stream.rest.isEmpty() &&
                                  (answers[i].isEmpty() || stream.bodies.first() == answers[i]);
                // Only the first bad response is kept, with line ends made visible, for the
                // failure message.
                if (!once && ++misanswered == 1)
                    first =
                        QString::fromLatin1(result.response).replace(QLatin1String("\r\n"), QLatin1String("\\r\\n"));
            }
        }
        QVERIFY2(misanswered == 0, qPrintable(QStringLiteral("%1 of %2 connections not answered exactly once; "
                                                             "the first received: %3")
                                                  .arg(misanswered)
                                                  .arg(2 * trials)
                                                  .arg(first)));
        // The refusals leave the download session open and able to serve.
        QVERIFY(!session.isClosed());
        Client client;
        QCOMPARE(client.send("GET", loopbackUrl(session, session.payload().token)).status, 200);
    }

    void idleConnectionsAreClosed()
    {
        // Idle time-out of 1 s. A connection that never sends and one stopped mid-head must both
        // be closed within 8 s, and the session must survive.
        DeviceMigrationService::setServerLimits({.idleTimeoutSeconds = 1});
        const auto session = DeviceMigrationService::startUploadSession(DataImportMode::merge, {}, {});
        RawConnection silent(portOf(session));
        RawConnection halfway(portOf(session));
        halfway.write("POST " + rawTarget(session) + " HTTP/1.1\r\nHost: 1");
        QVERIFY(silent.waitForClose(8000).closedByServer);
        QVERIFY(halfway.waitForClose(8000).closedByServer);
        QVERIFY(!session.isClosed());
    }

    // Connections beyond the limit wait, unserved, while requests under way hold their
    // places.
    void connectionLimit()
    {
        // Two slots. The first two connections announce 1000 bytes and never send them, so they
        // hold their slots. The third's complete upload waits unread until both are aborted, then
        // gets 200 and closes the session.
        DeviceMigrationService::setServerLimits({.maxConnections = 2});
        const auto session = DeviceMigrationService::startUploadSession(DataImportMode::merge, {}, {});
        const QByteArray head = "POST " + rawTarget(session) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        RawConnection first(portOf(session));
        first.write(head + "Content-Length: 1000\r\n\r\n");
        RawConnection second(portOf(session));
        second.write(head + "Content-Length: 1000\r\n\r\n");
        RawConnection third(portOf(session));
        const QByteArray snapshot = bookSnapshot(QStringLiteral("第三"));
        third.write(head + "Content-Length: " + QByteArray::number(snapshot.size()) + "\r\n\r\n" + snapshot);
        // Rounds enough for a connection with room to be accepted, read and answered.
        QVERIFY(waitForQueuedEvents(5));
        QVERIFY(third.received().isEmpty());
        QVERIFY(first.isConnected());
        QVERIFY(second.isConnected());

        first.close();
        second.close();
        QCOMPARE(third.waitForClose().status(), 200);
        QTRY_VERIFY(session.isClosed());
    }

    // Idle peers from many addresses, each holding every slot its address may, can't
    // lock out a peer from a new address: the idle heads make room.
    void newAddressIsServedWhenIdlePeersFillEverySlot()
    {
        // Five addresses with four idle connections each make 20, more than the 16 slots, while
        // the time-outs are 60 s. The peer on a sixth address must still be served within 10 s.
        DeviceMigrationService::setServerLimits(
            {.maxConnections = 16, .maxConnectionsPerAddress = 4, .idleTimeoutSeconds = 60, .headDeadlineSeconds = 60});
        const auto session = DeviceMigrationService::startDownloadSession();
        std::vector<std::unique_ptr<RawConnection>> idle;
        for (int address = 2; address <= 6; ++address) {
            for (int i = 0; i < 4; ++i) {
                idle.push_back(std::make_unique<RawConnection>(
                    portOf(session), QHostAddress(QStringLiteral("127.0.0.%1").arg(address))));
                // A head cut off in the middle of the request line.
                idle.back()->write("GET /Tarnu-migration?tok");
            }
        }
        RawConnection peer(portOf(session), QHostAddress(QStringLiteral("127.0.0.7")));
        peer.write("GET " + rawTarget(session) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        // Long before any idle peer's time-out.
        QCOMPARE(peer.waitForClose(10000).status(), 200);
    }

    // Peers on 150 other addresses, each holding every connection its address may with a
    // head it never finishes and opening another whenever one is dropped, can't keep the
    // real peer out: its upload is answered within seconds, long before any time-out.
    void realPeerIsServedThroughAFloodFromManyAddresses()
    {
        // Default limits; flood is 150 addresses times the default per-address share.
        const HttpServerLimits limits;
        const int addresses = 150;
        const int flood = addresses * int(limits.maxConnectionsPerAddress);
        // Each flood connection holds a socket at both ends inside this one process. Four
        // descriptors per connection plus 256 leave spare room beyond those two ends.
        if (!raiseOpenFileLimit(rlim_t(4 * flood + 256)))
            QSKIP("this process may not hold enough sockets for the flood");
        Callbacks callbacks;
        const auto session = DeviceMigrationService::startUploadSession(DataImportMode::merge, callbacks.onCompleted(),
                                                                        callbacks.onError());
        const QByteArray partialHead = "POST " + rawTarget(session) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
        std::vector<std::unique_ptr<Squatter>> squatters;
        for (int address = 2; address < 2 + addresses; ++address) {
            const QHostAddress source(QStringLiteral("127.0.0.%1").arg(address));
            for (quint32 i = 0; i < limits.maxConnectionsPerAddress; ++i)
                squatters.push_back(std::make_unique<Squatter>(portOf(session), source, partialHead));
        }
        const auto connected = [&] {
            return std::count_if(squatters.begin(), squatters.end(), [](const auto &s) { return s->isConnected(); });
        };
        // Waits up to 30 s for every squatter to hold a connection at the same time, before the
        // real peer starts.
        QTRY_COMPARE_WITH_TIMEOUT(connected(), qsizetype(flood), 30000);

        const QByteArray snapshot = bookSnapshot(QStringLiteral("穿过洪水"));
        QElapsedTimer elapsed;
        elapsed.start();
        RawConnection peer(portOf(session));
        peer.write("POST " + rawTarget(session) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                   QByteArray::number(snapshot.size()) + "\r\n\r\n" + snapshot);
        // About 2.5 s on an idle machine (the figure printed below); the wait is ten times
        // that, so a loaded machine can't fail it.
        QTRY_VERIFY_WITH_TIMEOUT(!peer.received().isEmpty(), 25000);
        // The time from just before the peer connects to its first received bytes, and the
        // squatters' connection count, are printed for the record.
        const qint64 servedAfter = elapsed.elapsed();
        int opened = 0;
        for (const auto &squatter : squatters)
            opened += squatter->connections();
        qInfo("real peer answered after %lld ms; %d flood connections opened from %d addresses", servedAfter, opened,
              addresses);
        // The upload is answered 200 and imported despite the flood.
        QCOMPARE(peer.waitForClose().status(), 200);
        QCOMPARE(bookNames(db()), (QStringList{"日常", "穿过洪水"}));
        QTRY_COMPARE(callbacks.completed, 1);
        // Destroying the squatters stops their reconnects, since each sets m_stopped before
        // aborting.
        squatters.clear();
    }

    // Idle connections from one address take only that address's share of the slots: a
    // peer on another address is still served.
    void perAddressLimit()
    {
        DeviceMigrationService::setServerLimits({.maxConnectionsPerAddress = 3});
        const auto session = DeviceMigrationService::startDownloadSession();
        std::vector<std::unique_ptr<RawConnection>> idle;
        for (int i = 0; i < 5; ++i)
            idle.push_back(std::make_unique<RawConnection>(portOf(session)));
        // The ones past the limit are turned away at once.
        QTRY_COMPARE(std::count_if(idle.begin(), idle.end(), [](const auto &c) { return c->isConnected(); }), 3);
        RawConnection peer(portOf(session), QHostAddress(QStringLiteral("127.0.0.2")));
        QVERIFY(peer.isConnected());
        peer.write("GET " + rawTarget(session) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        QCOMPARE(peer.waitForClose(5000).status(), 200);
    }

    // A peer that keeps trickling its headers is dropped at the head deadline, though it
    // is never idle long enough for the idle time-out.
    void slowHeadsAreDroppedAtTheDeadline()
    {
        // Head deadline of 1 s against an idle time-out of 30 s.
        DeviceMigrationService::setServerLimits({.idleTimeoutSeconds = 30, .headDeadlineSeconds = 1});
        const auto session = DeviceMigrationService::startDownloadSession();
        RawConnection slow(portOf(session));
        QElapsedTimer elapsed;
        elapsed.start();
        const QByteArray head = "GET " + rawTarget(session) + " HTTP/1.1\r\nX-Slow: ";
        int sent = 0;
        // A byte every 100 ms: never idle, never done.
        QTimer trickle;
        QObject::connect(&trickle, &QTimer::timeout, [&] {
            // Once the head text runs out, the trickle keeps lengthening the X-Slow value, so the
            // head never ends.
            slow.write(sent < head.size() ? head.mid(sent, 1) : QByteArray("a"));
            ++sent;
        });
        trickle.start(100);
        QTRY_VERIFY_WITH_TIMEOUT(!slow.isConnected(), 10000);
        trickle.stop();
        // Dropped before 3 s have passed, and with no answer.
        QVERIFY2(elapsed.elapsed() < 3000, "the connection outlived its head deadline");
        QVERIFY(slow.received().isEmpty());
        // The session still serves a real peer.
        Client client;
        QCOMPARE(client.send("GET", loopbackUrl(session, session.payload().token)).status, 200);
    }

    // A peer holding the token that trickles its body is dropped when the request's
    // deadline (a floor plus the announced length at the slowest accepted rate) passes,
    // though it is never idle for the idle time-out.
    void slowBodiesAreDroppedAtTheDeadline_data()
    {
        // One row announces 100000 bytes; the other sends a chunked body one byte per chunk.
        QTest::addColumn<QByteArray>("framing");
        QTest::addColumn<QByteArray>("byte");
        QTest::newRow("announced-length") << QByteArray("Content-Length: 100000\r\n") << QByteArray("{");
        QTest::newRow("chunked") << QByteArray("Transfer-Encoding: chunked\r\n") << QByteArray("1\r\n{\r\n");
    }
    void slowBodiesAreDroppedAtTheDeadline()
    {
        QFETCH(QByteArray, framing);
        QFETCH(QByteArray, byte);
        // Request deadline floor of 1 s, slowest accepted rate of 100000 bytes a second, and an
        // idle time-out far off at 30 s.
        DeviceMigrationService::setServerLimits(
            {.idleTimeoutSeconds = 30, .requestDeadlineSeconds = 1, .minBytesPerSecond = 100 * 1000});
        Callbacks callbacks;
        const auto session = DeviceMigrationService::startUploadSession(DataImportMode::merge, callbacks.onCompleted(),
                                                                        callbacks.onError());
        RawConnection slow(portOf(session));
        QElapsedTimer elapsed;
        elapsed.start();
        slow.write("POST " + rawTarget(session) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + framing + "\r\n");
        // A byte every 100 ms: never idle, never done.
        QTimer trickle;
        QObject::connect(&trickle, &QTimer::timeout, [&] { slow.write(byte); });
        trickle.start(100);
        QTRY_VERIFY_WITH_TIMEOUT(!slow.isConnected(), 10000);
        trickle.stop();
        // 1 s, plus 1 s for an announced 100000 bytes at 100000 bytes a second.
        QVERIFY2(elapsed.elapsed() >= 1000, "dropped before its deadline");
        QVERIFY2(elapsed.elapsed() < 4500, "the connection outlived its request deadline");
        // A dropped slow body is not reported to the screen, and the session stays open.
        QVERIFY(callbacks.errors.isEmpty());
        QVERIFY(!session.isClosed());
        // The session still takes a real upload.
        Client client;
        QCOMPARE(client.send("POST", loopbackUrl(session, session.payload().token), bookSnapshot(QStringLiteral("快")))
                     .status,
                 200);
    }

    // A chunked body that passes the cap is refused there, however much more the peer
    // has to send, and the server's memory stays under the cap plus a small constant.
    void chunkedBodyIsRefusedAtTheCap()
    {
        // A 32 MiB cap. The writer sends 64 KiB chunks, keeping less than 256 KiB queued, until
        // the server answers or drops the connection, or until four times the cap (128 MiB) has
        // gone out.
        constexpr qint64 cap = 32 * 1024 * 1024;
        DeviceMigrationService::setServerLimits({.maxBodyBytes = cap});
        const auto session = DeviceMigrationService::startUploadSession(DataImportMode::merge, {}, {});
        RawConnection chunked(portOf(session));
        chunked.write("POST " + rawTarget(session) +
                      " HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n");
        const QByteArray chunk = QByteArray::number(64 * 1024, 16) + "\r\n" + QByteArray(64 * 1024, 'x') + "\r\n";
        qint64 written = 0;
        RawResult result;
        const qint64 growth = peakGrowthDuring([&] {
            // Endless, as far as the peer is concerned; a little ahead of the socket only.
            while (written < 4 * cap && chunked.isConnected() && chunked.received().isEmpty()) {
                if (chunked.pending() < 256 * 1024) {
                    chunked.write(chunk);
                    written += chunk.size();
                    continue;
                }
                (void)QTest::qWaitFor([&] { return chunked.pending() < 256 * 1024 || !chunked.isConnected(); }, 5000);
            }
            result = chunked.waitForClose();
        });
        qInfo("sent %lld bytes, peak resident growth %lld bytes for a %lld-byte cap", written, growth, cap);
        QVERIFY(result.closedByServer);
        QCOMPARE(result.status(), 413);
        // What the peer got to send: the cap, and what the two sockets buffer on the way.
        QVERIFY2(written <= cap + 16 * 1024 * 1024, qPrintable(QStringLiteral("sent %1 bytes").arg(written)));
        // A negative growth figure is not checked.
        if (growth >= 0)
            QVERIFY2(growth <= cap + 16 * 1024 * 1024, qPrintable(QStringLiteral("grew by %1 bytes").arg(growth)));
        QVERIFY(!session.isClosed());
    }

    // Two uploads at once: one is imported, the other is refused and imports nothing.
    void concurrentUploads()
    {
        // Both requests start before either finishes. Exactly one gets 200; the other may get 409
        // or 410, or find the server gone, depending on how far the first had got. Two book names
        // means one upload was imported, not both.
        Callbacks callbacks;
        const auto session = DeviceMigrationService::startUploadSession(DataImportMode::merge, callbacks.onCompleted(),
                                                                        callbacks.onError());
        Client client;
        const QUrl url = loopbackUrl(session, session.payload().token);
        QNetworkReply *a = client.start("POST", url, bookSnapshot(QStringLiteral("A")));
        QNetworkReply *b = client.start("POST", url, bookSnapshot(QStringLiteral("B")));
        const HttpResult first = Client::finish(a);
        const HttpResult second = Client::finish(b);
        const QList<int> statuses{first.status, second.status};
        QCOMPARE(statuses.count(200), 1);
        const HttpResult &other = first.status == 200 ? second : first;
        QVERIFY2(other.status == 409 || other.status == 410 || other.error == QNetworkReply::ConnectionRefusedError ||
                     other.error == QNetworkReply::RemoteHostClosedError,
                 qPrintable(QString::number(other.status)));
        QCOMPARE(bookNames(db()).size(), 2);
        QTRY_COMPARE(callbacks.completed, 1);
    }

    // While an import runs, a second valid upload is answered 409 and imports nothing.
    void uploadDuringAnImportIsRefused()
    {
        // The listener fires during the first import. The guard makes the probe run only once,
        // since its own waiting can fire the listener again.
        Callbacks callbacks;
        const auto session = DeviceMigrationService::startUploadSession(DataImportMode::merge, callbacks.onCompleted(),
                                                                        callbacks.onError());
        RawResult during;
        // The counters are raised inside the import: the moment to knock again.
        const auto probe = AccountingEvents::changes().addListener([&] {
            if (!during.response.isEmpty())
                return;
            const QByteArray body = bookSnapshot(QStringLiteral("second"));
            RawConnection connection(portOf(session));
            connection.write("POST " + rawTarget(session) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                             QByteArray::number(body.size()) + "\r\n\r\n" + body);
            // waitForClose runs the event loop inside the listener, so the server answers this
            // second request while the first import is still under way.
            during = connection.waitForClose();
        });
        Client client;
        const HttpResult first =
            client.send("POST", loopbackUrl(session, session.payload().token), bookSnapshot(QStringLiteral("first")));
        // Removed before the checks, so later changes in the test don't start another probe.
        ChangeCounter::removeListener(probe);
        QCOMPARE(first.status, 200);
        QCOMPARE(during.status(), 409);
        QCOMPARE(during.body(), errorJson(QStringLiteral("Another migration import is in progress.")));
        QCOMPARE(bookNames(db()), (QStringList{"日常", "first"}));
        QTRY_COMPARE(callbacks.completed, 1);
    }

    // The receiving screen cancels the import while it writes: rolled back, the peer is
    // answered that it was cancelled, the session stays open and takes the next upload.
    void cancelledImportIsAnsweredAndChangesNothing()
    {
        // Overwrite mode, with 40000 rows so the import has enough work to be held part-way.
        // cancelImport returns true while an import runs and false when none does.
        Callbacks callbacks;
        QList<UploadImportEvent> events;
        const auto session = DeviceMigrationService::startUploadSession(
            DataImportMode::overwrite, callbacks.onCompleted(), callbacks.onError(), {},
            [&](UploadImportEvent event) { events.append(event); });
        SqlRows books;
        for (int i = 1; i <= 40000; ++i)
            books.append(bookRow(i, QStringLiteral("book %1").arg(i)));
        const QByteArray snapshot = snapshotDocument({{QStringLiteral("account_books"), books}}).toJson();
        Client client;
        const QUrl url = loopbackUrl(session, session.payload().token);
        HttpResult cancelled;
        {
            // Cancelled while the import is held part-way.
            ImportGate gate;
            QNetworkReply *reply = client.start("POST", url, snapshot);
            QTRY_VERIFY_WITH_TIMEOUT(gate.isHolding(), 60000);
            QVERIFY(session.cancelImport());
            gate.release();
            cancelled = Client::finish(reply);
        }
        // The cancelled answer is a 400 whose JSON carries "cancelled": true beside the error.
        QCOMPARE(cancelled.status, 400);
        QCOMPARE(cancelled.body,
                 QByteArray(R"({"error":"The import was cancelled on the receiving device.","cancelled":true})"));
        // The screen heard of the import as it began, before any row was written.
        QCOMPARE(events, (QList<UploadImportEvent>{UploadImportEvent::started, UploadImportEvent::cancelled}));
        QCOMPARE(bookNames(db()), QStringList{"日常"});
        QVERIFY(callbacks.errors.isEmpty());
        QCOMPARE(callbacks.completed, 0);
        QVERIFY(!session.isClosed());
        // Nothing is running now, so a cancel is refused.
        QVERIFY(!session.cancelImport());

        // The next upload is imported; past its commit's start a cancel is refused.
        events.clear();
        const HttpResult accepted = client.send("POST", url, bookSnapshot(QStringLiteral("平板")));
        QCOMPARE(accepted.status, 200);
        QCOMPARE(bookNames(db()), QStringList{"平板"});
        QTRY_COMPARE(callbacks.completed, 1);
        // A committed import reports started, then committing.
        QCOMPARE(events, (QList<UploadImportEvent>{UploadImportEvent::started, UploadImportEvent::committing}));
    }

    // A sender whose whole upload the host holds, unanswered, can still stop: nothing
    // has confirmed it. The stop is told apart, since the host may import what it has.
    void peerCanCancelUntilTheHostAnswers()
    {
        // The host has the whole body and the peer is waiting for the answer. Cancelling now ends
        // the exchange as cancelled, with cancelledAfterSending marking that the data had gone
        // out.
        SilentHost host;
        const auto peer = DeviceMigrationPeer::create();
        auto outcome = std::make_shared<PeerOutcome>();
        DeviceMigrationPeer::ProgressCallback onProgress = [outcome](const MigrationPeerProgress &progress) {
            outcome->phases.append(progress.phase);
        };
        QCoro::Task<> exchange = runPeer(peer, host.payload(), onProgress, outcome);
        QTRY_VERIFY_WITH_TIMEOUT(host.holdsTheBody() && outcome->phases.contains(MigrationPeerProgress::awaitingHost),
                                 30000);
        QVERIFY(!outcome->done);
        QVERIFY(peer->canCancel());
        QVERIFY(peer->cancel());
        QTRY_VERIFY_WITH_TIMEOUT(outcome->done, 30000);
        QCOMPARE(outcome->failure, MigrationPeerFailure::cancelled);
        QVERIFY(peer->cancelledAfterSending());
    }

    // The wait for a silent host's answer ends by its own deadline, however far off the
    // whole transfer's is.
    void peerAnswerWaitHasItsOwnDeadline()
    {
        SilentHost host;
        DeviceMigrationPeer::Options options;
        // 300 ms for the answer. The wait must end as timedOut, not as a cancel after sending.
        options.answerTimeoutMs = 300;
        const auto peer = DeviceMigrationPeer::create(options);
        auto outcome = std::make_shared<PeerOutcome>();
        DeviceMigrationPeer::ProgressCallback onProgress = [outcome](const MigrationPeerProgress &progress) {
            outcome->phases.append(progress.phase);
        };
        QCoro::Task<> exchange = runPeer(peer, host.payload(), onProgress, outcome);
        QTRY_VERIFY_WITH_TIMEOUT(outcome->done, 30000);
        QCOMPARE(outcome->failure, MigrationPeerFailure::timedOut);
        QVERIFY(outcome->phases.contains(MigrationPeerProgress::awaitingHost));
        QVERIFY(!peer->cancelledAfterSending());
    }

    // A peer that stops waiting while its upload is imported (its user cancelled) never
    // hears the answer: the import is rolled back, the screen hears it was cancelled, and
    // the session still takes the next upload.
    void peerLeavingDuringTheImportRollsItBack()
    {
        // The peer aborts its connection while the import is held. The log line shows the server
        // took that as a cancel before the import is released.
        Callbacks callbacks;
        QList<UploadImportEvent> events;
        const auto session = DeviceMigrationService::startUploadSession(
            DataImportMode::overwrite, callbacks.onCompleted(), callbacks.onError(), {},
            [&](UploadImportEvent event) { events.append(event); });
        SqlRows books;
        for (int i = 1; i <= 40000; ++i)
            books.append(bookRow(i, QStringLiteral("book %1").arg(i)));
        const QByteArray snapshot = snapshotDocument({{QStringLiteral("account_books"), books}}).toJson();
        {
            LogCapture capture;
            ImportGate gate;
            RawConnection connection(portOf(session));
            connection.write("POST " + rawTarget(session) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                             QByteArray::number(snapshot.size()) + "\r\n\r\n" + snapshot);
            QTRY_VERIFY_WITH_TIMEOUT(gate.isHolding(), 60000);
            connection.close();
            QTRY_VERIFY_WITH_TIMEOUT(
                capture.lines().contains(QStringLiteral("[Migration] Server(upload) peer left, import cancelled")),
                30000);
            gate.release();
            // Both events, started and cancelled, may take a while to arrive after the release.
            QTRY_COMPARE_WITH_TIMEOUT(events.size(), 2, 60000);
        }
        QCOMPARE(events, (QList<UploadImportEvent>{UploadImportEvent::started, UploadImportEvent::cancelled}));
        QCOMPARE(bookNames(db()), QStringList{"日常"});
        QVERIFY(callbacks.errors.isEmpty());
        QCOMPARE(callbacks.completed, 0);
        QVERIFY(!session.isClosed());

        Client client;
        QCOMPARE(
            client.send("POST", loopbackUrl(session, session.payload().token), bookSnapshot(QStringLiteral("平板")))
                .status,
            200);
        QCOMPARE(bookNames(db()), QStringList{"平板"});
        QTRY_COMPARE(callbacks.completed, 1);
    }

    // A peer that keeps its connection open while its upload is imported is answered:
    // only a closed connection reads as a peer gone.
    void peerThatWaitsIsAnswered()
    {
        // The gate holds the import through five rounds of events while the connection stays open.
        // When the gate's scope ends, the import commits and the answer arrives.
        Callbacks callbacks;
        QList<UploadImportEvent> events;
        const auto session = DeviceMigrationService::startUploadSession(
            DataImportMode::overwrite, callbacks.onCompleted(), callbacks.onError(), {},
            [&](UploadImportEvent event) { events.append(event); });
        SqlRows books;
        for (int i = 1; i <= 40000; ++i)
            books.append(bookRow(i, QStringLiteral("book %1").arg(i)));
        const QByteArray snapshot = snapshotDocument({{QStringLiteral("account_books"), books}}).toJson();
        RawConnection connection(portOf(session));
        {
            ImportGate gate;
            connection.write("POST " + rawTarget(session) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                             QByteArray::number(snapshot.size()) + "\r\n\r\n" + snapshot);
            QTRY_VERIFY_WITH_TIMEOUT(gate.isHolding(), 60000);
            QVERIFY(waitForQueuedEvents(5));
        }
        const RawResult result = connection.waitForClose(60000);
        QCOMPARE(result.status(), 200);
        QCOMPARE(events, (QList<UploadImportEvent>{UploadImportEvent::started, UploadImportEvent::committing}));
        // Overwrite left only the 40000 uploaded books.
        QCOMPARE(bookNames(db()).size(), 40000);
        QTRY_COMPARE(callbacks.completed, 1);
    }

    void roundTrip_data()
    {
        QTest::addColumn<DataImportMode>("mode");
        QTest::newRow("merge") << DataImportMode::merge;
        QTest::newRow("overwrite") << DataImportMode::overwrite;
    }

    // One file serves its data, another fetches it over HTTP and imports it.
    void roundTrip()
    {
        // The download session's body is imported into a second database in a subfolder of the
        // temp directory, which already has its own book with id 1. Overwrite must make every
        // snapshot table equal to the source. Merge must keep both books, match row counts in the
        // other tables, and leave no broken foreign keys.
        QFETCH(DataImportMode, mode);
        const QStringList tables = DataSnapshotService::tables();
        const TableRows source = db().exportTables(tables);
        const auto session = DeviceMigrationService::startDownloadSession();
        Client client;
        const HttpResult fetched = client.send("GET", loopbackUrl(session, session.payload().token));
        QCOMPARE(fetched.status, 200);

        auto connection = openAppDatabase(m_temp->directory() + QStringLiteral("/other/compound_interest.db"));
        SqliteAppDatabase other(*connection, true);
        other.insert(QStringLiteral("account_books"), bookRow(1, QStringLiteral("其他设备")));
        DataSnapshotService(other).importSnapshotJson(fetched.body, mode);

        const TableRows received = other.exportTables(tables);
        if (mode == DataImportMode::overwrite) {
            for (const auto &table : tables)
                QVERIFY2(received.value(table) == source.value(table), qPrintable(table));
        } else {
            QCOMPARE(bookNames(other), (QStringList{"其他设备", "日常"}));
            for (const auto &table : tables) {
                if (table == QLatin1String("preferences") || table == QLatin1String("bill_categories"))
                    QCOMPARE(received.value(table).size(), source.value(table).size());
                else if (table != QLatin1String("account_books"))
                    QVERIFY2(received.value(table).size() == source.value(table).size(), qPrintable(table));
            }
            // An empty foreign_key_check result means no row points at a missing parent.
            QVERIFY(other.rawQuery(QStringLiteral("PRAGMA foreign_key_check")).isEmpty());
        }
    }

    // And the other way round: this device receives another file's snapshot by upload.
    void uploadFromAnotherFile()
    {
        // The other database has one book and one bill; overwrite must make every snapshot table
        // here equal to it.
        auto connection = openAppDatabase(m_temp->directory() + QStringLiteral("/other/compound_interest.db"));
        SqliteAppDatabase other(*connection, true);
        other.insert(QStringLiteral("account_books"), bookRow(1, QStringLiteral("笔记本")));
        other.insert(QStringLiteral("bill_records"), billRow(1, 1, -2, 99.99));
        const QByteArray snapshot = DataSnapshotService(other).exportSnapshotJson();

        Callbacks callbacks;
        const auto session = DeviceMigrationService::startUploadSession(DataImportMode::overwrite,
                                                                        callbacks.onCompleted(), callbacks.onError());
        Client client;
        QCOMPARE(client.send("POST", loopbackUrl(session, session.payload().token), snapshot).status, 200);
        const QStringList tables = DataSnapshotService::tables();
        const TableRows here = db().exportTables(tables);
        const TableRows there = other.exportTables(tables);
        for (const auto &table : tables)
            QVERIFY2(here.value(table) == there.value(table), qPrintable(table));
        // What the snapshot does not carry stays.
        QCOMPARE(db().query(QStringLiteral("training_plans")).size(), 1);
    }

    // The log names method and path, never the token or a query.
    void tokenNeverReachesTheLog()
    {
        // The exchanges give the log one line of each kind: a GET refused on an upload session, a
        // body of the wrong type, a path containing a line break, a successful import and a served
        // download.
        QString token;
        QStringList lines;
        {
            LogCapture capture;
            Callbacks callbacks;
            const auto session = DeviceMigrationService::startUploadSession(
                DataImportMode::merge, callbacks.onCompleted(), callbacks.onError());
            token = session.payload().token;
            Client client;
            client.send("GET", loopbackUrl(session, token));
            client.send("POST", loopbackUrl(session, token), "{}");
            client.send("POST", loopbackUrl(session, token, QStringLiteral("/x\n[Migration] forged")), "{}");
            client.send("POST", loopbackUrl(session, token), bookSnapshot(QStringLiteral("logged")));
            QTRY_COMPARE(callbacks.completed, 1);
            const auto download = DeviceMigrationService::startDownloadSession();
            client.send("GET", loopbackUrl(download, download.payload().token));
            QTRY_VERIFY(download.isClosed());
            lines = capture.lines();
        }
        QVERIFY(lines.contains(QStringLiteral("[Migration] Server(upload) received: POST /Tarnu-migration")));
        QVERIFY(lines.contains(QStringLiteral("[Migration] Server(upload) rejecting: invalid request")));
        QVERIFY(lines.contains(QStringLiteral("[Migration] Server(upload) error: Unsupported snapshot type")));
        QVERIFY(lines.contains(QStringLiteral("[Migration] Server(upload) import OK")));
        QVERIFY(lines.contains(QStringLiteral("[Migration] Server(download) response sent, closing")));
        // A path with a line break cannot forge a log line.
        QVERIFY(lines.contains(QStringLiteral("[Migration] Server(upload) received: POST /x?[Migration] forged")));
        for (const auto &line : lines) {
            QVERIFY2(!line.contains(token), qPrintable(line));
            QVERIFY2(!line.contains(QLatin1String("token=")) && !line.contains(QLatin1String("?token")),
                     qPrintable(line));
        }
    }

    // The screen may close the session from its callbacks, or while an import runs.
    void closedFromInsideTheExchange()
    {
        // Default-constructed first so the callbacks can capture it by reference and close it; the
        // assignment then gives it the running session.
        DeviceMigrationHostSession session;
        QStringList errors;
        int completed = 0;
        session = DeviceMigrationService::startUploadSession(
            DataImportMode::merge,
            [&] {
                ++completed;
                session.close();
            },
            [&](const QString &error) {
                errors.append(error);
                session.close();
            });
        Client client;
        const QUrl url = loopbackUrl(session, session.payload().token);
        const HttpResult failed = client.send("POST", url, "{}");
        // The error callback closes the session as the answer goes out, so the client may see the
        // 400 or a broken connection.
        QVERIFY(failed.status == 400 || failed.error != QNetworkReply::NoError);
        QCOMPARE(errors, QStringList{"Unsupported snapshot type"});
        QTRY_VERIFY(session.isClosed());
        // Runs posted deletions before checking that the port no longer accepts connections.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(client.send("POST", url, bookSnapshot(QStringLiteral("late"))).error,
                 QNetworkReply::ConnectionRefusedError);
        QCOMPARE(completed, 0);

        // Closed while the import is running: the import stands, the peer hears nothing more.
        const auto running = DeviceMigrationService::startUploadSession(DataImportMode::merge, {}, {});
        // The listener closes the session during its import. The import still commits, and the
        // peer gets an error instead of an answer.
        const auto closer = AccountingEvents::changes().addListener([&] { running.close(); });
        const HttpResult cut = client.send("POST", loopbackUrl(running, running.payload().token),
                                           bookSnapshot(QStringLiteral("while closing")));
        ChangeCounter::removeListener(closer);
        QVERIFY(cut.error != QNetworkReply::NoError);
        QVERIFY(running.isClosed());
        QCOMPARE(bookNames(db()), (QStringList{"日常", "while closing"}));
    }

    // A second close does nothing, and a closed download accepts no more connections.
    void closeIsSafeTwiceAndStopsServing()
    {
        const auto session = DeviceMigrationService::startDownloadSession();
        const QUrl url = loopbackUrl(session, session.payload().token);
        session.close();
        session.close();
        QVERIFY(session.isClosed());
        Client client;
        QCOMPARE(client.send("GET", url).error, QNetworkReply::ConnectionRefusedError);
    }

    // A session whose screen is already gone closes at once; one whose screen goes later
    // closes then.
    void boundToItsScreen()
    {
        // A null QPointer counts as a screen already gone.
        const auto late = DeviceMigrationService::startDownloadSession();
        late.bindToScreen(QPointer<QObject>());
        QVERIFY(late.isClosed());

        auto screen = std::make_unique<QObject>();
        const auto session = DeviceMigrationService::startDownloadSession();
        session.bindToScreen(screen.get());
        QVERIFY(!session.isClosed());
        const QUrl url = loopbackUrl(session, session.payload().token);
        // Checked straight after the reset with no events run, so the close happens when the
        // screen is destroyed.
        screen.reset();
        QVERIFY(session.isClosed());
        Client client;
        QCOMPARE(client.send("GET", url).error, QNetworkReply::ConnectionRefusedError);
    }

    // Dropping every handle stops the server: nothing keeps listening unowned.
    void lastHandleStopsTheServer()
    {
        // The only handle goes out of scope; once posted deletions run, nothing is listening on
        // the port.
        QUrl url;
        {
            const auto session = DeviceMigrationService::startDownloadSession();
            url = loopbackUrl(session, session.payload().token);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Client client;
        QCOMPARE(client.send("GET", url).error, QNetworkReply::ConnectionRefusedError);
    }

    void downloadStartFailsWhenTheExportFails()
    {
        // SQLite reads 1e999 as infinity, which JSON can't express, so the export, and with it the
        // session start, must throw.
        db().execute(QStringLiteral("UPDATE bill_records SET amount = 1e999 WHERE id = 1"));
        QVERIFY_THROWS_EXCEPTION(SnapshotFormatError, DeviceMigrationService::startDownloadSession());
    }

    void bindFailureIsReported()
    {
        // The occupant takes a free port on all IPv4 addresses. Listening there again must throw
        // and leave the server not listening.
        QTcpServer occupant;
        QVERIFY(occupant.listen(QHostAddress::AnyIPv4));
        MigrationHttpServer server({}, [](const HttpRequestHead &) { return std::nullopt; }, {});
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 server.listen(QHostAddress(QHostAddress::AnyIPv4), occupant.serverPort()));
        QVERIFY(!server.isListening());
    }

    void payloadDescribesTheRunningServer()
    {
        // The clock is fixed so expiresAt can be checked exactly: the start time plus 600000 ms.
        ScopedClock clock(qint64(1712345678901));
        const auto session = DeviceMigrationService::startUploadSession(DataImportMode::merge, {}, {});
        const DeviceMigrationPayload payload = session.payload();
        QCOMPARE(payload.mode, DeviceMigrationMode::upload);
        QCOMPARE(payload.expiresAt, qint64(1712345678901 + 600000));
        QCOMPARE(payload.token.size(), 32);
        QVERIFY(payload.url.startsWith(QLatin1String("http://")));
        QVERIFY(payload.url.endsWith(QStringLiteral(":%1/Tarnu-migration").arg(portOf(session))));
        QVERIFY(portOf(session) > 0);
        // qrData is the payload's own toQrData text.
        QCOMPARE(session.qrData(), payload.toQrData());
        QVERIFY(!payload.deviceName.isEmpty());
    }
};

// The moc include is needed for the Q_OBJECT test class defined in this file.
QTEST_GUILESS_MAIN(TestMigrationServer)
#include "tst_migration_server.moc"
