/*
 * Buffers the events of one run and hands them to a single consumer from the event loop. push
 * appends to the queue, and scheduleFlush posts at most one queued flush, whose lambda holds a
 * shared_ptr so the run lives until delivery. After a terminal event or endSilently, further
 * pushes are dropped.
 */
#include "ai/agent/flow_run.h"

#include <QPointer>

namespace tarnu {

FlowRun::FlowRun() = default;
FlowRun::~FlowRun() = default;

void FlowRun::listen(Consumer consumer)
{
    m_consumer = std::move(consumer);
    // Events pushed before anyone listened have waited in the queue and go out on the next flush.
    if (!m_queue.isEmpty())
        scheduleFlush();
}

void FlowRun::stopListening()
{
    m_consumer = {};
    m_queue.clear();
}

void FlowRun::push(FlowRunEvent event)
{
    if (m_ended)
        return;
    if (event.isTerminal())
        m_ended = true;
    m_queue.append(std::move(event));
    if (m_consumer)
        scheduleFlush();
}

void FlowRun::pushChunk(const QString &text)
{
    push({.kind = FlowRunEvent::Kind::Chunk, .text = text});
}

void FlowRun::interrupt(const FlowInterruptResult &interrupt)
{
    push({.kind = FlowRunEvent::Kind::Interrupted, .interrupt = interrupt});
}

void FlowRun::fail(const QString &error)
{
    push({.kind = FlowRunEvent::Kind::Failed, .text = error});
}

void FlowRun::finish(const QList<LlmMessage> &finalMessages)
{
    push({.kind = FlowRunEvent::Kind::Finished, .finalMessages = finalMessages});
}

void FlowRun::endSilently()
{
    if (m_ended)
        return;
    m_ended = true;
    emit ended();
}

void FlowRun::scheduleFlush()
{
    if (m_flushScheduled)
        return;
    m_flushScheduled = true;
    QMetaObject::invokeMethod(
        this, [self = shared_from_this()] { self->flush(); }, Qt::QueuedConnection);
}

void FlowRun::flush()
{
    m_flushScheduled = false;
    QPointer<FlowRun> self(this);
    // All three conditions are checked again for each event. The consumer may destroy the run, or
    // call stopListening, which clears both the consumer and the queue.
    while (self && m_consumer && !m_queue.isEmpty()) {
        const FlowRunEvent event = m_queue.takeFirst();
        // A copy: the consumer may replace or drop itself.
        const Consumer consumer = m_consumer;
        consumer(event);
        if (self && event.isTerminal())
            emit ended();
    }
}

} // namespace tarnu
