/*
 * Reads and writes savings plans and their entries as raw rows, on the handle DatabaseHelper gives
 * the calling thread, with each public operation wrapped in daoGuard so a failure is logged under
 * its tag and rethrown. Plans carry an is_deleted flag, 0 for active and 1 for the recycle bin;
 * soft delete and restore only change that flag, its timestamps and, on restore, the name.
 * Removing plans for good deletes their entries first and then the plans, inside one transaction.
 * Every entry write also stamps its plan's updated_at in the same transaction through stampPlan.
 */
#include "database/dao/savings_plan_dao.h"

#include "core/models/record_fields.h"
#include "database/app_database.h"
#include "database/dao_guard.h"
#include "database/database_helper.h"
#include "database/recycle_bin.h"

namespace tarnu {

namespace {

const QString plansTable = QStringLiteral("savings_plan_records");
const QString entriesTable = QStringLiteral("savings_plan_entries");
// Values stored in is_deleted; the queries below bind these, while countActivePlans spells the 0
// inline in its SQL.
constexpr qint64 active = 0;
constexpr qint64 deleted = 1;
// SQLite caps the number of bound parameters; long id lists go in slices.
constexpr qsizetype idsPerStatement = 500;

// Changes only updated_at; callers run it inside the entry's transaction so the entry write and
// the plan's timestamp commit or roll back together.
void stampPlan(AppDatabase &db, qint64 planId, qint64 updatedAt)
{
    db.update(plansTable, {{QStringLiteral("updated_at"), updatedAt}}, QStringLiteral("id = ?"), {planId});
}

// One delete statement per plan row; each row must carry an id column, which the callers select
// before opening their transaction.
void deleteEntriesOf(AppDatabase &db, const SqlRows &plans)
{
    for (const auto &plan : plans)
        db.deleteRows(entriesTable, QStringLiteral("plan_id = ?"), {plan.value(QStringLiteral("id"))});
}

} // namespace

// --- Plans ------------------------------------------------------------------

SqlRows SavingsPlanDao::loadActivePlans()
{
    return daoGuard("SavingsPlanDao.loadActivePlans", [&] {
        return DatabaseHelper::database().query(plansTable,
                                                {.where = QStringLiteral("is_deleted = ?"),
                                                 .whereArgs = {active},
                                                 .orderBy = QStringLiteral("is_pinned DESC, updated_at DESC")});
    });
}

qint64 SavingsPlanDao::countActivePlans()
{
    return daoGuard("SavingsPlanDao.countActivePlans", [&] {
        const SqlRows rows = DatabaseHelper::database().rawQuery(
            QStringLiteral("SELECT COUNT(*) AS n FROM %1 WHERE is_deleted = 0").arg(plansTable));
        // A COUNT without GROUP BY yields one row; the empty check answers 0 should none come
        // back.
        return rows.isEmpty() ? qint64(0) : rows.first().value(QStringLiteral("n")).toLongLong();
    });
}

SqlRows SavingsPlanDao::loadDeletedPlans()
{
    return daoGuard("SavingsPlanDao.loadDeletedPlans", [&] {
        return DatabaseHelper::database().query(plansTable, {.where = QStringLiteral("is_deleted = ?"),
                                                             .whereArgs = {deleted},
                                                             .orderBy = QStringLiteral("deleted_at DESC")});
    });
}

std::optional<SqlRow> SavingsPlanDao::getPlanById(qint64 planId)
{
    return daoGuard("SavingsPlanDao.getPlanById", [&]() -> std::optional<SqlRow> {
        const auto rows = DatabaseHelper::database().query(
            plansTable, {.where = QStringLiteral("id = ?"), .whereArgs = {planId}, .limit = 1});
        if (rows.isEmpty())
            return std::nullopt;
        return rows.first();
    });
}

qint64 SavingsPlanDao::insertPlan(const SqlRow &row)
{
    // The row goes in as given, so an id the caller set is written too; the result is the id
    // AppDatabase::insert reports.
    return daoGuard("SavingsPlanDao.insertPlan", [&] { return DatabaseHelper::database().insert(plansTable, row); });
}

void SavingsPlanDao::updatePlan(qint64 planId, const SqlRow &row)
{
    daoGuard("SavingsPlanDao.updatePlan",
             [&] { DatabaseHelper::database().update(plansTable, row, QStringLiteral("id = ?"), {planId}); });
}

void SavingsPlanDao::softDeletePlan(qint64 planId, qint64 deletedAt, qint64 updatedAt)
{
    daoGuard("SavingsPlanDao.softDeletePlan", [&] {
        // Entries are not touched, so a restored plan comes back with all of them.
        DatabaseHelper::database().update(plansTable,
                                          {{QStringLiteral("is_deleted"), deleted},
                                           {QStringLiteral("deleted_at"), deletedAt},
                                           {QStringLiteral("updated_at"), updatedAt}},
                                          QStringLiteral("id = ?"), {planId});
    });
}

void SavingsPlanDao::setPinStatus(qint64 planId, qint64 pinned, qint64 updatedAt)
{
    daoGuard("SavingsPlanDao.setPinStatus", [&] {
        DatabaseHelper::database().update(
            plansTable, {{QStringLiteral("is_pinned"), pinned}, {QStringLiteral("updated_at"), updatedAt}},
            QStringLiteral("id = ?"), {planId});
    });
}

std::optional<QVariant> SavingsPlanDao::getPinStatus(qint64 planId)
{
    return daoGuard("SavingsPlanDao.getPinStatus", [&]() -> std::optional<QVariant> {
        const auto rows = DatabaseHelper::database().query(
            plansTable, {.columns = {QStringLiteral("id"), QStringLiteral("is_pinned")},
                         .where = QStringLiteral("id = ?"),
                         .whereArgs = {planId},
                         .limit = 1});
        if (rows.isEmpty())
            return std::nullopt;
        // The QVariant is passed on unconverted; turning it into a pin state is left to the
        // caller.
        return rows.first().value(QStringLiteral("is_pinned"));
    });
}

void SavingsPlanDao::restorePlan(qint64 planId, const QString &name, qint64 updatedAt)
{
    daoGuard("SavingsPlanDao.restorePlan", [&] {
        // The flag returns to active, deleted_at becomes NULL through the invalid QVariant, and
        // the name column is overwritten with the given name.
        DatabaseHelper::database().update(plansTable,
                                          {{QStringLiteral("name"), name},
                                           {QStringLiteral("is_deleted"), active},
                                           {QStringLiteral("deleted_at"), QVariant()},
                                           {QStringLiteral("updated_at"), updatedAt}},
                                          QStringLiteral("id = ?"), {planId});
    });
}

bool SavingsPlanDao::activeNameExists(const QString &name)
{
    return daoGuard("SavingsPlanDao.activeNameExists", [&] {
        // Only active plans are searched, so a soft-deleted plan with the same name does not
        // count; one id column and one row at most are fetched.
        return !DatabaseHelper::database()
                    .query(plansTable, {.columns = {QStringLiteral("id")},
                                        .where = QStringLiteral("name = ? AND is_deleted = ?"),
                                        .whereArgs = {name, active},
                                        .limit = 1})
                    .isEmpty();
    });
}

void SavingsPlanDao::permanentlyDeletePlan(qint64 planId)
{
    daoGuard("SavingsPlanDao.permanentlyDeletePlan", [&] {
        // Entries go first, in the same transaction as the plan, so a failure leaves both tables
        // as they were.
        DatabaseHelper::database().transaction([&](AppDatabase &tx) {
            tx.deleteRows(entriesTable, QStringLiteral("plan_id = ?"), {planId});
            tx.deleteRows(plansTable, QStringLiteral("id = ?"), {planId});
        });
    });
}

void SavingsPlanDao::emptyDeletedPlans()
{
    daoGuard("SavingsPlanDao.emptyDeletedPlans", [&] {
        auto &db = DatabaseHelper::database();
        // The ids are read before the transaction; inside it the entries of those plans go, then
        // every plan still flagged deleted.
        const auto plans = db.query(
            plansTable,
            {.columns = {QStringLiteral("id")}, .where = QStringLiteral("is_deleted = ?"), .whereArgs = {deleted}});
        db.transaction([&](AppDatabase &tx) {
            deleteEntriesOf(tx, plans);
            tx.deleteRows(plansTable, QStringLiteral("is_deleted = ?"), {deleted});
        });
    });
}

void SavingsPlanDao::purgeExpiredPlans(qint64 cutoffMs)
{
    daoGuard("SavingsPlanDao.purgeExpiredPlans", [&] {
        auto &db = DatabaseHelper::database();
        // One condition and one argument list from RecycleBin serve both the id query and the
        // final delete of the plans.
        const QString expired = RecycleBin::expiredCondition();
        const QVariantList args = RecycleBin::expiredArgs(cutoffMs);
        const auto plans =
            db.query(plansTable, {.columns = {QStringLiteral("id")}, .where = expired, .whereArgs = args});
        db.transaction([&](AppDatabase &tx) {
            deleteEntriesOf(tx, plans);
            tx.deleteRows(plansTable, expired, args);
        });
    });
}

// --- Entries ----------------------------------------------------------------

SqlRows SavingsPlanDao::loadEntries(qint64 planId)
{
    return daoGuard("SavingsPlanDao.loadEntries", [&] {
        return DatabaseHelper::database().query(entriesTable,
                                                {.where = QStringLiteral("plan_id = ?"),
                                                 .whereArgs = {planId},
                                                 .orderBy = QStringLiteral("happened_at DESC, created_at DESC")});
    });
}

QHash<qint64, SqlRows> SavingsPlanDao::loadEntriesForPlanIds(const QList<qint64> &planIds)
{
    // Returns before daoGuard and before any statement runs.
    if (planIds.isEmpty())
        return {};
    return daoGuard("SavingsPlanDao.loadEntriesForPlanIds", [&] {
        auto &db = DatabaseHelper::database();
        QHash<qint64, SqlRows> entries;
        // Each id is seeded with an empty list, so ids without entries still appear; distinctIds
        // keeps first-seen order without repeats. Example: [3, 5, 3] gives keys 3 and 5 and two
        // bound parameters.
        QList<qint64> distinctIds;
        for (const qint64 id : planIds) {
            if (!entries.contains(id)) {
                entries.insert(id, {});
                distinctIds.append(id);
            }
        }
        // Slices of at most idsPerStatement ids: 1200 distinct ids run as three statements of 500,
        // 500 and 200.
        for (qsizetype from = 0; from < distinctIds.size(); from += idsPerStatement) {
            const qsizetype count = std::min(idsPerStatement, distinctIds.size() - from);
            QVariantList args;
            QStringList placeholders;
            for (qsizetype i = from; i < from + count; ++i) {
                args.append(distinctIds.at(i));
                placeholders.append(QStringLiteral("?"));
            }
            // Only the constant table name and '?' placeholders enter the SQL text; rows are
            // appended in result order, so each plan's list follows the ORDER BY.
            const auto rows =
                db.rawQuery(QStringLiteral("SELECT * FROM ") + entriesTable + QStringLiteral(" WHERE plan_id IN (") +
                                placeholders.join(QLatin1Char(',')) +
                                QStringLiteral(") ORDER BY happened_at DESC, created_at DESC"),
                            args);
            for (const auto &row : rows) {
                // Imported rows may hold a real here; never cast one that has no integer.
                const auto planId = RecordFields::lenientInt(row.value(QStringLiteral("plan_id")));
                // A row whose plan_id has no integer value, or names no asked id, is dropped.
                if (planId && entries.contains(*planId))
                    entries[*planId].append(row);
            }
        }
        return entries;
    });
}

qint64 SavingsPlanDao::insertEntry(const SqlRow &row, qint64 planId, qint64 updatedAt)
{
    return daoGuard("SavingsPlanDao.insertEntry", [&] {
        // The lambda's result, the new entry id, is what transaction returns and this method
        // passes on.
        return DatabaseHelper::database().transaction([&](AppDatabase &tx) {
            const qint64 id = tx.insert(entriesTable, row);
            stampPlan(tx, planId, updatedAt);
            return id;
        });
    });
}

void SavingsPlanDao::updateEntry(qint64 entryId, const SqlRow &row, qint64 planId, qint64 updatedAt)
{
    daoGuard("SavingsPlanDao.updateEntry", [&] {
        DatabaseHelper::database().transaction([&](AppDatabase &tx) {
            // The plan is stamped even when no entry row matches entryId.
            tx.update(entriesTable, row, QStringLiteral("id = ?"), {entryId});
            stampPlan(tx, planId, updatedAt);
        });
    });
}

void SavingsPlanDao::deleteEntry(qint64 entryId, qint64 planId, qint64 updatedAt)
{
    daoGuard("SavingsPlanDao.deleteEntry", [&] {
        DatabaseHelper::database().transaction([&](AppDatabase &tx) {
            // As with updates, the stamp happens whether or not a row was deleted.
            tx.deleteRows(entriesTable, QStringLiteral("id = ?"), {entryId});
            stampPlan(tx, planId, updatedAt);
        });
    });
}

} // namespace tarnu
