#pragma once

#include "core/models/investment_params.h"
#include "core/models/plan_record.h"

#include <QList>
#include <QMetaType>

#include <optional>

namespace tarnu {

// The outcome of a compound-interest calculation.
struct CalculationResult
{
    Q_GADGET
    Q_PROPERTY(qint64 periodsNeeded MEMBER periodsNeeded CONSTANT)
    Q_PROPERTY(double totalPrincipal MEMBER totalPrincipal CONSTANT)
    Q_PROPERTY(double totalInterest MEMBER totalInterest CONSTANT)
    Q_PROPERTY(double finalAmount MEMBER finalAmount CONSTANT)

public:
    qint64 periodsNeeded = 0;
    double totalPrincipal = 0; // initial amount plus all contributions
    double totalInterest = 0;  // finalAmount - totalPrincipal
    double finalAmount = 0;    // balance after the last period (the initial amount when none is needed)
    QList<PeriodRecord> periodRecords;

    bool operator==(const CalculationResult &other) const = default;
};

// Turns InvestmentParams into the period schedule until the balance reaches the
// target. Used by plans, the calculator and the assistant, so every caller gets the
// same answer, to the last digit, as the rows stored by earlier runs.
class CompoundInterestCalculator
{
public:
    // No schedule is longer than this (100 years of months). Beyond it the target is
    // out of reach for practical purposes, and inputs that never reach it (a model's
    // answer can carry anything) must not run the loop forever.
    static constexpr qint64 maxPeriods = 1200;

    // No result when the target is not above 0, when nothing is invested, when
    // nothing would ever grow, for a negative or non-finite input, when the target
    // is not reached within maxPeriods, or when a figure overflows.
    static std::optional<CalculationResult> calculate(const InvestmentParams &params);

    // Why calculate() gave no result, for screens that tell the user more than "invalid".
    enum class Failure { None, InvalidInput, NeverGrows, TooManyPeriods, Overflow };
    // As calculate(); `failure` (when given) receives the reason, None with a result.
    static std::optional<CalculationResult> calculate(const InvestmentParams &params, Failure *failure);

    CompoundInterestCalculator() = delete;
};

} // namespace tarnu

Q_DECLARE_METATYPE(tarnu::CalculationResult)
