/*
 * Exercises SavingsPlanDao against a fresh temporary database in each test: active and deleted
 * plan lists and their order, pin state, soft deletion, restore and the recycle bin, and the
 * entries that belong to each plan. Each slot inserts rows built by planRow and entryRow, drives
 * the DAO, then checks the results through the DAO itself or through raw SQL counts on
 * savings_plan_entries. init builds a new TempDatabase before every test and cleanup drops it
 * afterward, so no test sees another test's rows. Entry writes carry a plan id and a time, and
 * several tests check that this time lands on the plan's updated_at.
 */
#include "core/clock.h"
#include "database/dao/savings_plan_dao.h"
#include "database/database_error.h"
#include "database/recycle_bin.h"
#include "support/temp_database.h"

#include <QRegularExpression>
#include <QTest>

using namespace tarnu;

class TestSavingsDao : public QObject
{
    Q_OBJECT

private:
    // Holds the database for the current test only; it is reset between tests, so db() is valid
    // only inside a test slot.
    std::unique_ptr<test::TempDatabase> m_temp;

    AppDatabase &db() { return m_temp->db(); }

    // Builds an active plan row with a fixed target of 5000, created_at equal to updated_at, and
    // deleted_at empty; the pinned flag is stored as given.
    static SqlRow planRow(const QString &name, qint64 updatedAt, qint64 pinned = 0)
    {
        return {{QStringLiteral("name"), name},
                {QStringLiteral("target_amount"), 5000.0},
                {QStringLiteral("created_at"), updatedAt},
                {QStringLiteral("updated_at"), updatedAt},
                {QStringLiteral("is_pinned"), pinned},
                {QStringLiteral("is_deleted"), 0},
                {QStringLiteral("deleted_at"), QVariant()}};
    }
    // Builds an entry row with no note and the same value for created_at and updated_at;
    // happenedAt is passed separately so the ordering tests can vary it on its own.
    static SqlRow entryRow(qint64 planId, const QString &type, double amount, qint64 happenedAt, qint64 createdAt)
    {
        return {{QStringLiteral("plan_id"), planId},         {QStringLiteral("entry_type"), type},
                {QStringLiteral("amount"), amount},          {QStringLiteral("note"), QVariant()},
                {QStringLiteral("happened_at"), happenedAt}, {QStringLiteral("created_at"), createdAt},
                {QStringLiteral("updated_at"), createdAt}};
    }
    // Reduces rows to their id column in row order, so a list comparison checks both which rows
    // came back and their order.
    static QList<qint64> ids(const SqlRows &rows)
    {
        QList<qint64> result;
        for (const auto &row : rows)
            result.append(row.value(QStringLiteral("id")).toLongLong());
        return result;
    }
    // Counts entries with raw SQL instead of the DAO, so entries of plans in the recycle bin are
    // counted as well.
    qint64 entryCount(qint64 planId)
    {
        return db()
            .rawQuery(QStringLiteral("SELECT COUNT(*) AS n FROM savings_plan_entries WHERE plan_id = ?"), {planId})
            .first()
            .value(QStringLiteral("n"))
            .toLongLong();
    }
    // Dereferences the optional from getPlanById, so it is only valid for a plan id that still has
    // a row.
    qint64 planUpdatedAt(qint64 planId)
    {
        return SavingsPlanDao::getPlanById(planId)->value(QStringLiteral("updated_at")).toLongLong();
    }

private slots:
    void init() { m_temp = std::make_unique<test::TempDatabase>(); }
    void cleanup() { m_temp.reset(); }

