// The category settings screens against a heavy user's database with one user category
// of 20,000 bills: the reads of the delete flow and of the migrate page, the category
// list, and the migration with every bill ticked and with one, each beside the same
// SQL straight through sqlite3 (the floor). See README.md.

#include "app/pages/category_settings/accounting_category_migrate_model.h"
#include "app/pages/category_settings/accounting_category_select_target_model.h"
#include "bench_support.h"
#include "core/clock.h"
#include "database/dao/accounting_dao.h"
#include "database/database_helper.h"
#include "domain/accounting/accounting_service.h"
#include "heavy_accounting_database.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

using namespace tarnu;
using namespace tarnu::bench;

namespace {

QTextStream out(stdout);

// The floor's writes: the four statements of a migration through sqlite3 itself.
class DirectWrites
{
public:
    // Opens an existing file read-write. The busy timeout lets a write wait up to 5 s for the
    // app's connection to release its lock instead of failing with SQLITE_BUSY.
    explicit DirectWrites(const QString &path)
    {
        if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            sqlite3_close(m_db);
            throw std::runtime_error("cannot open " + path.toStdString());
        }
        sqlite3_busy_timeout(m_db, 5000);
    }
    ~DirectWrites() { sqlite3_close(m_db); }

    // Runs four statements: move the ticked bills to the target, list the bills still live in the
    // source category, soft-delete those, then soft-delete the category. There is no explicit
    // transaction, so each statement commits on its own. With one bill of 20,000 ticked, the first
    // update moves 1 bill and the third soft-deletes the other 19,999.
    void migrate(const QList<qint64> &selected, qint64 from, qint64 target, const QString &targetName, qint64 now)
    {
        const QByteArray list = placeholders(selected.size());
        run("UPDATE bill_records SET category_name = ?, category_id = ? WHERE id IN (" + list + ") AND is_deleted = 0",
            [&](sqlite3_stmt *stmt) {
                const QByteArray name = targetName.toUtf8();
                sqlite3_bind_text(stmt, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
                sqlite3_bind_int64(stmt, 2, target);
                // Bill ids bind from position 3, after the name and the target id.
                for (int i = 0; i < selected.size(); ++i)
                    sqlite3_bind_int64(stmt, i + 3, selected.at(i));
            });
        QList<qint64> rest;
        // A set makes the per-row check of ticked ids constant-time across the up to 20,000 rows
        // read back.
        const QSet<qint64> moved(selected.cbegin(), selected.cend());
        run(
            "SELECT id FROM bill_records WHERE category_id = ? AND is_deleted = 0 ORDER BY id",
            [&](sqlite3_stmt *stmt) { sqlite3_bind_int64(stmt, 1, from); },
            [&](sqlite3_stmt *stmt) {
                const qint64 id = sqlite3_column_int64(stmt, 0);
                if (!moved.contains(id))
                    rest.append(id);
            });
        // When every bill was ticked nothing is left, so the soft-delete statement is skipped
        // entirely.
        if (!rest.isEmpty()) {
            run("UPDATE bill_records SET is_deleted = 1, deleted_at = ? WHERE id IN (" + placeholders(rest.size()) +
                    ")",
                [&](sqlite3_stmt *stmt) {
                    sqlite3_bind_int64(stmt, 1, now);
                    // Ids bind from position 2, after the deletion time.
                    for (int i = 0; i < rest.size(); ++i)
                        sqlite3_bind_int64(stmt, i + 2, rest.at(i));
                });
        }
        run("UPDATE bill_categories SET is_deleted = 1, deleted_at = ? WHERE id = ?", [&](sqlite3_stmt *stmt) {
            sqlite3_bind_int64(stmt, 1, now);
            sqlite3_bind_int64(stmt, 2, from);
        });
    }

private:
    // Builds a comma-separated list of question marks; a count of 3 gives "?,?,?". Two bytes per
    // entry is reserved up front.
    static QByteArray placeholders(qsizetype count)
    {
        QByteArray text;
        text.reserve(count * 2);
        for (qsizetype i = 0; i < count; ++i)
            text += i == 0 ? "?" : ",?";
        return text;
    }
    // Prepares, binds, then steps to the end, handing each result row to row when one is given.
    // The statement is finalized before the result code is checked, so it is released even when a
    // step error is thrown.
    void run(const QByteArray &sql, const std::function<void(sqlite3_stmt *)> &bind,
             const std::function<void(sqlite3_stmt *)> &row = {})
    {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("prepare failed: ") + sqlite3_errmsg(m_db));
        bind(stmt);
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            if (row)
                row(stmt);
        }
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE)
            throw std::runtime_error(std::string("step failed: ") + sqlite3_errmsg(m_db));
    }

    sqlite3 *m_db = nullptr;
};

