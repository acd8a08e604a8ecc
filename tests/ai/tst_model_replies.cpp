#include "ai/model/model_connection.h"
#include "support/fake_model_server.h"
#include "support/model_call.h"
#include "support/process_memory.h"

#include <QRandomGenerator>
#include <QTest>

#include <zlib.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

using namespace tarnu;
using namespace tarnu::test;

// Replies as servers send them: framed, encoded and cut as a test's row says, read by
// a real connection over loopback.
namespace {

using Piece = FakeModelServer::Piece;

constexpr qsizetype kReadStep = 64 * 1024;
const QString kCannotRead = QStringLiteral("模型服务的回复无法解析");

// `data` deflated in one go: windowBits 15 for zlib, 31 for gzip, -15 for raw deflate;
// at level 1, a web server's usual default.
QByteArray deflated(QByteArrayView data, int windowBits, int level = 1)
{
    z_stream stream{};
    if (deflateInit2(&stream, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    QByteArray out(qsizetype(deflateBound(&stream, uLong(data.size()))) + 64, Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return result == Z_STREAM_END ? out : QByteArray();
}

// The body as it travels under a Content-Encoding.
QByteArray encoded(const QByteArray &body, const QString &encoding)
{
    if (encoding == QLatin1String("gzip"))
        return deflated(body, 31);
    if (encoding == QLatin1String("deflate"))
        return deflated(body, 15);
    if (encoding == QLatin1String("raw-deflate"))
        return deflated(body, -15);
    if (encoding == QLatin1String("gzip-two-members")) {
        // Cut a little after the middle, inside a character where there is one.
        const qsizetype cut = body.size() / 2 + 1;
        return deflated(body.first(cut), 31) + deflated(body.sliced(cut), 31);
    }
    return body;
}

QByteArray contentEncodingOf(const QString &encoding)
{
    if (encoding.startsWith(QLatin1String("gzip")))
        return "gzip";
    if (encoding.endsWith(QLatin1String("deflate")))
        return "deflate";
    return {};
}

// A text of at least `bytes` UTF-8 bytes: words of several scripts, escapes and emoji in
// an order of a fixed seed, so that it compresses as prose does.
QString prose(qsizetype bytes, quint32 seed)
{
    static const QStringList words{QStringLiteral("记账"),  QStringLiteral("午饭 35 元"), QStringLiteral(" ok "),
                                   QStringLiteral("😀"),     QStringLiteral("note"),       QStringLiteral("“计划”"),
                                   QStringLiteral("\"q\""), QStringLiteral("a\\b"),       QStringLiteral("\n"),
                                   QStringLiteral("12.5%"), QStringLiteral("早餐，"),     QStringLiteral("</tag>")};
    QRandomGenerator random(seed);
    QString text;
    qsizetype size = 0;
    while (size < bytes) {
        const QString &word = words.at(random.bounded(int(words.size())));
        text += word;
        size += word.toUtf8().size();
    }
    return text;
}

// The events of a stream carrying `text`, a few dozen characters each (a character
// never split), and its end mark.
QByteArray streamBody(const QString &text)
{
    QByteArray body;
    for (qsizetype at = 0; at < text.size();) {
        qsizetype length = std::min<qsizetype>(37 + at % 23, text.size() - at);
        if (text.at(at + length - 1).isHighSurrogate())
            ++length;
        body += FakeModelServer::sseEvent(text.mid(at, length));
        at += length;
    }
    return body + "data: [DONE]\n\n";
}

QByteArray jsonBody(const QString &text)
{
    return FakeModelServer::json(text).pieces.first().bytes;
}

// The bytes cut as the row says: whole, the first byte alone, at each 64 KiB step of
// the socket's reads, or in small pieces of sizes of a fixed seed.
QList<Piece> cutInto(const QByteArray &bytes, const QString &split)
{
    QList<Piece> pieces;
    if (split == QLatin1String("first-byte")) {
        pieces = {{bytes.first(1), 0}, {bytes.sliced(1), 20}};
    } else if (split == QLatin1String("read-steps")) {
        for (qsizetype at = 0; at < bytes.size(); at += kReadStep)
            pieces.append({bytes.mid(at, kReadStep), at > 0 ? 5 : 0});
    } else if (split == QLatin1String("small-pieces")) {
        QRandomGenerator random(63);
        for (qsizetype at = 0; at < bytes.size();) {
            const qsizetype size = std::min<qsizetype>(1 + random.bounded(4096), bytes.size() - at);
            pieces.append({bytes.mid(at, size), at > 0 ? 1 : 0});
            at += size;
        }
    } else {
        pieces = {{bytes, 0}};
    }
    return pieces;
}

// A reply of `wire` bytes (the body as it travels) in `pieces`, framed as the row says.
FakeModelServer::Reply replyOf(int status, bool stream, const QString &framing, const QByteArray &contentEncoding,
                               const QList<Piece> &pieces)
{
    FakeModelServer::Reply reply;
    reply.status = status;
    reply.contentType = stream ? QByteArray("text/event-stream") : QByteArray("application/json");
    reply.pieces = pieces;
    // Each piece written on its own, at its delay.
    reply.paced = true;
    if (!contentEncoding.isEmpty())
        reply.extraHeaders.append("Content-Encoding: " + contentEncoding);
    if (framing == QLatin1String("sized")) {
        qsizetype size = 0;
        for (const Piece &piece : pieces)
            size += piece.bytes.size();
        reply.extraHeaders.append("Content-Length: " + QByteArray::number(size));
    } else if (framing == QLatin1String("chunked")) {
        reply.chunked = true;
    }
    return reply;
}

// The outcome of one call: its error ("" for an answer), its answer and, for a stream,
// the pieces it handed out joined.
struct CallOutcome
{
    QString error;
    QString answer;
    QString streamed;
};

CallOutcome callWith(const FakeModelServer::Reply &reply, bool stream,
                     const ModelConnectionOptions &options = {.idleTimeoutMs = 10000})
{
    FakeModelServer server;
    server.enqueue(reply);
    const auto connection = connectModel(server.baseUrl(), options);
    CallOutcome outcome;
    QStringList chunks;
    outcome.error = stream ? failureOf(streamInto(connection, &chunks), &outcome.answer)
                           : failureOf(connection->generateJson(modelTestConversation()), &outcome.answer);
    outcome.streamed = chunks.join(QString());
    return outcome;
}

// A raw reply: a status line, the header lines given and the body bytes as they are, in
// the pieces given; the connection closes after the last.
FakeModelServer::Reply rawReply(int status, const QList<QByteArray> &headers, const QList<Piece> &pieces,
                                bool stream = false)
{
    FakeModelServer::Reply reply = replyOf(status, stream, QStringLiteral("until-close"), {}, pieces);
    reply.extraHeaders = headers;
    return reply;
}

} // namespace

class TestModelReplies : public QObject
{
    Q_OBJECT

private slots:
    // Every well-formed reply is read whole, however it is framed, encoded and cut: a
    // length, chunks or the connection's end; no coding, gzip, deflate with its zlib
    // wrapper or without it, or two gzip members one after the other; whole, with its
    // first byte alone, cut at the 64 KiB steps of the socket's reads, or in small
    // pieces. The texts cross the 64 KiB steps of inflating, one of them just so.
    void wellFormedRepliesAreReadWhole_data()
    {
        QTest::addColumn<bool>("stream");
        QTest::addColumn<QString>("framing");
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QString>("split");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("body");

        // A JSON reply whose tail is white space, 14 bytes past the first 64 KiB step of
        // inflating: the tail a raw deflate stream leaves for a second step.
        const QByteArray shortJson = jsonBody(QStringLiteral("ok"));
        const QByteArray paddedJson = shortJson + QByteArray(kReadStep + 14 - shortJson.size(), '\n');
        const QString over64k = prose(kReadStep + 300, 7);
        const QString longText = prose(300 * 1024, 11);
        struct Body
        {
            const char *name;
            bool stream;
            QString text;
            QByteArray body;
        };
        const QList<Body> bodies{{"json-padded-over-64k", false, QStringLiteral("ok"), paddedJson},
                                 {"json-over-64k", false, over64k, jsonBody(over64k)},
                                 {"json-long", false, longText, jsonBody(longText)},
                                 {"stream-over-64k", true, over64k, streamBody(over64k)},
                                 {"stream-long", true, longText, streamBody(longText)}};
        const QStringList framings{QStringLiteral("sized"), QStringLiteral("chunked"), QStringLiteral("until-close")};
        const QStringList encodings{QStringLiteral("identity"), QStringLiteral("gzip"), QStringLiteral("deflate"),
                                    QStringLiteral("raw-deflate"), QStringLiteral("gzip-two-members")};
        const QStringList splits{QStringLiteral("whole"), QStringLiteral("first-byte"), QStringLiteral("read-steps"),
                                 QStringLiteral("small-pieces")};
        for (const Body &body : bodies) {
            for (const QString &framing : framings) {
                for (const QString &encoding : encodings) {
                    for (const QString &split : splits) {
                        const QString name =
                            QStringLiteral("%1-%2-%3-%4").arg(QLatin1String(body.name), framing, encoding, split);
                        QTest::newRow(qPrintable(name))
                            << body.stream << framing << encoding << split << body.text << body.body;
                    }
                }
            }
        }
    }
    void wellFormedRepliesAreReadWhole()
    {
        QFETCH(bool, stream);
        QFETCH(QString, framing);
        QFETCH(QString, encoding);
        QFETCH(QString, split);
        QFETCH(QString, text);
        QFETCH(QByteArray, body);
        const QByteArray wire = encoded(body, encoding);
        QVERIFY(!wire.isEmpty());
        const CallOutcome outcome =
            callWith(replyOf(200, stream, framing, contentEncodingOf(encoding), cutInto(wire, split)), stream);
        QCOMPARE(outcome.error, QString());
        QCOMPARE(outcome.answer.size(), text.size());
        QCOMPARE(outcome.answer, text);
        if (stream)
            QCOMPARE(outcome.streamed, text);
    }

    // A chunk size is hex digits and nothing else before its extensions: leading zeros
    // are digits like any other, a size too large for any reply is refused.
    void chunkSizes_data()
    {
        QTest::addColumn<QByteArray>("sizeLine"); // %1: the size in hex, %U: in upper-case hex
        QTest::addColumn<bool>("accepted");
        QTest::newRow("plain") << QByteArray("%1") << true;
        QTest::newRow("leading-zeros") << QByteArray("0000000000000000%1") << true;
        QTest::newRow("upper-case") << QByteArray("%U") << true;
        QTest::newRow("extension") << QByteArray("%1;name=value") << true;
        QTest::newRow("extension-after-white-space") << QByteArray("%1 \t; name=\"v\"") << true;
        QTest::newRow("hex-prefix") << QByteArray("0x%1") << false;
        QTest::newRow("plus") << QByteArray("+%1") << false;
        QTest::newRow("minus") << QByteArray("-%1") << false;
        QTest::newRow("leading-space") << QByteArray(" %1") << false;
        QTest::newRow("leading-tab") << QByteArray("\t%1") << false;
        QTest::newRow("inner-space") << QByteArray("%1 0") << false;
        QTest::newRow("trailing-letter") << QByteArray("%1g") << false;
        QTest::newRow("empty") << QByteArray("") << false;
        QTest::newRow("extension-alone") << QByteArray(";%1") << false;
        QTest::newRow("two-to-the-64") << QByteArray("10000000000000000") << false;
        QTest::newRow("two-to-the-63") << QByteArray("8000000000000000") << false;
        QTest::newRow("sixteen-fs") << QByteArray("ffffffffffffffff") << false;
        QTest::newRow("overflow-after-zeros") << QByteArray("000010000000000000000") << false;
    }
    void chunkSizes()
    {
        QFETCH(QByteArray, sizeLine);
        QFETCH(bool, accepted);
        // A size whose hex spelling holds a letter.
        QString text = QStringLiteral("分块");
        while (!QByteArray::number(jsonBody(text).size(), 16).contains('a'))
            text += QLatin1Char('.');
        const QByteArray body = jsonBody(text);
        const QByteArray size = QByteArray::number(body.size(), 16);
        const QByteArray line = QByteArray(sizeLine).replace("%1", size).replace("%U", size.toUpper());
        const QByteArray chunked = line + "\r\n" + body + "\r\n0\r\n\r\n";
        const CallOutcome outcome = callWith(rawReply(200, {"Transfer-Encoding: chunked"}, {{chunked, 0}}), false);
        QCOMPARE(outcome.error, accepted ? QString() : kCannotRead);
        if (accepted)
            QCOMPARE(outcome.answer, text);
    }

    // The last chunk's size follows the same rule.
    void lastChunkSizes_data()
    {
        QTest::addColumn<QByteArray>("lastLine");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("zeros") << QByteArray("0000") << true;
        QTest::newRow("extension") << QByteArray("0;done") << true;
        QTest::newRow("minus-zero") << QByteArray("-0") << false;
        QTest::newRow("plus-zero") << QByteArray("+0") << false;
        QTest::newRow("hex-prefix") << QByteArray("0x0") << false;
        QTest::newRow("leading-space") << QByteArray(" 0") << false;
    }
    void lastChunkSizes()
    {
        QFETCH(QByteArray, lastLine);
        QFETCH(bool, accepted);
        const QByteArray body = jsonBody(QStringLiteral("尾"));
        const QByteArray chunked = QByteArray::number(body.size(), 16) + "\r\n" + body + "\r\n" + lastLine + "\r\n\r\n";
        const CallOutcome outcome = callWith(rawReply(200, {"Transfer-Encoding: chunked"}, {{chunked, 0}}), false);
        QCOMPARE(outcome.error, accepted ? QString() : kCannotRead);
    }

    // A length is decimal digits; leading zeros are digits too.
    void contentLengthWithLeadingZeros()
    {
        const QByteArray body = jsonBody(QStringLiteral("长度"));
        const QByteArray length = QByteArray(24, '0') + QByteArray::number(body.size());
        const CallOutcome outcome = callWith(rawReply(200, {"Content-Length: " + length}, {{body, 0}}), false);
        QCOMPARE(outcome.error, QString());
        QCOMPARE(outcome.answer, QStringLiteral("长度"));
    }

    // What follows the end of a compressed body is refused unless it is another gzip
    // member: nothing of a reply is dropped unread.
    void bytesAfterTheCompressedEndAreRefused_data()
    {
        QTest::addColumn<bool>("stream");
        QTest::addColumn<QByteArray>("contentEncoding");
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<QString>("framing");
        for (const bool stream : {false, true}) {
            const QString text = QStringLiteral("压缩之后");
            const QByteArray body = stream ? streamBody(text) : jsonBody(text);
            const QByteArray gzip = deflated(body, 31);
            const QByteArray zlib = deflated(body, 15);
            const QByteArray raw = deflated(body, -15);
            const QByteArray kind = stream ? "stream-" : "json-";
            const struct
            {
                const char *name;
                QByteArray encoding;
                QByteArray wire;
            } rows[]{
                {"gzip-then-text", "gzip", gzip + "trailing"},
                {"gzip-then-a-zero", "gzip", gzip + QByteArray(1, '\0')},
                {"gzip-then-a-zlib-stream", "gzip", gzip + deflated("{}", 15)},
                {"gzip-then-a-raw-stream", "gzip", gzip + deflated("{}", -15)},
                {"gzip-then-a-cut-member", "gzip", gzip + deflated("{}", 31).first(12)},
                {"gzip-then-a-member-header-alone", "gzip", gzip + deflated("{}", 31).first(2)},
                {"two-members-then-text", "gzip", gzip + deflated("\n", 31) + "x"},
                {"zlib-then-text", "deflate", zlib + "trailing"},
                {"zlib-then-a-gzip-member", "deflate", zlib + deflated("{}", 31)},
                {"zlib-then-a-zlib-stream", "deflate", zlib + deflated("{}", 15)},
                {"raw-then-text", "deflate", raw + "trailing"},
                {"raw-then-a-gzip-member", "deflate", raw + deflated("{}", 31)},
            };
            for (const auto &row : rows) {
                for (const QString &framing :
                     {QStringLiteral("sized"), QStringLiteral("chunked"), QStringLiteral("until-close")}) {
                    QTest::newRow((kind + row.name + '-' + framing.toLatin1()).constData())
                        << stream << row.encoding << row.wire << framing;
                }
            }
        }
    }
    void bytesAfterTheCompressedEndAreRefused()
    {
        QFETCH(bool, stream);
        QFETCH(QByteArray, contentEncoding);
        QFETCH(QByteArray, wire);
        QFETCH(QString, framing);
        for (const QString &split : {QStringLiteral("whole"), QStringLiteral("small-pieces")}) {
            const CallOutcome outcome =
                callWith(replyOf(200, stream, framing, contentEncoding, cutInto(wire, split)), stream);
            QVERIFY2(outcome.error == kCannotRead,
                     qPrintable(split + QStringLiteral(": ") + outcome.error + QStringLiteral(" / ") + outcome.answer));
        }
    }

    // An event stream read as the event-stream standard reads it: a byte order mark at
    // its start is skipped, the data lines of one event are joined with line feeds and
    // the event ends at a blank line, a line may end with CR LF, LF or CR alone, and
    // fields other than data are no part of the answer.
    void eventStreamForms_data()
    {
        QTest::addColumn<QList<Piece>>("pieces");
        QTest::addColumn<QString>("expected");
        const QByteArray first = FakeModelServer::sseEvent(QStringLiteral("第一"));
        const QByteArray second = FakeModelServer::sseEvent(QStringLiteral("第二"));
        const QByteArray done = "data: [DONE]\n\n";
        const QByteArray bom = "\xEF\xBB\xBF";
        const QString both = QStringLiteral("第一第二");
        QTest::newRow("byte-order-mark") << QList<Piece>{{bom + first + second + done, 0}} << both;
        QTest::newRow("byte-order-mark-byte-by-byte")
            << QList<Piece>{{bom.first(1), 0}, {bom.sliced(1, 1), 10}, {bom.sliced(2) + first + second + done, 10}}
            << both;
        QTest::newRow("byte-order-mark-then-comment")
            << QList<Piece>{{bom + ": hello\n\n" + first + second + done, 0}} << both;
        const QByteArray multiLine = "data: {\n"
                                     "data:   \"choices\": [\n"
                                     "data:     {\"delta\": {\"content\": \"多行\"}}\n"
                                     "data:   ]\n"
                                     "data: }\n"
                                     "\n";
        QTest::newRow("event-over-lines")
            << QList<Piece>{{first + multiLine + second + done, 0}} << QStringLiteral("第一多行第二");
        QTest::newRow("event-over-lines-cut-between")
            << QList<Piece>{{first + multiLine.first(20), 0}, {multiLine.sliced(20) + second + done, 10}}
            << QStringLiteral("第一多行第二");
        // "data" alone is a data line with no text: a line feed in the joined data.
        QTest::newRow("bare-data-field") << QList<Piece>{{"data: {\"choices\":\ndata\ndata:[{\"delta\":{\"content\":"
                                                          "\"空\"}}]}\n\n" +
                                                              done,
                                                          0}}
                                         << QStringLiteral("空");
        QTest::newRow("no-space-after-colon")
            << QList<Piece>{{"data:{\"choices\":[{\"delta\":{\"content\":\"紧\"}}]}\n\n" + done, 0}}
            << QStringLiteral("紧");
        QByteArray crlf = first + second + done;
        crlf.replace("\n", "\r\n");
        QTest::newRow("crlf") << QList<Piece>{{crlf, 0}} << both;
        QByteArray cr = first + second + done;
        cr.replace('\n', '\r');
        QTest::newRow("cr-alone") << QList<Piece>{{cr, 0}} << both;
        QTest::newRow("cr-alone-cut-after-each-cr")
            << QList<Piece>{{cr.first(cr.indexOf('\r') + 1), 0}, {cr.sliced(cr.indexOf('\r') + 1), 10}} << both;
        QTest::newRow("crlf-cut-between")
            << QList<Piece>{{crlf.first(crlf.indexOf('\r') + 1), 0}, {crlf.sliced(crlf.indexOf('\r') + 1), 10}} << both;
        QTest::newRow("other-fields")
            << QList<Piece>{{"event: message\nid: 1\nretry: 1000\n" + first + "id: 2\n" + second + done, 0}} << both;
        // A server that closes right after its end mark's line has still said it.
        QTest::newRow("end-mark-without-blank-line") << QList<Piece>{{first + second + "data: [DONE]\n", 0}} << both;
    }
    void eventStreamForms()
    {
        QFETCH(QList<Piece>, pieces);
        QFETCH(QString, expected);
        const CallOutcome outcome = callWith(FakeModelServer::sseRaw(pieces), true);
        QCOMPARE(outcome.error, QString());
        QCOMPARE(outcome.answer, expected);
        QCOMPARE(outcome.streamed, expected);
    }

    // An event is read only once whole: data lines that don't join into one JSON
    // object are refused, and an event the stream ends inside of is no answer.
    void brokenEventStreamsAreRefused_data()
    {
        QTest::addColumn<QList<Piece>>("pieces");
        QTest::addColumn<QString>("expected");
        const QByteArray first = FakeModelServer::sseEvent(QStringLiteral("第一"));
        QTest::newRow("two-objects-in-one-event")
            << QList<Piece>{{"data: {\"choices\":[]}\ndata: {\"choices\":[]}\n\ndata: [DONE]\n\n", 0}}
            << QStringLiteral("模型服务的流式数据无法解析");
        QTest::newRow("event-cut-by-the-close")
            << QList<Piece>{{first + "data: {\"choices\":[{\"delta\":{\"content\":\"半\"}}]}\n", 0}}
            << QStringLiteral("模型服务的流式回复意外中断");
        QTest::newRow("event-beyond-the-line-cap")
            << QList<Piece>{{first, 0},
                            {QByteArray("data: \"") + QByteArray(ModelConnection::maxLineBytes / 2, 'x') + "\n" +
                                 "data: " + QByteArray(ModelConnection::maxLineBytes / 2, 'x') + "\"\n\n",
                             10}}
            << QStringLiteral("模型服务的流式数据行过长");
    }
    void brokenEventStreamsAreRefused()
    {
        QFETCH(QList<Piece>, pieces);
        QFETCH(QString, expected);
        QCOMPARE(callWith(FakeModelServer::sseRaw(pieces), true).error, expected);
    }

    // A redirect is never followed (the request carries the key): the error says where
    // the server points, and which address to set when it names another endpoint.
    void redirectsSayWhere_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("location");
        QTest::addColumn<QString>("expected"); // %1: the status, %2: this server's origin
        const QString movedTo =
            QStringLiteral("模型服务返回重定向（HTTP %1），指向 https://api.moved.example/v2/chat/completions："
                           "请将 API Base URL 改为 https://api.moved.example/v2");
        for (const int status : {301, 302, 303, 307, 308}) {
            QTest::newRow(qPrintable(QStringLiteral("%1-absolute").arg(status)))
                << status << QByteArray("https://api.moved.example/v2/chat/completions") << movedTo;
        }
        QTest::newRow("relative") << 307 << QByteArray("/v2/chat/completions")
                                  << QStringLiteral("模型服务返回重定向（HTTP %1），指向 %2/v2/chat/completions："
                                                    "请将 API Base URL 改为 %2/v2");
        QTest::newRow("elsewhere") << 302 << QByteArray("https://login.example/start")
                                   << QStringLiteral("模型服务返回重定向（HTTP %1），指向 https://login.example/start");
        QTest::newRow("key-in-location")
            << 307 << "https://login.example/start?key=" + kModelTestKey.toUtf8()
            << QStringLiteral("模型服务返回重定向（HTTP %1），指向 https://login.example/start?key=***");
        QTest::newRow("no-location") << 308 << QByteArray()
                                     << QStringLiteral("模型服务返回重定向（HTTP %1），未给出新地址");
    }
    void redirectsSayWhere()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, location);
        QFETCH(QString, expected);
        for (const bool stream : {false, true}) {
            FakeModelServer server;
            FakeModelServer::Reply reply = FakeModelServer::status(status, "<html>moved</html>");
            reply.contentType = "text/html";
            if (!location.isEmpty())
                reply.extraHeaders = {"Location: " + location};
            server.enqueue({reply, FakeModelServer::json(QStringLiteral("{}"))});
            const auto connection = connectModel(server.baseUrl(), {.idleTimeoutMs = 5000});
            QStringList chunks;
            const QString error = stream ? failureOf(streamInto(connection, &chunks))
                                         : failureOf(connection->generateJson(modelTestConversation()));
            const QUrl origin = server.baseUrl().adjusted(QUrl::RemovePath);
            QCOMPARE(error, QString(expected)
                                .replace(QLatin1String("%1"), QString::number(status))
                                .replace(QLatin1String("%2"), origin.toString()));
            QCOMPARE(server.requests().size(), 1);
        }
    }