    // The expected active order is the pinned plan first despite its older updated_at (50), then
    // unpinned plans by updated_at descending, newer (200) before older (100). Deleted plans come
    // newest deleted_at first, binnedLater (2000) before binned (1000).
    void planListsAndStates()
    {
        const qint64 older = SavingsPlanDao::insertPlan(planRow(QStringLiteral("older"), 100));
        const qint64 newer = SavingsPlanDao::insertPlan(planRow(QStringLiteral("newer"), 200));
        const qint64 pinned = SavingsPlanDao::insertPlan(planRow(QStringLiteral("pinned"), 50, 1));
        const qint64 binned = SavingsPlanDao::insertPlan(planRow(QStringLiteral("binned"), 300));
        const qint64 binnedLater = SavingsPlanDao::insertPlan(planRow(QStringLiteral("binned later"), 300));
        // The second argument is the deleted_at value checked below and compared against the
        // cutoff by purgeExpiredPlans.
        SavingsPlanDao::softDeletePlan(binned, 1000, 1000);
        SavingsPlanDao::softDeletePlan(binnedLater, 2000, 2000);

        QCOMPARE(ids(SavingsPlanDao::loadActivePlans()), (QList<qint64>{pinned, newer, older}));
        QCOMPARE(ids(SavingsPlanDao::loadDeletedPlans()), (QList<qint64>{binnedLater, binned}));
        const auto row = SavingsPlanDao::getPlanById(binned);
        QVERIFY(row);
        QCOMPARE(row->value(QStringLiteral("deleted_at")).toLongLong(), 1000);
        QVERIFY(!SavingsPlanDao::getPlanById(9999));

        // The name check is case-sensitive and skips plans in the recycle bin, as the next two
        // lines require.
        QVERIFY(SavingsPlanDao::activeNameExists(QStringLiteral("newer")));
        QVERIFY(!SavingsPlanDao::activeNameExists(QStringLiteral("Newer")));
        QVERIFY(!SavingsPlanDao::activeNameExists(QStringLiteral("binned")));

        // Restoring takes a new name and a time; afterwards the plan is active again with
        // is_deleted 0 and deleted_at null.
        SavingsPlanDao::restorePlan(binned, QStringLiteral("binned(恢复)"), 3000);
        const auto restored = *SavingsPlanDao::getPlanById(binned);
        QCOMPARE(restored.value(QStringLiteral("name")).toString(), QStringLiteral("binned(恢复)"));
        QCOMPARE(restored.value(QStringLiteral("is_deleted")).toLongLong(), 0);
        QVERIFY(restored.value(QStringLiteral("deleted_at")).isNull());
        // Once restored, binned ranks directly below the pinned plan and ahead of newer, whose
        // updated_at is 200.
        QCOMPARE(ids(SavingsPlanDao::loadActivePlans()).first(), pinned);
        QCOMPARE(ids(SavingsPlanDao::loadActivePlans()).at(1), binned);
    }

    void pinStatus()
    {
        const qint64 id = SavingsPlanDao::insertPlan(planRow(QStringLiteral("p"), 100));
        QCOMPARE(SavingsPlanDao::getPinStatus(id), std::optional<QVariant>(qint64(0)));
        SavingsPlanDao::setPinStatus(id, 1, 500);
        QCOMPARE(SavingsPlanDao::getPinStatus(id)->toLongLong(), 1);
        // setPinStatus also writes its third argument into updated_at.
        QCOMPARE(planUpdatedAt(id), 500);
        QVERIFY(!SavingsPlanDao::getPinStatus(4242));
        // Writes reach a plan in the recycle bin too.
        SavingsPlanDao::softDeletePlan(id, 600, 600);
        SavingsPlanDao::setPinStatus(id, 0, 700);
        // updatePlan writes only the columns it is given; is_deleted stays 1, as the last check
        // shows.
        SavingsPlanDao::updatePlan(id, {{QStringLiteral("target_amount"), 9000.0}});
        const auto row = *SavingsPlanDao::getPlanById(id);
        QCOMPARE(row.value(QStringLiteral("is_pinned")).toLongLong(), 0);
        QCOMPARE(row.value(QStringLiteral("target_amount")).toDouble(), 9000.0);
        QCOMPARE(row.value(QStringLiteral("is_deleted")).toLongLong(), 1);
    }

    // Every entry change stamps its plan, which moves the plan up its block.
    void entriesStampTheirPlan()
    {
        const qint64 first = SavingsPlanDao::insertPlan(planRow(QStringLiteral("first"), 200));
        const qint64 second = SavingsPlanDao::insertPlan(planRow(QStringLiteral("second"), 100));
        // Before any entry exists, first (updated_at 200) leads second (100).
        QCOMPARE(ids(SavingsPlanDao::loadActivePlans()), (QList<qint64>{first, second}));

        // Writing an entry with time 300 raises second's updated_at above first's 200, which flips
        // the active order.
        const qint64 entry = SavingsPlanDao::insertEntry(entryRow(second, "deposit", 100, 10, 10), second, 300);
        QVERIFY(entry > 0);
        QCOMPARE(planUpdatedAt(second), 300);
        QCOMPARE(ids(SavingsPlanDao::loadActivePlans()), (QList<qint64>{second, first}));

        SavingsPlanDao::updateEntry(entry, {{QStringLiteral("amount"), 150.0}}, second, 400);
        QCOMPARE(planUpdatedAt(second), 400);
        QCOMPARE(SavingsPlanDao::loadEntries(second).first().value(QStringLiteral("amount")).toDouble(), 150.0);

        SavingsPlanDao::deleteEntry(entry, second, 500);
        QCOMPARE(planUpdatedAt(second), 500);
        QCOMPARE(entryCount(second), 0);
        // Only the plan named in the call is stamped; first keeps its 200.
        QCOMPARE(planUpdatedAt(first), 200);
    }

