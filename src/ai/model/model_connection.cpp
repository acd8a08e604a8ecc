#include "ai/model/model_connection.h"

#include "ai/model/model_http_exchange.h"
#include "core/utils/ordered_json.h"

#include <QCoroSignal>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>

#include <zlib.h>

#include <algorithm>
#include <optional>

namespace tarnu {

namespace {

constexpr qsizetype kMaxServerMessage = 300;
constexpr const char *kNoAnswer = "模型服务的回复中没有回答";

QString cut(const QString &text)
{
    return text.size() > kMaxServerMessage ? text.left(kMaxServerMessage) : text;
}

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// An error body is kept up to this much: more than any error document needs. A body
// read as JSON is held twice over while it is parsed, and only the start of a text is
// shown.
constexpr qsizetype kMaxErrorBody = 64 * 1024;

// The server's own message in an error document, when it names one.
std::optional<QString> messageOf(const QJsonObject &document)
{
    const QJsonValue error = document.value(QLatin1String("error"));
    if (error.isObject() && error.toObject().value(QLatin1String("message")).isString())
        return error.toObject().value(QLatin1String("message")).toString();
    if (error.isString())
        return error.toString();
    if (document.value(QLatin1String("message")).isString())
        return document.value(QLatin1String("message")).toString();
    return std::nullopt;
}

// The start of a body as text, as far as it is shown; nothing for a body that is no
// UTF-8 text.
QString textOf(QByteArrayView body)
{
    body = body.trimmed();
    // Decoded statefully: a character cut at the end is no error.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(body.first(std::min(body.size(), kMaxServerMessage * 4)));
    return utf8.hasError() ? QString() : text.trimmed();
}

// The server's own message of an error body, else its start as text.
QString serverMessage(const QByteArray &body)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (doc.isObject()) {
        if (const std::optional<QString> message = messageOf(doc.object()))
            return *message;
    }
    return textOf(body);
}

// What one read of the socket, and one step of inflating, hands on at most.
constexpr qint64 kReadStep = ModelHttpExchange::readStep;

bool isValidUtf8(QByteArrayView bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder only decodes (and so finds errors) when its result is taken.
    const QString decoded = utf8.decode(bytes);
    return !utf8.hasError();
}

// A gzip or deflate body inflated a bounded step at a time. Qt's own decompression
// inflates all that arrives at once and, when its bomb check stops, leaves the reply
// hanging without a finish; this one hands out no more than the caller takes.
class Inflater
{
public:
    Inflater() = default;
    ~Inflater()
    {
        if (m_open)
            inflateEnd(&m_stream);
    }
    Inflater(const Inflater &) = delete;
    Inflater &operator=(const Inflater &) = delete;

    // Inflates `input` into pieces of at most kReadStep bytes for `sink`, which returns
    // false to stop. False when the stream is broken, or when bytes follow its end that
    // begin no further gzip member.
    bool feed(QByteArrayView input, const std::function<bool(QByteArrayView)> &sink)
    {
        if (m_stopped || input.isEmpty())
            return true;
        if (!m_open) {
            // The first two bytes tell gzip, zlib and "deflate" without its zlib wrapper
            // (as some servers send it) apart; a first piece of one byte waits for more.
            const qsizetype take = std::min<qsizetype>(2 - m_head.size(), input.size());
            m_head.append(input.first(take));
            input = input.sliced(take);
            if (m_head.size() < 2)
                return true;
            if (!open(windowBitsFor(m_head)))
                return false;
            const QByteArray head = std::exchange(m_head, QByteArray());
            if (!inflateAll(head, sink))
                return false;
        }
        return inflateAll(input, sink);
    }
    // Whether the whole compressed stream has arrived (for gzip: the member last begun).
    bool ended() const { return m_ended; }

private:
    static int windowBitsFor(QByteArrayView head)
    {
        const auto first = uchar(head.at(0));
        const auto second = uchar(head.at(1));
        if (first == 0x1f && second == 0x8b)
            return 15 + 16; // gzip only, so that what follows a member must be another one
        if ((first & 0x0f) == Z_DEFLATED && (first >> 4) <= 7 && ((first << 8) | second) % 31 == 0)
            return 15;
        return -15;
    }

    bool open(int windowBits)
    {
        m_stream = {};
        m_gzip = windowBits > 15;
        m_open = inflateInit2(&m_stream, windowBits) == Z_OK;
        m_out.resize(kReadStep);
        return m_open;
    }

