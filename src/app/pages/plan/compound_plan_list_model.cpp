/*
 * Presents the compound-interest plans as list rows and keeps them in step with storage. Each load
 * takes a ticket from m_loads, reads the plan list on the read thread through readCards(), and
 * applies the answer only if the model still exists and the ticket is the newest. applyCards()
 * then matches rows by plan id, removing, moving, inserting and updating one row at a time, so
 * views receive row-level signals instead of a reset. Plan change events and the pin and delete
 * actions all end in load(); a catalogue change repaints every row without reading again.
 */
#include "app/pages/plan/compound_plan_list_model.h"

#include "app/pages/plan/plan_texts.h"
#include "core/error_reporting.h"
#include "domain/plan/plan_service.h"
#include "infrastructure/async/fire_and_forget.h"
#include "infrastructure/scheduled/change_counters.h"
#include "ui/l10n/text_catalogue.h"
#include "ui/styles/neumorphic_styles.h"

#include <QHash>
#include <QPointer>
#include <QSet>

#include <algorithm>

namespace tarnu {

namespace {

// Prefixes the reported error with this model's tag and the action name, e.g. "[CompoundPlanList]
// pin: ...".
void reportFailure(const char *what, const std::exception &error)
{
    reportUnhandledError(
        QStringLiteral("[CompoundPlanList] %1: %2").arg(QLatin1String(what), QString::fromUtf8(error.what())));
}

} // namespace

CompoundPlanListModel::CompoundPlanListModel(QObject *parent)
    : QAbstractListModel(parent)
{
    // Any plan change reported through PlanEvents starts a fresh load.
    PlanEvents::changes().addListener(this, [this] { load(); });
    if (auto *texts = TextCatalogue::instance()) {
        // Every text role is built in data() from the catalogue, so a language change only needs
        // all rows marked changed; an empty list signals nothing.
        connect(texts, &TextCatalogue::changed, this, [this] {
            if (!m_cards.isEmpty())
                emit dataChanged(index(0), index(int(m_cards.size()) - 1));
        });
    }
}

int CompoundPlanListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_cards.size());
}

QVariant CompoundPlanListModel::data(const QModelIndex &index, int role) const
{
    // Invalid indexes and child indexes of this flat list return an empty variant.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const CompoundPlanCard &card = m_cards.at(index.row());
    const PlanRecord &plan = card.plan;
    const auto &texts = planTexts::catalogue();
    switch (role) {
    case IdRole:
        return plan.id;
    case KeyRole:
        return QStringLiteral("plan_%1").arg(plan.id);
    case NameRole:
        return plan.name;
    case PinnedRole:
        return plan.isPinned;
    case CompletedRole:
        return plan.isFullyCompleted();
    case ProgressTextRole:
        // Example: 5 ticked of 24 monthly periods reads "5/24" followed by the monthly unit; a
        // fully completed plan shows the completed label instead.
        if (plan.isFullyCompleted())
            return texts.labelCompleted();
        return QStringLiteral("%1/%2%3")
            .arg(plan.completedCount())
            .arg(plan.periodsNeeded)
            .arg(planTexts::periodUnit(plan.rateIsMonthly, texts));
    case ProgressRole:
        // An imported plan may tick periods beyond its schedule; the bar stays full.
        return std::clamp(plan.completionRate(), 0.0, 1.0);
    case CompletionTextRole:
        return planTexts::completion(plan.completionRate());
    // The creation time goes through the shared date text.
    case CreatedTextRole:
        return planTexts::createdDate(plan.createdAt);
    case TargetTextRole:
        return planTexts::target(plan.targetAmount, plan.targetIsWan, texts);
    case InitialTextRole:
        return NeumorphicStyles::formatNumber(plan.initialAmount);
    case ContributionLabelRole:
        return plan.contributionIsMonthly ? texts.paramMonthlyContribution() : texts.paramYearlyContribution();
    case ContributionTextRole:
        return NeumorphicStyles::formatNumber(plan.contribution);
    case RateLabelRole:
        return plan.rateIsMonthly ? texts.paramMonthlyRate() : texts.paramYearlyRate();
    case RateTextRole:
        return planTexts::ratePercent(plan.rate);
    case InvestedTextRole:
        // The three money figures come from the load, not from the plan, so data() computes
        // nothing for them.
        return NeumorphicStyles::formatNumber(card.figures.investedAmount);
    case EarnedTextRole:
        return NeumorphicStyles::formatNumber(card.figures.earnedInterest);
    case BalanceTextRole:
        return NeumorphicStyles::formatNumber(card.figures.currentBalance);
    case RecordRole:
        // The whole record, without its schedule, is what a row hands on to the detail screen.
        return QVariant::fromValue(plan);
    default:
        return {};
    }
}

