/*
 * Checks PeriodTableModel, the list model behind a period-by-period balance schedule, both as a
 * static layout function and as a live model. The static layoutFor maps an available width and the
 * table or plan choice to a map of fonts, paddings and column widths. A model instance then widens
 * those columns to fit the texts its own rows produce once records, width and text scale are set.
 * Other slots read rows through their roles to check signed and bold amount texts, the ordered set
 * of ticked periods with its completedChanged reports, and the value shapes setRecordsValue
 * accepts.
 */
#include "ui/controls/period_table_model.h"

#include <QAbstractItemModelTester>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QSignalSpy>
#include <QTest>

using namespace tarnu;

namespace {

// Builds `count` periods from an opening 1,000: each period earns 1% of its opening balance, and
// even periods add 100, which also raises the running principal. Traced: period 1 opens at 1,000,
// earns 10 and closes at 1,010 with principal 1,000; period 2 opens at 1,010, earns 10.1, adds 100
// and closes at 1,120.1 with principal 1,100.
QList<PeriodRecord> schedule(int count)
{
    QList<PeriodRecord> rows;
    double balance = 1000;
    double principal = 1000;
    for (int i = 1; i <= count; ++i) {
        const double interest = balance * 0.01;
        const double contribution = i % 2 == 0 ? 100 : 0;
        principal += contribution;
        // Fields in record order: period, start balance, contribution, interest, end balance,
        // total principal. The end is taken before `balance` advances, so each row's end equals
        // the next row's start.
        rows.append({i, balance, contribution, interest, balance + interest + contribution, principal});
        balance += interest + contribution;
    }
    return rows;
}

// A schedule whose amounts run up to about `top`.
QList<PeriodRecord> growing(double top)
{
    QList<PeriodRecord> rows;
    const int count = 30;
    for (int i = 1; i <= count; ++i) {
        // Closing amounts climb linearly, so the last of the 30 rows closes at exactly `top` and
        // carries the widest texts. With principal at 60% of the close, cumulative interest
        // reaches 40% of `top`.
        const double end = top * i / count;
        rows.append({i, end * 0.9, top / 50, end * 0.05, end, end * 0.6});
    }
    return rows;
}

// Reads a variant list, such as the layout's columns, as plain doubles so whole lists can be
// summed or compared.
QList<double> doubles(const QVariant &value)
{
    QList<double> list;
    for (const auto &v : value.toList())
        list.append(v.toDouble());
    return list;
}

// Builds the list of period numbers in the given order, the shape completedChanged carries and
// completedPeriods() returns.
QVariantList periods(std::initializer_list<qint64> list)
{
    QVariantList values;
    for (const qint64 p : list)
        values.append(p);
    return values;
}

} // namespace

