/*
 * Two-asset portfolio calculations from percent fields. meanVariance finds the minimum-variance
 * weights along with the portfolio's return and volatility. riskParity finds the weights that give
 * each asset an equal share of w × σ. Both refuse with the same key on a missing or out-of-range
 * field or a non-finite result.
 */
#include "core/calculators/portfolio_weights.h"

#include <algorithm>
#include <cmath>

namespace tarnu::calc {

namespace {
const QString refusalKey = QStringLiteral("kellyInvalidParamsToast");
}

Outcome<MeanVarianceResult> meanVariance(const QString &return1, const QString &volatility1, const QString &return2,
                                         const QString &volatility2, const QString &correlation)
{
    using Result = Outcome<MeanVarianceResult>;
    const auto mu1 = parseDecimal(return1);
    const auto sigma1 = parseDecimal(volatility1);
    const auto mu2 = parseDecimal(return2);
    const auto sigma2 = parseDecimal(volatility2);
    // Only the correlation may be negative, so it alone is read with the signed grammar.
    const auto rho = parseDecimal(correlation, true);
    if (!mu1 || !sigma1 || !mu2 || !sigma2 || !rho)
        return Result::refuse(refusalKey);
    if (*sigma1 <= 0 || *sigma2 <= 0)
        return Result::refuse(refusalKey);
    if (*rho < -1 || *rho > 1)
        return Result::refuse(refusalKey);
    const double s1 = *sigma1 / 100;
    const double s2 = *sigma2 / 100;
    const double d = s1 * s1 + s2 * s2 - 2 * s1 * s2 * *rho;
    // Exact: this is zero only for equal volatilities with ρ = 1.
    if (d == 0)
        return Result::refuse(refusalKey);
    MeanVarianceResult result;
    // Example: σ1 = 20 %, σ2 = 10 %, ρ = 0 gives d = 0.05, w1 = 0.01 / 0.05 = 0.2 and w2 = 0.8. A
    // weight may fall outside [0, 1]: with ρ = 1 the same volatilities give w1 = −1 and w2 = 2.
    result.weight1 = (s2 * s2 - s1 * s2 * *rho) / d;
    result.weight2 = 1 - result.weight1;
    const double w1 = result.weight1;
    const double w2 = result.weight2;
    result.portfolioReturn = (*mu1 / 100) * w1 + (*mu2 / 100) * w2;
    // With ρ = ±1 the variance is mathematically 0 but can come out a rounding error
    // below it; its root is then 0, not NaN.
    const double variance = w1 * w1 * s1 * s1 + w2 * w2 * s2 * s2 + 2 * w1 * w2 * s1 * s2 * *rho;
    result.portfolioVolatility = std::sqrt(std::max(variance, 0.0));
    if (!std::isfinite(result.weight1) || !std::isfinite(result.weight2) || !std::isfinite(result.portfolioReturn) ||
        !std::isfinite(result.portfolioVolatility))
        return Result::refuse(refusalKey);
    return Result::accept(result);
}

Outcome<RiskParityResult> riskParity(const QString &volatility1, const QString &volatility2, const QString &correlation)
{
    using Result = Outcome<RiskParityResult>;
    const auto sigma1 = parseDecimal(volatility1);
    const auto sigma2 = parseDecimal(volatility2);
    const auto rho = parseDecimal(correlation, true);
    if (!sigma1 || !sigma2 || !rho || *sigma1 <= 0 || *sigma2 <= 0)
        return Result::refuse(refusalKey);
    if (*rho < -1 || *rho > 1)
        return Result::refuse(refusalKey);
    const double s1 = *sigma1 / 100;
    const double s2 = *sigma2 / 100;
    RiskParityResult result;
    // Weights fall as volatility rises: σ1 = 20 % and σ2 = 10 % give w1 = 1/3 and w2 = 2/3. Then
    // w1 × s1 equals w2 × s2, so each contribution comes out 50, up to rounding.
    result.weight1 = s2 / (s1 + s2);
    result.weight2 = 1 - result.weight1;
    const double total = result.weight1 * s1 + result.weight2 * s2;
    result.riskContribution1 = result.weight1 * s1 / total * 100;
    result.riskContribution2 = result.weight2 * s2 / total * 100;
    if (!std::isfinite(result.weight1) || !std::isfinite(result.weight2) || !std::isfinite(result.riskContribution1) ||
        !std::isfinite(result.riskContribution2))
        return Result::refuse(refusalKey);
    return Result::accept(result);
}

} // namespace tarnu::calc
