/*
 * Formats plan values for the plan screens (targets, period units, creation dates and
 * percentages), using the catalogue in force unless the caller passes one.
 */
#include "app/pages/plan/plan_texts.h"

#include "ui/l10n/text_catalogue.h"
#include "ui/styles/neumorphic_styles.h"

#include <QDateTime>

namespace tarnu::planTexts {

const AppLocalizations &catalogue()
{
    return TextCatalogue::current();
}

QString target(double targetAmount, bool targetIsWan, const AppLocalizations &texts)
{
    // No decimals, so 12.4 shows as "12" followed by the short unit.
    if (targetIsWan)
        return QString::number(targetAmount, 'f', 0) + texts.unitWanShort();
    return NeumorphicStyles::formatNumber(targetAmount);
}

QString periodUnit(bool rateIsMonthly, const AppLocalizations &texts)
{
    return rateIsMonthly ? texts.unitMonths() : texts.unitYears();
}

QString periodLabel(bool rateIsMonthly, const AppLocalizations &texts)
{
    return rateIsMonthly ? texts.unitMonth() : texts.unitYear();
}

QString createdDate(qint64 createdAtMs)
{
    // The date is taken in the device's time zone, so a time near midnight UTC can show a
    // different day than in UTC.
    return QDateTime::fromMSecsSinceEpoch(createdAtMs).toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
}

QString completion(double rate)
{
    // The rate is a fraction: 0.756 gives "75.6%", and 1.2 gives "120.0%".
    return QString::number(rate * 100, 'f', 1) + QLatin1Char('%');
}

QString ratePercent(double rate)
{
    // Unlike completion(), nothing is multiplied by 100; the rate is already in percent.
    return NeumorphicStyles::fixed2(rate) + QLatin1Char('%');
}

} // namespace tarnu::planTexts