// Each slot builds its own model, so nothing carries between tests; each data-driven slot has a
// _data slot whose columns QFETCH reads by name.
class TestPeriodTable : public QObject
{
    Q_OBJECT

private slots:
    // Rows sit on both sides of each width step, pinning every step to one pixel: the table
    // changes fonts at 390 and 460 and turns flexible at 760, the plan at 430, 500 and 800. Below
    // the flexible step the content width stays fixed at 716 or 736 whatever the width; from the
    // step on it equals the width.
    void layoutByWidth_data()
    {
        QTest::addColumn<bool>("plan");
        QTest::addColumn<double>("width");
        QTest::addColumn<bool>("flexible");
        QTest::addColumn<double>("headerFont");
        QTest::addColumn<double>("cellFont");
        QTest::addColumn<int>("badge");
        QTest::addColumn<int>("cellPaddingV");
        QTest::addColumn<int>("headerPaddingV");
        QTest::addColumn<int>("paddingH");
        QTest::addColumn<double>("contentWidth");
        QTest::newRow("table 389") << false << 389.0 << false << 11.5 << 11.0 << 24 << 8 << 10 << 8 << 716.0;
        QTest::newRow("table 390") << false << 390.0 << false << 12.5 << 12.0 << 26 << 9 << 12 << 8 << 716.0;
        QTest::newRow("table 459") << false << 459.0 << false << 12.5 << 12.0 << 26 << 9 << 12 << 8 << 716.0;
        QTest::newRow("table 460") << false << 460.0 << false << 13.5 << 13.0 << 28 << 11 << 12 << 8 << 716.0;
        QTest::newRow("table 759") << false << 759.0 << false << 13.5 << 13.0 << 28 << 11 << 12 << 8 << 716.0;
        QTest::newRow("table 760") << false << 760.0 << true << 13.5 << 13.0 << 28 << 11 << 12 << 10 << 760.0;
        QTest::newRow("plan 429") << true << 429.0 << false << 11.0 << 10.5 << 22 << 7 << 9 << 6 << 736.0;
        QTest::newRow("plan 430") << true << 430.0 << false << 12.0 << 11.5 << 24 << 8 << 11 << 6 << 736.0;
        QTest::newRow("plan 499") << true << 499.0 << false << 12.0 << 11.5 << 24 << 8 << 11 << 6 << 736.0;
        QTest::newRow("plan 500") << true << 500.0 << false << 13.0 << 12.5 << 26 << 10 << 11 << 6 << 736.0;
        QTest::newRow("plan 799") << true << 799.0 << false << 13.0 << 12.5 << 26 << 10 << 11 << 6 << 736.0;
        QTest::newRow("plan 800") << true << 800.0 << true << 13.0 << 12.5 << 26 << 10 << 11 << 8 << 800.0;
    }
    void layoutByWidth()
    {
        QFETCH(bool, plan);
        QFETCH(double, width);
        QFETCH(bool, flexible);
        QFETCH(double, headerFont);
        QFETCH(double, cellFont);
        QFETCH(int, badge);
        QFETCH(int, cellPaddingV);
        QFETCH(int, headerPaddingV);
        QFETCH(int, paddingH);
        QFETCH(double, contentWidth);
        // layoutFor depends only on width and plan, so no model or records are needed here.
        const QVariantMap layout = PeriodTableModel::layoutFor(width, plan);
        QCOMPARE(layout.value("flexible").toBool(), flexible);
        QCOMPARE(layout.value("headerFont").toDouble(), headerFont);
        QCOMPARE(layout.value("cellFont").toDouble(), cellFont);
        QCOMPARE(layout.value("badge").toInt(), badge);
        QCOMPARE(layout.value("cellPaddingV").toInt(), cellPaddingV);
        QCOMPARE(layout.value("headerPaddingV").toInt(), headerPaddingV);
        QCOMPARE(layout.value("paddingH").toInt(), paddingH);
        QCOMPARE(layout.value("contentWidth").toDouble(), contentWidth);
        // Side padding is dropped once the columns stretch to the width; otherwise it is 8 or 12,
        // so a fixed table spans 716 + 2 × 12 = 740 and a fixed plan 736 + 2 × 8 = 752.
        QCOMPARE(layout.value("sidePadding").toDouble(), flexible ? 0.0 : plan ? 8.0 : 12.0);

        // The columns fill the content width, the plan table's done column first.
        const QVariantList columns = layout.value("columns").toList();
        QCOMPARE(columns.size(), plan ? 8 : 7);
        double sum = 0;
        for (const auto &column : columns)
            sum += column.toDouble();
        // A tolerance rather than exact equality, since double widths need not add up bit for bit.
        QVERIFY(qAbs(sum - contentWidth) < 1e-9);
        if (plan)
            QCOMPARE(columns.first().toDouble(), 48.0);
        if (!flexible)
            QCOMPARE(columns.at(plan ? 1 : 0).toDouble(), plan ? 52.0 : 56.0);
        else if (!plan)
            QVERIFY(qAbs(columns.first().toDouble() - width * 1.0 / 12.3) < 1e-9);
    }

