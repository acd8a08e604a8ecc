#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace tarnu {

// One version of an answer. Immutable.
class ChatAnswerVariant
{
public:
    // The current time (from the clock) when none is given.
    explicit ChatAnswerVariant(QString text, std::optional<QDateTime> time = std::nullopt);

    const QString &text() const { return m_text; }
    const QDateTime &time() const { return m_time; }
    ChatAnswerVariant copyWith(const QString &text) const { return ChatAnswerVariant(text, m_time); }

    bool operator==(const ChatAnswerVariant &other) const = default;

private:
    QString m_text;
    QDateTime m_time;
};

// One bubble of the chat: the user's words, or an answer with its versions, of which
// one is shown. Immutable: every change makes a new bubble. A bubble remembers the
// turn of its exchange, so a regenerated answer is stored under its own question.
class ChatMessage
{
public:
    ChatMessage(QString text, bool isUser, std::optional<QDateTime> time = std::nullopt,
                std::optional<QList<ChatAnswerVariant>> answers = std::nullopt, int selectedAnswerIndex = 0,
                std::optional<qint64> turnId = std::nullopt);

    const QString &text() const { return m_text; }
    bool isUser() const { return m_isUser; }
    const QDateTime &time() const { return m_time; }
    const QList<ChatAnswerVariant> &answers() const { return m_answers; }
    int selectedAnswerIndex() const { return m_selectedAnswerIndex; }
    std::optional<qint64> turnId() const { return m_turnId; }

    const QString &displayText() const;
    const QDateTime &displayTime() const;
    bool hasAnswerAlternatives() const { return m_answers.size() > 1; }

    struct Changes
    {
        std::optional<QString> content;
        std::optional<QList<ChatAnswerVariant>> answers;
        std::optional<int> selectedAnswerIndex;
    };
    ChatMessage copyWith(const Changes &changes) const;
    // The shown text replaced (the bubble's own text while it has no versions).
    ChatMessage updateSelectedAnswer(const QString &text) const;
    ChatMessage selectAnswer(int index) const;
    // A new version appended and selected.
    ChatMessage withNewAnswer(const ChatAnswerVariant &answer) const;

    static int clampAnswerIndex(int index, int count);

private:
    QString m_text;
    bool m_isUser;
    QDateTime m_time;
    QList<ChatAnswerVariant> m_answers;
    int m_selectedAnswerIndex = 0;
    std::optional<qint64> m_turnId;
};

} // namespace tarnu
