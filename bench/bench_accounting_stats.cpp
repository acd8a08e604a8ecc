// Statistics reads of the bookkeeping screens (week, month and year; by category and
// by date key) against a heavy user's database, each beside the same SQL run directly
// through sqlite3 (the floor). See README.md.

#include "bench_support.h"
#include "core/clock.h"
#include "database/app_database.h"
#include "database/database_helper.h"
#include "domain/accounting/accounting_service.h"
#include "heavy_accounting_database.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

using namespace tarnu;
using namespace tarnu::bench;

namespace {

QTextStream out(stdout);

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const std::optional<Options> options = parseOptions(app.arguments(), "bench_accounting_stats", out);
    if (!options)
        return 2;
    const int iterations = options->iterations;
    // The same allocator settings as bench_accounting (see README.md).
    applyAllocatorSettings(options->defaultMalloc);
    QTemporaryDir temporary;
    AppDatabase &db = openDatabase(*options, temporary);
    if (options->regenerate || count(db, QStringLiteral("bill_records")) != totalBillCount) {
        QElapsedTimer timer;
        timer.start();
        generate(db);
        out << "Generated " << totalBillCount << " bills in " << timer.elapsed() << " ms at "
            << DatabaseHelper::databasePath() << "\n";
    }
    const QList<qint64> allBooks = bookIds(db);

    ScopedClock clock(localMs(QDate(lastYear, 12, 29)));
    AccountingService service;
    DirectSql direct(DatabaseHelper::databasePath());

    // The periods the statistics screen shows: the last full week, month and year.
    struct Period
    {
        const char *name;
        qint64 start;
        qint64 end;
        QString granularity; // of the chart by date
    };
    const QList<Period> periods{
        {"week", localMs(QDate(lastYear, 12, 22)), localMs(QDate(lastYear, 12, 29)), QStringLiteral("day")},
        {"month", localMs(QDate(lastYear, 12, 1)), localMs(QDate(lastYear + 1, 1, 1)), QStringLiteral("day")},
        {"year", localMs(QDate(lastYear, 1, 1)), localMs(QDate(lastYear + 1, 1, 1)), QStringLiteral("month")},
    };
    const QString bookList = QStringLiteral("?,?,?");
    const QString filter = QStringLiteral("is_deleted = ? AND account_book_id IN (%1) AND is_expense = ? AND "
                                          "created_at >= ? AND created_at < ?")
                               .arg(bookList);
    const auto filterArgs = [&](const Period &period) {
        return QList<qint64>{0} + allBooks + QList<qint64>{1, period.start, period.end};
    };
    const qint64 offsetMs = qint64(QDateTime::fromMSecsSinceEpoch(periods.first().start).offsetFromUtc()) * 1000;

    volatile double sink = 0;
    QList<Comparison> cases;
    for (const Period &period : periods) {
        cases.append({QStringLiteral("%1 of expenses by category").arg(QLatin1String(period.name)),
                      [&, period] {
                          const AccountingStats stats =
                              service.getStatsByCategory(allBooks, period.start, period.end, true);
                          sink = sink + double(stats.size());
                      },
                      [&, period] {
                          sink =
                              sink + direct.run(QStringLiteral("SELECT category_name, TOTAL(amount) AS total, "
                                                               "MAX(created_at) AS latest FROM bill_records WHERE %1 "
                                                               "GROUP BY category_name ORDER BY latest DESC, "
                                                               "category_name ASC")
                                                    .arg(filter),
                                                filterArgs(period));
                      }});
        cases.append({QStringLiteral("%1 of expenses by %2").arg(QLatin1String(period.name), period.granularity),
                      [&, period] {
                          const AccountingStats stats =
                              service.getStatsByDateRange(allBooks, period.start, period.end, period.granularity, true);
                          sink = sink + double(stats.size());
                      },
                      [&, period] {
                          // The bounds of the matching bills, then one sum per local day.
                          sink = sink + direct.run(QStringLiteral("SELECT MIN(created_at) AS first, MAX(created_at) AS "
                                                                  "last FROM bill_records WHERE %1")
                                                       .arg(filter),
                                                   filterArgs(period));
                          sink =
                              sink + direct.run(QStringLiteral("SELECT (local_ms - ((local_ms % 86400000) + 86400000) "
                                                               "% 86400000) / 86400000 AS day, TOTAL(amount) AS total "
                                                               "FROM (SELECT created_at + ? AS local_ms, amount FROM "
                                                               "bill_records WHERE %1) GROUP BY day ORDER BY day")
                                                    .arg(filter),
                                                QList<qint64>{offsetMs} + filterArgs(period));
                      }});
    }

    const bool allPass = reportComparisons(
        out, iterations, cases,
        {36, "  through AccountingService   directly in sqlite3       median ratio  verdict", "    ", "    "});
    out.flush();
    DatabaseHelper::close();
    return allPass ? 0 : 1;
}