    // Every column is at least as wide as its widest text at the text scale; the
    // standard column widths stay where the texts fit; flexible columns give up their spare
    // room first and scroll only when the texts need more than the width.
    void columnsFitTheirWidestTexts_data()
    {
        QTest::addColumn<bool>("plan");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("top");
        QTest::addColumn<bool>("grows");
        QTest::addColumn<bool>("flexible");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("table, narrow, small amounts") << false << 540.0 << 1.0 << 5000.0 << false << false << true;
        QTest::newRow("table, narrow, millions, largest") << false << 540.0 << 1.15 << 3.2e6 << true << false << true;
        QTest::newRow("table, narrow, billions") << false << 380.0 << 1.0 << 4.5e9 << true << false << true;
        // 752 is just below the flexible step, where the fixed 740 fits; the wider texts are
        // absorbed without passing the width.
        QTest::newRow("table, a little short, largest") << false << 752.0 << 1.15 << 1.0e6 << true << false << false;
        QTest::newRow("table, flexible, millions, largest") << false << 820.0 << 1.15 << 3.2e6 << true << true << false;
        // At 760 layoutFor alone is flexible, but billions at scale 1.15 do not fit, so the model
        // falls back to the fixed, scrolling layout; the plan row at 800 checks the same for the
        // plan.
        QTest::newRow("table, flexible, billions, largest") << false << 760.0 << 1.15 << 4.5e9 << true << false << true;
        QTest::newRow("plan, narrow, small amounts") << true << 540.0 << 1.0 << 5000.0 << false << false << true;
        QTest::newRow("plan, narrow, millions, largest") << true << 540.0 << 1.15 << 3.2e6 << true << false << true;
        QTest::newRow("plan, flexible, millions, largest") << true << 820.0 << 1.15 << 3.2e6 << true << true << false;
        QTest::newRow("plan, flexible, billions, largest") << true << 800.0 << 1.15 << 4.5e9 << true << false << true;
    }
    void columnsFitTheirWidestTexts()
    {
        QFETCH(bool, plan);
        QFETCH(double, width);
        QFETCH(double, scale);
        QFETCH(double, top);
        QFETCH(bool, grows);
        QFETCH(bool, flexible);
        QFETCH(bool, scrolls);

        PeriodTableModel model;
        model.setCheckable(plan);
        model.setShowSigns(true);
        model.setRecords(growing(top));
        // The spy is attached after setRecords, so only the width and scale changes are counted.
        QSignalSpy changed(&model, &PeriodTableModel::layoutChanged);
        model.setAvailableWidth(width);
        model.setTextScale(scale);
        // A setting that stays as it was tells nobody.
        QCOMPARE(changed.count(), scale == 1.0 ? 1 : 2);
        const QVariantMap layout = model.layout();
        const QVariantMap base = PeriodTableModel::layoutFor(width, plan);
        QCOMPARE(layout.value("flexible").toBool(), flexible);

        // The widest text of each column, found from every row's own text.
        const int first = plan ? 1 : 0;
        const QList<int> roles{PeriodTableModel::StartBalanceRole,   PeriodTableModel::ContributionRole,
                               PeriodTableModel::InterestRole,       PeriodTableModel::CumulativeInterestRole,
                               PeriodTableModel::TotalPrincipalRole, PeriodTableModel::EndBalanceRole};
        QFont font(PeriodTableModel::monoFamily());
        // Texts are measured bold at the rounded, scaled pixel size, e.g. a cell font of 13 at
        // scale 1.15 gives 14.95, rounded to 15 px.
        font.setPixelSize(qRound(layout.value("cellFont").toDouble() * scale));
        font.setBold(true);
        const QFontMetricsF metrics(font);
        const double paddingH = layout.value("paddingH").toDouble();
        const QList<double> columns = doubles(layout.value("columns"));
        double sum = 0;
        for (const double c : columns)
            sum += c;
        QVERIFY(qAbs(sum - layout.value("contentWidth").toDouble()) < 1e-6);
        if (flexible)
            QVERIFY(qAbs(sum - width) < 1e-6);
        // Role c is drawn in column first + 1 + c, past the done column of a plan and the column
        // at `first`.
        for (int c = 0; c < roles.size(); ++c) {
            double widest = 0;
            for (int row = 0; row < model.rowCount(); ++row)
                widest = std::max(widest, metrics.horizontalAdvance(model.index(row).data(roles.at(c)).toString()));
            QVERIFY2(
                columns.at(first + 1 + c) >= widest + 2 * paddingH,
                qPrintable(QStringLiteral("column %1: %2 < %3").arg(c).arg(columns.at(first + 1 + c)).arg(widest)));
        }
        // A table that scrolls keeps the narrow layout's widths as its least, and
        // every table not flexible its end padding.
        if (!flexible) {
            QCOMPARE(layout.value("sidePadding").toDouble(), plan ? 8.0 : 12.0);
            // Columns give up their spare room before the table scrolls, and not when
            // it scrolls anyway.
            const bool scrolled = sum + 2 * layout.value("sidePadding").toDouble() > width + 1e-6;
            QCOMPARE(scrolled, scrolls);
            QVERIFY(!scrolled || columns.at(first) >= (plan ? 52.0 : 56.0));
            // A table that scrolls never narrows a column below layoutFor's width.
            for (int c = 0; scrolled && c < roles.size(); ++c)
                QVERIFY(columns.at(first + 1 + c) >= doubles(base.value("columns")).at(first + 1 + c));
        }
        // Columns differ from layoutFor exactly when some text needed more room.
        QCOMPARE(columns != doubles(base.value("columns")), grows);
        if (!grows) {
            QVariantMap expected = base;
            // Apart from the columns, the model's layout adds only badgeWidth, which equals the
            // badge size when nothing grows.
            expected.insert("badgeWidth", base.value("badge"));
            QCOMPARE(layout, expected);
        }
    }