    // Plan 77 has no row, so the insert fails, logs a warning with the prefix matched below,
    // throws DatabaseError and leaves no entry behind. ignoreMessage also fails the test if that
    // warning never appears.
    void entryForMissingPlanRollsBack()
    {
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^\\[SavingsPlanDao\\.insertEntry\\] Failed: ")));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, SavingsPlanDao::insertEntry(entryRow(77, "deposit", 1, 1, 1), 77, 5));
        // Counts the whole table rather than one plan, so any row left by the failed call would
        // show up.
        QCOMPARE(db().rawQuery(QStringLiteral("SELECT COUNT(*) AS n FROM savings_plan_entries"))
                     .first()
                     .value(QStringLiteral("n"))
                     .toLongLong(),
                 0);
    }

    void entryOrder()
    {
        const qint64 plan = SavingsPlanDao::insertPlan(planRow(QStringLiteral("p"), 1));
        const qint64 a = SavingsPlanDao::insertEntry(entryRow(plan, "deposit", 1, 100, 1), plan, 1);
        const qint64 b = SavingsPlanDao::insertEntry(entryRow(plan, "deposit", 2, 200, 1), plan, 1);
        const qint64 c = SavingsPlanDao::insertEntry(entryRow(plan, "withdrawal", 3, 200, 2), plan, 1);
        // Entries come back newest happened_at first; c and b share 200 and c leads, having both
        // the later created_at and the higher id, and a at 100 comes last.
        QCOMPARE(ids(SavingsPlanDao::loadEntries(plan)), (QList<qint64>{c, b, a}));
    }

    void entriesOfSeveralPlans()
    {
        // An empty id list gives an empty map.
        QVERIFY(SavingsPlanDao::loadEntriesForPlanIds({}).isEmpty());
        const qint64 p1 = SavingsPlanDao::insertPlan(planRow(QStringLiteral("p1"), 1));
        const qint64 p2 = SavingsPlanDao::insertPlan(planRow(QStringLiteral("p2"), 1));
        const qint64 empty = SavingsPlanDao::insertPlan(planRow(QStringLiteral("empty"), 1));
        const qint64 other = SavingsPlanDao::insertPlan(planRow(QStringLiteral("other"), 1));
        const qint64 e1 = SavingsPlanDao::insertEntry(entryRow(p1, "deposit", 1, 100, 1), p1, 1);
        const qint64 e2 = SavingsPlanDao::insertEntry(entryRow(p1, "deposit", 1, 300, 1), p1, 1);
        const qint64 e3 = SavingsPlanDao::insertEntry(entryRow(p2, "deposit", 1, 200, 1), p2, 1);
        SavingsPlanDao::insertEntry(entryRow(other, "deposit", 1, 200, 1), other, 1);

        // Every requested id gets a key, even a plan with no entries (empty) and an id with no
        // plan (9999), so the map holds 4 keys; plans not asked for, such as other, are absent.
        const auto map = SavingsPlanDao::loadEntriesForPlanIds({p2, p1, empty, 9999});
        QCOMPARE(map.size(), 4);
        // Within one plan the newest happened_at first order holds, e2 at 300 before e1 at 100.
        QCOMPARE(ids(map.value(p1)), (QList<qint64>{e2, e1}));
        QCOMPARE(ids(map.value(p2)), QList<qint64>{e3});
        QVERIFY(map.contains(empty) && map.value(empty).isEmpty());
        QVERIFY(map.contains(9999));
        QVERIFY(!map.contains(other));
    }

    // An imported entry whose plan id was stored as a real, or as no number at all.
    void oddPlanIdsInEntries()
    {
        const qint64 plan = SavingsPlanDao::insertPlan(planRow(QStringLiteral("p"), 1));
        // Foreign keys are switched off so that an entry can be stored with plan id plan.5, for
        // example 1.5 when plan is 1.
        db().execute(QStringLiteral("PRAGMA foreign_keys = OFF"));
        db().execute(QStringLiteral("INSERT INTO savings_plan_entries (plan_id, entry_type, amount, happened_at, "
                                    "created_at, updated_at) VALUES (%1.5, 'deposit', 1, 1, 1, 1)")
                         .arg(plan));
        db().execute(QStringLiteral("PRAGMA foreign_keys = ON"));
        // The fractional plan id does not match this plan's entries, yet the plan still gets its
        // key with an empty list.
        QCOMPARE(SavingsPlanDao::loadEntriesForPlanIds({plan}).value(plan).size(), 0);
        QCOMPARE(SavingsPlanDao::loadEntriesForPlanIds({plan}).size(), 1);
    }

