/*
 * Keeps the picker's range, selected day and shown month in step with one another, and tells QML
 * which of them changed. setup is the one place the range and selection are set. The two range
 * setters call it with the current selection, so narrowing the range pulls the selection into it.
 * Every change of the shown month goes through showMonthOf, which stores only a month's first day
 * and emits only on a real change. days() rebuilds the 42 cells from gridStart on each read, so a
 * gridChanged signal is enough for QML to redraw the grid.
 */
#include "ui/controls/date_picker_model.h"

#include "core/clock.h"
#include "core/logging.h"

#include <QDateTime>
#include <QDebug>
#include <QLocale>
#include <QVariantMap>

#include <algorithm>

namespace tarnu {

namespace {
// The widest range the picker offers when none is given.
const QDate defaultFirst(1900, 1, 1);
const QDate defaultLast(2100, 12, 31);
} // namespace

DatePickerModel::DatePickerModel(QObject *parent)
    : QObject(parent)
    , m_first(defaultFirst)
    , m_last(defaultLast)
{
    // Today is read once here, from Clock. A later change of day only shows through setToday.
    m_today = QDateTime::fromMSecsSinceEpoch(Clock::nowMs()).date();
    m_selected = clampToRange(m_today);
    m_displayed = monthStart(m_selected);
}

void DatePickerModel::setFirstDate(const QDate &date)
{
    // The current selection is passed back in, so it stays unless the new range excludes it; then
    // it moves to the nearer end.
    setup(m_selected, date, m_last);
}

void DatePickerModel::setLastDate(const QDate &date)
{
    setup(m_selected, m_first, date);
}

void DatePickerModel::setup(const QDate &initialDate, const QDate &firstDate, const QDate &lastDate)
{
    m_first = firstDate.isValid() ? firstDate : defaultFirst;
    m_last = lastDate.isValid() ? lastDate : defaultLast;
    // The range is normalised before clamping. With last before first, clampToRange would answer
    // m_first for early days and m_last for late ones, and both can lie outside the range.
    normaliseRange();
    const QDate selected = clampToRange(initialDate.isValid() ? initialDate : m_today);
    // rangeChanged fires on every call, but selectedDateChanged fires only when the clamped day
    // differs. Example: selection 2025-03-10 with the first day moved to 2025-04-01 becomes
    // 2025-04-01 and emits both.
    const bool selectionMoved = selected != m_selected;
    m_selected = selected;
    emit rangeChanged();
    if (selectionMoved)
        emit selectedDateChanged();
    showMonthOf(m_selected);
    // gridChanged is emitted even when the month stays, because each cell's enabled flag depends
    // on the range.
    emit gridChanged();
}

void DatePickerModel::setupIso(const QString &initialDate, const QString &firstDate, const QString &lastDate)
{
    // The text is trimmed, then parsed as strict ISO. Empty or malformed text gives an invalid
    // QDate, which setup turns into the default bound, or today for the initial day.
    const auto parse = [](const QString &text) { return QDate::fromString(text.trimmed(), Qt::ISODate); };
    setup(parse(initialDate), parse(firstDate), parse(lastDate));
}

bool DatePickerModel::selectCell(int index)
{
    if (index < 0 || index >= gridCells)
        return false;
    const QDate date = gridStart().addDays(index);
    // Cells of neighbouring months are blank in days(), so choosing one does nothing instead of
    // jumping to that month.
    if (date.month() != m_displayed.month() || date.year() != m_displayed.year())
        return false;
    return select(date);
}

void DatePickerModel::normaliseRange()
{
    // Example: first 2025-05-10 and last 2025-05-01 become the single day 2025-05-10.
    if (m_last < m_first) {
        qCWarning(lcUi).noquote() << "[DatePicker] Last date" << m_last.toString(Qt::ISODate)
                                  << "is before the first date"
                                  << m_first.toString(Qt::ISODate) + QStringLiteral("; offering the first date only");
        m_last = m_first;
    }
}

QDate DatePickerModel::clampToRange(const QDate &date) const
{
    if (date < m_first)
        return m_first;
    if (date > m_last)
        return m_last;
    return date;
}

bool DatePickerModel::canGoPrevious() const
{
    // Month starts are compared, not days. With first 2024-01-15, January 2024 (stored as
    // 2024-01-01) is not after 2024-01-01, so the back arrow stops there.
    return m_displayed > monthStart(m_first);
}

bool DatePickerModel::canGoNext() const
{
    return m_displayed < monthStart(m_last);
}

// Example: 1 March 2025 is a Saturday (dayOfWeek 6), so the grid starts five days earlier, on
// Monday 24 February. Six weeks always cover a month, since at most 6 leading days plus 31 days is
// 37.
QDate DatePickerModel::gridStart() const
{
    // dayOfWeek: 1 = Monday ... 7 = Sunday.
    return m_displayed.addDays(-(m_displayed.dayOfWeek() - 1));
}

QVariantList DatePickerModel::days() const
{
    QVariantList cells;
    cells.reserve(gridCells);
    const QDate start = gridStart();
    for (int i = 0; i < gridCells; ++i) {
        const QDate date = start.addDays(i);
        // The year is compared as well, because the grid of January or December crosses into a
        // neighbouring year.
        const bool inMonth = date.month() == m_displayed.month() && date.year() == m_displayed.year();
        cells.append(QVariantMap{
            {QStringLiteral("day"), inMonth ? date.day() : 0},
            {QStringLiteral("iso"), date.toString(Qt::ISODate)},
            {QStringLiteral("inMonth"), inMonth},
            {QStringLiteral("enabled"), inMonth && isSelectable(date)},
            {QStringLiteral("selected"), inMonth && date == m_selected},
            {QStringLiteral("today"), inMonth && date == m_today},
        });
    }
    return cells;
}

QVariantList DatePickerModel::years() const
{
    QVariantList list;
    for (int year = m_first.year(); year <= m_last.year(); ++year)
        list.append(year);
    return list;
}

bool DatePickerModel::isSelectable(const QDate &date) const
{
    return date.isValid() && date >= m_first && date <= m_last;
}

bool DatePickerModel::select(const QDate &date)
{
    if (!isSelectable(date))
        return false;
    // Choosing the day already selected emits nothing but still shows its month, which brings the
    // selection back into view after browsing.
    if (date != m_selected) {
        m_selected = date;
        emit selectedDateChanged();
        emit gridChanged();
    }
    showMonthOf(date);
    return true;
}

void DatePickerModel::previousMonth()
{
    if (canGoPrevious())
        showMonthOf(m_displayed.addMonths(-1));
}

void DatePickerModel::nextMonth()
{
    if (canGoNext())
        showMonthOf(m_displayed.addMonths(1));
}

void DatePickerModel::showYear(int year)
{
    if (year < m_first.year() || year > m_last.year())
        return;
    const QDate wanted(year, m_displayed.month(), 1);
    // Example: range 2024-03-10 to 2025-08-20, October shown, year 2025 chosen: wanted 2025-10-01
    // clamps to 2025-08-01, so August 2025 is shown.
    showMonthOf(std::clamp(wanted, monthStart(m_first), monthStart(m_last)));
}

QString DatePickerModel::monthTitle(const QString &localeName) const
{
    const QLocale locale(localeName);
    // Chinese locales get a fixed year-month pattern in place of the locale's own "MMMM yyyy"
    // form.
    if (locale.language() == QLocale::Chinese)
        return QStringLiteral("%1年%2月").arg(m_displayed.year()).arg(m_displayed.month());
    return locale.toString(m_displayed, QStringLiteral("MMMM yyyy"));
}

QString DatePickerModel::dayTitle(const QDate &date, const QString &localeName)
{
    if (!date.isValid())
        return {};
    const QLocale locale(localeName);
    if (locale.language() == QLocale::Chinese)
        return QStringLiteral("%1月%2日 %3")
            .arg(date.month())
            .arg(date.day())
            .arg(locale.dayName(date.dayOfWeek(), QLocale::ShortFormat));
    return locale.toString(date, QStringLiteral("ddd, MMM d"));
}

// Only the cells' today flags change; the selection and range stay.
void DatePickerModel::setToday(const QDate &today)
{
    m_today = today;
    emit gridChanged();
}

void DatePickerModel::showMonthOf(const QDate &date)
{
    const QDate month = monthStart(date);
    // The early return means repeated calls with days of the same month emit nothing.
    if (month == m_displayed)
        return;
    m_displayed = month;
    emit displayedMonthChanged();
    emit gridChanged();
}

} // namespace tarnu
