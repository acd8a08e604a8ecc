#pragma once

#include "core/calculators/calculator_input.h"

#include <QString>

#include <optional>

namespace tarnu::calc {

struct KellyResult
{
    double odds = 0;     // b, as entered
    double fraction = 0; // f, the Kelly share of the capital (1 is 100 %)
};

// f = (p / 100 × b − q / 100) / b from the odds b and the win and loss probabilities in
// percent. Refused ("kellyInvalidParamsToast") when a field has no value, b ≤ 0, p or q
// lies outside [0, 100], or p + q is more than 0.01 away from 100.
Outcome<KellyResult> kelly(const QString &oddsText, const QString &winText, const QString &lossText);

// The text the other probability field takes when one reads `text`: 100 minus its
// value, without decimals when that is whole, else with two ("60" gives "40", "33.3"
// gives "66.70", "100.5" gives "-0.50"). None when the text has no value.
std::optional<QString> kellyComplement(const QString &text);

// Whether a probability text reads above 100 (the field is then put back to "100").
bool kellyAbove100(const QString &text);

} // namespace tarnu::calc
