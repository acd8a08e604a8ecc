/*
 * Reads and writes the ai_conversations and ai_messages tables through the shared AppDatabase.
 * fromMap checks column types while turning conversation rows into structs. deleteConversation and
 * insertMessagesBulk each run in one transaction, so the conversation row and its messages change
 * together. Times are milliseconds since the epoch.
 */
#include "ai/conversation/ai_conversation_dao.h"

#include "core/clock.h"
#include "database/app_database.h"
#include "database/database_helper.h"

#include <stdexcept>

namespace tarnu {

namespace {

const QString kConversations = QStringLiteral("ai_conversations");
const QString kMessages = QStringLiteral("ai_messages");

// Only Int or LongLong values pass. A NULL or text value throws invalid_argument naming the
// column.
qint64 requireInteger(const SqlRow &row, const QString &column)
{
    const QVariant value = row.value(column);
    if (value.typeId() != QMetaType::LongLong && value.typeId() != QMetaType::Int)
        throw std::invalid_argument(QStringLiteral("ai_conversations.%1 is not an integer").arg(column).toStdString());
    return value.toLongLong();
}

} // namespace

AIConversation AIConversation::fromMap(const SqlRow &row)
{
    AIConversation conversation;
    conversation.id = requireInteger(row, QStringLiteral("id"));
    const QVariant name = row.value(QStringLiteral("name"));
    if (name.typeId() != QMetaType::QString)
        throw std::invalid_argument("ai_conversations.name is not a text");
    conversation.name = name.toString();
    const QVariant model = row.value(QStringLiteral("model"));
    // A NULL model column reads as defaultModel.
    conversation.model = model.isNull() ? AIConversationDao::defaultModel : model.toString();
    conversation.createdAt = QDateTime::fromMSecsSinceEpoch(requireInteger(row, QStringLiteral("created_at")));
    conversation.updatedAtMs = requireInteger(row, QStringLiteral("updated_at"));
    return conversation;
}

QList<AIConversation> AIConversationDao::getConversations() const
{
    // Newest-updated conversations come first. Renaming or saving messages bumps updated_at and
    // moves a conversation to the top.
    const SqlRows rows =
        DatabaseHelper::database().query(kConversations, {.orderBy = QStringLiteral("updated_at DESC")});
    QList<AIConversation> conversations;
    conversations.reserve(rows.size());
    for (const SqlRow &row : rows)
        conversations.append(AIConversation::fromMap(row));
    return conversations;
}

std::optional<AIConversation> AIConversationDao::getConversation(qint64 id) const
{
    const SqlRows rows = DatabaseHelper::database().query(
        kConversations, {.where = QStringLiteral("id = ?"), .whereArgs = {id}, .limit = 1});
    if (rows.isEmpty())
        return std::nullopt;
    return AIConversation::fromMap(rows.first());
}

qint64 AIConversationDao::createConversation(const QString &name, const std::optional<QString> &model) const
{
    // A new conversation gets the same value for created_at and updated_at.
    const qint64 now = Clock::nowMs();
    // With no model given, defaultModel is stored. Returns the value insert gives back for the new
    // row.
    return DatabaseHelper::database().insert(kConversations,
                                             SqlRow{
                                                 {QStringLiteral("name"), name},
                                                 {QStringLiteral("model"), model.value_or(defaultModel)},
                                                 {QStringLiteral("created_at"), now},
                                                 {QStringLiteral("updated_at"), now},
                                             });
}

void AIConversationDao::renameConversation(qint64 id, const QString &name) const
{
    DatabaseHelper::database().update(
        kConversations, SqlRow{{QStringLiteral("name"), name}, {QStringLiteral("updated_at"), Clock::nowMs()}},
        QStringLiteral("id = ?"), {id});
}

void AIConversationDao::deleteConversation(qint64 id) const
{
    // Messages and then the conversation are deleted in one transaction, so no orphaned messages
    // remain if either step fails.
    DatabaseHelper::database().transaction([&](AppDatabase &tx) {
        tx.deleteRows(kMessages, QStringLiteral("conversation_id = ?"), {id});
        tx.deleteRows(kConversations, QStringLiteral("id = ?"), {id});
    });
}

SqlRows AIConversationDao::getMessagesRaw(qint64 conversationId) const
{
    // Rows that share a created_at are ordered by id. saveChatMessages stamps each message with
    // time+n, so the order within one save is kept.
    return DatabaseHelper::database().query(kMessages, {.where = QStringLiteral("conversation_id = ?"),
                                                        .whereArgs = {conversationId},
                                                        .orderBy = QStringLiteral("created_at ASC, id ASC")});
}

qint64 AIConversationDao::getNextTurnId(qint64 conversationId) const
{
    const SqlRows rows = DatabaseHelper::database().rawQuery(
        QStringLiteral("SELECT MAX(turn_id) as max_turn FROM ai_messages WHERE conversation_id = ?"), {conversationId});
    const QVariant max = rows.isEmpty() ? QVariant() : rows.first().value(QStringLiteral("max_turn"));
    // With no messages, MAX is NULL and the result is 1; with a highest turn of 4 it is 5. Rows
    // whose turn_id is NULL do not count toward MAX.
    return max.isNull() ? 1 : max.toLongLong() + 1;
}

qint64 AIConversationDao::insertMessagesBulk(qint64 conversationId, const SqlRows &rows, qint64 time) const
{
    return DatabaseHelper::database().transaction([&](AppDatabase &tx) -> qint64 {
        const SqlRows existing = tx.query(kConversations, {.columns = {QStringLiteral("id")},
                                                           .where = QStringLiteral("id = ?"),
                                                           .whereArgs = {conversationId},
                                                           .limit = 1});
        if (existing.isEmpty()) {
            // A conversation deleted meanwhile comes back under its old id.
            tx.insert(kConversations, SqlRow{
                                          {QStringLiteral("id"), conversationId},
                                          {QStringLiteral("name"), recreatedName},
                                          {QStringLiteral("model"), defaultModel},
                                          {QStringLiteral("created_at"), time},
                                          {QStringLiteral("updated_at"), time},
                                      });
        } else {
            // An existing conversation only gets its updated_at set to the save time.
            tx.update(kConversations, SqlRow{{QStringLiteral("updated_at"), time}}, QStringLiteral("id = ?"),
                      {conversationId});
        }
        qint64 lastId = 0;
        for (const SqlRow &row : rows)
            lastId = tx.insert(kMessages, row);
        return lastId;
    });
}

} // namespace tarnu
