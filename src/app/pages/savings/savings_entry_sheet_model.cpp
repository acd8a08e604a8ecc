/*
 * Backs the deposit and withdrawal sheet: start() loads an existing entry or prepares a new one,
 * pickDay() moves the moment to another day, and submit() checks the amount and builds a
 * SavingsPlanEntry for the caller to store. m_moment carries the chosen hour and minute across day
 * picks, and m_openedAt fixes the picker's last day at the time the sheet was started. start()
 * must run before submit(), since it sets the plan id and the entry being edited.
 */
#include "savings_entry_sheet_model.h"

#include "app/pages/common/page_support.h"
#include "app/pages/savings/savings_format.h"
#include "core/clock.h"

#include <QDateTime>

namespace tarnu {

// m_openedAt copies m_moment, which works only because m_moment is declared before m_openedAt;
// reordering those fields would copy an uninitialised value.
SavingsEntrySheetModel::SavingsEntrySheetModel(QObject *parent)
    : QObject(parent)
    , m_moment(Clock::nowMs())
    , m_openedAt(m_moment)
{}

void SavingsEntrySheetModel::start(qint64 planId, bool withdrawal, const QVariant &entry)
{
    m_planId = planId;
    // Reset on each start, so lastDay counts from when this sheet was opened, not when the object
    // was created.
    m_openedAt = Clock::nowMs();
    // Any other variant (null, a map, a number) starts a new entry.
    if (entry.metaType() == QMetaType::fromType<SavingsPlanEntry>()) {
        m_entry = entry.value<SavingsPlanEntry>();
        // When editing, the stored entry's type wins and the withdrawal argument is ignored.
        m_withdrawal = m_entry->isWithdrawal();
        m_moment = m_entry->occurredAt;
    } else {
        m_entry.reset();
        m_withdrawal = withdrawal;
        m_moment = m_openedAt;
    }
    // Clears an error left from the previous time the sheet was shown.
    setAmountError(QString());
    emit startedChanged();
    emit withdrawalChanged();
    emit momentChanged();
}

void SavingsEntrySheetModel::setWithdrawal(bool withdrawal)
{
    if (m_withdrawal == withdrawal)
        return;
    m_withdrawal = withdrawal;
    emit withdrawalChanged();
}

QString SavingsEntrySheetModel::initialAmount() const
{
    // Two decimals for the text field, e.g. 12.5 becomes "12.50".
    return m_entry ? QString::number(m_entry->amount, 'f', 2) : QString();
}

QString SavingsEntrySheetModel::dateText() const
{
    return SavingsFormat::formatSavingsDate(m_moment);
}

QString SavingsEntrySheetModel::dayIso() const
{
    return QDateTime::fromMSecsSinceEpoch(m_moment).date().toString(Qt::ISODate);
}

QString SavingsEntrySheetModel::firstDay() const
{
    return SavingsFormat::firstPickableDay().toString(Qt::ISODate);
}

QString SavingsEntrySheetModel::lastDay() const
{
    return SavingsFormat::lastPickableDay(m_openedAt).toString(Qt::ISODate);
}

void SavingsEntrySheetModel::setAmountError(const QString &error)
{
    if (m_amountError == error)
        return;
    m_amountError = error;
    emit amountErrorChanged();
}

void SavingsEntrySheetModel::clearAmountError()
{
    setAmountError(QString());
}

void SavingsEntrySheetModel::pickDay(const QString &iso)
{
    const QDate day = QDate::fromString(iso, Qt::ISODate);
    // An unreadable day leaves the moment unchanged and emits nothing.
    if (!day.isValid())
        return;
    // Only the day changes: a moment at 14:35 with "2025-03-10" picked becomes 14:35 on that day,
    // seconds 0.
    m_moment = SavingsFormat::momentOnDay(m_moment, day);
    emit momentChanged();
}

QVariant SavingsEntrySheetModel::submit(const QString &amount, const QString &note)
{
    const auto value = SavingsFormat::parsePositiveAmount(amount);
    // Empty text, "abc", "0" and "-3" all end here with the field error.
    if (!value) {
        setAmountError(pageText("savingsInvalidAmount"));
        return QVariant();
    }
    const qint64 now = Clock::nowMs();
    SavingsPlanEntry entry;
    // Id 0 marks a new entry for the detail page's saveEntry; an edit keeps its id.
    entry.id = m_entry ? m_entry->id : 0;
    entry.savingsPlanId = m_planId;
    entry.entryType = m_withdrawal ? SavingsEntryType::withdrawal : SavingsEntryType::deposit;
    entry.amount = *value;
    const QString trimmedNote = note.trimmed();
    // A blank or whitespace-only note stays unset rather than becoming an empty string.
    if (!trimmedNote.isEmpty())
        entry.note = trimmedNote;
    entry.occurredAt = m_moment;
    // An edit keeps its original creation time; only updatedAt moves to now.
    entry.createdAt = m_entry ? m_entry->createdAt : now;
    entry.updatedAt = now;
    return QVariant::fromValue(entry);
}

} // namespace tarnu
