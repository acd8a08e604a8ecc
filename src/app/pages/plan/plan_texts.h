#pragma once

#include "ui/l10n/app_localizations.h"

#include <QString>

namespace tarnu::planTexts {

// The catalogue in force; simplified Chinese before the window has one (tests).
const AppLocalizations &catalogue();

// A target as the plan screens show it: in 10,000s a whole number and the short unit
// (12.5 gives "13万"), else the compact money format.
QString target(double targetAmount, bool targetIsWan, const AppLocalizations &texts = catalogue());
// "months" or "years", as the period counts read.
QString periodUnit(bool rateIsMonthly, const AppLocalizations &texts = catalogue());
// The period column's header: "month" or "year".
QString periodLabel(bool rateIsMonthly, const AppLocalizations &texts = catalogue());
// A creation time as a local date, yyyy-MM-dd.
QString createdDate(qint64 createdAtMs);
// A completion rate (0..1 or beyond) as a percentage with one decimal.
QString completion(double rate);
// A rate in percent with two decimals and "%".
QString ratePercent(double rate);

} // namespace tarnu::planTexts
