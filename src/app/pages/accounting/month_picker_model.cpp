/*
 * Holds the two choices of the period picker, a month chosen on a year wheel and a month wheel or
 * a start and end moment, and reports whichever one is active. `start` seeds both from the
 * screen's period and puts editing back on the start field. The wheel setters, presets and day
 * pickers each change one part of the state and emit the matching signal. `confirm` turns the
 * active mode into a map. The current year is read once in the constructor, so `firstYear` and the
 * year list stay fixed for the object's life.
 */
#include "month_picker_model.h"

#include "accounting_period.h"
#include "core/clock.h"

#include <cmath>

namespace tarnu {

namespace {

QDateTime now()
{
    // Reads the time through `Clock` and reads it as local time, so dates and day boundaries
    // follow the user's calendar.
    return QDateTime::fromMSecsSinceEpoch(Clock::nowMs(), Qt::LocalTime);
}

// A time the screen passed, or the current moment when it is absent.
QDateTime orNow(double ms)
{
    // NaN, infinities and negatives such as the -1 sentinel fall back to now, and so does anything
    // past 8.64e15 ms (10^8 days). This also keeps the `qint64` cast in range.
    if (!std::isfinite(ms) || ms < 0 || ms > 8.64e15)
        return now();
    return QDateTime::fromMSecsSinceEpoch(qint64(ms), Qt::LocalTime);
}

} // namespace

MonthPickerModel::MonthPickerModel(QObject *parent)
    : QObject(parent)
{
    // The moment is read once, so the year, the wheels and both range ends agree even across
    // midnight.
    const QDateTime current = now();
    m_currentYear = current.date().year();
    m_wheelYear = m_currentYear;
    m_wheelMonth = current.date().month();
    m_start = current;
    m_end = current;
}

int MonthPickerModel::firstYear() const
{
    return m_currentYear - yearsBack;
}

// Every signal is emitted without comparing old and new values, so QML rereads all properties each
// time the picker opens.
void MonthPickerModel::start(int year, int month, bool customRange, double startMs, double endMs)
{
    m_rangeMode = customRange;
    m_wheelYear = year;
    // Only the month is clamped: 0 becomes 1 and 13 becomes 12.
    m_wheelMonth = std::clamp(month, 1, 12);
    m_start = orNow(startMs);
    m_end = orNow(endMs);
    m_editingStart = true;
    emit modeChanged();
    emit wheelChanged();
    emit rangeChanged();
    emit editingChanged();
}

void MonthPickerModel::setRangeMode(bool range)
{
    if (range == m_rangeMode)
        return;
    m_rangeMode = range;
    emit modeChanged();
}

// With current year Y this gives Y-5 through Y+4. Entry i is `firstYear() + i`, matching
// `yearIndex` and `setYearIndex`.
QStringList MonthPickerModel::years() const
{
    QStringList years;
    for (int i = 0; i < yearCount; ++i)
        years.append(QString::number(firstYear() + i));
    return years;
}

QStringList MonthPickerModel::months() const
{
    QStringList months;
    for (int month = 1; month <= 12; ++month)
        months.append(QString::number(month));
    return months;
}

QString MonthPickerModel::startText() const
{
    return AccountingPeriod::dashed(m_start.date());
}

QString MonthPickerModel::endText() const
{
    return AccountingPeriod::dashed(m_end.date());
}

void MonthPickerModel::setEditingStart(bool start)
{
    if (start == m_editingStart)
        return;
    m_editingStart = start;
    emit editingChanged();
}

bool MonthPickerModel::validRange() const
{
    return AccountingPeriod::isValidRange(m_start, m_end);
}

QString MonthPickerModel::firstSelectableIso() const
{
    return AccountingPeriod::dashed(QDate(firstYear(), 1, 1));
}

QString MonthPickerModel::lastSelectableIso() const
{
    return AccountingPeriod::dashed(now().date());
}

void MonthPickerModel::setYearIndex(int index)
{
    // Unchanged indices return early, so a wheel reporting the same middle entry again emits
    // nothing.
    if (index < 0 || index >= yearCount || firstYear() + index == m_wheelYear)
        return;
    m_wheelYear = firstYear() + index;
    emit wheelChanged();
}

void MonthPickerModel::setMonthIndex(int index)
{
    // Index 0..11 maps to month 1..12.
    if (index < 0 || index >= 12 || index + 1 == m_wheelMonth)
        return;
    m_wheelMonth = index + 1;
    emit wheelChanged();
}

void MonthPickerModel::applyPreset(int months)
{
    // The preset is computed from the same `Clock` as the rest of the model.
    const AccountingPeriod::Range range = AccountingPeriod::preset(months, Clock::nowMs());
    m_start = range.start;
    m_end = range.end;
    emit rangeChanged();
}

void MonthPickerModel::clearCustom()
{
    // Both ends hold the same instant, not midnight.
    m_start = now();
    m_end = m_start;
    emit rangeChanged();
}

void MonthPickerModel::pickStart(const QString &iso)
{
    const QDate day = QDate::fromString(iso, Qt::ISODate);
    if (!day.isValid())
        return;
    // The start becomes local midnight, and an earlier end is pulled up to it, so picking a start
    // never leaves the end before it.
    m_start = day.startOfDay();
    if (m_end < m_start)
        m_end = m_start;
    emit rangeChanged();
}

void MonthPickerModel::pickEnd(const QString &iso)
{
    const QDate day = QDate::fromString(iso, Qt::ISODate);
    if (!day.isValid())
        return;
    // The end is stored without comparing it to the start, so an end before the start is left for
    // `validRange` to reject.
    m_end = day.startOfDay();
    emit rangeChanged();
}

QVariantMap MonthPickerModel::confirm() const
{
    // Month mode is reported without checking the range.
    if (!m_rangeMode) {
        return {{QStringLiteral("kind"), QStringLiteral("month")},
                {QStringLiteral("year"), m_wheelYear},
                {QStringLiteral("month"), m_wheelMonth}};
    }
    // An empty map tells the caller there is nothing to report.
    if (!validRange())
        return {};
    return {{QStringLiteral("kind"), QStringLiteral("range")},
            {QStringLiteral("startMs"), startMs()},
            {QStringLiteral("endMs"), endMs()}};
}

} // namespace tarnu
