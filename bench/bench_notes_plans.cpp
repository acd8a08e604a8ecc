// Reads of the notes, plans and training screens against a heavy user's database,
// each beside the same SQL run directly through sqlite3 (the floor). See README.md.

#include "app/pages/plan/compound_plan_list_model.h"
#include "app/pages/savings/savings_plan_detail_page_model.h"
#include "app/pages/savings/savings_plan_list_page_model.h"
#include "app/pages/training/training_plan_list_page_model.h"
#include "app/pages/training/training_session_page_model.h"
#include "bench_support.h"
#include "core/clock.h"
#include "core/models/plan_figures.h"
#include "core/models/plan_record.h"
#include "core/utils/compound_interest_calculator.h"
#include "database/app_database.h"
#include "database/dao/note_dao.h"
#include "database/dao/plan_dao.h"
#include "database/dao/savings_plan_dao.h"
#include "database/dao/training_plan_dao.h"
#include "database/database_helper.h"
#include "domain/note/note_service.h"
#include "domain/plan/plan_service.h"
#include "domain/savings/savings_plan_service.h"
#include "domain/training/training_plan_service.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <random>

using namespace tarnu;
using namespace tarnu::bench;

namespace {

struct Sizes
{
    // Number of note groups; the first ten are made at the root and every later one gets a parent.
    int groupCount;
    int noteCount;
    int planCount;
    int savingsPlanCount;
    // Entries made under each generated savings plan; every fourth one is a withdrawal.
    int entriesPerSavingsPlan;
    int trainingPlanCount;
    // Years of daily check-ins, counted back so that the last of them is lastYear.
    int trainingYears;
    // One more savings plan, in the recycle bin so that the list keeps its size, with
    // this many entries for the detail screen.
    int bigPlanEntries;
};

// The heavy user: 10,000 notes in 200 nested groups, 1,000 compound-interest plans,
// 1,000 savings plans with 10 entries each, 10 training plans checked in over 5 years;
// under --smoke a small one of the same shape.
Sizes sizesOf(bool smoke)
{
    // The values follow the field order of Sizes, so the smoke set is 40 groups, 300 notes, 30
    // plans, 30 savings plans with 10 entries each, 2 training plans over 1 year and 100 entries
    // for the big plan.
    return smoke ? Sizes{40, 300, 30, 30, 10, 2, 1, 100} : Sizes{200, 10'000, 1'000, 1'000, 10, 10, 5, 2'000};
}
// ensureBigPlan finds the big plan by this name, so it is made once per database file and found
// again on later runs.
const QString bigPlanName = QStringLiteral("大额存钱");
// Note put on every entry the withdrawal benchmark adds; ensureBigPlan deletes the entries
// carrying it, so each run starts with the same entry count.
const QString benchNote = QStringLiteral("bench add");
// Last calendar year of the generated data; the pinned clock and the calendar reads fall in its
// December.
constexpr int lastYear = 2025;

// Every report of the run goes through this one stream, and it is flushed before the database is
// closed.
QTextStream out(stdout);

// Builds a note body from a numbered header line followed by 12 lines drawn from a fixed set of
// sample lines, so each body mixes markup with plain text.
QString markdownBody(std::mt19937_64 &random, int index)
{
    static const QStringList lines{
        QStringLiteral("# 周计划"),
        QStringLiteral("- 复盘上周的账单和预算"),
        QStringLiteral("- [链接](https://example.com/a)"),
        QStringLiteral("> 重要：月底前完成"),
        QStringLiteral("1. 跑步三次"),
        QStringLiteral("普通的一段文字，记录今天的想法和安排。"),
        QStringLiteral("**加粗** 与 `代码`"),
        QStringLiteral("Plain English text for mixed notes."),
    };
    // The bounds are inclusive, so with 8 sample lines the draws run from 0 to 7.
    std::uniform_int_distribution<int> pick(0, int(lines.size()) - 1);
    QString body = QStringLiteral("笔记 %1\n").arg(index);
    // Each draw advances the shared generator, so note bodies depend on how many draws were made
    // before them.
    for (int i = 0; i < 12; ++i)
        body += lines.at(pick(random)) + QLatin1Char('\n');
    return body;
}

// Empties the benchmark tables and refills them in one transaction, then runs ANALYZE. Groups are
// made before notes because notes draw their group from the ids collected here.
void generate(AppDatabase &db, const Sizes &sizes)
{
    // A fixed seed makes the same Sizes give the same rows on every run; adding, removing or
    // reordering a draw changes every row made after it.
    std::mt19937_64 random(20250611);
    // Taken once, so every row deleted by the generator shares the same deleted_at.
    const qint64 generatedAt = QDateTime::currentMSecsSinceEpoch();
    // With 5 training years, start is 1 January four years before lastYear and end is 1 January
    // after it; timestamps fall in [start, end).
    const qint64 start = localMs(QDate(lastYear - sizes.trainingYears + 1, 1, 1));
    const qint64 end = localMs(QDate(lastYear + 1, 1, 1));
    // uniform_int_distribution includes both bounds, hence end - 1, which keeps every timestamp
    // before the year after lastYear.
    std::uniform_int_distribution<qint64> when(start, end - 1);
    std::uniform_int_distribution<int> percent(0, 99);

    // One transaction for the whole load, so a throw part-way through leaves the earlier rows in
    // place rather than half a data set.
    db.transaction([&](AppDatabase &tx) {
        // Child tables are emptied before their parents: notes before groups, entries before
        // savings plans and sessions before training plans.
        for (const char *table : {"note_records", "note_groups", "plan_records", "savings_plan_entries",
                                  "savings_plan_records", "training_sessions", "training_plans"})
            tx.deleteRows(QLatin1String(table));

        // Groups: 10 at the root, every other one under one of the 30 groups made
        // just before it, which nests them a dozen levels deep.
        QList<qint64> groups;
        // The parent is chosen among ids already in groups, so every parent exists before its
        // child is inserted.
        for (int i = 0; i < sizes.groupCount; ++i) {
            QVariant parent;
            // For i = 45 the parent is drawn from groups 15 to 44; for i = 12 it is drawn from
            // groups 2 to 11.
            if (i >= 10) {
                std::uniform_int_distribution<int> recent(std::max(0, i - 30), i - 1);
                parent = groups.at(recent(random));
            }
            // created_at = start + i gives every group a different creation time, so the
            // created_at ordering used by the group queries is fully determined; every seventeenth
            // group (0, 17, 34, …) is pinned.
            groups.append(tx.insert(QStringLiteral("note_groups"),
                                    {{QStringLiteral("name"), QStringLiteral("分组 %1").arg(i + 1)},
                                     {QStringLiteral("parent_group_id"), parent},
                                     {QStringLiteral("created_at"), start + i},
                                     {QStringLiteral("updated_at"), end},
                                     {QStringLiteral("is_pinned"), i % 17 == 0 ? 1 : 0}}));
        }
        // Notes: a tenth at the root, the rest spread over the groups, a few pinned,
        // two in a hundred in the recycle bin.
        std::uniform_int_distribution<qsizetype> whichGroup(0, groups.size() - 1);
        // Each note makes its percent draws in the order they appear in the braced list, which C++
        // evaluates left to right.
        for (int i = 0; i < sizes.noteCount; ++i) {
            // Drawn before the row is built because the flag sets both is_deleted and deleted_at.
            const bool deleted = percent(random) < 2;
            // A draw under 10 leaves group_id null, which puts about a tenth of the notes at the
            // root.
            tx.insert(QStringLiteral("note_records"),
                      {{QStringLiteral("group_id"), percent(random) < 10 ? QVariant() : groups.at(whichGroup(random))},
                       {QStringLiteral("title"), QStringLiteral("笔记标题 %1").arg(i)},
                       {QStringLiteral("content"), markdownBody(random, i)},
                       {QStringLiteral("created_at"), when(random)},
                       {QStringLiteral("updated_at"), when(random)},
                       {QStringLiteral("is_pinned"), percent(random) < 3 ? 1 : 0},
                       {QStringLiteral("is_deleted"), deleted ? 1 : 0},
                       // Deleted just now, so the opening purge keeps them for the next run.
                       {QStringLiteral("deleted_at"), deleted ? QVariant(generatedAt) : QVariant()}});
        }

        // Compound-interest plans with schedules from a few months to 30 years.
        std::uniform_int_distribution<int> initial(0, 200);
        // Contributions run from 100 to 5,000 in steps of 100.
        std::uniform_int_distribution<int> contribution(1, 50);
        // The rate is drawn in steps that are divided by 100 for a monthly rate and by 10
        // otherwise, so a draw of 60 gives 0.6 monthly or 6 yearly.
        std::uniform_int_distribution<int> rateTenths(5, 120);
        // Targets run from 5 to 300, stored with the last parameter set to true.
        std::uniform_int_distribution<int> targetWan(5, 300);
        // Counts only stored plans; rejected draws do not advance it.
        int made = 0;
        // Loops until planCount plans are accepted, so the number of attempts depends on how many
        // schedules are rejected.
        while (made < sizes.planCount) {
            const bool rateMonthly = percent(random) < 50;
            const InvestmentParams params{initial(random) * 1000.0,
                                          contribution(random) * 100.0,
                                          rateTenths(random) / (rateMonthly ? 100.0 : 10.0),
                                          double(targetWan(random)),
                                          percent(random) < 70,
                                          rateMonthly,
                                          true};
            // The schedule is computed here, and its results are copied into the record rather
            // than computed again later.
            const auto result = CompoundInterestCalculator::calculate(params);
            // Draws with no result, or needing more than 360 periods, are skipped, so no stored
            // schedule is longer than 360 periods.
            if (!result || result->periodsNeeded > 360)
                continue;
            PlanRecord plan;
            plan.name = QStringLiteral("计划 %1").arg(made + 1);
            plan.initialAmount = params.initialAmount;
            plan.contribution = params.contribution;
            plan.rate = params.rate;
            plan.targetAmount = params.targetAmount;
            plan.contributionIsMonthly = params.contributionIsMonthly;
            plan.rateIsMonthly = params.rateIsMonthly;
            plan.targetIsWan = params.targetIsWan;
            plan.periodsNeeded = result->periodsNeeded;
            plan.totalPrincipal = result->totalPrincipal;
            plan.totalInterest = result->totalInterest;
            plan.finalAmount = result->finalAmount;
            plan.periodRecords = result->periodRecords;
            // The first third of the periods is marked done: periodsNeeded = 100 gives periods 1
            // to 33, and a schedule of 2 periods gives none.
            for (qint64 p = 1; p <= result->periodsNeeded / 3; ++p)
                plan.completedPeriods.append(p);
            plan.createdAt = when(random);
            plan.isPinned = percent(random) < 3;
            // About 2 in 100 plans go to the recycle bin, with the same deleted_at as the notes.
            plan.isDeleted = percent(random) < 2;
            if (plan.isDeleted)
                plan.deletedAt = generatedAt;
            // The id returned by the insert is stored on the record first, because the figures row
            // below refers to it.
            plan.id = tx.insert(QStringLiteral("plan_records"), plan.toRow());
            // What PlanService stores with every plan it writes.
            const PlanFigures figures = PlanFigures::ofDonePrefix(plan);
            // One figures row per plan, deleted or not; the plan list query joins it with a LEFT
            // JOIN.
            tx.insert(QStringLiteral("plan_list_figures"),
                      {{QStringLiteral("plan_id"), plan.id},
                       {QStringLiteral("invested_amount"), figures.investedAmount},
                       {QStringLiteral("earned_interest"), figures.earnedInterest},
                       {QStringLiteral("current_balance"), figures.currentBalance}});
            ++made;
        }

        // Savings plans with their deposits and withdrawals.
        for (int i = 0; i < sizes.savingsPlanCount; ++i) {
            // One random moment serves as both created_at and updated_at of the plan.
            const qint64 at = when(random);
            // The target grows with i, so no two generated savings plans share a target.
            const qint64 plan = tx.insert(QStringLiteral("savings_plan_records"),
                                          {{QStringLiteral("name"), QStringLiteral("存钱 %1").arg(i + 1)},
                                           {QStringLiteral("target_amount"), 10000.0 + i},
                                           {QStringLiteral("created_at"), at},
                                           {QStringLiteral("updated_at"), at},
                                           {QStringLiteral("is_pinned"), i % 50 == 0 ? 1 : 0}});
            // With 10 entries, e = 3 and e = 7 are withdrawals of 103 and 107; the odd entries
            // carry a note and the even ones have null.
            for (int e = 0; e < sizes.entriesPerSavingsPlan; ++e) {
                const qint64 entryAt = when(random);
                tx.insert(QStringLiteral("savings_plan_entries"),
                          {{QStringLiteral("plan_id"), plan},
                           {QStringLiteral("entry_type"),
                            e % 4 == 3 ? QStringLiteral("withdrawal") : QStringLiteral("deposit")},
                           {QStringLiteral("amount"), 100.0 + e},
                           {QStringLiteral("note"), e % 2 ? QVariant(QStringLiteral("工资")) : QVariant()},
                           {QStringLiteral("happened_at"), entryAt},
                           {QStringLiteral("created_at"), entryAt},
                           {QStringLiteral("updated_at"), entryAt}});
            }
        }

        // Training plans with a check-in on most days of five years.
        for (int i = 0; i < sizes.trainingPlanCount; ++i) {
            // Creation times start + i keep the training plans in insertion order by created_at.
            const qint64 plan = tx.insert(QStringLiteral("training_plans"),
                                          {{QStringLiteral("name"), QStringLiteral("训练 %1").arg(i + 1)},
                                           {QStringLiteral("frequency_type"), QStringLiteral("daily")},
                                           {QStringLiteral("target_duration"), 30},
                                           {QStringLiteral("created_at"), start + i},
                                           {QStringLiteral("updated_at"), start + i}});
            // Walks every calendar day from 1 January of the first training year to 31 December of
            // lastYear, leap days included.
            for (QDate day(lastYear - sizes.trainingYears + 1, 1, 1); day.year() <= lastYear; day = day.addDays(1)) {
                // Draws of 80 to 99 skip the day, so about four days in five get a check-in.
                if (percent(random) >= 80)
                    continue;
                // 20 × 3,600,000 ms puts each check-in at 20:00 local time on its day.
                const qint64 at = localMs(day) + 20 * 3'600'000LL;
                tx.insert(QStringLiteral("training_sessions"),
                          {{QStringLiteral("plan_id"), plan},
                           {QStringLiteral("session_date"), day.toString(QStringLiteral("yyyy-MM-dd"))},
                           {QStringLiteral("status"),
                            percent(random) < 10 ? QStringLiteral("partial") : QStringLiteral("completed")},
                           {QStringLiteral("duration"), 20 + percent(random) % 40},
                           {QStringLiteral("rating"), 1 + percent(random) % 5},
                           {QStringLiteral("created_at"), at},
                           {QStringLiteral("updated_at"), at}});
            }
        }
    });
    // Run after the transaction has committed, so SQLite's planner statistics describe the freshly
    // loaded tables.
    db.execute(QStringLiteral("ANALYZE"));
}

// The 2,000-entry plan (made once per file) without the entries earlier runs added.
qint64 ensureBigPlan(AppDatabase &db, int entries)
{
    // Looks the plan up by name alone, with no is_deleted filter, because the big plan is kept in
    // the recycle bin.
    const SqlRows found =
        db.rawQuery(QStringLiteral("SELECT id FROM savings_plan_records WHERE name = ?"), {bigPlanName});
    // On later runs only the entries added by the withdrawal benchmark are removed, so the plan's
    // own entries stay at the count it was made with.
    if (!found.isEmpty()) {
        const qint64 id = found.first().value(QStringLiteral("id")).toLongLong();
        db.deleteRows(QStringLiteral("savings_plan_entries"), QStringLiteral("plan_id = ? AND note = ?"),
                      {id, benchNote});
        return id;
    }
    // Entries start on 1 January of the year before lastYear.
    const qint64 start = localMs(QDate(lastYear - 1, 1, 1));
    return db.transaction([&](AppDatabase &tx) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // Stored as deleted so that the active savings lists keep the size given by Sizes while
        // the detail read still finds the plan by id.
        const qint64 plan =
            tx.insert(QStringLiteral("savings_plan_records"), {{QStringLiteral("name"), bigPlanName},
                                                               {QStringLiteral("target_amount"), 1'000'000.0},
                                                               {QStringLiteral("created_at"), start},
                                                               {QStringLiteral("updated_at"), start},
                                                               {QStringLiteral("is_deleted"), 1},
                                                               {QStringLiteral("deleted_at"), now}});
        for (int e = 0; e < entries; ++e) {
            // Entries are 4 hours apart, so 2,000 of them cover 8,000 hours, about 333 days.
            const qint64 at = start + qint64(e) * 4 * 3'600'000LL;
            // Every fifth entry (e = 4, 9, …) is a withdrawal; amounts cycle from 200 to 206, and
            // every entry with e not divisible by 3 carries a note.
            tx.insert(
                QStringLiteral("savings_plan_entries"),
                {{QStringLiteral("plan_id"), plan},
                 {QStringLiteral("entry_type"), e % 5 == 4 ? QStringLiteral("withdrawal") : QStringLiteral("deposit")},
                 {QStringLiteral("amount"), 200.0 + e % 7},
                 {QStringLiteral("note"), e % 3 ? QVariant(QStringLiteral("月存")) : QVariant()},
                 {QStringLiteral("happened_at"), at},
                 {QStringLiteral("created_at"), at},
                 {QStringLiteral("updated_at"), at}});
        }
        // The transaction returns the new plan's id, which is what the first lookup returns on
        // later runs.
        return plan;
    });
}

