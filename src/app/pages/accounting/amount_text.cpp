#include "amount_text.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace tarnu::AmountText {

namespace {

const QRegularExpression &numberPattern()
{
    static const QRegularExpression pattern(QStringLiteral(R"(^[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?$)"));
    return pattern;
}

const QRegularExpression &wordPattern()
{
    static const QRegularExpression pattern(QStringLiteral(R"(^([+-]?)(Infinity|NaN)$)"));
    return pattern;
}

} // namespace

std::optional<double> read(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;

    if (const QRegularExpressionMatch word = wordPattern().match(trimmed); word.hasMatch()) {
        if (word.captured(2) == QLatin1String("NaN"))
            return std::numeric_limits<double>::quiet_NaN();
        const double infinity = std::numeric_limits<double>::infinity();
        return word.captured(1) == QLatin1String("-") ? -infinity : infinity;
    }

    if (!numberPattern().match(trimmed).hasMatch())
        return std::nullopt;

    // A point with no fraction adds nothing; dropping it keeps the locale parser on
    // its plainest form.
    QString number = trimmed;
    number.replace(QRegularExpression(QStringLiteral(R"(\.(?=[eE]|$))")), QString());
    // The grammar has been checked, so a refusal here can only be overflow or underflow;
    // QLocale then answers ±infinity or 0, which is the value meant.
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    return c.toDouble(number);
}

bool isOverLimit(const QString &text)
{
    const std::optional<double> amount = read(text);
    return amount && !std::isnan(*amount) && *amount > limit;
}

bool isPositive(const std::optional<double> &amount)
{
    return amount && !std::isnan(*amount) && *amount > 0;
}

} // namespace tarnu::AmountText
