/*
 * Works out the statistics screen's periods by calendar days and lines up booked sums with the
 * chart's x axis. periodOf and compareOf turn an anchor day into a half-open week, month or year
 * span and the span just before it; xAxis lists the points of the shown span. align looks up each
 * point's sum with currentKey and the matching earlier sum with compareKey, filling 0 where a key
 * is missing. The chevron checks and step compare against the "today" fixed in the constructor.
 */
#include "stats_periods.h"

#include <QHash>

namespace tarnu {

namespace {

// Pads to two digits with a leading zero: 3 gives "03", 12 stays "12".
QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

QString dashedDay(const QDate &day)
{
    // Gives year-MM-dd, the key format of daily sums.
    return QStringLiteral("%1-%2-%3").arg(day.year()).arg(twoDigits(day.month()), twoDigits(day.day()));
}

// Gives year-MM, the key format of monthly sums.
QString monthKey(int year, int month)
{
    return QStringLiteral("%1-%2").arg(year).arg(twoDigits(month));
}

// Maps each entry's key to its amount; with a duplicate key the later entry's amount wins instead
// of being added.
QHash<QString, double> sumsByKey(const AccountingStats &stats)
{
    QHash<QString, double> sums;
    for (const AccountingStatsEntry &entry : stats)
        sums.insert(entry.key, entry.amount);
    return sums;
}

} // namespace

// Today is taken in local time once, so every check on this object keeps using the same day even
// if it lives past midnight.
StatsPeriods::StatsPeriods(qint64 nowMs)
    : m_today(QDateTime::fromMSecsSinceEpoch(nowMs, Qt::LocalTime).date())
{}

QString StatsPeriods::rangeName(StatsRangeType type)
{
    switch (type) {
    case StatsRangeType::week:
        return QStringLiteral("week");
    case StatsRangeType::month:
        return QStringLiteral("month");
    case StatsRangeType::year:
        return QStringLiteral("year");
    }
    // Only reached for a value outside the three enumerators; gives an empty name.
    return {};
}

// Matches the exact, case-sensitive name; anything else gives no type.
std::optional<StatsRangeType> StatsPeriods::rangeFromName(const QString &name)
{
    for (const StatsRangeType type : {StatsRangeType::week, StatsRangeType::month, StatsRangeType::year}) {
        if (rangeName(type) == name)
            return type;
    }
    return std::nullopt;
}

QDate StatsPeriods::weekStart(const QDate &day)
{
    // dayOfWeek runs from 1 for Monday to 7 for Sunday, so a Sunday steps back 6 days and a Monday
    // stays put.
    return day.addDays(-(day.dayOfWeek() - 1));
}

StatsPeriod StatsPeriods::periodOf(StatsRangeType type, const QDate &anchor)
{
    switch (type) {
    case StatsRangeType::week: {
        const QDate start = weekStart(anchor);
        // The end is the next Monday's start, excluded from the span.
        return {start.startOfDay(), start.addDays(7).startOfDay()};
    }
    case StatsRangeType::month: {
        const QDate first(anchor.year(), anchor.month(), 1);
        return {first.startOfDay(), first.addMonths(1).startOfDay()};
    }
    case StatsRangeType::year: {
        const QDate first(anchor.year(), 1, 1);
        return {first.startOfDay(), first.addYears(1).startOfDay()};
    }
    }
    return {};
}

StatsPeriod StatsPeriods::compareOf(StatsRangeType type, const QDate &anchor)
{
    switch (type) {
    case StatsRangeType::week:
        return periodOf(type, anchor.addDays(-7));
    case StatsRangeType::month:
        // Going through the first of the month avoids day overflow: anchoring on day 31 still
        // lands in the month before, and January reaches December of the year before.
        return periodOf(type, QDate(anchor.year(), anchor.month(), 1).addMonths(-1));
    case StatsRangeType::year:
        return periodOf(type, QDate(anchor.year() - 1, 1, 1));
    }
    return {};
}

QList<StatsAxisPoint> StatsPeriods::xAxis(StatsRangeType type, const QDate &anchor)
{
    QList<StatsAxisPoint> points;
    switch (type) {
    case StatsRangeType::week: {
        const QDate start = weekStart(anchor);
        for (int i = 0; i < 7; ++i) {
            const QDate day = start.addDays(i);
            points.append({QStringLiteral("%1-%2").arg(twoDigits(day.month()), twoDigits(day.day())), day});
        }
        break;
    }
    case StatsRangeType::month: {
        const QDate first(anchor.year(), anchor.month(), 1);
        // One point per day, so a 28- to 31-day month gives that many points.
        for (int i = 0; i < first.daysInMonth(); ++i) {
            const QDate day = first.addDays(i);
            points.append({QString::number(day.day()), day});
        }
        break;
    }
    case StatsRangeType::year:
        for (int month = 1; month <= 12; ++month)
            points.append({QString::number(month) + QStringLiteral("月"), QDate(anchor.year(), month, 1)});
        break;
    }
    return points;
}

QString StatsPeriods::currentKey(StatsRangeType type, const StatsAxisPoint &point)
{
    if (type == StatsRangeType::year)
        return monthKey(point.date.year(), point.date.month());
    return dashedDay(point.date);
}

QString StatsPeriods::compareKey(StatsRangeType type, const QDate &anchor, int index, const StatsAxisPoint &point)
{
    const StatsPeriod compare = compareOf(type, anchor);
    if (type == StatsRangeType::year)
        return monthKey(compare.start.date().year(), point.date.month());
    // Day i of the compare period; for months this can run past that month's end, which align
    // catches.
    return dashedDay(compare.start.date().addDays(index));
}

StatsAlignedSeries StatsPeriods::align(StatsRangeType type, const QDate &anchor, const AccountingStats &current,
                                       const AccountingStats &compare)
{
    const QHash<QString, double> currentSums = sumsByKey(current);
    const QHash<QString, double> compareSums = sumsByKey(compare);
    StatsAlignedSeries series;
    const QList<StatsAxisPoint> points = xAxis(type, anchor);
    // The compare end is excluded, so a day equal to it already counts as beyond.
    const QDate compareEnd = compareOf(type, anchor).end.date();
    for (int i = 0; i < points.size(); ++i) {
        const StatsAxisPoint &point = points.at(i);
        series.labels.append(point.label);
        series.dates.append(point.date);
        series.values.append(currentSums.value(currentKey(type, point), 0.0));
        // Days past the end of a shorter month before have nothing to compare with.
        const bool beyond =
            type != StatsRangeType::year && compareOf(type, anchor).start.date().addDays(i) >= compareEnd;
        series.compareValues.append(beyond ? 0.0 : compareSums.value(compareKey(type, anchor, i, point), 0.0));
    }
    return series;
}

bool StatsPeriods::canStepBack(const QDate &anchor) const
{
    // Back is allowed only while the week before still starts on or after earliestDay.
    return weekStart(anchor).addDays(-7) >= earliestDay;
}

bool StatsPeriods::canStepForward(const QDate &anchor) const
{
    // Forward is allowed only for weeks before the current one.
    return weekStart(anchor) < weekStart(m_today);
}

// The anchor always moves by whole weeks, whatever the type; step may be negative to go back.
std::optional<QDate> StatsPeriods::step(StatsRangeType type, const QDate &anchor, int step) const
{
    const QDate next = anchor.addDays(7 * qint64(step));
    // Both conditions must hold to refuse: a later day inside today's own period is still allowed.
    if (periodOf(type, next).end > periodOf(type, m_today).end && next > m_today)
        return std::nullopt;
    return next;
}

bool StatsPeriods::isCurrentWeek(const QDate &anchor) const
{
    return weekStart(anchor) == weekStart(m_today);
}

QString StatsPeriods::weekText(const QDate &anchor)
{
    const QDate start = weekStart(anchor);
    const QDate last = start.addDays(6);
    // The two dates are the week's Monday and Sunday, each month.day.
    return QStringLiteral("%1.%2-%3.%4")
        .arg(twoDigits(start.month()), twoDigits(start.day()), twoDigits(last.month()), twoDigits(last.day()));
}

} // namespace tarnu