// The walks the screens make, one statement per group, done directly.
double childrenTree(DirectSql &direct, const QVariant &parent)
{
    QList<qint64> children;
    // A null parent needs IS NULL, because "parent_group_id = ?" bound to NULL matches no row in
    // SQL.
    double sum = parent.isNull()
                     ? direct.run(QStringLiteral("SELECT * FROM note_groups WHERE parent_group_id IS NULL AND "
                                                 "is_deleted = ? ORDER BY is_pinned DESC, sort_order ASC, created_at "
                                                 "ASC"),
                                  {0}, &children)
                     : direct.run(QStringLiteral("SELECT * FROM note_groups WHERE parent_group_id = ? AND is_deleted "
                                                 "= ? ORDER BY is_pinned DESC, sort_order ASC, created_at ASC"),
                                  {parent, 0}, &children);
    // The recursion goes as deep as the groups nest, one stack frame per level.
    for (const qint64 child : children)
        sum += childrenTree(direct, child);
    return sum;
}

// Collects the whole subtree below group with one query per group reached; unlike childrenTree it
// applies no is_deleted filter and no ordering.
double descendants(DirectSql &direct, qint64 group)
{
    QList<qint64> children;
    double sum = direct.run(QStringLiteral("SELECT id FROM note_groups WHERE parent_group_id = ?"), {group}, &children);
    for (const qint64 child : children)
        sum += descendants(direct, child);
    return sum;
}

