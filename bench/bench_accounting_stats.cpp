// Statistics reads of the bookkeeping screens (week, month and year; by category and
// by date key) against a heavy user's database, each beside the same SQL run directly
// through sqlite3 (the floor). See README.md.

#include "core/clock.h"
#include "database/app_database.h"
#include "database/database_helper.h"
#include "domain/accounting/accounting_service.h"
#include "heavy_accounting_database.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

#include <malloc.h>

#include <algorithm>
#include <functional>

using namespace tarnu;
using namespace tarnu::bench;

namespace {

QTextStream out(stdout);

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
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
            out << "usage: bench_accounting_stats [--iterations N] [--dir FOLDER] [--regenerate] "
                   "[--default-malloc]\n";
            return 2;
        }
    }
    // The same allocator settings as bench_accounting (see README.md).
    if (!defaultMalloc) {
        mallopt(M_TRIM_THRESHOLD, 32 * 1024 * 1024);
        mallopt(M_MMAP_THRESHOLD, 8 * 1024 * 1024);
    }
    QTemporaryDir temporary;
    if (directory.isEmpty())
        directory = temporary.path();
    QDir().mkpath(directory);
    DatabaseHelper::setDatabasesDirectory(directory);
    AppDatabase &db = DatabaseHelper::database();
    if (regenerate || count(db, QStringLiteral("bill_records")) != billCount) {
        QElapsedTimer timer;
        timer.start();
        generate(db);
        out << "Generated " << billCount << " bills in " << timer.elapsed() << " ms at "
            << DatabaseHelper::databasePath() << "\n";
    }
    QList<qint64> allBooks;
    for (const SqlRow &row : db.rawQuery(QStringLiteral("SELECT id FROM account_books ORDER BY id")))
        allBooks.append(row.value(QStringLiteral("id")).toLongLong());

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

    struct Case
    {
        QString name;
        std::function<void()> viaService;
        std::function<void()> viaSqlite;
    };
    volatile double sink = 0;
    QList<Case> cases;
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

    out << "\nThread CPU time per read in ms (min / median / p95) over " << iterations << " runs\n"
        << qSetFieldWidth(36) << Qt::left << "read" << qSetFieldWidth(0)
        << "  through AccountingService   directly in sqlite3       median ratio  verdict\n";
    bool allPass = true;
    const auto timing = [](const Timing &t) {
        return QStringLiteral("%1 / %2 / %3")
            .arg(t.minMs, 6, 'f', 2)
            .arg(t.medianMs, 6, 'f', 2)
            .arg(t.p95Ms, 6, 'f', 2);
    };
    for (const Case &c : cases) {
        const Timing viaService = measure(iterations, c.viaService);
        const Timing viaSqlite = measure(iterations, c.viaSqlite);
        const double ratio = viaSqlite.medianMs > 0 ? viaService.medianMs / viaSqlite.medianMs : 0;
        const bool pass = viaService.medianMs < frameBudgetMs && ratio <= floorFactor;
        allPass = allPass && pass;
        out << qSetFieldWidth(36) << Qt::left << c.name << qSetFieldWidth(0) << "    " << timing(viaService) << "    "
            << timing(viaSqlite) << "  " << QStringLiteral("%1x").arg(ratio, 5, 'f', 2) << "        "
            << (pass ? "ok" : "OVER") << "\n";
    }
    out << "\nTargets: median under " << frameBudgetMs << " ms and within " << floorFactor
        << "x of the same SQL in sqlite3. " << (allPass ? "All met." : "Some missed.") << "\n";
    out.flush();
    DatabaseHelper::close();
    return allPass ? 0 : 1;
}