    // With signs on, or in a plan, a zero contribution shows as a plain dash, a positive one gets
    // a plus and bold, and interest is signed and bold even at zero. With neither, amounts carry
    // no sign and are never bold.
    void signedTexts_data()
    {
        QTest::addColumn<double>("contribution");
        QTest::addColumn<double>("interest");
        QTest::addColumn<bool>("signs");
        QTest::addColumn<bool>("plan");
        QTest::addColumn<QString>("contributionText");
        QTest::addColumn<bool>("contributionBold");
        QTest::addColumn<QString>("interestText");
        QTest::addColumn<bool>("interestBold");
        QTest::newRow("signs, no contribution") << 0.0 << 12.5 << true << false << "-" << false << "+12.50" << true;
        QTest::newRow("no signs, no contribution")
            << 0.0 << 12.5 << false << false << "0.00" << false << "12.50" << false;
        QTest::newRow("signs, contribution")
            << 1200.0 << 0.0 << true << false << "+1,200.00" << true << "+0.00" << true;
        QTest::newRow("signs, negative contribution")
            << -5.0 << 1.0 << true << false << "-5.00" << false << "+1.00" << true;
        QTest::newRow("plan, no contribution") << 0.0 << 3.0 << false << true << "-" << false << "+3.00" << true;
        QTest::newRow("plan, contribution") << 100.0 << 3.0 << false << true << "+100.00" << true << "+3.00" << true;
        QTest::newRow("plan, negative contribution")
            << -5.0 << 3.0 << false << true << "+-5.00" << false << "+3.00" << true;
    }
    void signedTexts()
    {
        QFETCH(double, contribution);
        QFETCH(double, interest);
        QFETCH(bool, signs);
        QFETCH(bool, plan);
        QFETCH(QString, contributionText);
        QFETCH(bool, contributionBold);
        QFETCH(QString, interestText);
        QFETCH(bool, interestBold);

        PeriodTableModel model;
        model.setShowSigns(signs);
        model.setCheckable(plan);
        // One record: period 1, opening 1,000, closing 1,250, principal 1,200; only contribution
        // and interest vary by row.
        model.setRecords({{1, 1000, contribution, interest, 1250, 1200}});
        const QModelIndex row = model.index(0);
        QCOMPARE(row.data(PeriodTableModel::ContributionRole).toString(), contributionText);
        QCOMPARE(row.data(PeriodTableModel::ContributionBoldRole).toBool(), contributionBold);
        QCOMPARE(row.data(PeriodTableModel::InterestRole).toString(), interestText);
        QCOMPARE(row.data(PeriodTableModel::InterestBoldRole).toBool(), interestBold);
        // Cumulative interest is closing balance minus cumulative principal.
        QCOMPARE(row.data(PeriodTableModel::CumulativeInterestRole).toString(), QStringLiteral("50.00"));
        // Amounts show two decimals with comma grouping whatever the sign setting; the period
        // shows as a plain number.
        QCOMPARE(row.data(PeriodTableModel::EndBalanceRole).toString(), QStringLiteral("1,250.00"));
        QCOMPARE(row.data(PeriodTableModel::PeriodRole).toString(), QStringLiteral("1"));
    }

