#pragma once

#include "chat_message.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

namespace tarnu {

// The chat's bubbles for a bottom-to-top list: row 0 is the newest bubble (message
// index count − 1). A change of one bubble notifies its row (and the row above it,
// whose time separator looks at it) only.
class ChatMessageListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the chat controller")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role {
        TextRole = Qt::UserRole + 1,
        IsUserRole,
        MessageIndexRole,
        AnswerCountRole,
        SelectedAnswerRole,
        HasAlternativesRole,
        ShowSeparatorRole,
        SeparatorTextRole,
        TypingRole,
        ShowActionsRole,
    };
    Q_ENUM(Role)

    // Two user messages closer than this share one separator.
    static constexpr qint64 separatorGapMs = 15 * 60 * 1000;

    explicit ChatMessageListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<ChatMessage> &messages() const { return m_messages; }
    int size() const { return int(m_messages.size()); }
    const ChatMessage &at(int messageIndex) const { return m_messages.at(messageIndex); }

    void reset(QList<ChatMessage> messages);
    void append(const ChatMessage &message);
    void replace(int messageIndex, const ChatMessage &message, bool notify = true);
    // Re-announces one bubble (after quiet replacements).
    void notifyChanged(int messageIndex);
    // Removes every bubble after the one at messageIndex.
    void truncateAfter(int messageIndex);
    // The typing indicator and the action rows follow whether an answer is running.
    void setLoading(bool loading);

    bool shouldShowTimeSeparator(int messageIndex) const;
    // "今天 09:05", "昨天 09:05", "3/3 18:30" or "2025/3/3 18:30" against now.
    static QString formatChatTime(const QDateTime &time, const QDateTime &now, const QString &today,
                                  const QString &yesterday);

signals:
    void countChanged();

private:
    int rowOf(int messageIndex) const { return size() - 1 - messageIndex; }
    void notifyRows(int firstMessage, int lastMessage);

    QList<ChatMessage> m_messages;
    bool m_loading = false;
};

} // namespace tarnu
