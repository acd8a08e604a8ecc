#pragma once

#include "domain/accounting/accounting_stats_entry.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tarnu {

enum class StatsRangeType { week, month, year };

// A span of booking times: start included, end excluded.
struct StatsPeriod
{
    QDateTime start;
    QDateTime end;
    qint64 startMs() const { return start.toMSecsSinceEpoch(); }
    qint64 endMs() const { return end.toMSecsSinceEpoch(); }
    bool operator==(const StatsPeriod &other) const = default;
};

// One point of the chart's x axis.
struct StatsAxisPoint
{
    QString label;
    QDate date;
    bool operator==(const StatsAxisPoint &other) const = default;
};

// The shown period's series and the period before's, aligned point by point.
struct StatsAlignedSeries
{
    QStringList labels;
    QList<QDate> dates;
    QList<double> values;
    QList<double> compareValues;
};

// The period rules of the statistics screen, by calendar days (never by adding 24
// hours, which goes wrong where the clock changes for daylight saving): weeks from
// Monday, months, years, the period before each, the x axis and the keys that align
// the two series, and the week chevrons. "Today" is fixed when the object is made.
class StatsPeriods
{
public:
    // The earliest week the chevrons reach starts on or after this day.
    static inline const QDate earliestDay{2000, 1, 1};

    explicit StatsPeriods(qint64 nowMs);

    QDate today() const { return m_today; }

    static QString rangeName(StatsRangeType type);
    static std::optional<StatsRangeType> rangeFromName(const QString &name);

    // Monday of the week that holds the day.
    static QDate weekStart(const QDate &day);
    // The period of the type that holds the day.
    static StatsPeriod periodOf(StatsRangeType type, const QDate &anchor);
    // The period just before it.
    static StatsPeriod compareOf(StatsRangeType type, const QDate &anchor);
    // 7 days (MM-dd), the month's days (d) or 12 months ("<n>月").
    static QList<StatsAxisPoint> xAxis(StatsRangeType type, const QDate &anchor);
    // The series' key of a point: yyyy-MM for a year, else yyyy-MM-dd.
    static QString currentKey(StatsRangeType type, const StatsAxisPoint &point);
    // The compare series' key of point i: the same month a year before, or the compare
    // period's i-th day (a day past the compare month's end matches no key).
    static QString compareKey(StatsRangeType type, const QDate &anchor, int index, const StatsAxisPoint &point);
    static StatsAlignedSeries align(StatsRangeType type, const QDate &anchor, const AccountingStats &current,
                                    const AccountingStats &compare);

    // Week chevrons.
    bool canStepBack(const QDate &anchor) const;
    bool canStepForward(const QDate &anchor) const;
    // The anchor a week step leads to, or none when it would pass the current period.
    std::optional<QDate> step(StatsRangeType type, const QDate &anchor, int step) const;
    bool isCurrentWeek(const QDate &anchor) const;
    // "MM.dd-MM.dd": the week's first and last day.
    static QString weekText(const QDate &anchor);

private:
    QDate m_today;
};

} // namespace tarnu
