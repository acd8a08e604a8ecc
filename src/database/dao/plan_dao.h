#pragma once

#include "core/sql_row.h"

#include <QString>
#include <QVariant>

#include <optional>

namespace tarnu {

// The compound-interest plans of plan_records, as raw rows (PlanRecord::fromRow and
// toRow convert them). Stateless; every operation is one statement.
class PlanDao
{
public:
    // Pinned first, then newest first.
    static SqlRows loadActivePlans();
    // The active plans for a list: every column but period_records, pinned first, then
    // newest first, with the figures of plan_list_figures ("invested_amount",
    // "earned_interest", "current_balance"; NULL where none are stored).
    static SqlRows loadActivePlanListRows();
    // Stores the list figures of a plan as the app just wrote it; the table's triggers
    // drop them whenever the schedule, the ticks or the initial amount change.
    static void storeListFigures(qint64 id, double investedAmount, double earnedInterest, double currentBalance);
    // How many plans are active (one COUNT, no schedules read).
    static qint64 countActivePlans();
    // Most recently deleted first.
    static SqlRows loadDeletedPlans();
    // The plan in any state.
    static std::optional<SqlRow> getPlanById(qint64 id);
    // Plain insert; leave "id" out so that SQLite assigns it.
    static qint64 insert(const SqlRow &row);
    // Writes the columns present in the row.
    static void update(qint64 id, const SqlRow &row);
    static void softDelete(qint64 id, qint64 deletedAt);
    static void setPinStatus(qint64 id, qint64 pinned);
    // The stored is_pinned value as it is, or none when the plan does not exist.
    static std::optional<QVariant> getPinStatus(qint64 id);
    // Back from the recycle bin under the given name.
    static void restorePlan(qint64 id, const QString &name);
    // Whether an active plan has exactly this name (case counts).
    static bool activeNameExists(const QString &name);
    static void permanentlyDelete(qint64 id);
    static void emptyDeleted();
    // Plans soft-deleted before the cutoff.
    static void purgeExpired(qint64 cutoffMs);

    PlanDao() = delete;
};

} // namespace tarnu
