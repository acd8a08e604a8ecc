/*
 * Qt Test cases for PlanService, each run against a fresh temporary database and a clock that
 * returns the test's m_now. Tests write through the service and then change rows directly with
 * DatabaseHelper, so a later read shows whether the service re-read the table or kept its cached
 * list: seeing the old value proves the cache was kept. planNamed builds a full plan whose totals
 * and schedule come from CompoundInterestCalculator, so stored figures agree with the calculator.
 * The cases cover adding, list figures, cache copies, ordering by pin and creation time, pin
 * toggling, restore naming, unreadable rows, non-finite values, permanent deletion and purging.
 */
#include "core/clock.h"
#include "core/models/plan_figures.h"
#include "core/utils/compound_interest_calculator.h"
#include "database/app_database.h"
#include "database/dao/plan_dao.h"
#include "database/database_helper.h"
#include "database/recycle_bin.h"
#include "domain/plan/plan_service.h"
#include "support/temp_database.h"

#include <QTest>

#include <limits>
#include <memory>
#include <stdexcept>

using namespace tarnu;

namespace {

// Fixed base timestamp; tests add small offsets to it to order creation and deletion times, and to
// step past RecycleBin::retentionMs.
constexpr qint64 t0 = 1'700'000'000'000LL;

// Builds an unsaved plan from fixed inputs (10000 initial, 1000 per period, rate 5, target 20000)
// and copies the calculator's period count, totals and schedule into it. The id is left at its
// default so addPlan assigns one, and createdAt decides the list order.
PlanRecord planNamed(const QString &name, qint64 createdAt = t0)
{
    InvestmentParams params;
    params.initialAmount = 10000;
    params.contribution = 1000;
    params.rate = 5;
    params.targetAmount = 20000;
    const auto result = CompoundInterestCalculator::calculate(params);
    Q_ASSERT(result);
    PlanRecord plan;
    plan.name = name;
    plan.initialAmount = params.initialAmount;
    plan.contribution = params.contribution;
    plan.rate = params.rate;
    plan.targetAmount = params.targetAmount;
    plan.periodsNeeded = result->periodsNeeded;
    plan.totalPrincipal = result->totalPrincipal;
    plan.totalInterest = result->totalInterest;
    plan.finalAmount = result->finalAmount;
    plan.periodRecords = result->periodRecords;
    plan.createdAt = createdAt;
    return plan;
}

// Writes the name straight into plan_records, bypassing the service, so only a service that
// re-reads the table can see the new name.
void renameDirectly(qint64 id, const QString &name)
{
    DatabaseHelper::database().update(QStringLiteral("plan_records"), {{QStringLiteral("name"), name}},
                                      QStringLiteral("id = ?"), {id});
}

// Keeps list order, so order checks compare plain string lists.
QStringList namesOf(const QList<PlanRecord> &plans)
{
    QStringList names;
    for (const auto &plan : plans)
        names.append(plan.name);
    return names;
}

} // namespace

class TestPlanService : public QObject
{
    Q_OBJECT

private:
    // A new temporary database for every test, created in init.
    std::unique_ptr<test::TempDatabase> m_db;
    // Installs a clock returning m_now while it exists, so the service stamps times the test
    // chooses.
    std::unique_ptr<ScopedClock> m_clock;
    // Tests set this before a write to choose the stamped time, for example deletedAt.
    qint64 m_now = t0;

private slots:
    // The lambda captures this and reads m_now on each call, so later assignments to m_now move
    // the clock without rebuilding it.
    void init()
    {
        m_db = std::make_unique<test::TempDatabase>();
        m_now = t0;
        m_clock = std::make_unique<ScopedClock>([this] { return m_now; });
    }

    // Releases the clock and database after every test so the next init starts from nothing.
    void cleanup()
    {
        m_clock.reset();
        m_db.reset();
    }