    // An error status is reported as that status whatever its body: one that can't be
    // decoded, or isn't text, gives the same report as one without a body.
    void errorStatusWithAnUnreadableBody_data()
    {
        QTest::addColumn<QList<QByteArray>>("headers");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        const QByteArray error = R"({"error":{"message":"bad key"}})";
        QTest::newRow("no-body") << QList<QByteArray>{} << QByteArray() << QString();
        QTest::newRow("unknown-coding") << QList<QByteArray>{"Content-Encoding: br"}
                                        << QByteArray("\x1b\x1e\x00\xf8", 4) << QString();
        QTest::newRow("broken-gzip") << QList<QByteArray>{"Content-Encoding: gzip"}
                                     << deflated(error, 31).first(15) + QByteArray(20, '\xff') << QString();
        QTest::newRow("gzip-cut-short") << QList<QByteArray>{"Content-Encoding: gzip"} << deflated(error, 31).chopped(3)
                                        << QString();
        QTest::newRow("not-text") << QList<QByteArray>{} << QByteArray("\xff\xfe\x00\x01 bad", 8) << QString();
        QTest::newRow("gzip") << QList<QByteArray>{"Content-Encoding: gzip"} << deflated(error, 31)
                              << QStringLiteral("bad key");
        QTest::newRow("raw-deflate-first-byte")
            << QList<QByteArray>{"Content-Encoding: deflate"} << deflated(error, -15) << QStringLiteral("bad key");
    }
    void errorStatusWithAnUnreadableBody()
    {
        QFETCH(QList<QByteArray>, headers);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        for (const bool stream : {false, true}) {
            QList<QByteArray> all = headers;
            all.append("Content-Length: " + QByteArray::number(body.size()));
            const QList<Piece> pieces = body.isEmpty() ? QList<Piece>{} : cutInto(body, QStringLiteral("first-byte"));
            const CallOutcome outcome = callWith(rawReply(401, all, pieces, stream), stream);
            QCOMPARE(outcome.error, QStringLiteral("模型服务返回错误（HTTP 401）：") + message);
        }
    }

