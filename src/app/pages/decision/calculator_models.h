#pragma once

#include "calculator_model.h"

namespace tarnu {

// Kelly: odds, win and loss probability (percent). The two probabilities are kept
// summing to 100 while the user edits either, and when either gains the focus; a
// probability above 100 is put back to "100". Results: odds, fraction.
class KellyCalculatorModel : public CalculatorModel
{
    Q_OBJECT
    QML_ELEMENT

public:
    enum Field { Odds, Win, Loss };
    Q_ENUM(Field)

    explicit KellyCalculatorModel(QObject *parent = nullptr);

    void setField(int index, const QString &text) override;
    // A probability field gained the focus: the other one follows it.
    Q_INVOKABLE void fieldFocused(int index);
    void calculate() override;

private:
    void syncFrom(int index);
};

// Sharpe, Calmar or both, by `kind`. Fields: return, risk-free rate, volatility,
// drawdown (percent); the Sharpe screen uses the first three, the Calmar screen the
// first and the last. Results: sharpe, sharpeGood, calmar, calmarGood.
class RatioCalculatorModel : public CalculatorModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Kind kind READ kind WRITE setKind NOTIFY kindChanged)

public:
    enum Kind { Sharpe, Calmar, Combined };
    Q_ENUM(Kind)
    enum Field { Return, RiskFree, Volatility, Drawdown };
    Q_ENUM(Field)

    explicit RatioCalculatorModel(QObject *parent = nullptr);

    Kind kind() const { return m_kind; }
    void setKind(Kind kind);
    void calculate() override;

signals:
    void kindChanged();

private:
    Kind m_kind = Sharpe;
};

// Two-asset minimum-variance weights. Fields: return 1, volatility 1, return 2,
// volatility 2 (percent), correlation. Results: weight1, weight2, portfolioReturn,
// portfolioVolatility (fractions).
class MeanVarianceModel : public CalculatorModel
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit MeanVarianceModel(QObject *parent = nullptr);
    void calculate() override;
};

// Two-asset risk parity. Fields: volatility 1, volatility 2 (percent), correlation.
// Results: weight1, weight2 (fractions), riskContribution1, riskContribution2 (percent).
class RiskParityModel : public CalculatorModel
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit RiskParityModel(QObject *parent = nullptr);
    void calculate() override;
};

} // namespace tarnu
