/*
 * Turns calculator field text into numbers and back. parseDecimal and parseCount accept only what
 * the shared grammar allows and read it with the C locale, so a comma is never taken as a decimal
 * separator.
 */
#include "core/calculators/calculator_input.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace tarnu::calc {

std::optional<double> parseDecimal(const QString &text, bool allowMinus)
{
    static const QRegularExpression unsignedGrammar(QString::fromLatin1(unsignedDecimalPattern));
    static const QRegularExpression signedGrammar(QString::fromLatin1(signedDecimalPattern));
    const QString trimmed = text.trimmed();
    if (!(allowMinus ? signedGrammar : unsignedGrammar).match(trimmed).hasMatch())
        return std::nullopt;
    // The grammar also matches "", "." and "-", so at least one digit is required separately;
    // "-.5" passes and gives -0.5.
    bool hasDigit = false;
    for (const QChar c : trimmed) {
        if (c.isDigit()) {
            hasDigit = true;
            break;
        }
    }
    if (!hasDigit)
        return std::nullopt;
    // QLocale::c() reads "5." and ".5" but, unlike the grammar, also "inf" and "1e5":
    // the grammar above has already ruled those out.
    QString normalised = trimmed;
    if (normalised.endsWith(QLatin1Char('.')))
        normalised.chop(1);
    bool ok = false;
    const double value = QLocale::c().toDouble(normalised, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<qint64> parseCount(const QString &text)
{
    static const QRegularExpression grammar(QStringLiteral("^\\d+$"));
    const QString trimmed = text.trimmed();
    // The grammar admits no sign, so "-3" gives none; "9223372036854775808" passes the grammar,
    // but toLongLong reports it as not ok.
    if (!grammar.match(trimmed).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = QLocale::c().toLongLong(trimmed, &ok);
    if (!ok)
        return std::nullopt;
    return value;
}

QString formatFixed(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

} // namespace tarnu::calc
