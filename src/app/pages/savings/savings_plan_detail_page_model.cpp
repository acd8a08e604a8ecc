/*
 * Drives the savings plan detail screen. SavingsEntryListModel turns each entry into list roles,
 * while the page model holds the plan's summary and feeds the entry rows into that list. Setting
 * planId starts the first load; after that, SavingsPlanEvents changes, plan edits and entry writes
 * reload through load(). loading, loadFailed and m_loaded form a small state machine: a failed
 * reload keeps the shown data, and only a screen that never loaded shows the error state. Entry
 * writes go through m_service, and any successful write sets the sticky `changed` result.
 */
#include "savings_plan_detail_page_model.h"

#include "app/pages/common/page_support.h"
#include "app/pages/savings/savings_format.h"
#include "infrastructure/scheduled/change_counters.h"
#include "ui/styles/neumorphic_styles.h"

#include <QTimer>

namespace tarnu {

QVariant SavingsEntryListModel::data(const QModelIndex &index, int role) const
{
    // Rejects invalid and child indexes, so rows().at only sees rows of this flat list.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const SavingsPlanEntry &entry = rows().at(index.row());
    switch (role) {
    case EntryIdRole:
        return entry.id;
    case WithdrawalRole:
        return entry.isWithdrawal();
    // DisplayRole shares the amount text so plain views show the signed figure.
    case Qt::DisplayRole:
    case AmountTextRole:
        // A withdrawal of 12.5 becomes "-" followed by the formatted number, a deposit "+".
        return (entry.isWithdrawal() ? QStringLiteral("-") : QStringLiteral("+")) +
               NeumorphicStyles::formatNumber(entry.amount);
    case SubtitleRole: {
        QString line = SavingsFormat::formatSavingsDate(entry.occurredAt);
        // An empty note counts as none, so no trailing separator appears.
        if (entry.note && !entry.note->isEmpty())
            line += QStringLiteral(" · ") + *entry.note;
        return line;
    }
    case EntryRole:
        return QVariant::fromValue(entry);
    default:
        return {};
    }
}

QHash<int, QByteArray> SavingsEntryListModel::roleNames() const
{
    return {{EntryIdRole, "entryId"},
            {WithdrawalRole, "withdrawal"},
            {AmountTextRole, "amountText"},
            {SubtitleRole, "subtitle"},
            {EntryRole, "entry"}};
}

SavingsPlanDetailPageModel::SavingsPlanDetailPageModel(QObject *parent)
    : QObject(parent)
{
    // Outside changes reload quietly, but only once setPlanId has started the screen.
    SavingsPlanEvents::changes().addListener(this, [this] {
        if (m_started)
            load(false);
    });
}

void SavingsPlanDetailPageModel::setPlanId(qint64 planId)
{
    // The same id again does nothing; a different id after the start only updates m_planId and is
    // read by the next load.
    if (m_started && m_planId == planId)
        return;
    m_planId = planId;
    emit planIdChanged();
    if (!m_started) {
        m_started = true;
        // From the event loop, so the screen shows its spinner first.
        QTimer::singleShot(0, this, [this] { load(true); });
    }
}

void SavingsPlanDetailPageModel::setLoading(bool loading)
{
    // The second clause lets a request to show loading through whenever loadFailed is set, so a
    // retry always leaves the error state.
    if (m_loading == loading && !(loading && m_loadFailed))
        return;
    m_loading = loading;
    // Entering loading clears the failure, so the spinner replaces the error view.
    if (loading)
        m_loadFailed = false;
    emit loadingChanged();
}

void SavingsPlanDetailPageModel::markChanged()
{
    // `changed` only goes from false to true, once; nothing resets it.
    if (m_changed)
        return;
    m_changed = true;
    emit changedChanged();
}

QVariant SavingsPlanDetailPageModel::plan() const
{
    return m_summary ? QVariant::fromValue(m_summary->plan) : QVariant();
}

double SavingsPlanDetailPageModel::progress() const
{
    // Without a summary the progress is 0, and `reached` is false.
    return m_summary ? SavingsFormat::progress(m_summary->currentAmount, m_summary->plan.targetAmount) : 0.0;
}

QString SavingsPlanDetailPageModel::progressText() const
{
    return SavingsFormat::progressText(progress());
}

QString SavingsPlanDetailPageModel::currentText() const
{
    return NeumorphicStyles::formatNumber(m_summary ? m_summary->currentAmount : 0.0);
}

QString SavingsPlanDetailPageModel::targetText() const
{
    return NeumorphicStyles::formatNumber(m_summary ? m_summary->plan.targetAmount : 0.0);
}

QString SavingsPlanDetailPageModel::remainingText() const
{
    return NeumorphicStyles::formatNumber(
        m_summary ? SavingsFormat::remaining(m_summary->currentAmount, m_summary->plan.targetAmount) : 0.0);
}

SavingsPlanDetailPageModel::Read SavingsPlanDetailPageModel::readPlan(qint64 planId)
{
    SavingsPlanService service;
    Read read;
    const auto plan = service.getPlan(planId);
    // A missing plan yields an empty Read: no summary, so `available` turns false.
    if (!plan)
        return read;
    // The summary from the entries read once (getSummary would read them again).
    read.entries = service.loadEntries(planId);
    SavingsPlanSummary summary;
    summary.plan = *plan;
    for (const SavingsPlanEntry &entry : read.entries)
        summary.currentAmount += entry.isWithdrawal() ? -entry.amount : entry.amount;
    summary.entryCount = read.entries.size();
    if (!read.entries.isEmpty())
        summary.lastEntryAt = read.entries.first().occurredAt;
    read.summary = summary;
    return read;
}

void SavingsPlanDetailPageModel::load(bool showSpinner)
{
    // After a failure, even a quiet reload from the listener shows the spinner.
    if (showSpinner || m_loadFailed)
        setLoading(true);
    Read read;
    try {
        read = readPlan(m_planId);
    } catch (...) {
        reportPageFailure("SavingsPlanDetail.load");
        // A reload keeps what was shown; a screen that never loaded shows the error
        // state with its retry rather than a spinner that never stops.
        if (m_loading) {
            // Failure shows the error state only when nothing has loaded before.
            m_loadFailed = !m_loaded;
            m_loading = false;
            emit loadingChanged();
        }
        return;
    }
    // Once set, later failures keep the shown summary and entries.
    m_loaded = true;
    m_summary = read.summary;
    // Rows are replaced before summaryChanged, so hasEntries reads the new rows when notified.
    m_entries.replaceRows(read.entries);
    emit summaryChanged();
    setLoading(false);
}

void SavingsPlanDetailPageModel::planEdited()
{
    markChanged();
    load(true);
}

bool SavingsPlanDetailPageModel::saveEntry(const QVariant &value)
{
    // Anything but an entry is refused silently, with no message.
    if (value.metaType() != QMetaType::fromType<SavingsPlanEntry>())
        return false;
    const auto entry = value.value<SavingsPlanEntry>();
    try {
        if (entry.id == 0)
            m_service.addEntry(entry);
        else
            m_service.updateEntry(entry);
    } catch (const SavingsPlanBalanceException &) {
        emit message(pageText("savingsBalanceInsufficient"));
        return false;
    } catch (...) {
        reportPageFailure("SavingsPlanDetail.saveEntry");
        emit message(pageText("actionFailed"));
        return false;
    }
    // The result is marked and the data reloaded before the success message is shown.
    markChanged();
    load(false);
    emit message(pageText("savingsEntrySaved"));
    return true;
}

void SavingsPlanDetailPageModel::deleteEntry(qint64 entryId)
{
    // The whole entry is looked up from the shown rows; an unknown id does nothing.
    for (const SavingsPlanEntry &entry : m_entries.rows()) {
        if (entry.id != entryId)
            continue;
        try {
            m_service.deleteEntry(entry);
        } catch (...) {
            reportPageFailure("SavingsPlanDetail.deleteEntry");
            // A failed delete is reported but shows no message and keeps the list as it is.
            return;
        }
        markChanged();
        load(false);
        return;
    }
}

} // namespace tarnu