    bool inflateAll(QByteArrayView input, const std::function<bool(QByteArrayView)> &sink)
    {
        m_stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.data()));
        m_stream.avail_in = uInt(input.size());
        while (!m_stopped) {
            if (m_ended) {
                if (m_stream.avail_in == 0)
                    return true;
                // Only another gzip member may follow the end (RFC 1952): the same body
                // goes on.
                if (!m_gzip || inflateReset(&m_stream) != Z_OK)
                    return false;
                m_ended = false;
            }
            m_stream.next_out = reinterpret_cast<Bytef *>(m_out.data());
            m_stream.avail_out = uInt(m_out.size());
            const int result = inflate(&m_stream, Z_NO_FLUSH);
            if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
                return false;
            const qsizetype produced = m_out.size() - qsizetype(m_stream.avail_out);
            m_ended = result == Z_STREAM_END;
            if (produced > 0 && !sink(QByteArrayView(m_out.constData(), produced)))
                m_stopped = true;
            // A full step can leave more output waiting inside zlib with no input left:
            // only a step that ran short has taken all there is.
            else if (!m_ended && m_stream.avail_in == 0 && produced < m_out.size())
                return true;
        }
        return true;
    }

    z_stream m_stream{};
    QByteArray m_head;
    QByteArray m_out;
    bool m_open = false;
    bool m_gzip = false;
    bool m_ended = false;
    bool m_stopped = false;
};

// Deletes a QObject through the event loop: the exchange may still be inside its own
// signal when the call is done with it.
struct DeleteLater
{
    void operator()(QObject *object) const { object->deleteLater(); }
};

struct CallState
{
    explicit CallState(const SecretScrubber &scrubber)
        : scrubbed(scrubber)
    {}
    bool stream = false;
    std::function<void(const QString &)> onChunk;
    int status = 0;
    QByteArray body;
    qsizetype received = 0;
    qsizetype maxBodyBytes = 0;
    QString text;
    QString error;
    bool doneEvent = false;
    // Whether an event carried an answer's text (even an empty one).
    bool answered = false;
    // An "error" event's own message, kept whole until the key is scrubbed from it.
    std::optional<QString> serverError;
    std::unique_ptr<SseLineSplitter> lines;
    // Whether a line of the stream was read yet: only the first can start with a byte
    // order mark.
    bool firstLine = true;
    // The data lines of the event being read, joined with line feeds; `eventHasData`
    // tells an event with one empty data line from one without any.
    QByteArray eventData;
    bool eventHasData = false;
    // Set for a compressed body (see Inflater); checked with the headers.
    std::unique_ptr<Inflater> inflater;
    // A redirect's status, and where it points (the Location header, maybe empty).
    bool redirected = false;
    QByteArray location;
    // An error status whose body can't be read (an unknown coding, a broken or cut
    // compressed body, broken framing): the status is reported alone.
    bool unreadableBody = false;
    // The streamed text leaves only through here.
    SecretScrubber::Stream scrubbed;
};

