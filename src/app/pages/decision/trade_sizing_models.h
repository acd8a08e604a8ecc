#pragma once

#include "calculator_model.h"

namespace tarnu {

// The ATR stop screen. Fields: ATR, multiplier, entry price. `isLong` is the chosen
// direction (long at start and after Reset); choosing computes nothing. Results:
// stopPrice, riskPerShare.
class AtrStopModel : public CalculatorModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isLong READ isLong WRITE setLong NOTIFY isLongChanged)

public:
    explicit AtrStopModel(QObject *parent = nullptr);

    bool isLong() const { return m_isLong; }
    void setLong(bool isLong);
    // The entry as the summary line shows it: the field read now, 0 without a value.
    Q_INVOKABLE double shownEntry() const;

    void calculate() override;
    void reset() override;

signals:
    void isLongChanged();

private:
    bool m_isLong = true;
};

// The fixed-risk screen. Fields: capital, entry, stop, risk percent ("2" at start and
// after Reset). Results: shares (and sharesText, its digits), positionValue,
// riskAmount, actualRiskPct. Refusals carry fixed texts.
class FixedRiskModel : public CalculatorModel
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit FixedRiskModel(QObject *parent = nullptr);
    void calculate() override;
};

} // namespace tarnu
