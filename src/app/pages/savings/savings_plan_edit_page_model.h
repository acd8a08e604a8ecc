#pragma once

#include "domain/savings/savings_plan_service.h"

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tarnu {

// The savings plan editor: a new plan, or the name and target of a given one.
class SavingsPlanEditPageModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool editing READ editing NOTIFY planChanged)
    Q_PROPERTY(QString initialName READ initialName NOTIFY planChanged)
    Q_PROPERTY(QString initialTarget READ initialTarget NOTIFY planChanged)
    Q_PROPERTY(QString targetError READ targetError NOTIFY targetErrorChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)

public:
    explicit SavingsPlanEditPageModel(QObject *parent = nullptr);

    // A SavingsPlanRecord to edit; anything else starts a new plan.
    Q_INVOKABLE void start(const QVariant &plan);

    bool editing() const { return m_plan.has_value(); }
    QString initialName() const { return m_plan ? m_plan->name : QString(); }
    // Two decimals ("1500.00").
    QString initialTarget() const;
    QString targetError() const { return m_targetError; }
    bool saving() const { return m_saving; }

    // A change of the target text clears a shown error.
    Q_INVOKABLE void clearTargetError();
    // Checks the name, then the target, then stores the plan: `saved` with its
    // message, or `message` with the reason it was not stored.
    Q_INVOKABLE void save(const QString &name, const QString &target);

signals:
    void planChanged();
    void targetErrorChanged();
    void savingChanged();
    // A short message at the bottom of the screen; the screen stays.
    void message(const QString &text);
    // Stored: show the message and close with true.
    void saved(const QString &message);

private:
    void setTargetError(const QString &error);
    void setSaving(bool saving);

    SavingsPlanService m_service;
    std::optional<SavingsPlanRecord> m_plan;
    QString m_targetError;
    bool m_saving = false;
};

} // namespace tarnu