bool isSuccess(int status)
{
    return status >= 200 && status < 300;
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Hands a piece of the answer on, scrubbed of the key.
void deliver(CallState &state, const QString &piece)
{
    if (piece.isEmpty())
        return;
    state.text += piece;
    if (state.onChunk)
        state.onChunk(piece);
}

void fail(CallState &state, const QString &error)
{
    if (state.error.isEmpty())
        state.error = error;
}

// One whole event of the stream: the data of its lines, joined.
void handleSseEvent(CallState &state, const QByteArray &payload)
{
    if (payload == "[DONE]") {
        state.doneEvent = true;
        return;
    }
    // Dropping an event we can't decode would pass off a cut answer as whole.
    if (!isValidUtf8(payload)) {
        fail(state, QStringLiteral("模型服务的流式数据不是有效的 UTF-8"));
        return;
    }
    if (payload.trimmed().isEmpty())
        return; // an empty data line carries nothing
    // Qt's parser stops at 1024 levels of nesting with an error, so a deeply nested
    // event is refused here like any other that cannot be read.
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(payload, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        fail(state, QStringLiteral("模型服务的流式数据无法解析"));
        return;
    }
    const QJsonObject event = doc.object();
    if (event.contains(QLatin1String("error"))) {
        const QJsonValue error = event.value(QLatin1String("error"));
        QString message = error.isObject() ? error.toObject().value(QLatin1String("message")).toString()
                                           : error.toVariant().toString();
        state.serverError = message;
        fail(state, QStringLiteral("模型服务返回错误"));
        return;
    }
    const QJsonArray choices = event.value(QLatin1String("choices")).toArray();
    if (choices.isEmpty())
        return;
    const QJsonValue content =
        choices.first().toObject().value(QLatin1String("delta")).toObject().value(QLatin1String("content"));
    if (!content.isString() && !content.isNull() && !content.isUndefined()) {
        fail(state, QStringLiteral("模型服务的流式数据无法解析"));
        return;
    }
    if (content.isString())
        state.answered = true;
    deliver(state, state.scrubbed.feed(content.toString()));
}

// One line of the stream, read as the event-stream standard reads it: an event's data
// lines gather until a blank line ends it; comments and other fields carry no answer.
void handleSseLine(CallState &state, QByteArrayView line)
{
    if (!state.error.isEmpty() || state.doneEvent)
        return;
    if (std::exchange(state.firstLine, false) && line.startsWith("\xEF\xBB\xBF"))
        line = line.sliced(3);
    if (line.isEmpty()) {
        if (std::exchange(state.eventHasData, false))
            handleSseEvent(state, std::exchange(state.eventData, QByteArray()));
        return;
    }
    const qsizetype colon = line.indexOf(':');
    if (colon == 0)
        return; // a comment
    if ((colon < 0 ? line : line.first(colon)) != "data")
        return; // event names, ids, retry times
    QByteArrayView value = colon < 0 ? QByteArrayView() : line.sliced(colon + 1);
    if (value.startsWith(' '))
        value = value.sliced(1);
    // An event is held whole until it ends, so it is bounded like a line.
    if (state.eventData.size() + value.size() + 1 > ModelConnection::maxLineBytes) {
        fail(state, QStringLiteral("模型服务的流式数据行过长"));
        return;
    }
    if (std::exchange(state.eventHasData, true))
        state.eventData.append('\n');
    state.eventData.append(value);
}

// The body of a reply other than a stream's answer: kept in one buffer, the cap's worth
// reserved once the body outgrows a small start, so that a large body is never copied
// to grow. Of an error body only the start is kept (see kMaxErrorBody).
void keepBody(CallState &state, QByteArrayView bytes, bool success)
{
    const qsizetype limit = success ? state.maxBodyBytes : kMaxErrorBody;
    bytes = bytes.first(std::max<qsizetype>(0, std::min(bytes.size(), limit - state.body.size())));
    const qsizetype needed = state.body.size() + bytes.size();
    if (needed > state.body.capacity() && needed > kReadStep)
        state.body.reserve(limit);
    state.body.append(bytes);
}

// Takes one step of the body: counts it against the cap and reads it. False once the
// call has failed.
bool take(CallState &state, QByteArrayView bytes, bool success)
{
    state.received += bytes.size();
    if (state.received > state.maxBodyBytes) {
        fail(state, QStringLiteral("模型服务的回复过大"));
        return false;
    }
    if (!state.stream || !success) {
        keepBody(state, bytes, success);
        return true;
    }
    try {
        state.lines->feed(bytes, [&](QByteArrayView line) { handleSseLine(state, line); });
    } catch (const ModelCallError &error) {
        fail(state, QString::fromUtf8(error.what()));
    }
    return state.error.isEmpty();
}

// Reads the status and headers of the final response. False once nothing more is to
// be read: the call has failed, or the status tells all there is.
bool takeHead(CallState &state, int status, const QHash<QByteArray, QByteArray> &headers)
{
    state.status = status;
    if (isRedirect(status)) {
        // Never followed: the request carries the key. The user is told where instead.
        state.redirected = true;
        state.location = headers.value("location").trimmed();
        return false;
    }
    const QByteArray encoding = headers.value("content-encoding").trimmed().toLower();
    if (encoding == "gzip" || encoding == "x-gzip" || encoding == "deflate") {
        state.inflater = std::make_unique<Inflater>();
    } else if (!encoding.isEmpty() && encoding != "identity") {
        if (!isSuccess(status)) {
            state.unreadableBody = true;
            return false;
        }
        fail(state, QStringLiteral("模型服务的回复无法解析"));
    } else if (!state.stream || !isSuccess(status)) {
        // A body of a known length gets its room at once.
        const QByteArray lengths = headers.value("content-length");
        bool ok = false;
        const qint64 length = lengths.left(lengths.indexOf(',')).trimmed().toLongLong(&ok);
        if (ok && length > 0)
            state.body.reserve(
                qsizetype(std::min<qint64>(length, isSuccess(status) ? state.maxBodyBytes : kMaxErrorBody)));
    }
    return state.error.isEmpty();
}

// Takes one piece of the body as it arrives (at most a read step), inflating it when
// compressed. False once the call has failed: nothing more is read from then on.
bool takeBody(CallState &state, QByteArrayView bytes)
{
    const bool success = isSuccess(state.status);
    if (!state.inflater)
        return take(state, bytes, success) && state.error.isEmpty();
    const auto sink = [&](QByteArrayView piece) { return take(state, piece, success); };
    if (!state.inflater->feed(bytes, sink)) {
        if (!success) {
            state.unreadableBody = true;
            return false;
        }
        fail(state, QStringLiteral("模型服务的回复无法解析"));
    }
    return state.error.isEmpty();
}

// What a redirect tells the user: its status and where it points, and, when that is
// another chat endpoint the settings can hold, the base address to set.
QString redirectMessage(int status, const QByteArray &location, const QUrl &endpoint)
{
    const QString redirect = QStringLiteral("模型服务返回重定向（HTTP %1）").arg(status);
    if (location.isEmpty())
        return redirect + QStringLiteral("，未给出新地址");
    // A relative address is relative to the request's.
    const QUrl target = endpoint.resolved(QUrl::fromEncoded(location));
    const QString where = target.isValid() ? target.toString() : QString::fromUtf8(location);
    QString message = redirect + QStringLiteral("，指向 ") + cut(where);
    const QString path = target.path();
    const QLatin1String endpointPath("/chat/completions");
    if (target.isValid() && path.endsWith(endpointPath)) {
        QUrl base = target;
        base.setPath(path.chopped(endpointPath.size()));
        if (checkModelBaseUrl(base.toString(), nullptr).isEmpty())
            message += QStringLiteral("：请将 API Base URL 改为 ") + base.toString();
    }
    return message;
}

} // namespace

