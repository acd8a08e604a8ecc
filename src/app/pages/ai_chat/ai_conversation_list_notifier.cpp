/*
 * Keeps the stored conversations as a list model for QML, together with the active conversation's
 * id and name, and announces every change. Full loads come from
 * AIConversationService::getConversations and replace the whole list with a model reset. Renames,
 * temporary inserts and deletes touch single rows instead. Every public mutator ends by emitting
 * changed(). setActive emits activeChanged on each call, but refreshes the rows' ActiveRole only
 * when the id really changes. The loading flag starts true and only initConversations clears it.
 */
#include "ai_conversation_list_notifier.h"

#include "ai/conversation/ai_conversation_service.h"

namespace tarnu {

AIConversationListNotifier::AIConversationListNotifier(QObject *parent)
    : QAbstractListModel(parent)
{}

int AIConversationListNotifier::rowCount(const QModelIndex &parent) const
{
    // The list is flat: only the invisible root has rows.
    return parent.isValid() ? 0 : int(m_conversations.size());
}

QVariant AIConversationListNotifier::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const AIConversation &conversation = m_conversations.at(index.row());
    switch (role) {
    case IdRole:
        return conversation.id;
    case Qt::DisplayRole:
    case NameRole:
        return conversation.name;
    case ModelRole:
        return conversation.model;
    case ActiveRole:
        // With no active id set, every row reads false here.
        return m_activeId && *m_activeId == conversation.id;
    default:
        return {};
    }
}

QHash<int, QByteArray> AIConversationListNotifier::roleNames() const
{
    return {{IdRole, "conversationId"}, {NameRole, "name"}, {ModelRole, "model"}, {ActiveRole, "active"}};
}

std::optional<AIConversation> AIConversationListNotifier::find(qint64 id) const
{
    const int row = rowOf(id);
    return row >= 0 ? std::optional(m_conversations.at(row)) : std::nullopt;
}

int AIConversationListNotifier::rowOf(qint64 id) const
{
    // Linear scan; the first matching row wins, and -1 means the id is not listed.
    for (int row = 0; row < m_conversations.size(); ++row) {
        if (m_conversations.at(row).id == id)
            return row;
    }
    return -1;
}

void AIConversationListNotifier::replaceAll(QList<AIConversation> conversations)
{
    const int before = int(m_conversations.size());
    beginResetModel();
    m_conversations = std::move(conversations);
    endResetModel();
    // countChanged fires only when the size differs; reloading 5 rows over 5 rows emits just the
    // reset.
    if (before != m_conversations.size())
        emit countChanged();
}

void AIConversationListNotifier::setActive(std::optional<qint64> id, const QString &name)
{
    const auto before = m_activeId;
    m_activeId = id;
    m_activeName = name;
    // Both the old and the new active row can be anywhere, so the role is refreshed over all rows.
    // This is skipped for a name-only update or an empty list, while activeChanged below still
    // carries the new name.
    if (before != id && !m_conversations.isEmpty())
        emit dataChanged(index(0), index(int(m_conversations.size()) - 1), {ActiveRole});
    emit activeChanged();
}

void AIConversationListNotifier::initConversations()
{
    auto conversations = AIConversationService::getConversations();
    replaceAll(std::move(conversations));
    // Only the first successful load clears the flag; refreshConversations leaves it alone.
    if (m_isLoading) {
        m_isLoading = false;
        emit isLoadingChanged();
    }
    emit changed();
}

void AIConversationListNotifier::refreshConversations()
{
    replaceAll(AIConversationService::getConversations());
    emit changed();
}

void AIConversationListNotifier::autoRenameAndRefresh(qint64 conversationId, const QString &text)
{
    // The rename runs before the reload so that the fresh list already carries the new name.
    AIConversationService::autoRenameIfDefault(conversationId, text);
    const auto fresh = AIConversationService::getConversations();
    AIConversation entry;
    bool found = false;
    for (const auto &conversation : fresh) {
        if (conversation.id == conversationId) {
            entry = conversation;
            found = true;
            break;
        }
    }
    // If the id is no longer stored, the entry falls back to the first loaded conversation. If the
    // reload is empty, it stays default-constructed, and its name becomes the active name.
    if (!found && !fresh.isEmpty())
        entry = fresh.first();
    const int row = rowOf(conversationId);
    // Only this one row is replaced, so the order and the other rows stay as they were until the
    // next full reload.
    if (row >= 0 && (found || !fresh.isEmpty())) {
        m_conversations[row] = entry;
        emit dataChanged(index(row), index(row));
    }
    m_activeName = entry.name;
    emit activeChanged();
    emit changed();
}

void AIConversationListNotifier::insertTempConversation(const AIConversation &conversation)
{
    // A new conversation goes to the top, in line with the most-recent-first order, and becomes
    // the active one.
    beginInsertRows({}, 0, 0);
    m_conversations.prepend(conversation);
    endInsertRows();
    emit countChanged();
    setActive(conversation.id, conversation.name);
    emit changed();
}

void AIConversationListNotifier::deleteConversation(const AIConversation &conversation)
{
    AIConversationService::deleteConversation(conversation.id);
    // The search is repeated after each removal, so every row with this id goes; countChanged
    // fires once per removed row.
    for (int row = rowOf(conversation.id); row >= 0; row = rowOf(conversation.id)) {
        beginRemoveRows({}, row, row);
        m_conversations.removeAt(row);
        endRemoveRows();
        emit countChanged();
    }
    // Deleting the active conversation moves the activity to the new top row, or to none when the
    // list is now empty.
    if (m_activeId && *m_activeId == conversation.id) {
        if (!m_conversations.isEmpty())
            setActive(m_conversations.first().id, m_conversations.first().name);
        else
            setActive(std::nullopt, QString());
    }
    emit changed();
}

void AIConversationListNotifier::updateConversationAfterRename(const AIConversation &conversation,
                                                               const QString &newName)
{
    const int row = rowOf(conversation.id);
    // An unlisted id is ignored without emitting anything.
    if (row < 0)
        return;
    AIConversation renamed = m_conversations.at(row);
    renamed.name = newName;
    m_conversations[row] = renamed;
    emit dataChanged(index(row), index(row));
    if (m_activeId && *m_activeId == conversation.id) {
        m_activeName = newName;
        emit activeChanged();
    }
    emit changed();
}

void AIConversationListNotifier::setActiveConversation(std::optional<qint64> id)
{
    QString name;
    // With nullopt or an unlisted id, the name comes from the first row. For example, id 7 with
    // rows [3 "A", 5 "B"] gives active id 7 with the name "A".
    const int row = id ? rowOf(*id) : -1;
    if (row >= 0)
        name = m_conversations.at(row).name;
    else if (!m_conversations.isEmpty())
        name = m_conversations.first().name;
    setActive(id, name);
    emit changed();
}

} // namespace tarnu
