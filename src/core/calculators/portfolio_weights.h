#pragma once

#include "core/calculators/calculator_input.h"

#include <QString>

namespace tarnu::calc {

// Two-asset portfolios. Returns and volatilities in percent, the correlation a plain
// number in [−1, 1]; results are fractions (0.455 is 45.5 %). Every refusal reads
// "kellyInvalidParamsToast".
struct MeanVarianceResult
{
    double weight1 = 0;
    double weight2 = 0;
    double portfolioReturn = 0;
    double portfolioVolatility = 0;
};

struct RiskParityResult
{
    double weight1 = 0;
    double weight2 = 0;
    double riskContribution1 = 0; // percent: 50 is 50 %
    double riskContribution2 = 0;
};

// The minimum-variance weights (not clamped: either may be negative or above 1) with
// the return and volatility of the weighted portfolio.
Outcome<MeanVarianceResult> meanVariance(const QString &return1, const QString &volatility1, const QString &return2,
                                         const QString &volatility2, const QString &correlation);
// Weights in inverse proportion to the volatilities, and each asset's share of the risk.
// The correlation must be present and in range but enters no result.
Outcome<RiskParityResult> riskParity(const QString &volatility1, const QString &volatility2,
                                     const QString &correlation);

} // namespace tarnu::calc
