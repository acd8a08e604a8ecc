#pragma once

#include "ai/model/llm_message.h"
#include "core/utils/ordered_json.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace tarnu {

// A question a flow asked, kept until the user answers.
struct FlowInterruptResult
{
    QString message;
    QString flowType;
    OrderedJsonObject state;
};

struct FlowRunEvent
{
    enum class Kind { Chunk, Interrupted, Failed, Finished };
    Kind kind = Kind::Chunk;
    QString text;                    // Chunk: the text; Failed: the error
    FlowInterruptResult interrupt;   // Interrupted
    QList<LlmMessage> finalMessages; // Finished: the input followed by the answer
    bool isTerminal() const { return kind != Kind::Chunk; }
};

// One answer of the agent as one ordered queue of events. Events wait until the one
// consumer listens and are always delivered from the event loop, never inside the
// producer's call. A run ends with exactly one terminal event, or with none when it
// was cancelled before it started.
// Always owned by a std::shared_ptr; it keeps itself alive until its queued events
// are delivered.
class FlowRun : public QObject, public std::enable_shared_from_this<FlowRun>
{
    Q_OBJECT

public:
    using Consumer = std::function<void(const FlowRunEvent &)>;

    FlowRun();
    ~FlowRun() override;

    void listen(Consumer consumer);
    // Stops delivering (the consumer is dropped; the producer may go on).
    void stopListening();

    void pushChunk(const QString &text);
    void interrupt(const FlowInterruptResult &interrupt);
    void fail(const QString &error);
    void finish(const QList<LlmMessage> &finalMessages);
    // Ends without any event (cancelled before any work).
    void endSilently();

    bool isEnded() const { return m_ended; }

signals:
    // After every delivered terminal event (tests).
    void ended();

private:
    void push(FlowRunEvent event);
    void scheduleFlush();
    void flush();

    QList<FlowRunEvent> m_queue;
    Consumer m_consumer;
    bool m_ended = false;
    bool m_flushScheduled = false;
};

} // namespace tarnu
