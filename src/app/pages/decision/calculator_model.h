#pragma once

#include "core/calculators/calculator_input.h"

#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace tarnu {

// What the calculator screens share: the field texts in the order of the input card,
// the results of the last successful calculation (numbers by name, absent until then)
// and the refusal of a failed one. A failed calculation changes nothing; Reset puts the
// fields back to their opening texts and drops the results. The texts are formatted by
// the screen's bindings, so a language switch relabels and keeps the numbers.
class CalculatorModel : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QStringList fields READ fields NOTIFY fieldsChanged)
    Q_PROPERTY(bool hasResult READ hasResult NOTIFY resultsChanged)
    Q_PROPERTY(QVariantMap results READ results NOTIFY resultsChanged)

public:
    explicit CalculatorModel(QStringList openingFields, QObject *parent = nullptr);

    QStringList fields() const { return m_fields; }
    QString field(int index) const { return m_fields.value(index); }
    bool hasResult() const { return !m_results.isEmpty(); }
    QVariantMap results() const { return m_results; }

    // The user edited a field (the screen's own rewrites come back through `fields`).
    Q_INVOKABLE virtual void setField(int index, const QString &text);
    Q_INVOKABLE virtual void calculate() = 0;
    Q_INVOKABLE virtual void reset();

signals:
    void fieldsChanged();
    void resultsChanged();
    // A calculation was refused: the message's catalogue key, or its fixed text.
    void refused(const QString &key, const QString &text);

protected:
    void storeField(int index, const QString &text);
    void setResults(const QVariantMap &results);
    // Answers whether the outcome holds a result; otherwise signals its refusal.
    template<typename T> bool accept(const calc::Outcome<T> &outcome)
    {
        if (outcome.ok())
            return true;
        if (outcome.refusalIsText)
            emit refused(QString(), outcome.refusal);
        else
            emit refused(outcome.refusal, QString());
        return false;
    }

private:
    QStringList m_openingFields;
    QStringList m_fields;
    QVariantMap m_results;
};

// Number texts for the screens' bindings: the exact binary value with fixed decimals,
// halves away from zero. In QML the singleton `CalcFormat`.
class CalcFormat : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    // "--" for an absent value.
    Q_INVOKABLE static QString fixed(const QVariant &value, int decimals = 2);
    // A fraction as a percentage: × 100, the decimals, then "%".
    Q_INVOKABLE static QString percent(const QVariant &fraction, int decimals);
};

} // namespace tarnu
