/*
 * Checks the plan and history DAOs against a temporary database that each test slot gets fresh
 * from init and loses in cleanup. Records are built by running the compound interest calculator on
 * fixed params, written through PlanDao or HistoryDao, and read back as raw rows or parsed
 * records. Plan tests cover round trips, list ordering, soft delete, restore, purge and partial
 * updates. History tests cover newest-first loading, replacement by timestamp, skipping and
 * counting unreadable rows, and refusing non-finite figures. Some tests write raw rows through the
 * database directly to reach states the DAOs would not produce.
 */
#include "core/models/history_record.h"
#include "core/models/plan_record.h"
#include "core/utils/compound_interest_calculator.h"
#include "database/dao/history_dao.h"
#include "database/dao/plan_dao.h"
#include "database/recycle_bin.h"
#include "support/log_capture.h"
#include "support/temp_database.h"

#include <QRegularExpression>
#include <QTest>

#include <bit>
#include <limits>

using namespace tarnu;

namespace {

// Copies the inputs and the calculator's results into a plan, so the stored figures are exactly
// what the calculator gives for the same params; it asserts the calculation succeeded before
// reading its results.
PlanRecord planFor(const QString &name, const InvestmentParams &params, qint64 createdAt)
{
    const auto result = CompoundInterestCalculator::calculate(params);
    Q_ASSERT(result);
    PlanRecord plan;
    plan.name = name;
    plan.initialAmount = params.initialAmount;
    plan.contribution = params.contribution;
    plan.rate = params.rate;
    plan.targetAmount = params.targetAmount;
    plan.contributionIsMonthly = params.contributionIsMonthly;
    plan.rateIsMonthly = params.rateIsMonthly;
    plan.targetIsWan = params.targetIsWan;
    plan.periodsNeeded = result->periodsNeeded;
    plan.totalPrincipal = result->totalPrincipal;
    plan.totalInterest = result->totalInterest;
    plan.finalAmount = result->finalAmount;
    plan.periodRecords = result->periodRecords;
    plan.createdAt = createdAt;
    return plan;
}

// Same as planFor but for a history record, keyed by a timestamp instead of a name and creation
// time.
HistoryRecord historyFor(qint64 timestamp, const InvestmentParams &params)
{
    const auto result = CompoundInterestCalculator::calculate(params);
    Q_ASSERT(result);
    HistoryRecord record;
    record.timestamp = timestamp;
    record.initialAmount = params.initialAmount;
    record.contribution = params.contribution;
    record.rate = params.rate;
    record.targetAmount = params.targetAmount;
    record.contributionIsMonthly = params.contributionIsMonthly;
    record.rateIsMonthly = params.rateIsMonthly;
    record.targetIsWan = params.targetIsWan;
    record.periodsNeeded = result->periodsNeeded;
    record.totalPrincipal = result->totalPrincipal;
    record.totalInterest = result->totalInterest;
    record.finalAmount = result->finalAmount;
    record.periodRecords = result->periodRecords;
    return record;
}

// Two fixed parameter sets shared by the tests; the yearly one yields the 23 periods and the final
// amount checked in planSurvivesTheFile.
const InvestmentParams monthly{0, 2000, 0.5, 10, true, true, true};
const InvestmentParams yearly{10000, 1000, 5, 50, true, false, true};

// Compares period rows by the raw bit pattern of each double, so a round trip that changed even
// the last bit, or turned -0.0 into 0.0, fails here where == would pass; NaNs with the same bits
// count as equal.
bool sameBits(const QList<PeriodRecord> &a, const QList<PeriodRecord> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        for (auto [x, y] : {std::pair{a[i].startBalance, b[i].startBalance},
                            {a[i].contribution, b[i].contribution},
                            {a[i].interest, b[i].interest},
                            {a[i].endBalance, b[i].endBalance},
                            {a[i].totalPrincipal, b[i].totalPrincipal}}) {
            if (std::bit_cast<quint64>(x) != std::bit_cast<quint64>(y))
                return false;
        }
    }
    return true;
}

} // namespace

class TestPlanHistoryDao : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::TempDatabase> m_temp;

    AppDatabase &db() { return m_temp->db(); }

    // Pulls the "id" column of each row in order, so list tests can compare orderings as plain id
    // lists.
    static QList<qint64> ids(const SqlRows &rows)
    {
        QList<qint64> result;
        for (const auto &row : rows)
            result.append(row.value(QStringLiteral("id")).toLongLong());
        return result;
    }

