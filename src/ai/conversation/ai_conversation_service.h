#pragma once

#include "ai/conversation/ai_conversation_dao.h"
#include "ai/model/llm_message.h"

#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

namespace tarnu {

// Conversations and their messages as model messages; the static facade the chat
// controller, the conversation list and the memory use.
class AIConversationService
{
public:
    static QList<AIConversation> getConversations();
    // Created with the model id of the current configuration.
    static qint64 createConversation(const QString &name);
    static void renameConversation(qint64 id, const QString &name);
    static void deleteConversation(qint64 id);
    static qint64 getNextTurnId(qint64 conversationId);
    // A conversation still named "新对话", "New Chat" or "新對話" takes the text (cut
    // at 30 characters, never inside a surrogate pair, followed by "...").
    static void autoRenameIfDefault(qint64 conversationId, const QString &text);
    // Every message, grouped by turn in the order each turn first appears.
    static QList<LlmMessage> getChatMessages(qint64 conversationId);
    // Messages with their turn ids (0 for none), in the same order.
    struct MessageWithTurn
    {
        LlmMessage message;
        qint64 turnId = 0;
    };
    static QList<MessageWithTurn> getChatMessagesWithTurns(qint64 conversationId);
    // Stores the messages at one time T (T + n for the n-th); the id of the last row.
    static qint64 saveChatMessages(qint64 conversationId, const QList<LlmMessage> &messages,
                                   std::optional<qint64> turnId = std::nullopt);

    // The role column of a message role.
    static QString storedRole(const QString &role);
    static QString shortenedName(const QString &text);

    AIConversationService() = delete;
};

class TarnuMemoryException : public std::runtime_error
{
public:
    explicit TarnuMemoryException(const QString &cause);
    const QString &cause() const { return m_cause; }

private:
    QString m_cause;
};

// The window of a conversation sent to the model: the last W + 1 user messages with
// their answers (W when two user messages stand together at the cut).
class TarnuMemory
{
public:
    explicit TarnuMemory(int window = 20)
        : m_window(window)
    {}
    // Throws TarnuMemoryException.
    QList<LlmMessage> loadHistory(qint64 conversationId) const;
    // The cut on a list (tests).
    static QList<LlmMessage> window(const QList<LlmMessage> &messages, int window);

private:
    int m_window;
};

} // namespace tarnu
