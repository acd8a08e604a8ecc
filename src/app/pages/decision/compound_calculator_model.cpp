/*
 * Runs the compound-interest calculation for the form's parameters and refuses with a catalogue
 * key when the form is incomplete or the calculator gives no result. A successful result is
 * written to the history before it is copied into the model's fields. If that write throws, the
 * result is still shown and saveFailed follows resultChanged. hasResult rests on m_params alone,
 * so clearing it in reset is what hides a result.
 */
#include "compound_calculator_model.h"

#include "core/clock.h"
#include "core/logging.h"
#include "core/models/history_record.h"
#include "core/utils/compound_interest_calculator.h"
#include "domain/history/history_service.h"

#include <QDebug>

namespace tarnu {

CompoundCalculatorModel::CompoundCalculatorModel(QObject *parent)
    : QObject(parent)
{}

void CompoundCalculatorModel::setTableOpen(bool open)
{
    // Emitting only on a real change keeps calculate and reset from sending tableOpenChanged when
    // the table is already closed.
    if (m_tableOpen == open)
        return;
    m_tableOpen = open;
    emit tableOpenChanged();
}

void CompoundCalculatorModel::calculate(const QVariant &paramsValue, bool formValid)
{
    if (!paramsValue.canConvert<InvestmentParams>() || !formValid) {
        emit refused(QStringLiteral("toastInvalidParams"));
        return;
    }
    const auto params = paramsValue.value<InvestmentParams>();
    const auto result = CompoundInterestCalculator::calculate(params);
    if (!result) {
        // For example, rate 0, contribution 0, initial 5000 and a target of 10000 yuan give
        // toastNoRateNoContribution, while an initial above the target falls to
        // toastParamsInvalid.
        const bool neverGrows = params.rate <= 0 && params.contribution <= 0;
        // Past the longest schedule too: its text says the target is out of reach.
        emit refused(neverGrows && params.initialAmount < params.targetInYuan()
                         ? QStringLiteral("toastNoRateNoContribution")
                         : QStringLiteral("toastParamsInvalid"));
        return;
    }

    HistoryRecord record;
    record.timestamp = Clock::nowMs();
    record.initialAmount = params.initialAmount;
    record.contribution = params.contribution;
    record.rate = params.rate;
    record.targetAmount = params.targetAmount;
    record.contributionIsMonthly = params.contributionIsMonthly;
    record.rateIsMonthly = params.rateIsMonthly;
    record.targetIsWan = params.targetIsWan;
    record.periodsNeeded = result->periodsNeeded;
    record.totalPrincipal = result->totalPrincipal;
    record.totalInterest = result->totalInterest;
    record.finalAmount = result->finalAmount;
    record.periodRecords = result->periodRecords;
    // Only the catch clears this, so saveFailed comes after the result is applied, never in place
    // of it.
    bool saved = true;
    try {
        HistoryService().addRecord(record);
    } catch (const std::exception &error) {
        // The calculation stands; only the history misses it.
        qCWarning(lcApp).noquote() << "[CalculatorPage] save failed:" << error.what();
        saved = false;
    }

    // Storing params is what turns hasResult and monthly on, and a new schedule always starts with
    // its table closed.
    m_params = params;
    m_periodsNeeded = result->periodsNeeded;
    m_totalPrincipal = result->totalPrincipal;
    m_totalInterest = result->totalInterest;
    m_finalAmount = result->finalAmount;
    m_periodRecords = result->periodRecords;
    setTableOpen(false);
    emit resultChanged();
    if (!saved)
        emit saveFailed();
}

void CompoundCalculatorModel::reset()
{
    // Read before clearing, so resultChanged fires only when a shown result disappears.
    const bool had = hasResult();
    m_params.reset();
    m_periodsNeeded = 0;
    m_totalPrincipal = 0;
    m_totalInterest = 0;
    m_finalAmount = 0;
    m_periodRecords.clear();
    setTableOpen(false);
    if (had)
        emit resultChanged();
}

} // namespace tarnu
