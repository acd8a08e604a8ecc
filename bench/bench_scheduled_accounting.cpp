// The recurring-bill screens against a heavy user's database: the rules list's load
// (one pass of the engine with nothing due, the reschedule's read of the rules, the
// rules, the books and both category lists) and a save in the rule editor, each
// beside the floor: the same reads and the pass's write-backs in one transaction,
// straight through sqlite3. See README.md.

#include "bench_support.h"
#include "core/clock.h"
#include "database/dao/scheduled_bill_rule_dao.h"
#include "database/database_helper.h"
#include "domain/accounting/accounting_service.h"
#include "heavy_accounting_database.h"
#include "infrastructure/scheduled/scheduled_accounting_service.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

using namespace tarnu;
using namespace tarnu::bench;

namespace {

QTextStream out(stdout);

struct Sample
{
    Timing cpu;
    Timing wall;
};

// Thread CPU time and wall time: the writes wait on the disk, which CPU time does not show.
Sample measureBoth(int iterations, const std::function<void()> &work)
{
    // One run before the timed ones, left out of the figures, so the first measured run does not
    // also pay for first-time setup and cold caches.
    work();
    QList<double> cpu;
    QList<double> wall;
    for (int i = 0; i < iterations; ++i) {
        QElapsedTimer timer;
        timer.start();
        const double start = threadCpuMs();
        work();
        cpu.append(threadCpuMs() - start);
        wall.append(double(timer.nsecsElapsed()) / 1e6);
    }
    // Sorts a copy of the samples and takes the first, the one at size/2 and the one at
    // size*95/100, capped at the last index: with 30 runs that is indices 0, 15 and 28. With one
    // run all three are that run; with none, first() has nothing to return, so iterations must be
    // at least one.
    const auto timing = [](QList<double> samples) {
        std::sort(samples.begin(), samples.end());
        return Timing{samples.first(), samples.at(samples.size() / 2),
                      samples.at(std::min<qsizetype>(samples.size() - 1, samples.size() * 95 / 100))};
    };
    return {timing(cpu), timing(wall)};
}

// The floor of a load: the enabled rules written back in one transaction, then the
// reads the screen makes, through sqlite3 itself.
class Floor
{
public:
    // Opens the existing file read-write without SQLITE_OPEN_CREATE, so the database must already
    // exist. On failure the handle is still closed before throwing.
    explicit Floor(const QString &path)
    {
        if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            sqlite3_close(m_db);
            throw std::runtime_error("cannot open " + path.toStdString());
        }
        // Waits up to five seconds on a lock held by the app's own connection to the same file,
        // instead of failing with SQLITE_BUSY at once.
        sqlite3_busy_timeout(m_db, 5000);
    }
    ~Floor() { sqlite3_close(m_db); }

    // Returns the total bytes of every column read, which the caller adds to its sink. The rule
    // ids, one book read and one updated_at write per rule, and the category read share one
    // transaction. The list reads run after the commit.
    double load(qint64 now)
    {
        double sum = 0;
        exec("BEGIN");
        QList<qint64> ids;
        sum += step("SELECT id FROM scheduled_bill_rules WHERE enabled = 1 ORDER BY next_due_at ASC", &ids);
        for (const qint64 id : ids) {
            // Books are picked as id % 3 + 1, so they cycle through ids 1 to 3: rule 7 reads book
            // 2.
            sum += step("SELECT * FROM account_books WHERE id = " + QByteArray::number(id % 3 + 1));
            sqlite3_stmt *stmt = nullptr;
            // Prepared and finalized anew for each rule, with the caller's now as updated_at.
            sqlite3_prepare_v2(m_db, "UPDATE scheduled_bill_rules SET updated_at = ? WHERE id = ?", -1, &stmt, nullptr);
            sqlite3_bind_int64(stmt, 1, now);
            sqlite3_bind_int64(stmt, 2, id);
            sqlite3_step(stmt);
            sqlite3_finalize(stmt);
        }
        sum += step("SELECT * FROM bill_categories WHERE is_deleted = 0");
        exec("COMMIT");
        // Read twice, as the list load calls ScheduledBillRuleDao::getAll() twice.
        sum += step("SELECT * FROM scheduled_bill_rules ORDER BY enabled DESC, updated_at DESC, id DESC");
        sum += step("SELECT * FROM scheduled_bill_rules ORDER BY enabled DESC, updated_at DESC, id DESC");
        sum += step("SELECT * FROM account_books WHERE is_deleted = 0 ORDER BY created_at ASC");
        // Two rounds, one for each category list the list load fetches; both rounds run the same
        // two queries.
        for (int kind = 0; kind < 2; ++kind) {
            sum += step("SELECT * FROM bill_categories WHERE is_deleted = 0 ORDER BY sort_order ASC");
            sum += step("SELECT * FROM preferences WHERE key = 'accounting.category_order.expense'");
        }
        return sum;
    }

private:
    // Throws with SQLite's own message on any result other than SQLITE_OK.
    void exec(const char *sql)
    {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string(sql) + " failed: " + sqlite3_errmsg(m_db));
    }
    // Steps through every row and sums sqlite3_column_bytes over all columns. When ids is given,
    // it also appends column 0 of each row as a 64-bit integer. A failed prepare throws, while a
    // failing step just ends the loop.
    double step(const QByteArray &sql, QList<qint64> *ids = nullptr)
    {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("prepare failed: ") + sqlite3_errmsg(m_db));
        double sum = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            if (ids)
                ids->append(sqlite3_column_int64(stmt, 0));
            for (int c = 0; c < sqlite3_column_count(stmt); ++c)
                sum += sqlite3_column_bytes(stmt, c);
        }
        sqlite3_finalize(stmt);
        return sum;
    }

    sqlite3 *m_db = nullptr;
};

