/*
 * Reads and writes the compound-interest plans of plan_records and the cached list figures of
 * plan_list_figures, each function running one statement on the connection from DatabaseHelper
 * inside daoGuard under its own "PlanDao.<name>" label. Soft deletion sets is_deleted to 1 and
 * stamps deleted_at. restorePlan sets it back to 0 and clears the time. permanentlyDelete,
 * emptyDeleted and purgeExpired remove rows outright. Active reads filter on is_deleted = 0 and
 * order pinned first, then newest created. The only shared state is the table name and the two
 * flag values below.
 */
#include "database/dao/plan_dao.h"

#include "database/app_database.h"
#include "database/dao_guard.h"
#include "database/database_helper.h"
#include "database/recycle_bin.h"

namespace tarnu {

namespace {
const QString table = QStringLiteral("plan_records");
// The is_deleted values for a live and a recycled plan. countActivePlans writes the 0 literally
// into its SQL, so changing these means changing that string too.
constexpr qint64 active = 0;
constexpr qint64 deleted = 1;
} // namespace

SqlRows PlanDao::loadActivePlans()
{
    return daoGuard("PlanDao.loadActivePlans", [&] {
        return DatabaseHelper::database().query(table, {.where = QStringLiteral("is_deleted = ?"),
                                                        .whereArgs = {active},
                                                        .orderBy = QStringLiteral("is_pinned DESC, created_at DESC")});
    });
}

// The columns are named one by one, so a new plan_records column reaches the list only once it is
// added here. The LEFT JOIN keeps plans that have no stored figures, with NULL in the three figure
// columns.
SqlRows PlanDao::loadActivePlanListRows()
{
    return daoGuard("PlanDao.loadActivePlanListRows", [&] {
        return DatabaseHelper::database().rawQuery(
            QStringLiteral("SELECT p.id, p.name, p.initial_amount, p.contribution, p.rate, p.target_amount, "
                           "p.contribution_is_monthly, p.rate_is_monthly, p.target_is_wan, p.periods_needed, "
                           "p.total_principal, p.total_interest, p.final_amount, p.completed_periods, p.created_at, "
                           "p.is_pinned, p.is_deleted, p.deleted_at, f.invested_amount, f.earned_interest, "
                           "f.current_balance FROM plan_records p LEFT JOIN plan_list_figures f ON f.plan_id = p.id "
                           "WHERE p.is_deleted = ? ORDER BY p.is_pinned DESC, p.created_at DESC"),
            {active});
    });
}

// Uses the replace conflict algorithm, so an insert that collides with an existing row replaces
// that row instead of failing.
void PlanDao::storeListFigures(qint64 id, double investedAmount, double earnedInterest, double currentBalance)
{
    daoGuard("PlanDao.storeListFigures", [&] {
        DatabaseHelper::database().insert(QStringLiteral("plan_list_figures"),
                                          {{QStringLiteral("plan_id"), id},
                                           {QStringLiteral("invested_amount"), investedAmount},
                                           {QStringLiteral("earned_interest"), earnedInterest},
                                           {QStringLiteral("current_balance"), currentBalance}},
                                          AppConflictAlgorithm::replace);
    });
}

qint64 PlanDao::countActivePlans()
{
    return daoGuard("PlanDao.countActivePlans", [&] {
        const SqlRows rows = DatabaseHelper::database().rawQuery(
            QStringLiteral("SELECT COUNT(*) AS n FROM %1 WHERE is_deleted = 0").arg(table));
        // COUNT(*) yields one row even when no plan matches. The empty check only guards the read,
        // and falls back to 0.
        return rows.isEmpty() ? qint64(0) : rows.first().value(QStringLiteral("n")).toLongLong();
    });
}

SqlRows PlanDao::loadDeletedPlans()
{
    return daoGuard("PlanDao.loadDeletedPlans", [&] {
        return DatabaseHelper::database().query(table, {.where = QStringLiteral("is_deleted = ?"),
                                                        .whereArgs = {deleted},
                                                        .orderBy = QStringLiteral("deleted_at DESC")});
    });
}

std::optional<SqlRow> PlanDao::getPlanById(qint64 id)
{
    // The explicit return type lets both std::nullopt and the row convert to one optional type
    // inside the lambda.
    return daoGuard("PlanDao.getPlanById", [&]() -> std::optional<SqlRow> {
        const auto rows =
            DatabaseHelper::database().query(table, {.where = QStringLiteral("id = ?"), .whereArgs = {id}, .limit = 1});
        if (rows.isEmpty())
            return std::nullopt;
        return rows.first();
    });
}

// Returns whatever the database's insert returns for the new row, passed through unchanged.
qint64 PlanDao::insert(const SqlRow &row)
{
    return daoGuard("PlanDao.insert", [&] { return DatabaseHelper::database().insert(table, row); });
}

void PlanDao::update(qint64 id, const SqlRow &row)
{
    // Writes only the keys present in the row. An id with no row changes nothing.
    daoGuard("PlanDao.update", [&] { DatabaseHelper::database().update(table, row, QStringLiteral("id = ?"), {id}); });
}

// Does not check the current state, so deleting a plan already in the bin overwrites its
// deleted_at with the new time.
void PlanDao::softDelete(qint64 id, qint64 deletedAt)
{
    daoGuard("PlanDao.softDelete", [&] {
        DatabaseHelper::database().update(
            table, {{QStringLiteral("is_deleted"), deleted}, {QStringLiteral("deleted_at"), deletedAt}},
            QStringLiteral("id = ?"), {id});
    });
}

void PlanDao::setPinStatus(qint64 id, qint64 pinned)
{
    daoGuard("PlanDao.setPinStatus", [&] {
        DatabaseHelper::database().update(table, {{QStringLiteral("is_pinned"), pinned}}, QStringLiteral("id = ?"),
                                          {id});
    });
}

// Hands back the raw QVariant, leaving the caller to decide how to read it. An empty result means
// no row has this id.
std::optional<QVariant> PlanDao::getPinStatus(qint64 id)
{
    return daoGuard("PlanDao.getPinStatus", [&]() -> std::optional<QVariant> {
        const auto rows =
            DatabaseHelper::database().query(table, {.columns = {QStringLiteral("id"), QStringLiteral("is_pinned")},
                                                     .where = QStringLiteral("id = ?"),
                                                     .whereArgs = {id}});
        if (rows.isEmpty())
            return std::nullopt;
        return rows.first().value(QStringLiteral("is_pinned"));
    });
}

// Writes the name together with the flag, so a plan can come back under a different name than the
// one it was deleted with. deleted_at is cleared with an empty QVariant.
void PlanDao::restorePlan(qint64 id, const QString &name)
{
    daoGuard("PlanDao.restorePlan", [&] {
        DatabaseHelper::database().update(table,
                                          {{QStringLiteral("name"), name},
                                           {QStringLiteral("is_deleted"), active},
                                           {QStringLiteral("deleted_at"), QVariant()}},
                                          QStringLiteral("id = ?"), {id});
    });
}

// An existence check: it selects only id, stops at one row and ignores deleted plans.
bool PlanDao::activeNameExists(const QString &name)
{
    return daoGuard("PlanDao.activeNameExists", [&] {
        return !DatabaseHelper::database()
                    .query(table, {.columns = {QStringLiteral("id")},
                                   .where = QStringLiteral("name = ? AND is_deleted = ?"),
                                   .whereArgs = {name, active},
                                   .limit = 1})
                    .isEmpty();
    });
}

void PlanDao::permanentlyDelete(qint64 id)
{
    daoGuard("PlanDao.permanentlyDelete",
             [&] { DatabaseHelper::database().deleteRows(table, QStringLiteral("id = ?"), {id}); });
}

// Removes every soft-deleted plan, whatever its age.
void PlanDao::emptyDeleted()
{
    daoGuard("PlanDao.emptyDeleted",
             [&] { DatabaseHelper::database().deleteRows(table, QStringLiteral("is_deleted = ?"), {deleted}); });
}

// The condition and its arguments come from RecycleBin, so plans expire by the same rule the
// recycle bin defines, with cutoffMs as its bound.
void PlanDao::purgeExpired(qint64 cutoffMs)
{
    daoGuard("PlanDao.purgeExpired", [&] {
        DatabaseHelper::database().deleteRows(table, RecycleBin::expiredCondition(), RecycleBin::expiredArgs(cutoffMs));
    });
}

} // namespace tarnu
