/*
 * Exercises DatePickerModel and TimeWheelModel without a GUI. The date picker is set up with an
 * initial, a first and a last day; the tests check that the selection is clamped into that range,
 * that only in-range days or grid cells can be chosen, that the Monday-first grid, month arrows
 * and year list stay inside it, and that titles follow the locale name passed in. The time wheel
 * folds any hour and minute into a time of day and offers zero-padded labels. ScopedClock fixes
 * the current moment for the one test that relies on today.
 */
#include "core/clock.h"
#include "ui/controls/date_picker_model.h"
#include "ui/controls/time_wheel_model.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QTest>

#include <limits>

using namespace tarnu;

// The date picker's calendar with its first and last days, and the hour:minute wheels.
class TestPickers : public QObject
{
    Q_OBJECT

private slots:
    // An out-of-range initial day moves to the nearest end of the range, and the displayed month
    // follows the selection.
    void initialDayIsKeptInsideTheRange_data()
    {
        QTest::addColumn<QDate>("initial");
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QDate>("last");
        QTest::addColumn<QDate>("selected");
        const QDate first(2025, 3, 5);
        const QDate last(2026, 12, 31);
        QTest::newRow("inside") << QDate(2025, 6, 1) << first << last << QDate(2025, 6, 1);
        QTest::newRow("before-first") << QDate(2024, 1, 1) << first << last << first;
        QTest::newRow("after-last") << QDate(2030, 1, 1) << first << last << last;
        QTest::newRow("on-first") << first << first << last << first;
        QTest::newRow("on-last") << last << first << last << last;
        // A last day before the first is taken as the first: a one-day range.
        QTest::newRow("reversed-range") << QDate(2025, 1, 1) << QDate(2025, 5, 1) << QDate(2025, 4, 1)
                                        << QDate(2025, 5, 1);
    }
    void initialDayIsKeptInsideTheRange()
    {
        QFETCH(QDate, initial);
        QFETCH(QDate, first);
        QFETCH(QDate, last);
        QFETCH(QDate, selected);
        DatePickerModel picker;
        picker.setup(initial, first, last);
        QCOMPARE(picker.selectedDate(), selected);
        QCOMPARE(picker.displayedYear(), selected.year());
        QCOMPARE(picker.displayedMonth(), selected.month());
        QVERIFY(picker.firstDate() <= picker.lastDate());
    }

    // Both ends of the range are inclusive; a refused select returns false and keeps the old
    // selection.
    void onlyDaysOfTheRangeCanBeChosen()
    {
        DatePickerModel picker;
        picker.setup(QDate(2025, 3, 12), QDate(2025, 3, 5), QDate(2025, 4, 20));
        QVERIFY(!picker.select(QDate(2025, 3, 4)));
        QCOMPARE(picker.selectedDate(), QDate(2025, 3, 12));
        QVERIFY(picker.select(QDate(2025, 3, 5)));
        QVERIFY(picker.select(QDate(2025, 4, 20)));
        QVERIFY(!picker.select(QDate(2025, 4, 21)));
        QVERIFY(!picker.select(QDate()));
        // The last accepted select wins.
        QCOMPARE(picker.selectedIso(), QStringLiteral("2025-04-20"));
    }

    void monthGridStartsOnMonday()
    {
        DatePickerModel picker;
        // setToday fixes which cell is flagged as today, apart from the system date.
        picker.setToday(QDate(2025, 3, 12));
        picker.setup(QDate(2025, 3, 12), QDate(2025, 3, 5), QDate(2025, 12, 31));
        // 1 March 2025 is a Saturday: the grid opens on Monday 24 February.
        QCOMPARE(picker.gridStart(), QDate(2025, 2, 24));
        // Cells count from the grid start: index 5 is 1 March, 9 is 5 March, 16 is 12 March and 20
        // is 16 March.
        const QVariantList days = picker.days();
        QCOMPARE(days.size(), DatePickerModel::gridCells);
        const auto cell = [&](int i) { return days.at(i).toMap(); };
        QCOMPARE(cell(4).value(QStringLiteral("day")).toInt(), 0); // 28 February: blank
        QCOMPARE(cell(5).value(QStringLiteral("day")).toInt(), 1);
        QCOMPARE(cell(5).value(QStringLiteral("enabled")).toBool(), false); // before the first day
        QCOMPARE(cell(9).value(QStringLiteral("iso")).toString(), QStringLiteral("2025-03-05"));
        QCOMPARE(cell(9).value(QStringLiteral("enabled")).toBool(), true);
        QCOMPARE(cell(16).value(QStringLiteral("selected")).toBool(), true);
        QCOMPARE(cell(16).value(QStringLiteral("today")).toBool(), true);
        // Cells: blank ones and those before the first day cannot be chosen.
        QVERIFY(!picker.selectCell(4));
        QVERIFY(!picker.selectCell(5));
        // An index past the grid is refused as well.
        QVERIFY(!picker.selectCell(42));
        QVERIFY(picker.selectCell(20));
        QCOMPARE(picker.selectedDate(), QDate(2025, 3, 16));
    }

    void monthArrowsStopAtTheRange()
    {
        DatePickerModel picker;
        picker.setup(QDate(2025, 3, 12), QDate(2025, 3, 5), QDate(2025, 5, 1));
        // The range runs from 5 March to 1 May, so previous does nothing in March and next stops
        // at May.
        QVERIFY(!picker.canGoPrevious());
        QVERIFY(picker.canGoNext());
        picker.previousMonth();
        QCOMPARE(picker.displayedMonth(), 3);
        picker.nextMonth();
        picker.nextMonth();
        QCOMPARE(picker.displayedMonth(), 5);
        QVERIFY(!picker.canGoNext());
        picker.nextMonth();
        QCOMPARE(picker.displayedMonth(), 5);
        QCOMPARE(picker.selectedDate(), QDate(2025, 3, 12)); // browsing does not choose
    }