// Walks from group up to its root, one query per level, and returns the sum of what the queries
// return.
double ancestors(DirectSql &direct, qint64 group)
{
    double sum = 0;
    QVariant current = group;
    // The loop stops at a row whose parent is null or when no row matches, for example a deleted
    // group, since the query filters on is_deleted = 0.
    while (!current.isNull()) {
        QList<qint64> parent;
        sum += direct.run(QStringLiteral("SELECT parent_group_id, * FROM note_groups WHERE id = ? AND is_deleted = "
                                         "? LIMIT 1"),
                          {current, 0}, &parent);
        // The walk continues with the first value run left in parent; an empty list ends it.
        current = parent.isEmpty() ? QVariant() : QVariant(parent.first());
    }
    return sum;
}

// A writable sqlite3 connection of its own: the floor of the plan screens' writes.
class DirectWrite
{
public:
    explicit DirectWrite(const QString &path)
    {
        // Without SQLITE_OPEN_CREATE a missing file fails here instead of creating an empty
        // database; the handle is closed on failure because sqlite3_open_v2 can hand one back even
        // when it fails.
        if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            sqlite3_close(m_db);
            throw std::runtime_error("cannot open " + path.toStdString() + " directly");
        }
        // The app's connection to the same file may hold a lock, so a write waits up to 5 seconds
        // before failing with a busy error.
        sqlite3_busy_timeout(m_db, 5000);
    }
    ~DirectWrite() { sqlite3_close(m_db); }
    // Copying is deleted because two copies would close the same handle twice.
    DirectWrite(const DirectWrite &) = delete;
    DirectWrite &operator=(const DirectWrite &) = delete;

    // Runs one statement with the row's values bound in order; returns the new row id.
    qint64 run(const QString &sql, const QVariantList &values)
    {
        sqlite3_stmt *stmt = nullptr;
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("prepare failed: ") + sqlite3_errmsg(m_db));
        // SQLite numbers parameters from 1, hence i + 1.
        for (int i = 0; i < int(values.size()); ++i) {
            const QVariant &value = values.at(i);
            // Null values bind as NULL, strings as UTF-8 text and doubles as doubles; every other
            // type, bools and integers included, goes through toLongLong.
            if (value.isNull()) {
                sqlite3_bind_null(stmt, i + 1);
            } else if (value.typeId() == QMetaType::QString) {
                const QByteArray utf8 = value.toString().toUtf8();
                // SQLITE_TRANSIENT makes SQLite copy the text, which is required because utf8 is
                // destroyed at the end of this branch.
                sqlite3_bind_text(stmt, i + 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
            } else if (value.typeId() == QMetaType::Double) {
                sqlite3_bind_double(stmt, i + 1, value.toDouble());
            } else {
                sqlite3_bind_int64(stmt, i + 1, value.toLongLong());
            }
        }
        const int stepped = sqlite3_step(stmt);
        // The statement is finalized before the result is checked, so a throw below does not leak
        // it.
        sqlite3_finalize(stmt);
        if (stepped != SQLITE_DONE)
            throw std::runtime_error(std::string("step failed: ") + sqlite3_errmsg(m_db));
        // After an UPDATE or DELETE this still reports the last row inserted on this connection,
        // so only INSERT callers should use the value.
        return sqlite3_last_insert_rowid(m_db);
    }

    // An INSERT of the row's columns, run through run().
    qint64 insert(const QString &table, const SqlRow &row)
    {
        QStringList marks;
        for (qsizetype i = 0; i < row.columns().size(); ++i)
            marks << QStringLiteral("?");
        return run(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                       .arg(table, row.columns().join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                   row.values());
    }

private:
    sqlite3 *m_db = nullptr;
};

