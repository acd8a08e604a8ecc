/*
 * Builds and derives the immutable chat bubbles. A user bubble holds only its text. An answer
 * bubble holds a list of versions with one selected. Every change goes through copyWith, which
 * rebuilds the bubble through the constructor, so the selected index is clamped again each time.
 * Times that are not given come from the clock.
 */
#include "chat_message.h"

#include "core/clock.h"

namespace tarnu {

namespace {

QDateTime now()
{
    return QDateTime::fromMSecsSinceEpoch(Clock::nowMs());
}

} // namespace

ChatAnswerVariant::ChatAnswerVariant(QString text, std::optional<QDateTime> time)
    : m_text(std::move(text))
    , m_time(time ? *time : now())
{}

ChatMessage::ChatMessage(QString text, bool isUser, std::optional<QDateTime> time,
                         std::optional<QList<ChatAnswerVariant>> answers, int selectedAnswerIndex,
                         std::optional<qint64> turnId)
    : m_text(std::move(text))
    , m_isUser(isUser)
    , m_time(time ? *time : now())
    , m_turnId(turnId)
{
    if (m_isUser)
        return;
    // When no versions are given, an answer starts with one version made of its own text and time,
    // so count is 1 and the selection clamps to 0.
    const int count = answers ? int(answers->size()) : 1;
    if (answers)
        m_answers = std::move(*answers);
    else
        m_answers = {ChatAnswerVariant(m_text, m_time)};
    // For example, index 5 with 3 versions becomes 2, and a negative index becomes 0.
    m_selectedAnswerIndex = clampAnswerIndex(selectedAnswerIndex, count);
}

int ChatMessage::clampAnswerIndex(int index, int count)
{
    // An empty list still yields 0 although no version exists; displayText and displayTime guard
    // against this with isEmpty.
    if (count < 1 || index < 0)
        return 0;
    if (index >= count)
        return count - 1;
    return index;
}

const QString &ChatMessage::displayText() const
{
    // User bubbles never get versions, because the constructor returns before filling m_answers,
    // so they show m_text.
    if (m_isUser || m_answers.isEmpty())
        return m_text;
    return m_answers.at(m_selectedAnswerIndex).text();
}

const QDateTime &ChatMessage::displayTime() const
{
    if (m_isUser || m_answers.isEmpty())
        return m_time;
    return m_answers.at(m_selectedAnswerIndex).time();
}

ChatMessage ChatMessage::copyWith(const Changes &changes) const
{
    // isUser, time and turnId are kept; answers passed for a user bubble are dropped by the
    // constructor's early return.
    return ChatMessage(changes.content ? *changes.content : m_text, m_isUser, m_time,
                       changes.answers ? *changes.answers : m_answers,
                       changes.selectedAnswerIndex ? *changes.selectedAnswerIndex : m_selectedAnswerIndex, m_turnId);
}

ChatMessage ChatMessage::updateSelectedAnswer(const QString &text) const
{
    if (m_answers.isEmpty())
        return copyWith({.content = text});
    QList<ChatAnswerVariant> answers = m_answers;
    // Only the selected version's text changes; ChatAnswerVariant::copyWith keeps that version's
    // original time.
    answers[m_selectedAnswerIndex] = answers.at(m_selectedAnswerIndex).copyWith(text);
    return copyWith({.answers = answers});
}

ChatMessage ChatMessage::selectAnswer(int index) const
{
    // The index is clamped against the current version count, so an out-of-range choice picks the
    // nearest end.
    return copyWith({.selectedAnswerIndex = clampAnswerIndex(index, int(m_answers.size()))});
}

ChatMessage ChatMessage::withNewAnswer(const ChatAnswerVariant &answer) const
{
    QList<ChatAnswerVariant> answers = m_answers;
    answers.append(answer);
    // The last index selects the version just appended.
    return copyWith({.answers = answers, .selectedAnswerIndex = int(answers.size()) - 1});
}

} // namespace tarnu