    // However large a reply, a call holds the cap and a small constant at most, at the
    // real cap: a reply that passes it and one that fills it, on the JSON and the
    // error-status paths, with a length, in chunks or up to the connection's end.
    void memoryStaysWithinTheCap_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("prefix");
        QTest::addColumn<QByteArray>("unit");
        QTest::addColumn<QByteArray>("suffix");
        QTest::addColumn<qint64>("totalBytes");
        QTest::addColumn<FloodServer::Framing>("framing");
        QTest::addColumn<QString>("expected"); // the error, or the answer's length for none
        using F = FloodServer::Framing;
        const qint64 cap = ModelConnectionOptions{}.maxBodyBytes;
        const QString tooLarge = QStringLiteral("模型服务的回复过大");
        const QByteArray spaces(64 * 1024, ' ');
        const QByteArray letters(64 * 1024, 'e');
        // A whole document of exactly `size` bytes, or the largest below it that the
        // unit fills evenly.
        const auto fitting = [](const QByteArray &prefix, const QByteArray &unit, const QByteArray &suffix,
                                qint64 size) { return size - (size - prefix.size() - suffix.size()) % unit.size(); };
        const QByteArray answerOpen = "{\"choices\":[{\"message\":{\"content\":\"";
        const QByteArray answerClose = "\"}}]}";
        const QByteArray errorOpen = "{\"error\":{\"message\":\"";
        const QByteArray errorClose = "\"}}";
        const QByteArray cjk = QStringLiteral("记账").toUtf8();
        const QByteArray ascii = "ab";
        for (const auto &[name, framing] : {std::pair{"until-close", F::UntilClose},
                                            std::pair{"sized", F::ContentLength}, std::pair{"chunked", F::Chunked}}) {
            const QByteArray tag = QByteArray("-") + name;
            QTest::newRow(("json-over-cap" + tag).constData())
                << 200 << QByteArray() << spaces << QByteArray() << 3 * cap << framing << tooLarge;
            QTest::newRow(("error-status-over-cap" + tag).constData())
                << 500 << QByteArray() << letters << QByteArray() << 3 * cap << framing << tooLarge;
            const qint64 cjkSize = fitting(answerOpen, cjk, answerClose, cap);
            QTest::newRow(("json-at-cap-cjk" + tag).constData())
                << 200 << answerOpen << cjk << answerClose << cjkSize << framing
                << QString::number((cjkSize - answerOpen.size() - answerClose.size()) / 3);
            const qint64 asciiSize = fitting(answerOpen, ascii, answerClose, cap);
            QTest::newRow(("json-at-cap-ascii" + tag).constData())
                << 200 << answerOpen << ascii << answerClose << asciiSize << framing
                << QString::number(asciiSize - answerOpen.size() - answerClose.size());
            // A document far larger than any error's is shown as its text.
            QTest::newRow(("error-status-at-cap-json" + tag).constData())
                << 500 << errorOpen << letters << errorClose << cap << framing
                << QStringLiteral("模型服务返回错误（HTTP 500）：") +
                       QString::fromLatin1(errorOpen + QByteArray(300 - errorOpen.size(), 'e'));
            QTest::newRow(("error-status-at-cap-text" + tag).constData())
                << 500 << QByteArray() << letters << QByteArray() << cap << framing
                << QStringLiteral("模型服务返回错误（HTTP 500）：") + QString(300, QLatin1Char('e'));
        }
    }
    void memoryStaysWithinTheCap()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, prefix);
        QFETCH(QByteArray, unit);
        QFETCH(QByteArray, suffix);
        QFETCH(qint64, totalBytes);
        QFETCH(FloodServer::Framing, framing);
        QFETCH(QString, expected);
        const qint64 cap = ModelConnectionOptions{}.maxBodyBytes;
        // The first call of a process loads what every later one shares.
        {
            FakeModelServer warmUp;
            warmUp.enqueue(FakeModelServer::json(QStringLiteral("{}")));
            QCOMPARE(failureOf(connectModel(warmUp.baseUrl(), {})->generateJson(modelTestConversation())), QString());
        }
        FloodServer server(status, "application/json", prefix, unit, suffix, totalBytes, framing);
        const auto connection = connectModel(server.baseUrl(), {.idleTimeoutMs = 10000});
        QString error;
        qsizetype answerLength = -1;
#if defined(__GLIBC__)
        // What earlier rows freed goes back to the system: the figure is this row's own.
        malloc_trim(0);
#endif
        const qint64 growth = peakGrowthDuring([&] {
            QString answer;
            error = failureOf(connection->generateJson(modelTestConversation()), &answer);
            answerLength = answer.size();
        });
        QCOMPARE(error.isEmpty() ? QString::number(answerLength) : error, expected);
        if (growth < 0)
            QSKIP("the peak resident memory can't be measured here");
        // A call that answers also returns the answer's text, two bytes a character,
        // which the key is scrubbed from into a copy (the scrubber holding a third): the
        // body is gone by then.
        const qint64 answerBytes = error.isEmpty() ? 2 * qint64(answerLength) : 0;
        const qint64 bound = cap + 3 * answerBytes + 2 * 1024 * 1024;
        qInfo("peak resident growth %lld bytes (%.2f of the %lld-byte cap; bound %lld)", growth,
              double(growth) / double(cap), cap, bound);
        QVERIFY2(growth <= bound, qPrintable(QStringLiteral("grew by %1 bytes").arg(growth)));
    }
};

QTEST_GUILESS_MAIN(TestModelReplies)
#include "tst_model_replies.moc"
