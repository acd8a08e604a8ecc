#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

namespace tarnu {

// The calendar rules of the book screen and its period picker: day keys, period
// titles, the "today"/"yesterday" labels, the range presets and the range limit. Pure;
// "now" is always passed in.
namespace AccountingPeriod {

// The longest range the picker accepts, in whole days from start to end.
inline constexpr qint64 maxRangeDays = 365;

// The local calendar day of a time in epoch milliseconds.
QDate localDate(qint64 ms);
// yyyy-MM-dd of the local day (day keys, the picker's date fields, the book card's date).
QString dayKey(qint64 ms);
QString dashed(const QDate &date);
// yyyy.MM.dd (a day card that is neither today nor yesterday).
QString dotted(const QDate &date);
// The month title: yyyy.MM.
QString monthTitle(int year, int month);
// The range title: yyyy.MM.dd-MM.dd within one year, else yyyy.MM.dd-yyyy.MM.dd.
QString rangeTitle(const QDate &start, const QDate &end);

enum class DayLabel { today, yesterday, date };
// Whether a day is today, yesterday (the calendar day before, across month and year
// ends) or neither.
DayLabel dayLabel(const QDate &day, const QDate &today);

struct Range
{
    QDateTime start;
    QDateTime end;
};
// n months back from today: from today's day in (month - n), with the year carried and
// a day past the target month's end running on into the next month (31 May - 3 months
// is 3 March), at 00:00:00, to today at 23:59:59.
Range preset(int months, qint64 nowMs);
// Whole days from start to end, truncated toward zero.
qint64 wholeDaysBetween(const QDateTime &start, const QDateTime &end);
// At least 0 and at most 365 whole days.
bool isValidRange(const QDateTime &start, const QDateTime &end);

} // namespace AccountingPeriod

} // namespace tarnu