// The longest schedule a plan can have: monthly, reaching its target in the last period.
PlanRecord longestPlan()
{
    // The last flag is false here, unlike the generated plans, so the target is used as given.
    const InvestmentParams params{0, 1, 0, double(CompoundInterestCalculator::maxPeriods), true, true, false};
    const auto result = CompoundInterestCalculator::calculate(params);
    PlanRecord plan;
    plan.name = QStringLiteral("最长的计划");
    plan.initialAmount = params.initialAmount;
    plan.contribution = params.contribution;
    plan.rate = params.rate;
    plan.targetAmount = params.targetAmount;
    plan.contributionIsMonthly = true;
    plan.rateIsMonthly = true;
    // The result is dereferenced without a check, so these parameters have to stay within what
    // calculate accepts.
    plan.periodsNeeded = result->periodsNeeded;
    plan.totalPrincipal = result->totalPrincipal;
    plan.totalInterest = result->totalInterest;
    plan.finalAmount = result->finalAmount;
    plan.periodRecords = result->periodRecords;
    // createdAt is set from the wall clock when the plan is built, before the bench clock is
    // pinned, so it does not change on later calls.
    plan.createdAt = QDateTime::currentMSecsSinceEpoch();
    return plan;
}

// Opens or generates the database, picks the target rows, then runs three sets of timings:
// data-access reads against sqlite3, plan-screen reads and writes against a separate write
// connection, and database-free UI work, followed by the worker loads.
int benchMain(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Option errors return 2 before any database is opened.
    const std::optional<Options> options = parseOptions(app.arguments(), "bench_notes_plans", out);
    if (!options)
        return 2;
    const int iterations = options->iterations;
    // The same allocator settings as the bookkeeping benchmark (see README.md).
    applyAllocatorSettings(options->defaultMalloc);
    out << "Allocator: " << allocatorDescription(options->defaultMalloc) << "\n";
    // Declared before the database is opened and kept in scope for the whole run, which
    // openDatabase can rely on when it places the file here.
    QTemporaryDir temporary;
    AppDatabase &db = openDatabase(*options, temporary);
    // Regenerating sets every row again; the file is reused otherwise (--dir).
    const Sizes sizes = sizesOf(options->smoke);
    // Data are regenerated when asked, or when the note or plan count differs from Sizes, as after
    // switching between --smoke and a full run on the same --dir.
    if (options->regenerate || count(db, QStringLiteral("note_records")) != sizes.noteCount ||
        count(db, QStringLiteral("plan_records")) != sizes.planCount) {
        QElapsedTimer timer;
        timer.start();
        generate(db, sizes);
        // Training sessions depend on random skips, so they are counted rather than taken from
        // Sizes.
        out << "Generated " << sizes.noteCount << " notes, " << sizes.groupCount << " groups, " << sizes.planCount
            << " plans, " << sizes.savingsPlanCount << " savings plans and "
            << count(db, QStringLiteral("training_sessions")) << " training sessions in " << timer.elapsed()
            << " ms at " << DatabaseHelper::databasePath() << "\n";
    }

    // Reads the first column of the first row; the query must return a row, or first() is called
    // on an empty result.
    auto scalar = [&db](const QString &sql) { return db.rawQuery(sql).first().values().first().toLongLong(); };
    // The fullest group, a root group with the largest subtree, the deepest group.
    const qint64 fullestGroup = scalar(QStringLiteral(
        "SELECT group_id FROM note_records WHERE group_id IS NOT NULL AND is_deleted = 0 GROUP BY group_id "
        "ORDER BY COUNT(*) DESC LIMIT 1"));
    // The root group with the smallest id, used as the subtree root and as the starting value of
    // the deepest search.
    const qint64 firstRoot =
        scalar(QStringLiteral("SELECT MIN(id) FROM note_groups WHERE parent_group_id IS NULL AND is_deleted = 0"));
    // Depth is the length of a group's ancestor list; the strict > keeps the earliest id on ties,
    // and if no group has ancestors the deepest group stays firstRoot.
    qint64 deepestGroup = firstRoot;
    qsizetype deepest = 0;
    for (const SqlRow &row : db.rawQuery(QStringLiteral("SELECT id FROM note_groups"))) {
        const qint64 id = row.value(QStringLiteral("id")).toLongLong();
        const qsizetype depth = NoteDao::getGroupAncestors(id).size();
        if (depth > deepest) {
            deepest = depth;
            deepestGroup = id;
        }
    }
    const qint64 trainingPlan = scalar(QStringLiteral("SELECT MIN(id) FROM training_plans"));
    // Ids of the active savings plans, taken before the big plan is ensured; savingsListFloor and
    // the entries floor build their IN lists from them.
    const QList<qint64> savingsIds = [&] {
        QList<qint64> ids;
        for (const SqlRow &row : SavingsPlanDao::loadActivePlans())
            ids.append(row.value(QStringLiteral("id")).toLongLong());
        return ids;
    }();

    // The bench entries from earlier runs are removed here, before any timing starts.
    const qint64 bigPlan = ensureBigPlan(db, sizes.bigPlanEntries);
    const QList<qint64> trainingIds = [&] {
        QList<qint64> ids;
        for (const TrainingPlan &plan : TrainingPlanDao::loadActivePlans())
            ids.append(plan.id);
        return ids;
    }();

    // The reads are taken "today" in the last generated month.
    ScopedClock clock(localMs(QDate(lastYear, 12, 15)));
    // A separate sqlite3 connection on the same file, so the floors run without the app's data
    // access layer.
    DirectSql direct(DatabaseHelper::databasePath());
    NoteService notes;
    // The calendar screen of the first training plan, on the current month.
    TrainingSessionPageModel calendar;
    // Started after the clock is pinned, so the calendar opens on December of lastYear, the month
    // the floor queries read.
    calendar.start(QVariant::fromValue(*TrainingPlanDao::getPlanById(trainingPlan)));
    // Builds one placeholder per id, so three plans give "?,?,?"; savingsIds must hold at least
    // one id because first() is read unconditionally.
    const auto savingsListFloor = [&] {
        QString placeholders = QStringLiteral("?");
        QVariantList args{savingsIds.first()};
        for (qsizetype i = 1; i < savingsIds.size(); ++i) {
            placeholders += QStringLiteral(",?");
            args.append(savingsIds.at(i));
        }
        return direct.run(QStringLiteral("SELECT * FROM savings_plan_records WHERE is_deleted = ? ORDER BY "
                                         "is_pinned DESC, updated_at DESC"),
                          {0}) +
               direct.run(QStringLiteral("SELECT * FROM savings_plan_entries WHERE plan_id IN (%1) ORDER BY "
                                         "happened_at DESC, created_at DESC")
                              .arg(placeholders),
                          args);
    };

    // Every result is added into a volatile value so that no timed call can be optimized away.
    volatile double sink = 0;
    // What the plan list reads: every column but the schedule, with the stored figures.
    const QString planListSql = QStringLiteral(
        "SELECT p.id, p.name, p.initial_amount, p.contribution, p.rate, p.target_amount, p.contribution_is_monthly, "
        "p.rate_is_monthly, p.target_is_wan, p.periods_needed, p.total_principal, p.total_interest, p.final_amount, "
        "p.completed_periods, p.created_at, p.is_pinned, p.is_deleted, p.deleted_at, f.invested_amount, "
        "f.earned_interest, f.current_balance FROM plan_records p LEFT JOIN plan_list_figures f ON f.plan_id = p.id "
        "WHERE p.is_deleted = ? ORDER BY p.is_pinned DESC, p.created_at DESC");
    const QString notesOrder = QStringLiteral(" ORDER BY is_pinned DESC, updated_at DESC");
    // Each entry pairs a label, the app's call and the floor; reportComparisons times both with
    // the same iteration count.
    const QList<Comparison> cases{
        {QStringLiteral("notes of the fullest group"),
         [&] { sink = sink + double(NoteDao::getNotes(fullestGroup).size()); },
         [&] {
             sink =
                 sink + direct.run(QStringLiteral("SELECT * FROM note_records WHERE group_id = ? AND is_deleted = ?") +
                                       notesOrder,
                                   {fullestGroup, 0});
         }},
        {QStringLiteral("notes at the root"), [&] { sink = sink + double(NoteDao::getNotes(std::nullopt).size()); },
         [&] {
             sink = sink +
                    direct.run(QStringLiteral("SELECT * FROM note_records WHERE group_id IS NULL AND is_deleted = ?") +
                                   notesOrder,
                               {0});
         }},
        {QStringLiteral("all active notes (search reads)"),
         [&] { sink = sink + double(NoteDao::getAllActiveNotes().size()); },
         [&] {
             sink = sink + direct.run(QStringLiteral("SELECT * FROM note_records WHERE is_deleted = ? ORDER BY "
                                                     "updated_at DESC"),
                                      {0});
         }},
        {QStringLiteral("root groups"), [&] { sink = sink + double(NoteDao::getGroups(std::nullopt).size()); },
         [&] {
             sink = sink + direct.run(QStringLiteral("SELECT * FROM note_groups WHERE parent_group_id IS NULL AND "
                                                     "is_deleted = ? ORDER BY is_pinned DESC, sort_order ASC, "
                                                     "created_at ASC"),
                                      {0});
         }},
        {QStringLiteral("group tree with depths (%1 queries)").arg(sizes.groupCount + 1),
         [&] { sink = sink + double(notes.getAllGroupsWithDepth().size()); },
         [&] { sink = sink + childrenTree(direct, QVariant()); }},
        {QStringLiteral("ancestors of the deepest group (%1)").arg(deepest),
         [&] { sink = sink + double(NoteDao::getGroupAncestors(deepestGroup).size()); },
         [&] { sink = sink + ancestors(direct, deepestGroup); }},
        {QStringLiteral("subtree of a root group"),
         [&] {
             QList<qint64> ids{firstRoot};
             NoteDao::collectDescendantGroupIds(DatabaseHelper::database(), firstRoot, ids, true);
             sink = sink + double(ids.size());
         },
         [&] { sink = sink + descendants(direct, firstRoot); }},
        {QStringLiteral("active plans (rows)"), [&] { sink = sink + double(PlanDao::loadActivePlans().size()); },
         [&] {
             sink = sink + direct.run(QStringLiteral("SELECT * FROM plan_records WHERE is_deleted = ? ORDER BY "
                                                     "is_pinned DESC, created_at DESC"),
                                      {0});
         }},
        {QStringLiteral("active plans as records (schedules parsed)"),
         [&] {
             qsizetype periods = 0;
             for (const SqlRow &row : PlanDao::loadActivePlans())
                 periods += PlanRecord::fromRow(row).periodRecords.size();
             sink = sink + double(periods);
         },
         [&] {
             sink = sink + direct.run(QStringLiteral("SELECT * FROM plan_records WHERE is_deleted = ? ORDER BY "
                                                     "is_pinned DESC, created_at DESC"),
                                      {0});
         }},
        {QStringLiteral("plan list as records (no schedules)"),
         [&] { sink = sink + double(PlanService().loadPlanList().size()); },
         [&] { sink = sink + direct.run(planListSql, {0}); }},
        {QStringLiteral("savings plans with their entries"),
         [&] {
             const SqlRows plans = SavingsPlanDao::loadActivePlans();
             QList<qint64> ids;
             ids.reserve(plans.size());
             for (const SqlRow &row : plans)
                 ids.append(row.value(QStringLiteral("id")).toLongLong());
             sink = sink + double(SavingsPlanDao::loadEntriesForPlanIds(ids).size());
         },
         [&] {
             // The same query pair as savingsListFloor, written out inline.
             QString placeholders = QStringLiteral("?");
             QVariantList args{savingsIds.first()};
             for (qsizetype i = 1; i < savingsIds.size(); ++i) {
                 placeholders += QStringLiteral(",?");
                 args.append(savingsIds.at(i));
             }
             sink = sink +
                    direct.run(QStringLiteral("SELECT * FROM savings_plan_records WHERE is_deleted = ? ORDER BY "
                                              "is_pinned DESC, updated_at DESC"),
                               {0}) +
                    direct.run(QStringLiteral("SELECT * FROM savings_plan_entries WHERE plan_id IN (%1) ORDER BY "
                                              "happened_at DESC, created_at DESC")
                                   .arg(placeholders),
                               args);
         }},
        {QStringLiteral("training plans"), [&] { sink = sink + double(TrainingPlanDao::loadActivePlans().size()); },
         [&] {
             sink = sink + direct.run(QStringLiteral("SELECT * FROM training_plans WHERE is_deleted = ? ORDER BY "
                                                     "is_pinned DESC, created_at DESC"),
                                      {0});
         }},
        {QStringLiteral("check-ins of a month (calendar)"),
         [&] { sink = sink + double(TrainingPlanDao::loadSessionsByMonth(trainingPlan, lastYear, 12).size()); },
         [&] {
             sink =
                 sink + direct.run(QStringLiteral("SELECT * FROM training_sessions WHERE plan_id = ? AND "
                                                  "session_date >= ? AND session_date < ? ORDER BY session_date ASC"),
                                   {trainingPlan, QStringLiteral("2025-12-01"), QStringLiteral("2026-01-01")});
         }},
        {QStringLiteral("all check-ins of a plan (statistics)"),
         [&] { sink = sink + double(TrainingPlanDao::loadAllSessions(trainingPlan).size()); },
         [&] {
             sink = sink + direct.run(QStringLiteral("SELECT * FROM training_sessions WHERE plan_id = ? ORDER BY "
                                                     "session_date ASC"),
                                      {trainingPlan});
         }},
        // Whole loads as the screens make them, their list models filled.
        {QStringLiteral("savings list load (screen)"),
         [&] {
             // A new model each iteration, so every row is added fresh.
             SavingsPlanListModel model;
             model.replaceRows(SavingsPlanListPageModel::readPlans());
             sink = sink + model.rowCount();
         },
         [&] { sink = sink + savingsListFloor(); }},
        {QStringLiteral("savings detail, 2,000 entries (screen)"),
         [&] {
             SavingsEntryListModel model;
             // The big plan is in the recycle bin, yet it is read by id here; the summary is
             // dereferenced, so the read must return one.
             const auto read = SavingsPlanDetailPageModel::readPlan(bigPlan);
             model.replaceRows(read.entries);
             sink = sink + model.rowCount() + read.summary->currentAmount;
         },
         [&] {
             sink = sink +
                    direct.run(QStringLiteral("SELECT * FROM savings_plan_records WHERE id = ? LIMIT 1"), {bigPlan}) +
                    direct.run(QStringLiteral("SELECT * FROM savings_plan_entries WHERE plan_id = ? ORDER BY "
                                              "happened_at DESC, created_at DESC"),
                               {bigPlan});
         }},
        {QStringLiteral("withdrawal with its balance read (write)"),
         [&] {
             SavingsPlanService service;
             SavingsPlanEntry entry;
             entry.savingsPlanId = bigPlan;
             entry.entryType = SavingsEntryType::withdrawal;
             entry.amount = 0.01;
             entry.note = benchNote;
             // Clock::nowMs follows the pinned clock, so every added entry has the same time.
             entry.occurredAt = entry.createdAt = entry.updatedAt = Clock::nowMs();
             sink = sink + double(service.addEntry(entry).id);
         },
         [&] {
             sink = sink + direct.run(QStringLiteral("SELECT * FROM savings_plan_entries WHERE plan_id = ? ORDER BY "
                                                     "happened_at DESC, created_at DESC"),
                                      {bigPlan});
         }},
        {QStringLiteral("training list load (screen)"),
         [&] {
             TrainingPlanListModel model;
             model.replaceRows(TrainingPlanListPageModel::readPlans());
             sink = sink + model.rowCount();
         },
         [&] {
             // The plans, then every plan's done dates with each row's readability.
             QVariantList args;
             QStringList marks;
             // One placeholder per active training plan; trainingIds was read before the clock was
             // pinned.
             for (const qint64 id : trainingIds) {
                 args << id;
                 marks << QStringLiteral("?");
             }
             sink = sink +
                    direct.run(QStringLiteral("SELECT * FROM training_plans WHERE is_deleted = ? ORDER BY "
                                              "is_pinned DESC, created_at DESC"),
                               {0}) +
                    direct.run(
                        QStringLiteral("SELECT plan_id, session_date, status IS 'skipped' AS skipped, "
                                       "typeof(session_date) = 'text' AND (status IS NULL OR typeof(status) = 'text') "
                                       "AND (duration IS NULL OR typeof(duration) = 'integer') AND (note IS NULL OR "
                                       "typeof(note) = 'text') AND (rating IS NULL OR typeof(rating) = 'integer') AND "
                                       "typeof(created_at) = 'integer' AND typeof(updated_at) = 'integer' AS readable "
                                       "FROM training_sessions WHERE plan_id IN (%1)")
                            .arg(marks.join(QLatin1Char(','))),
                        args);
         }},
        {QStringLiteral("calendar month with its grid (screen)"),
         [&] {
             // Reuses the model started above, so each iteration reloads the same month.
             calendar.loadSessions();
             sink = sink + calendar.doneCount() + double(calendar.cells().size());
         },
         [&] {
             sink = sink +
                    direct.run(QStringLiteral("SELECT * FROM training_sessions WHERE plan_id = ? AND "
                                              "session_date >= ? AND session_date < ? ORDER BY session_date ASC"),
                               {trainingPlan, QStringLiteral("2025-12-01"), QStringLiteral("2026-01-01")}) +
                    direct.run(QStringLiteral("SELECT * FROM training_plans WHERE id = ? LIMIT 1"), {trainingPlan});
         }},
    };

    // Returns whether every comparison passed; the brace values are the label column width and
    // header.
    bool allPass = reportComparisons(
        out, iterations, cases,
        {46, "  through the data access      directly in sqlite3       median ratio  verdict", "  ", "     "});

    // The plan screens' reads and writes. The longest plan a schedule allows is stored
    // for the by-id read and the tick; storing a plan is followed by removing the row
    // again so the database stays as generated. The floor does the same through sqlite3.
    const PlanRecord longest = longestPlan();
    // Opened after the app has written its tables; its busy timeout lets it wait for the app
    // connection's locks.
    DirectWrite write(DatabaseHelper::databasePath());
    PlanService planService;
    // Stored through the app, so the by-id read and the tick save work on a row the app wrote.
    PlanRecord ticked = planService.addPlan(longest);
    // Three periods marked done, so each save rewrites the schedule together with a changed
    // completion list.
    ticked.completedPeriods = {1, 2, 3};
    // The id is removed from the column list because it is bound last, for the WHERE clause.
    const SqlRow tickedRow = [&] {
        SqlRow row = ticked.toRow();
        row.remove(QStringLiteral("id"));
        return row;
    }();
    // One "column = ?" per remaining column, in the row's order, so updateValues binds in the same
    // order with the id last.
    QStringList assignments;
    for (const QString &column : tickedRow.columns())
        assignments << column + QStringLiteral(" = ?");
    const QString updateSql =
        QStringLiteral("UPDATE plan_records SET %1 WHERE id = ?").arg(assignments.join(QStringLiteral(", ")));
    QVariantList updateValues = tickedRow.values();
    updateValues.append(ticked.id);
    const QList<Comparison> planScreens{
        {QStringLiteral("hub counts (3 COUNTs)"),
         [&] {
             sink = sink + double(PlanService().countPlans() + SavingsPlanService().countPlans() +
                                  TrainingPlanService().countPlans());
         },
         [&] {
             // One COUNT per table, matching the three services' counts.
             for (const char *table : {"plan_records", "savings_plan_records", "training_plans"})
                 sink =
                     sink +
                     direct.run(
                         QStringLiteral("SELECT COUNT(*) FROM %1 WHERE is_deleted = ?").arg(QLatin1String(table)), {0});
         }},
        {QStringLiteral("compound list worker read (cards)"),
         [&] { sink = sink + double(CompoundPlanListModel::readCards().size()); },
         [&] { sink = sink + direct.run(planListSql, {0}); }},
        {QStringLiteral("plan by id (1,200 periods)"),
         [&] { sink = sink + double(PlanRecord::fromRow(*PlanDao::getPlanById(ticked.id)).periodRecords.size()); },
         [&] { sink = sink + direct.run(QStringLiteral("SELECT * FROM plan_records WHERE id = ?"), {ticked.id}); }},
        {QStringLiteral("tick save (1,200 periods rewritten)"), [&] { planService.updatePlan(ticked); },
         [&] { write.run(updateSql, updateValues); }},
        {QStringLiteral("store a 1,200-period plan (and remove it)"),
         [&] {
             // Each stored plan is deleted at once, so plan_records keeps its generated size
             // between iterations.
             const qint64 id = planService.addPlan(longest).id;
             PlanDao::permanentlyDelete(id);
         },
         [&] {
             // The floor stores the same row through the separate connection and deletes it by the
             // id the insert returned.
             const qint64 id = write.insert(QStringLiteral("plan_records"), longest.toRow());
             write.run(QStringLiteral("DELETE FROM plan_records WHERE id = ?"), {id});
         }},
    };
    // The call comes before "&& allPass", so it runs even after an earlier failure; swapping the
    // operands would skip this report.
    allPass = reportComparisons(out, iterations, planScreens,
                                {46, "  through the app              directly in sqlite3       median ratio  verdict",
                                 "  ", "     "}) &&
              allPass;
    // Removes the plan stored for the tick so the database stays as generated.
    PlanDao::permanentlyDelete(ticked.id);

    // Work of the plan screens on the UI thread that touches no database.
    const InvestmentParams atCap{0, 1, 0, double(CompoundInterestCalculator::maxPeriods), true, true, false};
    const Timing calculation =
        measure(iterations, [&] { sink = sink + double(CompoundInterestCalculator::calculate(atCap)->periodsNeeded); });
    // The list applies a worker's answer on the UI thread: 1,000 new cards on the
    // first load, and the same cards again on a reload (every row compared, none changed).
    const QList<CompoundPlanCard> cards = CompoundPlanListModel::readCards();
    // A new model per iteration, so every card is inserted as new.
    const Timing firstApply = measure(iterations, [&] {
        CompoundPlanListModel list;
        list.applyCards(cards);
        sink = sink + double(list.count());
    });
    // A second read: its schedules share no storage with the shown ones, as a reload's.
    const QList<CompoundPlanCard> fresh = CompoundPlanListModel::readCards();
    // Filled once with the first read; each iteration then applies fresh, whose cards carry the
    // same content.
    CompoundPlanListModel shown;
    shown.applyCards(cards);
    const Timing reapply = measure(iterations, [&] {
        shown.applyCards(fresh);
        sink = sink + double(shown.count());
    });
    out << "\nUI-thread work in ms (min / median / p95)\n";
    const QList<std::pair<QString, Timing>> uiWork{
        {QStringLiteral("calculate a 1,200-period schedule"), calculation},
        {QStringLiteral("apply %1 cards (first load)").arg(cards.size()), firstApply},
        {QStringLiteral("apply %1 cards again (reload)").arg(cards.size()), reapply},
    };
    // Left-aligned labels padded to 46 characters; the field width is reset before the separator.
    for (const auto &[name, timing] : uiWork)
        out << qSetFieldWidth(46) << Qt::left << name << qSetFieldWidth(0) << "  " << timingText(timing) << "\n";

    // The reads that cost more than a frame, as their screens run them.
    const QList<WorkerLoad> loads{
        {QStringLiteral("all active notes"), [] { return NoteDao::getAllActiveNotes().size(); }},
        {QStringLiteral("active plans as records"),
         [] {
             QList<PlanRecord> plans;
             for (const SqlRow &row : PlanDao::loadActivePlans())
                 plans.append(PlanRecord::fromRow(row));
             return plans.size();
         }},
        {QStringLiteral("plan list as records (no schedules)"), [] { return PlanService().loadPlanList().size(); }},
        {QStringLiteral("compound plan list (cards with figures)"),
         [] { return CompoundPlanListModel::readCards().size(); }},
    };
    // As above, the call comes first so it always runs.
    allPass = reportWorkerLoads(out, iterations, loads) && allPass;
    out << "\nTarget: the UI thread's share of a load under " << frameBudgetMs << " ms.\n";
    out.flush();
    // Closed after the report is flushed and before the exit code is computed.
    DatabaseHelper::close();
    // The exit code comes from the pass flags, with smoke runs handled by exitCode.
    return exitCode(options->smoke, allPass);
}

} // namespace

// Runs benchMain through runReportingErrors, which reports errors under the benchmark's name.
int main(int argc, char *argv[])
{
    return tarnu::bench::runReportingErrors("bench_notes_plans", benchMain, argc, argv);
}
