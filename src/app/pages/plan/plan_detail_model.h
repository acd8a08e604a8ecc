#pragma once

#include "core/models/plan_record.h"
#include "domain/plan/plan_service.h"

#include <QObject>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace tarnu {

// One stored compound plan: its status, inputs and the money its done prefix has
// reached, with the ticks of its schedule. Each tick stores the whole plan at once;
// a failed store puts the plan and the table back to the last stored ticks. The
// changed flag is the screen's result.
class PlanDetailModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The PlanRecord to show (set once by the opener).
    Q_PROPERTY(QVariant plan READ planValue WRITE setPlanValue NOTIFY planChanged)
    Q_PROPERTY(bool changed READ changed NOTIFY changedChanged)
    Q_PROPERTY(QString name READ name NOTIFY planChanged)
    Q_PROPERTY(bool fullyCompleted READ fullyCompleted NOTIFY planChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY planChanged)
    Q_PROPERTY(double progress READ progress NOTIFY planChanged)
    Q_PROPERTY(QString completionText READ completionText NOTIFY planChanged)
    Q_PROPERTY(QString createdText READ createdText NOTIFY planChanged)
    Q_PROPERTY(QString initialText READ initialText NOTIFY planChanged)
    Q_PROPERTY(QString contributionLabel READ contributionLabel NOTIFY planChanged)
    Q_PROPERTY(QString contributionText READ contributionText NOTIFY planChanged)
    Q_PROPERTY(QString rateLabel READ rateLabel NOTIFY planChanged)
    Q_PROPERTY(QString rateText READ rateText NOTIFY planChanged)
    Q_PROPERTY(QString targetText READ targetText NOTIFY planChanged)
    Q_PROPERTY(QString investedText READ investedText NOTIFY planChanged)
    Q_PROPERTY(QString earnedText READ earnedText NOTIFY planChanged)
    Q_PROPERTY(QString balanceText READ balanceText NOTIFY planChanged)
    Q_PROPERTY(QString totalPrincipalText READ totalPrincipalText NOTIFY planChanged)
    Q_PROPERTY(QString totalInterestText READ totalInterestText NOTIFY planChanged)
    Q_PROPERTY(QString finalAmountText READ finalAmountText NOTIFY planChanged)
    Q_PROPERTY(QString periodLabel READ periodLabel NOTIFY planChanged)
    Q_PROPERTY(QVariant records READ records NOTIFY recordsChanged)
    // A new list each time the shown ticks are replaced (a save, a revert, a reload).
    Q_PROPERTY(QVariantList completedPeriods READ completedPeriods NOTIFY completedPeriodsChanged)

public:
    explicit PlanDetailModel(QObject *parent = nullptr);

    const PlanRecord &plan() const { return m_plan; }
    void setPlan(const PlanRecord &plan);
    QVariant planValue() const { return QVariant::fromValue(m_plan); }
    void setPlanValue(const QVariant &value);
    bool changed() const { return m_changed; }

    QString name() const { return m_plan.name; }
    bool fullyCompleted() const { return m_plan.isFullyCompleted(); }
    QString statusText() const;
    double progress() const;
    QString completionText() const;
    QString createdText() const;
    QString initialText() const;
    QString contributionLabel() const;
    QString contributionText() const;
    QString rateLabel() const;
    QString rateText() const;
    QString targetText() const;
    QString investedText() const;
    QString earnedText() const;
    QString balanceText() const;
    QString totalPrincipalText() const;
    QString totalInterestText() const;
    QString finalAmountText() const;
    QString periodLabel() const;
    QVariant records() const { return QVariant::fromValue(m_plan.periodRecords); }
    QVariantList completedPeriods() const;

    // The table's report after a tick: the new ticked periods, in tick order.
    Q_INVOKABLE void setCompletedPeriods(const QVariantList &periods);
    // Reads the plan again by id; a missing or deleted plan keeps the one shown.
    Q_INVOKABLE void reload();

signals:
    void planChanged();
    void recordsChanged();
    void changedChanged();
    void completedPeriodsChanged();
    // A short message (a tick that could not be stored).
    void message(const QString &text);

private:
    PlanRecord m_plan;
    QList<qint64> m_storedPeriods; // the ticks as last stored (or read)
    bool m_changed = false;
    PlanService m_service;
};

} // namespace tarnu
