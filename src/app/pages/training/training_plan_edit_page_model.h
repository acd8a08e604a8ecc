#pragma once

#include "domain/training/training_plan_service.h"

#include <QColor>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tarnu {

// The training plan editor: icon, name, frequency with its count, target minutes,
// colour and note of a new plan or of a given one.
class TrainingPlanEditPageModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool editing READ editing NOTIFY planChanged)
    Q_PROPERTY(QString initialName READ initialName NOTIFY planChanged)
    Q_PROPERTY(QString initialTarget READ initialTarget NOTIFY planChanged)
    Q_PROPERTY(QString initialNote READ initialNote NOTIFY planChanged)
    Q_PROPERTY(QString iconName READ iconName WRITE setIconName NOTIFY stateChanged)
    Q_PROPERTY(QString colorText READ colorText WRITE setColorText NOTIFY stateChanged)
    Q_PROPERTY(QColor color READ color NOTIFY stateChanged)
    // 0 daily, 1 weekly, 2 monthly.
    Q_PROPERTY(int frequency READ frequency NOTIFY stateChanged)
    Q_PROPERTY(int count READ count NOTIFY stateChanged)
    Q_PROPERTY(bool canDecrement READ canDecrement NOTIFY stateChanged)
    Q_PROPERTY(bool canIncrement READ canIncrement NOTIFY stateChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)

public:
    static constexpr int maximumCount = 30;

    explicit TrainingPlanEditPageModel(QObject *parent = nullptr);

    // A TrainingPlan to edit; anything else starts a new plan.
    Q_INVOKABLE void start(const QVariant &plan);

    bool editing() const { return m_plan.has_value(); }
    QString initialName() const { return m_plan ? m_plan->name : QString(); }
    QString initialTarget() const;
    QString initialNote() const { return m_plan && m_plan->note ? *m_plan->note : QString(); }
    QString iconName() const { return m_icon; }
    void setIconName(const QString &name);
    QString colorText() const { return m_color; }
    void setColorText(const QString &color);
    QColor color() const;
    int frequency() const { return int(m_frequency); }
    qint64 count() const { return m_count; }
    bool canDecrement() const { return m_count > 1; }
    bool canIncrement() const { return m_count < maximumCount; }
    bool saving() const { return m_saving; }

    // Any tap on a segment, the selected one too, starts the count again at 1.
    Q_INVOKABLE void selectFrequency(int frequency);
    Q_INVOKABLE void decrement();
    Q_INVOKABLE void increment();
    // Stores the plan: `saved`, or `message` with why not.
    Q_INVOKABLE void save(const QString &name, const QString &target, const QString &note);

signals:
    void planChanged();
    void stateChanged();
    void savingChanged();
    void message(const QString &text);
    void saved();

private:
    void setSaving(bool saving);

    TrainingPlanService m_service;
    std::optional<TrainingPlan> m_plan;
    QString m_icon = TrainingPlan::defaultIcon;
    QString m_color = TrainingPlan::defaultColor;
    QString m_trainingType = TrainingPlan::defaultTrainingType;
    TrainingFrequencyType m_frequency = TrainingFrequencyType::daily;
    qint64 m_count = 1;
    bool m_saving = false;
};

} // namespace tarnu