SseLineSplitter::SseLineSplitter(qsizetype maxLineBytes)
    : m_maxLineBytes(maxLineBytes)
{}

void SseLineSplitter::feed(QByteArrayView bytes, const std::function<void(QByteArrayView)> &sink)
{
    // The line feed of a CR LF whose CR ended the last read.
    if (m_afterCarriageReturn && !bytes.isEmpty()) {
        m_afterCarriageReturn = false;
        if (bytes.front() == '\n')
            bytes = bytes.sliced(1);
    }
    m_buffer.append(bytes);
    qsizetype lineStart = 0;
    for (qsizetype at = m_scanned; at < m_buffer.size(); ++at) {
        const char c = m_buffer.at(at);
        if (c != '\n' && c != '\r')
            continue;
        const QByteArrayView line(m_buffer.constData() + lineStart, at - lineStart);
        if (line.size() > m_maxLineBytes)
            throw ModelCallError("模型服务的流式数据行过长");
        sink(line);
        lineStart = at + 1;
        if (c == '\r') {
            if (lineStart == m_buffer.size())
                m_afterCarriageReturn = true;
            else if (m_buffer.at(lineStart) == '\n')
                at = lineStart++;
        }
    }
    if (lineStart > 0)
        m_buffer.remove(0, lineStart);
    m_scanned = m_buffer.size();
    if (m_buffer.size() > m_maxLineBytes)
        throw ModelCallError("模型服务的流式数据行过长");
}

