/*
 * Stores chat messages as rows and rebuilds them. Saving scrubs non-user messages with the
 * connection's scrubber and writes role, text and JSON for each message, each with its own
 * created_at. Reading groups rows by turn and decodes each one from message_json, falling back to
 * role and content. TarnuMemory loads the recent window of user turns. It first tries a light
 * query that decodes only the window's rows, and falls back to the full load when that result
 * disagrees with the role column.
 */
#include "ai/conversation/ai_conversation_service.h"

#include "ai/model/ai_setup.h"
#include "core/clock.h"
#include "database/app_database.h"
#include "database/database_helper.h"

#include <QDebug>
#include <QHash>

namespace tarnu {

namespace {

// One shared dao; it has no state of its own.
const AIConversationDao &dao()
{
    static const AIConversationDao instance;
    return instance;
}

// Any role column other than "user" (including "assistant") reads as "model". message_json may be
// stored as bytes or text. An empty or unparsable JSON, or one that is not an object, is logged
// and replaced by a plain-text message built from role and content.
LlmMessage decodeRow(const SqlRow &row)
{
    const QVariant json = row.value(QStringLiteral("message_json"));
    const QString content = row.value(QStringLiteral("content")).toString();
    const QString role = row.value(QStringLiteral("role")).toString() == QLatin1String("user")
                             ? QStringLiteral("user")
                             : QStringLiteral("model");
    if (!json.isNull()) {
        const QByteArray text = json.typeId() == QMetaType::QByteArray ? json.toByteArray() : json.toString().toUtf8();
        if (!text.isEmpty()) {
            try {
                const OrderedJsonValue value = OrderedJsonValue::fromJson(text);
                if (!value.isObject())
                    throw OrderedJsonError("not an object");
                return LlmMessage::fromJson(value.toObject());
            } catch (const std::exception &error) {
                qDebug().noquote() << QStringLiteral("[AIConversationService]   Message.fromJson failed: ") +
                                          QString::fromUtf8(error.what()) +
                                          QStringLiteral(", fallback to content field");
            }
        }
    }
    return LlmMessage::ofText(role, content);
}

// The message with the key scrubbed from every text of its parts and metadata.
LlmMessage scrubbed(const LlmMessage &message, const SecretScrubber &scrubber)
{
    // With an empty scrubber the message is returned untouched. Otherwise a copy is built only
    // when scrubbing changed at least one text.
    if (scrubber.isEmpty())
        return message;
    bool changed = false;
    QList<OrderedJsonObject> parts;
    parts.reserve(message.parts().size());
    for (const auto &part : message.parts())
        parts.append(scrubber.scrubJson(part, &changed));
    std::optional<OrderedJsonObject> metadata;
    if (message.metadata())
        metadata = scrubber.scrubJson(*message.metadata(), &changed);
    return changed ? LlmMessage(message.role(), parts, metadata) : message;
}

} // namespace

QList<AIConversation> AIConversationService::getConversations()
{
    return dao().getConversations();
}

qint64 AIConversationService::createConversation(const QString &name)
{
    std::optional<QString> model;
    // Uses the current config's model when there is one; otherwise the dao stores its default.
    if (const auto &config = AISetup::instance()->currentConfig())
        model = config->modelId;
    return dao().createConversation(name, model);
}

void AIConversationService::renameConversation(qint64 id, const QString &name)
{
    dao().renameConversation(id, name);
}

void AIConversationService::deleteConversation(qint64 id)
{
    dao().deleteConversation(id);
}

qint64 AIConversationService::getNextTurnId(qint64 conversationId)
{
    return dao().getNextTurnId(conversationId);
}

QString AIConversationService::shortenedName(const QString &text)
{
    // A 40-unit text becomes its first 30 units plus "...". If unit 30 is a high surrogate, the
    // cut moves to 29 so the pair stays whole. Texts of 30 units or fewer are returned unchanged.
    constexpr qsizetype limit = 30;
    if (text.size() <= limit)
        return text;
    qsizetype cut = limit;
    // QString::left counts UTF-16 units and could split an emoji in two.
    if (text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut) + QStringLiteral("...");
}

void AIConversationService::autoRenameIfDefault(qint64 conversationId, const QString &text)
{
    // A missing conversation is ignored. After the first rename the name no longer matches a
    // default, so later messages leave it alone.
    const auto conversation = dao().getConversation(conversationId);
    if (!conversation)
        return;
    static const QStringList defaults{QStringLiteral("新对话"), QStringLiteral("New Chat"), QStringLiteral("新對話")};
    if (!defaults.contains(conversation->name))
        return;
    dao().renameConversation(conversationId, shortenedName(text));
}

QList<AIConversationService::MessageWithTurn> AIConversationService::getChatMessagesWithTurns(qint64 conversationId)
{
    const SqlRows rows = dao().getMessagesRaw(conversationId);
    if (rows.isEmpty())
        return {};
    // Turns in the order each first appears; messages in row order within a turn.
    QList<qint64> turnOrder;
    QHash<qint64, QList<LlmMessage>> byTurn;
    for (const SqlRow &row : rows) {
        const QVariant turn = row.value(QStringLiteral("turn_id"));
        const qint64 turnId = turn.isNull() ? 0 : turn.toLongLong();
        auto it = byTurn.find(turnId);
        if (it == byTurn.end()) {
            turnOrder.append(turnId);
            it = byTurn.insert(turnId, {});
        }
        it->append(decodeRow(row));
    }
    QList<MessageWithTurn> result;
    result.reserve(rows.size());
    for (const qint64 turnId : std::as_const(turnOrder)) {
        for (auto &message : byTurn[turnId])
            result.append({std::move(message), turnId});
    }
    return result;
}

QList<LlmMessage> AIConversationService::getChatMessages(qint64 conversationId)
{
    const auto withTurns = getChatMessagesWithTurns(conversationId);
    QList<LlmMessage> messages;
    messages.reserve(withTurns.size());
    for (const auto &entry : withTurns)
        messages.append(entry.message);
    return messages;
}

QString AIConversationService::storedRole(const QString &role)
{
    // The model role is stored as "assistant". decodeRow reads any non-user role back as "model".
    return role == QLatin1String("model") ? QStringLiteral("assistant") : role;
}

qint64 AIConversationService::saveChatMessages(qint64 conversationId, const QList<LlmMessage> &messages,
                                               std::optional<qint64> turnId)
{
    // One timestamp for the whole save. Row n gets created_at time+n, keeping the list order when
    // rows are read back.
    const qint64 time = Clock::nowMs();
    // Answers are scrubbed where the model call hands them out; stored answers pass the
    // same scrubber once more, as a text put together elsewhere could hold the key too.
    const auto connection = AISetup::instance()->connection();
    SqlRows rows;
    rows.reserve(messages.size());
    for (qsizetype n = 0; n < messages.size(); ++n) {
        // User messages are stored as given. Without a connection no message is scrubbed.
        const LlmMessage message = messages.at(n).role() == QLatin1String("user") || !connection
                                       ? messages.at(n)
                                       : scrubbed(messages.at(n), connection->scrubber());
        rows.append(SqlRow{
            {QStringLiteral("conversation_id"), conversationId},
            {QStringLiteral("turn_id"), turnId ? QVariant(*turnId) : QVariant()},
            {QStringLiteral("role"), storedRole(message.role())},
            {QStringLiteral("content"), message.text()},
            {QStringLiteral("message_json"), QString::fromUtf8(message.toJson())},
            {QStringLiteral("created_at"), time + n},
        });
    }
    // Returns the id of the last inserted row, or 0 for an empty list.
    return dao().insertMessagesBulk(conversationId, rows, time);
}

TarnuMemoryException::TarnuMemoryException(const QString &cause)
    : std::runtime_error(
          (QStringLiteral("TarnuMemoryException: 加载对话历史失败 (") + cause + QStringLiteral(")")).toStdString())
    , m_cause(cause)
{}

QList<LlmMessage> TarnuMemory::window(const QList<LlmMessage> &messages, int window)
{
    if (messages.isEmpty())
        return {};
    qsizetype start = 0;
    int users = 0;
    for (qsizetype i = messages.size() - 1; i >= 0; --i) {
        if (messages.at(i).role() == QLatin1String("user") && ++users == window + 1) {
            start = i + 1;
            break;
        }
    }
    while (start > 0 && start < messages.size() && messages.at(start).role() != QLatin1String("user"))
        --start;
    return messages.mid(start);
}

namespace {

// The window read without decoding the messages before it: the turn grouping and
// the cut run on (id, turn, role column) alone, then only the window's rows are read
// and decoded. None when a decoded role disagrees with its column (never written by
// the app), so the caller can take the full path and the answer stays the same.
std::optional<QList<LlmMessage>> windowFromLightRows(qint64 conversationId, int windowSize)
{
    AppDatabase &db = DatabaseHelper::database();
    // SQL compares the role column to 'user', giving 1 or 0, so no message is decoded to find
    // users.
    const SqlRows light = db.rawQuery(QStringLiteral("SELECT id, turn_id, role = 'user' AS is_user FROM ai_messages "
                                                     "WHERE conversation_id = ? ORDER BY created_at ASC, id ASC"),
                                      {conversationId});
    QList<qint64> turnOrder;
    QHash<qint64, QList<qsizetype>> byTurn;
    for (qsizetype i = 0; i < light.size(); ++i) {
        const QVariant turn = light.at(i).value(QStringLiteral("turn_id"));
        const qint64 turnId = turn.isNull() ? 0 : turn.toLongLong();
        auto it = byTurn.find(turnId);
        if (it == byTurn.end()) {
            turnOrder.append(turnId);
            it = byTurn.insert(turnId, {});
        }
        it->append(i);
    }
    // Row indices are grouped by turn exactly as in getChatMessagesWithTurns, so position k here
    // matches position k of the full path.
    QList<qsizetype> ordered;
    ordered.reserve(light.size());
    for (const qint64 turnId : std::as_const(turnOrder))
        ordered.append(byTurn.value(turnId));
    const auto isUser = [&](qsizetype k) {
        return light.at(ordered.at(k)).value(QStringLiteral("is_user")).toLongLong() == 1;
    };

    // The same cut as window(), done on positions. cutIndex remembers the user row that the cut
    // was counted at.
    qsizetype start = 0;
    qsizetype cutIndex = -1;
    int users = 0;
    for (qsizetype k = ordered.size() - 1; k >= 0; --k) {
        if (isUser(k) && ++users == windowSize + 1) {
            start = k + 1;
            cutIndex = k;
            break;
        }
    }
    while (start > 0 && start < ordered.size() && !isUser(start))
        --start;

    QList<qint64> ids;
    for (qsizetype k = start; k < ordered.size(); ++k)
        ids.append(light.at(ordered.at(k)).value(QStringLiteral("id")).toLongLong());
    // An empty conversation gives an empty list, not the fallback.
    if (ids.isEmpty())
        return QList<LlmMessage>();
    // The user message the cut was made at, when it lies just before the window.
    const std::optional<qint64> cutAt =
        cutIndex >= 0 && cutIndex < start
            ? std::optional<qint64>(light.at(ordered.at(cutIndex)).value(QStringLiteral("id")).toLongLong())
            : std::nullopt;
    QStringList marks;
    QVariantList args;
    // The cut row is fetched as well so that its decoded role can be checked below.
    if (cutAt) {
        marks.append(QStringLiteral("?"));
        args.append(*cutAt);
    }
    for (const qint64 id : std::as_const(ids)) {
        marks.append(QStringLiteral("?"));
        args.append(id);
    }
    // One placeholder for each id, with the cut row's id first when there is one.
    const SqlRows rows = db.rawQuery(
        QStringLiteral("SELECT * FROM ai_messages WHERE id IN (%1)").arg(marks.join(QLatin1Char(','))), args);
    QHash<qint64, qsizetype> rowOf;
    for (qsizetype r = 0; r < rows.size(); ++r)
        rowOf.insert(rows.at(r).value(QStringLiteral("id")).toLongLong(), r);
    QList<LlmMessage> messages;
    messages.reserve(ids.size());
    for (qsizetype k = 0; k < ids.size(); ++k) {
        const auto found = rowOf.constFind(ids.at(k));
        // A row that cannot be found sends the caller to the full path.
        if (found == rowOf.cend())
            return std::nullopt;
        LlmMessage message = decodeRow(rows.at(*found));
        // If a decoded role disagrees with the role column, the full path would count users
        // differently, so the fast result is dropped.
        if ((message.role() == QLatin1String("user")) != isUser(start + k))
            return std::nullopt;
        messages.append(std::move(message));
    }
    if (cutAt) {
        // A cut row that does not decode as a user would move the full path's cut, so its result
        // would differ.
        const auto found = rowOf.constFind(*cutAt);
        if (found == rowOf.cend() || decodeRow(rows.at(*found)).role() != QLatin1String("user"))
            return std::nullopt;
    }
    return messages;
}

} // namespace

QList<LlmMessage> TarnuMemory::loadHistory(qint64 conversationId) const
{
    // Tries the light path first and loads everything only when it gives none. Any std::exception
    // becomes a TarnuMemoryException that carries the original text as its cause.
    try {
        if (auto fast = windowFromLightRows(conversationId, m_window))
            return *std::move(fast);
        return window(AIConversationService::getChatMessages(conversationId), m_window);
    } catch (const std::exception &error) {
        throw TarnuMemoryException(QString::fromUtf8(error.what()));
    }
}

} // namespace tarnu
