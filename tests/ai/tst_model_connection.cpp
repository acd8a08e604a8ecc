#include "ai/model/model_connection.h"
#include "ai/model/secret_scrubber.h"
#include "support/echoed_key.h"
#include "support/fake_model_server.h"
#include "support/log_capture.h"
#include "support/model_call.h"
#include "support/process_memory.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QScopeGuard>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTest>

#include <tuple>

#include <zlib.h>

using namespace tarnu;
using namespace tarnu::test;

namespace {

const QString &kKey = kModelTestKey;
// Disguises of the key beyond case and zero-width characters (see echoedKey).
const QStringList kDisguises{QStringLiteral("sep-00AD"),  QStringLiteral("sep-180E"),  QStringLiteral("sep-2063"),
                             QStringLiteral("sep-034F"),  QStringLiteral("sep-E0020"), QStringLiteral("invisible-all"),
                             QStringLiteral("fullwidth"), QStringLiteral("percent"),   QStringLiteral("percent-some"),
                             QStringLiteral("disguised")};
// The body cap of the flood tests.
constexpr qsizetype kFloodCap = 2 * 1024 * 1024;

std::shared_ptr<ModelConnection> connectTo(const QUrl &baseUrl, const ModelConnectionOptions &options,
                                           const QString &key = kKey)
{
    return connectModel(baseUrl, options, key);
}

std::shared_ptr<ModelConnection> connectTo(const FakeModelServer &server, int idleTimeoutMs = 5000,
                                           const QString &key = kKey)
{
    return connectTo(server.baseUrl(), {.idleTimeoutMs = idleTimeoutMs}, key);
}

QList<LlmMessage> conversation()
{
    return modelTestConversation();
}

// A self-signed certificate for 127.0.0.1, and its key: a test server's, trusted by
// nothing unless a test adds it.
const char kTestCertificate[] = R"(-----BEGIN CERTIFICATE-----
MIIBkDCCATagAwIBAgIUROl6cO4MhtUr7CVXqPfj14QahzkwCgYIKoZIzj0EAwIw
FDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTI2MTIxNTIzMDMwN1oYDzIxMjYxMTIx
MjMwMzA3WjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjO
PQMBBwNCAAS6fXa6Afz2+vJDS/EpKfZ6aazLXtrry2DCy+z4eH2T4B3aSuJUaC+i
EuPerWd81tnkdCGqfSSn/sGzKqUZW3Gro2QwYjAdBgNVHQ4EFgQUPNb7WDNtsqW8
ahbSx5PIvExRgKEwHwYDVR0jBBgwFoAUPNb7WDNtsqW8ahbSx5PIvExRgKEwDwYD
VR0TAQH/BAUwAwEB/zAPBgNVHREECDAGhwR/AAABMAoGCCqGSM49BAMCA0gAMEUC
IFQAMfYpTx7bY1ZW0qekOpqjWBB5vgjoeuA1XpjBwHO/AiEAtE7NyHTyZmvKnzug
xDn1SruGYx8OdjCzzkRvKLjkOHM=
-----END CERTIFICATE-----
)";
const char kTestPrivateKey[] = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgkVVzkBBEYI1522eg
dhMaSIuThZA7OD5c0GC9uvpeq4WhRANCAAS6fXa6Afz2+vJDS/EpKfZ6aazLXtrr
y2DCy+z4eH2T4B3aSuJUaC+iEuPerWd81tnkdCGqfSSn/sGzKqUZW3Gr
-----END PRIVATE KEY-----
)";

