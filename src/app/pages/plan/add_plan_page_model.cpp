/*
 * Keeps the new-plan screen's preview and creates the plan. setParams() parses the form's report,
 * runs the calculator and keeps its failure reason; every text getter derives from the optional
 * params and result, giving empty text or zero when either is missing. createPlan() recomputes
 * from the form instead of reusing the preview, copies inputs and results into a PlanRecord,
 * stores it through PlanService and sets m_created so later calls return at once. A catalogue
 * change re-emits resultChanged so every text is read again in the new language.
 */
#include "app/pages/plan/add_plan_page_model.h"

#include "app/pages/plan/plan_texts.h"
#include "core/clock.h"
#include "core/error_reporting.h"
#include "ui/controls/investment_params_form_model.h"
#include "ui/l10n/text_catalogue.h"
#include "ui/styles/neumorphic_styles.h"

#include <QDateTime>

namespace tarnu {

AddPlanPageModel::AddPlanPageModel(QObject *parent)
    : QObject(parent)
{
    // resultChanged is the notify signal of every text property, so one signal refreshes them all.
    if (auto *texts = TextCatalogue::instance())
        connect(texts, &TextCatalogue::changed, this, &AddPlanPageModel::resultChanged);
}

QString AddPlanPageModel::totalPrincipalText() const
{
    return m_result ? NeumorphicStyles::formatNumber(m_result->totalPrincipal) : QString();
}

QString AddPlanPageModel::totalInterestText() const
{
    return m_result ? NeumorphicStyles::formatNumber(m_result->totalInterest) : QString();
}

QString AddPlanPageModel::finalAmountText() const
{
    return m_result ? NeumorphicStyles::formatNumber(m_result->finalAmount) : QString();
}

QVariant AddPlanPageModel::records() const
{
    return QVariant::fromValue(m_result ? m_result->periodRecords : QList<PeriodRecord>());
}

QString AddPlanPageModel::periodUnit() const
{
    return planTexts::periodUnit(rateIsMonthly());
}

QString AddPlanPageModel::periodLabel() const
{
    return planTexts::periodLabel(rateIsMonthly());
}

QString AddPlanPageModel::scheduleTitle() const
{
    const auto &texts = planTexts::catalogue();
    return rateIsMonthly() ? texts.labelMonthlyTable() : texts.labelYearlyTable();
}

QString AddPlanPageModel::periodSubtitle() const
{
    // Yearly periods never get one.
    if (!m_result || !rateIsMonthly())
        return {};
    // Example with monthly periods: 30 periods give 2 years and 6 months, so the years-and-months
    // text; 24 give the years-only text; 11 give 0 years and no subtitle.
    const qint64 years = m_result->periodsNeeded / 12;
    const qint64 months = m_result->periodsNeeded % 12;
    if (years <= 0)
        return {};
    const auto &texts = planTexts::catalogue();
    return months > 0 ? texts.subtitleYearsMonths(years, months) : texts.subtitleYearsOnly(years);
}

QString AddPlanPageModel::capHint() const
{
    // Only a missing result whose failure was the period cap, with parameters present, can get a
    // hint.
    if (m_result || !m_params || m_failure != CompoundInterestCalculator::Failure::TooManyPeriods)
        return {};
    // The hint speaks only to inputs the form itself accepts.
    const InvestmentParams &p = *m_params;
    // The negated comparisons also reject NaN, since every comparison with NaN is false.
    if (!(p.targetInYuan() > 0) || !(p.initialAmount > 0 || p.contribution > 0))
        return {};
    return planTexts::catalogue().periodCapHint(CompoundInterestCalculator::maxPeriods);
}

void AddPlanPageModel::setParams(const QVariant &value)
{
    m_params = InvestmentParamsFormModel::paramsFromVariant(value);
    // The failure is reset first so a reason from earlier inputs never outlives them; unparsable
    // inputs leave no result and no failure, so no cap hint.
    m_failure = CompoundInterestCalculator::Failure::None;
    m_result = m_params ? CompoundInterestCalculator::calculate(*m_params, &m_failure) : std::nullopt;
    emit resultChanged();
}

QString AddPlanPageModel::generateDefaultName() const
{
    // Today's date in local time from the app clock; the target appears only when both a result
    // and parameters exist.
    const QDate today = QDateTime::fromMSecsSinceEpoch(Clock::nowMs()).toLocalTime().date();
    const auto &texts = planTexts::catalogue();
    if (m_result && m_params) {
        return texts.planDefaultNameDateTarget(today.month(), today.day(),
                                               planTexts::target(m_params->targetAmount, m_params->targetIsWan));
    }
    return texts.planDefaultNameDate(today.month(), today.day());
}

void AddPlanPageModel::createPlan(const QString &name, InvestmentParamsFormModel *form)
{
    // m_created is set only after a successful store, so a failed store leaves the action open for
    // another try.
    if (m_created)
        return;
    const auto &texts = planTexts::catalogue();
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) {
        emit message(texts.toastEnterPlanName());
        return;
    }
    if (!form || !form->validate()) {
        emit message(texts.toastInvalidParams());
        return;
    }
    const InvestmentParams params = form->params();
    // The result is computed from the form's own parameters, not taken from the preview, so what
    // is stored matches what was validated.
    const auto result = CompoundInterestCalculator::calculate(params);
    if (!result) {
        // Example: rate 0, contribution 0, initial 1000 and target 5000 yuan can never reach the
        // target, so that case gets its own message; other failures get the generic one.
        const bool nothingGrows =
            !(params.rate > 0) && !(params.contribution > 0) && params.initialAmount < params.targetInYuan();
        emit message(nothingGrows ? texts.toastNoRateNoContribution() : texts.toastParamsInvalid());
        return;
    }

    // The stored plan carries the inputs, the computed totals, the full period schedule and the
    // creation time.
    PlanRecord plan;
    plan.name = trimmed;
    plan.initialAmount = params.initialAmount;
    plan.contribution = params.contribution;
    plan.rate = params.rate;
    plan.targetAmount = params.targetAmount;
    plan.contributionIsMonthly = params.contributionIsMonthly;
    plan.rateIsMonthly = params.rateIsMonthly;
    plan.targetIsWan = params.targetIsWan;
    plan.periodsNeeded = result->periodsNeeded;
    plan.totalPrincipal = result->totalPrincipal;
    plan.totalInterest = result->totalInterest;
    plan.finalAmount = result->finalAmount;
    plan.periodRecords = result->periodRecords;
    plan.createdAt = Clock::nowMs();

    PlanRecord stored;
    try {
        stored = m_service.addPlan(plan);
    } catch (const std::exception &error) {
        // No message: the error reaches the error hooks and the screen keeps its inputs.
        reportUnhandledError(QStringLiteral("[AddPlanPage] create: %1").arg(QString::fromUtf8(error.what())));
        return;
    }
    // createdChanged comes before planCreated, so created is already true when a handler of
    // planCreated reads it.
    m_created = true;
    emit createdChanged();
    emit planCreated(texts.toastPlanCreated(trimmed), stored.id);
}

} // namespace tarnu