    // The returned plan must equal the input apart from its new id, and the row must hold an empty
    // completed list "[]" and an unpinned flag 0.
    void addPlanStoresAFreshRow()
    {
        PlanService service;
        const PlanRecord plan = planNamed(QStringLiteral("Retire"));
        const PlanRecord added = service.addPlan(plan);
        QVERIFY(added.id > 0);
        QCOMPARE(added, plan.copyWith(added.id));
        const auto row = *PlanDao::getPlanById(added.id);
        QCOMPARE(row.value(QStringLiteral("completed_periods")), QVariant(QStringLiteral("[]")));
        QCOMPARE(row.value(QStringLiteral("is_pinned")), QVariant(qint64(0)));
        QCOMPARE(service.loadPlans(), QList<PlanRecord>{added});
    }

    // The list's figures, stored or computed, are always those of the plan read whole;
    // a change made around the service drops the stored ones.
    void planListFiguresFollowTheSchedule_data()
    {
        // Each row's SQL runs after both plans are added; an empty string leaves the table as the
        // service wrote it.
        QTest::addColumn<QString>("change");
        QTest::newRow("as-stored") << QString();
        QTest::newRow("ticks-updated-around-the-service")
            << QStringLiteral("UPDATE plan_records SET completed_periods = '[1,2,3,4]'");
        QTest::newRow("initial-amount-updated") << QStringLiteral("UPDATE plan_records SET initial_amount = 1");
        QTest::newRow("schedule-updated") << QStringLiteral(
            "UPDATE plan_records SET period_records = '[{\"period\":1,\"startBalance\":1,\"contribution\":2,"
            "\"interest\":3,\"endBalance\":6,\"totalPrincipal\":3}]'");
        // Rewrites every row with its own values under the same id; the list figures must still
        // match the row.
        QTest::newRow("row-replaced-under-its-id")
            << QStringLiteral("INSERT OR REPLACE INTO plan_records SELECT * FROM plan_records");
    }

    // Plan 甲 has periods 1 and 2 ticked and plan 乙 none. After the change, each list entry's
    // figures are checked against PlanFigures::ofDonePrefix of the row read whole.
    void planListFiguresFollowTheSchedule()
    {
        QFETCH(QString, change);
        PlanService service;
        PlanRecord plan = planNamed(QStringLiteral("甲"));
        plan.completedPeriods = {1, 2};
        plan = service.addPlan(plan);
        service.addPlan(planNamed(QStringLiteral("乙"), t0 + 1));
        if (!change.isEmpty())
            DatabaseHelper::database().execute(change);
        const QList<PlanListEntry> entries = service.loadPlanList();
        QCOMPARE(entries.size(), 2);
        for (const PlanListEntry &entry : entries) {
            // Re-reads the full row through the DAO so the expected figures never come from the
            // list entry itself.
            const PlanRecord whole = PlanRecord::fromRow(*PlanDao::getPlanById(entry.plan.id));
            const PlanFigures expected = PlanFigures::ofDonePrefix(whole);
            QCOMPARE(entry.figures.investedAmount, expected.investedAmount);
            QCOMPARE(entry.figures.earnedInterest, expected.earnedInterest);
            QCOMPARE(entry.figures.currentBalance, expected.currentBalance);
            // The record is the plan without its schedule.
            QVERIFY(entry.plan.periodRecords.isEmpty());
            // Grafts the stored schedule back onto the list record so one comparison proves all
            // other fields match the whole row.
            PlanRecord withSchedule = entry.plan;
            withSchedule.periodRecords = whole.periodRecords;
            QCOMPARE(withSchedule, whole);
        }
        // A tick saved through the service stores fresh figures.
        plan.completedPeriods = {1, 2, 3};
        // After this write, the current_balance stored in plan_list_figures must equal the figure
        // computed from the row with three ticks.
        service.updatePlan(plan);
        const PlanRecord whole = PlanRecord::fromRow(*PlanDao::getPlanById(plan.id));
        QCOMPARE(
            DatabaseHelper::database()
                .rawQuery(QStringLiteral("SELECT current_balance FROM plan_list_figures WHERE plan_id = ?"), {plan.id})
                .first()
                .value(QStringLiteral("current_balance"))
                .toDouble(),
            PlanFigures::ofDonePrefix(whole).currentBalance);
    }

