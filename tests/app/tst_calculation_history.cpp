/*
 * Runs the compound-interest calculator model and the history list model against a temporary
 * database. It checks which inputs give a result and which are refused, and that each result is
 * saved as one history record carrying the fixed clock's time. It also checks that the list reads,
 * refreshes, deletes and clears those records. Each test builds its TempDatabase, and where
 * timestamps matter a ScopedClock, before any model, so the models write into that database at
 * that time. The list model loads asynchronously, so tests wait on its loaded signal or poll with
 * QTRY before checking rows.
 */
#include "app/pages/decision/compound_calculator_model.h"
#include "app/pages/decision/history_list_model.h"
#include "core/clock.h"
#include "domain/history/history_service.h"
#include "support/temp_database.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace tarnu;

namespace {

// Packs the seven form inputs into an InvestmentParams wrapped in a QVariant, the form calculate
// takes them in and the form a saved record's params() is compared against.
QVariant paramsOf(double initial, double contribution, double rate, double target, bool contributionMonthly,
                  bool rateMonthly, bool targetWan)
{
    InvestmentParams params;
    params.initialAmount = initial;
    params.contribution = contribution;
    params.rate = rate;
    params.targetAmount = target;
    params.contributionIsMonthly = contributionMonthly;
    params.rateIsMonthly = rateMonthly;
    params.targetIsWan = targetWan;
    return QVariant::fromValue(params);
}

// 2025-03-04 09:05 in Asia/Shanghai.
constexpr qint64 marchFourth = 1741050300000;

} // namespace

