/*
 * Computes the Sharpe and Calmar ratios from percent texts. Each entry point parses its texts with
 * parseDecimal and refuses a missing value or a divisor that is not positive. It then computes
 * through the two shared formula helpers and refuses any result that is not finite. Every refusal
 * carries the same key, so the caller cannot tell which test failed.
 */
#include "core/calculators/ratio_calculators.h"

#include <cmath>

namespace tarnu::calc {

namespace {

const QString refusalKey = QStringLiteral("kellyInvalidParamsToast");

double sharpeOf(double r, double rf, double sigma)
{
    // The percent scaling cancels: R = 12, Rf = 2, σ = 20 gives (0.12 − 0.02) / 0.20 = 0.5, the
    // same as (12 − 2) / 20.
    return (r / 100 - rf / 100) / (sigma / 100);
}

double calmarOf(double r, double d)
{
    // R = 20, D = 10 gives 0.2 / 0.1 = exactly 2, which calmarIsGood does not count as good
    // because its test is strict.
    return (r / 100) / (d / 100);
}

} // namespace

Outcome<double> sharpeRatio(const QString &returnText, const QString &riskFreeText, const QString &volatilityText)
{
    const auto r = parseDecimal(returnText);
    const auto rf = parseDecimal(riskFreeText);
    const auto sigma = parseDecimal(volatilityText);
    // Writing !(*sigma > 0) instead of *sigma <= 0 also refuses a NaN volatility, since every
    // comparison with NaN is false.
    if (!r || !rf || !sigma || !(*sigma > 0))
        return Outcome<double>::refuse(refusalKey);
    const double s = sharpeOf(*r, *rf, *sigma);
    if (!std::isfinite(s))
        return Outcome<double>::refuse(refusalKey);
    return Outcome<double>::accept(s);
}

Outcome<double> calmarRatio(const QString &returnText, const QString &drawdownText)
{
    const auto r = parseDecimal(returnText);
    const auto d = parseDecimal(drawdownText);
    if (!r || !d || !(*d > 0))
        return Outcome<double>::refuse(refusalKey);
    const double cr = calmarOf(*r, *d);
    if (!std::isfinite(cr))
        return Outcome<double>::refuse(refusalKey);
    return Outcome<double>::accept(cr);
}

Outcome<RatioResult> sharpeAndCalmar(const QString &returnText, const QString &riskFreeText,
                                     const QString &volatilityText, const QString &drawdownText)
{
    const auto r = parseDecimal(returnText);
    const auto rf = parseDecimal(riskFreeText);
    const auto sigma = parseDecimal(volatilityText);
    const auto d = parseDecimal(drawdownText);
    if (!r || !rf || !sigma || !d)
        return Outcome<RatioResult>::refuse(refusalKey);
    if (!(*sigma > 0) || !(*d > 0))
        return Outcome<RatioResult>::refuse(refusalKey);
    // Both ratios are computed before either is checked, and the pair is refused if either one is
    // not finite, so one bad figure also withholds the other.
    const RatioResult result{sharpeOf(*r, *rf, *sigma), calmarOf(*r, *d)};
    if (!std::isfinite(result.sharpe) || !std::isfinite(result.calmar))
        return Outcome<RatioResult>::refuse(refusalKey);
    return Outcome<RatioResult>::accept(result);
}

} // namespace tarnu::calc
