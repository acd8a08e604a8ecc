/*
 * Qt Test cases for SavingsPlanService and the SavingsPlanRows conversions, each on a fresh
 * temporary database with a clock that returns m_now. They cover the withdrawal balance rule and
 * its small tolerance, refusal of non-finite amounts, the per-instance cache of active summaries,
 * list order, pinning, restoring, deleting and purging, and how loosely typed stored values are
 * read and how rows are written. As in the plan tests, renameDirectly changes a row behind the
 * service: an unchanged result shows a cached list was served, and a changed one shows a write
 * marked it stale.
 */
#include "core/clock.h"
#include "database/dao/savings_plan_dao.h"
#include "database/database_helper.h"
#include "database/recycle_bin.h"
#include "domain/savings/savings_plan_rows.h"
#include "domain/savings/savings_plan_service.h"
#include "support/temp_database.h"

#include <QTest>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>

using namespace tarnu;

namespace {

// Fixed base timestamp; offsets order entries and stamps and step past RecycleBin::retentionMs.
constexpr qint64 t0 = 1'700'000'000'000LL;

// Stamps occurredAt, createdAt and updatedAt with the same time and leaves the id default so
// addEntry assigns one.
SavingsPlanEntry entry(qint64 planId, SavingsEntryType type, double amount, qint64 occurredAt = t0)
{
    SavingsPlanEntry e;
    e.savingsPlanId = planId;
    e.entryType = type;
    e.amount = amount;
    e.occurredAt = occurredAt;
    e.createdAt = occurredAt;
    e.updatedAt = occurredAt;
    return e;
}

SavingsPlanEntry deposit(qint64 planId, double amount, qint64 occurredAt = t0)
{
    return entry(planId, SavingsEntryType::deposit, amount, occurredAt);
}

SavingsPlanEntry withdrawal(qint64 planId, double amount, qint64 occurredAt = t0)
{
    return entry(planId, SavingsEntryType::withdrawal, amount, occurredAt);
}

// Renames a plan behind the service's back: a cached list keeps the old name.
void renameDirectly(qint64 planId, const QString &name)
{
    DatabaseHelper::database().update(QStringLiteral("savings_plan_records"), {{QStringLiteral("name"), name}},
                                      QStringLiteral("id = ?"), {planId});
}

// Names in list order, used to check the order of summaries.
QStringList namesOf(const QList<SavingsPlanSummary> &summaries)
{
    QStringList names;
    for (const auto &summary : summaries)
        names.append(summary.plan.name);
    return names;
}

} // namespace

class TestSavingsPlanService : public QObject
{
    Q_OBJECT

private:
    // A new temporary database per test.
    std::unique_ptr<test::TempDatabase> m_db;
    // Makes the service read m_now as the current time.
    std::unique_ptr<ScopedClock> m_clock;
    // Set before a write to choose the time stamped on it.
    qint64 m_now = t0;

    // A plan with deposits 100 and 50 and a withdrawal of 30 (balance 120); returns
    // the plan id and the withdrawal.
    std::pair<qint64, SavingsPlanEntry> planWithBalance120(SavingsPlanService &service)
    {
        const auto plan = service.createPlan(QStringLiteral("Holiday"), 1000);
        // Distinct times fix the newest-first order other tests index into: the withdrawal, then
        // 50, then 100.
        service.addEntry(deposit(plan.id, 100, t0 + 1));
        service.addEntry(deposit(plan.id, 50, t0 + 2));
        const auto taken = service.addEntry(withdrawal(plan.id, 30, t0 + 3));
        return {plan.id, taken};
    }

private slots:
    // The lambda reads m_now on each call, so later assignments move the clock.
    void init()
    {
        m_db = std::make_unique<test::TempDatabase>();
        m_now = t0;
        m_clock = std::make_unique<ScopedClock>([this] { return m_now; });
    }

    // Frees clock and database so the next test starts clean.
    void cleanup()
    {
        m_clock.reset();
        m_db.reset();
    }

