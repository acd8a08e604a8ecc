// Reads of the plan reminder screens against a heavy user's plans, each beside the same
// SQL run directly through sqlite3 (the floor). See README.md.

#include "bench_support.h"
#include "core/clock.h"
#include "core/models/plan_record.h"
#include "core/models/plan_reminder_rule.h"
#include "core/utils/compound_interest_calculator.h"
#include "database/app_database.h"
#include "database/dao/plan_reminder_dao.h"
#include "database/database_helper.h"
#include "infrastructure/plan_reminder/plan_reminder_service.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

#include <random>
#include <tuple>

using namespace tarnu;
using namespace tarnu::bench;

namespace {

// The seeded data's counts, compared against the database before reseeding.
struct Sizes
{
    int planCount;
    int savingsPlanCount;
    int trainingPlanCount;
    // Rules cycle through five repeat modes by i % 5. The smoke run's 10 rules cover each mode
    // twice.
    int ruleCount;
};

// The heavy user of bench_notes_plans: 1,000 compound-interest plans with their
// schedules, 1,000 savings plans and 10 training plans; and 50 reminder rules. Under
// --smoke a few of each (rules enough for every repeat mode).
Sizes sizesOf(bool smoke)
{
    // The full run gives 1,000 + 1,000 + 10 = 2,010 targets, the count named in the first case.
    return smoke ? Sizes{20, 20, 3, 10} : Sizes{1'000, 1'000, 10, 50};
}

// The one output stream shared by generate's caller and the report.
QTextStream out(stdout);

void generate(AppDatabase &db, const Sizes &sizes)
{
    // A fixed seed makes regenerated data the same on every run.
    std::mt19937_64 random(20250611);
    const qint64 start = localMs(QDate(2021, 1, 1));
    const qint64 end = localMs(QDate(2026, 1, 1));
    // Creation times are drawn uniformly from [start, end).
    std::uniform_int_distribution<qint64> when(start, end - 1);
    std::uniform_int_distribution<int> percent(0, 99);

    // Clearing and seeding run in one transaction, with the rules deleted before the plans they
    // name.
    db.transaction([&](AppDatabase &tx) {
        for (const char *table :
             {"plan_reminder_rules", "plan_records", "savings_plan_records", "training_sessions", "training_plans"})
            tx.deleteRows(QLatin1String(table));

        // Compound-interest plans with schedules from a few months to 30 years.
        std::uniform_int_distribution<int> initial(0, 200);
        std::uniform_int_distribution<int> contribution(1, 50);
        // Divided by 100 for a monthly rate and by 10 otherwise. The top draw of 120 therefore
        // gives 1.2 monthly or 12.0 otherwise.
        std::uniform_int_distribution<int> rateTenths(5, 120);
        std::uniform_int_distribution<int> targetWan(5, 300);
        // Each plan's id and name.
        QList<std::pair<qint64, QString>> plans;
        // Loops until planCount plans are accepted. A draw with no result or with more than 360
        // periods is skipped and does not count.
        while (plans.size() < sizes.planCount) {
            const bool rateMonthly = percent(random) < 50;
            const InvestmentParams params{initial(random) * 1000.0,
                                          contribution(random) * 100.0,
                                          rateTenths(random) / (rateMonthly ? 100.0 : 10.0),
                                          double(targetWan(random)),
                                          percent(random) < 70,
                                          rateMonthly,
                                          true};
            const auto result = CompoundInterestCalculator::calculate(params);
            if (!result || result->periodsNeeded > 360)
                continue;
            PlanRecord plan;
            // The name is numbered by accepted plans, so names run 1..planCount without gaps
            // despite skipped draws.
            plan.name = QStringLiteral("计划 %1").arg(plans.size() + 1);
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
            plan.createdAt = when(random);
            plan.isPinned = percent(random) < 3;
            // Keeps the inserted id with the name, for the rules below to pick from.
            plans.append({tx.insert(QStringLiteral("plan_records"), plan.toRow()), plan.name});
        }
        for (int i = 0; i < sizes.savingsPlanCount; ++i) {
            const qint64 at = when(random);
            tx.insert(QStringLiteral("savings_plan_records"),
                      {{QStringLiteral("name"), QStringLiteral("存钱 %1").arg(i + 1)},
                       {QStringLiteral("target_amount"), 10000.0 + i},
                       {QStringLiteral("created_at"), at},
                       {QStringLiteral("updated_at"), at},
                       {QStringLiteral("is_pinned"), percent(random) < 3 ? 1 : 0}});
        }
        for (int i = 0; i < sizes.trainingPlanCount; ++i) {
            tx.insert(QStringLiteral("training_plans"), {{QStringLiteral("name"), QStringLiteral("训练 %1").arg(i + 1)},
                                                         {QStringLiteral("created_at"), when(random)},
                                                         {QStringLiteral("updated_at"), when(random)}});
        }

        // Rules over the compound plans, a few of them switched off.
        std::uniform_int_distribution<qsizetype> whichPlan(0, plans.size() - 1);
        for (int i = 0; i < sizes.ruleCount; ++i) {
            PlanReminderRule rule;
            // A rule carries the name its plan had when it was saved.
            std::tie(rule.planId, rule.planName) = plans.at(whichPlan(random));
            // Modes cycle through values 0 to 4.
            rule.repeatMode = ScheduledBillRepeatMode(i % 5);
            // Hours run from 7 to 18. Minutes step by 7 modulo 60, e.g. i = 9 gives 63 % 60 = 3.
            rule.hour = 7 + i % 12;
            rule.minute = (i * 7) % 60;
            // Only customWeekly rules get a weekday mask, and all of them get the same one.
            rule.weekdaysMask =
                rule.repeatMode == ScheduledBillRepeatMode::customWeekly ? std::optional<qint64>(21) : std::nullopt;
            // Once rules are set to `end`, the upper bound of the creation times.
            rule.onceAtMs =
                rule.repeatMode == ScheduledBillRepeatMode::once ? std::optional<qint64>(end) : std::nullopt;
            rule.enabled = percent(random) < 80;
            // Both timestamps get the same drawn value.
            rule.createdAt = rule.updatedAt = when(random);
            tx.insert(QStringLiteral("plan_reminder_rules"), rule.toMap());
        }
    });
}

int benchMain(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const std::optional<Options> options = parseOptions(app.arguments(), "bench_plan_reminders", out);
    if (!options)
        return 2;
    const int iterations = options->iterations;
    applyAllocatorSettings(options->defaultMalloc);
    out << "Allocator: " << allocatorDescription(options->defaultMalloc) << "\n";
    QTemporaryDir temporary;
    AppDatabase &db = openDatabase(*options, temporary);
    const Sizes sizes = sizesOf(options->smoke);
    // Reseeds on request or when either the plan or the rule count differs from this run's shape.
    if (options->regenerate || count(db, QStringLiteral("plan_records")) != sizes.planCount ||
        count(db, QStringLiteral("plan_reminder_rules")) != sizes.ruleCount) {
        QElapsedTimer timer;
        timer.start();
        generate(db, sizes);
        out << "Generated " << sizes.planCount << " plans, " << sizes.savingsPlanCount << " savings plans, "
            << sizes.trainingPlanCount << " training plans and " << sizes.ruleCount << " reminder rules in "
            << timer.elapsed() << " ms at " << DatabaseHelper::databasePath() << "\n";
    }

    ScopedClock clock(localMs(QDate(2025, 12, 15)));
    DirectSql direct(DatabaseHelper::databasePath());
    volatile double sink = 0;
    // The light read's three statements, as the service issues them.
    const auto targetsFloor = [&] {
        return direct.run(QStringLiteral("SELECT id, name FROM plan_records WHERE is_deleted = ? ORDER BY is_pinned "
                                         "DESC, created_at DESC"),
                          {0}) +
               direct.run(QStringLiteral("SELECT id, name FROM savings_plan_records WHERE is_deleted = ? ORDER BY "
                                         "is_pinned DESC, updated_at DESC"),
                          {0}) +
               direct.run(QStringLiteral("SELECT id, name FROM training_plans WHERE is_deleted = ? ORDER BY "
                                         "is_pinned DESC, created_at DESC"),
                          {0});
    };
    const QString rulesSql = QStringLiteral("SELECT * FROM plan_reminder_rules ORDER BY enabled DESC, updated_at DESC");
    const QList<Comparison> cases{
        {QStringLiteral("targets (id and name of 2,010 plans)"),
         [&] { sink = sink + double(PlanReminderService().getTargets().size()); },
         [&] { sink = sink + targetsFloor(); }},
        {QStringLiteral("rule summaries (50 rules + targets)"),
         [&] { sink = sink + double(PlanReminderService().getRuleSummaries().size()); },
         [&] { sink = sink + direct.run(rulesSql) + targetsFloor(); }},
    };

    // Only these cases decide the exit code.
    const bool allPass = reportComparisons(
        out, iterations, cases,
        {40, "  through the service          directly in sqlite3       median ratio  verdict", "  ", "     "});
    out.flush();
    // Closes the database before returning the exit code.
    DatabaseHelper::close();
    return exitCode(options->smoke, allPass);
}

} // namespace

int main(int argc, char *argv[])
{
    return tarnu::bench::runReportingErrors("bench_plan_reminders", benchMain, argc, argv);
}
