#pragma once

#include "core/models/plan_figures.h"
#include "core/models/plan_record.h"

#include <QList>

#include <optional>

namespace tarnu {

// A plan as its list shows it: the record without its schedule (periodRecords empty;
// read the plan whole to get it) and the money its done prefix has reached.
struct PlanListEntry
{
    PlanRecord plan;
    PlanFigures figures;
};

// The service's interface is a name only: the public members of PlanService are its
// operations, and nothing calls them through the interface.
class IPlanService
{
protected:
    ~IPlanService() = default;
};

// Compound-interest plans over PlanDao: the last list of active plans kept behind a
// dirty flag and handed out as copies, writes, and the plans part of the recycle bin.
// Each instance keeps its own list: its writes mark it stale, writes through other
// instances are seen after markDirty.
// Plans whose amounts are not finite are refused with std::invalid_argument before
// anything is written (a stored NaN reads back as NULL and would fail every load).
class PlanService final : public IPlanService
{
public:
    // Pinned first, then newest first; always a new list. Stored plans that cannot be
    // read are left out of both lists, logged once and counted.
    QList<PlanRecord> loadPlans();
    // The active plans in list order without their schedules, with their figures: the
    // stored ones, else computed from the schedule of that plan. Read afresh.
    QList<PlanListEntry> loadPlanList();
    // How many stored plans the last loadPlans / loadDeletedPlans left out.
    int unreadableCount() const { return m_unreadable; }
    int unreadableDeletedCount() const { return m_unreadableDeleted; }
    // The number of active plans, read afresh (one COUNT; no list is cached).
    qint64 countPlans();
    // Most recently deleted first; never cached.
    QList<PlanRecord> loadDeletedPlans();
    // Returns the record with its new id.
    PlanRecord addPlan(const PlanRecord &plan);
    void updatePlan(const PlanRecord &plan);
    void deletePlan(qint64 id);
    // 0 when the stored value is 1, else 1; a missing plan is left alone.
    void togglePin(qint64 id);
    // Back under a free name among the active plans; a plan that is not in the recycle
    // bin is left alone.
    void restorePlan(qint64 id);
    void permanentlyDeletePlan(qint64 id);
    void emptyDeletedPlans();
    // The next load reads the database (writes made through another instance).
    void markDirty();
    void purgeExpiredDeletedPlans();

private:
    static SqlRow recordToRow(const PlanRecord &plan);
    static PlanRecord rowToRecord(const SqlRow &row);
    static QString resolveRestoredName(const QString &name);
    static void storeListFigures(const PlanRecord &plan);

    std::optional<QList<PlanRecord>> m_cache;
    bool m_dirty = true;
    int m_unreadable = 0;
    int m_unreadableDeleted = 0;
};

} // namespace tarnu