// An https endpoint on 127.0.0.1 that answers every whole request with `reply` and
// counts what it decrypts.
class TlsModelServer
{
public:
    explicit TlsModelServer(QByteArray reply)
        : m_reply(std::move(reply))
    {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setLocalCertificate(QSslCertificate(QByteArray(kTestCertificate)));
        ssl.setPrivateKey(QSslKey(QByteArray(kTestPrivateKey), QSsl::Ec));
        m_server.setSslConfiguration(ssl);
        QObject::connect(&m_server, &QSslServer::startedEncryptionHandshake, &m_server, [this] { ++m_handshakes; });
        QObject::connect(&m_server, &QTcpServer::pendingConnectionAvailable, &m_server, [this] {
            while (auto *socket = qobject_cast<QSslSocket *>(m_server.nextPendingConnection())) {
                auto request = std::make_shared<QByteArray>();
                QObject::connect(socket, &QSslSocket::readyRead, socket, [this, socket, request] {
                    const QByteArray bytes = socket->readAll();
                    m_received += bytes.size();
                    request->append(bytes);
                    const qsizetype headEnd = request->indexOf("\r\n\r\n");
                    const qsizetype at = request->toLower().indexOf("content-length:");
                    if (headEnd < 0 || at < 0)
                        return;
                    const qsizetype length =
                        request->mid(at + 15, request->indexOf('\r', at) - at - 15).trimmed().toLongLong();
                    if (request->size() < headEnd + 4 + length)
                        return;
                    m_requestHead = request->left(headEnd);
                    socket->write(m_reply);
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    QUrl baseUrl() const { return QUrl(QStringLiteral("https://127.0.0.1:%1/v1").arg(m_server.serverPort())); }
    int handshakes() const { return m_handshakes; }
    qint64 received() const { return m_received; }
    QByteArray requestHead() const { return m_requestHead; }

private:
    QSslServer m_server;
    QByteArray m_reply;
    int m_handshakes = 0;
    qint64 m_received = 0;
    QByteArray m_requestHead;
};

// A compressed body of `expandsTo` newlines (blank lines to a stream, white space to
// JSON) as "gzip" or "deflate" (the zlib format), made of one deflated MiB repeated so
// that it is built without holding what it expands to.
QByteArray compressionBomb(const QByteArray &encoding, qint64 expandsTo)
{
    constexpr qint64 block = 1024 * 1024;
    const QByteArray fill(block, '\n');
    z_stream stream{};
    if (deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    QByteArray deflated(64 * 1024, Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(fill.constData()));
    stream.avail_in = uInt(fill.size());
    stream.next_out = reinterpret_cast<Bytef *>(deflated.data());
    stream.avail_out = uInt(deflated.size());
    // A full flush ends on a byte and refers to nothing before it: the blocks repeat.
    deflate(&stream, Z_FULL_FLUSH);
    deflated.resize(deflated.size() - qsizetype(stream.avail_out));
    deflateEnd(&stream);

    const qint64 count = expandsTo / block;
    uLong crc = crc32(0, nullptr, 0);
    uLong adler = adler32(0, nullptr, 0);
    const uLong blockCrc = crc32(crc, reinterpret_cast<const Bytef *>(fill.constData()), uInt(block));
    const uLong blockAdler = adler32(adler, reinterpret_cast<const Bytef *>(fill.constData()), uInt(block));
    QByteArray body;
    const bool gzip = encoding == "gzip";
    body += gzip ? QByteArray::fromHex("1f8b0800000000000003") : QByteArray::fromHex("78da");
    for (qint64 n = 0; n < count; ++n) {
        body += deflated;
        crc = crc32_combine(crc, blockCrc, z_off_t(block));
        adler = adler32_combine(adler, blockAdler, z_off_t(block));
    }
    body += QByteArray::fromHex("0300"); // the last block, empty
    const auto littleEndian = [](quint32 v) {
        const char bytes[]{char(v & 0xff), char((v >> 8) & 0xff), char((v >> 16) & 0xff), char(v >> 24)};
        return QByteArray(bytes, 4);
    };
    const auto bigEndian = [](quint32 v) {
        const char bytes[]{char(v >> 24), char((v >> 16) & 0xff), char((v >> 8) & 0xff), char(v & 0xff)};
        return QByteArray(bytes, 4);
    };
    body += gzip ? littleEndian(quint32(crc)) + littleEndian(quint32(expandsTo)) : bigEndian(quint32(adler));
    return body;
}

// Runs the call and waits for it to end, within `boundMs`; the outcome goes to
// `error` ("" for an answer) and `finished`.
QCoro::Task<void> watch(QCoro::Task<QString> task, QString *error, bool *finished)
{
    *error = co_await errorOf(std::move(task));
    *finished = true;
}

} // namespace

class TestModelConnection : public QObject
{
    Q_OBJECT

private slots:
    void jsonCallShape()
    {
        FakeModelServer server;
        server.enqueue(FakeModelServer::json(QStringLiteral("{\"intent\":\"chat\"}")));
        const auto connection = connectTo(server);
        QCOMPARE(QCoro::waitFor(connection->generateJson(conversation())), QStringLiteral("{\"intent\":\"chat\"}"));
        QCOMPARE(server.requests().size(), 1);
        const auto &request = server.requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QByteArray("/v1/chat/completions"));
        QCOMPARE(request.headers.value("authorization"), "Bearer " + kKey.toUtf8());
        QCOMPARE(request.body.keys(),
                 (QStringList{QStringLiteral("messages"), QStringLiteral("model"), QStringLiteral("response_format")}));
        QCOMPARE(request.body.value(QStringLiteral("model")).toString(), QStringLiteral("local-model"));
        QCOMPARE(
            request.body.value(QStringLiteral("response_format")).toObject().value(QStringLiteral("type")).toString(),
            QStringLiteral("json_object"));
        const QJsonArray messages = request.body.value(QStringLiteral("messages")).toArray();
        QCOMPARE(messages.size(), 4);
        QCOMPARE(messages.at(2).toObject().value(QStringLiteral("role")).toString(), QStringLiteral("assistant"));
        QCOMPARE(messages.at(1).toObject().value(QStringLiteral("content")).toString(), QStringLiteral("你好"));
        QVERIFY(request.rawBody.startsWith("{\"model\":"));
    }

    void streamCallShapeAndChunks()
    {
        FakeModelServer server;
        server.enqueue(
            FakeModelServer::sse({QStringLiteral("你"), QString(), QStringLiteral("好！"), QStringLiteral("😀")}, 10));
        const auto connection = connectTo(server);
        QStringList chunks;
        QCOMPARE(QCoro::waitFor(streamInto(connection, &chunks)), QStringLiteral("你好！😀"));
        QCOMPARE(chunks, (QStringList{QStringLiteral("你"), QStringLiteral("好！"), QStringLiteral("😀")}));
        const auto &body = server.requests().first().body;
        QCOMPARE(body.value(QStringLiteral("stream")).toBool(), true);
        QVERIFY(!body.contains(QStringLiteral("response_format")));
        QVERIFY(!body.contains(QStringLiteral("max_tokens")));
        QVERIFY(!body.contains(QStringLiteral("temperature")));
    }

    // A reply in chunks (the usual framing of a local model server) ends with its end
    // chunk, read under the read limit like the rest: a long answer, whose events and
    // characters cross the limit's 64 KiB steps, arrives whole, as does a short one,
    // streamed or as JSON, and as it does with a length or up to the connection's end.
    void validRepliesArriveWhole_data()
    {
        QTest::addColumn<bool>("stream");
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<bool>("onePiece"); // the whole stream in a single chunk
        QTest::addColumn<QStringList>("pieces");
        const QStringList shortAnswer{QStringLiteral("你好，"), QStringLiteral("记好了 😀")};
        QStringList longAnswer;
        qsizetype bytes = 0;
        for (int i = 0; bytes < 320 * 1024; ++i) {
            // Pieces of uneven length, so events and characters fall across the steps.
            const QString piece = QStringLiteral("第%1段：").arg(i) + QString(29 + (i * 37) % 211, QChar(u'账')) +
                                  QStringLiteral(" ok😀\n");
            longAnswer.append(piece);
            bytes += piece.toUtf8().size();
        }
        for (const bool stream : {false, true}) {
            for (const auto &[length, pieces] : {std::pair{"short", shortAnswer}, std::pair{"long", longAnswer}}) {
                for (const bool chunked : {false, true}) {
                    const QString name =
                        QStringLiteral("%1-%2-%3")
                            .arg(stream ? QStringLiteral("stream") : QStringLiteral("json"), QLatin1String(length),
                                 chunked  ? QStringLiteral("chunked")
                                 : stream ? QStringLiteral("until-close")
                                          : QStringLiteral("sized"));
                    QTest::newRow(qPrintable(name)) << stream << chunked << false << pieces;
                }
            }
        }
        QTest::newRow("stream-long-one-chunk") << true << true << true << longAnswer;
    }
    void validRepliesArriveWhole()
    {
        QFETCH(bool, stream);
        QFETCH(bool, chunked);
        QFETCH(bool, onePiece);
        QFETCH(QStringList, pieces);
        const QString text = pieces.join(QString());
        FakeModelServer::Reply reply = stream ? FakeModelServer::sse(pieces) : FakeModelServer::json(text);
        if (onePiece) {
            QByteArray all;
            for (const auto &piece : std::as_const(reply.pieces))
                all += piece.bytes;
            reply.pieces = {{all, 0}};
        }
        FakeModelServer server;
        server.enqueue(chunked ? FakeModelServer::chunked(reply) : reply);
        const auto connection = connectTo(server);
        QString answer;
        QStringList chunks;
        QCOMPARE(stream ? failureOf(streamInto(connection, &chunks), &answer)
                        : failureOf(connection->generateJson(conversation()), &answer),
                 QString());
        QCOMPARE(answer.size(), text.size());
        QCOMPARE(answer, text);
        if (stream)
            QCOMPARE(chunks.join(QString()), text);
    }

    // An answer of no text is still an answer: the caller decides what it means.
    void emptyAnswerIsAnAnswer()
    {
        FakeModelServer server;
        server.enqueue(FakeModelServer::json(QString()));
        server.enqueue(FakeModelServer::sse({QString()}));
        const auto connection = connectTo(server);
        QCOMPARE(failureOf(connection->generateJson(conversation())), QString());
        QStringList chunks;
        QCOMPARE(QCoro::waitFor(streamInto(connection, &chunks)), QString());
        QCOMPARE(chunks, QStringList());
    }

    void sseLineSplitInsideACharacter()
    {
        const QByteArray event = FakeModelServer::sseEvent(QStringLiteral("中文回答")) + "data: [DONE]\r\n\r\n";
        // Cut inside the three bytes of "中".
        const qsizetype cut = event.indexOf("\xe4\xb8\xad") + 1;
        FakeModelServer server;
        server.enqueue(
            FakeModelServer::sseRaw({{event.left(cut), 0}, {event.mid(cut, 3), 30}, {event.mid(cut + 3), 30}}));
        QStringList chunks;
        QCOMPARE(QCoro::waitFor(streamInto(connectTo(server), &chunks)), QStringLiteral("中文回答"));
        QCOMPARE(chunks.size(), 1);
    }

    void splitterIsLinearAndCapsALine()
    {
        SseLineSplitter splitter(16);
        QList<QByteArray> lines;
        const auto sink = [&](QByteArrayView line) { lines.append(line.toByteArray()); };
        splitter.feed("ab", sink);
        splitter.feed("c\r\nde\n\nf", sink);
        QCOMPARE(lines, (QList<QByteArray>{"abc", "de", ""}));
        QVERIFY_THROWS_EXCEPTION(ModelCallError, splitter.feed(QByteArray(20, 'x'), sink));
    }

    // CR LF, LF and CR alone each end a line, however the reads cut them.
    void splitterEndsLinesAtEachLineEnd()
    {
        SseLineSplitter splitter(16);
        QList<QByteArray> lines;
        const auto sink = [&](QByteArrayView line) { lines.append(line.toByteArray()); };
        splitter.feed("a\rb\r", sink);
        splitter.feed("\nc\n\r", sink);
        splitter.feed("\r\nd", sink);
        QCOMPARE(lines, (QList<QByteArray>{"a", "b", "c", "", ""}));
        splitter.feed("\n", sink);
        QCOMPARE(lines.last(), QByteArray("d"));
    }

    void failures_data()
    {
        QTest::addColumn<QList<FakeModelServer::Reply>>("replies");
        QTest::addColumn<bool>("stream");
        QTest::addColumn<QString>("expected");

        using S = FakeModelServer;
        QTest::newRow("error-status") << QList<S::Reply>{S::status(401, R"({"error":{"message":"bad key"}})")} << false
                                      << QStringLiteral("模型服务返回错误（HTTP 401）：bad key");
        QTest::newRow("error-status-stream")
            << QList<S::Reply>{S::status(500, "boom")} << true << QStringLiteral("模型服务返回错误（HTTP 500）：boom");
        QTest::newRow("redirect-not-followed")
            << QList<S::Reply>{S::redirect(QStringLiteral("http://127.0.0.1:1/steal")), S::json(QStringLiteral("{}"))}
            << false << QStringLiteral("模型服务返回重定向（HTTP 302），指向 http://127.0.0.1:1/steal");
        QTest::newRow("stall") << QList<S::Reply>{S::stall()} << true << QStringLiteral("模型服务请求超时");
        QTest::newRow("close-mid-stream") << QList<S::Reply>{S::closeMidStream({QStringLiteral("半")})} << true
                                          << QStringLiteral("模型服务的流式回复意外中断");
        QTest::newRow("error-event") << QList<S::Reply>{S::sseRaw({{R"(data: {"error":{"message":"quota"}})"
                                                                    "\n\n",
                                                                    0}})}
                                     << true << QStringLiteral("模型服务返回错误：quota");
        QTest::newRow("not-json") << QList<S::Reply>{S::status(200, "<html>")} << false
                                  << QStringLiteral("模型服务的回复无法解析");
        QTest::newRow("body-cap") << QList<S::Reply>{S::status(
                                         200, QByteArray(ModelConnectionOptions{}.maxBodyBytes + 10, 'x'))}
                                  << false << QStringLiteral("模型服务的回复过大");
        QTest::newRow("invalid-utf8-event")
            << QList<S::Reply>{S::sseRaw({{S::sseEvent(QStringLiteral("前")), 0},
                                          {"data: {\"choices\":[{\"delta\":{\"content\":\"\xff\xfe\"}}]}\n\n", 5},
                                          {S::sseEvent(QStringLiteral("后")) + "data: [DONE]\n\n", 5}})}
            << true << QStringLiteral("模型服务的流式数据不是有效的 UTF-8");
        // A reply that carries no answer is no empty success.
        const QString noAnswer = QStringLiteral("模型服务的回复中没有回答");
        QTest::newRow("no-answer-empty-object") << QList<S::Reply>{S::status(200, "{}")} << false << noAnswer;
        QTest::newRow("no-answer-no-choices")
            << QList<S::Reply>{S::status(200, R"({"choices":[]})")} << false << noAnswer;
        QTest::newRow("no-answer-choice-without-message")
            << QList<S::Reply>{S::status(200, R"({"choices":[{"index":0}]})")} << false << noAnswer;
        QTest::newRow("no-answer-null-content")
            << QList<S::Reply>{S::status(200, R"({"choices":[{"message":{"role":"assistant","content":null}}]})")}
            << false << noAnswer;
        QTest::newRow("no-answer-stream-done-alone")
            << QList<S::Reply>{S::sseRaw({{"data: [DONE]\n\n", 0}})} << true << noAnswer;
        QTest::newRow("no-answer-stream-no-choices")
            << QList<S::Reply>{S::sseRaw({{"data: {\"choices\":[]}\n\ndata: [DONE]\n\n", 0}})} << true << noAnswer;
        QTest::newRow("no-answer-stream-role-only")
            << QList<S::Reply>{S::sseRaw({{R"(data: {"choices":[{"delta":{"role":"assistant"}}]})"
                                           "\n\ndata: [DONE]\n\n",
                                           0}})}
            << true << noAnswer;
        // A reply whose HTTP framing can't be read, or that ends before its length.
        S::Reply badChunk = S::status(200, "zz\r\n{}\r\n0\r\n\r\n");
        badChunk.paced = true;
        badChunk.extraHeaders = {"Transfer-Encoding: chunked"};
        QTest::newRow("malformed-chunk-size")
            << QList<S::Reply>{badChunk} << false << QStringLiteral("模型服务的回复无法解析");
        S::Reply bigHead = S::json(QStringLiteral("{}"));
        bigHead.extraHeaders = {"X-Filler: " + QByteArray(70 * 1024, 'a')};
        QTest::newRow("head-cap") << QList<S::Reply>{bigHead} << false << QStringLiteral("模型服务的回复无法解析");
        S::Reply cutShort = S::status(200, "{}");
        cutShort.paced = true;
        cutShort.extraHeaders = {"Content-Length: 100"};
        QTest::newRow("cut-before-length")
            << QList<S::Reply>{cutShort} << false << QStringLiteral("网络请求失败：Connection closed");
        QTest::newRow("line-cap") << QList<S::Reply>{S::sseRaw(
                                         {{"data: " + QByteArray(ModelConnection::maxLineBytes + 10, 'x'), 0}})}
                                  << true << QStringLiteral("模型服务的流式数据行过长");
    }
    void failures()
    {
        QFETCH(QList<FakeModelServer::Reply>, replies);
        QFETCH(bool, stream);
        QFETCH(QString, expected);
        FakeModelServer server;
        server.enqueue(replies);
        // Only the stall waits out the idle time-out; on a loaded machine a short one
        // would cut the others short.
        const QString timedOut = QStringLiteral("模型服务请求超时");
        const auto connection = connectTo(server, expected == timedOut ? 200 : 10000);
        QStringList chunks;
        const QString error =
            stream ? failureOf(streamInto(connection, &chunks)) : failureOf(connection->generateJson(conversation()));
        QCOMPARE(error, expected);
        QCOMPARE(server.requests().size(), 1); // a redirect is never followed
    }

    // Over https the server's certificate is checked before anything is sent: one
    // nobody vouches for never sees the request, and so never the key.
    void untrustedCertificateGetsNoRequest()
    {
        TlsModelServer server(FakeModelServer::json(QStringLiteral("{}")).pieces.first().bytes);
        const QString error =
            failureOf(connectTo(server.baseUrl(), {.idleTimeoutMs = 5000})->generateJson(conversation()));
        QVERIFY2(error.startsWith(QStringLiteral("网络请求失败：")), qPrintable(error));
        QVERIFY(!error.contains(kKey));
        QCOMPARE(server.handshakes(), 1);
        QCOMPARE(server.received(), 0);
    }

    // A certificate the configuration trusts carries the call through.
    void trustedCertificateCarriesTheCall()
    {
        const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
        QSslConfiguration trusting = before;
        trusting.addCaCertificate(QSslCertificate(QByteArray(kTestCertificate)));
        QSslConfiguration::setDefaultConfiguration(trusting);
        const auto restore = qScopeGuard([&] { QSslConfiguration::setDefaultConfiguration(before); });
        const QByteArray body = FakeModelServer::json(QStringLiteral("{\"ok\":true}")).pieces.first().bytes;
        // After an interim response, in chunks with an extension and a trailer.
        const qsizetype half = body.size() / 2;
        TlsModelServer server(
            "HTTP/1.1 100 Continue\r\n\r\n"
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n" +
            QByteArray::number(half, 16) + ";note=1\r\n" + body.left(half) + "\r\n" +
            QByteArray::number(body.size() - half, 16) + "\r\n" + body.mid(half) + "\r\n0\r\nX-Trailer: t\r\n\r\n");
        QString answer;
        QCOMPARE(failureOf(connectTo(server.baseUrl(), {.idleTimeoutMs = 5000})->generateJson(conversation()), &answer),
                 QString());
        QCOMPARE(answer, QStringLiteral("{\"ok\":true}"));
        QVERIFY(server.requestHead().startsWith("POST /v1/chat/completions HTTP/1.1\r\n"));
        QVERIFY(server.requestHead().contains("\r\nHost: 127.0.0.1:"));
    }

    // A server that never falls silent for the idle time-out still can't hold a call
    // beyond its deadline.
    void tricklingCallsEndAtTheirDeadline_data()
    {
        QTest::addColumn<FakeModelServer::Reply>("reply");
        QTest::addColumn<bool>("stream");
        using S = FakeModelServer;
        QTest::newRow("stream-keep-alive") << S::trickle("text/event-stream", ": keep-alive\n\n", 100, 100) << true;
        QTest::newRow("stream-a-character-at-a-time")
            << S::trickle("text/event-stream", S::sseEvent(QStringLiteral("慢")), 100, 100) << true;
        QTest::newRow("json-a-byte-at-a-time") << S::trickle("application/json", " ", 100, 100) << false;
    }
    void tricklingCallsEndAtTheirDeadline()
    {
        QFETCH(FakeModelServer::Reply, reply);
        QFETCH(bool, stream);
        FakeModelServer server;
        server.enqueue(reply);
        const auto connection =
            connectTo(server.baseUrl(), {.idleTimeoutMs = 5000, .streamDeadlineMs = 1500, .jsonDeadlineMs = 1500});
        QStringList chunks;
        QElapsedTimer elapsed;
        elapsed.start();
        const QString error =
            stream ? failureOf(streamInto(connection, &chunks)) : failureOf(connection->generateJson(conversation()));
        QCOMPARE(error, QStringLiteral("模型服务请求超时"));
        // At the deadline, long before the idle time-out or the end of the trickle.
        QVERIFY2(elapsed.elapsed() < 5000, qPrintable(QString::number(elapsed.elapsed())));
    }

    // However much the server sends, the client holds at most the cap and a small
    // constant: it stops reading the moment the reply passes the cap, whether the body
    // runs to the end of the connection, has a length or comes in chunks.
    void oversizedReplyStaysWithinTheCap_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("unit");
        QTest::addColumn<bool>("stream");
        QTest::addColumn<FloodServer::Framing>("framing");
        QTest::addColumn<qint64>("totalBytes");
        QTest::addColumn<qint64>("chunkBytes"); // 0: a chunk per unit
        using F = FloodServer::Framing;
        constexpr qint64 total = 10 * kFloodCap;
        QTest::newRow("stream") << 200 << QByteArray("text/event-stream")
                                << FakeModelServer::sseEvent(QString(500, QLatin1Char('a'))) << true << F::UntilClose
                                << total << qint64(0);
        QTest::newRow("json") << 200 << QByteArray("application/json") << QByteArray(4096, ' ') << false
                              << F::UntilClose << total << qint64(0);
        QTest::newRow("error-status") << 500 << QByteArray("application/json") << QByteArray(4096, 'e') << false
                                      << F::UntilClose << total << qint64(0);

        // 64 KiB a chunk at full speed, far more of it than the cap.
        constexpr qint64 flood = 128 * kFloodCap;
        QByteArray events;
        while (events.size() < 64 * 1024)
            events += FakeModelServer::sseEvent(QString(500, QLatin1Char('a')));
        const QByteArray spaces(64 * 1024, ' ');
        // In a stream, lines of spaces are no events; one line is short of the line cap.
        const QByteArray spaceLines = QByteArray(64 * 1024 - 1, ' ') + '\n';
        const QByteArray errorText(64 * 1024, 'e');
        // The same flood in chunks just over the cap, and in one chunk that holds all of
        // it: the cap counts a chunk's bytes as they arrive, not once the chunk is whole.
        const std::tuple<const char *, F, qint64> framings[]{{"chunked", F::Chunked, 0},
                                                             {"sized", F::ContentLength, 0},
                                                             {"chunks-over-cap", F::Chunked, kFloodCap + 1},
                                                             {"one-chunk", F::Chunked, flood}};
        for (const auto &[name, framing, chunkBytes] : framings) {
            QTest::newRow(qPrintable(QStringLiteral("stream-%1").arg(QLatin1String(name))))
                << 200 << QByteArray("text/event-stream") << events << true << framing << flood << chunkBytes;
            QTest::newRow(qPrintable(QStringLiteral("stream-spaces-%1").arg(QLatin1String(name))))
                << 200 << QByteArray("text/event-stream") << spaceLines << true << framing << flood << chunkBytes;
            QTest::newRow(qPrintable(QStringLiteral("json-%1").arg(QLatin1String(name))))
                << 200 << QByteArray("application/json") << spaces << false << framing << flood << chunkBytes;
            QTest::newRow(qPrintable(QStringLiteral("error-status-%1").arg(QLatin1String(name))))
                << 500 << QByteArray("application/json") << errorText << false << framing << flood << chunkBytes;
        }
    }
    void oversizedReplyStaysWithinTheCap()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, unit);
        QFETCH(bool, stream);
        QFETCH(FloodServer::Framing, framing);
        QFETCH(qint64, totalBytes);
        QFETCH(qint64, chunkBytes);
        // The first call of a process loads what every later one shares.
        FakeModelServer warmUp;
        warmUp.enqueue(FakeModelServer::json(QStringLiteral("{}")));
        QVERIFY(failureOf(connectTo(warmUp)->generateJson(conversation())).isEmpty());

        FloodServer server(status, contentType, unit, totalBytes, framing, chunkBytes);
        const auto connection = connectTo(server.baseUrl(), {.idleTimeoutMs = 10000, .maxBodyBytes = kFloodCap});
        int chunks = 0;
        std::function<void(const QString &)> onChunk = [&chunks](const QString &) { ++chunks; };
        QString error;
        const qint64 growth = peakGrowthDuring([&] {
            error = stream ? failureOf(connection->generateStream(conversation(), onChunk))
                           : failureOf(connection->generateJson(conversation()));
        });
        QCOMPARE(error, QStringLiteral("模型服务的回复过大"));
        if (growth < 0)
            QSKIP("the peak resident memory can't be measured here");
        qInfo("peak resident growth %lld bytes for a %lld-byte cap (server sent %lld bytes)", growth, qint64(kFloodCap),
              server.bytesSent());
        QVERIFY2(growth <= kFloodCap + 16 * 1024 * 1024, qPrintable(QStringLiteral("grew by %1 bytes").arg(growth)));
    }

    // The cap is the body the call accepts, however it travels: a reply of exactly the
    // cap is read whole, one byte more fails, with a length, up to the connection's
    // end, in chunks, or compressed (stored blocks, so more bytes travel than the body
    // holds).
    void replyAtTheCapIsRead_data()
    {
        QTest::addColumn<bool>("stream");
        QTest::addColumn<QString>("framing");
        QTest::addColumn<int>("over"); // bytes beyond the cap
        for (const bool stream : {false, true}) {
            const QStringList framings{stream ? QStringLiteral("until-close") : QStringLiteral("sized"),
                                       QStringLiteral("chunked"), QStringLiteral("deflate")};
            for (const QString &framing : framings) {
                for (const int over : {0, 1}) {
                    QTest::newRow(
                        qPrintable(QStringLiteral("%1-%2-%3")
                                       .arg(stream ? QStringLiteral("stream") : QStringLiteral("json"), framing,
                                            over ? QStringLiteral("over-by-one") : QStringLiteral("at-cap"))))
                        << stream << framing << over;
                }
            }
        }
    }
    void replyAtTheCapIsRead()
    {
        QFETCH(bool, stream);
        QFETCH(QString, framing);
        QFETCH(int, over);
        // Not a multiple of the read step.
        constexpr qsizetype cap = 300000;
        QString text;
        QByteArray body;
        if (stream) {
            const QStringList pieces{QStringLiteral("前"), QString(100000, QLatin1Char('a')), QStringLiteral("后")};
            text = pieces.join(QString());
            for (const QString &piece : pieces)
                body += FakeModelServer::sseEvent(piece);
            const QByteArray done = "data: [DONE]\n\n";
            // A comment line fills the body up to the size wanted.
            const qsizetype fill = cap + over - body.size() - done.size() - 3;
            body += ": " + QByteArray(fill, ' ') + '\n' + done;
        } else {
            const QByteArray head = "{\"choices\":[{\"message\":{\"content\":\"";
            const QByteArray tail = "\"}}]}";
            const QByteArray content(cap + over - head.size() - tail.size(), 'x');
            text = QString::fromLatin1(content);
            body = head + content + tail;
        }
        QCOMPARE(body.size(), cap + over);

        FakeModelServer::Reply reply =
            stream ? FakeModelServer::sseRaw({{body, 0}}) : FakeModelServer::status(200, body);
        if (framing == QLatin1String("chunked")) {
            reply.chunked = true;
        } else if (framing == QLatin1String("deflate")) {
            // qCompress gives a zlib stream behind four bytes of length; level 0 stores.
            const QByteArray packed = qCompress(body, 0).sliced(4);
            QVERIFY(packed.size() > body.size());
            reply.pieces = {{packed, 0}};
            reply.extraHeaders = {"Content-Encoding: deflate"};
        }
        FakeModelServer server;
        server.enqueue(reply);
        const auto connection = connectTo(server.baseUrl(), {.idleTimeoutMs = 5000, .maxBodyBytes = cap});
        QString answer;
        QStringList chunks;
        const QString error = stream ? failureOf(streamInto(connection, &chunks), &answer)
                                     : failureOf(connection->generateJson(conversation()), &answer);
        if (over > 0) {
            QCOMPARE(error, QStringLiteral("模型服务的回复过大"));
        } else {
            QCOMPARE(error, QString());
            QCOMPARE(answer, text);
        }
    }

    // A small compressed reply that expands far beyond the cap ends at once with the
    // cap's message, holding no more than the cap and a small constant, on the answer
    // and the error-status paths alike; a compressed reply within the cap still reads.
    void compressionBombEndsAtTheCap_data()
    {
        QTest::addColumn<QByteArray>("encoding");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("stream");
        for (const QByteArray &encoding : {QByteArray("gzip"), QByteArray("deflate")}) {
            QTest::newRow(encoding + "-json") << encoding << 200 << false;
            QTest::newRow(encoding + "-stream") << encoding << 200 << true;
            QTest::newRow(encoding + "-error-status") << encoding << 500 << false;
        }
    }
    void compressionBombEndsAtTheCap()
    {
        QFETCH(QByteArray, encoding);
        QFETCH(int, status);
        QFETCH(bool, stream);
        const QByteArray bomb = compressionBomb(encoding, qint64(1024) * 1024 * 1024);
        QVERIFY(bomb.size() > 0 && bomb.size() < 2 * 1024 * 1024);
        FakeModelServer::Reply reply = FakeModelServer::status(status, bomb);
        reply.contentType = stream ? QByteArray("text/event-stream") : QByteArray("application/json");
        reply.extraHeaders = {"Content-Encoding: " + encoding};
        FakeModelServer server;
        server.enqueue(reply);
        // A wait for the idle time-out would outlast the bound below.
        const auto connection = connectTo(server.baseUrl(), {.idleTimeoutMs = 60000, .maxBodyBytes = kFloodCap});
        QString error;
        bool finished = false;
        std::function<void(const QString &)> onChunk = [](const QString &) {};
        const qint64 growth = peakGrowthDuring([&] {
            auto running = watch(stream ? connection->generateStream(conversation(), onChunk)
                                        : connection->generateJson(conversation()),
                                 &error, &finished);
            QVERIFY(QTest::qWaitFor([&] { return finished; }, 20000));
        });
        QVERIFY2(finished, "the call did not end");
        QCOMPARE(error, QStringLiteral("模型服务的回复过大"));
        if (growth >= 0) {
            qInfo("peak resident growth %lld bytes for a %lld-byte cap", growth, qint64(kFloodCap));
            QVERIFY2(growth <= kFloodCap + 16 * 1024 * 1024,
                     qPrintable(QStringLiteral("grew by %1 bytes").arg(growth)));
        }
    }

    void longServerMessageIsCut()
    {
        FakeModelServer server;
        server.enqueue(FakeModelServer::status(400, QByteArray(1000, 'm')));
        const QString error = failureOf(connectTo(server)->generateJson(conversation()));
        QCOMPARE(error, QStringLiteral("模型服务返回错误（HTTP 400）：") + QString(300, QLatin1Char('m')));
    }

    void keyIsScrubbedFromErrorsAndLogs()
    {
        LogCapture log;
        FakeModelServer server;
        server.enqueue(FakeModelServer::status(401, R"({"error":{"message":"Incorrect API key provided: )" +
                                                        kKey.toUtf8() + R"("}})"));
        server.enqueue(FakeModelServer::sseRaw({{R"(data: {"error":{"message":"key )" + kKey.toUtf8() +
                                                     R"( revoked"}})"
                                                     "\n\n",
                                                 0}}));
        const auto connection = connectTo(server);
        const QString jsonError = failureOf(connection->generateJson(conversation()));
        QCOMPARE(jsonError, QStringLiteral("模型服务返回错误（HTTP 401）：Incorrect API key provided: ***"));
        QStringList chunks;
        QCOMPARE(failureOf(streamInto(connection, &chunks)), QStringLiteral("模型服务返回错误：key *** revoked"));
        for (const auto &line : log.lines())
            QVERIFY2(!line.contains(kKey), qPrintable(line));
    }

    // An error body that echoes the key in any disguise never gets it into the error
    // or the log; the text around it stays as it was.
    void disguisedKeyIsScrubbedFromErrors_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<bool>("stream");
        for (const QString &variant : kDisguises) {
            QTest::newRow(qPrintable(variant + QStringLiteral("-status"))) << variant << false;
            QTest::newRow(qPrintable(variant + QStringLiteral("-error-event"))) << variant << true;
        }
    }
    void disguisedKeyIsScrubbedFromErrors()
    {
        QFETCH(QString, variant);
        QFETCH(bool, stream);
        FakeModelServer::Reply reply =
            stream ? FakeModelServer::sseRaw({}) : FakeModelServer::status(401, QByteArray());
        reply.fromKey = [variant, stream](const QString &key) {
            const QByteArray message = "Incorrect key " + echoedKey(variant, key).toUtf8() + " given";
            const QByteArray body = "{\"error\":{\"message\":\"" + message + "\"}}";
            return QList<FakeModelServer::Piece>{{stream ? "data: " + body + "\n\n" : body, 0}};
        };
        FakeModelServer server;
        server.enqueue(reply);
        LogCapture log;
        QStringList chunks;
        const auto connection = connectTo(server);
        const QString error =
            stream ? failureOf(streamInto(connection, &chunks)) : failureOf(connection->generateJson(conversation()));
        QCOMPARE(error,
                 (stream ? QStringLiteral("模型服务返回错误：") : QStringLiteral("模型服务返回错误（HTTP 401）：")) +
                     QStringLiteral("Incorrect key *** given"));
        for (const auto &line : log.lines())
            QVERIFY2(!holdsKey(line, kKey), qPrintable(line));
    }

    void noRequestWithoutAKey()
    {
        FakeModelServer server;
        QCOMPARE(failureOf(connectTo(server, 5000, QStringLiteral("  "))->generateJson(conversation())),
                 QStringLiteral("未配置 API Key"));
        QCOMPARE(server.requests().size(), 0);
    }

    void baseUrlRules_data()
    {
        QTest::addColumn<QString>("baseUrl");
        QTest::addColumn<QString>("endpoint");
        QTest::newRow("https") << QStringLiteral("https://api.example.com/v1/")
                               << QStringLiteral("https://api.example.com/v1/chat/completions");
        QTest::newRow("loopback-v4") << QStringLiteral("http://127.0.0.2:8080/v1")
                                     << QStringLiteral("http://127.0.0.2:8080/v1/chat/completions");
        QTest::newRow("loopback-v6") << QStringLiteral("http://[::1]:8080")
                                     << QStringLiteral("http://[::1]:8080/chat/completions");
        QTest::newRow("localhost") << QStringLiteral("http://localhost:11434/v1")
                                   << QStringLiteral("http://localhost:11434/v1/chat/completions");
        QTest::newRow("plain-http-remote") << QStringLiteral("http://api.example.com/v1") << QString();
        QTest::newRow("plain-http-lan") << QStringLiteral("http://192.168.1.2/v1") << QString();
        QTest::newRow("ftp") << QStringLiteral("ftp://api.example.com") << QString();
        QTest::newRow("no-host") << QStringLiteral("https:///v1") << QString();
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("user-info") << QStringLiteral("https://user:pw@api.example.com") << QString();
    }
    void baseUrlRules()
    {
        QFETCH(QString, baseUrl);
        QFETCH(QString, endpoint);
        QUrl url;
        const QString problem = checkModelBaseUrl(baseUrl, &url);
        QCOMPARE(problem.isEmpty(), !endpoint.isEmpty());
        if (!endpoint.isEmpty())
            QCOMPARE(url.toString(), endpoint);
    }

    void unusableBaseUrlFailsEachCallAtOnce()
    {
        ModelConfig config;
        config.id = QStringLiteral("custom_remote");
        config.baseUrl = QStringLiteral("http://api.example.com/v1");
        config.modelId = QStringLiteral("m");
        config.apiKey = kKey;
        const auto connection = std::make_shared<ModelConnection>(config);
        QVERIFY(failureOf(connection->generateJson(conversation())).startsWith(QStringLiteral("模型服务地址无效：")));
    }

    void callKeepsTheKeyItStartedWith()
    {
        FakeModelServer server;
        server.enqueue(FakeModelServer::sse({QStringLiteral("a"), QStringLiteral("b")}, 40));
        server.enqueue(FakeModelServer::json(QStringLiteral("{}")));
        auto first = connectTo(server);
        QStringList chunks;
        auto running = streamInto(first, &chunks);
        auto rebuilt = connectTo(server, 5000, QStringLiteral("sk-new"));
        first.reset(); // the holder dropped the old connection
        QCOMPARE(QCoro::waitFor(std::move(running)), QStringLiteral("ab"));
        QCoro::waitFor(rebuilt->generateJson(conversation()));
        QCOMPARE(server.requests().at(0).headers.value("authorization"), "Bearer " + kKey.toUtf8());
        QCOMPARE(server.requests().at(1).headers.value("authorization"), QByteArray("Bearer sk-new"));
    }

    // A server that echoes the key in any guise never gets it into an answer: streamed
    // in one event or split over many (the cut anywhere inside the key), or whole.
    void echoedKeyIsScrubbedFromAnswers_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<int>("piece"); // characters per event; -1: a JSON answer
        QTest::addColumn<bool>("chunked");
        QStringList variants{QStringLiteral("exact"),      QStringLiteral("lower"), QStringLiteral("upper"),
                             QStringLiteral("mixed-case"), QStringLiteral("zw-0"),  QStringLiteral("zw-1"),
                             QStringLiteral("zw-2"),       QStringLiteral("zw-3"),  QStringLiteral("zw-4"),
                             QStringLiteral("zw-all")};
        variants += kDisguises;
        for (const QString &variant : variants) {
            for (const int piece : {0, 1, 3, -1}) {
                const QString delivery = piece < 0    ? QStringLiteral("json")
                                         : piece == 0 ? QStringLiteral("one-event")
                                                      : QStringLiteral("events-of-%1").arg(piece);
                QTest::newRow(qPrintable(variant + QLatin1Char('-') + delivery)) << variant << piece << false;
                QTest::newRow(qPrintable(variant + QLatin1Char('-') + delivery + QStringLiteral("-chunked")))
                    << variant << piece << true;
            }
        }
    }
    void echoedKeyIsScrubbedFromAnswers()
    {
        QFETCH(QString, variant);
        QFETCH(int, piece);
        QFETCH(bool, chunked);
        FakeModelServer server;
        const auto echo = [variant](const QString &key) {
            return QStringLiteral("前 ") + echoedKey(variant, key) + QStringLiteral(" 后s");
        };
        FakeModelServer::Reply reply =
            piece < 0 ? FakeModelServer::echoKeyJson(echo) : FakeModelServer::echoKeyStream(echo, piece);
        reply.chunked = chunked;
        server.enqueue(reply);
        LogCapture log;
        const auto connection = connectTo(server.baseUrl(), {.idleTimeoutMs = 5000, .logModelText = true});
        QStringList chunks;
        const QString answer = piece < 0 ? QCoro::waitFor(connection->generateJson(conversation()))
                                         : QCoro::waitFor(streamInto(connection, &chunks));
        QVERIFY(holdsKey(echo(kKey), kKey)); // the server did echo it
        QCOMPARE(answer, QStringLiteral("前 *** 后s"));
        if (piece >= 0)
            QCOMPARE(chunks.join(QString()), answer);
        for (const auto &chunk : std::as_const(chunks))
            QVERIFY2(!holdsKey(chunk, kKey), qPrintable(chunk));
        for (const auto &line : log.lines())
            QVERIFY2(!holdsKey(line, kKey), qPrintable(line));
    }

    // A local server takes any key, so people type a placeholder ("1", "x", "none"...):
    // one shorter than any real key is no secret, and the answer, JSON or streamed,
    // comes back byte for byte however often its text holds the placeholder. A real key
    // in the same text is still masked.
    void placeholderKeyLeavesTheAnswerAlone_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("piece");    // characters per event; -1: a JSON answer
        QTest::addColumn<QString>("text"); // what the server answers, "%KEY%" standing for the key
        QTest::addColumn<QString>("expected");
        const QString ordinary =
            QStringLiteral(R"({"intent":"accounting","params":{"amount":12.5,"note":"1234.56 元 Export to Excel, )"
                           R"(nonetheless NONE of it is EMPTY; ollama serves, x1 sk-1234 密钥密钥密钥密 😀😀😀😀"}})");
        const QString withKey =
            QStringLiteral(R"({"intent":"accounting","params":{"amount":12.5,"note":"1234.56 元 Export to Excel, )"
                           R"(key %KEY%, NONE of it is EMPTY"}})");
        const QString masked = QString(withKey).replace(QStringLiteral("%KEY%"), SecretScrubber::mask);
        const QList<std::tuple<const char *, QString, bool>> keys{
            {"one", QStringLiteral("1"), false},
            {"x", QStringLiteral("x"), false},
            {"none", QStringLiteral("none"), false},
            {"EMPTY", QStringLiteral("EMPTY"), false},
            {"ollama", QStringLiteral("ollama"), false},
            {"ollama-spaced", QStringLiteral("  ollama \t"), false},
            {"seven-characters", QStringLiteral("sk-1234"), false},
            {"seven-characters-21-bytes", QStringLiteral("密钥密钥密钥密"), false},
            {"four-characters-8-units", QStringLiteral("😀😀😀😀"), false},
            {"eight-characters", QStringLiteral("sk-12345"), true},
            {"eight-characters-cjk", QStringLiteral("密钥密钥密钥密钥"), true},
            {"real", kKey, true}};
        for (const auto &[name, key, secret] : keys) {
            for (const int piece : {-1, 0, 1}) {
                const QString delivery = piece < 0    ? QStringLiteral("json")
                                         : piece == 0 ? QStringLiteral("one-event")
                                                      : QStringLiteral("events-of-1");
                QTest::newRow(qPrintable(QLatin1String(name) + QLatin1Char('-') + delivery))
                    << key << piece << (secret ? withKey : ordinary) << (secret ? masked : ordinary);
            }
        }
    }
    void placeholderKeyLeavesTheAnswerAlone()
    {
        QFETCH(QString, key);
        QFETCH(int, piece);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const auto echo = [text](const QString &sent) { return QString(text).replace(QStringLiteral("%KEY%"), sent); };
        // The text does hold the key, in some case.
        QVERIFY(echo(key.trimmed()).contains(key.trimmed(), Qt::CaseInsensitive));
        FakeModelServer server;
        server.enqueue(piece < 0 ? FakeModelServer::echoKeyJson(echo) : FakeModelServer::echoKeyStream(echo, piece));
        LogCapture log;
        const auto connection = connectTo(server.baseUrl(), {.idleTimeoutMs = 5000, .logModelText = true}, key);
        QStringList chunks;
        const QString answer = piece < 0 ? QCoro::waitFor(connection->generateJson(conversation()))
                                         : QCoro::waitFor(streamInto(connection, &chunks));
        QCOMPARE(server.requests().at(0).headers.value("authorization"), "Bearer " + key.trimmed().toUtf8());
        QCOMPARE(answer, expected);
        if (piece >= 0)
            QCOMPARE(chunks.join(QString()), expected);
        QCOMPARE(connection->scrub(echo(key.trimmed())), expected);
        if (text != expected) {
            for (const auto &line : log.lines())
                QVERIFY2(!holdsKey(line, key), qPrintable(line));
        }
    }

    // The key is compared in its folded form: one that folds to fewer than eight
    // characters is no secret either, however long it is typed.
    void keyFoldingShortIsNoSecret_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("percent-escaped") << QStringLiteral("%6Fllama");
        QTest::newRow("reference") << QStringLiteral("&#111;llama");
        QTest::newRow("invisible-padded") << QStringLiteral("ollama\u200B\u200B");
    }
    void keyFoldingShortIsNoSecret()
    {
        QFETCH(QString, key);
        const QString text = QStringLiteral("ollama serves; ＯＬＬＡＭＡ, %6Fllama and &#111;llama too");
        const SecretScrubber scrubber(key);
        QCOMPARE(scrubber.scrub(text), text);
        SecretScrubber::Stream stream(scrubber);
        QCOMPARE(stream.feed(text) + stream.finish(), text);
        QVERIFY(scrubber.isEmpty());
    }

    // An answer is shown as rendered markdown, which decodes character references and
    // backslash escapes and drops emphasis marks: a key spelled through them is scrubbed
    // as a whole, whole or in pieces, and markup that spells no key stays as it was.
    void keyDisguisedByMarkupIsScrubbed_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("scrubbed");
        QString decimal;
        QString hex;
        for (const QChar c : kKey) {
            decimal += QStringLiteral("&#%1;").arg(c.unicode());
            hex += QStringLiteral("&#X%1;").arg(c.unicode(), 0, 16);
        }
        QTest::newRow("decimal-references") << decimal << "***";
        QTest::newRow("hex-references") << hex << "***";
        QTest::newRow("escaped") << "sk\\-live\\-4b8e2d6f0a"
                                 << "***";
        QTest::newRow("strong") << "sk-live-**4b8e**2d6f0a"
                                << "***";
        QTest::newRow("emphasis-around") << "*sk-live-4b8e2d6f0a*"
                                         << "*****";
        QTest::newRow("strike-through") << "sk-live~~-4b8e~~2d6f0a"
                                        << "***";
        QTest::newRow("code") << "sk-`live`-4b8e2d6f0a"
                              << "***";
        QTest::newRow("named-reference") << "sk-live-4b8e2d6f0&ordf;"
                                         << "***";
        QTest::newRow("mixed") << "&#115;k\\-**LIVE**-4b8e&#x32;d6f0a"
                               << "***";
        QTest::newRow("no-semicolon") << "&#115k-live-4b8e2d6f0a"
                                      << "&#115k-live-4b8e2d6f0a";
        // References to characters that render as nothing, named or numbered, and to
        // white space, which the rich text drops: the key shows whole.
        QTest::newRow("soft-hyphen-reference") << "sk-live&shy;-4b8e2d6f0a"
                                               << "***";
        QTest::newRow("joiner-references") << "sk&zwnj;-live&zwj;-4b8e2d6f0a"
                                           << "***";
        QTest::newRow("direction-mark-references") << "sk-&lrm;live-4b8e&rlm;2d6f0a"
                                                   << "***";
        QTest::newRow("invisible-operator-references")
            << "s&ZeroWidthSpace;k&NoBreak;-&InvisibleTimes;l&InvisibleComma;i&ic;v&it;e&af;-&ApplyFunction;4"
               "&NegativeVeryThinSpace;b&NegativeThinSpace;8&NegativeMediumSpace;e&NegativeThickSpace;2d6f0a"
            << "***";
        QTest::newRow("numeric-invisible-references") << "sk-&#173;live&#x200B;-4b8e&#8205;2d6f0a&#xAD;"
                                                      << "***&#xAD;";
        QTest::newRow("space-references") << "sk-&#32;live&emsp;-4b8e&ensp;2d&thinsp;6f&#x3000;0&#9;a"
                                          << "***";
        QTest::newRow("invisible-references-around") << "&shy;sk-live-&#10;4b8e2d6f0a&zwj;"
                                                     << "&shy;***&zwj;";
        QTest::newRow("no-break-space-reference") << "sk-live&nbsp;-4b8e2d6f0a"
                                                  << "sk-live&nbsp;-4b8e2d6f0a";
        QTest::newRow("unknown-reference") << "sk-live&zwsp;-4b8e2d6f0a"
                                           << "sk-live&zwsp;-4b8e2d6f0a";
        QTest::newRow("invisible-references-without-key") << "co&shy;op &zwj;&lrm; a&#32;b &emsp; sk-live&shy;"
                                                          << "co&shy;op &zwj;&lrm; a&#32;b &emsp; sk-live&shy;";
        QTest::newRow("markup-without-key") << "**粗体** \\* &amp; &#20320; AT&T & ~~删~~"
                                            << "**粗体** \\* &amp; &#20320; AT&T & ~~删~~";
    }
    void keyDisguisedByMarkupIsScrubbed()
    {
        QFETCH(QString, text);
        QFETCH(QString, scrubbed);
        const SecretScrubber scrubber(kKey);
        const QString whole = QStringLiteral("前 ") + text + QStringLiteral(" 后");
        QCOMPARE(scrubber.scrub(whole), QStringLiteral("前 ") + scrubbed + QStringLiteral(" 后"));
        for (const int piece : {1, 2, 5}) {
            SecretScrubber::Stream stream(scrubber);
            QString joined;
            for (qsizetype at = 0; at < whole.size(); at += piece)
                joined += stream.feed(QStringView(whole).mid(at, piece));
            joined += stream.finish();
            QCOMPARE(joined, scrubber.scrub(whole));
        }
    }

    // A JSON answer can spell the key with escapes; its texts are read and scrubbed too.
    void keyEscapedInAJsonAnswerIsScrubbed()
    {
        FakeModelServer server;
        server.enqueue(FakeModelServer::echoKeyJson([](const QString &key) {
            QString escaped;
            for (const QChar c : key)
                escaped += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            return QStringLiteral(R"({"intent":"chat","params":{"note":"前 %1 后"}})").arg(escaped);
        }));
        const QString answer = QCoro::waitFor(connectTo(server)->generateJson(conversation()));
        const OrderedJsonObject object = OrderedJsonValue::fromJson(answer.toUtf8()).toObject();
        QCOMPARE(object.value(QStringLiteral("intent")).toString(), QStringLiteral("chat"));
        QCOMPARE(object.value(QStringLiteral("params")).toObject().value(QStringLiteral("note")).toString(),
                 QStringLiteral("前 *** 后"));
    }

    void scrubbedStreamEqualsTheWholeTextScrubbed_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("key-twice") << QStringLiteral("aab-123456 aab-123456");
        QTest::newRow("overlapping-start") << QStringLiteral("aaab-123456");
        QTest::newRow("cut-start") << QStringLiteral("xaab-1234");
        QTest::newRow("zero-width-run") << QStringLiteral("a\u200B\u200B\u200BA\uFEFFb-12\u200B3456!");
        QTest::newRow("no-key") << QStringLiteral("plain 文本 😀");
        QTest::newRow("invisible-run") << QStringLiteral("x a\u00AD\u034F\u180Ea\U000E0020b-123456 y");
        QTest::newRow("fullwidth") << QStringLiteral("终ＡａＢ－１２３456始");
        QTest::newRow("percent-escaped") << QStringLiteral("q=%61%41b-12345%36&r=%6");
        QTest::newRow("percent-utf8-around") << QStringLiteral("%E4%B8%AD a%61b-123456 %F0%9F%98%80");
        QTest::newRow("percent-not-an-escape") << QStringLiteral("a%6g%ab-123456 100%");
        QTest::newRow("surrogates") << QStringLiteral("😀aab-123456😀\U000E0001");
        QTest::newRow("key-at-the-end") << QStringLiteral("终aAB-123456");
    }
    void scrubbedStreamEqualsTheWholeTextScrubbed()
    {
        QFETCH(QString, text);
        const SecretScrubber scrubber(QStringLiteral(" aab-123456 "));
        const QString whole = scrubber.scrub(text);
        QVERIFY(!holdsKey(whole, QStringLiteral("aab-123456")));
        // Every cut into two and into single characters gives the same text.
        for (qsizetype cut = 0; cut <= text.size(); ++cut) {
            SecretScrubber::Stream stream(scrubber);
            QString joined = stream.feed(QStringView(text).left(cut));
            joined += stream.feed(QStringView(text).sliced(cut));
            joined += stream.finish();
            QCOMPARE(joined, whole);
        }
        SecretScrubber::Stream stream(scrubber);
        QString joined;
        for (const QChar c : text)
            joined += stream.feed(QStringView(&c, 1));
        QCOMPARE(joined + stream.finish(), whole);
    }

    // Exactly the characters that spell the key give way to the mask, invisible ones
    // inside it included; everything around it stays as it was.
    void scrubReplacesExactlyTheKey_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("invisible-inside")
            << QStringLiteral("x a\u00AD\u034F\u180Ea\U000E0020b-123456 y") << QStringLiteral("x *** y");
        QTest::newRow("invisible-around")
            << QStringLiteral("\u00ADaab-123456\u2063") << QStringLiteral("\u00AD***\u2063");
        QTest::newRow("fullwidth") << QStringLiteral("终ＡａＢ－１２３456始") << QStringLiteral("终***始");
        QTest::newRow("percent-escaped") << QStringLiteral("q=%61%41b-12345%36&r=%6") << QStringLiteral("q=***&r=%6");
        QTest::newRow("percent-utf8-around")
            << QStringLiteral("%E4%B8%AD a%61b-123456 %F0%9F%98%80") << QStringLiteral("%E4%B8%AD *** %F0%9F%98%80");
        QTest::newRow("percent-not-an-escape")
            << QStringLiteral("a%6g%ab-123456 100%") << QStringLiteral("a%6g%ab-123456 100%");
        QTest::newRow("surrogates") << QStringLiteral("😀aab-123456😀\U000E0001") << QStringLiteral("😀***😀\U000E0001");
        QTest::newRow("almost") << QStringLiteral("aa\u00ADb-123465 ab-12345")
                                << QStringLiteral("aa\u00ADb-123465 ab-12345");
    }
    void scrubReplacesExactlyTheKey()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(SecretScrubber(QStringLiteral("aab-123456")).scrub(text), expected);
    }

    // A long answer is read once, a character at a time: megabytes take no time to speak of.
    void longTextIsScrubbedInOnePass()
    {
        QString text;
        const QString filler = QStringLiteral("记账 ab%2 Ａ\u00AD😀 ");
        while (text.size() < 4 * 1024 * 1024)
            text += filler + QStringLiteral("s\u00ADk-live-4b8e2d6f0a ");
        QElapsedTimer elapsed;
        elapsed.start();
        const QString scrubbed = SecretScrubber(kKey).scrub(text);
        qInfo("scrubbed %lld characters in %lld ms", qint64(text.size()), elapsed.elapsed());
        QVERIFY(!holdsKey(scrubbed, kKey));
        QVERIFY(scrubbed.startsWith(filler + QStringLiteral("*** ") + filler));
    }

    // Streamed in small pieces, a long answer is read once too: near misses (the key
    // split by references that show nothing, one character short) are read past, not
    // held and read again with every piece.
    void longStreamIsScrubbedInOnePass()
    {
        const QString filler = QStringLiteral("记账 ab%2 Ａ\u00AD😀 &emsp; ");
        const QString nearMiss = QStringLiteral("s&shy;k&zwj;-live&#32;-4b8e2d6f0 ");
        const QString key = QStringLiteral("s&shy;k-live-&#x200B;4b8e2d6f0a ");
        QString text;
        while (text.size() < 4 * 1024 * 1024)
            text += filler + nearMiss + key;
        const SecretScrubber scrubber(kKey);
        QElapsedTimer elapsed;
        elapsed.start();
        SecretScrubber::Stream stream(scrubber);
        QString joined;
        for (qsizetype at = 0; at < text.size(); at += 5)
            joined += stream.feed(QStringView(text).mid(at, 5));
        joined += stream.finish();
        qInfo("scrubbed %lld characters in pieces of 5 in %lld ms", qint64(text.size()), elapsed.elapsed());
        QVERIFY(joined.startsWith(filler + nearMiss + QStringLiteral("*** ") + filler + nearMiss));
        QCOMPARE(joined.size(), text.size() - (text.size() / (filler + nearMiss + key).size()) * (key.size() - 4));
        QCOMPARE(joined, scrubber.scrub(text));
    }

    // An event that cannot be read ends the call with an error, whatever follows it;
    // pieces handed out before it stay handed out.
    void unreadableEventEndsTheCall_data()
    {
        QTest::addColumn<QList<FakeModelServer::Piece>>("pieces");
        QTest::addColumn<QStringList>("chunks");
        using S = FakeModelServer;
        const QByteArray done = "data: [DONE]\n\n";
        const QByteArray deep = QByteArray(100000, '[') + QByteArray(100000, ']');
        QTest::newRow("malformed-json") << QList<S::Piece>{{"data: {\"choices\":[{\"delta\":{\"content\":\"x\"}}\n\n",
                                                            0},
                                                           {done, 5}}
                                        << QStringList();
        QTest::newRow("deep-nesting") << QList<S::Piece>{{"data: " + deep + "\n\n", 0}, {done, 5}} << QStringList();
        QTest::newRow("deep-nesting-inside-an-event")
            << QList<S::Piece>{{R"(data: {"choices":[{"delta":{"content":"x"}}],"extra":)" + deep + "}\n\n", 0},
                               {done, 5}}
            << QStringList();
        QTest::newRow("not-an-object") << QList<S::Piece>{{"data: 42\n\n", 0}, {done, 5}} << QStringList();
        QTest::newRow("content-not-a-text") << QList<S::Piece>{{R"(data: {"choices":[{"delta":{"content":{"a":1}}}]})"
                                                                "\n\n",
                                                                0},
                                                               {done, 5}}
                                            << QStringList();
        QTest::newRow("good-then-bad") << QList<S::Piece>{{S::sseEvent(QStringLiteral("前")), 0},
                                                          {"data: {\"choices\":[\n\n", 5},
                                                          {done, 5}}
                                       << QStringList{QStringLiteral("前")};
        QTest::newRow("good-then-bad-in-one-read")
            << QList<S::Piece>{{S::sseEvent(QStringLiteral("前")) + "data: {oops\n\n" + done, 0}}
            << QStringList{QStringLiteral("前")};
        QTest::newRow("bad-then-good") << QList<S::Piece>{{"data: {oops\n\n", 0},
                                                          {S::sseEvent(QStringLiteral("后")), 5},
                                                          {done, 5}}
                                       << QStringList();
    }
    void unreadableEventEndsTheCall()
    {
        QFETCH(QList<FakeModelServer::Piece>, pieces);
        QFETCH(QStringList, chunks);
        FakeModelServer server;
        server.enqueue(FakeModelServer::sseRaw(pieces));
        QStringList got;
        QCOMPARE(failureOf(streamInto(connectTo(server), &got)), QStringLiteral("模型服务的流式数据无法解析"));
        QCOMPARE(got, chunks);
    }

    // Keep-alives and empty data lines are no events: the answer is whole.
    void commentsAndEmptyDataLinesAreSkipped()
    {
        FakeModelServer server;
        server.enqueue(
            FakeModelServer::sseRaw({{": keep-alive\n\ndata:\n\n" + FakeModelServer::sseEvent(QStringLiteral("好")) +
                                          R"(data: {"choices":[{"delta":{"role":"assistant","content":null}}]})"
                                          "\n\ndata: [DONE]\n\n",
                                      0}}));
        QStringList chunks;
        QCOMPARE(QCoro::waitFor(streamInto(connectTo(server), &chunks)), QStringLiteral("好"));
    }

    void unscriptedRequestGets500()
    {
        FakeModelServer server;
        QVERIFY(failureOf(connectTo(server)->generateJson(conversation()))
                    .startsWith(QStringLiteral("模型服务返回错误（HTTP 500）")));
    }
};

QTEST_GUILESS_MAIN(TestModelConnection)
#include "tst_model_connection.moc"
