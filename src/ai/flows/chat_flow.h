#pragma once

#include "ai/model/llm_message.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>

namespace tarnu {

// What a running flow can do besides answering: stream chunks to the chat.
class FlowContext
{
public:
    explicit FlowContext(std::function<void(const QString &)> sendChunk)
        : m_sendChunk(std::move(sendChunk))
    {}
    void sendChunk(const QString &text) const
    {
        if (m_sendChunk)
            m_sendChunk(text);
    }

private:
    std::function<void(const QString &)> m_sendChunk;
};

// A chunk's log preview: its first 30 characters. Logged only when the connection's
// options ask for model text, and scrubbed of the key first.
QString chunkPreview(const QString &text);
// Whether the n-th chunk (from 1) is logged: 1, 2, 3 and every tenth.
bool isLoggedChunk(int count);

// Streams a free answer through the flow; a failed reply yields the apology as the
// answer.
QCoro::Task<QString> runChatFlow(QList<LlmMessage> messages, FlowContext context);

} // namespace tarnu
