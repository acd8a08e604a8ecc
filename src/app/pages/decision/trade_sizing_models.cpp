/*
 * Implements two trade-sizing screens on CalculatorModel. Each takes its text fields to a
 * calculator function, lets accept handle a refusal, and publishes the result's values under fixed
 * keys with setResults. The ATR screen also keeps a long/short choice that reset puts back to
 * long.
 */
#include "trade_sizing_models.h"

#include "core/calculators/trade_sizing.h"

namespace tarnu {

AtrStopModel::AtrStopModel(QObject *parent)
    : CalculatorModel(QStringList(3), parent)
{}

void AtrStopModel::setLong(bool isLong)
{
    if (m_isLong == isLong)
        return;
    m_isLong = isLong;
    emit isLongChanged();
}

double AtrStopModel::shownEntry() const
{
    // An empty or unparsable entry field reads as 0, so the summary line always has a number.
    return calc::parseDecimal(field(2)).value_or(0);
}

void AtrStopModel::calculate()
{
    const auto outcome = calc::atrStop(field(0), field(1), field(2), m_isLong);
    // When accept turns the outcome down, no results are set and any earlier results stay as they
    // were.
    if (!accept(outcome))
        return;
    setResults({{QStringLiteral("stopPrice"), outcome.result->stopPrice},
                {QStringLiteral("riskPerShare"), outcome.result->riskPerShare}});
}

void AtrStopModel::reset()
{
    // The base reset runs first. setLong then emits isLongChanged only if the choice was short.
    CalculatorModel::reset();
    setLong(true);
}

FixedRiskModel::FixedRiskModel(QObject *parent)
    : CalculatorModel({QString(), QString(), QString(), QStringLiteral("2")}, parent)
{}

void FixedRiskModel::calculate()
{
    const auto outcome = calc::fixedRisk(field(0), field(1), field(2), field(3));
    if (!accept(outcome))
        return;
    const auto &r = *outcome.result;
    // shares goes in twice: as a number for arithmetic and as its digits for display.
    setResults({{QStringLiteral("shares"), r.shares},
                {QStringLiteral("sharesText"), QString::number(r.shares)},
                {QStringLiteral("positionValue"), r.positionValue},
                {QStringLiteral("riskAmount"), r.riskAmount},
                {QStringLiteral("actualRiskPct"), r.actualRiskPct}});
}

} // namespace tarnu
