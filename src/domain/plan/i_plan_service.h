#pragma once

#include "core/models/plan_record.h"

#include <QList>

namespace tarnu {

// Compound-interest plans: the last list of active plans kept behind a dirty flag and
// handed out as copies, writes, and the plans part of the recycle bin.
class IPlanService
{
public:
    virtual ~IPlanService() = default;

    // Pinned first, then newest first; always a new list.
    virtual QList<PlanRecord> loadPlans() = 0;
    // Most recently deleted first; never cached.
    virtual QList<PlanRecord> loadDeletedPlans() = 0;
    // Returns the record with its new id.
    virtual PlanRecord addPlan(const PlanRecord &plan) = 0;
    virtual void updatePlan(const PlanRecord &plan) = 0;
    virtual void deletePlan(qint64 id) = 0;
    virtual void togglePin(qint64 id) = 0;
    virtual void restorePlan(qint64 id) = 0;
    virtual void permanentlyDeletePlan(qint64 id) = 0;
    virtual void emptyDeletedPlans() = 0;
    // The next load reads the database (writes made through another instance).
    virtual void markDirty() = 0;
    virtual void purgeExpiredDeletedPlans() = 0;
};

} // namespace tarnu