    // A separate PlanService adds the plan, so the instance under test starts with nothing cached
    // and its first loadPlans reads the table.
    void firstLoadReadsThenCacheServesCopies()
    {
        const PlanRecord stored = PlanService().addPlan(planNamed(QStringLiteral("A")));
        PlanService service;
        auto first = service.loadPlans();
        QCOMPARE(namesOf(first), QStringList{"A"});
        // Not seen by the next load because the list is served from the cache.
        renameDirectly(stored.id, QStringLiteral("changed"));
        auto second = service.loadPlans();
        QCOMPARE(second, first);

        // Editing and clearing the returned copy must leave both the other copy and the cache
        // unchanged.
        first.first().name = QStringLiteral("edited copy");
        first.clear();
        QCOMPARE(namesOf(second), QStringList{"A"});
        QCOMPARE(namesOf(service.loadPlans()), QStringList{"A"});

        // markDirty: the next load reads again.
        service.markDirty();
        QCOMPARE(namesOf(service.loadPlans()), QStringList{"changed"});
    }

    // Newest createdAt comes first (t0 + 10 before t0); after pinning, the older plan moves to the
    // front.
    void orderAndWritesMarkTheListStale()
    {
        PlanService service;
        const auto older = service.addPlan(planNamed(QStringLiteral("older"), t0));
        const auto newer = service.addPlan(planNamed(QStringLiteral("newer"), t0 + 10));
        QCOMPARE(namesOf(service.loadPlans()), (QStringList{"newer", "older"}));

        service.togglePin(older.id);
        QCOMPARE(namesOf(service.loadPlans()), (QStringList{"older", "newer"}));
        QVERIFY(service.loadPlans().first().isPinned);

        // Keeps the id and sets completedPeriods to {2, 1}; the row stores "[2,1]", so the order
        // given is kept, not sorted.
        PlanRecord ticked = newer.copyWith({}, QList<qint64>{2, 1});
        service.updatePlan(ticked);
        const auto reloaded = service.loadPlans();
        // The newer plan is now last because the pinned older plan leads the list.
        QCOMPARE(reloaded.last().completedPeriods, (QList<qint64>{2, 1}));
        QCOMPARE(PlanDao::getPlanById(newer.id)->value(QStringLiteral("completed_periods")),
                 QVariant(QStringLiteral("[2,1]")));

        // The deletion is stamped with this time, so deletedAt reads t0 + 99.
        m_now = t0 + 99;
        service.deletePlan(newer.id);
        QCOMPARE(namesOf(service.loadPlans()), QStringList{"older"});
        const auto deleted = service.loadDeletedPlans();
        QCOMPARE(namesOf(deleted), QStringList{"newer"});
        QCOMPARE(deleted.first().deletedAt, std::optional<qint64>(t0 + 99));
        QVERIFY(deleted.first().isDeleted);
    }

    // Two toggles return the plan to unpinned; a stored 2 toggles to 1.
    void togglePin()
    {
        PlanService service;
        const auto plan = service.addPlan(planNamed(QStringLiteral("p")));
        service.togglePin(plan.id);
        service.togglePin(plan.id);
        QVERIFY(!service.loadPlans().first().isPinned);

        DatabaseHelper::database().update(QStringLiteral("plan_records"), {{QStringLiteral("is_pinned"), qint64(2)}},
                                          QStringLiteral("id = ?"), {plan.id});
        service.togglePin(plan.id);
        QCOMPARE(PlanDao::getPinStatus(plan.id)->toLongLong(), 1);

        // A missing id writes nothing and keeps the cache valid.
        const auto cached = service.loadPlans();
        // No plan has id 4242, so the rename made right after must stay hidden from the cached
        // list.
        service.togglePin(4242);
        renameDirectly(plan.id, QStringLiteral("behind"));
        QCOMPARE(service.loadPlans(), cached);
    }

