// Reads of the bookkeeping screens against a heavy user's database, each beside
// the same SQL run directly through sqlite3 (the floor). See README.md.

#include "core/clock.h"
#include "database/app_database.h"
#include "database/dao/accounting_dao.h"
#include "database/database_helper.h"
#include "heavy_accounting_database.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <random>

#include <time.h>

using namespace tarnu;
using namespace tarnu::bench;

namespace {

QTextStream out(stdout);

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    int iterations = 50;
    QString directory;
    bool regenerate = false;
    bool defaultMalloc = false;
    for (int i = 1; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--iterations") && i + 1 < args.size())
            iterations = std::max(1, args.at(++i).toInt());
        else if (args.at(i) == QLatin1String("--dir") && i + 1 < args.size())
            directory = args.at(++i);
        else if (args.at(i) == QLatin1String("--regenerate"))
            regenerate = true;
        else if (args.at(i) == QLatin1String("--default-malloc"))
            defaultMalloc = true;
        else {
            out << "usage: bench_accounting [--iterations N] [--dir FOLDER] [--regenerate] [--default-malloc]\n";
            return 2;
        }
    }
    // glibc hands freed heap back to the kernel after every large read and maps big
    // arrays afresh, so each read pays its page faults again; keeping the heap makes
    // repeated reads cost what the work costs (see README.md).
    if (!defaultMalloc) {
        mallopt(M_TRIM_THRESHOLD, 32 * 1024 * 1024);
        mallopt(M_MMAP_THRESHOLD, 8 * 1024 * 1024);
    }
    out << "Allocator: " << (defaultMalloc ? "glibc defaults" : "heap kept (trim 32 MiB, mmap 8 MiB)") << "\n";
    QTemporaryDir temporary;
    if (directory.isEmpty())
        directory = temporary.path();
    QDir().mkpath(directory);
    DatabaseHelper::setDatabasesDirectory(directory);
    AppDatabase &db = DatabaseHelper::database();
    // Regenerating sets every row again; the file is reused otherwise (--dir).
    if (regenerate || count(db, QStringLiteral("bill_records")) != billCount) {
        QElapsedTimer timer;
        timer.start();
        generate(db);
        out << "Generated " << billCount << " bills in " << timer.elapsed() << " ms at "
            << DatabaseHelper::databasePath() << "\n";
    }
    const qint64 book =
        db.rawQuery(QStringLiteral("SELECT MIN(id) AS id FROM account_books")).first().value("id").toLongLong();
    QList<qint64> allBooks;
    for (const SqlRow &row : db.rawQuery(QStringLiteral("SELECT id FROM account_books ORDER BY id")))
        allBooks.append(row.value(QStringLiteral("id")).toLongLong());

    // The reads are taken "today" in the last generated month.
    ScopedClock clock(localMs(QDate(lastYear, 12, 15)));
    AccountingDao dao;
    DirectSql direct(DatabaseHelper::databasePath());
    const TimeRange month = AccountingDao::monthRange(lastYear, 12);
    const qint64 yearStart = localMs(QDate(lastYear, 1, 1));
    const qint64 yearEnd = localMs(QDate(lastYear + 1, 1, 1));
    const QString bookList = QStringLiteral("?,?,?");

    struct Case
    {
        const char *name;
        std::function<void()> viaDao;
        std::function<void()> viaSqlite;
    };
    volatile double sink = 0;
    const QList<Case> cases{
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
             sink = sink + dao.getTotalAmountByDateRange(allBooks, yearStart, yearEnd, true) +
                    dao.getTotalAmountByDateRange(allBooks, yearStart, yearEnd, false);
         },
         [&] {
             const QString sql = QStringLiteral("SELECT COALESCE(SUM(amount), 0) as total FROM bill_records WHERE "
                                                "is_deleted = ? AND created_at >= ? AND created_at < ? AND "
                                                "account_book_id IN (%1) AND is_expense = ?")
                                     .arg(bookList);
             sink = sink + direct.run(sql, QList<qint64>{0, yearStart, yearEnd} + allBooks + QList<qint64>{1}) +
                    direct.run(sql, QList<qint64>{0, yearStart, yearEnd} + allBooks + QList<qint64>{0});
         }},
        {"month summary of one book",
         [&] {
             const auto totals = dao.getMonthSummary(book, lastYear, 12);
             sink = sink + totals.expense + totals.income;
         },
         [&] {
             sink = sink +
                    direct.run(QStringLiteral("SELECT is_expense, amount FROM bill_records WHERE account_book_id = ? "
                                              "AND created_at >= ? AND created_at < ? AND is_deleted = ?"),
                               {book, month.start, month.end, 0});
         }},
        {"year of expenses by category, all books",
         [&] {
             // The statistics screen groups these by the stored category name.
             QHash<QString, double> sums;
             for (const BillRecord &bill : dao.getBillRecordsFiltered(allBooks, yearStart, yearEnd, true))
                 sums[bill.categoryName] += bill.amount;
             sink = sink + double(sums.size());
         },
         [&] {
             sink =
                 sink + direct.run(QStringLiteral("SELECT * FROM bill_records WHERE is_deleted = ? AND account_book_id "
                                                  "IN (%1) AND is_expense = ? AND created_at >= ? AND created_at < ? "
                                                  "ORDER BY created_at DESC")
                                       .arg(bookList),
                                   QList<qint64>{0} + allBooks + QList<qint64>{1, yearStart, yearEnd});
         }},
    };

    out << "\nThread CPU time per read in ms (min / median / p95) over " << iterations << " runs\n"
        << qSetFieldWidth(44) << Qt::left << "read" << qSetFieldWidth(0)
        << "  through AccountingDao     directly in sqlite3       median ratio  verdict\n";
    bool allPass = true;
    const auto timing = [](const Timing &t) {
        return QStringLiteral("%1 / %2 / %3")
            .arg(t.minMs, 6, 'f', 2)
            .arg(t.medianMs, 6, 'f', 2)
            .arg(t.p95Ms, 6, 'f', 2);
    };
    for (const Case &c : cases) {
        const Timing viaDao = measure(iterations, c.viaDao);
        const Timing viaSqlite = measure(iterations, c.viaSqlite);
        const double ratio = viaSqlite.medianMs > 0 ? viaDao.medianMs / viaSqlite.medianMs : 0;
        const bool pass = viaDao.medianMs < frameBudgetMs && ratio <= floorFactor;
        allPass = allPass && pass;
        out << qSetFieldWidth(44) << Qt::left << c.name << qSetFieldWidth(0) << "  " << timing(viaDao) << "  "
            << timing(viaSqlite) << "  " << QStringLiteral("%1x").arg(ratio, 5, 'f', 2) << "        "
            << (pass ? "ok" : "OVER") << "\n";
    }
    out << "\nTargets: median under " << frameBudgetMs << " ms and within " << floorFactor
        << "x of the same SQL in sqlite3. " << (allPass ? "All met." : "Some missed.") << "\n";
    out.flush();
    DatabaseHelper::close();
    return allPass ? 0 : 1;
}
