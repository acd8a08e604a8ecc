/*
 * Serves the chat bubbles to QML in reverse order: row r shows message size − 1 − r, so the newest
 * bubble is row 0. data derives each row's roles from its bubble, the bubble after it and the
 * loading flag. The mutators change the list and emit only the rows whose roles can change,
 * including the neighbour whose separator, typing dots or actions depend on it. formatChatTime
 * turns a bubble's time into separator text relative to now.
 */
#include "chat_message_list_model.h"

#include "core/clock.h"
#include "ui/l10n/text_catalogue.h"

namespace tarnu {

namespace {

QString twoDigits(int value)
{
    // Pads to two digits, so 9 becomes "09".
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

QString catalogueText(const char *key)
{
    // Without a catalogue instance, the today and yesterday labels are empty strings.
    if (TextCatalogue *catalogue = TextCatalogue::instance())
        return catalogue->catalogue().s(QString::fromLatin1(key));
    return {};
}

} // namespace

ChatMessageListModel::ChatMessageListModel(QObject *parent)
    : QAbstractListModel(parent)
{
    // The time separators read "today" and "yesterday" from the catalogue in force.
    if (TextCatalogue *catalogue = TextCatalogue::instance()) {
        // Only SeparatorTextRole uses catalogue texts, so only that role is re-announced, across
        // every row.
        connect(catalogue, &TextCatalogue::changed, this, [this] {
            if (!m_messages.isEmpty())
                emit dataChanged(index(0), index(rowCount() - 1), {SeparatorTextRole});
        });
    }
}

int ChatMessageListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : size();
}

QVariant ChatMessageListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    // Turns a row back into a message index: with 5 messages, row 0 is message 4 and row 4 is
    // message 0.
    const int messageIndex = size() - 1 - index.row();
    const ChatMessage &message = m_messages.at(messageIndex);
    const bool last = messageIndex == size() - 1;
    switch (role) {
    case Qt::DisplayRole:
    case TextRole:
        return message.displayText();
    case IsUserRole:
        return message.isUser();
    case MessageIndexRole:
        return messageIndex;
    case AnswerCountRole:
        return int(message.answers().size());
    case SelectedAnswerRole:
        return message.selectedAnswerIndex();
    case HasAlternativesRole:
        return message.hasAnswerAlternatives();
    case ShowSeparatorRole:
        return shouldShowTimeSeparator(messageIndex);
    case SeparatorTextRole:
        if (!shouldShowTimeSeparator(messageIndex))
            return QString();
        return formatChatTime(message.displayTime(), QDateTime::fromMSecsSinceEpoch(Clock::nowMs()),
                              catalogueText("chatTimeToday"), catalogueText("chatTimeYesterday"));
    case TypingRole:
        // Typing dots appear only on the newest bubble, and only while it is an empty answer and
        // an answer is loading.
        return !message.isUser() && message.displayText().isEmpty() && m_loading && last;
    case ShowActionsRole:
        // Actions are hidden only on the newest bubble while loading; older answers keep theirs.
        return !message.isUser() && !message.displayText().isEmpty() && (!m_loading || !last);
    default:
        return {};
    }
}

QHash<int, QByteArray> ChatMessageListModel::roleNames() const
{
    return {
        {TextRole, "text"},
        {IsUserRole, "isUser"},
        {MessageIndexRole, "messageIndex"},
        {AnswerCountRole, "answerCount"},
        {SelectedAnswerRole, "selectedAnswer"},
        {HasAlternativesRole, "hasAlternatives"},
        {ShowSeparatorRole, "showSeparator"},
        {SeparatorTextRole, "separatorText"},
        {TypingRole, "typing"},
        {ShowActionsRole, "showActions"},
    };
}

void ChatMessageListModel::reset(QList<ChatMessage> messages)
{
    const int before = size();
    beginResetModel();
    m_messages = std::move(messages);
    endResetModel();
    // countChanged is emitted only when the reset actually changes the number of bubbles.
    if (before != size())
        emit countChanged();
}