QHash<int, QByteArray> CompoundPlanListModel::roleNames() const
{
    return {{IdRole, "planId"},
            {KeyRole, "key"},
            {NameRole, "name"},
            {PinnedRole, "pinned"},
            {CompletedRole, "completed"},
            {ProgressTextRole, "progressText"},
            {ProgressRole, "progress"},
            {CompletionTextRole, "completionText"},
            {CreatedTextRole, "createdText"},
            {TargetTextRole, "targetText"},
            {InitialTextRole, "initialText"},
            {ContributionLabelRole, "contributionLabel"},
            {ContributionTextRole, "contributionText"},
            {RateLabelRole, "rateLabel"},
            {RateTextRole, "rateText"},
            {InvestedTextRole, "investedText"},
            {EarnedTextRole, "earnedText"},
            {BalanceTextRole, "balanceText"},
            {RecordRole, "record"}};
}

// Static, with no member access, so it can run off the main thread; each call builds its own
// PlanService.
QList<CompoundPlanCard> CompoundPlanListModel::readCards()
{
    // A service of this thread's own: services are never shared across threads. The
    // list reads no schedules; the detail reads its plan whole.
    const QList<PlanListEntry> entries = PlanService().loadPlanList();
    QList<CompoundPlanCard> cards;
    cards.reserve(entries.size());
    for (const PlanListEntry &entry : entries)
        cards.append({entry.plan, entry.figures});
    return cards;
}

void CompoundPlanListModel::applyCards(const QList<CompoundPlanCard> &cards)
{
    // The row count before the diff, compared at the end to decide on countChanged.
    const int before = int(m_cards.size());
    QSet<qint64> wanted;
    wanted.reserve(cards.size());
    for (const auto &card : cards)
        wanted.insert(card.plan.id);

    // Rows whose plans are gone, from the end so the indexes stay valid.
    for (int row = int(m_cards.size()) - 1; row >= 0; --row) {
        if (wanted.contains(m_cards.at(row).plan.id))
            continue;
        beginRemoveRows({}, row, row);
        m_cards.removeAt(row);
        endRemoveRows();
    }

    // Then every position in the new order: keep, move up from further down, or insert.
    for (int target = 0; target < cards.size(); ++target) {
        const CompoundPlanCard &card = cards.at(target);
        int found = -1;
        for (int row = target; row < m_cards.size(); ++row) {
            if (m_cards.at(row).plan.id == card.plan.id) {
                found = row;
                break;
            }
        }
        if (found < 0) {
            beginInsertRows({}, target, target);
            m_cards.insert(target, card);
            endInsertRows();
            continue;
        }
        if (found != target) {
            // With one row moving up, the destination is the target row itself.
            beginMoveRows({}, found, found, {}, target);
            m_cards.move(found, target);
            endMoveRows();
        }
        // A kept row is rewritten and signalled only when its plan differs from the loaded one.
        if (!(m_cards.at(target).plan == card.plan)) {
            m_cards[target] = card;
            emit dataChanged(index(target), index(target));
        }
    }

    if (int(m_cards.size()) != before)
        emit countChanged();
    // Cleared by the first applied load, even when it brings no rows.
    if (m_loading) {
        m_loading = false;
        emit loadingChanged();
    }
}

void CompoundPlanListModel::load()
{
    fireAndForget(loadTask(), "[CompoundPlanList] load");
}

QCoro::Task<> CompoundPlanListModel::loadTask()
{
    QPointer<CompoundPlanListModel> self(this);
    // The ticket is taken before the read, so a load started during it supersedes this one.
    const quint64 ticket = m_loads.start();
    // The read thread returns the cards by value; this coroutine resumes afterwards to apply them.
    const QList<CompoundPlanCard> cards = co_await onReadThread([] { return readCards(); });
    // Only the newest load of a screen still shown applies.
    if (!self || !m_loads.isNewest(ticket))
        co_return;
    applyCards(cards);
}

void CompoundPlanListModel::togglePin(qint64 id, bool wasPinned)
{
    try {
        // A fresh service for this one write, like every action here.
        PlanService().togglePin(id);
    } catch (const std::exception &error) {
        // No message and no reload: the list stays as it was.
        reportFailure("pin", error);
        return;
    }
    load();
    const auto &texts = planTexts::catalogue();
    // The toast follows the state the card showed when tapped and lasts 1000 ms.
    emit message(wasPinned ? texts.toastPlanUnpinned() : texts.toastPlanPinned(), 1000);
}

void CompoundPlanListModel::deletePlan(qint64 id)
{
    try {
        // Storage errors are reported and nothing reloads, so the row stays as it was.
        PlanService().deletePlan(id);
    } catch (const std::exception &error) {
        reportFailure("delete", error);
        return;
    }
    // Other plan screens hear of the deletion; overlapping loads are settled by the ticket, so
    // only the newest applies.
    PlanEvents::notifyChanged();
    load();
}

} // namespace tarnu