    // The table keeps its own ordered set: a tick changes it at once and reports a
    // copy; only a new assignment replaces it.
    void ticksInOrder()
    {
        PeriodTableModel model;
        // The tester checks the model's consistency on every change the test makes.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setCheckable(true);
        model.setRecords(schedule(5));
        // The spies are attached after this assignment, so it is not counted.
        model.setCompletedPeriods({});
        QSignalSpy reports(&model, &PeriodTableModel::completedChanged);
        QSignalSpy rowsChanged(&model, &QAbstractItemModel::dataChanged);

        model.togglePeriod(3);
        // toggleRow takes a row index, and row 0 holds period 1 because schedule numbers periods
        // from 1; the report appends 1 after 3 rather than sorting.
        model.toggleRow(0);
        QCOMPARE(reports.count(), 2);
        QCOMPARE(reports.at(0).at(0).toList(), periods({3}));
        QCOMPARE(reports.at(1).at(0).toList(), periods({3, 1}));
        // Only the ticked row is redrawn.
        QCOMPARE(rowsChanged.count(), 2);
        // Period 3 lives in row 2, the row of the first dataChanged.
        QCOMPARE(rowsChanged.at(0).at(0).value<QModelIndex>().row(), 2);
        QVERIFY(model.index(2).data(PeriodTableModel::DoneRole).toBool());
        QVERIFY(!model.index(1).data(PeriodTableModel::DoneRole).toBool());

        model.togglePeriod(3);
        // A second tick of the same period removes it and keeps the order of the rest.
        QCOMPARE(reports.last().at(0).toList(), periods({1}));

        // A new set from the screen replaces the copy.
        model.setCompletedPeriods(periods({2, 4, 4}));
        // Duplicates in an assigned list are dropped, keeping first occurrences in order.
        QCOMPARE(model.completedPeriods(), periods({2, 4}));
        QVERIFY(model.index(3).data(PeriodTableModel::DoneRole).toBool());
        QVERIFY(!model.index(0).data(PeriodTableModel::DoneRole).toBool());

        // A tick of a period the schedule lacks (an imported plan) still counts.
        model.togglePeriod(99);
        // A new period is appended to the end of the kept order.
        QCOMPARE(model.completedPeriods(), periods({2, 4, 99}));
    }

    // The same three-row schedule comes in each shape setRecordsValue is given here: a
    // QList<PeriodRecord>, a list of PeriodRecord gadgets and a list of maps keyed by field name.
    void recordsFromQml_data()
    {
        QTest::addColumn<QVariant>("value");
        const auto rows = schedule(3);
        QVariantList gadgets;
        QVariantList maps;
        for (const auto &row : rows) {
            gadgets.append(QVariant::fromValue(row));
            maps.append(QVariantMap{{"period", row.period},
                                    {"startBalance", row.startBalance},
                                    {"contribution", row.contribution},
                                    {"interest", row.interest},
                                    {"endBalance", row.endBalance},
                                    {"totalPrincipal", row.totalPrincipal}});
        }
        QTest::newRow("list") << QVariant::fromValue(rows);
        QTest::newRow("gadgets") << QVariant(gadgets);
        QTest::newRow("maps") << QVariant(maps);
    }
    void recordsFromQml()
    {
        QFETCH(QVariant, value);
        PeriodTableModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setRecordsValue(value);
        // Each shape must yield records equal field by field to schedule(3).
        QCOMPARE(model.records(), schedule(3));
        // A null variant clears the model rather than being ignored.
        model.setRecordsValue(QVariant());
        QCOMPARE(model.count(), 0);
    }

    void cellsUseAFixedPitchFace()
    {
        const QString family = PeriodTableModel::monoFamily();
        QVERIFY(!family.isEmpty());
        // QFontInfo reports the face actually resolved, so the check fails if the named family
        // falls back to a proportional one.
        QVERIFY2(QFontInfo(QFont(family)).fixedPitch(), qPrintable(family));
    }
};

// QTEST_MAIN provides a GUI application, which font metrics and QFontInfo need.
QTEST_MAIN(TestPeriodTable)
#include "tst_period_table.moc"
