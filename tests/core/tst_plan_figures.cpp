/*
 * Checks that PlanFigures::ofDonePrefix reports invested amount, earned interest and balance only
 * for the unbroken run of ticked periods that starts at period 1. Each case builds a PlanRecord
 * from a CompoundInterestCalculator schedule, ticks some periods, and compares the figures with
 * the schedule row where that run ends. When no run starts at period 1, the expected figures fall
 * back to the initial amount. Alongside, it checks PlanRecord::completedCount and completionRate,
 * which count every tick whether or not it is part of the run.
 */
#include "core/models/plan_figures.h"
#include "core/utils/compound_interest_calculator.h"

#include <QTest>

using namespace tarnu;

namespace {

// Five yearly periods: 1,000 invested, 100 added a year, 10 % interest.
PlanRecord fivePeriods(const QList<qint64> &done)
{
    // Fields are initial amount, yearly contribution, rate and target amount, followed by three
    // flags that are all off; a target of 2,200 gives the five-row schedule that schedule()
    // asserts.
    const InvestmentParams params{1000, 100, 10, 2200, false, false, false};
    const auto result = CompoundInterestCalculator::calculate(params);
    PlanRecord plan;
    plan.initialAmount = params.initialAmount;
    plan.contribution = params.contribution;
    plan.rate = params.rate;
    plan.targetAmount = params.targetAmount;
    plan.periodsNeeded = result->periodsNeeded;
    plan.periodRecords = result->periodRecords;
    plan.completedPeriods = done;
    return plan;
}

} // namespace

class TestPlanFigures : public QObject
{
    Q_OBJECT

private slots:
    void schedule() { QCOMPARE(fivePeriods({}).periodRecords.size(), 5); }

    // Only the unbroken run of ticks from period 1 counts; the figures equal those of
    // the schedule's rows at the end of that run, to the last digit.
    void donePrefix_data()
    {
        QTest::addColumn<QList<qint64>>("done");
        QTest::addColumn<int>("prefix");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<double>("rate");
        // With no tick, prefix 0 makes the test expect the initial 1,000, no interest and a count
        // of zero.
        QTest::newRow("no tick") << QList<qint64>{} << 0 << qint64(0) << 0.0;
        QTest::newRow("periods 1 to 3") << QList<qint64>{1, 2, 3} << 3 << qint64(3) << 0.6;
        QTest::newRow("ticked out of order") << QList<qint64>{3, 1, 2} << 3 << qint64(3) << 0.6;
        // The gap ends the run at period 2, yet period 4 still counts, so three ticks give a rate
        // of 3/5 = 0.6.
        QTest::newRow("gap after 2") << QList<qint64>{1, 2, 4} << 2 << qint64(3) << 0.6;
        // Period 3 alone has no run from period 1, so the figures stay at the initial amount,
        // while the count still includes it: 1 of 5 gives 0.2.
        QTest::newRow("only period 3") << QList<qint64>{3} << 0 << qint64(1) << 0.2;
        QTest::newRow("all") << QList<qint64>{1, 2, 3, 4, 5} << 5 << qint64(5) << 1.0;
        // A tick past the schedule still raises count and rate (6 of 5 gives 1.2), but the run
        // stops at the fifth and last row.
        QTest::newRow("beyond the schedule") << QList<qint64>{1, 2, 3, 4, 5, 6} << 5 << qint64(6) << 1.2;
    }
    void donePrefix()
    {
        QFETCH(QList<qint64>, done);
        QFETCH(int, prefix);
        QFETCH(qint64, count);
        QFETCH(double, rate);
        const PlanRecord plan = fivePeriods(done);
        const PlanFigures figures = PlanFigures::ofDonePrefix(plan);
        if (prefix == 0) {
            QCOMPARE(figures.investedAmount, 1000.0);
            QCOMPARE(figures.earnedInterest, 0.0);
            QCOMPARE(figures.currentBalance, 1000.0);
        } else {
            // Periods are numbered from 1, so a run ending at period p matches row p - 1.
            const PeriodRecord &last = plan.periodRecords.at(prefix - 1);
            QCOMPARE(figures.investedAmount, last.totalPrincipal);
            QCOMPARE(figures.currentBalance, last.endBalance);
            // Principal and balance come from the run's last row alone, but interest is the sum of
            // the per-row interest over the whole run.
            double interest = 0;
            for (int i = 0; i < prefix; ++i)
                interest += plan.periodRecords.at(i).interest;
            QCOMPARE(figures.earnedInterest, interest);
        }
        QCOMPARE(plan.completedCount(), count);
        QCOMPARE(plan.completionRate(), rate);
    }

    // A plan of no periods: figures as with no tick.
    void noPeriods()
    {
        PlanRecord plan;
        plan.initialAmount = 5000;
        const PlanFigures figures = PlanFigures::ofDonePrefix(plan);
        QCOMPARE(figures.investedAmount, 5000.0);
        QCOMPARE(figures.earnedInterest, 0.0);
        QCOMPARE(figures.currentBalance, 5000.0);
        // With no periods the plan counts as fully completed, yet completionRate returns 0 rather
        // than a ratio over zero periods.
        QVERIFY(plan.isFullyCompleted());
        QCOMPARE(plan.completionRate(), 0.0);
    }
};

QTEST_GUILESS_MAIN(TestPlanFigures)
#include "tst_plan_figures.moc"
