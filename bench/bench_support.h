#pragma once

// What the database benchmarks share: their command line, the allocator settings,
// the database they open, thread CPU timing, the same SQL straight through sqlite3
// (the floor) and the table that sets one beside the other. See README.md.

#include "core/models/accounting_record.h"
#include "database/app_database.h"
#include "database/database_helper.h"
#include "domain/accounting/built_in_categories.h"
#include "infrastructure/async/read_thread.h"

#include <QCoroTask>
#include <QElapsedTimer>

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QList>
#include <QSemaphore>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>
#include <QVariant>
#include <QVariantList>

#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <type_traits>

#include <time.h>

namespace tarnu::bench {

// A read passes when its median fits in one frame and stays within this factor of
// the same SQL in sqlite3.
constexpr double frameBudgetMs = 16.0;
constexpr double floorFactor = 2.0;

inline qint64 localMs(QDate date)
{
    return date.startOfDay(Qt::LocalTime).toMSecsSinceEpoch();
}

inline qint64 count(AppDatabase &db, const QString &table)
{
    return db.rawQuery(QStringLiteral("SELECT COUNT(*) AS n FROM ") + table)
        .first()
        .value(QStringLiteral("n"))
        .toLongLong();
}

// --- data the app itself could hold -------------------------------------------

// The built-in categories a bill can be booked under: the app's own list (never a copy
// of its ids or names) without the two entries that open the settings.
inline QList<BillCategory> builtInBillCategories()
{
    QList<BillCategory> categories;
    for (const BillCategory &category : BuiltInCategories::all()) {
        if (category.name != BuiltInCategories::settingsName)
            categories.append(category);
    }
    return categories;
}

// The first built-in category of the kind in the app's list.
inline BillCategory firstBuiltIn(bool isExpense)
{
    for (const BillCategory &category : builtInBillCategories()) {
        if (category.isExpense == isExpense)
            return category;
    }
    throw std::logic_error("the app lists no built-in category of a kind");
}

// --- command line and set-up -------------------------------------------------

struct Options
{
    int iterations = 50;
    QString directory;
    bool regenerate = false;
    bool defaultMalloc = false;
    // A small database and one run of each step: proves the benchmark runs to its end
    // (the test suite does this); its timings mean nothing and no target is judged.
    bool smoke = false;
};

// [--iterations N] [--dir FOLDER] [--regenerate] [--default-malloc] [--smoke]; none
// (after printing the usage of `program` to `out`) for anything else.
inline std::optional<Options> parseOptions(const QStringList &args, const char *program, QTextStream &out,
                                           int defaultIterations = 50)
{
    Options options;
    options.iterations = defaultIterations;
    bool iterationsGiven = false;
    for (int i = 1; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--iterations") && i + 1 < args.size()) {
            options.iterations = std::max(1, args.at(++i).toInt());
            iterationsGiven = true;
        } else if (args.at(i) == QLatin1String("--dir") && i + 1 < args.size()) {
            options.directory = args.at(++i);
        } else if (args.at(i) == QLatin1String("--regenerate")) {
            options.regenerate = true;
        } else if (args.at(i) == QLatin1String("--default-malloc")) {
            options.defaultMalloc = true;
        } else if (args.at(i) == QLatin1String("--smoke")) {
            options.smoke = true;
        } else {
            out << "usage: " << program
                << " [--iterations N] [--dir FOLDER] [--regenerate] [--default-malloc] [--smoke]\n";
            return std::nullopt;
        }
    }
    if (options.smoke && !iterationsGiven)
        options.iterations = 1;
    return options;
}

// The exit code of a run that got to its end: 1 when a target was missed, except under
// --smoke, where timings are not judged.
inline int exitCode(bool smoke, bool targetsMet)
{
    return targetsMet || smoke ? 0 : 1;
}

// Exit code of a benchmark that could not run to its end.
constexpr int failedExitCode = 3;

// Runs a benchmark's main(): an error ends it with one line on stderr and
// failedExitCode, never with an uncaught exception's abort.
inline int runReportingErrors(const char *program, int (*run)(int, char **), int argc, char **argv)
{
    QString failure;
    try {
        return run(argc, argv);
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    std::fflush(stdout);
    std::fprintf(stderr, "%s: error: %s\n", program, failure.simplified().toLocal8Bit().constData());
    return failedExitCode;
}

// QCoro::waitFor never returns when the awaited task throws: the error is caught in
// the task and thrown again here.
template<typename T> T waitForTask(QCoro::Task<T> task)
{
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        QCoro::waitFor([](QCoro::Task<T> awaited, std::exception_ptr &failed) -> QCoro::Task<> {
            try {
                co_await std::move(awaited);
            } catch (...) {
                failed = std::current_exception();
            }
        }(std::move(task), error));
        if (error)
            std::rethrow_exception(error);
    } else {
        std::optional<T> value;
        QCoro::waitFor([](QCoro::Task<T> awaited, std::optional<T> &into, std::exception_ptr &failed) -> QCoro::Task<> {
            try {
                into = co_await std::move(awaited);
            } catch (...) {
                failed = std::current_exception();
            }
        }(std::move(task), value, error));
        if (error)
            std::rethrow_exception(error);
        return std::move(*value);
    }
}

