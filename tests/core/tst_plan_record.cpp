/*
 * Tests PlanRecord and HistoryRecord: their derived completion values, copyWith, the camelCase
 * JSON form, the snake_case SQL row form, and the type rules fromRow uses to accept or reject
 * column values. samplePlan builds one fully populated plan from a CompoundInterestCalculator run,
 * and each test starts from it. with() derives a row that differs from it in a single column.
 * Round trips are checked through operator== and qHash, so every field must survive conversion,
 * including the order of the ticked periods.
 */
#include "core/models/history_record.h"
#include "core/models/plan_record.h"
#include "core/utils/compound_interest_calculator.h"

#include <QTest>

using namespace tarnu;

namespace {

PlanRecord samplePlan()
{
    // Contribution-monthly and target flags are on and the rate flag is off; the run yields the 23
    // periods that the counts and array sizes below rely on.
    const InvestmentParams params{10000, 1000, 5, 50, true, false, true};
    const auto result = CompoundInterestCalculator::calculate(params);
    PlanRecord plan;
    plan.id = 3;
    plan.name = QStringLiteral("养老");
    plan.initialAmount = params.initialAmount;
    plan.contribution = params.contribution;
    plan.rate = params.rate;
    plan.targetAmount = params.targetAmount;
    plan.contributionIsMonthly = true;
    plan.targetIsWan = true;
    plan.periodsNeeded = result->periodsNeeded;
    plan.totalPrincipal = result->totalPrincipal;
    plan.totalInterest = result->totalInterest;
    plan.finalAmount = result->finalAmount;
    plan.periodRecords = result->periodRecords;
    // Ticks are stored out of order so the tests can check that this order survives JSON and row
    // conversion.
    plan.completedPeriods = {3, 1};
    plan.createdAt = 1700000000000;
    return plan;
}

// Takes the row by value, so each data row gets its own altered copy and the base row is left
// unchanged.
SqlRow with(SqlRow row, const QString &column, const QVariant &value)
{
    row.insert(column, value);
    return row;
}

} // namespace

class TestPlanRecord : public QObject
{
    Q_OBJECT

private slots:
    void derivedValues()
    {
        PlanRecord plan = samplePlan();
        QCOMPARE(plan.completedCount(), 2);
        QVERIFY(!plan.isFullyCompleted());
        // Two ticked periods out of the 23 needed.
        QCOMPARE(plan.completionRate(), 2.0 / 23.0);
        // With zero periods needed, the rate drops to 0 and the plan counts as complete even with
        // no ticks.
        plan.periodsNeeded = 0;
        plan.completedPeriods.clear();
        QCOMPARE(plan.completionRate(), 0.0);
        QVERIFY(plan.isFullyCompleted());
    }

    void copyWith()
    {
        const PlanRecord plan = samplePlan();
        // copyWith replaces only the id and ticked periods it is given; called with no arguments
        // it returns an equal record.
        const auto copy = plan.copyWith(9, QList<qint64>{5});
        QCOMPARE(copy.id, 9);
        QCOMPARE(copy.completedPeriods, QList<qint64>{5});
        QCOMPARE(copy.periodRecords, plan.periodRecords);
        QCOMPARE(plan.copyWith(), plan);
    }

    void camelCaseForm()
    {
        PlanRecord plan = samplePlan();
        plan.deletedAt = 5;
        const OrderedJsonObject json = plan.toJson();
        // toJson keeps a fixed key order, so the keys are compared as an ordered list.
        QCOMPARE(json.keys(), (QStringList{"id", "name", "initialAmount", "contribution", "rate", "targetAmount",
                                           "contributionIsMonthly", "rateIsMonthly", "targetIsWan", "periodsNeeded",
                                           "totalPrincipal", "totalInterest", "finalAmount", "periodRecords",
                                           "completedPeriods", "createdAt", "isPinned", "isDeleted", "deletedAt"}));
        // Flags are JSON booleans here, while the row form stores them as 0 or 1.
        QVERIFY(json.value("contributionIsMonthly").isBool());
        QCOMPARE(json.value("periodRecords").toArray().size(), 23);
        // Ticked periods are written in the order they were ticked, not sorted.
        QCOMPARE(json.value("completedPeriods").toJson(), QByteArray("[3,1]"));
        QCOMPARE(json.value("deletedAt").toInteger(), 5);

        HistoryRecord history;
        history.timestamp = 1;
        // The history form leads with timestamp and has no id, name, completion or deletion keys.
        QCOMPARE(history.toJson().keys(),
                 (QStringList{"timestamp", "initialAmount", "contribution", "rate", "targetAmount",
                              "contributionIsMonthly", "rateIsMonthly", "targetIsWan", "periodsNeeded",
                              "totalPrincipal", "totalInterest", "finalAmount", "periodRecords"}));
    }