    // --- Balance rule ---------------------------------------------------------

    void withdrawalBalance_data()
    {
        // Balance 120: overshooting by 0.000002 fails while overshooting by 0.0000005 passes, so a
        // withdrawal may exceed the balance by a tolerance between these two.
        QTest::addColumn<double>("amount");
        QTest::addColumn<bool>("passes");
        QTest::newRow("to-exactly-zero") << 120.0 << true;
        QTest::newRow("short-by-two-millionths") << 120.000002 << false;
        QTest::newRow("short-by-half-a-millionth") << 120.0000005 << true;
        QTest::newRow("well-within") << 20.0 << true;
        QTest::newRow("far-over") << 500.0 << false;
    }

    // The failing branch shows the entry count stays 3 and the cached list stays valid, so a
    // refused withdrawal writes nothing.
    void withdrawalBalance()
    {
        QFETCH(double, amount);
        QFETCH(bool, passes);
        SavingsPlanService service;
        const auto [planId, taken] = planWithBalance120(service);
        QCOMPARE(service.currentAmountForPlan(planId), 120.0);
        const auto before = service.loadPlans();

        if (passes) {
            const auto added = service.addEntry(withdrawal(planId, amount, t0 + 10));
            QVERIFY(added.id > 0);
            QCOMPARE(service.loadEntries(planId).size(), 4);
        } else {
            QVERIFY_THROWS_EXCEPTION(SavingsPlanBalanceException, service.addEntry(withdrawal(planId, amount)));
            QCOMPARE(service.loadEntries(planId).size(), 3);
            // Nothing written, the cache still valid.
            renameDirectly(planId, QStringLiteral("renamed"));
            QCOMPARE(service.loadPlans(), before);
        }
    }

