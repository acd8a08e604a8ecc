// The whole loads of the bookkeeping tab's screens against a heavy user's database,
// each beside the same SQL run directly through sqlite3 (the floor). See README.md.

#include "app/pages/accounting/account_book_detail_model.h"
#include "app/pages/accounting/accounting_page_model.h"
#include "bench_support.h"
#include "core/clock.h"
#include "database/app_database.h"
#include "database/dao/accounting_dao.h"
#include "database/database_helper.h"
#include "heavy_accounting_database.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

using namespace tarnu;
using namespace tarnu::bench;

namespace {

QTextStream out(stdout);

// The bill list of one book over a span, newest first. It is the first half of floorOfBookLoad.
const QString billsSql = QStringLiteral("SELECT * FROM bill_records WHERE account_book_id = ? AND created_at >= ? AND "
                                        "created_at < ? AND is_deleted = ? ORDER BY created_at DESC");
// Both totals come back in one row. TOTAL yields 0.0 instead of NULL when no row matches, and any
// is_expense other than 1, NULL included, counts toward the second column.
const QString summarySql =
    QStringLiteral("SELECT TOTAL(CASE WHEN is_expense = 1 THEN amount END), "
                   "TOTAL(CASE WHEN is_expense = 1 THEN NULL ELSE amount END) FROM bill_records "
                   "WHERE account_book_id = ? AND created_at >= ? AND created_at < ? AND is_deleted = ?");

int benchMain(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const std::optional<Options> options = parseOptions(app.arguments(), "bench_accounting_screens", out);
    if (!options)
        return 2;
    const int iterations = options->iterations;
    applyAllocatorSettings(options->defaultMalloc);
    out << "Allocator: " << allocatorDescription(options->defaultMalloc) << "\n";
    QTemporaryDir temporary;
    AppDatabase &db = openDatabase(*options, temporary);
    const HeavyUser user = heavyUser(options->smoke);
    // The rebuild rule is the same as in bench_accounting: regenerate on request, or when the bill
    // count does not match the heavy user.
    if (options->regenerate || count(db, QStringLiteral("bill_records")) != user.totalBillCount()) {
        QElapsedTimer timer;
        timer.start();
        generate(db, user);
        out << "Generated " << user.totalBillCount() << " bills in " << timer.elapsed() << " ms at "
            << DatabaseHelper::databasePath() << "\n";
    }
    const qint64 busy = busyBookId(db);
    // These are the ids of all non-deleted books. The books-list floor runs summarySql once for
    // each of them.
    QList<qint64> allBooks;
    for (const SqlRow &row : db.rawQuery(QStringLiteral("SELECT id FROM account_books WHERE is_deleted = 0")))
        allBooks.append(row.value(QStringLiteral("id")).toLongLong());

    // "Today" is a day of the busy book's year.
    ScopedClock clock(localMs(QDate(lastYear, 12, 15)) + 12 * 3'600'000);
    DirectSql direct(DatabaseHelper::databasePath());
    // todayRange is read only after the clock is set to local midnight plus 12 × 3,600,000 ms,
    // which is noon on 15 December.
    const TimeRange today = AccountingDao::todayRange();
    const TimeRange month = AccountingDao::monthRange(lastYear, 12);
    // The picker's longest range: 365 whole days ending today.
    const QDateTime rangeEnd(QDate(lastYear, 12, 15), QTime(23, 59, 59));
    // rangeStart is the start of 15 December of the year before. The model gets rangeEnd at
    // 23:59:59, while the floor's exclusive end is the start of 16 December, so both take in the
    // whole last day.
    const QDateTime rangeStart = QDate(lastYear - 1, 12, 15).startOfDay();
    const TimeRange range{rangeStart.toMSecsSinceEpoch(), QDate(lastYear, 12, 16).startOfDay().toMSecsSinceEpoch()};

    volatile double sink = 0;
    // The floor of one book screen is its bill list plus its two totals over the same span, each
    // bound as {busy, start, end, 0}.
    const auto floorOfBookLoad = [&](const TimeRange &span) {
        return direct.run(billsSql, QList<qint64>{busy, span.start, span.end, 0}) +
               direct.run(summarySql, QList<qint64>{busy, span.start, span.end, 0});
    };
    const QList<Comparison> cases{
        {"books list (books + today's sums)",
         [&] { sink = sink + double(AccountingPageModel::readBooks(today).size()); },
         [&] {
             // One statement reads the book rows, then one summary runs per book over today's
             // range, so this floor grows with the number of books.
             double sum = direct.run(QStringLiteral("SELECT * FROM account_books WHERE is_deleted = ? "
                                                    "ORDER BY created_at ASC"),
                                     QList<qint64>{0});
             for (const qint64 book : allBooks)
                 sum += direct.run(summarySql, QList<qint64>{book, today.start, today.end, 0});
             sink = sink + sum;
         }},
        {"book screen, a month (~850 bills)",
         [&] {
             // The month read passes a year and a month with empty date bounds. The 365-day read
             // below passes zeros for those and the two date-times instead.
             const auto snapshot = AccountBookDetailModel::read(busy, {false, lastYear, 12, {}, {}});
             // The group count and expense total go into the sink, so the snapshot's work is used.
             sink = sink + double(snapshot.groups.size()) + snapshot.totals.expense;
         },
         [&] { sink = sink + floorOfBookLoad(month); }},
        {"book screen, 365 days (~9,600 bills)",
         [&] {
             const auto snapshot = AccountBookDetailModel::read(busy, {true, 0, 0, rangeStart, rangeEnd});
             sink = sink + double(snapshot.groups.size()) + snapshot.totals.expense;
         },
         [&] { sink = sink + floorOfBookLoad(range); }},
    };

    const bool allPass = reportComparisons(
        out, iterations, cases,
        {40, "  whole load (worker)       directly in sqlite3       median ratio  verdict", "  ", "  "});
    out.flush();
    DatabaseHelper::close();
    return exitCode(options->smoke, allPass);
}

} // namespace

int main(int argc, char *argv[])
{
    return tarnu::bench::runReportingErrors("bench_accounting_screens", benchMain, argc, argv);
}