QString checkModelBaseUrl(const QString &baseUrl, QUrl *endpoint)
{
    QString trimmed = baseUrl.trimmed();
    while (trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    const QUrl url(trimmed, QUrl::StrictMode);
    if (trimmed.isEmpty() || !url.isValid() || url.host().isEmpty())
        return QStringLiteral("无法识别的地址");
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http")) {
        if (!isLoopbackHost(url.host()))
            return QStringLiteral("仅允许 HTTPS 地址（本机地址除外）");
    } else if (scheme != QLatin1String("https")) {
        return QStringLiteral("仅允许 HTTPS 地址（本机地址除外）");
    }
    if (!url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return QStringLiteral("地址不能包含用户信息、查询参数或片段");
    if (endpoint)
        *endpoint = QUrl(trimmed + QStringLiteral("/chat/completions"));
    return {};
}

ModelConnection::ModelConnection(ModelConfig config, ModelConnectionOptions options)
    : m_config(std::move(config))
    , m_options(options)
    , m_scrubber(m_config.apiKey)
{
    m_urlProblem = checkModelBaseUrl(m_config.baseUrl, &m_endpoint);
}

ModelConnection::~ModelConnection() = default;

QString ModelConnection::modelRef() const
{
    return m_config.id + QLatin1Char('/') + m_config.modelId;
}

QString ModelConnection::scrub(const QString &text) const
{
    return m_scrubber.scrub(text);
}

QByteArray ModelConnection::requestBody(const QList<LlmMessage> &messages, bool stream) const
{
    OrderedJsonWriter writer;
    writer.beginObject().member(u"model", m_config.modelId).key(u"messages").beginArray();
    for (const auto &message : messages) {
        const QString role = message.role() == QLatin1String("model") ? QStringLiteral("assistant") : message.role();
        writer.beginObject().member(u"role", role).member(u"content", message.text()).endObject();
    }
    writer.endArray();
    if (stream) {
        writer.member(u"stream", true);
    } else {
        writer.key(u"response_format").beginObject().member(u"type", QStringLiteral("json_object")).endObject();
    }
    writer.endObject();
    return writer.toJson();
}

QCoro::Task<QString> ModelConnection::generateJson(QList<LlmMessage> messages)
{
    return call(std::move(messages), false, {});
}

QCoro::Task<QString> ModelConnection::generateStream(QList<LlmMessage> messages,
                                                     std::function<void(const QString &)> onChunk)
{
    return call(std::move(messages), true, std::move(onChunk));
}

QCoro::Task<QString> ModelConnection::call(QList<LlmMessage> messages, bool stream,
                                           std::function<void(const QString &)> onChunk)
{
    // The connection (its key and network access) outlives this call.
    const auto self = shared_from_this();
    if (m_config.apiKey.trimmed().isEmpty())
        throw ModelCallError("未配置 API Key");
    if (!m_urlProblem.isEmpty())
        throw ModelCallError(QStringLiteral("模型服务地址无效：%1").arg(m_urlProblem).toStdString());

    // The key goes into a header line as it is: a line break in it would add lines of
    // its own to the request.
    const QByteArray key = m_config.apiKey.trimmed().toUtf8();
    if (std::any_of(key.cbegin(), key.cend(), [](char c) { return uchar(c) < 0x20 || uchar(c) == 0x7f; }))
        throw ModelCallError("API Key 含有无效字符");

    auto state = std::make_shared<CallState>(m_scrubber);
    state->stream = stream;
    state->maxBodyBytes = m_options.maxBodyBytes;
    state->onChunk = std::move(onChunk);
    state->lines = std::make_unique<SseLineSplitter>(maxLineBytes);

    // Not Qt's HTTP client: its chunk reader takes a whole chunk, however large, before
    // a handler of ours sees a byte, so the cap could not bound it. The exchange hands
    // every body byte here as it arrives, and a failure stops the reading at once.
    // Its idle time-out restarts with every byte, like Qt's transfer time-out.
    const std::unique_ptr<ModelHttpExchange, DeleteLater> owned(new ModelHttpExchange(m_options.idleTimeoutMs));
    QPointer<ModelHttpExchange> exchange = owned.get();
    exchange->setHeadHandler([state](int status, const QHash<QByteArray, QByteArray> &headers) {
        return takeHead(*state, status, headers);
    });
    exchange->setBodyHandler([state](QByteArrayView bytes) { return takeBody(*state, bytes); });
    // The idle time-out restarts with every byte; this one doesn't.
    auto *deadline = new QTimer(exchange);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, exchange.data(), [state, e = exchange.data()] {
        fail(*state, QStringLiteral("模型服务请求超时"));
        e->abort();
    });
    deadline->start(stream ? m_options.streamDeadlineMs : m_options.jsonDeadlineMs);
    exchange->post(m_endpoint,
                   {"Content-Type: application/json", "Authorization: Bearer " + key,
                    stream ? QByteArray("Accept: text/event-stream") : QByteArray("Accept: application/json"),
                    // Decoded by takeBody(), a step at a time within the cap.
                    "Accept-Encoding: gzip, deflate"},
                   requestBody(messages, stream));

    if (!exchange->isFinished())
        co_await qCoro(exchange.data(), &ModelHttpExchange::finished);
    if (!exchange)
        throw ModelCallError("网络请求失败");
    deadline->stop();
    const ModelHttpExchange::Outcome outcome = exchange->outcome();
    if (state->redirected)
        throw ModelCallError(scrub(redirectMessage(state->status, state->location, m_endpoint)).toStdString());
    const bool errorStatus = state->status != 0 && !isSuccess(state->status);
    if (outcome == ModelHttpExchange::Outcome::Malformed) {
        if (errorStatus)
            state->unreadableBody = true;
        else
            fail(*state, QStringLiteral("模型服务的回复无法解析"));
    }

    if (state->serverError)
        throw ModelCallError((QStringLiteral("模型服务返回错误：") + cut(scrub(*state->serverError))).toStdString());
    if (!state->error.isEmpty())
        throw ModelCallError(scrub(state->error).toStdString());
    if (outcome == ModelHttpExchange::Outcome::TimedOut ||
        (outcome == ModelHttpExchange::Outcome::Stopped && !state->unreadableBody))
        throw ModelCallError("模型服务请求超时");
    if (errorStatus) {
        // The status is the report; a body that can't be read adds nothing to it.
        const bool readable = !state->unreadableBody && (!state->inflater || state->inflater->ended());
        const QString message = readable ? cut(scrub(serverMessage(state->body))) : QString();
        throw ModelCallError(
            QStringLiteral("模型服务返回错误（HTTP %1）：%2").arg(state->status).arg(message).toStdString());
    }
    if (outcome != ModelHttpExchange::Outcome::Complete)
        throw ModelCallError(scrub(QStringLiteral("网络请求失败：") + exchange->errorString()).toStdString());

    // A compressed body cut short is no whole answer either.
    if (state->inflater && !state->inflater->ended())
        throw ModelCallError("模型服务的回复无法解析");

    if (stream) {
        // A server that closes right after its end mark's line, without the blank line
        // that ends the event, has still said it.
        if (!state->doneEvent && state->eventHasData && state->eventData == "[DONE]")
            state->doneEvent = true;
        // Without its end mark the answer is cut short, not complete.
        if (!state->doneEvent)
            throw ModelCallError("模型服务的流式回复意外中断");
        if (!state->answered)
            throw ModelCallError(kNoAnswer);
        deliver(*state, state->scrubbed.finish());
        co_return state->text;
    }

    QString content;
    {
        const QJsonDocument doc = QJsonDocument::fromJson(state->body);
        if (!doc.isObject())
            throw ModelCallError("模型服务的回复无法解析");
        const QJsonObject object = doc.object();
        if (object.contains(QLatin1String("error"))) {
            const QString message = messageOf(object).value_or(textOf(state->body));
            throw ModelCallError((QStringLiteral("模型服务返回错误：") + cut(scrub(message))).toStdString());
        }
        // The document holds all that is read from here on.
        state->body = QByteArray();
        // No choice, or one without a message text, is no answer at all; an empty text
        // is one (the caller decides what it means).
        const QJsonValue value = object.value(QLatin1String("choices"))
                                     .toArray()
                                     .at(0)
                                     .toObject()
                                     .value(QLatin1String("message"))
                                     .toObject()
                                     .value(QLatin1String("content"));
        if (value.isNull() || value.isUndefined())
            throw ModelCallError(kNoAnswer);
        if (!value.isString())
            throw ModelCallError("模型服务的回复无法解析");
        content = value.toString();
    }
    co_return scrubJsonAnswer(std::move(content));
}

QString ModelConnection::scrubJsonAnswer(QString content) const
{
    QString scrubbed = m_scrubber.scrub(content);
    content = QString(); // a long answer is not held twice while it is read once more
    // The answer is JSON text itself, where escapes (backslash-u) can spell the key too:
    // read as JSON, its texts are scrubbed once more.
    try {
        bool changed = false;
        const OrderedJsonValue value = m_scrubber.scrubJson(OrderedJsonValue::fromJson(scrubbed.toUtf8()), &changed);
        if (changed)
            scrubbed = QString::fromUtf8(value.toJson());
    } catch (const OrderedJsonError &) {
        // Not JSON: the caller reports that; the text is scrubbed as text.
    }
    return scrubbed;
}

} // namespace tarnu
