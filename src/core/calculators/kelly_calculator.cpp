/*
 * Checks the Kelly inputs and computes the fraction, with helpers that keep the two probability
 * fields linked.
 */
#include "core/calculators/kelly_calculator.h"

#include <cmath>

namespace tarnu::calc {

namespace {
const QString refusalKey = QStringLiteral("kellyInvalidParamsToast");
}

Outcome<KellyResult> kelly(const QString &oddsText, const QString &winText, const QString &lossText)
{
    const auto b = parseDecimal(oddsText);
    const auto p = parseDecimal(winText);
    const auto q = parseDecimal(lossText);
    if (!b || !p || !q)
        return Outcome<KellyResult>::refuse(refusalKey);
    if (!(*b > 0))
        return Outcome<KellyResult>::refuse(refusalKey);
    if (*p < 0 || *p > 100)
        return Outcome<KellyResult>::refuse(refusalKey);
    if (*q < 0 || *q > 100)
        return Outcome<KellyResult>::refuse(refusalKey);
    // The tolerance lets p = 33.33 and q = 66.66 (sum 99.99) through.
    if (std::abs((*p + *q) - 100) > 0.01)
        return Outcome<KellyResult>::refuse(refusalKey);
    // Example: b = 2, p = 60, q = 40 gives (1.2 − 0.4) / 2 = 0.4; f comes out negative whenever
    // p/100 × b is below q/100.
    const double f = (*p / 100 * *b - *q / 100) / *b;
    if (!std::isfinite(f))
        return Outcome<KellyResult>::refuse(refusalKey);
    return Outcome<KellyResult>::accept({*b, f});
}

std::optional<QString> kellyComplement(const QString &text)
{
    const auto p = parseDecimal(text);
    if (!p)
        return std::nullopt;
    const double w = 100 - *p;
    // Whole results drop their decimals: "25" gives "75", while "12.5" gives "87.50".
    return formatFixed(w, w == std::trunc(w) ? 0 : 2);
}

bool kellyAbove100(const QString &text)
{
    const auto value = parseDecimal(text);
    return value && *value > 100;
}

} // namespace tarnu::calc
