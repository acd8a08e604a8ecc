/*
 * Four calculators built on the shared model. Each calculate() reads its fields by index and
 * passes the texts to a calc function. On a refusal it stops after accept() has emitted refused,
 * keeping the earlier results; on success it publishes named numbers through setResults, which
 * replaces the whole map. Kelly also rewrites its probability fields while they change, always
 * storing the user's text first and deriving the other field from it.
 */
#include "calculator_models.h"

#include "core/calculators/kelly_calculator.h"
#include "core/calculators/portfolio_weights.h"
#include "core/calculators/ratio_calculators.h"

namespace tarnu {

KellyCalculatorModel::KellyCalculatorModel(QObject *parent)
    : CalculatorModel({QString(), QString(), QString()}, parent)
{}

void KellyCalculatorModel::setField(int index, const QString &text)
{
    // Stored first, so the complement is worked out from the new text; an Odds edit stops here.
    storeField(index, text);
    if (index != Win && index != Loss)
        return;
    // This sync also runs when the text is then clamped; the second sync, after "100" is stored,
    // overwrites what it wrote.
    syncFrom(index);
    // Above 100: the field reads "100" and the other follows it to 0.
    if (!text.isEmpty() && calc::kellyAbove100(text)) {
        storeField(index, QStringLiteral("100"));
        syncFrom(index);
    }
}

void KellyCalculatorModel::fieldFocused(int index)
{
    // Odds has no partner, so only the probability fields sync.
    if (index == Win || index == Loss)
        syncFrom(index);
}

void KellyCalculatorModel::syncFrom(int index)
{
    const auto complement = calc::kellyComplement(field(index));
    // Win writes Loss and Loss writes Win; when kellyComplement yields nothing, the other field
    // keeps its text.
    if (complement)
        storeField(index == Win ? Loss : Win, *complement);
}

void KellyCalculatorModel::calculate()
{
    const auto outcome = calc::kelly(field(Odds), field(Win), field(Loss));
    if (!accept(outcome))
        return;
    // Only odds and fraction are kept from the result, under the names the screen binds to.
    setResults(
        {{QStringLiteral("odds"), outcome.result->odds}, {QStringLiteral("fraction"), outcome.result->fraction}});
}

RatioCalculatorModel::RatioCalculatorModel(QObject *parent)
    : CalculatorModel({QString(), QString(), QString(), QString()}, parent)
{}

void RatioCalculatorModel::setKind(Kind kind)
{
    // Changing the kind keeps the fields and the previous results; they stay until the next
    // calculate or reset.
    if (m_kind == kind)
        return;
    m_kind = kind;
    emit kindChanged();
}

void RatioCalculatorModel::calculate()
{
    // Built locally and set only at the end, so a refused branch leaves m_results untouched.
    QVariantMap results;
    // Each branch reads only the fields its kind uses; Combined reads all four and fills all four
    // keys.
    if (m_kind == Sharpe) {
        const auto outcome = calc::sharpeRatio(field(Return), field(RiskFree), field(Volatility));
        if (!accept(outcome))
            return;
        results.insert(QStringLiteral("sharpe"), *outcome.result);
        results.insert(QStringLiteral("sharpeGood"), calc::sharpeIsGood(*outcome.result));
    } else if (m_kind == Calmar) {
        const auto outcome = calc::calmarRatio(field(Return), field(Drawdown));
        if (!accept(outcome))
            return;
        results.insert(QStringLiteral("calmar"), *outcome.result);
        results.insert(QStringLiteral("calmarGood"), calc::calmarIsGood(*outcome.result));
    } else {
        const auto outcome = calc::sharpeAndCalmar(field(Return), field(RiskFree), field(Volatility), field(Drawdown));
        if (!accept(outcome))
            return;
        results.insert(QStringLiteral("sharpe"), outcome.result->sharpe);
        results.insert(QStringLiteral("sharpeGood"), calc::sharpeIsGood(outcome.result->sharpe));
        results.insert(QStringLiteral("calmar"), outcome.result->calmar);
        results.insert(QStringLiteral("calmarGood"), calc::calmarIsGood(outcome.result->calmar));
    }
    setResults(results);
}

MeanVarianceModel::MeanVarianceModel(QObject *parent)
    : CalculatorModel({QString(), QString(), QString(), QString(), QString()}, parent)
{}

void MeanVarianceModel::calculate()
{
    // Indexes 0 to 4 follow the card: return 1, volatility 1, return 2, volatility 2, correlation.
    const auto outcome = calc::meanVariance(field(0), field(1), field(2), field(3), field(4));
    if (!accept(outcome))
        return;
    const auto &r = *outcome.result;
    setResults({{QStringLiteral("weight1"), r.weight1},
                {QStringLiteral("weight2"), r.weight2},
                {QStringLiteral("portfolioReturn"), r.portfolioReturn},
                {QStringLiteral("portfolioVolatility"), r.portfolioVolatility}});
}

RiskParityModel::RiskParityModel(QObject *parent)
    : CalculatorModel({QString(), QString(), QString()}, parent)
{}

void RiskParityModel::calculate()
{
    // Indexes 0 to 2 follow the card: volatility 1, volatility 2, correlation.
    const auto outcome = calc::riskParity(field(0), field(1), field(2));
    if (!accept(outcome))
        return;
    const auto &r = *outcome.result;
    setResults({{QStringLiteral("weight1"), r.weight1},
                {QStringLiteral("weight2"), r.weight2},
                {QStringLiteral("riskContribution1"), r.riskContribution1},
                {QStringLiteral("riskContribution2"), r.riskContribution2}});
}

} // namespace tarnu
