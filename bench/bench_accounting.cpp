// Reads of the bookkeeping screens against a heavy user's database, each beside
// the same SQL run directly through sqlite3 (the floor). See README.md.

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

// One stream serves the whole run; it is flushed before the database is closed, so the buffered
// report lines reach stdout first.
QTextStream out(stdout);

int benchMain(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // A nullopt means the arguments did not parse, and the run ends with exit code 2 before any
    // database is opened.
    const std::optional<Options> options = parseOptions(app.arguments(), "bench_accounting", out);
    if (!options)
        return 2;
    const int iterations = options->iterations;
    applyAllocatorSettings(options->defaultMalloc);
    out << "Allocator: " << allocatorDescription(options->defaultMalloc) << "\n";
    QTemporaryDir temporary;
    AppDatabase &db = openDatabase(*options, temporary);
    // Regenerating sets every row again; the file is reused otherwise (--dir).
    const HeavyUser user = heavyUser(options->smoke);
    // The data is rebuilt when asked for, or when the stored bill count differs from this heavy
    // user's total. That way a file reused through --dir at another size, such as one built with a
    // different --smoke setting, is never measured as it stands.
    if (options->regenerate || count(db, QStringLiteral("bill_records")) != user.totalBillCount()) {
        QElapsedTimer timer;
        timer.start();
        generate(db, user);
        out << "Generated " << user.totalBillCount() << " bills in " << timer.elapsed() << " ms at "
            << DatabaseHelper::databasePath() << "\n";
    }
    // The lowest id in account_books, read with no is_deleted filter, is the one book that the
    // single-book cases read.
    const qint64 book =
        db.rawQuery(QStringLiteral("SELECT MIN(id) AS id FROM account_books")).first().value("id").toLongLong();
    const QList<qint64> allBooks = bookIds(db);

    // The reads are taken "today" in the last generated month.
    ScopedClock clock(localMs(QDate(lastYear, 12, 15)));
    AccountingDao dao;
    DirectSql direct(DatabaseHelper::databasePath());
    // December of lastYear. The direct SQL uses its start and end as a half-open range: created_at
    // >= start AND created_at < end.
    const TimeRange month = AccountingDao::monthRange(lastYear, 12);
    // yearStart and yearEnd are the local midnights of 1 January of lastYear and of the following
    // year, so the half-open range covers each day of lastYear exactly once.
    const qint64 yearStart = localMs(QDate(lastYear, 1, 1));
    const qint64 yearEnd = localMs(QDate(lastYear + 1, 1, 1));
    // This placeholder list is spliced into the IN clauses of the direct SQL, and each placeholder
    // takes one value from allBooks in order.
    const QString bookList = QStringLiteral("?,?,?");

    // Each measured lambda adds its result into this volatile, so the compiler cannot drop a read
    // whose result would otherwise go unused.
    volatile double sink = 0;
    // Each case pairs a name, the read through AccountingDao and the same SQL run through
    // DirectSql. reportComparisons times both, and its header names a median ratio and a verdict.
    const QList<Comparison> cases{
        {"month of one book (bill list)",
         [&] { sink = sink + double(dao.getBillRecordsByMonth(book, lastYear, 12).size()); },
         [&] {
             sink = sink +
                    direct.run(QStringLiteral("SELECT * FROM bill_records WHERE account_book_id = ? AND created_at "
                                              ">= ? AND created_at < ? AND is_deleted = ? ORDER BY created_at DESC"),
                               {book, month.start, month.end, 0});
         }},
        {"year totals, all books (expense + income)",
         [&] {
             // Expense and income are two DAO calls, true and then false, mirrored by the two
             // direct statements below.
             sink = sink + dao.getTotalAmountByDateRange(allBooks, yearStart, yearEnd, true) +
                    dao.getTotalAmountByDateRange(allBooks, yearStart, yearEnd, false);
         },
         [&] {
             const QString sql = QStringLiteral("SELECT COALESCE(SUM(amount), 0) as total FROM bill_records WHERE "
                                                "is_deleted = ? AND created_at >= ? AND created_at < ? AND "
                                                "account_book_id IN (%1) AND is_expense = ?")
                                     .arg(bookList);
             // Bound values follow the placeholders in order: is_deleted, the two year bounds, the
             // book ids, then is_expense. With books 1, 2 and 3, the expense statement binds {0,
             // yearStart, yearEnd, 1, 2, 3, 1}.
             sink = sink + direct.run(sql, QList<qint64>{0, yearStart, yearEnd} + allBooks + QList<qint64>{1}) +
                    direct.run(sql, QList<qint64>{0, yearStart, yearEnd} + allBooks + QList<qint64>{0});
         }},
        {"month summary of one book",
         [&] {
             const auto totals = dao.getMonthSummary(book, lastYear, 12);
             sink = sink + totals.expense + totals.income;
         },
         [&] {
             // The floor fetches the (is_expense, amount) rows of the month rather than sums.
             sink = sink +
                    direct.run(QStringLiteral("SELECT is_expense, amount FROM bill_records WHERE account_book_id = ? "
                                              "AND created_at >= ? AND created_at < ? AND is_deleted = ?"),
                               {book, month.start, month.end, 0});
         }},
        {"year of expenses by category, all books",
         [&] {
             // As the statistics screen reads it: summed per stored category name in SQL.
             sink = sink + double(dao.getCategoryTotals(allBooks, yearStart, yearEnd, true).size());
         },
         [&] {
             // Here is_expense comes before the time bounds, so the bound list is {0, books..., 1,
             // yearStart, yearEnd}.
             sink = sink + direct.run(QStringLiteral("SELECT category_name, TOTAL(amount) AS total, MAX(created_at) "
                                                     "AS latest FROM bill_records WHERE is_deleted = ? AND "
                                                     "account_book_id IN (%1) AND is_expense = ? AND created_at >= ? "
                                                     "AND created_at < ? GROUP BY category_name ORDER BY latest DESC, "
                                                     "category_name ASC")
                                          .arg(bookList),
                                      QList<qint64>{0} + allBooks + QList<qint64>{1, yearStart, yearEnd});
         }},
    };

    // The layout values and header are passed through as they stand. The returned flag feeds
    // exitCode together with the smoke setting.
    const bool allPass = reportComparisons(
        out, iterations, cases,
        {44, "  through AccountingDao     directly in sqlite3       median ratio  verdict", "  ", "  "});
    out.flush();
    DatabaseHelper::close();
    return exitCode(options->smoke, allPass);
}

} // namespace

int main(int argc, char *argv[])
{
    return tarnu::bench::runReportingErrors("bench_accounting", benchMain, argc, argv);
}
