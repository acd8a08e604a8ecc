#pragma once

#include "core/sql_row.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

namespace tarnu {

// The savings tables savings_plan_records and savings_plan_entries, as raw rows; the
// savings service turns them into records. Stateless.
//
// Every entry change stamps its plan's updated_at with the caller's time in the same
// transaction, so a plan with a fresh entry moves to the top of its pinned or
// unpinned block.
class SavingsPlanDao
{
public:
    // --- Plans --------------------------------------------------------------

    // Pinned first, then most recently updated.
    static SqlRows loadActivePlans();
    // How many plans are active (one COUNT).
    static qint64 countActivePlans();
    // Newest deletion first.
    static SqlRows loadDeletedPlans();
    // The plan in any state.
    static std::optional<SqlRow> getPlanById(qint64 planId);
    static qint64 insertPlan(const SqlRow &row);
    // Writes the row whatever the plan's state.
    static void updatePlan(qint64 planId, const SqlRow &row);
    // Soft delete; the entries stay.
    static void softDeletePlan(qint64 planId, qint64 deletedAt, qint64 updatedAt);
    static void setPinStatus(qint64 planId, qint64 pinned, qint64 updatedAt);
    // The stored is_pinned value as it is, or none when the plan does not exist.
    static std::optional<QVariant> getPinStatus(qint64 planId);
    // Back from the recycle bin under the given name.
    static void restorePlan(qint64 planId, const QString &name, qint64 updatedAt);
    // Whether an active plan has exactly this name.
    static bool activeNameExists(const QString &name);
    // One transaction: the plan's entries, then the plan.
    static void permanentlyDeletePlan(qint64 planId);
    // Every soft-deleted plan with its entries (entries removed in one transaction).
    static void emptyDeletedPlans();
    // Plans soft-deleted before the cutoff, with their entries.
    static void purgeExpiredPlans(qint64 cutoffMs);

    // --- Entries ------------------------------------------------------------

    // The plan's entries, newest first (happened_at, then created_at, descending).
    static SqlRows loadEntries(qint64 planId);
    // Every asked id maps to its entries, newest first; an id without entries maps to
    // an empty list. An empty list touches nothing.
    static QHash<qint64, SqlRows> loadEntriesForPlanIds(const QList<qint64> &planIds);
    // One transaction each: the entry change, then the plan's updated_at.
    static qint64 insertEntry(const SqlRow &row, qint64 planId, qint64 updatedAt);
    static void updateEntry(qint64 entryId, const SqlRow &row, qint64 planId, qint64 updatedAt);
    static void deleteEntry(qint64 entryId, qint64 planId, qint64 updatedAt);

    SavingsPlanDao() = delete;
};

} // namespace tarnu