    void yearListHoldsTheRangesYears()
    {
        DatePickerModel picker;
        picker.setup(QDate(2025, 11, 2), QDate(2024, 6, 1), QDate(2026, 2, 28));
        // One entry for each calendar year the range touches, in order.
        QCOMPARE(picker.years(), QVariantList({2024, 2025, 2026}));
        // A month outside the range of the chosen year shows the nearest one inside it.
        picker.showYear(2026);
        // November 2026 lies past the end on 28 February, so the display moves to February.
        QCOMPARE(picker.displayedYear(), 2026);
        QCOMPARE(picker.displayedMonth(), 2);
        // February 2024 lies before the start on 1 June, so the display moves to June.
        picker.showYear(2024);
        QCOMPARE(picker.displayedMonth(), 6);
        // A year outside the list is ignored and the display stays on 2024.
        picker.showYear(2030);
        QCOMPARE(picker.displayedYear(), 2024);
    }

    void isoTextsAndMissingArguments()
    {
        // The scoped clock sets the current moment to 10:00 on 15 August 2025, so today is known.
        const ScopedClock clock(QDateTime(QDate(2025, 8, 15), QTime(10, 0)).toMSecsSinceEpoch());
        DatePickerModel picker;
        picker.setupIso(QStringLiteral(""), QStringLiteral("2025-01-01"), QStringLiteral("not a date"));
        // No initial day: today; no usable last day: the default far end.
        QCOMPARE(picker.selectedDate(), QDate(2025, 8, 15));
        QVERIFY(picker.lastDate() > QDate(2099, 1, 1));
    }

    void titlesFollowTheLanguage()
    {
        DatePickerModel picker;
        picker.setup(QDate(2025, 3, 3), QDate(2025, 1, 1), QDate(2025, 12, 31));
        // Titles take a locale name per call, so one picker serves either language.
        QCOMPARE(picker.monthTitle(QStringLiteral("zh_CN")), QStringLiteral("2025年3月"));
        QCOMPARE(picker.monthTitle(QStringLiteral("en_US")), QStringLiteral("March 2025"));
        QCOMPARE(picker.selectedTitle(QStringLiteral("zh_CN")), QStringLiteral("3月3日 周一"));
        QCOMPARE(picker.selectedTitle(QStringLiteral("en_US")), QStringLiteral("Mon, Mar 3"));
    }

    // Hour and minute fold into the minutes of one day, wrapping both ways: 23:75 is 24:15, shown
    // as 00:15, and -1:30 is -30 minutes, shown as 23:30.
    void timeIsNormalisedThroughTheMinutesOfTheDay_data()
    {
        QTest::addColumn<int>("hour");
        QTest::addColumn<int>("minute");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << 8 << 5 << QStringLiteral("08:05");
        QTest::newRow("hour-25-is-one") << 25 << 0 << QStringLiteral("01:00");
        QTest::newRow("minute-75") << 10 << 75 << QStringLiteral("11:15");
        QTest::newRow("past-midnight") << 23 << 75 << QStringLiteral("00:15");
        QTest::newRow("negative-hour") << -1 << 30 << QStringLiteral("23:30");
        QTest::newRow("negative-minute") << 0 << -1 << QStringLiteral("23:59");
        // Each part is reduced first, so the largest numbers cannot overflow.
        QTest::newRow("huge") << std::numeric_limits<int>::max() << std::numeric_limits<int>::max()
                              << QStringLiteral("09:07");
        // Traced: INT_MAX hours reduce to 7 and INT_MAX minutes to 127, so the huge row is 7 × 60
        // + 127 = 547 minutes, 09:07; INT_MIN hours leave -8 modulo 24, which wraps to 16:00.
        QTest::newRow("most-negative") << std::numeric_limits<int>::min() << 0 << QStringLiteral("16:00");
    }
    void timeIsNormalisedThroughTheMinutesOfTheDay()
    {
        QFETCH(int, hour);
        QFETCH(int, minute);
        QFETCH(QString, shown);
        TimeWheelModel wheel;
        wheel.setTime(hour, minute);
        QCOMPARE(wheel.text(), shown);
        // Whatever the input, the stored parts land in range.
        QVERIFY(wheel.hour() >= 0 && wheel.hour() <= 23);
        QVERIFY(wheel.minute() >= 0 && wheel.minute() <= 59);
    }

    void wheelsOfferEveryHourAndMinute()
    {
        TimeWheelModel wheel;
        QCOMPARE(wheel.hourLabels().size(), 24);
        QCOMPARE(wheel.hourLabels().first(), QStringLiteral("00"));
        QCOMPARE(wheel.hourLabels().last(), QStringLiteral("23"));
        QCOMPARE(wheel.minuteLabels().size(), 60);
        QCOMPARE(wheel.minuteLabels().last(), QStringLiteral("59"));
        QSignalSpy changed(&wheel, &TimeWheelModel::timeChanged);
        wheel.setHour(7);
        wheel.setMinute(45);
        QCOMPARE(wheel.text(), QStringLiteral("07:45"));
        QCOMPARE(changed.size(), 2);
        // Each setter that changes the time emits timeChanged once; setTime with the current
        // values emits nothing, so the count stays at 2.
        wheel.setTime(7, 45);
        QCOMPARE(changed.size(), 2);
    }
};

// These models need no fonts or windows, so a core application suffices.
QTEST_GUILESS_MAIN(TestPickers)
#include "tst_pickers.moc"
