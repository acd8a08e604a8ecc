#pragma once

#include <QString>

#include <optional>

namespace tarnu {

// Reading a money amount the user typed (the add-bill sheet and the recurring-bill
// editor share it).
namespace AmountText {

// The largest amount a bill or rule may carry; the limit itself is allowed.
inline constexpr double limit = 100'000'000.0;

// The trimmed text read as a decimal number: an optional sign, digits with an optional
// point and fraction (".5" and "5." too), an optional exponent; or "Infinity" / "NaN"
// with an optional sign. Anything else (grouping commas, letters, "inf", an empty
// text) gives none. A value too large for a double reads as ±infinity, a value too
// small as 0.
std::optional<double> read(const QString &text);

// Whether the text reads as a number above the limit (+infinity included): the
// inline error under the amount field, also while typing.
bool isOverLimit(const QString &text);

// Whether a read amount is a number greater than 0 (not NaN, not -infinity).
bool isPositive(const std::optional<double> &amount);

} // namespace AmountText

} // namespace tarnu
