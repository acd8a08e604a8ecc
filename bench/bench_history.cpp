// The calculation history on a heavy user's database: the list read through
// HistoryService beside the same SQL in sqlite3, the same read on the worker read
// path, and the save of the longest schedule. See README.md.

#include "bench_support.h"
#include "core/models/history_record.h"
#include "core/utils/compound_interest_calculator.h"
#include "database/app_database.h"
#include "database/dao/history_dao.h"
#include "database/database_helper.h"
#include "domain/history/history_service.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

using namespace tarnu;
using namespace tarnu::bench;

namespace {

// Report stream on stdout shared by every function here; benchMain flushes it before the database
// is closed.
QTextStream out(stdout);

// Saved runs of the heavy user; under --smoke a few.
int recordCount(bool smoke)
{
    return smoke ? 20 : 1000;
}
constexpr qint64 firstTimestamp = 1577836800000; // 2020-01-01

// Runs the calculator once and copies the inputs and the whole schedule into a record ready for
// saving; an empty result throws instead of giving a record with no rows, so a parameter set with
// no schedule stops the benchmark.
HistoryRecord recordOf(qint64 timestamp, const InvestmentParams &params)
{
    const auto result = CompoundInterestCalculator::calculate(params);
    if (!result)
        throw std::runtime_error("the calculator gave no schedule");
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

// Ten years of months: 120 rows, with interest so every figure has its decimals.
InvestmentParams tenYearsMonthly(int i)
{
    InvestmentParams params;
    params.initialAmount = 10000 + i;
    params.contribution = 1000;
    params.contributionIsMonthly = true;
    params.rate = 0.4;
    params.rateIsMonthly = true;
    params.targetAmount = 0;
    // Somewhat below the balance after 120 months, so the target falls in month 120.
    double balance = params.initialAmount;
    // Mirrors a month as (balance + contribution) × (1 + rate / 100); with i = 0 the balance after
    // 120 months is about 170,000 and the last month alone adds about 1,680, more than the 1,500
    // margin, so month 119 stays below the target.
    for (int month = 0; month < 120; ++month)
        balance = (balance + params.contribution) * (1 + params.rate / 100);
    params.targetAmount = balance - 1500;
    return params;
}

void generate(AppDatabase &db, int records)
{
    // Clears the table first so that afterwards it holds exactly `records` rows, the number the
    // count check in benchMain expects.
    db.execute(QStringLiteral("DELETE FROM history_records"));
    db.transaction([records](AppDatabase &) {
        // Timestamps start at firstTimestamp and step by 3,600,000, so each record's is distinct
        // and later than the one before; i also raises initialAmount by i, so no two records have
        // the same inputs.
        for (int i = 0; i < records; ++i)
            HistoryDao::addRecord(recordOf(firstTimestamp + qint64(i) * 3600000, tenYearsMonthly(i)));
    });
}

int benchMain(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const std::optional<Options> options = parseOptions(app.arguments(), "bench_history", out);
    if (!options)
        return 2;
    const int iterations = options->iterations;
    applyAllocatorSettings(options->defaultMalloc);
    out << "Allocator: " << allocatorDescription(options->defaultMalloc) << "\n";
    QTemporaryDir temporary;
    AppDatabase &db = openDatabase(*options, temporary);
    const int records = recordCount(options->smoke);
    // Regenerates on request or whenever the row count differs from the size wanted, as when a
    // smoke database is reused for a full run or when the long records saved by an earlier run are
    // still in the table.
    if (options->regenerate || count(db, QStringLiteral("history_records")) != records) {
        QElapsedTimer timer;
        timer.start();
        generate(db, records);
        out << "Generated " << records << " saved runs of 120 months in " << timer.elapsed() << " ms at "
            << DatabaseHelper::databasePath() << "\n";
    }
    // Needs at least one record, as constFirst on an empty list is undefined; the printed row
    // count is that of whichever record loadHistory returns first.
    const qsizetype rows = HistoryService().loadHistory().constFirst().periodRecords.size();
    out << records << " records, " << rows << " period rows each\n";

    DirectSql direct(DatabaseHelper::databasePath());
    bool allPass = reportComparisons(
        out, iterations,
        {{QStringLiteral("history list (every record with its rows)"),
          [records] {
              HistoryService service; // a fresh one, as each opening of the screen
              // A short list is an error rather than a fast time, so a read that drops records
              // cannot pass.
              if (service.loadHistory().size() != records)
                  throw std::runtime_error("the history list came back short");
          },
          [&direct] { direct.run(QStringLiteral("SELECT * FROM history_records ORDER BY timestamp DESC")); }}},
        {46, "  via HistoryService            directly in sqlite3       median ratio  verdict", "  ", "    "});

    // allPass comes last in the conjunction, so the worker report is always printed, even after a
    // failed comparison.
    allPass = reportWorkerLoads(out, iterations,
                                {{QStringLiteral("history list on the worker"),
                                  [] { return HistoryService().loadHistory().size(); }}}) &&
              allPass;

    // The save after a calculation, on the UI thread: the longest schedule there is.
    InvestmentParams longest;
    longest.initialAmount = 1;
    longest.contribution = 1;
    longest.contributionIsMonthly = true;
    longest.rateIsMonthly = true;
    longest.targetAmount = 1201;
    // Built once, before timing, so each sample times only the copy and the save, not the
    // calculation.
    const HistoryRecord big = recordOf(0, longest);
    qint64 timestamp = firstTimestamp - 1;
    const Timing save = measure(iterations, [&] {
        HistoryRecord record = big;
        // Each save takes the next lower timestamp below firstTimestamp, so no two saved copies
        // share one and none collides with a generated record; the copies stay in the table
        // afterwards.
        record.timestamp = timestamp--;
        HistoryService().addRecord(record);
    });
    out << "\nsave of a " << big.periodRecords.size()
        << "-row record on the UI thread (thread CPU, ms): " << timingText(save)
        << (save.medianMs < frameBudgetMs ? "    ok" : "    OVER") << "\n";
    allPass = allPass && save.medianMs < frameBudgetMs;
    out.flush();
    DatabaseHelper::close();
    return exitCode(options->smoke, allPass);
}

} // namespace

int main(int argc, char *argv[])
{
    return tarnu::bench::runReportingErrors("bench_history", benchMain, argc, argv);
}