    // Deleted plans never block a name, and names are compared case-sensitively, so an active
    // "plan" leaves "Plan" free.
    void restoreTakesFreeName_data()
    {
        QTest::addColumn<QStringList>("activeNames");
        QTest::addColumn<QStringList>("deletedNames");
        QTest::addColumn<QString>("expected");
        QTest::newRow("two-taken") << QStringList{"Plan", "Plan(恢复)"} << QStringList{}
                                   << QStringLiteral("Plan(恢复2)");
        QTest::newRow("only-deleted-namesake") << QStringList{} << QStringList{"Plan"} << QStringLiteral("Plan");
        QTest::newRow("case-differs") << QStringList{"plan"} << QStringList{} << QStringLiteral("Plan");
        QTest::newRow("one-taken") << QStringList{"Plan"} << QStringList{} << QStringLiteral("Plan(恢复)");
    }

    // The first "Plan" is deleted before the other names are added, so the names in activeNames
    // stay active while the names in deletedNames are added and then deleted. The restored row
    // must take the expected name, clear its deleted flag and deletedAt, and appear in the active
    // list.
    void restoreTakesFreeName()
    {
        QFETCH(QStringList, activeNames);
        QFETCH(QStringList, deletedNames);
        QFETCH(QString, expected);
        PlanService service;
        const auto plan = service.addPlan(planNamed(QStringLiteral("Plan")));
        service.deletePlan(plan.id);
        for (const auto &name : activeNames)
            service.addPlan(planNamed(name));
        for (const auto &name : deletedNames)
            service.deletePlan(service.addPlan(planNamed(name)).id);

        service.restorePlan(plan.id);
        const auto restored = PlanRecord::fromRow(*PlanDao::getPlanById(plan.id));
        QCOMPARE(restored.name, expected);
        QVERIFY(!restored.isDeleted);
        QCOMPARE(restored.deletedAt, std::nullopt);
        QVERIFY(namesOf(service.loadPlans()).contains(expected));
    }

    // Restoring an active plan or the missing id 9999 keeps the name and leaves the cache valid,
    // as the rename behind it stays unseen.
    void restoreOfActiveOrMissingPlanDoesNothing()
    {
        PlanService service;
        const auto plan = service.addPlan(planNamed(QStringLiteral("Plan")));
        const auto cached = service.loadPlans();
        service.restorePlan(plan.id);
        service.restorePlan(9999);
        QCOMPARE(PlanRecord::fromRow(*PlanDao::getPlanById(plan.id)).name, QStringLiteral("Plan"));
        renameDirectly(plan.id, QStringLiteral("behind"));
        QCOMPARE(service.loadPlans(), cached);
    }

