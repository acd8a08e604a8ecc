#pragma once

#include "core/models/investment_params.h"
#include "core/models/plan_record.h"

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tarnu {

// The compound-interest calculator: how many periods the form's investment needs to
// reach its target, with the totals and the schedule. Every result is saved to the
// history first; a save that fails still shows the (valid) result and says it was not
// saved. The units the screen shows follow the parameters of the shown result, not
// the form as it is being edited.
class CompoundCalculatorModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hasResult READ hasResult NOTIFY resultChanged)
    Q_PROPERTY(qint64 periodsNeeded READ periodsNeeded NOTIFY resultChanged)
    Q_PROPERTY(double totalPrincipal READ totalPrincipal NOTIFY resultChanged)
    Q_PROPERTY(double totalInterest READ totalInterest NOTIFY resultChanged)
    Q_PROPERTY(double finalAmount READ finalAmount NOTIFY resultChanged)
    Q_PROPERTY(QVariant periodRecords READ periodRecordsValue NOTIFY resultChanged)
    Q_PROPERTY(int periodCount READ periodCount NOTIFY resultChanged)
    // Whether the shown result counts months (its rate was monthly).
    Q_PROPERTY(bool monthly READ monthly NOTIFY resultChanged)
    Q_PROPERTY(bool tableOpen READ tableOpen WRITE setTableOpen NOTIFY tableOpenChanged)

public:
    explicit CompoundCalculatorModel(QObject *parent = nullptr);

    bool hasResult() const { return m_params.has_value(); }
    qint64 periodsNeeded() const { return m_periodsNeeded; }
    double totalPrincipal() const { return m_totalPrincipal; }
    double totalInterest() const { return m_totalInterest; }
    double finalAmount() const { return m_finalAmount; }
    QList<PeriodRecord> periodRecords() const { return m_periodRecords; }
    QVariant periodRecordsValue() const { return QVariant::fromValue(m_periodRecords); }
    int periodCount() const { return int(m_periodRecords.size()); }
    bool monthly() const { return m_params && m_params->rateIsMonthly; }
    bool tableOpen() const { return m_tableOpen; }
    void setTableOpen(bool open);

    // The form's parameters (an InvestmentParams, invalid when there is no form) and
    // whether the form found them complete.
    Q_INVOKABLE void calculate(const QVariant &params, bool formValid);
    Q_INVOKABLE void reset();

signals:
    void resultChanged();
    void tableOpenChanged();
    // Refused: the catalogue key of the message.
    void refused(const QString &messageKey);
    // The result is shown but the history could not store it.
    void saveFailed();

private:
    std::optional<InvestmentParams> m_params;
    qint64 m_periodsNeeded = 0;
    double m_totalPrincipal = 0;
    double m_totalInterest = 0;
    double m_finalAmount = 0;
    QList<PeriodRecord> m_periodRecords;
    bool m_tableOpen = false;
};

} // namespace tarnu