private slots:
    // QtTest calls init before and cleanup after every test slot and every data row, so no test
    // sees another's rows.
    void init() { m_temp = std::make_unique<test::TempDatabase>(); }
    void cleanup() { m_temp.reset(); }

    // A plan written and read back through the file is the same plan, down to the
    // last bit of every period row.
    void planSurvivesTheFile()
    {
        PlanRecord plan = planFor(QStringLiteral("养老"), yearly, 1000);
        plan.completedPeriods = {2, 1};
        const qint64 id = PlanDao::insert(plan.toRow());
        QVERIFY(id > 0);
        // Reopening before the read makes the comparison cover what was written to the file.
        m_temp->reopen();
        const auto row = PlanDao::getPlanById(id);
        QVERIFY(row);
        const PlanRecord back = PlanRecord::fromRow(*row);
        // copyWith(id) is the original plan carrying the assigned id, so every other field must
        // come back unchanged.
        QCOMPARE(back, plan.copyWith(id));
        QVERIFY(sameBits(back.periodRecords, plan.periodRecords));
        QCOMPARE(back.periodsNeeded, 23);
        // Exact == on a double is intended: the stored value must match bit for bit, not just come
        // close.
        QVERIFY(back.finalAmount == 527880.9389794524);
        // completedPeriods is stored as JSON text in the order given, not sorted.
        QCOMPARE(row->value(QStringLiteral("completed_periods")).toString(), QStringLiteral("[2,1]"));

        // A fresh plan's row leaves completed_periods as "[]".
        const qint64 other = PlanDao::insert(planFor(QStringLiteral("b"), monthly, 2000).toRow());
        QCOMPARE(PlanDao::getPlanById(other)->value(QStringLiteral("completed_periods")).toString(),
                 QStringLiteral("[]"));
    }

    void activeAndDeletedLists()
    {
        const qint64 pinnedOld = PlanDao::insert(planFor(QStringLiteral("pinned"), yearly, 100).toRow());
        const qint64 newer = PlanDao::insert(planFor(QStringLiteral("newer"), yearly, 300).toRow());
        const qint64 older = PlanDao::insert(planFor(QStringLiteral("older"), yearly, 200).toRow());
        PlanDao::setPinStatus(pinnedOld, 1);
        // Pinned plans come first, then the rest by createdAt descending: 300 before 200, even
        // though older was inserted last.
        QCOMPARE(ids(PlanDao::loadActivePlans()), (QList<qint64>{pinnedOld, newer, older}));

        PlanDao::softDelete(older, 5000);
        PlanDao::softDelete(newer, 6000);
        QCOMPARE(ids(PlanDao::loadActivePlans()), QList<qint64>{pinnedOld});
        // Deleted plans list by deletion time descending, so newer (deleted at 6000) comes before
        // older (deleted at 5000).
        QCOMPARE(ids(PlanDao::loadDeletedPlans()), (QList<qint64>{newer, older}));
        // getPlanById still finds a soft-deleted plan; only an unknown id gives nothing.
        QVERIFY(PlanDao::getPlanById(older));
        QVERIFY(!PlanDao::getPlanById(4242));

        QVERIFY(PlanDao::activeNameExists(QStringLiteral("pinned")));
        // The name lookup is case-sensitive and skips soft-deleted plans.
        QVERIFY(!PlanDao::activeNameExists(QStringLiteral("Pinned")));
        QVERIFY(!PlanDao::activeNameExists(QStringLiteral("older")));

        // Restoring clears the deleted flag and the deletion time, and sets the given name, in one
        // call.
        PlanDao::restorePlan(older, QStringLiteral("older(恢复)"));
        const auto restored = PlanRecord::fromRow(*PlanDao::getPlanById(older));
        QVERIFY(!restored.isDeleted);
        QVERIFY(!restored.deletedAt);
        QCOMPARE(restored.name, QStringLiteral("older(恢复)"));

        // emptyDeleted removes only the soft-deleted rows, while permanentlyDelete removes an
        // active one.
        PlanDao::emptyDeleted();
        QVERIFY(PlanDao::loadDeletedPlans().isEmpty());
        PlanDao::permanentlyDelete(pinnedOld);
        QCOMPARE(ids(PlanDao::loadActivePlans()), QList<qint64>{older});
    }

    void pinStatusAndUpdate()
    {
        const qint64 id = PlanDao::insert(planFor(QStringLiteral("p"), yearly, 100).toRow());
        // A new plan is unpinned, and getPinStatus gives nothing for an unknown id.
        QCOMPARE(PlanDao::getPinStatus(id)->toLongLong(), 0);
        PlanDao::setPinStatus(id, 1);
        QCOMPARE(PlanDao::getPinStatus(id)->toLongLong(), 1);
        QVERIFY(!PlanDao::getPinStatus(999));

        auto plan = PlanRecord::fromRow(*PlanDao::getPlanById(id));
        // Keeps the id and replaces only completedPeriods, so the full row written back differs
        // from the stored one only there.
        plan = plan.copyWith(std::nullopt, QList<qint64>{1, 2, 3});
        PlanDao::update(id, plan.toRow());
        QCOMPARE(PlanRecord::fromRow(*PlanDao::getPlanById(id)).completedPeriods, (QList<qint64>{1, 2, 3}));
        // Only the given columns change.
        PlanDao::update(id, {{QStringLiteral("name"), QStringLiteral("renamed")}});
        const auto back = PlanRecord::fromRow(*PlanDao::getPlanById(id));
        QCOMPARE(back.name, QStringLiteral("renamed"));
        QCOMPARE(back.completedPeriods.size(), 3);
    }

    void purgeExpired()
    {
        // The cutoff is derived from a fixed now, so the test does not depend on the clock.
        const qint64 cutoff = RecycleBin::cutoff(1'700'000'000'000);
        const qint64 expired = PlanDao::insert(planFor(QStringLiteral("a"), yearly, 1).toRow());
        const qint64 boundary = PlanDao::insert(planFor(QStringLiteral("b"), yearly, 1).toRow());
        const qint64 timeless = PlanDao::insert(planFor(QStringLiteral("c"), yearly, 1).toRow());
        PlanDao::softDelete(expired, cutoff - 1);
        PlanDao::softDelete(boundary, cutoff);
        PlanDao::update(timeless, {{QStringLiteral("is_deleted"), 1}});
        // Only plans deleted strictly before the cutoff go. The one at cutoff - 1 is removed, the
        // one at exactly cutoff stays, and a deleted plan with no deletion time is never old
        // enough.
        PlanDao::purgeExpired(cutoff);
        QVERIFY(!PlanDao::getPlanById(expired));
        QVERIFY(PlanDao::getPlanById(boundary));
        QVERIFY(PlanDao::getPlanById(timeless));
    }

    void unreadableScheduleFailsTheLoad()
    {
        const qint64 id = PlanDao::insert(planFor(QStringLiteral("p"), yearly, 1).toRow());
        // This is valid JSON of the wrong shape. Loading the raw rows still succeeds, and the
        // error only appears when a row is parsed.
        PlanDao::update(id, {{QStringLiteral("period_records"), QStringLiteral("{\"not\":\"an array\"}")}});
        const auto rows = PlanDao::loadActivePlans();
        QCOMPARE(rows.size(), 1);
        QVERIFY_THROWS_EXCEPTION(RecordTypeError, PlanRecord::fromRow(rows.first()));
    }

    void historyNewestFirstAndReplacedBySameTimestamp()
    {
        QVERIFY(HistoryDao::loadHistory().isEmpty());
        const auto first = historyFor(1000, yearly);
        const auto second = historyFor(2000, monthly);
        HistoryDao::addRecord(first);
        HistoryDao::addRecord(second);
        auto loaded = HistoryDao::loadHistory();
        QCOMPARE(loaded.size(), 2);
        // History loads newest timestamp first, whatever the insert order.
        QCOMPARE(loaded.at(0), second);
        QCOMPARE(loaded.at(1), first);
        QVERIFY(sameBits(loaded.at(0).periodRecords, second.periodRecords));

        // Two runs in the same millisecond keep only the second.
        const auto again = historyFor(2000, yearly);
        // This has the same timestamp as second, so it replaces that row rather than adding one,
        // and the count stays 2.
        HistoryDao::addRecord(again);
        loaded = HistoryDao::loadHistory();
        QCOMPARE(loaded.size(), 2);
        QCOMPARE(loaded.first(), again);

        HistoryDao::deleteRecord(1000);
        // Deleting a timestamp that is not stored does nothing and does not throw.
        HistoryDao::deleteRecord(31337);
        QCOMPARE(HistoryDao::loadHistory().size(), 1);
        HistoryDao::clearAll();
        QVERIFY(HistoryDao::loadHistory().isEmpty());
    }

    void historyReadsStoredRowsAsTheyAre()
    {
        // The raw positional insert goes around HistoryDao's writing, to show how loadHistory
        // reads values it would not write itself.
        db().execute(
            QStringLiteral("INSERT INTO history_records VALUES (5, 100, 10, 1, 2, 2, 1, 0, 0, 100, 0, 100, '[]')"));
        const auto loaded = HistoryDao::loadHistory();
        QCOMPARE(loaded.size(), 1);
        QVERIFY(!loaded.first().contributionIsMonthly); // a stored 2 is not a set flag
        QVERIFY(loaded.first().rateIsMonthly);
        QVERIFY(loaded.first().periodRecords.isEmpty());
        QCOMPARE(loaded.first().initialAmount, 100.0);
    }

    // A stored row that cannot be read is left out and counted, logged the first time
    // only; the others are listed and clearing removes it too.
    void unreadableHistoryRowsAreSkippedAndCounted_data()
    {
        QTest::addColumn<QString>("periodRecords");
        QTest::addColumn<qint64>("timestamp"); // each its own: a row is logged once per process
        // A period number stored as 1.0 rather than 1 is refused, as are non-JSON text, an object
        // in place of an array and an element with no members.
        QTest::newRow("period as a double") << QStringLiteral("[{\"period\":1.0}]") << qint64(2001);
        QTest::newRow("not JSON") << QStringLiteral("broken") << qint64(2002);
        QTest::newRow("an object") << QStringLiteral("{\"period\":1}") << qint64(2003);
        QTest::newRow("a row without members") << QStringLiteral("[{}]") << qint64(2004);
    }

    void unreadableHistoryRowsAreSkippedAndCounted()
    {
        QFETCH(QString, periodRecords);
        QFETCH(qint64, timestamp);
        HistoryDao::addRecord(historyFor(1000, yearly));
        HistoryDao::addRecord(historyFor(3000, monthly));
        // The bad row starts as a valid record with only its schedule replaced. It goes in through
        // the database directly, so HistoryDao never serialises it.
        SqlRow bad = historyFor(timestamp, yearly).toRow();
        bad.insert(QStringLiteral("period_records"), periodRecords);
        db().insert(QStringLiteral("history_records"), bad);
        test::LogCapture log;
        // Starts at -1 so the check below proves loadHistory wrote the count.
        int unreadable = -1;
        const auto loaded = HistoryDao::loadHistory(&unreadable);
        QCOMPARE(unreadable, 1);
        QCOMPARE(loaded.size(), 2);
        QCOMPARE(loaded.at(0).timestamp, qint64(3000));
        QCOMPARE(loaded.at(1).timestamp, qint64(1000));
        // Loading without a counter skips the same row.
        QCOMPARE(HistoryDao::loadHistory().size(), 2);
        const QStringList lines = log.lines().filter(
            QStringLiteral("[HistoryDao.loadHistory] Skipped an unreadable row (timestamp %1): ").arg(timestamp));
        QCOMPARE(lines.size(), 1);
        // A skipped row is logged as skipped, never as a failure.
        QVERIFY(log.lines().filter(QStringLiteral("Failed")).isEmpty());

        HistoryDao::clearAll();
        // clearAll removes the unreadable row as well, and the counter is reset to 0 rather than
        // left at its last value.
        QCOMPARE(HistoryDao::loadHistory(&unreadable).size(), 0);
        QCOMPARE(unreadable, 0);
    }

    void nonFiniteFiguresAreRefusedNotStored()
    {
        auto record = historyFor(7, yearly);
        // One infinite figure anywhere in the schedule is enough.
        record.periodRecords.first().interest = std::numeric_limits<double>::infinity();
        // ignoreMessage also makes the test fail if this warning never appears, so the failure
        // must be logged as well as thrown.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^\\[HistoryDao\\.addRecord\\] Failed: ")));
        QVERIFY_THROWS_EXCEPTION(OrderedJsonError, HistoryDao::addRecord(record));
        // Nothing is stored, so no partial record is left behind by the refused write.
        QVERIFY(HistoryDao::loadHistory().isEmpty());
    }
};

// Runs the slots under a core application with no GUI; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestPlanHistoryDao)
#include "tst_plan_history_dao.moc"