    // The edited withdrawal is checked against the balance without itself, which is the deposits
    // 100 + 50 = 150, so 150 passes, 150.01 fails and 150.000001 lies within tolerance.
    void editingAWithdrawal_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<bool>("passes");
        QTest::newRow("to-the-whole-balance-without-it") << 150.0 << true;
        QTest::newRow("beyond-it") << 150.01 << false;
        QTest::newRow("within-tolerance") << 150.000001 << true;
    }

    // m_now moves to t0 + 100 so a successful edit restamps updatedAt on both the entry and its
    // plan while createdAt is kept.
    void editingAWithdrawal()
    {
        QFETCH(double, amount);
        QFETCH(bool, passes);
        SavingsPlanService service;
        const auto [planId, taken] = planWithBalance120(service);
        SavingsPlanEntry edited = taken;
        edited.amount = amount;
        m_now = t0 + 100;
        if (passes) {
            service.updateEntry(edited);
            const auto stored = service.loadEntries(planId).first();
            QCOMPARE(stored.amount, amount);
            QCOMPARE(stored.updatedAt, t0 + 100);
            QCOMPARE(stored.createdAt, taken.createdAt);
            QCOMPARE(service.getPlan(planId)->updatedAt, t0 + 100);
        } else {
            QVERIFY_THROWS_EXCEPTION(SavingsPlanBalanceException, service.updateEntry(edited));
            // The withdrawal is the newest entry, so it is first and must be unchanged after the
            // refusal.
            QCOMPARE(service.loadEntries(planId).first(), taken);
        }
    }

    // Lowering a deposit or deleting one is not checked against the balance, so the balance can go
    // below zero.
    void depositsNeverFailAndDeletesAreUnchecked()
    {
        SavingsPlanService service;
        const auto [planId, taken] = planWithBalance120(service);
        auto entries = service.loadEntries(planId);
        // Newest first: the withdrawal, then 50, then 100.
        QCOMPARE(entries.size(), 3);
        SavingsPlanEntry smaller = entries.at(2);
        smaller.amount = 1;
        service.updateEntry(smaller);
        // The 100 deposit lowered to 1 gives 1 + 50 - 30 = 21.
        QCOMPARE(service.currentAmountForPlan(planId), 21.0);
        service.deleteEntry(entries.at(1));
        // Deleting the 50 deposit leaves 1 - 30 = -29.
        QCOMPARE(service.currentAmountForPlan(planId), -29.0);
        // Leaving the withdrawal out of the balance.
        QCOMPARE(service.currentAmountForPlan(planId, taken.id), 1.0);
    }

    // --- Non-finite amounts ---------------------------------------------------

    void nonFiniteAmountsAreRefused_data()
    {
        QTest::addColumn<double>("amount");
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity();
        QTest::newRow("minus-infinity") << -std::numeric_limits<double>::infinity();
    }

    // Each of five writes with a NaN or infinite amount or target must throw
    // std::invalid_argument.
    void nonFiniteAmountsAreRefused()
    {
        QFETCH(double, amount);
        SavingsPlanService service;
        const auto [planId, taken] = planWithBalance120(service);
        const auto entriesBefore = service.loadEntries(planId);
        const auto plansBefore = service.loadPlans();

        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, service.addEntry(deposit(planId, amount)));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, service.addEntry(withdrawal(planId, amount)));
        SavingsPlanEntry edited = taken;
        edited.amount = amount;
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, service.updateEntry(edited));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, service.createPlan(QStringLiteral("x"), amount));
        SavingsPlanRecord plan = *service.getPlan(planId);
        plan.targetAmount = amount;
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, service.updatePlan(plan));

        // Afterwards the entries, the single active plan, the 1000 target and the still-valid
        // cache show that no refused write changed anything.
        QCOMPARE(service.loadEntries(planId), entriesBefore);
        QCOMPARE(SavingsPlanDao::loadActivePlans().size(), 1);
        QCOMPARE(service.getPlan(planId)->targetAmount, 1000.0);
        renameDirectly(planId, QStringLiteral("renamed"));
        QCOMPARE(service.loadPlans(), plansBefore);
    }

    // --- Lists and cache ------------------------------------------------------

    void summariesAndOrder()
    {
        SavingsPlanService service;
        const auto first = service.createPlan(QStringLiteral("first"), 100);
        m_now = t0 + 10;
        const auto second = service.createPlan(QStringLiteral("second"), 200);
        m_now = t0 + 20;
        const auto third = service.createPlan(QStringLiteral("third"), 300);
        QCOMPARE(namesOf(service.loadPlans()), (QStringList{"third", "second", "first"}));

        m_now = t0 + 30;
        // Adding entries at m_now = t0 + 30 restamps the plan's updatedAt, while each entry keeps
        // its own occurredAt.
        service.addEntry(deposit(first.id, 40, t0 + 5));
        service.addEntry(deposit(first.id, 10, t0 + 7));
        service.addEntry(withdrawal(first.id, 15, t0 + 6));
        m_now = t0 + 40;
        service.togglePin(second.id);

        const auto plans = service.loadPlans();
        // The order matches the newest updatedAt first (second at t0 + 40 after the pin, first at
        // t0 + 30, third at t0 + 20), and the pinned plan leads.
        QCOMPARE(namesOf(plans), (QStringList{"second", "first", "third"}));
        QVERIFY(plans.at(0).plan.isPinned);
        const auto &summary = plans.at(1);
        // 40 + 10 - 15 = 35 from three entries; lastEntryAt is the latest occurredAt, t0 + 7, not
        // that of the withdrawal added last at t0 + 6.
        QCOMPARE(summary.currentAmount, 35.0);
        QCOMPARE(summary.entryCount, 3);
        QCOMPARE(summary.lastEntryAt, std::optional<qint64>(t0 + 7));
        QCOMPARE(summary.plan.updatedAt, t0 + 30);
        // A plan without entries sums to 0 and has no last entry time.
        QCOMPARE(plans.at(2).entryCount, 0);
        QCOMPARE(plans.at(2).currentAmount, 0.0);
        QCOMPARE(plans.at(2).lastEntryAt, std::nullopt);
        QCOMPARE(plans.at(2).plan.id, third.id);
    }

    // The rename behind the service stays unseen, and changes to one returned list reach neither
    // the other list nor the cache.
    void cacheHandsOutCopies()
    {
        SavingsPlanService service;
        const auto plan = service.createPlan(QStringLiteral("Car"), 5000);
        auto first = service.loadPlans();
        renameDirectly(plan.id, QStringLiteral("changed behind its back"));
        auto second = service.loadPlans();
        // Read once: the second list still shows the old name.
        QCOMPARE(second, first);
        QCOMPARE(second.first().plan.name, QStringLiteral("Car"));

        first.first().currentAmount = 99;
        first.append(SavingsPlanSummary{});
        QCOMPARE(second.size(), 1);
        QCOMPARE(second.first().currentAmount, 0.0);
        QCOMPARE(service.loadPlans(), second);
    }

    // Both services share the database but each keeps its own cached list, so b serves its old
    // amount until b writes.
    void instancesKeepTheirOwnCaches()
    {
        SavingsPlanService a;
        SavingsPlanService b;
        const auto plan = a.createPlan(QStringLiteral("Shared"), 100);
        QCOMPARE(a.loadPlans().first().currentAmount, 0.0);
        QCOMPARE(b.loadPlans().first().currentAmount, 0.0);

        a.addEntry(deposit(plan.id, 25));
        QCOMPARE(a.loadPlans().first().currentAmount, 25.0);
        QCOMPARE(b.loadPlans().first().currentAmount, 0.0);
        // B sees it after a write of its own.
        m_now = t0 + 1;
        // This write marks b's list stale, so b re-reads the table and sees a's deposit of 25.
        b.createPlan(QStringLiteral("Other"), 1);
        const auto seenByB = b.loadPlans();
        QCOMPARE(namesOf(seenByB), (QStringList{"Other", "Shared"}));
        QCOMPARE(seenByB.last().currentAmount, 25.0);
    }

    // Loading deleted summaries leaves the active list cached, shown by the rename that stays
    // unseen.
    void deletedSummariesAreNeverCached()
    {
        SavingsPlanService service;
        const auto older = service.createPlan(QStringLiteral("older"), 1);
        const auto newer = service.createPlan(QStringLiteral("newer"), 1);
        service.addEntry(deposit(older.id, 8));
        m_now = t0 + 1;
        service.deletePlan(older.id);
        m_now = t0 + 2;
        service.deletePlan(newer.id);
        const auto active = service.loadPlans();
        QVERIFY(active.isEmpty());

        const auto deleted = service.loadDeletedPlanSummaries();
        // Newest deletion first: newer was deleted at t0 + 2, older at t0 + 1.
        QCOMPARE(namesOf(deleted), (QStringList{"newer", "older"}));
        QCOMPARE(deleted.last().currentAmount, 8.0);
        QVERIFY(deleted.last().plan.isDeleted);
        QCOMPARE(deleted.last().plan.deletedAt, std::optional<qint64>(t0 + 1));
        // Deleting restamps updatedAt with the deletion time.
        QCOMPARE(deleted.last().plan.updatedAt, t0 + 1);
        // Still a valid cache.
        renameDirectly(newer.id, QStringLiteral("x"));
        QCOMPARE(service.loadPlans(), active);
    }

    // A summary is returned for a deleted plan too, with its deposit of 12.5; an unknown id gives
    // nullopt from both lookups.
    void getSummary()
    {
        SavingsPlanService service;
        const auto plan = service.createPlan(QStringLiteral("Bike"), 300);
        service.addEntry(deposit(plan.id, 12.5));
        service.deletePlan(plan.id);
        const auto summary = service.getSummary(plan.id);
        QVERIFY(summary);
        QCOMPARE(summary->currentAmount, 12.5);
        QVERIFY(summary->plan.isDeleted);
        QCOMPARE(service.getSummary(9999), std::nullopt);
        QCOMPARE(service.getPlan(9999), std::nullopt);
    }

    // --- Plan writes ----------------------------------------------------------

    void createAndUpdatePlan()
    {
        SavingsPlanService service;
        const auto plan = service.createPlan(QStringLiteral("House"), 250000);
        QVERIFY(plan.id > 0);
        QCOMPARE(plan.createdAt, t0);
        QCOMPARE(plan.updatedAt, t0);
        QCOMPARE(*service.getPlan(plan.id), plan);

        m_now = t0 + 60;
        // Keeps the id and changes the name and target.
        SavingsPlanRecord changed = plan.copyWith({}, QStringLiteral("Flat"), 180000.5);
        changed.isPinned = true;
        service.updatePlan(changed);
        const auto stored = *service.getPlan(plan.id);
        QCOMPARE(stored.name, QStringLiteral("Flat"));
        QCOMPARE(stored.targetAmount, 180000.5);
        QVERIFY(stored.isPinned);
        QCOMPARE(stored.createdAt, t0);
        QCOMPARE(stored.updatedAt, t0 + 60);
    }

    // The entry is stored with its own earlier times and note, with only the id added, while the
    // plan's updatedAt takes the clock's t0 + 500.
    void addEntryKeepsItsOwnTimes()
    {
        SavingsPlanService service;
        const auto plan = service.createPlan(QStringLiteral("p"), 1);
        m_now = t0 + 500;
        SavingsPlanEntry e = deposit(plan.id, 3, t0 - 86'400'000);
        e.note = QStringLiteral("工资");
        const auto added = service.addEntry(e);
        QCOMPARE(added, e.copyWith(added.id));
        QCOMPARE(service.loadEntries(plan.id).first(), added);
        QCOMPARE(service.getPlan(plan.id)->updatedAt, t0 + 500);
    }

    // A toggle flips isPinned and also restamps the plan's updatedAt.
    void togglePin()
    {
        SavingsPlanService service;
        const auto plan = service.createPlan(QStringLiteral("p"), 1);
        m_now = t0 + 1;
        service.togglePin(plan.id);
        QVERIFY(service.getPlan(plan.id)->isPinned);
        QCOMPARE(service.getPlan(plan.id)->updatedAt, t0 + 1);
        service.togglePin(plan.id);
        QVERIFY(!service.getPlan(plan.id)->isPinned);

        // A stored 2 is "not 1", so it becomes 1.
        DatabaseHelper::database().update(QStringLiteral("savings_plan_records"),
                                          {{QStringLiteral("is_pinned"), qint64(2)}}, QStringLiteral("id = ?"),
                                          {plan.id});
        service.togglePin(plan.id);
        QCOMPARE(SavingsPlanDao::getPinStatus(plan.id)->toLongLong(), 1);

        // A missing plan: nothing written, the cache stays valid.
        const auto cached = service.loadPlans();
        service.togglePin(9999);
        renameDirectly(plan.id, QStringLiteral("x"));
        QCOMPARE(service.loadPlans(), cached);
    }

    // "Holiday" and "Holiday(恢复)" are taken by active plans, so the restored plan becomes
    // "Holiday(恢复2)", stamped with the restore time.
    void restoreTakesFreeName()
    {
        SavingsPlanService service;
        const auto plan = service.createPlan(QStringLiteral("Holiday"), 1);
        service.deletePlan(plan.id);
        service.createPlan(QStringLiteral("Holiday"), 1);
        service.createPlan(QStringLiteral("Holiday(恢复)"), 1);
        m_now = t0 + 9;
        service.restorePlan(plan.id);
        const auto restored = *service.getPlan(plan.id);
        QCOMPARE(restored.name, QStringLiteral("Holiday(恢复2)"));
        QVERIFY(!restored.isDeleted);
        QCOMPARE(restored.deletedAt, std::nullopt);
        QCOMPARE(restored.updatedAt, t0 + 9);
        QCOMPARE(service.loadPlans().size(), 3);
    }

    // The other "Trip" is also deleted and does not block the name, so the restored plan keeps
    // "Trip".
    void restoreKeepsFreeNameAndIgnoresActivePlans()
    {
        SavingsPlanService service;
        const auto plan = service.createPlan(QStringLiteral("Trip"), 1);
        const auto other = service.createPlan(QStringLiteral("Trip"), 1);
        service.deletePlan(plan.id);
        service.deletePlan(other.id);
        service.restorePlan(plan.id);
        QCOMPARE(service.getPlan(plan.id)->name, QStringLiteral("Trip"));
        // Restoring it again (a stale recycle-bin row) changes nothing.
        service.restorePlan(plan.id);
        QCOMPARE(service.getPlan(plan.id)->name, QStringLiteral("Trip"));
        // An unknown id is ignored without throwing.
        service.restorePlan(9999);
    }

    // Permanent deletion, whether for one plan or by emptying the bin, also removes that plan's
    // entries.
    void permanentDeletesTakeEntries()
    {
        SavingsPlanService service;
        const auto a = service.createPlan(QStringLiteral("a"), 1);
        const auto b = service.createPlan(QStringLiteral("b"), 1);
        const auto c = service.createPlan(QStringLiteral("c"), 1);
        for (const auto &plan : {a, b, c})
            service.addEntry(deposit(plan.id, 1));
        service.permanentlyDeletePlan(a.id);
        QCOMPARE(service.getPlan(a.id), std::nullopt);
        QVERIFY(service.loadEntries(a.id).isEmpty());

        service.deletePlan(b.id);
        service.emptyDeletedPlans();
        QCOMPARE(service.getPlan(b.id), std::nullopt);
        QVERIFY(service.loadEntries(b.id).isEmpty());
        QCOMPARE(namesOf(service.loadPlans()), QStringList{"c"});
    }

    void purgeExpired()
    {
        SavingsPlanService service;
        const auto expired = service.createPlan(QStringLiteral("expired"), 1);
        const auto recent = service.createPlan(QStringLiteral("recent"), 1);
        service.addEntry(deposit(expired.id, 1));
        service.deletePlan(expired.id);
        m_now = t0 + 1;
        service.deletePlan(recent.id);

        // expired was deleted at t0, so it is now retentionMs + 1 old and purged along with its
        // entries; recent is exactly retentionMs old and stays.
        m_now = t0 + 1 + RecycleBin::retentionMs;
        service.purgeExpiredDeletedPlans();
        QCOMPARE(service.getPlan(expired.id), std::nullopt);
        QVERIFY(service.loadEntries(expired.id).isEmpty());
        QVERIFY(service.getPlan(recent.id));
        // The purge marks the list stale.
        service.createPlan(QStringLiteral("new"), 1);
        // The newest plan, "new", leads the list and is renamed behind the service.
        renameDirectly(service.loadPlans().first().plan.id, QStringLiteral("seen"));
        // This purge finds nothing new to remove, yet the next list shows the rename.
        service.purgeExpiredDeletedPlans();
        QCOMPARE(namesOf(service.loadPlans()), QStringList{"seen"});
    }

    // --- Row form -------------------------------------------------------------

    void tolerantReading()
    {
        const SqlRow row{{QStringLiteral("id"), QStringLiteral("7")},
                         {QStringLiteral("name"), QVariant()},
                         {QStringLiteral("target_amount"), QStringLiteral("1000")},
                         {QStringLiteral("created_at"), 12.9},
                         {QStringLiteral("updated_at"), QStringLiteral("soon")},
                         {QStringLiteral("is_pinned"), QStringLiteral("TRUE")},
                         {QStringLiteral("is_deleted"), 0.5},
                         {QStringLiteral("deleted_at"), QStringLiteral("x")}};
        const auto record = SavingsPlanRows::recordFromRow(row);
        QCOMPARE(record.id, 7);
        QCOMPARE(record.name, QString());
        QCOMPARE(record.targetAmount, 1000.0);
        QCOMPARE(record.createdAt, 12);
        QCOMPARE(record.updatedAt, 0);
        QVERIFY(record.isPinned);
        QVERIFY(record.isDeleted);
        QCOMPARE(record.deletedAt, std::nullopt);

        const SqlRow entryRow{{QStringLiteral("id"), qint64(3)},
                              {QStringLiteral("plan_id"), qint64(7)},
                              {QStringLiteral("entry_type"), QStringLiteral("Withdrawal")},
                              {QStringLiteral("amount"), QStringLiteral("abc")},
                              {QStringLiteral("note"), qint64(42)},
                              {QStringLiteral("happened_at"), qint64(5)}};
        // "Withdrawal" with a capital letter does not match, so the type falls back to deposit;
        // "abc" reads as 0, the number 42 becomes the note "42", happened_at fills occurredAt and
        // the missing created_at gives 0.
        const auto e = SavingsPlanRows::entryFromRow(entryRow);
        QCOMPARE(e.entryType, SavingsEntryType::deposit);
        QCOMPARE(e.amount, 0.0);
        QCOMPARE(e.note, std::optional<QString>(QStringLiteral("42")));
        QCOMPARE(e.occurredAt, 5);
        QCOMPARE(e.createdAt, 0);

        // "yes" reads as false while true and "1" read as true; a null value reads as false.
        QVERIFY(!SavingsPlanRows::boolValue(QStringLiteral("yes")));
        QVERIFY(SavingsPlanRows::boolValue(QVariant(true)));
        QVERIFY(SavingsPlanRows::boolValue(QStringLiteral("1")));
        QVERIFY(!SavingsPlanRows::boolValue(QVariant()));
    }

    // Values SQL stores as text read the same through the service as through SavingsPlanRows:
    // 'true' pins and 'lots' gives a zero target, and the list shows the same record.
    void oddStoredValuesReadThroughTheService()
    {
        SavingsPlanService service;
        const auto plan = service.createPlan(QStringLiteral("odd"), 1);
        DatabaseHelper::database().rawQuery(
            QStringLiteral("UPDATE savings_plan_records SET is_pinned = 'true', target_amount = 'lots' WHERE id = ?"),
            {plan.id});
        const auto stored = *service.getPlan(plan.id);
        QVERIFY(stored.isPinned);
        QCOMPARE(stored.targetAmount, 0.0);
        QCOMPARE(service.loadPlans().first().plan, stored);
    }

    void rowsAreWrittenInColumnOrder()
    {
        SavingsPlanRecord record;
        record.name = QStringLiteral("n");
        // With a default id no id column is written; setting id 4 puts "id" first.
        QCOMPARE(SavingsPlanRows::recordToRow(record).columns(),
                 (QStringList{"name", "target_amount", "created_at", "updated_at", "is_pinned", "is_deleted",
                              "deleted_at"}));
        record.id = 4;
        QCOMPARE(SavingsPlanRows::recordToRow(record).columns().first(), QStringLiteral("id"));
        SavingsPlanEntry e = withdrawal(4, 1);
        e.id = 2;
        const SqlRow row = SavingsPlanRows::entryToRow(e);
        QCOMPARE(row.columns(), (QStringList{"id", "plan_id", "entry_type", "amount", "note", "happened_at",
                                             "created_at", "updated_at"}));
        // The entry type is written in lowercase, and a note that was never set is written as
        // null.
        QCOMPARE(row.value(QStringLiteral("entry_type")), QVariant(QStringLiteral("withdrawal")));
        QVERIFY(row.value(QStringLiteral("note")).isNull());
    }
};

// Runs the slots under a QCoreApplication; the moc include after it is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestSavingsPlanService)
#include "tst_savings_plan_service.moc"
