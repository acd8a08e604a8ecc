/*
 * Holds one plan for the detail screen and derives every shown text from it. QML hands in a record
 * through setPlanValue(); a list record comes without its schedule, so reload() reads the full
 * stored row, and plan change events reload too. setCompletedPeriods() applies ticks at once,
 * stores them through PlanService and, when the store throws, rolls back to m_storedPeriods, the
 * last set known to be stored. A catalogue change re-emits planChanged so all texts are read
 * again.
 */
#include "app/pages/plan/plan_detail_model.h"

#include "app/pages/plan/plan_texts.h"
#include "core/error_reporting.h"
#include "core/models/plan_figures.h"
#include "database/dao/plan_dao.h"
#include "infrastructure/scheduled/change_counters.h"
#include "ui/l10n/text_catalogue.h"
#include "ui/styles/neumorphic_styles.h"

#include <algorithm>

namespace tarnu {

PlanDetailModel::PlanDetailModel(QObject *parent)
    : QObject(parent)
{
    // A list screen below deleting or changing plans.
    PlanEvents::changes().addListener(this, [this] { reload(); });
    // planChanged is the notify signal of the text properties, so a language change re-reads them
    // all.
    if (auto *texts = TextCatalogue::instance())
        connect(texts, &TextCatalogue::changed, this, &PlanDetailModel::planChanged);
}

void PlanDetailModel::setPlan(const PlanRecord &plan)
{
    // Compared before the assignment, so recordsChanged fires only when the schedule really
    // differs and the table is not rebuilt for nothing.
    const bool newRecords = plan.periodRecords != m_plan.periodRecords;
    m_plan = plan;
    // Whatever arrives is taken as the stored tick set that a failed save falls back to.
    m_storedPeriods = plan.completedPeriods;
    emit planChanged();
    if (newRecords)
        emit recordsChanged();
    emit completedPeriodsChanged();
}

void PlanDetailModel::setPlanValue(const QVariant &value)
{
    // Anything that does not hold a PlanRecord, such as undefined or a plain map, is ignored.
    if (value.metaType() != QMetaType::fromType<PlanRecord>())
        return;
    setPlan(value.value<PlanRecord>());
    // A list's record comes without its schedule: the stored plan is read whole (a
    // fraction of a millisecond at the longest schedule).
    if (m_plan.periodRecords.isEmpty() && m_plan.periodsNeeded > 0)
        reload();
}

QString PlanDetailModel::statusText() const
{
    const auto &texts = planTexts::catalogue();
    if (m_plan.isFullyCompleted())
        return texts.statusCompletedCelebrate();
    // Example: 5 of 24 monthly periods gives the in-progress text with 5, 24 and the monthly unit.
    return texts.statusInProgress(m_plan.completedCount(), m_plan.periodsNeeded,
                                  planTexts::periodUnit(m_plan.rateIsMonthly, texts));
}

double PlanDetailModel::progress() const
{
    // An imported plan can tick more periods than its schedule; the bar stays at full.
    return std::clamp(m_plan.completionRate(), 0.0, 1.0);
}

QString PlanDetailModel::completionText() const
{
    return planTexts::completion(m_plan.completionRate());
}

QString PlanDetailModel::createdText() const
{
    return planTexts::createdDate(m_plan.createdAt);
}

QString PlanDetailModel::initialText() const
{
    return NeumorphicStyles::formatNumber(m_plan.initialAmount);
}

QString PlanDetailModel::contributionLabel() const
{
    const auto &texts = planTexts::catalogue();
    return m_plan.contributionIsMonthly ? texts.paramMonthlyContribution() : texts.paramYearlyContribution();
}

QString PlanDetailModel::contributionText() const
{
    return NeumorphicStyles::formatNumber(m_plan.contribution);
}

QString PlanDetailModel::rateLabel() const
{
    const auto &texts = planTexts::catalogue();
    return m_plan.rateIsMonthly ? texts.paramMonthlyRate() : texts.paramYearlyRate();
}

QString PlanDetailModel::rateText() const
{
    return planTexts::ratePercent(m_plan.rate);
}

QString PlanDetailModel::targetText() const
{
    return planTexts::target(m_plan.targetAmount, m_plan.targetIsWan);
}

QString PlanDetailModel::investedText() const
{
    // Each of these three getters computes the done-prefix figures afresh from the current plan.
    return NeumorphicStyles::formatNumber(PlanFigures::ofDonePrefix(m_plan).investedAmount);
}

QString PlanDetailModel::earnedText() const
{
    return NeumorphicStyles::formatNumber(PlanFigures::ofDonePrefix(m_plan).earnedInterest);
}

QString PlanDetailModel::balanceText() const
{
    return NeumorphicStyles::formatNumber(PlanFigures::ofDonePrefix(m_plan).currentBalance);
}

QString PlanDetailModel::totalPrincipalText() const
{
    return NeumorphicStyles::formatNumber(m_plan.totalPrincipal);
}

QString PlanDetailModel::totalInterestText() const
{
    return NeumorphicStyles::formatNumber(m_plan.totalInterest);
}

QString PlanDetailModel::finalAmountText() const
{
    return NeumorphicStyles::formatNumber(m_plan.finalAmount);
}

QString PlanDetailModel::periodLabel() const
{
    return planTexts::periodLabel(m_plan.rateIsMonthly);
}

QVariantList PlanDetailModel::completedPeriods() const
{
    QVariantList list;
    list.reserve(m_plan.completedPeriods.size());
    for (const qint64 period : m_plan.completedPeriods)
        list.append(period);
    return list;
}

void PlanDetailModel::setCompletedPeriods(const QVariantList &periods)
{
    // Duplicates are dropped, first occurrence kept: [3, 1, 3] becomes [3, 1]; a value that is not
    // a number converts to 0.
    QList<qint64> ticked;
    ticked.reserve(periods.size());
    for (const auto &value : periods) {
        const qint64 period = value.toLongLong();
        if (!ticked.contains(period))
            ticked.append(period);
    }
    m_plan = m_plan.copyWith({}, ticked);
    // changed turns true on the first edit and stays true, whether or not the save succeeds.
    if (!m_changed) {
        m_changed = true;
        emit changedChanged();
    }
    // The new ticks show before the store, so the screen answers at once.
    emit planChanged();
    try {
        m_service.updatePlan(m_plan);
        // Updated only after a successful store, so m_storedPeriods always matches storage as last
        // written.
        m_storedPeriods = ticked;
    } catch (const std::exception &error) {
        // Never show ticks that are not stored: back to the last stored set.
        reportUnhandledError(QStringLiteral("[PlanDetail] save ticks: %1").arg(QString::fromUtf8(error.what())));
        m_plan = m_plan.copyWith({}, m_storedPeriods);
        emit planChanged();
        emit message(planTexts::catalogue().actionFailed());
    }
    // The table receives a new set, so it and the stored plan stay in step.
    emit completedPeriodsChanged();
}

void PlanDetailModel::reload()
{
    // An id of zero or less means no stored plan to read.
    if (m_plan.id <= 0)
        return;
    std::optional<PlanRecord> fresh;
    try {
        const auto row = PlanDao::getPlanById(m_plan.id);
        if (row)
            fresh = PlanRecord::fromRow(*row);
    } catch (const std::exception &error) {
        // A read error keeps the plan on show.
        reportUnhandledError(QStringLiteral("[PlanDetail] reload: %1").arg(QString::fromUtf8(error.what())));
        return;
    }
    // A plan moved to the recycle bin meanwhile stays on show as it was.
    if (!fresh || fresh->isDeleted || *fresh == m_plan)
        return;
    // Goes through setPlan, so the stored tick set is reset and the table is rebuilt only if the
    // schedule differs.
    setPlan(*fresh);
}

} // namespace tarnu
