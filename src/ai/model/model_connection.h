#pragma once

#include "ai/model/llm_message.h"
#include "ai/model/model_config.h"
#include "ai/model/secret_scrubber.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <stdexcept>

namespace tarnu {

// A failed model call; the text never holds the API key.
class ModelCallError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Splits a byte stream into lines ended by CR LF, LF or CR alone (as an event stream's
// are) without scanning any byte twice. A line is decoded only once complete, so a read
// that ends inside a multi-byte character does no harm.
class SseLineSplitter
{
public:
    explicit SseLineSplitter(qsizetype maxLineBytes);
    // Appends the bytes and hands every complete line (without its line end) to the
    // sink; throws ModelCallError when a line grows beyond the limit.
    void feed(QByteArrayView bytes, const std::function<void(QByteArrayView)> &sink);

private:
    qsizetype m_maxLineBytes;
    QByteArray m_buffer;
    qsizetype m_scanned = 0;
    // The last read ended with a CR: a line feed first in the next belongs to it.
    bool m_afterCarriageReturn = false;
};

// How a connection bounds its calls; set in code, never stored.
struct ModelConnectionOptions
{
    // Connecting, and each silence while a reply is awaited or read.
    int idleTimeoutMs = 30000;
    // The whole of a streamed call: a server that trickles bytes still ends here.
    int streamDeadlineMs = 120000;
    // The whole of a JSON call.
    int jsonDeadlineMs = 60000;
    // Bytes of one reply's body read before the call fails.
    qsizetype maxBodyBytes = 8 * 1024 * 1024;
    // Streamed answers previewed in the debug log, scrubbed of the key; off, as the
    // log is no place for the user's conversations.
    bool logModelText = false;
};

// The connection to one OpenAI-compatible endpoint, built for one configuration. A
// call keeps the connection (and so the key) it started with.
// Always owned by a std::shared_ptr.
class ModelConnection : public std::enable_shared_from_this<ModelConnection>
{
public:
    static constexpr qsizetype maxLineBytes = 1024 * 1024;

    explicit ModelConnection(ModelConfig config, ModelConnectionOptions options = {});
    ~ModelConnection();
    ModelConnection(const ModelConnection &) = delete;
    ModelConnection &operator=(const ModelConnection &) = delete;

    const ModelConfig &config() const { return m_config; }
    const ModelConnectionOptions &options() const { return m_options; }
    // "<id>/<model id>".
    QString modelRef() const;
    // Empty when the base URL can be used; else why not.
    QString urlProblem() const { return m_urlProblem; }

    // One reply in JSON output mode; its text (choices[0].message.content). A reply
    // without that text, like a stream without a single text delta, fails: it carries
    // no answer.
    QCoro::Task<QString> generateJson(QList<LlmMessage> messages);
    // A streamed reply; each non-empty delta goes to onChunk as it arrives; returns
    // the whole text. An event that cannot be read ends the call with an error; what
    // went to onChunk before stays sent.
    // Every answer, whole or in pieces, comes out scrubbed of the key (scrubber()): a
    // piece that may begin the key is held back until the next one tells.
    QCoro::Task<QString> generateStream(QList<LlmMessage> messages, std::function<void(const QString &)> onChunk);

    // The request body (tests read it through the server instead).
    QByteArray requestBody(const QList<LlmMessage> &messages, bool stream) const;
    // Replaces every occurrence of the key in a text (see SecretScrubber).
    QString scrub(const QString &text) const;
    const SecretScrubber &scrubber() const { return m_scrubber; }

private:
    QString scrubJsonAnswer(QString content) const;
    QCoro::Task<QString> call(QList<LlmMessage> messages, bool stream, std::function<void(const QString &)> onChunk);

    ModelConfig m_config;
    ModelConnectionOptions m_options;
    SecretScrubber m_scrubber;
    QUrl m_endpoint;
    QString m_urlProblem;
};

// The endpoint for a base URL ("<base without trailing />/chat/completions"), or the
// reason it is refused: only https, or plain http to a loopback host.
QString checkModelBaseUrl(const QString &baseUrl, QUrl *endpoint);

} // namespace tarnu