// The compound-interest calculator's model and the history list over a real database.
class TestCalculationHistory : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the form, the form's own validity verdict and the expected refusal key. For a
    // result, it also gives the period count and whether the result is shown monthly.
    void calculatorOutcomes_data()
    {
        QTest::addColumn<QVariant>("params");
        QTest::addColumn<bool>("formValid");
        QTest::addColumn<QString>("refusal"); // empty: a result
        QTest::addColumn<qint64>("periods");
        QTest::addColumn<bool>("monthly");

        QTest::newRow("already at the target: 0 periods")
            << paramsOf(20000, 0, 5, 10000, false, false, false) << true << "" << qint64(0) << false;
        // With no initial amount and rate 0, 1000 per period reaches 30000 in exactly 30 periods;
        // the 24000 and 11000 rows below follow the same count.
        QTest::newRow("monthly, 30 periods")
            << paramsOf(0, 1000, 0, 30000, true, true, false) << true << "" << qint64(30) << true;
        QTest::newRow("monthly, 24 periods")
            << paramsOf(0, 1000, 0, 24000, true, true, false) << true << "" << qint64(24) << true;
        QTest::newRow("monthly, 11 periods")
            << paramsOf(0, 1000, 0, 11000, true, true, false) << true << "" << qint64(11) << true;
        // 10000 per period at rate 0 reaches 50000 after 5 periods; with both monthly flags false
        // the result is not shown monthly.
        QTest::newRow("rate 0, contributions alone")
            << paramsOf(0, 10000, 0, 50000, false, false, false) << true << "" << qint64(5) << false;
        // Nothing moves 1000 toward 5000, so a valid form is still refused, with its own key.
        QTest::newRow("no rate, no contribution") << paramsOf(1000, 0, 0, 5000, false, false, false) << true
                                                  << "toastNoRateNoContribution" << qint64(0) << false;
        // formValid false is the form's verdict passed beside the params; it refuses even though
        // the params themselves are filled.
        QTest::newRow("form incomplete") << paramsOf(0, 0, 5, 0, false, false, false) << false << "toastInvalidParams"
                                         << qint64(0) << false;
        // A null QVariant means no form at all and is refused with the same key as an incomplete
        // form, even with formValid true.
        QTest::newRow("no form") << QVariant() << true << "toastInvalidParams" << qint64(0) << false;
        // 1 growing at 0.001 per period with no contributions needs far more than 1,200 periods to
        // reach 100, so calculate refuses instead of building the table.
        QTest::newRow("beyond 1,200 periods")
            << paramsOf(1, 0, 0.001, 100, false, true, false) << true << "toastParamsInvalid" << qint64(0) << false;
    }

    void calculatorOutcomes()
    {
        QFETCH(QVariant, params);
        QFETCH(bool, formValid);
        QFETCH(QString, refusal);
        QFETCH(qint64, periods);
        QFETCH(bool, monthly);
        // Database and clock come first so the model built next saves into this database with the
        // fixed timestamp.
        test::TempDatabase temp;
        const ScopedClock clock(marchFourth);
        CompoundCalculatorModel model;
        // The spy is read right after calculate with no waiting, so a refusal must be emitted
        // during the call itself.
        QSignalSpy refused(&model, &CompoundCalculatorModel::refused);
        model.calculate(params, formValid);
        // Reads the stored history through the service, so the checks see what calculate wrote
        // rather than what the model holds.
        const auto saved = HistoryService().loadHistory();
        if (!refusal.isEmpty()) {
            QCOMPARE(refused.size(), 1);
            QCOMPARE(refused.at(0).at(0).toString(), refusal);
            QVERIFY(!model.hasResult());
            // A refused calculation writes no history record.
            QVERIFY(saved.isEmpty());
            return;
        }
        QCOMPARE(refused.size(), 0);
        QVERIFY(model.hasResult());
        QCOMPARE(model.periodsNeeded(), periods);
        // periodCount is the table's row count and matches periodsNeeded on every accepted row, 0
        // included.
        QCOMPARE(model.periodCount(), int(periods));
        QCOMPARE(model.monthly(), monthly);
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved.first().timestamp, marchFourth);
        QCOMPARE(saved.first().periodsNeeded, periods);
        // The stored record rebuilds params equal to the ones entered.
        QCOMPARE(saved.first().params(), params.value<InvestmentParams>());
        // One period record per needed period, none when the target was already reached.
        QCOMPARE(saved.first().periodRecords.size(), periods);
    }

    // Checks that the display state survives a refused calculate and is recomputed by an accepted
    // one.
    void calculatorKeepsTheShownUnitsAndSavesTheTargetAsEntered()
    {
        test::TempDatabase temp;
        const ScopedClock clock(marchFourth);
        CompoundCalculatorModel model;
        // Target 100 with targetIsWan set: the record keeps the 100 as typed together with the
        // flag.
        model.calculate(paramsOf(100000, 5000, 0.5, 100, true, true, true), true);
        QVERIFY(model.hasResult());
        QVERIFY(model.monthly());
        const auto saved = HistoryService().loadHistory();
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved.first().targetAmount, 100.0);
        QVERIFY(saved.first().targetIsWan);
        // The principal total shown equals the one stored in the record.
        QCOMPARE(model.totalPrincipal(), saved.first().totalPrincipal);
        model.setTableOpen(true);
        // A refused calculation keeps the result, its units and the open table.
        model.calculate(paramsOf(0, 0, 5, 0, false, false, false), false);
        // The refused call below has formValid false, so nothing is recomputed and the monthly
        // display stays.
        QVERIFY(model.monthly());
        QVERIFY(model.tableOpen());
        // A new result closes the table; Reset empties everything.
        model.calculate(paramsOf(1000, 100, 5, 2000, false, false, false), true);
        // Both monthly flags false make the new result not monthly, and the table opened above is
        // closed.
        QVERIFY(!model.monthly());
        QVERIFY(!model.tableOpen());
        model.reset();
        QVERIFY(!model.hasResult());
        QCOMPARE(model.periodCount(), 0);
    }

    void aFailedSaveStillShowsTheResult()
    {
        test::TempDatabase temp;
        // Without the table the save fails but the calculation does not: saveFailed fires once
        // during calculate and the result is still shown.
        temp.db().execute(QStringLiteral("DROP TABLE history_records"));
        CompoundCalculatorModel model;
        QSignalSpy failed(&model, &CompoundCalculatorModel::saveFailed);
        model.calculate(paramsOf(0, 1000, 0, 11000, true, true, false), true);
        QCOMPARE(failed.size(), 1);
        QVERIFY(model.hasResult());
        QCOMPARE(model.periodsNeeded(), qint64(11));
    }

    void historyListsDeletesAndClears()
    {
        test::TempDatabase temp;
        {
            const ScopedClock first(marchFourth);
            // Each model is a temporary; its calculate has already saved the record before the
            // model goes away.
            CompoundCalculatorModel().calculate(paramsOf(100000, 5000, 0.5, 100, true, true, true), true);
        }
        {
            // 60000 ms later, so this record is the newest and comes first in the list.
            const ScopedClock second(marchFourth + 60000);
            CompoundCalculatorModel().calculate(paramsOf(20000, 0, 5, 10000, false, false, false), true);
        }
        HistoryListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // A new list model reports loading before load has been called.
        QVERIFY(model.loading());
        QSignalSpy loaded(&model, &HistoryListModel::loaded);
        model.load();
        // load returns before reading; loaded arrives later from the event loop.
        QVERIFY(loaded.wait());
        QVERIFY(!model.loading());
        QCOMPARE(model.count(), 2);
        // Newest first, with the card texts.
        const QModelIndex newest = model.index(0);
        // The newest record's time text is one minute after the other record's.
        QCOMPARE(model.data(newest, HistoryListModel::DateTextRole).toString(), QStringLiteral("2025-03-04 09:06"));
        // Its initial 20000 already exceeds the 10000 target, so 0 periods.
        QCOMPARE(model.data(newest, HistoryListModel::PeriodsRole).toLongLong(), qint64(0));
        const QModelIndex wan = model.index(1);
        // The target text is the 100 as entered, and the rate 0.5 gets two decimals and a percent
        // sign.
        QCOMPARE(model.data(wan, HistoryListModel::TargetTextRole).toString(), QStringLiteral("100"));
        QCOMPARE(model.data(wan, HistoryListModel::RateTextRole).toString(), QStringLiteral("0.50%"));
        QCOMPARE(model.data(wan, HistoryListModel::InitialTextRole).toString(), QStringLiteral("10.00万"));
        // planSeed packages a record for a new plan: its params with the target as entered, and a
        // name ending in the record's time text.
        const QVariantMap seed = model.planSeed(1);
        const auto params = seed.value(QStringLiteral("initialParams")).value<InvestmentParams>();
        QCOMPARE(params.targetAmount, 100.0);
        QVERIFY(params.targetIsWan);
        QVERIFY(seed.value(QStringLiteral("initialName")).toString().endsWith(QStringLiteral("2025-03-04 09:05")));
        QCOMPARE(model.recordAt(0).value<HistoryRecord>().timestamp, marchFourth + 60000);

        // A refresh serves the list already read: the database is not asked.
        temp.db().execute(QStringLiteral("ALTER TABLE history_records RENAME TO kept"));
        // With the table renamed any real read would fail, so a second load that still shows two
        // rows and no error proves it served the list already read.
        model.load();
        // The second loaded may already have fired during load, and been counted, or may come
        // later; either passes.
        QVERIFY(loaded.size() == 2 || loaded.wait());
        QVERIFY(!model.error());
        QCOMPARE(model.count(), 2);

        // A delete that fails keeps the list and says so.
        QSignalSpy failed(&model, &HistoryListModel::writeFailed);
        // The delete fails while the table is renamed: writeFailed fires with actionFailed and the
        // rows stay.
        model.deleteRecord(marchFourth);
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("actionFailed"));
        QCOMPARE(model.count(), 2);
        // Restores the table so the next delete can succeed.
        temp.db().execute(QStringLiteral("ALTER TABLE kept RENAME TO history_records"));

        model.deleteRecord(marchFourth);
        // The row disappears after the write completes, so the count is polled.
        QTRY_COMPARE(model.count(), 1);
        QSignalSpy cleared(&model, &HistoryListModel::cleared);
        model.clearAll();
        // cleared fires during clearAll; the rows go afterwards.
        QCOMPARE(cleared.size(), 1);
        QTRY_COMPARE(model.count(), 0);
        QVERIFY(!model.error());
    }

    void aFailedLoadShowsTheErrorUntilARetryWorks()
    {
        test::TempDatabase temp;
        temp.db().execute(QStringLiteral("ALTER TABLE history_records RENAME TO kept"));
        HistoryListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy loaded(&model, &HistoryListModel::loaded);
        model.load();
        // loaded fires even when the read fails, ending loading and setting error.
        QVERIFY(loaded.wait());
        QVERIFY(!model.loading());
        QVERIFY(model.error());
        temp.db().execute(QStringLiteral("ALTER TABLE kept RENAME TO history_records"));
        // A retry after the table is restored clears the error; the table is empty since no
        // calculation ran in this test.
        model.load();
        QVERIFY(loaded.wait());
        QVERIFY(!model.error());
        QCOMPARE(model.count(), 0);
    }
};

QTEST_GUILESS_MAIN(TestCalculationHistory)
#include "tst_calculation_history.moc"
