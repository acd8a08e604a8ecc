/*
 * Exercises HistoryService against a fresh temporary database in each test. Every record comes
 * from the compound interest calculator with fixed inputs, so two calls with the same timestamp
 * and target compare equal. The checks cover newest-first listing, deletion and replacement by
 * timestamp, and clearing. They also cover an instance's cached list, which ignores later writes
 * from another instance and hands out independent copies. Records holding NaN or infinity are
 * refused, and both the stored rows and the cache stay as they were.
 */
#include "core/utils/compound_interest_calculator.h"
#include "database/dao/history_dao.h"
#include "database/database_helper.h"
#include "domain/history/history_service.h"
#include "support/temp_database.h"

#include <QTest>

#include <limits>
#include <memory>
#include <stdexcept>

using namespace tarnu;

namespace {

// Only the timestamp and target vary; the initial amount 5000, contribution 500 and rate 6 are
// fixed. The calculator must return a result, which Q_ASSERT checks only in debug builds.
HistoryRecord calculation(qint64 timestamp, double target)
{
    InvestmentParams params;
    params.initialAmount = 5000;
    params.contribution = 500;
    params.rate = 6;
    params.targetAmount = target;
    const auto result = CompoundInterestCalculator::calculate(params);
    Q_ASSERT(result);
    HistoryRecord record;
    record.timestamp = timestamp;
    record.initialAmount = params.initialAmount;
    record.contribution = params.contribution;
    record.rate = params.rate;
    record.targetAmount = params.targetAmount;
    record.periodsNeeded = result->periodsNeeded;
    record.totalPrincipal = result->totalPrincipal;
    record.totalInterest = result->totalInterest;
    record.finalAmount = result->finalAmount;
    record.periodRecords = result->periodRecords;
    return record;
}

// Keeps list order, so comparing the result checks ordering as well as membership.
QList<qint64> timestampsOf(const QList<HistoryRecord> &records)
{
    QList<qint64> stamps;
    for (const auto &record : records)
        stamps.append(record.timestamp);
    return stamps;
}

} // namespace

class TestHistoryService : public QObject
{
    Q_OBJECT

private:
    // Created in init and destroyed in cleanup, so each test slot starts from an empty database.
    std::unique_ptr<test::TempDatabase> m_db;

private slots:
    void init() { m_db = std::make_unique<test::TempDatabase>(); }
    void cleanup() { m_db.reset(); }

    void newestFirstAndWritesMarkStale()
    {
        HistoryService service;
        QVERIFY(service.loadHistory().isEmpty());
        // Added out of timestamp order, so the listing below must sort rather than keep insertion
        // order.
        service.addRecord(calculation(100, 8000));
        service.addRecord(calculation(300, 9000));
        service.addRecord(calculation(200, 10000));
        const auto records = service.loadHistory();
        QCOMPARE(timestampsOf(records), (QList<qint64>{300, 200, 100}));
        // Whole-record equality: the oldest entry must come back with every field, period records
        // included.
        QCOMPARE(records.last(), calculation(100, 8000));

        // deleteRecord is keyed by timestamp.
        service.deleteRecord(200);
        QCOMPARE(timestampsOf(service.loadHistory()), (QList<qint64>{300, 100}));

        // The same timestamp replaces the saved run.
        service.addRecord(calculation(300, 12000));
        QCOMPARE(service.loadHistory().first().targetAmount, 12000.0);

        service.clearAll();
        QVERIFY(service.loadHistory().isEmpty());
    }

    void cacheHandsOutCopies()
    {
        HistoryService writer;
        writer.addRecord(calculation(1, 8000));
        // Constructed after the writer's first record is stored, so its first load sees exactly
        // one.
        HistoryService service;
        auto first = service.loadHistory();
        // Another instance's write is not seen: the list was read once.
        writer.addRecord(calculation(2, 8000));
        auto second = service.loadHistory();
        QCOMPARE(second, first);
        QCOMPARE(second.size(), 1);

        // Editing and growing the returned list must touch neither the copy handed out earlier nor
        // the instance's own list.
        first.first().rate = 99;
        first.append(calculation(3, 8000));
        QCOMPARE(second.first().rate, 6.0);
        QCOMPARE(service.loadHistory(), second);
        // The writer's list reflects both of its writes.
        QCOMPARE(writer.loadHistory().size(), 2);
    }

    void nonFiniteRecordIsRefused()
    {
        HistoryService service;
        service.addRecord(calculation(1, 8000));
        const auto before = service.loadHistory();
        HistoryRecord broken = calculation(2, 8000);
        broken.totalInterest = std::numeric_limits<double>::quiet_NaN();
        // A NaN in a total must raise std::invalid_argument.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, service.addRecord(broken));
        broken = calculation(2, 8000);
        broken.periodRecords.first().endBalance = std::numeric_limits<double>::infinity();
        // For a non-finite value inside a period record, any std::exception is enough.
        QVERIFY_THROWS_EXCEPTION(std::exception, service.addRecord(broken));
        // Reading through the DAO checks the database itself, not just the service's cached list.
        QCOMPARE(HistoryDao::loadHistory(), before);
        QCOMPARE(service.loadHistory(), before);
    }
};

// Runs the slots without a GUI application object.
QTEST_GUILESS_MAIN(TestHistoryService)
#include "tst_history_service.moc"
