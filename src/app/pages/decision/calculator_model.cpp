/*
 * Holds the field texts and results that the calculator screens bind to, and signals only on a
 * real change; CalcFormat turns values into text for the bindings.
 */
#include "calculator_model.h"

namespace tarnu {

CalculatorModel::CalculatorModel(QStringList openingFields, QObject *parent)
    : QObject(parent)
    , m_openingFields(std::move(openingFields))
    , m_fields(m_openingFields)
{}

// The base edit only stores; subclasses override setField to add syncing and still store through
// storeField.
void CalculatorModel::setField(int index, const QString &text)
{
    storeField(index, text);
}

void CalculatorModel::storeField(int index, const QString &text)
{
    // Out-of-range indexes are ignored, and an unchanged text emits nothing, so the screen's echo
    // does not loop back.
    if (index < 0 || index >= m_fields.size() || m_fields.at(index) == text)
        return;
    m_fields[index] = text;
    emit fieldsChanged();
}

void CalculatorModel::reset()
{
    if (m_fields != m_openingFields) {
        m_fields = m_openingFields;
        emit fieldsChanged();
    }
    setResults({});
}

void CalculatorModel::setResults(const QVariantMap &results)
{
    // Empty over empty is skipped, so a reset on a fresh screen emits no resultsChanged.
    if (results.isEmpty() && m_results.isEmpty())
        return;
    m_results = results;
    emit resultsChanged();
}

QString CalcFormat::fixed(const QVariant &value, int decimals)
{
    // An invalid or null variant (no result yet) shows "--".
    if (!value.isValid() || value.isNull())
        return QStringLiteral("--");
    return calc::formatFixed(value.toDouble(), decimals);
}

QString CalcFormat::percent(const QVariant &fraction, int decimals)
{
    if (!fraction.isValid() || fraction.isNull())
        return QStringLiteral("--");
    return calc::formatFixed(fraction.toDouble() * 100, decimals) + QLatin1Char('%');
}

} // namespace tarnu