    void rowRoundTrip()
    {
        const PlanRecord plan = samplePlan();
        const SqlRow row = plan.toRow();
        QCOMPARE(row.value("contribution_is_monthly").toLongLong(), 1);
        QCOMPARE(row.value("rate_is_monthly").toLongLong(), 0);
        QCOMPARE(row.value("completed_periods").toString(), QStringLiteral("[3,1]"));
        // In the first schedule row, 12,000 is twelve monthly contributions of 1,000 and 500 is 5
        // % of the 10,000 start balance; reals are written with a decimal point.
        QVERIFY(row.value("period_records")
                    .toString()
                    .startsWith(QStringLiteral(
                        R"([{"period":1,"startBalance":10000.0,"contribution":12000.0,"interest":500.0,)")));
        QCOMPARE(PlanRecord::fromRow(row), plan);

        // A new plan has no id in its row.
        QVERIFY(!plan.copyWith(0).toRow().contains(QStringLiteral("id")));
    }

    void lenientFlagsAndNumbers()
    {
        SqlRow row = samplePlan().toRow();
        // An integer 2 does not read as true here, unlike the Reminder flags; a real 1.0 does, and
        // the text "1" does not.
        row.insert(QStringLiteral("is_pinned"), qint64(2));
        row.insert(QStringLiteral("rate_is_monthly"), 1.0);
        row.insert(QStringLiteral("target_is_wan"), QStringLiteral("1"));
        // An integer stored in a real column is accepted as the same amount.
        row.insert(QStringLiteral("initial_amount"), qint64(10000));
        // Duplicate ticks are dropped when the row is read.
        row.insert(QStringLiteral("completed_periods"), QStringLiteral("[1,1,2]"));
        const auto plan = PlanRecord::fromRow(row);
        QVERIFY(!plan.isPinned);
        QVERIFY(plan.rateIsMonthly);
        QVERIFY(!plan.targetIsWan);
        QCOMPARE(plan.initialAmount, 10000.0);
        QCOMPARE(plan.completedPeriods, (QList<qint64>{1, 2}));
    }

    void strictRows_data()
    {
        QTest::addColumn<SqlRow>("row");
        const SqlRow row = samplePlan().toRow();
        // Integer columns reject reals even when they are whole, as 3.0 is here.
        QTest::newRow("real-id") << with(row, "id", 3.0);
        QTest::newRow("real-periods") << with(row, "periods_needed", 23.0);
        // Real columns reject text even when it looks numeric.
        QTest::newRow("text-amount") << with(row, "rate", QStringLiteral("5"));
        QTest::newRow("null-name") << with(row, "name", QVariant());
        // period_records must parse as a JSON array, so an object and broken JSON both throw.
        QTest::newRow("schedule-not-array") << with(row, "period_records", QStringLiteral("{}"));
        QTest::newRow("schedule-not-json") << with(row, "period_records", QStringLiteral("[{"));
        // completed_periods must hold integers and may not be null.
        QTest::newRow("completed-reals") << with(row, "completed_periods", QStringLiteral("[1.0]"));
        QTest::newRow("completed-null") << with(row, "completed_periods", QVariant());
        QTest::newRow("real-deleted-at") << with(row, "deleted_at", 1.5);
    }

    void strictRows()
    {
        QFETCH(SqlRow, row);
        QVERIFY_THROWS_EXCEPTION(RecordTypeError, PlanRecord::fromRow(row));
    }

    void historyRows()
    {
        const PlanRecord plan = samplePlan();
        HistoryRecord history;
        history.timestamp = 1700000000123;
        history.initialAmount = plan.initialAmount;
        history.contribution = plan.contribution;
        history.rate = plan.rate;
        history.targetAmount = plan.targetAmount;
        history.contributionIsMonthly = true;
        history.targetIsWan = true;
        history.periodsNeeded = plan.periodsNeeded;
        history.totalPrincipal = plan.totalPrincipal;
        history.totalInterest = plan.totalInterest;
        history.finalAmount = plan.finalAmount;
        history.periodRecords = plan.periodRecords;
        const SqlRow row = history.toRow();
        QCOMPARE(row.columns().first(), QStringLiteral("timestamp"));
        // The row has 13 columns: timestamp and the twelve calculation fields, with no id.
        QCOMPARE(row.size(), 13);
        QCOMPARE(HistoryRecord::fromRow(row), history);
        QCOMPARE(qHash(HistoryRecord::fromRow(row)), qHash(history));
        // History flags read 2 as false, like plan flags, and an empty schedule array is accepted.
        QVERIFY(!HistoryRecord::fromRow(with(row, "rate_is_monthly", qint64(2))).rateIsMonthly);
        QVERIFY(HistoryRecord::fromRow(with(row, "period_records", QStringLiteral("[]"))).periodRecords.isEmpty());
        QVERIFY_THROWS_EXCEPTION(RecordTypeError, HistoryRecord::fromRow(with(row, "timestamp", 1.0)));
        // Built from the same inputs, the history and the plan yield equal calculator parameters.
        QCOMPARE(history.params(), plan.params());
    }

    void hashFollowsEquality()
    {
        const PlanRecord a = samplePlan();
        PlanRecord b = samplePlan();
        QCOMPARE(qHash(a), qHash(b));
        // Changing a single interest value in the schedule is enough to break equality.
        b.periodRecords.last().interest += 1;
        QVERIFY(a != b);
        b = samplePlan();
        b.completedPeriods = {1, 3};
        QVERIFY(a != b); // the order of ticking is part of the record
    }
};

QTEST_GUILESS_MAIN(TestPlanRecord)
#include "tst_plan_record.moc"
