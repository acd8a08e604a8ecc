#pragma once

#include <QString>

#include <optional>

namespace tarnu::calc {

// What a calculation answers: its results, or the reason it refused the input. The
// reason is a catalogue key, except on the fixed-risk screen, whose messages are fixed
// texts (`refusalIsText`).
template<typename T> struct Outcome
{
    std::optional<T> result;
    QString refusal;
    bool refusalIsText = false;

    bool ok() const { return result.has_value(); }
    static Outcome refuse(const QString &key) { return Outcome{std::nullopt, key, false}; }
    static Outcome refuseWithText(const QString &text) { return Outcome{std::nullopt, text, true}; }
    static Outcome accept(T value) { return Outcome{std::move(value), QString(), false}; }
};

// The field grammar of the calculator screens, also used as the fields' input filter:
// digits with at most one decimal point; the signed variant allows one leading minus.
inline constexpr auto unsignedDecimalPattern = "^\\d*\\.?\\d*$";
inline constexpr auto signedDecimalPattern = "^-?\\d*\\.?\\d*$";

// A field's number: the trimmed text must match the grammar as a whole and hold at
// least one digit ("5." is 5, ".5" is 0.5; "", "." and "-" are none). A text so long
// that it overflows to infinity counts as none.
std::optional<double> parseDecimal(const QString &text, bool allowMinus = false);
// A whole count: one or more digits after trimming, nothing else ("1." and "1.5" are
// none); none as well when it exceeds the 64-bit range.
std::optional<qint64> parseCount(const QString &text);

// The exact binary value with `decimals` decimals, halves away from zero, the sign of a
// negative value kept ("-0.00").
QString formatFixed(double value, int decimals);

} // namespace tarnu::calc
