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

// The server's own message of an error document, else the text as it is.
QString serverMessage(const QByteArray &body)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (doc.isObject()) {
        const QJsonValue error = doc.object().value(QLatin1String("error"));
        if (error.isObject() && error.toObject().value(QLatin1String("message")).isString())
            return error.toObject().value(QLatin1String("message")).toString();
        if (error.isString())
            return error.toString();
        if (doc.object().value(QLatin1String("message")).isString())
            return doc.object().value(QLatin1String("message")).toString();
    }
    return QString::fromUtf8(body).trimmed();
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
    // false to stop. False when the stream is broken.
    bool feed(QByteArrayView input, const std::function<bool(QByteArrayView)> &sink)
    {
        if (m_ended || input.isEmpty())
            return true;
        if (!m_open && !open(15 + 32)) // zlib or gzip, told by its header
            return false;
        m_stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.data()));
        m_stream.avail_in = uInt(input.size());
        QByteArray out(kReadStep, Qt::Uninitialized);
        while (m_stream.avail_in > 0 && !m_ended) {
            m_stream.next_out = reinterpret_cast<Bytef *>(out.data());
            m_stream.avail_out = uInt(out.size());
            int result = inflate(&m_stream, Z_NO_FLUSH);
            if (result == Z_DATA_ERROR && !m_produced && !m_raw) {
                // "deflate" without its zlib wrapper, as some servers send it.
                inflateEnd(&m_stream);
                m_open = false;
                if (!open(-15))
                    return false;
                m_raw = true;
                m_stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.data()));
                m_stream.avail_in = uInt(input.size());
                continue;
            }
            if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
                return false;
            const qsizetype produced = out.size() - qsizetype(m_stream.avail_out);
            m_ended = result == Z_STREAM_END;
            if (produced > 0) {
                m_produced = true;
                if (!sink(QByteArrayView(out.constData(), produced)))
                    return true;
            } else if (result == Z_BUF_ERROR) {
                break; // needs more input
            }
        }
        return true;
    }
    // Whether the whole compressed stream has arrived.
    bool ended() const { return m_ended; }

private:
    bool open(int windowBits)
    {
        m_stream = {};
        m_open = inflateInit2(&m_stream, windowBits) == Z_OK;
        return m_open;
    }

    z_stream m_stream{};
    bool m_open = false;
    bool m_raw = false;
    bool m_produced = false;
    bool m_ended = false;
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
    // Set for a compressed body (see Inflater); checked with the headers.
    std::unique_ptr<Inflater> inflater;
    // The streamed text leaves only through here.
    SecretScrubber::Stream scrubbed;
};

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

// One "data:" line of the stream.
void handleSseLine(CallState &state, QByteArrayView line)
{
    if (!state.error.isEmpty() || state.doneEvent)
        return;
    if (!line.startsWith("data:"))
        return; // comments, event names, ids, blank separators
    QByteArrayView payload = line.sliced(5);
    if (payload.startsWith(' '))
        payload = payload.sliced(1);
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
    const QJsonDocument doc = QJsonDocument::fromJson(payload.toByteArray(), &parseError);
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
        state.body.append(bytes);
        return true;
    }
    try {
        state.lines->feed(bytes, [&](QByteArrayView line) { handleSseLine(state, line); });
    } catch (const ModelCallError &error) {
        fail(state, QString::fromUtf8(error.what()));
    }
    return state.error.isEmpty();
}

// Reads the status and headers of the final response. False once the call has failed.
bool takeHead(CallState &state, int status, const QHash<QByteArray, QByteArray> &headers)
{
    state.status = status;
    const QByteArray encoding = headers.value("content-encoding").trimmed().toLower();
    if (encoding == "gzip" || encoding == "x-gzip" || encoding == "deflate")
        state.inflater = std::make_unique<Inflater>();
    else if (!encoding.isEmpty() && encoding != "identity")
        fail(state, QStringLiteral("模型服务的回复无法解析"));
    return state.error.isEmpty();
}