    void softDeleteKeepsEntriesPermanentDeleteRemovesThem()
    {
        const qint64 plan = SavingsPlanDao::insertPlan(planRow(QStringLiteral("p"), 1));
        const qint64 keep = SavingsPlanDao::insertPlan(planRow(QStringLiteral("keep"), 1));
        SavingsPlanDao::insertEntry(entryRow(plan, "deposit", 1, 1, 1), plan, 1);
        SavingsPlanDao::insertEntry(entryRow(keep, "deposit", 1, 1, 1), keep, 1);
        SavingsPlanDao::softDeletePlan(plan, 10, 10);
        // Soft deletion leaves the plan's entry in place.
        QCOMPARE(entryCount(plan), 1);
        // Permanent deletion removes the plan row and its entries but leaves entries of other
        // plans alone.
        SavingsPlanDao::permanentlyDeletePlan(plan);
        QCOMPARE(entryCount(plan), 0);
        QVERIFY(!SavingsPlanDao::getPlanById(plan));
        QCOMPARE(entryCount(keep), 1);
    }

    void emptyTheBin()
    {
        const qint64 a = SavingsPlanDao::insertPlan(planRow(QStringLiteral("a"), 1));
        const qint64 b = SavingsPlanDao::insertPlan(planRow(QStringLiteral("b"), 1));
        const qint64 live = SavingsPlanDao::insertPlan(planRow(QStringLiteral("live"), 1));
        for (const qint64 plan : {a, b, live})
            SavingsPlanDao::insertEntry(entryRow(plan, "deposit", 1, 1, 1), plan, 1);
        SavingsPlanDao::softDeletePlan(a, 5, 5);
        SavingsPlanDao::softDeletePlan(b, 6, 6);
        // Removes every plan in the bin together with their entries; the active plan and its entry
        // stay.
        SavingsPlanDao::emptyDeletedPlans();
        QVERIFY(SavingsPlanDao::loadDeletedPlans().isEmpty());
        QCOMPARE(entryCount(a) + entryCount(b), 0);
        QCOMPARE(ids(SavingsPlanDao::loadActivePlans()), QList<qint64>{live});
        QCOMPARE(entryCount(live), 1);
    }

    void purgeExpiredPlans()
    {
        const qint64 now = 1'700'000'000'000;
        // RecycleBin::cutoff turns now into the deleted_at limit; the plans below are placed
        // relative to it, so its exact offset does not matter here.
        const qint64 cutoff = RecycleBin::cutoff(now);
        const qint64 expired = SavingsPlanDao::insertPlan(planRow(QStringLiteral("expired"), 1));
        const qint64 boundary = SavingsPlanDao::insertPlan(planRow(QStringLiteral("boundary"), 1));
        const qint64 timeless = SavingsPlanDao::insertPlan(planRow(QStringLiteral("timeless"), 1));
        for (const qint64 plan : {expired, boundary, timeless})
            SavingsPlanDao::insertEntry(entryRow(plan, "deposit", 1, 1, 1), plan, 1);
        SavingsPlanDao::softDeletePlan(expired, cutoff - 1, 1);
        SavingsPlanDao::softDeletePlan(boundary, cutoff, 1);
        // timeless is marked deleted through updatePlan and never gets a deleted_at, so the purge
        // must keep it.
        SavingsPlanDao::updatePlan(timeless, {{QStringLiteral("is_deleted"), 1}});

        // Only plans deleted strictly before the cutoff go: expired (cutoff - 1) is removed with
        // its entry, while boundary (exactly cutoff) stays.
        SavingsPlanDao::purgeExpiredPlans(cutoff);
        QVERIFY(!SavingsPlanDao::getPlanById(expired));
        QCOMPARE(entryCount(expired), 0);
        QVERIFY(SavingsPlanDao::getPlanById(boundary));
        QVERIFY(SavingsPlanDao::getPlanById(timeless));
        QCOMPARE(entryCount(boundary), 1);
    }
};

// Runs the slots without a GUI application object; the moc include provides the meta-object code
// for the Q_OBJECT class defined in this file.
QTEST_GUILESS_MAIN(TestSavingsDao)
#include "tst_savings_dao.moc"
