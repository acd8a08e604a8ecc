// The assistant's business routines after extraction (the extracted object given, no
// network) on a heavy user's database, each beside the SQL it stands on, run directly
// through sqlite3 (the floor). See README.md.

#include "ai/flows/accounting_flow.h"
#include "ai/flows/compound_plan_flow.h"
#include "ai/flows/note_flow.h"
#include "ai/flows/savings_flow.h"
#include "ai/flows/training_plan_flow.h"
#include "ai/runtime/flow_records.h"
#include "bench_support.h"
#include "core/clock.h"
#include "core/utils/compound_interest_calculator.h"
#include "database/app_database.h"
#include "database/database_helper.h"
#include "domain/note/note_service.h"
#include "domain/plan/plan_service.h"
#include "domain/savings/savings_plan_service.h"
#include "domain/training/training_plan_service.h"
#include "heavy_accounting_database.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

#include <random>

using namespace tarnu;
using namespace tarnu::bench;

namespace {

// Beside the bookkeeping: notes in nested groups, compound-interest plans, savings plans
// with 10 entries each and weekly training plans checked in on most days of some years.
struct Others
{
    int groupCount;
    int noteCount;
    int planCount;
    int savingsPlanCount;
    int trainingPlanCount;
    // This is the number of calendar years, ending with lastYear, in which each training plan gets
    // daily sessions.
    int trainingYears;
};

// The heavy user; under --smoke a small one (four training plans: the routines ask for
// the fourth).
Others others(bool smoke)
{
    return smoke ? Others{20, 200, 20, 20, 4, 1} : Others{200, 10'000, 1'000, 1'000, 10, 5};
}

QTextStream out(stdout);

void generateOthers(AppDatabase &db, const Others &sizes)
{
    // The fixed seed makes each generation write the same parents, targets and skipped days.
    std::mt19937_64 random(20260705);
    // This is 1 January of the first training year: lastYear - 4 at full size, and lastYear itself
    // under --smoke.
    const qint64 start = localMs(QDate(lastYear - sizes.trainingYears + 1, 1, 1));
    // Every insert below runs inside this one transaction.
    db.transaction([&](AppDatabase &) {
        NoteService notes;
        QList<qint64> groups;
        for (int g = 0; g < sizes.groupCount; ++g) {
            // The first ten groups are top level. Each later group takes a parent picked from
            // those already made, so every parent exists and no cycle can form.
            const std::optional<qint64> parent =
                g < 10 ? std::nullopt
                       : std::optional<qint64>(groups.at(std::uniform_int_distribution<int>(0, g - 1)(random)));
            groups.append(notes.createGroup(QStringLiteral("分组%1").arg(g), parent).id);
        }
        for (int n = 0; n < sizes.noteCount; ++n) {
            // Each note is created one minute after the previous one under its own clock, so
            // creation times are distinct and follow n.
            ScopedClock clock(start + qint64(n) * 60'000);
            // Every tenth note (n % 10 == 0) has no group; the rest cycle through the groups by n
            // % groupCount.
            const std::optional<qint64> group =
                n % 10 == 0 ? std::nullopt : std::optional<qint64>(groups.at(n % sizes.groupCount));
            const NoteRecord note = notes.createNote(QStringLiteral("笔记%1").arg(n), group);
            // The same body text, repeated three times, is written into every note through
            // updateNote.
            notes.updateNote(
                note.id, QStringLiteral("# 周计划\n- 复盘账单\n普通的一段文字，记录今天的想法和安排。\n").repeated(3));
        }

        PlanService plans;
        // Targets are drawn from 10 to 300 inclusive.
        std::uniform_int_distribution<int> targets(10, 300);
        for (int p = 0; p < sizes.planCount; ++p) {
            InvestmentParams inputs;
            inputs.initialAmount = 10'000;
            inputs.contribution = 1'000 + p;
            inputs.rate = 4 + (p % 5);
            inputs.targetAmount = targets(random);
            inputs.contributionIsMonthly = true;
            inputs.targetIsWan = true;
            // Plans for which calculate returns nothing are skipped, so fewer than planCount plans
            // can be stored.
            const auto result = CompoundInterestCalculator::calculate(inputs);
            if (!result)
                continue;
            PlanRecord plan;
            plan.name = QStringLiteral("复利计划%1").arg(p);
            plan.initialAmount = inputs.initialAmount;
            plan.contribution = inputs.contribution;
            plan.rate = inputs.rate;
            plan.targetAmount = inputs.targetAmount;
            plan.contributionIsMonthly = true;
            plan.targetIsWan = true;
            plan.periodsNeeded = result->periodsNeeded;
            plan.totalPrincipal = result->totalPrincipal;
            plan.totalInterest = result->totalInterest;
            plan.finalAmount = result->finalAmount;
            plan.periodRecords = result->periodRecords;
            // p % 24 periods are marked done; plan 30, for example, gets periods 1 to 6.
            for (qint64 done = 1; done <= p % 24; ++done)
                plan.completedPeriods.append(done);
            // created_at rises by one ms per plan, so ordering by created_at follows p.
            plan.createdAt = start + p;
            plans.addPlan(plan);
        }

        SavingsPlanService savings;
        for (int s = 0; s < sizes.savingsPlanCount; ++s) {
            const auto plan = savings.createPlan(QStringLiteral("储蓄%1").arg(s), 50'000);
            // Each plan gets ten entries with amounts 100 to 109, timed at start + 0 to start + 9
            // ms.
            for (int e = 0; e < 10; ++e) {
                SavingsPlanEntry entry;
                entry.savingsPlanId = plan.id;
                entry.amount = 100 + e;
                entry.occurredAt = entry.createdAt = entry.updatedAt = start + e;
                savings.addEntry(entry);
            }
        }

        TrainingPlanService training;
        for (int t = 0; t < sizes.trainingPlanCount; ++t) {
            NewTrainingPlan plan;
            plan.name = QStringLiteral("训练%1").arg(t);
            plan.trainingType = QStringLiteral("custom");
            plan.frequencyType = TrainingFrequencyType::weekly;
            plan.frequencyCount = 4;
            const qint64 id = training.createPlan(plan).id;
            // The loop walks every calendar day of the training years, up to 31 December of
            // lastYear.
            for (QDate day(lastYear - sizes.trainingYears + 1, 1, 1); day.year() <= lastYear; day = day.addDays(1)) {
                // A day is skipped when the draw from 0 to 9 is 0 or 1, which leaves roughly eight
                // days in ten with a session.
                if (std::uniform_int_distribution<int>(0, 9)(random) < 2)
                    continue;
                TrainingSession session;
                session.planId = id;
                session.sessionDate = day.toString(QStringLiteral("yyyy-MM-dd"));
                session.duration = 30;
                training.upsertSession(session);
            }
        }
    });
    // ANALYZE runs after the transaction and refreshes the statistics SQLite's query planner uses.
    db.execute(QStringLiteral("ANALYZE"));
}

int benchMain(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const std::optional<Options> options = parseOptions(app.arguments(), "bench_assistant_flows", out, 20);
    if (!options)
        return 2;
    const int iterations = options->iterations;
    applyAllocatorSettings(options->defaultMalloc);
    out << "Allocator: " << allocatorDescription(options->defaultMalloc) << "\n";
    QTemporaryDir temporary;
    AppDatabase &db = openDatabase(*options, temporary);
    const HeavyUser user = heavyUser(options->smoke);
    const Others sizes = others(options->smoke);
    // Both data sets are rebuilt when the bill count or the note count does not match the chosen
    // sizes.
    if (options->regenerate || count(db, QStringLiteral("bill_records")) != user.totalBillCount() ||
        count(db, QStringLiteral("note_records")) != sizes.noteCount) {
        QElapsedTimer timer;
        timer.start();
        generate(db, user);
        generateOthers(db, sizes);
        out << "Generated the heavy bookkeeping, notes, plans, savings and training data in " << timer.elapsed()
            << " ms at " << DatabaseHelper::databasePath() << "\n";
    }

    // "Today" is the 29th of the last generated month.
    const qint64 now = localMs(QDate(lastYear, 12, 29)) + 10 * 3'600'000;
    // now is 10:00 on 29 December, that is 10 × 3,600,000 ms after local midnight.
    ScopedClock clock(now);
    DirectSql direct(DatabaseHelper::databasePath());
    volatile double sink = 0;
    // The plans are loaded once, outside any timing, for the training cases.
    const QList<TrainingPlan> trainingPlans = TrainingPlanService().loadPlans();
    // This query names the plan created with t = 3, and its floor reads the sessions of
    // trainingPlans.at(3).
    const OrderedJsonObject trainingQuery{{QStringLiteral("planName"), QStringLiteral("训练3")}};
    SavingsEntryParams entry;
    // This is the middle savings plan, with suffix 500 at full size and 10 under --smoke.
    entry.planName = QStringLiteral("储蓄%1").arg(sizes.savingsPlanCount / 2);
    entry.amount = 1;
    // 29 November is the lower bound of the default-month floor, which reads bills from here up to
    // now.
    const qint64 monthStart = localMs(QDate(lastYear, 11, 29));

    const QList<Comparison> cases{
        {QStringLiteral("statistics, default month, all books"),
         [&] { sink = sink + accountingStatsAnswer({}).size(); },
         [&] {
             sink =
                 sink + direct.run(QStringLiteral("SELECT * FROM bill_records WHERE is_deleted = 0 AND created_at >= ? "
                                                  "AND created_at < ? ORDER BY created_at DESC"),
                                   QList<qint64>{monthStart, now});
         }},
        {QStringLiteral("account books"), [&] { sink = sink + runAccountBooks().size(); },
         [&] {
             sink = sink +
                    direct.run(QStringLiteral("SELECT * FROM account_books WHERE is_deleted = 0 ORDER BY created_at"));
         }},
        {QStringLiteral("categories"), [&] { sink = sink + runBillCategories().size(); },
         [&] {
             sink =
                 sink +
                 direct.run(QStringLiteral("SELECT * FROM bill_categories WHERE is_deleted = 0 ORDER BY sort_order"));
         }},
        {QStringLiteral("recent notes (201 + 1 queries)"), [&] { sink = sink + runRecentNotes().size(); },
         [&] {
             // Two statements: all live groups, then the ten most recently updated notes that
             // belong to a group.
             sink = sink + direct.run(QStringLiteral("SELECT * FROM note_groups WHERE is_deleted = 0"));
             sink =
                 sink + direct.run(QStringLiteral("SELECT title, updated_at FROM note_records WHERE is_deleted = 0 AND "
                                                  "group_id IS NOT NULL ORDER BY updated_at DESC LIMIT 10"));
         }},
        {QStringLiteral("note groups (201 queries)"), [&] { sink = sink + runNoteGroups().size(); },
         [&] { sink = sink + direct.run(QStringLiteral("SELECT * FROM note_groups WHERE is_deleted = 0")); }},
        {QStringLiteral("training list with statistics"), [&] { sink = sink + runTrainingPlans().size(); },
         [&] {
             // The floor reads every plan and every session, ordered by plan and then by date.
             sink = sink + direct.run(QStringLiteral("SELECT * FROM training_plans WHERE is_deleted = 0"));
             sink = sink + direct.run(QStringLiteral("SELECT * FROM training_sessions ORDER BY plan_id, session_date"));
         }},
        {QStringLiteral("training statistics of one plan"),
         [&] { sink = sink + trainingStatsAnswer(trainingPlans, trainingQuery).size(); },
         [&] {
             sink =
                 sink +
                 direct.run(QStringLiteral("SELECT * FROM training_sessions WHERE plan_id = ? ORDER BY session_date"),
                            QList<qint64>{trainingPlans.at(3).id});
         }},
        {QStringLiteral("training history of one plan"),
         [&] { sink = sink + trainingHistoryAnswer(trainingPlans, trainingQuery).size(); },
         [&] {
             sink =
                 sink +
                 direct.run(QStringLiteral("SELECT * FROM training_sessions WHERE plan_id = ? ORDER BY session_date"),
                            QList<qint64>{trainingPlans.at(3).id});
         }},
        {QStringLiteral("compound progress (1,000 plans)"), [&] { sink = sink + planProgressAnswer().size(); },
         [&] {
             sink = sink +
                    direct.run(QStringLiteral(
                        "SELECT * FROM plan_records WHERE is_deleted = 0 ORDER BY is_pinned DESC, created_at DESC"));
         }},
        {QStringLiteral("compound detail (1,000 plans)"),
         [&] {
             sink = sink + planDetailAnswer({{QStringLiteral("planName"), QStringLiteral("2")}}).size();
         },
         [&] {
             sink = sink +
                    direct.run(QStringLiteral(
                        "SELECT * FROM plan_records WHERE is_deleted = 0 ORDER BY is_pinned DESC, created_at DESC"));
         }},
        {QStringLiteral("savings entry (1,000 plans)"),
         [&] { sink = sink + savingsEntryAnswer(entry, findSavingsPlan(entry.planName)).size(); },
         [&] {
             // The floor reads every live savings plan and every entry, with no filter on either.
             sink = sink + direct.run(QStringLiteral("SELECT * FROM savings_plan_records WHERE is_deleted = 0"));
             sink = sink + direct.run(QStringLiteral("SELECT * FROM savings_plan_entries"));
         }},
    };

    // The layout values and header are passed through as they stand, and the returned flag feeds
    // exitCode.
    const bool allPass = reportComparisons(
        out, iterations, cases,
        {40, "  through the flow              the SQL in sqlite3         median ratio  verdict", "  ", "     "});
    out.flush();
    DatabaseHelper::close();
    return exitCode(options->smoke, allPass);
}

} // namespace

int main(int argc, char *argv[])
{
    return tarnu::bench::runReportingErrors("bench_assistant_flows", benchMain, argc, argv);
}