void ChatMessageListModel::append(const ChatMessage &message)
{
    // The new message is the newest, so it enters at row 0.
    beginInsertRows({}, 0, 0);
    m_messages.append(message);
    endInsertRows();
    emit countChanged();
    // The bubble before it may gain or lose its separator, typing dots or actions.
    if (size() > 1)
        notifyRows(size() - 2, size() - 2);
}

void ChatMessageListModel::replace(int messageIndex, const ChatMessage &message, bool notify)
{
    if (messageIndex < 0 || messageIndex >= size())
        return;
    m_messages[messageIndex] = message;
    if (notify)
        notifyChanged(messageIndex);
}

void ChatMessageListModel::notifyChanged(int messageIndex)
{
    if (messageIndex < 0 || messageIndex >= size())
        return;
    // The previous message is notified too, because its separator depends on the one after it. For
    // message 0, only its own row is notified.
    notifyRows(qMax(0, messageIndex - 1), messageIndex);
}

void ChatMessageListModel::notifyRows(int firstMessage, int lastMessage)
{
    // Message indices run against rows: the later message has the lower row.
    emit dataChanged(index(rowOf(lastMessage)), index(rowOf(firstMessage)));
}

void ChatMessageListModel::truncateAfter(int messageIndex)
{
    const int first = messageIndex + 1;
    if (first >= size())
        return;
    // The removed bubbles are the newest: rows 0 … size − first − 1.
    beginRemoveRows({}, 0, size() - first - 1);
    // Removes everything from first to the end. With 6 messages, truncateAfter(2) gives first 3
    // and removes messages 3 to 5, which are rows 0 to 2.
    m_messages.remove(first, size() - first);
    endRemoveRows();
    emit countChanged();
    // The new last bubble and its predecessor are notified, since the last bubble may regain its
    // separator, typing dots or actions.
    if (size() > 0)
        notifyChanged(size() - 1);
}

void ChatMessageListModel::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    // Only the newest bubble's typing and actions roles read m_loading.
    if (size() > 0)
        notifyRows(size() - 1, size() - 1);
}

bool ChatMessageListModel::shouldShowTimeSeparator(int messageIndex) const
{
    const ChatMessage &message = m_messages.at(messageIndex);
    // Separators belong to user bubbles only.
    if (!message.isUser())
        return false;
    // The newest user bubble always gets one.
    if (messageIndex == size() - 1)
        return true;
    const ChatMessage &next = m_messages.at(messageIndex + 1);
    // A user bubble followed by an answer also gets one.
    if (!next.isUser())
        return true;
    const QDateTime a = message.displayTime();
    const QDateTime b = next.displayTime();
    // Between two consecutive user bubbles, the earlier one shows a separator if they fall on
    // different dates or are at least separatorGapMs (15 minutes) apart. At 10:00 and 10:10 on the
    // same day, the 10:00 bubble shows none.
    if (a.date() != b.date())
        return true;
    return qAbs(a.msecsTo(b)) >= separatorGapMs;
}

QString ChatMessageListModel::formatChatTime(const QDateTime &time, const QDateTime &now, const QString &today,
                                             const QString &yesterday)
{
    const QString clock = twoDigits(time.time().hour()) + QLatin1Char(':') + twoDigits(time.time().minute());
    const QDate day = time.date();
    const QDate current = now.date();
    // A time of 09:05 on now's date gives today + " 09:05".
    if (day == current)
        return today + QLatin1Char(' ') + clock;
    if (day == current.addDays(-1))
        return yesterday + QLatin1Char(' ') + clock;
    if (day.year() == current.year())
        return QStringLiteral("%1/%2 %3").arg(day.month()).arg(day.day()).arg(clock);
    return QStringLiteral("%1/%2/%3 %4").arg(day.year()).arg(day.month()).arg(day.day()).arg(clock);
}

} // namespace tarnu