// glibc hands freed heap back to the kernel after every large read and maps big
// arrays afresh, so each read pays its page faults again; keeping the heap makes
// repeated reads cost what the work costs (see README.md).
inline void applyAllocatorSettings(bool defaultMalloc)
{
    if (!defaultMalloc) {
        mallopt(M_TRIM_THRESHOLD, 32 * 1024 * 1024);
        mallopt(M_MMAP_THRESHOLD, 8 * 1024 * 1024);
    }
}

inline const char *allocatorDescription(bool defaultMalloc)
{
    return defaultMalloc ? "glibc defaults" : "heap kept (trim 32 MiB, mmap 8 MiB)";
}

// The app's database in the folder of --dir, or in `temporary` when none was given.
inline AppDatabase &openDatabase(const Options &options, const QTemporaryDir &temporary)
{
    const QString directory = options.directory.isEmpty() ? temporary.path() : options.directory;
    QDir().mkpath(directory);
    DatabaseHelper::setDatabasesDirectory(directory);
    return DatabaseHelper::database();
}

// --- timing ------------------------------------------------------------------

struct Timing
{
    double minMs = 0;
    double medianMs = 0;
    double p95Ms = 0;
};

// CPU time of this thread: what the read costs the UI thread, unaffected by other
// processes competing for the machine.
inline double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

inline Timing measure(int iterations, const std::function<void()> &work)
{
    work(); // warm the page cache and the statement paths
    QList<double> samples;
    samples.reserve(iterations);
    for (int i = 0; i < iterations; ++i) {
        const double start = threadCpuMs();
        work();
        samples.append(threadCpuMs() - start);
    }
    std::sort(samples.begin(), samples.end());
    return {samples.first(), samples.at(samples.size() / 2),
            samples.at(std::min<qsizetype>(samples.size() - 1, samples.size() * 95 / 100))};
}

// "min / median / p95", each right-aligned in six places.
inline QString timingText(const Timing &t)
{
    return QStringLiteral("%1 / %2 / %3").arg(t.minMs, 6, 'f', 2).arg(t.medianMs, 6, 'f', 2).arg(t.p95Ms, 6, 'f', 2);
}

// --- the floor ---------------------------------------------------------------

// The same statements through sqlite3 itself: every row stepped, every column read.
class DirectSql
{
public:
    explicit DirectSql(const QString &path)
    {
        if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(m_db);
            throw std::runtime_error("cannot open " + path.toStdString() + " directly");
        }
    }
    ~DirectSql() { sqlite3_close(m_db); }
    DirectSql(const DirectSql &) = delete;
    DirectSql &operator=(const DirectSql &) = delete;

    // Returns a checksum so the reads cannot be optimised away; `firstInteger`
    // receives the first column of each row when it is an integer (ids for walks).
    // The arguments are a QVariantList (texts bound as text, the rest as integers)
    // or a QList<qint64>.
    template<typename Args = QVariantList>
    double run(const QString &sql, const Args &args = {}, QList<qint64> *firstInteger = nullptr)
    {
        sqlite3_stmt *stmt = nullptr;
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("prepare failed: ") + sqlite3_errmsg(m_db));
        for (int i = 0; i < int(args.size()); ++i)
            bind(stmt, i + 1, args.at(i));
        double sum = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            const int columns = sqlite3_column_count(stmt);
            if (firstInteger && sqlite3_column_type(stmt, 0) == SQLITE_INTEGER)
                firstInteger->append(sqlite3_column_int64(stmt, 0));
            for (int c = 0; c < columns; ++c) {
                switch (sqlite3_column_type(stmt, c)) {
                case SQLITE_INTEGER:
                    sum += double(sqlite3_column_int64(stmt, c) & 0xff);
                    break;
                case SQLITE_FLOAT:
                    sum += sqlite3_column_double(stmt, c);
                    break;
                case SQLITE_TEXT:
                    sum += sqlite3_column_bytes(stmt, c) + (sqlite3_column_text(stmt, c) ? 0 : 1);
                    break;
                default:
                    break;
                }
            }
        }
        sqlite3_finalize(stmt);
        return sum;
    }

private:
    static void bind(sqlite3_stmt *stmt, int index, qint64 value) { sqlite3_bind_int64(stmt, index, value); }
    static void bind(sqlite3_stmt *stmt, int index, const QVariant &value)
    {
        if (value.typeId() == QMetaType::QString) {
            const QByteArray utf8 = value.toString().toUtf8();
            sqlite3_bind_text(stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        } else {
            sqlite3_bind_int64(stmt, index, value.toLongLong());
        }
    }

    sqlite3 *m_db = nullptr;
};

// --- the table ---------------------------------------------------------------

