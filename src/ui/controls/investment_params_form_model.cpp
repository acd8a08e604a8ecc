/*
 * Keeps the four amount texts and three switches as the form's only state, fills them once from
 * initialParams in componentComplete, and builds InvestmentParams from them on demand. Texts are
 * stored raw and read through parseAmount only when params() runs. check() compares that result
 * with the last report and emits `changed` only when they differ. setText does not run the check
 * itself; setSwitch and reset do.
 */
#include "ui/controls/investment_params_form_model.h"

#include <QLocale>
#include <QVariantMap>

#include <algorithm>

#include <cmath>

namespace tarnu {

InvestmentParamsFormModel::InvestmentParamsFormModel(QObject *parent)
    : QObject(parent)
{}

void InvestmentParamsFormModel::setInitialParams(const QVariant &value)
{
    // Only the value in place when the form is created counts.
    if (m_filled)
        return;
    m_initialParams = value;
    emit initialParamsChanged();
}

void InvestmentParamsFormModel::componentComplete()
{
    if (m_filled)
        return;
    // Set before parsing, so a missing or unreadable initialParams still uses up the one chance to
    // fill.
    m_filled = true;
    if (const auto params = paramsFromVariant(m_initialParams))
        fillFrom(*params);
}

void InvestmentParamsFormModel::fillFrom(const InvestmentParams &params)
{
    m_texts[InitialAmount] = formatAmount(params.initialAmount);
    m_texts[Contribution] = formatAmount(params.contribution);
    m_texts[Rate] = formatAmount(params.rate);
    m_texts[TargetAmount] = formatAmount(params.targetAmount);
    m_contributionIsMonthly = params.contributionIsMonthly;
    m_rateIsMonthly = params.rateIsMonthly;
    // m_lastNotified is not touched here, so a later check compares against whatever was last
    // reported, or reports in any case if nothing was.
    m_targetIsWan = params.targetIsWan;
    // Filling is not a change: nothing is reported.
    emit textsChanged();
    emit switchesChanged();
}

QString InvestmentParamsFormModel::text(int field) const
{
    if (field < 0 || field >= int(m_texts.size()))
        return {};
    return m_texts[std::size_t(field)];
}

void InvestmentParamsFormModel::setText(int field, const QString &text)
{
    // An unknown field or an identical text does nothing, so a no-op edit fires no textsChanged.
    if (field < 0 || field >= int(m_texts.size()) || m_texts[std::size_t(field)] == text)
        return;
    m_texts[std::size_t(field)] = text;
    emit textsChanged();
}

void InvestmentParamsFormModel::setSwitch(int which, bool on)
{
    // Maps the Switch value to its flag; any other number leaves flag null, and the call returns
    // before the check.
    bool *flag = which == ContributionMonthly ? &m_contributionIsMonthly
                 : which == RateMonthly       ? &m_rateIsMonthly
                 : which == TargetWan         ? &m_targetIsWan
                                              : nullptr;
    if (!flag)
        return;
    if (*flag != on) {
        *flag = on;
        emit switchesChanged();
    }
    // The check runs even when the switch already had that value; it reports only if the inputs
    // differ from the last report.
    check();
}

InvestmentParams InvestmentParamsFormModel::params() const
{
    InvestmentParams p;
    p.initialAmount = parseAmount(m_texts[InitialAmount]);
    p.contribution = parseAmount(m_texts[Contribution]);
    p.rate = parseAmount(m_texts[Rate]);
    p.targetAmount = parseAmount(m_texts[TargetAmount]);
    p.contributionIsMonthly = m_contributionIsMonthly;
    p.rateIsMonthly = m_rateIsMonthly;
    p.targetIsWan = m_targetIsWan;
    return p;
}

bool InvestmentParamsFormModel::validate() const
{
    const InvestmentParams p = params();
    // The negated comparison rejects a NaN target as well as zero and negatives.
    if (!(p.targetInYuan() > 0))
        return false;
    return p.initialAmount > 0 || p.contribution > 0;
}

void InvestmentParamsFormModel::reset()
{
    // Each cleared field is an edit of its own; an empty field has nothing to clear.
    for (std::size_t field = 0; field < m_texts.size(); ++field) {
        // With texts "5", "", "3" and "" this emits textsChanged and checks twice.
        if (m_texts[field].isEmpty())
            continue;
        m_texts[field].clear();
        emit textsChanged();
        check();
    }
    // No check follows, so the cleared switches reach `changed` only on the next check, and only
    // if they make the inputs differ from the last report.
    if (m_contributionIsMonthly || m_rateIsMonthly || m_targetIsWan) {
        m_contributionIsMonthly = false;
        m_rateIsMonthly = false;
        m_targetIsWan = false;
        emit switchesChanged();
    }
}

void InvestmentParamsFormModel::check()
{
    const InvestmentParams current = params();
    // Numbers compare as numbers (0.50 and .5 are the same input).
    if (m_lastNotified && *m_lastNotified == current)
        return;
    m_lastNotified = current;
    emit changed(QVariant::fromValue(current));
}

double InvestmentParamsFormModel::parseAmount(const QString &text)
{
    const QString trimmed = text.trimmed();
    int digits = 0;
    int points = 0;
    for (const QChar c : trimmed) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            ++digits;
        else if (c == QLatin1Char('.'))
            ++points;
        else
            return 0; // signs, exponents, "inf" and "nan" are not amounts
    }
    // "1.2.3" has two points and "." has no digit, so both read 0, as does "-5", which stops at
    // its sign above.
    if (digits == 0 || points > 1)
        return 0;
    bool ok = false;
    // QLocale::c() reads "." as the decimal point whatever the user's locale.
    const double value = QLocale::c().toDouble(trimmed, &ok);
    if (!ok || !std::isfinite(value))
        return 0; // too long to be a number
    return value;
}

QString InvestmentParamsFormModel::formatAmount(double value)
{
    if (!std::isfinite(value) || !(value > 0))
        return {};
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    // 5 formats as "5" and becomes "5.0"; 0.5 stays "0.5".
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

QString InvestmentParamsFormModel::filterInput(const QString &text)
{
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text) {
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.'))
            kept.append(c);
    }
    return kept;
}

int InvestmentParamsFormModel::filteredCursor(const QString &text, int cursor)
{
    const int end = std::clamp(cursor, 0, int(text.size()));
    // Counts the kept characters before the clamped cursor: in "1a2" with the cursor at 2, "1a"
    // keeps "1", so the cursor moves to 1.
    return int(filterInput(text.left(end)).size());
}

std::optional<InvestmentParams> InvestmentParamsFormModel::paramsFromVariant(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    // A gadget passed from C++ is taken as it stands.
    if (value.metaType() == QMetaType::fromType<InvestmentParams>())
        return value.value<InvestmentParams>();
    const QVariantMap map = value.toMap();
    // A value that is not a map, or an empty map, fills nothing; a key missing from a non-empty
    // map reads 0 or false.
    if (map.isEmpty())
        return std::nullopt;
    InvestmentParams p;
    p.initialAmount = map.value(QStringLiteral("initialAmount")).toDouble();
    p.contribution = map.value(QStringLiteral("contribution")).toDouble();
    p.rate = map.value(QStringLiteral("rate")).toDouble();
    p.targetAmount = map.value(QStringLiteral("targetAmount")).toDouble();
    p.contributionIsMonthly = map.value(QStringLiteral("contributionIsMonthly")).toBool();
    p.rateIsMonthly = map.value(QStringLiteral("rateIsMonthly")).toBool();
    p.targetIsWan = map.value(QStringLiteral("targetIsWan")).toBool();
    return p;
}

} // namespace tarnu
