#pragma once

#include "core/utils/compound_interest_calculator.h"
#include "domain/plan/plan_service.h"
#include "ui/controls/investment_params_form_model.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tarnu {

// The new-plan screen: the preview of the inputs the form reports (calculated at once
// on every change), the automatic name and the create action with its checks.
class AddPlanPageModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hasResult READ hasResult NOTIFY resultChanged)
    Q_PROPERTY(bool hasRecords READ hasRecords NOTIFY resultChanged)
    Q_PROPERTY(qint64 periodsNeeded READ periodsNeeded NOTIFY resultChanged)
    Q_PROPERTY(QString totalPrincipalText READ totalPrincipalText NOTIFY resultChanged)
    Q_PROPERTY(QString totalInterestText READ totalInterestText NOTIFY resultChanged)
    Q_PROPERTY(QString finalAmountText READ finalAmountText NOTIFY resultChanged)
    Q_PROPERTY(QVariant records READ records NOTIFY resultChanged)
    Q_PROPERTY(bool rateIsMonthly READ rateIsMonthly NOTIFY resultChanged)
    Q_PROPERTY(QString periodUnit READ periodUnit NOTIFY resultChanged)
    Q_PROPERTY(QString periodSubtitle READ periodSubtitle NOTIFY resultChanged)
    Q_PROPERTY(QString periodLabel READ periodLabel NOTIFY resultChanged)
    Q_PROPERTY(QString scheduleTitle READ scheduleTitle NOTIFY resultChanged)
    // Set when the inputs are valid and only the period cap keeps them from a result.
    Q_PROPERTY(QString capHint READ capHint NOTIFY resultChanged)
    Q_PROPERTY(bool created READ created NOTIFY createdChanged)

public:
    explicit AddPlanPageModel(QObject *parent = nullptr);

    bool hasResult() const { return m_result.has_value(); }
    bool hasRecords() const { return m_result && !m_result->periodRecords.isEmpty(); }
    qint64 periodsNeeded() const { return m_result ? m_result->periodsNeeded : 0; }
    QString totalPrincipalText() const;
    QString totalInterestText() const;
    QString finalAmountText() const;
    QVariant records() const;
    bool rateIsMonthly() const { return m_params && m_params->rateIsMonthly; }
    QString periodUnit() const;
    QString periodSubtitle() const;
    QString periodLabel() const;
    QString scheduleTitle() const;
    QString capHint() const;
    bool created() const { return m_created; }

    std::optional<InvestmentParams> params() const { return m_params; }
    std::optional<CalculationResult> result() const { return m_result; }

    // The form's report (an InvestmentParams or a map of its members): the current
    // parameters and their result, in one update.
    Q_INVOKABLE void setParams(const QVariant &params);
    // "<M>月<D>日_目标<target>" with a result, else "<M>月<D>日_计划", today's date.
    Q_INVOKABLE QString generateDefaultName() const;
    // The create action: checks the name and the form's inputs, then stores the plan.
    // A failed check answers through `message`; success through `planCreated`. Once a
    // plan is stored, further calls do nothing (a double click stores one plan).
    Q_INVOKABLE void createPlan(const QString &name, tarnu::InvestmentParamsFormModel *form);

signals:
    void resultChanged();
    void createdChanged();
    // A failed check's short message.
    void message(const QString &text);
    // The plan is stored: the message to show on the accent colour.
    void planCreated(const QString &toast, qint64 id);

private:
    std::optional<InvestmentParams> m_params;
    std::optional<CalculationResult> m_result;
    CompoundInterestCalculator::Failure m_failure = CompoundInterestCalculator::Failure::None;
    bool m_created = false;
    PlanService m_service;
};

} // namespace tarnu