int benchMain(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const std::optional<Options> options = parseOptions(app.arguments(), "bench_category_settings", out, 20);
    if (!options)
        return 2;
    applyAllocatorSettings(options->defaultMalloc);
    QTemporaryDir temporary;
    AppDatabase &db = openDatabase(*options, temporary);
    const HeavyUser user = heavyUser(options->smoke);
    // Regenerates when asked, or when the bill count differs from the heavy user's bills plus the
    // large category's.
    if (options->regenerate ||
        count(db, QStringLiteral("bill_records")) != user.totalBillCount() + user.largeCategoryBillCount) {
        generate(db, user);
    }
    const qint64 large = ensureLargeCategory(db, user);
    // The first and last ids of the large category's bills. The count printed below, the restore
    // by BETWEEN and the all list each treat every id in this range as one of its bills.
    const SqlRows range = db.rawQuery(
        QStringLiteral("SELECT MIN(id) AS first, MAX(id) AS last FROM bill_records WHERE category_id = ?"), {large});
    const qint64 firstBill = range.first().value(QStringLiteral("first")).toLongLong();
    const qint64 lastBill = range.first().value(QStringLiteral("last")).toLongLong();
    out << "Category " << largeCategoryName << ": " << (lastBill - firstBill + 1) << " bills in " << bookIds(db).size()
        << " books\n";

    // App code reads this fixed time through the scoped clock. The lambda reads now by reference,
    // so the later ++now is seen.
    qint64 now = localMs(QDate(lastYear, 12, 15));
    ScopedClock clock([&] { return now; });
    AccountingDao dao;
    AccountingService accounting;
    DirectSql direct(DatabaseHelper::databasePath());
    volatile double sink = 0;

    const QList<Comparison> reads{
        {"delete: the bills' ids", [&] { sink = sink + double(dao.getBillRecordIdsByCategory(large).size()); },
         [&] {
             sink = sink + direct.run(QStringLiteral("SELECT id FROM bill_records WHERE category_id = ? AND "
                                                     "is_deleted = ? ORDER BY id ASC"),
                                      {large, 0});
         }},
        {"delete: full records (for comparison)",
         [&] { sink = sink + double(dao.getAllBillRecordsByCategory(large).size()); },
         [&] {
             sink = sink + direct.run(QStringLiteral("SELECT * FROM bill_records WHERE category_id = ? AND "
                                                     "is_deleted = ? ORDER BY created_at DESC"),
                                      {large, 0});
         }},
        {"migrate page: bills grouped by day",
         [&] {
             const auto loaded = AccountingCategoryMigrateModel::group(dao.getAllBillRecordsByCategory(large));
             sink = sink + double(loaded.days.size());
         },
         [&] {
             sink = sink + direct.run(QStringLiteral("SELECT * FROM bill_records WHERE category_id = ? AND "
                                                     "is_deleted = ? ORDER BY created_at DESC"),
                                      {large, 0});
         }},
        {"category list of a kind (UI thread)", [&] { sink = sink + double(accounting.getAllCategories(true).size()); },
         [&] {
             // The category list's floor is two queries: the live categories and the stored
             // expense order preference.
             sink = sink + direct.run(QStringLiteral("SELECT * FROM bill_categories WHERE is_deleted = ?"), {0}) +
                    direct.run(QStringLiteral("SELECT value FROM preferences WHERE key = ?"),
                               {AccountingService::expenseOrderKey});
         }},
    };
    // These verdicts do not affect the exit code; a completed run returns 0.
    reportComparisons(
        out, options->iterations, reads,
        {40, "  through the app              directly in sqlite3       median ratio  verdict", "  ", "    "});

    // The migration: timed alone, the bills and the category put back between runs.
    const auto restore = [&] {
        // Puts every bill in the id range back into the large category undeleted, then undeletes
        // the category. Each timed run therefore starts from the same state.
        db.execute(QStringLiteral("UPDATE bill_records SET category_id = %1, category_name = '%2', is_deleted = 0, "
                                  "deleted_at = NULL WHERE id BETWEEN %3 AND %4")
                       .arg(large)
                       .arg(largeCategoryName)
                       .arg(firstBill)
                       .arg(lastBill));
        db.execute(
            QStringLiteral("UPDATE bill_categories SET is_deleted = 0, deleted_at = NULL WHERE id = %1").arg(large));
    };
    // Every id from first to last, used as the all-ticked selection.
    QList<qint64> all;
    for (qint64 id = firstBill; id <= lastBill; ++id)
        all.append(id);
    // One list: iterators of two separately returned lists never meet.
    const QList<BillCategory> expenseCategories = accounting.getAllCategories(true);
    const auto found = std::find_if(expenseCategories.cbegin(), expenseCategories.cend(),
                                    [&](const BillCategory &c) { return c.id == large; });
    // Without the large category among the expense categories there is nothing to migrate, so the
    // run stops with exit code 1.
    if (found == expenseCategories.cend()) {
        out << "The large category " << large << " is missing from the expense categories.\n";
        out.flush();
        DatabaseHelper::close();
        return 1;
    }
    const BillCategory from = *found;
    // The bills move to a built-in category.
    const BillCategory target = firstBuiltIn(true);
    DirectWrites writes(DatabaseHelper::databasePath());
    out << "\nMigration (four statements, writes on the UI thread behind the barrier), ms per run (min / median / "
           "p95) over "
        << options->iterations << " runs\n"
        << qSetFieldWidth(40) << Qt::left << "ticked" << qSetFieldWidth(0)
        << "  through the app (CPU)      wall                      sqlite3 (wall)\n";
    // Two selections: all the large category's bills, labelled with an English-grouped count such
    // as "all 20,000", and the single middle one.
    for (const auto &[name, selected] : QList<std::pair<QString, QList<qint64>>>{
             {QStringLiteral("all ") + QLocale(QLocale::English).toString(all.size()), all},
             {QStringLiteral("one"), QList<qint64>{all.at(all.size() / 2)}}}) {
        QList<double> cpu;
        QList<double> wall;
        QList<double> floorWall;
        // Runs iterations + 1 times; the first run is a warm-up and is discarded.
        for (int i = 0; i <= options->iterations; ++i) {
            // Restores before the app's migration and again before the direct one, so both start
            // from the same rows.
            restore();
            AccountingCategorySelectTargetModel model;
            model.setArguments(from, selected);
            model.load();
            // The target is found among the offered candidates by id. If it is not offered the
            // bench cannot continue, so it throws.
            const int targetIndex = model.candidates()->indexOfId(target.id);
            if (targetIndex < 0)
                throw std::runtime_error("the built-in target category is not offered");
            QElapsedTimer timer;
            timer.start();
            // Thread CPU time is taken beside wall time. A wall time well above the CPU time shows
            // time spent waiting, not computing.
            const double start = threadCpuMs();
            model.beginMigration(targetIndex);
            model.runMigration();
            const double spent = threadCpuMs() - start;
            const double elapsed = double(timer.nsecsElapsed()) / 1e6;
            restore();
            QElapsedTimer floorTimer;
            floorTimer.start();
            // A fresh now for each direct run, so each soft-delete stamps a later time.
            writes.migrate(selected, large, target.id, target.name, ++now);
            const double floorElapsed = double(floorTimer.nsecsElapsed()) / 1e6;
            if (i == 0)
                continue; // warm-up
            cpu.append(spent);
            wall.append(elapsed);
            floorWall.append(floorElapsed);
        }
        // Sorts a copy and returns the minimum, the median at index size/2 and p95 at index
        // min(size − 1, size × 95 / 100). With 20 samples these are indices 0, 10 and 19.
        const auto timing = [](QList<double> samples) {
            std::sort(samples.begin(), samples.end());
            return Timing{samples.first(), samples.at(samples.size() / 2),
                          samples.at(std::min<qsizetype>(samples.size() - 1, samples.size() * 95 / 100))};
        };
        out << qSetFieldWidth(40) << Qt::left << name << qSetFieldWidth(0) << "  " << timingText(timing(cpu)) << "  "
            << timingText(timing(wall)) << "  " << timingText(timing(floorWall)) << "\n";
    }
    // The final restore leaves the large category and its bills as they were, so the next run's
    // count check and reads see the same data.
    restore();
    out.flush();
    DatabaseHelper::close();
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    return tarnu::bench::runReportingErrors("bench_category_settings", benchMain, argc, argv);
}
