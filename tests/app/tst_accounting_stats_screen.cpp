/*
 * Tests for the statistics screen: period arithmetic and axis labels in StatsPeriods, series
 * alignment, chart scale and geometry in StatsChartGeometry, painting and value-text placement in
 * StatsLineChart, and the static rules of AccountingStatsModel. The period tests change TZ through
 * ScopedTimeZone, so local-midnight arithmetic is checked across daylight-saving changes. The
 * model tests fix the clock with ScopedClock, create bills at chosen moments in a temporary
 * database, and then wait on loading() with QTRY, because reads finish on the read thread pool and
 * their answers arrive later.
 */
#include "app/pages/accounting/accounting_stats_model.h"
#include "app/pages/accounting/stats_chart_geometry.h"
#include "app/pages/accounting/stats_line_chart.h"
#include "app/pages/accounting/stats_periods.h"
#include "core/clock.h"
#include "core/error_reporting.h"
#include "domain/accounting/accounting_service.h"
#include "infrastructure/async/read_thread.h"
#include "support/event_loop_marker.h"
#include "support/temp_database.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme_tokens.h"

#include <QAbstractItemModelTester>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <ctime>
#include <limits>
#include <memory>

using namespace tarnu;

namespace {

// Reads local wall-clock text in the process's current zone into epoch milliseconds; the text must
// match the format exactly.
qint64 localMs(const QString &text)
{
    return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss")).toMSecsSinceEpoch();
}

// Formats in local time, so period bounds can be compared as readable text in whatever zone the
// test has set.
QString localText(const QDateTime &time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Runs the rest of a test in another time zone.
class ScopedTimeZone
{
public:
    // Keeps the old TZ value, sets the new one and calls tzset so the C library rereads the zone;
    // the destructor restores the old value the same way, so the zone lasts exactly as long as the
    // object.
    explicit ScopedTimeZone(const QByteArray &zone)
        : m_previous(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ScopedTimeZone()
    {
        qputenv("TZ", m_previous);
        tzset();
    }

private:
    QByteArray m_previous;
};

// Dereferences without a check, so only known range names may be passed.
StatsRangeType rangeOf(const QString &name)
{
    return *StatsPeriods::rangeFromName(name);
}

} // namespace

// The statistics screen's rules as tables, its chart geometry, and its view model on a
// real database file.
class TestAccountingStats : public QObject
{
    Q_OBJECT

private slots:
    // Each row holds a zone, a range name and an anchor day, then the expected shown and
    // comparison bounds as local text, the number of axis points, and the first and last labels.
    // Weeks run Monday to Sunday, so a Sunday anchor maps to the Monday six days earlier; each end
    // is the exclusive start of the next period.
    void periods_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("range");
        QTest::addColumn<QDate>("anchor");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("compareStart");
        QTest::addColumn<QString>("compareEnd");
        QTest::addColumn<int>("points");
        QTest::addColumn<QString>("firstLabel");
        QTest::addColumn<QString>("lastLabel");

        const QByteArray shanghai = "Asia/Shanghai";
        QTest::newRow("week of a Sunday starts six days earlier")
            << shanghai << "week" << QDate(2026, 3, 8) << "2026-03-02 00:00:00"
            << "2026-03-09 00:00:00"
            << "2026-02-23 00:00:00"
            << "2026-03-02 00:00:00" << 7 << "03-02"
            << "03-08";
        QTest::newRow("week over the year end") << shanghai << "week" << QDate(2026, 1, 1) << "2025-12-29 00:00:00"
                                                << "2026-01-05 00:00:00"
                                                << "2025-12-22 00:00:00"
                                                << "2025-12-29 00:00:00" << 7 << "12-29"
                                                << "01-04";
        // The comparison period of January wraps into December of the year before.
        QTest::newRow("January compares with December")
            << shanghai << "month" << QDate(2026, 1, 20) << "2026-01-01 00:00:00"
            << "2026-02-01 00:00:00"
            << "2025-12-01 00:00:00"
            << "2026-01-01 00:00:00" << 31 << "1"
            << "31";
        QTest::newRow("leap February has 29 points")
            << shanghai << "month" << QDate(2024, 2, 10) << "2024-02-01 00:00:00"
            << "2024-03-01 00:00:00"
            << "2024-01-01 00:00:00"
            << "2024-02-01 00:00:00" << 29 << "1"
            << "29";
        // Year labels carry a month suffix after the number, while month labels are bare day
        // numbers.
        QTest::newRow("year") << shanghai << "year" << QDate(2026, 7, 4) << "2026-01-01 00:00:00"
                              << "2027-01-01 00:00:00"
                              << "2025-01-01 00:00:00"
                              << "2026-01-01 00:00:00" << 12 << "1月"
                              << "12月";
        // Where the clock changes, days are calendar days, not 24 hours.
        const QByteArray berlin = "Europe/Berlin";
        // October holds the change back from summer time, yet it still has 31 points and ends at
        // local midnight of the next month: days are stepped by the calendar, not by fixed 24-hour
        // spans.
        QTest::newRow("Berlin: October has 31 days")
            << berlin << "month" << QDate(2025, 10, 15) << "2025-10-01 00:00:00"
            << "2025-11-01 00:00:00"
            << "2025-09-01 00:00:00"
            << "2025-10-01 00:00:00" << 31 << "1"
            << "31";
        QTest::newRow("Berlin: the week the clock goes back ends at midnight")
            << berlin << "week" << QDate(2025, 10, 22) << "2025-10-20 00:00:00"
            << "2025-10-27 00:00:00"
            << "2025-10-13 00:00:00"
            << "2025-10-20 00:00:00" << 7 << "10-20"
            << "10-26";
        QTest::newRow("Berlin: the week the clock goes forward ends at midnight")
            << berlin << "week" << QDate(2026, 3, 25) << "2026-03-23 00:00:00"
            << "2026-03-30 00:00:00"
            << "2026-03-16 00:00:00"
            << "2026-03-23 00:00:00" << 7 << "03-23"
            << "03-29";
    }

    void periods()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QString, range);
        QFETCH(QDate, anchor);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, compareStart);
        QFETCH(QString, compareEnd);
        QFETCH(int, points);
        QFETCH(QString, firstLabel);
        QFETCH(QString, lastLabel);

        // The scope covers the whole test body, so every StatsPeriods call and every localText
        // call sees the chosen zone.
        const ScopedTimeZone scope(zone);
        const StatsRangeType type = rangeOf(range);
        const StatsPeriod shown = StatsPeriods::periodOf(type, anchor);
        QCOMPARE(localText(shown.start), start);
        QCOMPARE(localText(shown.end), end);
        const StatsPeriod compare = StatsPeriods::compareOf(type, anchor);
        QCOMPARE(localText(compare.start), compareStart);
        QCOMPARE(localText(compare.end), compareEnd);
        const QList<StatsAxisPoint> axis = StatsPeriods::xAxis(type, anchor);
        QCOMPARE(axis.size(), points);
        QCOMPARE(axis.first().label, firstLabel);
        QCOMPARE(axis.last().label, lastLabel);
        QStringList labels;
        for (const StatsAxisPoint &point : axis) {
            // A duplicate label would show that a step of 24 hours across a clock change landed on
            // the same day twice.
            QVERIFY2(!labels.contains(point.label), qPrintable(point.label)); // no day twice
            labels.append(point.label);
            // Each axis day's local midnight must lie in the half-open span [start, end).
            QVERIFY(point.date.startOfDay() >= shown.start && point.date.startOfDay() < shown.end);
        }
        // Neighbouring periods meet: every hour falls in exactly one week.
        QCOMPARE(StatsPeriods::periodOf(type, shown.end.date()).start, shown.end);
        QCOMPARE(compare.end, shown.start);
    }

    void alignment()
    {
        // Month and week data are keyed by yyyy-MM-dd days, year data by yyyy-MM months, each
        // paired with an amount.
        const AccountingStats current{{"2026-03-01", 5}, {"2026-03-31", 7}};
        // The entry of 99 lies inside the shown month, not the comparison month; index 0 must
        // still read February's first day (1), so comparison values are taken by the comparison
        // period's own days.
        const AccountingStats february{{"2026-02-01", 1}, {"2026-02-28", 2}, {"2026-03-01", 99}};
        const StatsAlignedSeries month =
            StatsPeriods::align(StatsRangeType::month, QDate(2026, 3, 15), current, february);
        QCOMPARE(month.values.size(), 31);
        QCOMPARE(month.compareValues.size(), 31);
        QCOMPARE(month.values.at(0), 5.0);
        QCOMPARE(month.values.at(30), 7.0);
        QCOMPARE(month.compareValues.at(0), 1.0);
        QCOMPARE(month.compareValues.at(27), 2.0);
        // March's 29th to 31st have no day in February: 0, not March's own figures.
        QCOMPARE(month.compareValues.at(28), 0.0);
        QCOMPARE(month.compareValues.at(29), 0.0);
        QCOMPARE(month.compareValues.at(30), 0.0);
        QCOMPARE(month.dates.at(30), QDate(2026, 3, 31));

        // Year alignment goes by month: the February key lands at index 1 and the December key at
        // index 11, and the previous year's February at comparison index 1.
        const StatsAlignedSeries year = StatsPeriods::align(StatsRangeType::year, QDate(2026, 5, 1),
                                                            {{"2026-02", 3}, {"2026-12", 4}}, {{"2025-02", 8}});
        QCOMPARE(year.labels.size(), 12);
        QCOMPARE(year.values.at(1), 3.0);
        QCOMPARE(year.values.at(11), 4.0);
        QCOMPARE(year.compareValues.at(1), 8.0);
        QCOMPARE(year.compareValues.at(2), 0.0);

        // The anchor is a Wednesday; the shown week runs Monday to Sunday, so the Sunday entry
        // sits at index 6 and the comparison week's Monday at index 0.
        const StatsAlignedSeries week =
            StatsPeriods::align(StatsRangeType::week, QDate(2026, 3, 4), {{"2026-03-08", 6}}, {{"2026-02-23", 2}});
        QCOMPARE(week.values.at(6), 6.0);
        QCOMPARE(week.compareValues.at(0), 2.0);
    }

    // Each row holds today, the anchor, whether a step back and a step forward are allowed, the
    // week text as MM.dd-MM.dd, and whether the anchor lies in the current week.
    void chevrons_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QDate>("anchor");
        QTest::addColumn<bool>("back");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("thisWeek");

        QTest::newRow("current week") << QDate(2026, 3, 11) << QDate(2026, 3, 11) << true << false << "03.09-03.15"
                                      << true;
        // A Sunday today still belongs to the week that began the previous Monday.
        QTest::newRow("current week on its Sunday")
            << QDate(2026, 3, 15) << QDate(2026, 3, 9) << true << false << "03.09-03.15" << true;
        QTest::newRow("last week") << QDate(2026, 3, 11) << QDate(2026, 3, 4) << true << true << "03.02-03.08" << false;
        // Stepping back stops at this week, while the week after it may step both ways.
        QTest::newRow("week of Monday 3 January 2000")
            << QDate(2026, 3, 11) << QDate(2000, 1, 5) << false << true << "01.03-01.09" << false;
        QTest::newRow("the week after it")
            << QDate(2026, 3, 11) << QDate(2000, 1, 10) << true << true << "01.10-01.16" << false;
    }

    void chevrons()
    {
        QFETCH(QDate, today);
        QFETCH(QDate, anchor);
        QFETCH(bool, back);
        QFETCH(bool, forward);
        QFETCH(QString, text);
        QFETCH(bool, thisWeek);
        // The clock is set one hour past local midnight of today, so now lies inside today in any
        // zone.
        const StatsPeriods periods(today.startOfDay().toMSecsSinceEpoch() + 3600000);
        QCOMPARE(periods.canStepBack(anchor), back);
        QCOMPARE(periods.canStepForward(anchor), forward);
        QCOMPARE(StatsPeriods::weekText(anchor), text);
        QCOMPARE(periods.isCurrentWeek(anchor), thisWeek);
        // A step forward out of the current week is refused; one back always lands a week earlier.
        QCOMPARE(periods.step(StatsRangeType::week, anchor, 1).has_value(), forward);
        QCOMPARE(periods.step(StatsRangeType::week, anchor, -1), std::optional<QDate>(anchor.addDays(-7)));
    }

    // Each row holds the values and the expected scale bounds. One 50 among zeros gives a top of
    // 60 = 50 × 1.2, and no values at all count as a largest of 1, giving 1.2; all zeros give
    // exactly 1.0 instead.
    void chartScale_data()
    {
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<double>("maxY");
        QTest::addColumn<double>("minY");
        QTest::newRow("none: the largest counts as 1") << QList<double>{} << 1.2 << 0.0;
        QTest::newRow("all zero") << QList<double>{0, 0, 0} << 1.0 << 0.0;
        QTest::newRow("one among zeros") << QList<double>{0, 50, 0} << 60.0 << 0.0;
        // With 80, 100 and 90 the floor lifts to 72 = 0.9 × 80, but with 50 and 100 it stays at 0.
        QTest::newRow("close together") << QList<double>{80, 100, 90} << 120.0 << 72.0;
        QTest::newRow("half apart") << QList<double>{50, 100} << 120.0 << 0.0;
    }

    void chartScale()
    {
        QFETCH(QList<double>, values);
        QFETCH(double, maxY);
        QFETCH(double, minY);
        const StatsChartGeometry::Scale scale = StatsChartGeometry::scaleOf(values);
        QCOMPARE(scale.maxY, maxY);
        QCOMPARE(scale.minY, minY);
    }

    void chartPoints()
    {
        // 224 x 150: plot from x 12 to 212, top at 10, baseline at 136.
        const StatsChartGeometry geometry(QSizeF(224, 150), 3, StatsChartGeometry::scaleOf({0, 50, 0}));
        QCOMPARE(geometry.plotWidth(), 200.0);
        QCOMPARE(geometry.baseline(), 136.0);
        QCOMPARE(geometry.middleY(), 73.0);
        QCOMPARE(geometry.pointX(0), 12.0);
        QCOMPARE(geometry.pointX(1), 112.0);
        QCOMPARE(geometry.pointX(2), 212.0);
        QCOMPARE(geometry.pointY(0), 136.0);
        // The top of 60 puts 50 at 136 − 126 × 50 / 60 = 31.
        QCOMPARE(geometry.pointY(50), 136.0 - 126.0 / 1.2); // 1 / 1.2 of the plot height
        QCOMPARE(geometry.pointY(1000), 10.0);              // limited to the plot
        // Negative values are clamped to the baseline, just as values above the scale are clamped
        // to the top.
        QCOMPARE(geometry.pointY(-5), 136.0);
        // A lone point is centred, at 12 + 200 / 2 = 112, whatever the scale.
        const StatsChartGeometry single(QSizeF(224, 150), 1, {});
        QCOMPARE(single.pointX(0), 112.0);
        // Values of zero or less get a hollow dot; any value above zero gets a filled one.
        QCOMPARE(StatsChartGeometry::dotKind(0), StatsChartGeometry::DotKind::hollow);
        QCOMPARE(StatsChartGeometry::dotKind(-1), StatsChartGeometry::DotKind::hollow);
        QCOMPARE(StatsChartGeometry::dotKind(0.01), StatsChartGeometry::DotKind::filled);
    }

    // Up to 7 points every index is labelled. From 8 to 17 the labels are the first, the middle
    // and the last index (8 → 4, 12 → 6, 17 → 9). From 20 on, the marks 9 and 19 are used and then
    // the last; at 20 the last index is 19 itself, so it is listed once.
    void chartLabels_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<int>>("indices");
        QTest::newRow("none") << 0 << QList<int>{};
        QTest::newRow("one") << 1 << QList<int>{0};
        QTest::newRow("week") << 7 << QList<int>{0, 1, 2, 3, 4, 5, 6};
        QTest::newRow("8") << 8 << QList<int>{0, 4, 7};
        QTest::newRow("9") << 9 << QList<int>{0, 4, 8};
        QTest::newRow("year") << 12 << QList<int>{0, 6, 11};
        QTest::newRow("16") << 16 << QList<int>{0, 8, 15};
        QTest::newRow("17") << 17 << QList<int>{0, 9, 16};
        QTest::newRow("20: 19 named twice") << 20 << QList<int>{0, 9, 19};
        QTest::newRow("28") << 28 << QList<int>{0, 9, 19, 27};
        QTest::newRow("long month") << 31 << QList<int>{0, 9, 19, 30};
    }

    void chartLabels()
    {
        QFETCH(int, count);
        QFETCH(QList<int>, indices);
        QCOMPARE(StatsChartGeometry::labelIndices(count), indices);
    }

    void chartDashes()
    {
        // From x 12 to 30 at height 50: dashes 4 long with gaps of 4, so 12–16, 20–24 and then 28,
        // which is cut at 30.
        const QList<QLineF> dashes = StatsChartGeometry::dashes(12, 30, 50);
        QCOMPARE(dashes.size(), 3);
        QCOMPARE(dashes.at(0), QLineF(12, 50, 16, 50));
        QCOMPARE(dashes.at(1), QLineF(20, 50, 24, 50));
        QCOMPARE(dashes.at(2), QLineF(28, 50, 30, 50)); // cut at the end
        // A span of zero length gives no dashes.
        QVERIFY(StatsChartGeometry::dashes(10, 10, 0).isEmpty());
    }

    void chartPaints()
    {
        // The painted chart: the line colour shows at a filled dot, nothing at a hollow one.
        QImage image(224, 150, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        const StatsLineChart::Style style{
            QColor(0xF4, 0x43, 0x36), Qt::gray, Qt::lightGray, Qt::white, Qt::darkGray, QString()};
        StatsLineChart::draw(&painter, image.size(), {"a", "b", "c"}, {0, 50, 0}, style);
        painter.end();
        // A geometry built again from the same size, count and values must match the one the chart
        // draws with, so the pixel lookups hit the dot centres.
        const StatsChartGeometry geometry(image.size(), 3, StatsChartGeometry::scaleOf({0, 50, 0}));
        // The centre of the filled dot at value 50 is exactly the line colour; the centre of the
        // hollow dot at zero must not be.
        const QColor dot = image.pixelColor(geometry.point(1, 50).toPoint());
        QCOMPARE(dot.rgb(), QColor(0xF4, 0x43, 0x36).rgb());
        QVERIFY(image.pixelColor(geometry.point(0, 0).toPoint()) != QColor(0xF4, 0x43, 0x36));
    }

    void chartValueTexts_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<QList<double>>("values");
        // Indices whose text must be drawn.
        QTest::addColumn<QList<int>>("drawn");
        // Every third day is zero and the rest rise by 37.5 a day, so the dots are dense and no
        // single text is required.
        QList<double> month;
        for (int day = 1; day <= 31; ++day)
            month.append(day % 3 == 0 ? 0.0 : 100.0 + day * 37.5);
        // Text widths differ from font to font: the places hold in the default font and in
        // every common one installed here.
        QStringList families{QString()};
        for (const QString &family : {QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans CJK SC"),
                                      QStringLiteral("Nimbus Sans"), QStringLiteral("Droid Sans Fallback")}) {
            if (QFontDatabase::hasFamily(family))
                families.append(family);
        }
        for (const QString &family : std::as_const(families)) {
            const QString font = family.isEmpty() ? QStringLiteral("default font") : family;
            // Names the row after the case and the font, streams the family, and returns the row
            // so that size, values and drawn indices can follow with <<.
            const auto row = [&](const char *name) -> QTestData * {
                return &(QTest::addRow("%s, %s", name, qPrintable(font)) << family);
            };
            *row("week, large values at both ends")
                << QSizeF(420, 150) << QList<double>{199, 0, 0, 445.8, 0, 0, 5200} << QList<int>{0, 3, 6};
            *row("narrow week, ends") << QSizeF(224, 150) << QList<double>{199, 0, 0, 0, 0, 0, 445.8}
                                      << QList<int>{0, 6};
            *row("long month, every other day") << QSizeF(420, 150) << month << QList<int>{};
            *row("long month in a tall card") << QSizeF(420, 420) << month << QList<int>{};
            *row("year, close values") << QSizeF(460, 400) << QList<double>{5200, 5100.5, 4990,    5230, 5012.25, 5150,
                                                                            4800, 5003,   5099.99, 4999, 5300,    5200}
                                       << QList<int>{};
            *row("rising week") << QSizeF(420, 300) << QList<double>{10, 20, 40, 80, 160, 320, 640} << QList<int>{6};
            *row("one point") << QSizeF(224, 150) << QList<double>{50} << QList<int>{0};
            *row("all zero") << QSizeF(420, 150) << QList<double>(7, 0.0) << QList<int>{};
        }
    }

    void chartValueTexts()
    {
        // Value texts stay inside the plot, clear of each other, of the scale top, of the
        // other dots and of the line.
        QFETCH(QString, family);
        QFETCH(QSizeF, size);
        QFETCH(QList<double>, values);
        QFETCH(QList<int>, drawn);
        QStringList labels;
        for (qsizetype i = 0; i < values.size(); ++i)
            labels.append(QString::number(i + 1));
        const StatsLineChart::Style style{
            QColor(0xF4, 0x43, 0x36), Qt::gray, Qt::lightGray, Qt::white, Qt::darkGray, family};
        // One rectangle comes back per value; an empty rectangle means no text at that point.
        const StatsLineChart::TextPlaces places = StatsLineChart::textPlaces(size, labels, values, style);
        QCOMPARE(places.values.size(), values.size());
        const StatsChartGeometry geometry(size, int(values.size()), StatsChartGeometry::scaleOf(values));
        const QRectF plot = geometry.labelArea();
        // Texts may use the plot's width inset by 12 on each side, from the top edge down to 14
        // above the bottom.
        QCOMPARE(plot, QRectF(12, 0, size.width() - 24, size.height() - 14));
        QList<QRectF> texts;
        for (qsizetype i = 0; i < values.size(); ++i) {
            const QRectF text = places.values.at(i);
            // A point without text must not be one whose text is required.
            if (text.isEmpty()) {
                QVERIFY2(!drawn.contains(int(i)), qPrintable(QStringLiteral("no text at %1").arg(i)));
                continue;
            }
            // Only positive values may carry a text.
            QVERIFY(values.at(i) > 0);
            QVERIFY2(plot.contains(text), qPrintable(QStringLiteral("text %1 leaves the plot").arg(i)));
            QVERIFY(!text.intersects(places.scaleTop));
            for (const QRectF &other : std::as_const(texts))
                QVERIFY2(!text.intersects(other), qPrintable(QStringLiteral("text %1 overlaps another").arg(i)));
            texts.append(text);
            // The line, walked in quarter pixels, never enters a text.
            for (qsizetype j = 1; j < values.size(); ++j) {
                const QLineF segment(geometry.point(int(j - 1), values.at(j - 1)),
                                     geometry.point(int(j), values.at(j)));
                // length × 4 + 1 steps keep the samples at most a quarter pixel apart, and step <=
                // steps includes both ends of the segment.
                const int steps = int(segment.length() * 4) + 1;
                for (int step = 0; step <= steps; ++step)
                    QVERIFY2(!text.contains(segment.pointAt(double(step) / steps)),
                             qPrintable(QStringLiteral("the line crosses text %1").arg(i)));
            }
            // Still the text of its own point: next to it.
            QVERIFY(text.adjusted(-7, -7, 7, 7).contains(geometry.point(int(i), values.at(i))));
        }
        // Some text must be drawn exactly when at least one value is positive.
        QCOMPARE(texts.isEmpty(), std::none_of(values.cbegin(), values.cend(), [](double v) { return v > 0; }));
    }

    // Each row holds the current and previous totals, the kind, and the expected arrow, tone and
    // amount. The arrow follows the sign of the change; a rise is red for expense but green for
    // income. A change of 5e-7 counts as equal, but 2e-6 does not.
    void comparison_data()
    {
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("compareTotal");
        QTest::addColumn<bool>("expense");
        QTest::addColumn<QString>("arrow");
        QTest::addColumn<int>("tone");
        QTest::addColumn<double>("amount");
        using T = AccountingStatsModel::Tone;
        QTest::newRow("expense rose") << 150.0 << 100.0 << true << "↑" << int(T::red) << 50.0;
        QTest::newRow("expense fell") << 80.0 << 100.0 << true << "↓" << int(T::green) << 20.0;
        QTest::newRow("income rose") << 150.0 << 100.0 << false << "↑" << int(T::green) << 50.0;
        QTest::newRow("income fell") << 80.0 << 100.0 << false << "↓" << int(T::red) << 20.0;
        // With nothing before, any expense counts as a rise by the whole total.
        QTest::newRow("nothing before") << 30.0 << 0.0 << true << "↑" << int(T::red) << 30.0;
        QTest::newRow("equal") << 10.0 << 10.0 << true << "" << int(T::neutral) << 0.0;
        QTest::newRow("inside the band") << 10.0000005 << 10.0 << false << "" << int(T::neutral) << 0.0000005;
        QTest::newRow("just outside the band") << 10.000002 << 10.0 << true << "↑" << int(T::red) << 0.000002;
    }

    void comparison()
    {
        QFETCH(double, total);
        QFETCH(double, compareTotal);
        QFETCH(bool, expense);
        QFETCH(QString, arrow);
        QFETCH(int, tone);
        QFETCH(double, amount);
        const AccountingStatsModel::Comparison result =
            AccountingStatsModel::comparisonOf(total, compareTotal, expense);
        QCOMPARE(result.arrow, arrow);
        QCOMPARE(int(result.tone), tone);
        // The amount is compared within 1e-9, since differences such as 10.000002 − 10 are not
        // exact in doubles.
        QVERIFY(std::abs(result.amount - amount) < 1e-9);
    }

    void calendarBlanksAndBars()
    {
        // Blanks count the empty cells before day 1 in a week that starts on Sunday: a Sunday
        // gives 0, a Monday 1, a Saturday 6.
        QCOMPARE(AccountingStatsModel::calendarBlanks(QDate(2026, 3, 1)), 0);  // a Sunday
        QCOMPARE(AccountingStatsModel::calendarBlanks(QDate(2025, 11, 1)), 6); // a Saturday
        QCOMPARE(AccountingStatsModel::calendarBlanks(QDate(2025, 12, 1)), 1); // a Monday

        // barHeight takes the value, the largest value and the full height. A largest value of 0
        // gives no bar. Otherwise the height is value / largest × full, with a floor of 4 (25 / 50
        // × 110 = 55; 0 and 0.01 give 4), and NaN gives 0.
        QCOMPARE(AccountingStatsModel::barHeight(0, 0, 110), 0.0); // all 14 values 0: no bars
        QCOMPARE(AccountingStatsModel::barHeight(0, 50, 110), 4.0);
        QCOMPARE(AccountingStatsModel::barHeight(0.01, 50, 110), 4.0);
        QCOMPARE(AccountingStatsModel::barHeight(25, 50, 110), 55.0);
        QCOMPARE(AccountingStatsModel::barHeight(50, 50, 100), 100.0);
        QCOMPARE(AccountingStatsModel::barHeight(std::numeric_limits<double>::quiet_NaN(), 50, 100), 0.0);
    }

    void weekTexts_data()
    {
        // The language travels as an int so that it fits a plain data column.
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("lastWeek");
        QTest::addColumn<QString>("monday");
        QTest::addColumn<QString>("sunday");
        QTest::newRow("simplified Chinese") << int(AppLanguage::simplifiedChinese) << "上周"
                                            << "周一"
                                            << "周日";
        // The last-week text differs from simplified Chinese, but the weekday axis labels are
        // expected to match the simplified ones.
        QTest::newRow("traditional Chinese") << int(AppLanguage::traditionalChinese) << "上週"
                                             << "周一"
                                             << "周日";
        QTest::newRow("English") << int(AppLanguage::english) << "last week"
                                 << "Mon"
                                 << "Sun";
    }

    void weekTexts()
    {
        QFETCH(int, language);
        QFETCH(QString, lastWeek);
        QFETCH(QString, monday);
        QFETCH(QString, sunday);
        const AppLocalizations texts = AppLocalizations::load(AppLanguage(language));
        QCOMPARE(texts.accountingLastWeek(), lastWeek);
        // weekdayShort is indexed 1 for Monday to 7 for Sunday.
        QCOMPARE(AccountingStatsModel::weekdayAxisLabel(texts.weekdayShort(1)), monday);
        QCOMPARE(AccountingStatsModel::weekdayAxisLabel(texts.weekdayShort(7)), sunday);
    }

    void darkness()
    {
        // The dark theme's background must have a relative luminance of about 0.0105, within
        // 0.001.
        const double dark =
            AccountingStatsModel::relativeLuminance(AppThemeTokens::of(AppThemeMode::darkBlack).background);
        QVERIFY2(std::abs(dark - 0.0105) < 0.001, qPrintable(QString::number(dark)));
        QVERIFY(AccountingStatsModel::isDarkBackground(AppThemeTokens::of(AppThemeMode::darkBlack).background));
        // Every other theme mode must count as light.
        for (const AppThemeMode mode : AppThemeModeX::all()) {
            if (mode != AppThemeMode::darkBlack)
                QVERIFY(!AccountingStatsModel::isDarkBackground(AppThemeTokens::of(mode).background));
        }
        // The ends of the scale are exact: white is 1 and black is 0.
        QCOMPARE(AccountingStatsModel::relativeLuminance(Qt::white), 1.0);
        QCOMPARE(AccountingStatsModel::relativeLuminance(Qt::black), 0.0);
    }

    void routeBookIds_data()
    {
        // Whole positive numbers are accepted as int, double or long long. Fractions, zero,
        // negatives, NaN, infinity, 1e300 (beyond qint64), text and an empty variant all give no
        // id, which the model reads as all books.
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<qint64>("expected"); // 0: all books
        QTest::newRow("int") << QVariant(3) << qint64(3);
        QTest::newRow("JS number") << QVariant(3.0) << qint64(3);
        QTest::newRow("long long") << QVariant(qint64(12)) << qint64(12);
        QTest::newRow("fraction") << QVariant(1.5) << qint64(0);
        QTest::newRow("zero") << QVariant(0) << qint64(0);
        QTest::newRow("negative") << QVariant(-2.0) << qint64(0);
        QTest::newRow("NaN") << QVariant(std::numeric_limits<double>::quiet_NaN()) << qint64(0);
        QTest::newRow("infinity") << QVariant(std::numeric_limits<double>::infinity()) << qint64(0);
        QTest::newRow("huge") << QVariant(1e300) << qint64(0);
        QTest::newRow("text") << QVariant(QStringLiteral("3")) << qint64(0);
        QTest::newRow("absent") << QVariant() << qint64(0);
    }

    void routeBookIds()
    {
        QFETCH(QVariant, value);
        QFETCH(qint64, expected);
        QCOMPARE(AccountingStatsModel::bookIdFrom(value).value_or(0), expected);
    }

    void loadsOneBookOrAll()
    {
        test::TempDatabase temp;
        qint64 now = localMs(QStringLiteral("2026-03-11 12:00:00"));
        // The clock reads now by reference, so bill() can move time before each create; now is
        // then set back to noon of today.
        ScopedClock clock([&now] { return now; });
        AccountingService accounting;
        const qint64 home = accounting.createAccountBook(QStringLiteral("家庭")).id;
        const qint64 trip = accounting.createAccountBook(QStringLiteral("旅行")).id;
        const auto bill = [&](qint64 book, const QString &time, const QString &category, double amount, bool expense) {
            now = localMs(time);
            // The icon and the -1 are the same for every bill; only the book, time, category,
            // amount and kind vary.
            accounting.createBillRecord(book, -1, category, QStringLiteral("🍚"), amount, expense);
        };
        // The home book has one expense of 40 last month, two expenses of 30 this month and income
        // of 1000 this week; the trip book has one expense of 500 this month.
        bill(home, QStringLiteral("2026-02-10 09:00:00"), QStringLiteral("餐饮美食"), 40, true);
        bill(home, QStringLiteral("2026-03-02 09:00:00"), QStringLiteral("交通出行"), 30, true);
        bill(home, QStringLiteral("2026-03-03 09:00:00"), QStringLiteral("餐饮美食"), 30, true);
        bill(home, QStringLiteral("2026-03-09 09:00:00"), QStringLiteral("收入"), 1000, false);
        bill(trip, QStringLiteral("2026-03-10 09:00:00"), QStringLiteral("酒店旅游"), 500, true);
        now = localMs(QStringLiteral("2026-03-11 12:00:00"));

        AccountingStatsModel one;
        // The tester checks the ranking model's signals and indices against the item model
        // contract for the whole test.
        QAbstractItemModelTester tester(one.ranking(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The id is passed as a double, as a JS number would arrive.
        one.setAccountBookId(double(home));
        one.load();
        QTRY_VERIFY(!one.loading());
        QCOMPARE(one.rangeType(), QStringLiteral("month"));
        QCOMPARE(one.periodText(), QStringLiteral("2026.03"));
        // Only the two current-month expenses of home count: 30 + 30 = 60 over 2 bills, against 40
        // last month, so the arrow points up in red.
        QCOMPARE(one.total(), 60.0);
        QCOMPARE(one.billCount(), 2);
        QCOMPARE(one.compareTotal(), 40.0);
        QCOMPARE(one.comparisonArrow(), QStringLiteral("↑"));
        QCOMPARE(one.comparisonTone(), QStringLiteral("red"));
        QCOMPARE(one.compareHintKey(), QStringLiteral("accountingCompareMonth"));
        QCOMPARE(one.values().size(), 31);
        // Index i is day i + 1, so index 1 is the 30 on day 2 and compare index 9 is last month's
        // day 10.
        QCOMPARE(one.values().at(1), 30.0);
        QCOMPARE(one.compareValues().at(9), 40.0);
        // The average divides by every day of the month, 31, and not only by the days gone so far.
        QCOMPARE(one.average(), 60.0 / 31);
        // Equal sums keep the service's order (newest first).
        QCOMPARE(one.ranking()->count(), 2);
        QCOMPARE(one.ranking()->data(one.ranking()->index(0), StatsRankingModel::NameRole).toString(),
                 QStringLiteral("餐饮美食"));
        // Each category holds 30 of 60, and the category with the later bill comes first.
        QCOMPARE(one.ranking()->data(one.ranking()->index(0), StatsRankingModel::ShareTextRole).toString(),
                 QStringLiteral("50.0%"));
        // The calendar: March 2026 starts on a Sunday; days after today show no dash.
        const QVariantList cells = one.calendarCells();
        // The month starts on a Sunday, so there are no blank cells and cell i is day i + 1; index
        // 10 is today.
        QCOMPARE(cells.size(), 31);
        QCOMPARE(cells.at(10).toMap().value(QStringLiteral("today")).toBool(), true);
        QCOMPARE(cells.at(9).toMap().value(QStringLiteral("showDash")).toBool(), true);
        QCOMPARE(cells.at(11).toMap().value(QStringLiteral("showDash")).toBool(), false);
        QCOMPARE(cells.at(1).toMap().value(QStringLiteral("amount")).toDouble(), 30.0);

        // Income keeps the anchor.
        one.pickMonth(202602);
        QTRY_VERIFY(!one.loading());
        QCOMPARE(one.total(), 40.0);
        // Switching to income keeps the picked month and reloads; home has no income in that
        // month, so the total is 0 and the ranking is empty.
        one.setKind(QStringLiteral("income"));
        QCOMPARE(one.periodText(), QStringLiteral("2026.02"));
        QTRY_VERIFY(!one.loading());
        QCOMPARE(one.total(), 0.0);
        QCOMPARE(one.ranking()->count(), 0);

        // A new range type starts at the current period.
        one.setRangeType(QStringLiteral("week"));
        QCOMPARE(one.periodText(), QStringLiteral("03.09-03.15"));
        QVERIFY(one.thisWeek());
        QVERIFY(!one.canStepForward());
        QTRY_VERIFY(!one.loading());
        QCOMPARE(one.total(), 1000.0);
        QCOMPARE(one.compareHintKey(), QStringLiteral("accountingCompareWeek"));
        QCOMPARE(one.weekColumns().size(), 7);
        QCOMPARE(one.weekColumns().at(2).toMap().value(QStringLiteral("today")).toBool(), true);
        one.stepAnchor(1); // refused in the current week
        QCOMPARE(one.periodText(), QStringLiteral("03.09-03.15"));
        one.stepAnchor(-1);
        QCOMPARE(one.periodText(), QStringLiteral("03.02-03.08"));
        QTRY_VERIFY(!one.loading());

        // All books (the route without a map, or a book id that is no number).
        AccountingStatsModel all;
        // A text id is no number, so this model reads all books: expenses of 30 + 30 + 500 = 560
        // over 3 bills this month.
        all.setAccountBookId(QStringLiteral("1"));
        all.load();
        QTRY_VERIFY(!all.loading());
        QCOMPARE(all.total(), 560.0);
        QCOMPARE(all.billCount(), 3);
        all.setRangeType(QStringLiteral("year"));
        QTRY_VERIFY(!all.loading());
        QCOMPARE(all.values().size(), 12);
        // In the year view index 2 is March with 560 and index 1 is February with 40; the calendar
        // cells stay empty.
        QCOMPARE(all.values().at(2), 560.0);
        QCOMPARE(all.values().at(1), 40.0);
        QVERIFY(all.calendarCells().isEmpty());
        all.pickYear(2025);
        QTRY_VERIFY(!all.loading());
        QCOMPARE(all.total(), 0.0);
        // The picker lists years from 2000 up to the current year.
        QCOMPARE(all.pickerYears().first(), QStringLiteral("2000"));
        QCOMPARE(all.pickerYears().last(), QStringLiteral("2026"));
    }

    void theNewestSelectionWins()
    {
        test::TempDatabase temp;
        AccountingStatsModel stats;
        // load and two range changes start reads in a row, and only the answer for the last
        // selection may be kept.
        stats.load();
        stats.setRangeType(QStringLiteral("year"));
        stats.setRangeType(QStringLiteral("week"));
        QTRY_VERIFY(!stats.loading());
        // Every older read has ended and its answer has come back.
        readThreadPool().waitForDone();
        // Gives the queued replies from the pool a chance to be delivered before the state is
        // read.
        QVERIFY(test::waitForQueuedEvents(3));
        QCOMPARE(stats.values().size(), 7);
        // Seven values and the week hint show that the older year answer did not overwrite the
        // week answer.
        QCOMPARE(stats.compareHintKey(), QStringLiteral("accountingCompareWeek"));
        // A reply that reaches a deleted model must not write anything to the startup log.
        const QString logBefore = StartupLog::text();
        // The model is deleted while its read is still running.
        auto *gone = new AccountingStatsModel;
        gone->load();
        delete gone;
        // Its answer finds nobody and is dropped; the screen that stays keeps its rows.
        readThreadPool().waitForDone();
        QVERIFY(test::waitForQueuedEvents(3));
        QCOMPARE(stats.values().size(), 7);
        QCOMPARE(StartupLog::text(), logBefore);
    }

    // With an empty database and no books, loading must end without failure, a total of 0 and no
    // arrow.
    void noBooksReadsWithoutAFilter()
    {
        test::TempDatabase temp;
        AccountingStatsModel stats;
        stats.load();
        QTRY_VERIFY(!stats.loading());
        QVERIFY(!stats.failed());
        QCOMPARE(stats.total(), 0.0);
        QCOMPARE(stats.comparisonArrow(), QString());
    }
};

// A full application main rather than the GUI-less one, since the font database and text painting
// need a GUI application.
QTEST_MAIN(TestAccountingStats)
#include "tst_accounting_stats_screen.moc"
