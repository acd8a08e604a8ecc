#pragma once

#include "core/calculators/calculator_input.h"

#include <QString>

namespace tarnu::calc {

// Figures in percent per year. Every refusal reads "kellyInvalidParamsToast".
struct RatioResult
{
    double sharpe = 0; // S = (R − Rf) / σ, on the combined screen and the Sharpe screen
    double calmar = 0; // CR = R / D, on the combined screen and the Calmar screen
};

// S = (R / 100 − Rf / 100) / (σ / 100); refused without all three values or with σ ≤ 0.
Outcome<double> sharpeRatio(const QString &returnText, const QString &riskFreeText, const QString &volatilityText);
// CR = (R / 100) / (D / 100); refused without both values or with D ≤ 0.
Outcome<double> calmarRatio(const QString &returnText, const QString &drawdownText);
// Both; refused without all four values, with σ ≤ 0 or with D ≤ 0 (in that order).
Outcome<RatioResult> sharpeAndCalmar(const QString &returnText, const QString &riskFreeText,
                                     const QString &volatilityText, const QString &drawdownText);

// The thresholds, strictly above: the stored values are judged, not the shown texts.
inline bool sharpeIsGood(double sharpe)
{
    return sharpe > 1;
}
inline bool calmarIsGood(double calmar)
{
    return calmar > 2;
}

} // namespace tarnu::calc
