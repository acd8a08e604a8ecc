#pragma once

#include "core/models/plan_figures.h"
#include "domain/plan/i_plan_service.h"

#include <optional>

namespace tarnu {

// A plan as its list shows it: the record without its schedule (periodRecords empty;
// read the plan whole to get it) and the money its done prefix has reached.
struct PlanListEntry
{
    PlanRecord plan;
    PlanFigures figures;
};

// The compound-interest plan service over PlanDao. Each instance keeps its own list:
// its writes mark it stale, writes through other instances are seen after markDirty.
// Plans whose amounts are not finite are refused with std::invalid_argument before
// anything is written (a stored NaN reads back as NULL and would fail every load).
class PlanService final : public IPlanService
{
public:
    // Stored plans that cannot be read are left out of both lists, logged once and counted.
    QList<PlanRecord> loadPlans() override;
    // The active plans in list order without their schedules, with their figures: the
    // stored ones, else computed from the schedule of that plan. Read afresh.
    QList<PlanListEntry> loadPlanList();
    // How many stored plans the last loadPlans / loadDeletedPlans left out.
    int unreadableCount() const { return m_unreadable; }
    int unreadableDeletedCount() const { return m_unreadableDeleted; }
    // The number of active plans, read afresh (one COUNT; no list is cached).
    qint64 countPlans();
    QList<PlanRecord> loadDeletedPlans() override;
    PlanRecord addPlan(const PlanRecord &plan) override;
    void updatePlan(const PlanRecord &plan) override;
    void deletePlan(qint64 id) override;
    // 0 when the stored value is 1, else 1; a missing plan is left alone.
    void togglePin(qint64 id) override;
    // Back under a free name among the active plans; a plan that is not in the recycle
    // bin is left alone.
    void restorePlan(qint64 id) override;
    void permanentlyDeletePlan(qint64 id) override;
    void emptyDeletedPlans() override;
    void markDirty() override;
    void purgeExpiredDeletedPlans() override;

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