// Takes one piece of the body as it arrives (at most a read step), inflating it when
// compressed. False once the call has failed: nothing more is read from then on.
bool takeBody(CallState &state, QByteArrayView bytes)
{
    const bool success = state.status >= 200 && state.status < 300;
    if (!state.inflater)
        return take(state, bytes, success) && state.error.isEmpty();
    const auto sink = [&](QByteArrayView piece) { return take(state, piece, success); };
    if (!state.inflater->feed(bytes, sink))
        fail(state, QStringLiteral("模型服务的回复无法解析"));
    return state.error.isEmpty();
}

} // namespace

SseLineSplitter::SseLineSplitter(qsizetype maxLineBytes)
    : m_maxLineBytes(maxLineBytes)
{}

void SseLineSplitter::feed(QByteArrayView bytes, const std::function<void(QByteArrayView)> &sink)
{
    m_buffer.append(bytes);
    qsizetype lineStart = 0;
    qsizetype from = m_scanned;
    for (;;) {
        const qsizetype newline = m_buffer.indexOf('\n', from);
        if (newline < 0)
            break;
        QByteArrayView line(m_buffer.constData() + lineStart, newline - lineStart);
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.size() > m_maxLineBytes)
            throw ModelCallError("模型服务的流式数据行过长");
        sink(line);
        lineStart = newline + 1;
        from = lineStart;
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
    if (outcome == ModelHttpExchange::Outcome::Malformed)
        fail(*state, QStringLiteral("模型服务的回复无法解析"));

    if (state->serverError)
        throw ModelCallError((QStringLiteral("模型服务返回错误：") + cut(scrub(*state->serverError))).toStdString());
    if (!state->error.isEmpty())
        throw ModelCallError(scrub(state->error).toStdString());
    if (outcome == ModelHttpExchange::Outcome::TimedOut || outcome == ModelHttpExchange::Outcome::Stopped)
        throw ModelCallError("模型服务请求超时");
    if (state->status != 0 && (state->status < 200 || state->status >= 300)) {
        const QString message = cut(scrub(serverMessage(state->body)));
        throw ModelCallError(
            QStringLiteral("模型服务返回错误（HTTP %1）：%2").arg(state->status).arg(message).toStdString());
    }
    if (outcome != ModelHttpExchange::Outcome::Complete)
        throw ModelCallError(scrub(QStringLiteral("网络请求失败：") + exchange->errorString()).toStdString());

    // A compressed body cut short is no whole answer either.
    if (state->inflater && !state->inflater->ended())
        throw ModelCallError("模型服务的回复无法解析");

    if (stream) {
        // Without its end mark the answer is cut short, not complete.
        if (!state->doneEvent)
            throw ModelCallError("模型服务的流式回复意外中断");
        if (!state->answered)
            throw ModelCallError(kNoAnswer);
        deliver(*state, state->scrubbed.finish());
        co_return state->text;
    }

    const QJsonDocument doc = QJsonDocument::fromJson(state->body);
    if (!doc.isObject())
        throw ModelCallError("模型服务的回复无法解析");
    if (doc.object().contains(QLatin1String("error")))
        throw ModelCallError(
            (QStringLiteral("模型服务返回错误：") + cut(scrub(serverMessage(state->body)))).toStdString());
    // No choice, or one without a message text, is no answer at all; an empty text is
    // one (the caller decides what it means).
    const QJsonValue content = doc.object()
                                   .value(QLatin1String("choices"))
                                   .toArray()
                                   .at(0)
                                   .toObject()
                                   .value(QLatin1String("message"))
                                   .toObject()
                                   .value(QLatin1String("content"));
    if (content.isNull() || content.isUndefined())
        throw ModelCallError(kNoAnswer);
    if (!content.isString())
        throw ModelCallError("模型服务的回复无法解析");
    co_return scrubJsonAnswer(content.toString());
}

QString ModelConnection::scrubJsonAnswer(const QString &content) const
{
    QString scrubbed = m_scrubber.scrub(content);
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
