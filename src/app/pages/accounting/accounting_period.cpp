/*
 * Implements the book screen's calendar helpers over local time: epoch milliseconds to local days,
 * zero-padded date strings, labels relative to a given today, month-back presets and a whole-day
 * range check.
 */
#include "accounting_period.h"

#include <QTime>

namespace tarnu::AccountingPeriod {

namespace {

constexpr qint64 dayMs = 86'400'000;

QString twoDigits(int value)
{
    // Pads to width 2 with zeros, so 3 becomes "03" and 12 stays "12".
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

QDate localDate(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime).date();
}

QString dayKey(qint64 ms)
{
    return dashed(localDate(ms));
}

QString dashed(const QDate &date)
{
    return QStringLiteral("%1-%2-%3").arg(date.year()).arg(twoDigits(date.month()), twoDigits(date.day()));
}

QString dotted(const QDate &date)
{
    return QStringLiteral("%1.%2.%3").arg(date.year()).arg(twoDigits(date.month()), twoDigits(date.day()));
}

QString monthTitle(int year, int month)
{
    return QStringLiteral("%1.%2").arg(year).arg(twoDigits(month));
}

QString rangeTitle(const QDate &start, const QDate &end)
{
    const QString tail = start.year() == end.year()
                             ? QStringLiteral("%1.%2").arg(twoDigits(end.month()), twoDigits(end.day()))
                             : dotted(end);
    return dotted(start) + QLatin1Char('-') + tail;
}

DayLabel dayLabel(const QDate &day, const QDate &today)
{
    if (day == today)
        return DayLabel::today;
    if (day == today.addDays(-1))
        return DayLabel::yesterday;
    return DayLabel::date;
}

Range preset(int months, qint64 nowMs)
{
    const QDate today = localDate(nowMs);
    // QDate::addMonths clamps the day to the target month; here it runs on instead.
    const int monthIndex = today.year() * 12 + (today.month() - 1) - months;
    // Floor division, because C++ division truncates toward zero: an index of -1 gives year -1 and
    // month 12 instead of year 0 and month 0.
    const int year = monthIndex >= 0 ? monthIndex / 12 : -((-monthIndex + 11) / 12);
    const int month = monthIndex - year * 12 + 1;
    // Adds (day - 1) to the 1st rather than setting the day, so day 31 in a 30-day target month
    // lands on the next month's 1st.
    const QDate start = QDate(year, month, 1).addDays(today.day() - 1);
    // The end is 23:59:59 with no milliseconds, not the start of the following day.
    return {start.startOfDay(), QDateTime(today, QTime(23, 59, 59))};
}

qint64 wholeDaysBetween(const QDateTime &start, const QDateTime &end)
{
    // Integer division truncates toward zero: 36 hours gives 1, and an end less than a day before
    // the start gives 0.
    return (end.toMSecsSinceEpoch() - start.toMSecsSinceEpoch()) / dayMs;
}

bool isValidRange(const QDateTime &start, const QDateTime &end)
{
    if (!start.isValid() || !end.isValid())
        return false;
    const qint64 days = wholeDaysBetween(start, end);
    // So an end up to a day before the start still counts as 0 days and passes.
    return days >= 0 && days <= maxRangeDays;
}

} // namespace tarnu::AccountingPeriod
