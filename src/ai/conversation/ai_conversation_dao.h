#pragma once

#include "core/sql_row.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace tarnu {

struct AIConversation
{
    qint64 id = 0;
    QString name;
    QString model;
    QDateTime createdAt;
    qint64 updatedAtMs = 0;

    // id, created_at and updated_at must be integers and name a text; throws otherwise.
    static AIConversation fromMap(const SqlRow &row);
};

// ai_conversations and ai_messages. Errors pass to the caller without a log line.
class AIConversationDao
{
public:
    static inline const QString defaultModel = QStringLiteral("deepseek-chat");
    static inline const QString recreatedName = QStringLiteral("新对话");

    QList<AIConversation> getConversations() const;
    std::optional<AIConversation> getConversation(qint64 id) const;
    qint64 createConversation(const QString &name, const std::optional<QString> &model) const;
    void renameConversation(qint64 id, const QString &name) const;
    void deleteConversation(qint64 id) const;
    SqlRows getMessagesRaw(qint64 conversationId) const;
    qint64 getNextTurnId(qint64 conversationId) const;
    // In one transaction: stamps the conversation (re-creating it under its id when it
    // was deleted) and inserts the rows; the id of the last row, 0 for none.
    qint64 insertMessagesBulk(qint64 conversationId, const SqlRows &rows, qint64 time) const;
};

} // namespace tarnu