    // A plan whose stored schedule cannot be read is left out of its list and counted;
    // the others are listed.
    void badPeriodRowsAreLeftOutAndCounted()
    {
        PlanService service;
        service.addPlan(planNamed(QStringLiteral("good")));
        // createdAt t0 - 1 makes "bad" older, so once readable it is listed after "good".
        const auto bad = service.addPlan(planNamed(QStringLiteral("bad"), t0 - 1));
        // Keeps the stored schedule text so it can be put back later.
        const QVariant sound = PlanDao::getPlanById(bad.id)->value(QStringLiteral("period_records"));
        auto setPeriodRecords = [&](const QVariant &text) {
            DatabaseHelper::database().update(QStringLiteral("plan_records"),
                                              {{QStringLiteral("period_records"), text}}, QStringLiteral("id = ?"),
                                              {bad.id});
        };
        // A JSON object where a list of period rows is stored makes the row unreadable.
        setPeriodRecords(QStringLiteral("{\"period\":1}"));
        QCOMPARE(namesOf(service.loadPlans()), (QStringList{"good"}));
        QCOMPARE(service.unreadableCount(), 1);
        setPeriodRecords(sound);
        // Needed because the direct update bypassed the service, which would otherwise serve its
        // cached list.
        service.markDirty();
        QCOMPARE(namesOf(service.loadPlans()), (QStringList{"good", "bad"}));
        QCOMPARE(service.unreadableCount(), 0);

        // The recycle bin's list alike.
        service.deletePlan(bad.id);
        // "bad" is already deleted, so the first active plan here is "good".
        service.deletePlan(service.loadPlans().first().id);
        // An array of a bare number, not period objects, is also unreadable.
        setPeriodRecords(QStringLiteral("[1]"));
        QCOMPARE(namesOf(service.loadDeletedPlans()), (QStringList{"good"}));
        QCOMPARE(service.unreadableDeletedCount(), 1);
    }

    // Selects which value of the new plan is made non-finite: the final amount, the rate or one
    // schedule row's interest.
    void nonFiniteAmountsAreRefused_data()
    {
        QTest::addColumn<QString>("field");
        QTest::newRow("final-amount-nan") << QStringLiteral("finalAmount");
        QTest::newRow("rate-infinite") << QStringLiteral("rate");
        QTest::newRow("period-row-nan") << QStringLiteral("period");
    }

    void nonFiniteAmountsAreRefused()
    {
        QFETCH(QString, field);
        PlanService service;
        const auto stored = service.addPlan(planNamed(QStringLiteral("ok")));
        PlanRecord plan = planNamed(QStringLiteral("broken"));
        if (field == QStringLiteral("finalAmount"))
            plan.finalAmount = std::numeric_limits<double>::quiet_NaN();
        else if (field == QStringLiteral("rate"))
            plan.rate = std::numeric_limits<double>::infinity();
        else
            plan.periodRecords.first().interest = std::numeric_limits<double>::quiet_NaN();

        // Both adding and updating the stored plan must throw; the active list afterwards is still
        // just the plan stored first.
        QVERIFY_THROWS_EXCEPTION(std::exception, service.addPlan(plan));
        QVERIFY_THROWS_EXCEPTION(std::exception, service.updatePlan(plan.copyWith(stored.id)));
        QCOMPARE(service.loadPlans(), QList<PlanRecord>{stored});
    }

    // Covers the three permanent-removal paths: deleting one plan, emptying the bin and purging by
    // age.
    void permanentDeletesAndPurge()
    {
        PlanService service;
        const auto a = service.addPlan(planNamed(QStringLiteral("a")));
        const auto b = service.addPlan(planNamed(QStringLiteral("b")));
        const auto c = service.addPlan(planNamed(QStringLiteral("c")));
        const auto d = service.addPlan(planNamed(QStringLiteral("d")));
        service.permanentlyDeletePlan(a.id);
        QCOMPARE(PlanDao::getPlanById(a.id), std::nullopt);

        service.deletePlan(b.id);
        service.emptyDeletedPlans();
        QCOMPARE(PlanDao::getPlanById(b.id), std::nullopt);

        service.deletePlan(c.id);
        m_now = t0 + 1;
        service.deletePlan(d.id);
        // c was deleted at t0 and is now retentionMs + 1 old, so it is purged; d's age equals
        // retentionMs exactly and it is kept.
        m_now = t0 + 1 + RecycleBin::retentionMs;
        service.purgeExpiredDeletedPlans();
        QCOMPARE(PlanDao::getPlanById(c.id), std::nullopt);
        QVERIFY(PlanDao::getPlanById(d.id));
        // None of the four plans is active any more.
        QVERIFY(service.loadPlans().isEmpty());
    }
};

// Runs the slots under a QCoreApplication; the moc include after it is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestPlanService)
#include "tst_plan_service.moc"
