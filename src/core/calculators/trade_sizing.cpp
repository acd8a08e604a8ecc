/*
 * Sizes trades from text inputs: atrStop places a stop a multiple of the ATR away from the entry,
 * and fixedRisk turns capital, entry, stop and a risk percentage into a whole share count. Both
 * parse with parseDecimal and check ranges before computing anything. atrStop answers every
 * refusal with one key. fixedRisk answers with a fixed text per test, run in a set order so only
 * the first failure is reported.
 */
#include "core/calculators/trade_sizing.h"

#include <cmath>

namespace tarnu::calc {

Outcome<AtrStopResult> atrStop(const QString &atr, const QString &multiplier, const QString &entry, bool isLong)
{
    using Result = Outcome<AtrStopResult>;
    const QString refusalKey = QStringLiteral("kellyInvalidParamsToast");
    const auto a = parseDecimal(atr);
    const auto m = parseDecimal(multiplier);
    const auto e = parseDecimal(entry);
    if (!a || !m || !e)
        return Result::refuse(refusalKey);
    // Only the inputs are range-checked, so a long stop can come out negative: ATR 5 × multiplier
    // 3 from entry 10 gives −5.
    if (*a <= 0 || *m <= 0 || *e <= 0)
        return Result::refuse(refusalKey);
    AtrStopResult result;
    result.riskPerShare = *a * *m;
    result.stopPrice = isLong ? *e - result.riskPerShare : *e + result.riskPerShare;
    if (!std::isfinite(result.riskPerShare) || !std::isfinite(result.stopPrice))
        return Result::refuse(refusalKey);
    return Result::accept(result);
}

Outcome<FixedRiskResult> fixedRisk(const QString &capital, const QString &entry, const QString &stop,
                                   const QString &riskPct)
{
    using Result = Outcome<FixedRiskResult>;
    const QString missing = QStringLiteral("请正确填写所有字段");
    const auto k = parseDecimal(capital);
    const auto e = parseDecimal(entry);
    const auto s = parseDecimal(stop);
    const auto r = parseDecimal(riskPct);
    if (!k || !e || !s || !r)
        return Result::refuseWithText(missing);
    // The tests run in this order, so a stop of 0 gets the amounts text rather than the
    // entry-above-stop text.
    if (*k <= 0 || *e <= 0 || *s <= 0)
        return Result::refuseWithText(QStringLiteral("金额和价格必须大于 0"));
    if (*e <= *s)
        return Result::refuseWithText(QStringLiteral("入场价必须高于止损价"));
    if (*r <= 0)
        return Result::refuseWithText(QStringLiteral("风险百分比必须大于 0"));
    FixedRiskResult result;
    // Capital 10000 at risk 2 gives A = 200; with entry 50 and stop 45 the quotient is 200 / 5 =
    // 40 shares, a position of 2000 and an actual risk of 2 %.
    result.riskAmount = *r / 100 * *k;
    // The quotient is positive here, because r > 0, K > 0 and E > S. The negated bound test below
    // also refuses NaN, and every such failure reuses the missing-fields text.
    const double quotient = result.riskAmount / (*e - *s);
    // Converting a double beyond the 64-bit range is undefined: 2^63 is the bound.
    if (!std::isfinite(quotient) || !(quotient < 9223372036854775808.0))
        return Result::refuseWithText(missing);
    // Truncation rounds the count down, so the actual risk can fall short of r: A = 200 over a gap
    // of 3 gives 66 shares, 198 at risk, 1.98 %.
    result.shares = qint64(std::trunc(quotient));
    result.positionValue = *e * double(result.shares);
    result.actualRiskPct = (*e - *s) * double(result.shares) / *k * 100;
    if (!std::isfinite(result.riskAmount) || !std::isfinite(result.positionValue) ||
        !std::isfinite(result.actualRiskPct))
        return Result::refuseWithText(missing);
    return Result::accept(result);
}

} // namespace tarnu::calc
