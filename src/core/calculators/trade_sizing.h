#pragma once

#include "core/calculators/calculator_input.h"

#include <QString>

namespace tarnu::calc {

struct AtrStopResult
{
    double stopPrice = 0;
    double riskPerShare = 0; // ATR × multiplier
};

// The stop a multiple of the ATR below the entry (long) or above it (short). Refused
// ("kellyInvalidParamsToast") without all three values or when any is ≤ 0. A long stop
// at or below 0 is answered as computed.
Outcome<AtrStopResult> atrStop(const QString &atr, const QString &multiplier, const QString &entry, bool isLong);

struct FixedRiskResult
{
    qint64 shares = 0;        // N = A / (E − S), truncated
    double positionValue = 0; // E × N
    double riskAmount = 0;    // A = r / 100 × K
    double actualRiskPct = 0; // (E − S) × N / K × 100
};

// The long position whose stop costs r percent of the capital K. Refused with the
// screen's fixed texts, first failing test only: a missing value, K/E/S ≤ 0, E ≤ S,
// r ≤ 0; a share count beyond 64 bits (or any result that is not finite) counts as
// unusable input.
Outcome<FixedRiskResult> fixedRisk(const QString &capital, const QString &entry, const QString &stop,
                                   const QString &riskPct);

} // namespace tarnu::calc
