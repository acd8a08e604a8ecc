#pragma once

#include "ai/conversation/ai_conversation_dao.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tarnu {

// The stored conversations (most recently updated first, as loaded), which one the
// chat shows and its name, and whether the first load is still running. One exists
// for the process. Storage failures pass to the caller and leave every field as it
// was.
class AIConversationListNotifier : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the chat controller")
    // The active id; -1 for a new, not yet stored chat and for none (see hasActive).
    Q_PROPERTY(qint64 activeConversationId READ activeIdValue NOTIFY activeChanged)
    Q_PROPERTY(QString activeConversationName READ activeConversationName NOTIFY activeChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role { IdRole = Qt::UserRole + 1, NameRole, ModelRole, ActiveRole };
    Q_ENUM(Role)

    explicit AIConversationListNotifier(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<AIConversation> &conversations() const { return m_conversations; }
    std::optional<qint64> activeConversationId() const { return m_activeId; }
    qint64 activeIdValue() const { return m_activeId.value_or(-1); }
    const QString &activeConversationName() const { return m_activeName; }
    bool isLoading() const { return m_isLoading; }
    std::optional<AIConversation> find(qint64 id) const;

    void initConversations();
    void refreshConversations();
    void autoRenameAndRefresh(qint64 conversationId, const QString &text);
    void insertTempConversation(const AIConversation &conversation);
    void deleteConversation(const AIConversation &conversation);
    void updateConversationAfterRename(const AIConversation &conversation, const QString &newName);
    // Sets the id in every case; the name is the listed one's, else the first listed
    // one's, else "".
    void setActiveConversation(std::optional<qint64> id);

signals:
    void activeChanged();
    void isLoadingChanged();
    void countChanged();
    void changed();

private:
    void replaceAll(QList<AIConversation> conversations);
    void setActive(std::optional<qint64> id, const QString &name);
    int rowOf(qint64 id) const;

    QList<AIConversation> m_conversations;
    std::optional<qint64> m_activeId;
    QString m_activeName;
    bool m_isLoading = true;
};

} // namespace tarnu