// Returns 2 when the options do not parse. The database is regenerated when asked, or when its
// bill count differs from the heavy user's total.
int benchMain(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const std::optional<Options> options = parseOptions(app.arguments(), "bench_scheduled_accounting", out, 30);
    if (!options)
        return 2;
    applyAllocatorSettings(options->defaultMalloc);
    QTemporaryDir temporary;
    AppDatabase &db = openDatabase(*options, temporary);
    const HeavyUser user = heavyUser(options->smoke);
    if (options->regenerate || count(db, QStringLiteral("bill_records")) != user.totalBillCount())
        generate(db, user);
    out << "Rules: " << count(db, QStringLiteral("scheduled_bill_rules")) << " ("
        << db.rawQuery(QStringLiteral("SELECT COUNT(*) AS n FROM scheduled_bill_rules WHERE enabled = 1"))
               .first()
               .value(QStringLiteral("n"))
               .toLongLong()
        << " enabled), every next due time after now\n";

    // "Now" lies before every rule's next due time, so a pass announces nothing.
    qint64 now = localMs(QDate(lastYear, 12, 15));
    // The clock returns whatever now holds at the moment it is read, so each ++now in the work
    // lambdas moves the app's time on by one millisecond.
    ScopedClock clock([&] { return now; });
    auto engine = std::make_shared<ScheduledAccountingService>();
    AccountingService accounting;
    // Every result is added into a volatile so the reads count as used.
    volatile double sink = 0;

    const auto listLoad = [&] {
        ++now;
        // Runs one pass of due rules and waits for the task to finish before the reads that
        // follow.
        bench::waitForTask(engine->processDueRules({}));
        // What the reschedule reads; it cancels only what was shown, which is nothing here.
        sink = sink + double(ScheduledBillRuleDao::getAll().size());
        sink = sink + double(ScheduledBillRuleDao::getAll().size());
        sink = sink + double(accounting.getAccountBooks().size());
        sink = sink + double(accounting.getAllCategories(true).size());
        sink = sink + double(accounting.getAllCategories(false).size());
    };
    // Needs at least one rule in the database; the same rule is saved on every run.
    ScheduledBillRule edited = ScheduledBillRuleDao::getAll().first();
    const auto editorSave = [&] {
        ++now;
        // The amount changes by 0.01 each time, so every save writes a rule that differs from the
        // stored one.
        edited.amount = edited.amount + 0.01;
        edited.updatedAt = now;
        engine->saveRule(edited);
        bench::waitForTask(engine->processDueRules({}));
        sink = sink + double(ScheduledBillRuleDao::getAll().size());
    };
    // A second connection to the app's own database file, used only by floorLoad.
    Floor floor(DatabaseHelper::databasePath());
    const auto floorLoad = [&] {
        ++now;
        sink = sink + floor.load(now);
    };

    const int iterations = options->iterations;
    out << "\nPer run in ms (min / median / p95) over " << iterations << " runs\n"
        << qSetFieldWidth(40) << Qt::left << "work" << qSetFieldWidth(0) << "  thread CPU                wall\n";
    bool pass = true;
    // Each entry holds the label, the work and whether its median is judged against the frame
    // budget.
    for (const auto &[name, work, budgeted] : QList<std::tuple<QString, std::function<void()>, bool>>{
             {QStringLiteral("rules list load"), listLoad, true},
             {QStringLiteral("editor save"), editorSave, true},
             {QStringLiteral("floor: load in one transaction"), floorLoad, false}}) {
        const Sample sample = measureBoth(iterations, work);
        // Unbudgeted rows always count as ok, so the floor never fails the run.
        const bool ok = !budgeted || sample.wall.medianMs < frameBudgetMs;
        pass = pass && ok;
        out << qSetFieldWidth(40) << Qt::left << name << qSetFieldWidth(0) << "  " << timingText(sample.cpu) << "  "
            << timingText(sample.wall) << (budgeted ? (ok ? "  ok" : "  OVER") : "") << "\n";
    }
    out << "\nTarget: the load and the save under " << frameBudgetMs << " ms of wall time (median). "
        << (pass ? "Met." : "Missed.") << "\n";
    out.flush();
    // Closes the app's database before the exit code is worked out.
    DatabaseHelper::close();
    return exitCode(options->smoke, pass);
}

} // namespace

int main(int argc, char *argv[])
{
    return tarnu::bench::runReportingErrors("bench_scheduled_accounting", benchMain, argc, argv);
}
