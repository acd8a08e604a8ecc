// Statistics reads of the bookkeeping screens (week, month and year; by category and
// by date key) against a heavy user's database, each beside the same SQL run directly
// through sqlite3 (the floor). See README.md.

#include "app/pages/accounting/accounting_stats_model.h"
#include "app/pages/accounting/stats_line_chart.h"
#include "app/pages/accounting/stats_periods.h"
#include "bench_support.h"
#include "core/clock.h"
#include "database/app_database.h"
#include "database/database_helper.h"
#include "database/database_schema.h"
#include "domain/accounting/accounting_service.h"
#include "heavy_accounting_database.h"

#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPainter>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

using namespace tarnu;
using namespace tarnu::bench;

namespace {

QTextStream out(stdout);

int benchMain(int argc, char *argv[])
{
    // The chart paints text, which needs a GUI application; no window is shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application is constructed only after QT_QPA_PLATFORM is settled, because Qt picks the
    // platform plugin when the application object is built.
    QGuiApplication app(argc, argv);
    const std::optional<Options> options = parseOptions(app.arguments(), "bench_accounting_stats", out);
    if (!options)
        return 2;
    const int iterations = options->iterations;
    // The same allocator settings as bench_accounting (see README.md).
    applyAllocatorSettings(options->defaultMalloc);
    QTemporaryDir temporary;
    AppDatabase &db = openDatabase(*options, temporary);
    const HeavyUser user = heavyUser(options->smoke);
    // The rebuild rule is the same as in the other benchmarks: regenerate on request, or when the
    // bill count does not match.
    if (options->regenerate || count(db, QStringLiteral("bill_records")) != user.totalBillCount()) {
        QElapsedTimer timer;
        timer.start();
        generate(db, user);
        out << "Generated " << user.totalBillCount() << " bills in " << timer.elapsed() << " ms at "
            << DatabaseHelper::databasePath() << "\n";
    }
    const QList<qint64> allBooks = bookIds(db);

    // "Today" is local midnight on 29 December, the exclusive end of the week period below.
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
    // Each period is a half-open range between local midnights. The week runs from 22 to 29
    // December (seven days), the month is December and the year is lastYear.
    const QList<Period> periods{
        {"week", localMs(QDate(lastYear, 12, 22)), localMs(QDate(lastYear, 12, 29)), QStringLiteral("day")},
        {"month", localMs(QDate(lastYear, 12, 1)), localMs(QDate(lastYear + 1, 1, 1)), QStringLiteral("day")},
        {"year", localMs(QDate(lastYear, 1, 1)), localMs(QDate(lastYear + 1, 1, 1)), QStringLiteral("month")},
    };
    const QString bookList = QStringLiteral("?,?,?");
    const QString filter = QStringLiteral("is_deleted = ? AND account_book_id IN (%1) AND is_expense = ? AND "
                                          "created_at >= ? AND created_at < ?")
                               .arg(bookList);
    // Values follow the placeholder order of filter: is_deleted 0, each book id, is_expense 1,
    // then the period's start and end.
    const auto filterArgs = [&](const Period &period) {
        return QList<qint64>{0} + allBooks + QList<qint64>{1, period.start, period.end};
    };
    // This is the UTC offset at the start of the week, in ms, since offsetFromUtc gives seconds.
    // The day queries add it to created_at so that days split at local midnight, and the same
    // offset serves every period.
    const qint64 offsetMs = qint64(QDateTime::fromMSecsSinceEpoch(periods.first().start).offsetFromUtc()) * 1000;

    volatile double sink = 0;
    QList<Comparison> cases;
    // Each period adds two cases: totals by category and totals by date key.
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
                          // This is floor division into local days. SQLite's % keeps the sign of
                          // the dividend, so ((x % d) + d) % d lands in [0, d). For example,
                          // local_ms = 90,000,000 gives a remainder of 3,600,000 and day 1, while
                          // local_ms = -1 gives 86,399,999 and day -1. offsetMs is bound first
                          // because its placeholder comes before those of the filter.
                          sink =
                              sink + direct.run(QStringLiteral("SELECT (local_ms - ((local_ms % 86400000) + 86400000) "
                                                               "% 86400000) / 86400000 AS day, TOTAL(amount) AS total "
                                                               "FROM (SELECT created_at + ? AS local_ms, amount FROM "
                                                               "bill_records WHERE %1) GROUP BY day ORDER BY day")
                                                    .arg(filter),
                                                QList<qint64>{offsetMs} + filterArgs(period));
                      }});
    }

    // Whole loads of the statistics screen: its six reads as the view model issues them
    // (on its read worker), then the aligned series and the ranking it builds on the UI
    // thread, beside the six statements straight through sqlite3. All books means the
    // four books of the database (the busy one included), one book the busy one.
    QList<qint64> everyBook;
    // These non-deleted book ids are used by the all-books loads, whose IN list is built to match
    // their count.
    for (const SqlRow &row : db.rawQuery(QStringLiteral("SELECT id FROM account_books WHERE is_deleted = 0")))
        everyBook.append(row.value(QStringLiteral("id")).toLongLong());
    const qint64 busy = busyBookId(db);
    // A load is a range type plus an anchor date lying inside the period to be shown.
    struct Load
    {
        const char *name;
        StatsRangeType range;
        QDate anchor;
    };
    const QList<Load> loads{{"week", StatsRangeType::week, QDate(lastYear, 12, 24)},
                            {"month", StatsRangeType::month, QDate(lastYear, 12, 15)},
                            {"year", StatsRangeType::year, QDate(lastYear, 6, 1)}};
    // Every request is kept for the result check below. That is all books and the busy book, times
    // three loads, times expense and income: twelve requests in all.
    QList<AccountingStatsModel::Request> requests;
    for (const bool allOfThem : {true, false}) {
        const QList<qint64> books = allOfThem ? everyBook : QList<qint64>{busy};
        for (const Load &load : loads) {
            AccountingStatsModel::Request request;
            request.bookIds = books;
            request.range = load.range;
            request.anchor = load.anchor;
            for (const bool expense : {true, false}) {
                request.isExpense = expense;
                requests.append(request);
            }
            // The timed whole load reads expenses; the income requests only feed the result check.
            request.isExpense = true;
            // shown and compare are the periods the direct floor reads, while the model is handed
            // only the range and the anchor.
            const StatsPeriod shown = StatsPeriods::periodOf(load.range, load.anchor);
            const StatsPeriod compare = StatsPeriods::compareOf(load.range, load.anchor);
            // The list has one placeholder per book: with four books it is "?,?,?,?".
            const QString list = QStringList(QList<QString>(books.size(), QStringLiteral("?"))).join(u',');
            const QString where = QStringLiteral("is_deleted = ? AND account_book_id IN (%1) AND is_expense = ? AND "
                                                 "created_at >= ? AND created_at < ?")
                                      .arg(list);
            // args captures books by value, so the floor keeps its book list after this iteration
            // ends.
            const auto args = [books](const StatsPeriod &period) {
                return QList<qint64>{0} + books + QList<qint64>{1, period.startMs(), period.endMs()};
            };
            cases.append(
                {QStringLiteral("whole %1 load, %2")
                     .arg(QLatin1String(load.name), allOfThem ? "all books" : "one book"),
                 [&, request] {
                     // The read stands for the worker's part, and align plus the sort stand for
                     // the UI thread's part. Both are timed within one case.
                     AccountingStatsModel::Snapshot snapshot = AccountingStatsModel::read(request);
                     const StatsAlignedSeries series =
                         StatsPeriods::align(request.range, request.anchor, snapshot.current, snapshot.compare);
                     // This sorts by amount, largest first. stable_sort leaves equal amounts in
                     // the order the snapshot had them.
                     std::stable_sort(snapshot.categories.begin(), snapshot.categories.end(),
                                      [](const AccountingStatsEntry &a, const AccountingStatsEntry &b) {
                                          return a.amount > b.amount;
                                      });
                     sink = sink + snapshot.total + double(series.values.size() + snapshot.categories.size());
                 },
                 [&, shown, compare, where, args] {
                     double sum = 0;
                     // For each of the shown and compare periods, three statements run: the total,
                     // the time bounds and the per-day totals.
                     for (const StatsPeriod &period : {shown, compare}) {
                         sum += direct.run(
                             QStringLiteral("SELECT COALESCE(SUM(amount), 0) FROM bill_records WHERE %1").arg(where),
                             args(period));
                         sum += direct.run(QStringLiteral("SELECT MIN(created_at), MAX(created_at) FROM bill_records "
                                                          "WHERE %1")
                                               .arg(where),
                                           args(period));
                         sum += direct.run(QStringLiteral("SELECT (local_ms - ((local_ms % 86400000) + 86400000) % "
                                                          "86400000) / 86400000 AS day, TOTAL(amount) FROM (SELECT "
                                                          "created_at + ? AS local_ms, amount FROM bill_records WHERE "
                                                          "%1) GROUP BY day ORDER BY day")
                                               .arg(where),
                                           QList<qint64>{offsetMs} + args(period));
                     }
                     // The count and the category totals are read for the shown period only.
                     sum += direct.run(QStringLiteral("SELECT COUNT(*) FROM bill_records WHERE %1").arg(where),
                                       args(shown));
                     sum += direct.run(QStringLiteral("SELECT category_name, TOTAL(amount) AS total, MAX(created_at) "
                                                      "AS latest FROM bill_records WHERE %1 GROUP BY category_name "
                                                      "ORDER BY latest DESC, category_name ASC")
                                           .arg(where),
                                       args(shown));
                     sink = sink + sum;
                 }});
        }
    }

    // The sums must come out exactly as they did over the (book, time) index the reads
    // used before the covering one: floating-point sums depend on the order of their terms.
    const auto everyResult = [&] {
        // Each figure is one string, either a key with an amount or a total, a count or a compare
        // total. The two passes can then be compared entry by entry, in order.
        QStringList results;
        // 17 significant digits are enough to tell any two distinct doubles apart, so a change in
        // the last bit of a sum shows up as a different string.
        const auto exact = [](double value) { return QString::number(value, 'g', 17); };
        const auto add = [&](const AccountingStats &stats) {
            for (const AccountingStatsEntry &entry : stats)
                results << entry.key + u' ' + exact(entry.amount);
        };
        // The service reads of every period come first, for expense and income alike, then the
        // snapshot of every stored request.
        for (const Period &period : periods) {
            for (const bool expense : {true, false}) {
                add(service.getStatsByCategory(allBooks, period.start, period.end, expense));
                add(service.getStatsByDateRange(allBooks, period.start, period.end, period.granularity, expense));
            }
        }
        for (const AccountingStatsModel::Request &request : std::as_const(requests)) {
            const AccountingStatsModel::Snapshot snapshot = AccountingStatsModel::read(request);
            results << exact(snapshot.total) << QString::number(snapshot.count) << exact(snapshot.compareTotal);
            add(snapshot.current);
            add(snapshot.compare);
            add(snapshot.categories);
        }
        return results;
    };
    // The first pass runs over the schema as opened, with the covering index in place.
    const QStringList withIndex = everyResult();
    // The covering index is swapped for the plain (account_book_id, created_at) one, and
    // everything is read again.
    db.execute(QStringLiteral("DROP INDEX idx_bill_records_book_totals"));
    db.execute(
        QStringLiteral("CREATE INDEX idx_bill_records_book_created ON bill_records (account_book_id, created_at)"));
    const QStringList withoutIndex = everyResult();
    // The covering index is put back before any timing, so the measured reads, and a database file
    // kept for reuse, have it.
    db.execute(QStringLiteral("DROP INDEX idx_bill_records_book_created"));
    DatabaseSchema::createBillTotalsIndex(db);
    // QStringList equality needs the same figures in the same order.
    const bool identical = withIndex == withoutIndex;
    out << "Results over the covering index and over the (book, time) index: "
        << (identical ? "identical" : "DIFFERENT") << " (" << withIndex.size() << " figures)\n";

    // Timing runs only after the index swap, so every case is measured over the restored covering
    // index.
    const bool readsPass = reportComparisons(
        out, iterations, cases,
        {36, "  through AccountingService   directly in sqlite3       median ratio  verdict", "    ", "    "});

    // A long month's chart (31 points): one paint into an image at device pixel ratio 2,
    // at the old fixed size and at the size it takes filling its card; the paint runs off
    // the UI thread once per applied load.
    QList<double> values;
    QList<double> otherValues;
    QStringList labels;
    // values is zero on every third day (day % 3 == 0), and otherValues is zero on a shifted third
    // (day % 3 == 1). Day 5, for example, gives 287.5 and 296.25.
    for (int day = 1; day <= 31; ++day) {
        labels.append(QString::number(day));
        values.append(day % 3 == 0 ? 0.0 : 100.0 + day * 37.5);
        otherValues.append(day % 3 == 1 ? 0.0 : 90.0 + day * 41.25);
    }
    const StatsLineChart::Style style{
        QColor(0xF4, 0x43, 0x36), QColor(0, 0, 0, 140), QColor(0, 0, 0, 56), Qt::white, QColor(0, 0, 0, 97), QString()};
    const QSizeF filling(460, 400);
    // measure repeats the paint iterations times, and the width of each returned image goes into
    // the sink.
    const Timing paintSmall = measure(iterations, [&] {
        sink = sink + double(StatsLineChart::render(QSizeF(420, 150), 2, labels, values, style).width());
    });
    const Timing paintFilling = measure(
        iterations, [&] { sink = sink + double(StatsLineChart::render(filling, 2, labels, values, style).width()); });

    // What the UI thread pays per applied load: handing the figures to the chart, taking
    // the finished layer and the frame that shows it (thread CPU from setting the values
    // until that frame has been swapped).
    QQuickWindow window;
    // The window is 20 px larger than the chart in each direction, so the whole chart fits inside
    // it.
    window.resize(int(filling.width()) + 20, int(filling.height()) + 20);
    auto *chart = new StatsLineChart(window.contentItem());
    chart->setSize(filling);
    chart->setLabels(labels);
    chart->setLineColor(style.line);
    chart->setLabelColor(style.label);
    chart->setGridColor(style.grid);
    chart->setDotFillColor(style.dotFill);
    chart->setHollowDotColor(style.hollowDot);
    window.show();
    QList<double> uiSamples;
    bool shown = true;
    // The loop runs iterations + 1 rounds; the first is discarded, and a round that times out ends
    // the loop.
    for (int i = 0; i <= iterations && shown; ++i) {
        QEventLoop loop;
        bool painted = false;
        // painted gates the frame handler. Only a swap after the new layer has been painted ends
        // the round, so a frame still showing the old layer does not count.
        const auto onPainted = QObject::connect(chart, &StatsLineChart::layerPainted, &loop, [&] { painted = true; });
        const auto onFrame = QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, [&] {
            if (painted)
                loop.quit();
        });
        // This is a 10,000 ms guard. Because loop is its context object, the pending call is
        // dropped when the loop is destroyed and cannot fire into a later round.
        QTimer::singleShot(10'000, &loop, [&] {
            shown = false;
            loop.quit();
        });
        const double cpu = threadCpuMs();
        // Alternating between the two value lists means each round changes what the chart shows.
        chart->setValues(i % 2 == 0 ? values : otherValues);
        loop.exec();
        // Round 0 is a warm-up and is not sampled.
        if (i > 0)
            uiSamples.append(threadCpuMs() - cpu);
        // Both handlers are disconnected before the next round connects fresh ones.
        QObject::disconnect(onPainted);
        QObject::disconnect(onFrame);
    }
    out << "\nChart, 31 points at device pixel ratio 2 (ms, min / median / p95)\n"
        << "paint 420 x 150 (off the UI thread)           " << timingText(paintSmall) << "\n"
        << "paint 460 x 400, filling its card (the same)  " << timingText(paintFilling) << "\n";
    // A timeout, or no samples at all (iterations of 0), prints no timing line.
    if (shown && !uiSamples.isEmpty()) {
        const Timing ui = summarise(uiSamples);
        // The verdict uses the median sample alone.
        out << "UI thread per applied load, 460 x 400         " << timingText(ui) << "  "
            << (ui.medianMs < 2 ? "ok" : "OVER") << " (target < 2 ms)\n";
    } else {
        out << "UI thread per applied load: no frame was shown\n";
    }
    out.flush();
    DatabaseHelper::close();
    // Different results are a fault of the reads, not a missed target: judged under
    // --smoke too.
    return identical ? exitCode(options->smoke, readsPass) : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    return tarnu::bench::runReportingErrors("bench_accounting_stats", benchMain, argc, argv);
}