// One read, through the app's code and as the same SQL in sqlite3.
struct Comparison
{
    QString name;
    std::function<void()> viaApp;
    std::function<void()> viaSqlite;
};

// How the table is laid out: the width of the read's name, the titles after it and
// the gaps before each of the two timings.
struct ComparisonLayout
{
    int nameWidth = 44;
    const char *titles = "";
    const char *beforeApp = "  ";
    const char *beforeSqlite = "  ";
};

// Times every read both ways and prints a row for each and the targets; true when
// every read meets them.
inline bool reportComparisons(QTextStream &out, int iterations, const QList<Comparison> &reads,
                              const ComparisonLayout &layout)
{
    out << "\nThread CPU time per read in ms (min / median / p95) over " << iterations << " runs\n"
        << qSetFieldWidth(layout.nameWidth) << Qt::left << "read" << qSetFieldWidth(0) << layout.titles << "\n";
    bool allPass = true;
    for (const Comparison &read : reads) {
        const Timing viaApp = measure(iterations, read.viaApp);
        const Timing viaSqlite = measure(iterations, read.viaSqlite);
        const double ratio = viaSqlite.medianMs > 0 ? viaApp.medianMs / viaSqlite.medianMs : 0;
        const bool pass = viaApp.medianMs < frameBudgetMs && ratio <= floorFactor;
        allPass = allPass && pass;
        out << qSetFieldWidth(layout.nameWidth) << Qt::left << read.name << qSetFieldWidth(0) << layout.beforeApp
            << timingText(viaApp) << layout.beforeSqlite << timingText(viaSqlite) << "  "
            << QStringLiteral("%1x").arg(ratio, 5, 'f', 2) << "        " << (pass ? "ok" : "OVER") << "\n";
    }
    out << "\nTargets: median under " << frameBudgetMs << " ms and within " << floorFactor
        << "x of the same SQL in sqlite3. " << (allPass ? "All met." : "Some missed.") << "\n";
    return allPass;
}

// --- loads on the worker read path -------------------------------------------

// A screen's load through onReadThread, from the view model's call to its last
// line: what the UI thread spends on it (thread CPU: starting the read, the
// event that resumes it, applying the result) and how long the user waits (wall).
struct WorkerLoad
{
    QString name;
    // Runs on the worker: the read, as the screen runs it.
    std::function<qsizetype()> read;
};

inline Timing summarise(QList<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return {samples.first(), samples.at(samples.size() / 2),
            samples.at(std::min<qsizetype>(samples.size() - 1, samples.size() * 95 / 100))};
}

// Prints a row per load; true when every load's UI-thread share has a median under
// a frame.
inline bool reportWorkerLoads(QTextStream &out, int iterations, const QList<WorkerLoad> &loads, int nameWidth = 46)
{
    out << "\nOn the worker read path, per load in ms (min / median / p95) over " << iterations << " runs\n"
        << qSetFieldWidth(nameWidth) << Qt::left << "load" << qSetFieldWidth(0)
        << "  UI thread (CPU)             until applied (wall)      verdict\n";
    bool allPass = true;
    for (const WorkerLoad &load : loads) {
        QList<double> ui;
        QList<double> wall;
        for (int i = 0; i <= iterations; ++i) {
            QElapsedTimer elapsed;
            elapsed.start();
            const double cpu = threadCpuMs();
            (void)waitForTask(onReadThread(load.read));
            if (i == 0)
                continue; // warms the worker's connection and page cache
            ui.append(threadCpuMs() - cpu);
            wall.append(double(elapsed.nsecsElapsed()) / 1e6);
        }
        const Timing uiTiming = summarise(ui);
        const bool pass = uiTiming.medianMs < frameBudgetMs;
        allPass = allPass && pass;
        out << qSetFieldWidth(nameWidth) << Qt::left << load.name << qSetFieldWidth(0) << "  " << timingText(uiTiming)
            << "    " << timingText(summarise(wall)) << "    " << (pass ? "ok" : "OVER") << "\n";
    }
    return allPass;
}

// A write on the UI thread's connection while a worker runs `read` (WAL: it must
// not wait for the reader). Prints the write's wall time in ms.
inline void reportWriteDuringRead(QTextStream &out, int iterations, const QString &name,
                                  const std::function<void()> &read, const std::function<void()> &write)
{
    QList<double> samples;
    for (int i = 0; i < iterations; ++i) {
        QSemaphore started;
        auto running = onReadThread([&started, &read] {
            // The read transaction is open before the write starts.
            DatabaseHelper::database().transaction([&](AppDatabase &) {
                started.release();
                read();
            });
        });
        started.acquire();
        QElapsedTimer elapsed;
        elapsed.start();
        write();
        samples.append(double(elapsed.nsecsElapsed()) / 1e6);
        waitForTask(std::move(running));
    }
    out << qSetFieldWidth(46) << Qt::left << name << qSetFieldWidth(0) << "  " << timingText(summarise(samples))
        << "  (wall)\n";
}

} // namespace tarnu::bench
