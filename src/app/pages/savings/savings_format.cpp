/*
 * Shared number and date helpers for the savings screens. Amount parsing checks the text against a
 * strict grammar before converting it in the C locale. Progress and remaining are clamped so bad
 * or overshooting figures never show below 0 or above the target. The date helpers work in local
 * time, keeping the hour and minute when the day changes.
 */
#include "savings_format.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace tarnu {

std::optional<double> SavingsFormat::parseAmount(const QString &text)
{
    // QString::toDouble alone would also take "inf", "nan", "1e3" and, in the C
    // locale, "1,000".
    static const QRegularExpression grammar(QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)$"));
    const QString trimmed = text.trimmed();
    // Trimmed first, so " 12.5 " passes, while "1e3", "1,000" and "inf" fail here.
    if (!grammar.match(trimmed).hasMatch())
        return std::nullopt;
    bool ok = false;
    // The C locale makes "." the decimal point whatever the user's locale is.
    const double value = QLocale::c().toDouble(trimmed, &ok);
    // Rejects any non-finite result, such as one from a digit string too long for a double.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<double> SavingsFormat::parsePositiveAmount(const QString &text)
{
    const auto value = parseAmount(text);
    // The negated comparison also rejects NaN; zero and negatives fail too.
    if (!value || !(*value > 0))
        return std::nullopt;
    return value;
}

double SavingsFormat::progress(double current, double target)
{
    // The negated test also catches a NaN target, and a non-finite current gives 0.
    if (!(target > 0) || !std::isfinite(current))
        return 0.0;
    // 200 of 300 gives about 0.667; 400 of 300 clamps to 1, a negative current to 0.
    return std::clamp(current / target, 0.0, 1.0);
}

QString SavingsFormat::progressText(double progress)
{
    // One decimal: 0.6667 becomes "66.7%".
    return QString::number(progress * 100.0, 'f', 1) + QLatin1Char('%');
}

double SavingsFormat::remaining(double current, double target)
{
    // Overshooting the target yields 0, never a negative amount.
    return target > current ? target - current : 0.0;
}

QString SavingsFormat::formatSavingsDate(qint64 epochMs)
{
    const QDate day = QDateTime::fromMSecsSinceEpoch(epochMs).date();
    return QString::number(day.year()) + QLatin1Char('-') +
           QStringLiteral("%1").arg(day.month(), 2, 10, QLatin1Char('0')) + QLatin1Char('-') +
           QStringLiteral("%1").arg(day.day(), 2, 10, QLatin1Char('0'));
}

qint64 SavingsFormat::momentOnDay(qint64 previousMs, const QDate &day)
{
    const QTime previous = QDateTime::fromMSecsSinceEpoch(previousMs).time();
    // The new QTime drops the seconds and milliseconds of the previous moment.
    return QDateTime(day, QTime(previous.hour(), previous.minute())).toMSecsSinceEpoch();
}

QDate SavingsFormat::lastPickableDay(qint64 nowMs)
{
    return QDateTime::fromMSecsSinceEpoch(nowMs).date().addDays(3650);
}

} // namespace tarnu
