/*
 * Simulates compound growth one period at a time until the balance reaches the target, recording
 * each period's opening balance, contribution, interest, closing balance and principal so far.
 * Inputs are checked first, and any case that cannot reach the target is refused up front. The
 * two-argument calculate then returns nullopt and, when given a Failure pointer, sets it to the
 * reason. On success the result holds the period count, the totals and every row.
 */
#include "core/utils/compound_interest_calculator.h"

#include <cmath>

namespace tarnu {

std::optional<CalculationResult> CompoundInterestCalculator::calculate(const InvestmentParams &params)
{
    return calculate(params, nullptr);
}

std::optional<CalculationResult> CompoundInterestCalculator::calculate(const InvestmentParams &params, Failure *failure)
{
    const auto fail = [failure](Failure reason) -> std::optional<CalculationResult> {
        if (failure)
            *failure = reason;
        return std::nullopt;
    };
    // Cleared first, so a success leaves None rather than a reason from an earlier call.
    if (failure)
        *failure = Failure::None;
    const double initial = params.initialAmount;
    const double contribution = params.contribution;
    // NaN, infinities and negative values are all refused before any arithmetic.
    for (const double input : {initial, contribution, params.rate, params.targetAmount}) {
        if (!std::isfinite(input) || input < 0)
            return fail(Failure::InvalidInput);
    }

    const double target = params.targetInYuan();
    if (!std::isfinite(target) || !(target > 0))
        return fail(Failure::InvalidInput);
    // With no initial amount and no contribution, nothing could ever enter the balance.
    if (!(initial > 0) && !(contribution > 0))
        return fail(Failure::InvalidInput);

    const double r = params.rate / 100;
    // With no interest and no contribution the balance stays flat; an initial amount already at
    // the target still succeeds, with zero periods.
    if (!(r > 0) && !(contribution > 0) && initial < target)
        return fail(Failure::NeverGrows);

    double balance = initial;
    double principal = initial;
    qint64 i = 0;
    QList<PeriodRecord> rows;
    while (balance < target) {
        // A month with a yearly contribution adds nothing for eleven periods in a row,
        // so only the period count bounds the loop.
        if (i == maxPeriods)
            return fail(Failure::TooManyPeriods);
        ++i;
        double c = 0;
        // A monthly rate with a yearly contribution adds it only every twelfth period (periods 12,
        // 24, …). A yearly rate with a monthly contribution adds twelve times it each period.
        if (params.rateIsMonthly)
            c = params.contributionIsMonthly ? contribution : (i % 12 == 0 ? contribution : 0.0);
        else
            c = params.contributionIsMonthly ? 12 * contribution : contribution;
        // Interest on the opening balance only; the sums keep this order so that
        // results match stored rows to the last digit.
        const double interest = balance * r;
        const double closing = balance + interest + c;
        principal = principal + c;
        if (!std::isfinite(closing) || !std::isfinite(principal))
            return fail(Failure::Overflow);
        rows.append({i, balance, c, interest, closing, principal});
        balance = closing;
    }

    CalculationResult result;
    result.periodsNeeded = i;
    result.totalPrincipal = principal;
    // Example: initial 1000, yearly rate 10, no contribution and a target that comes to 1200.
    // Period 1 closes at 1100 and period 2 at 1210, which gives two periods and 210 of interest.
    result.totalInterest = balance - principal;
    result.finalAmount = balance;
    result.periodRecords = rows;
    return result;
}

} // namespace tarnu
