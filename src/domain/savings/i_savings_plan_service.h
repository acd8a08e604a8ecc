#pragma once

#include "core/models/savings_plan.h"

#include <QList>
#include <QString>

#include <optional>

namespace tarnu {

// Savings plans with their deposits and withdrawals. Withdrawals that would take a
// plan below zero throw SavingsPlanBalanceException; amounts that are not finite
// throw std::invalid_argument. Both before anything is written.
class ISavingsPlanService
{
public:
    virtual ~ISavingsPlanService() = default;

    // Active plans, pinned first, then most recently updated; always a new list.
    virtual QList<SavingsPlanSummary> loadPlans() = 0;
    // The next loadPlans reads the database (another instance may have written).
    virtual void markDirty() = 0;
    // Plans in the recycle bin, newest deletion first; never cached.
    virtual QList<SavingsPlanSummary> loadDeletedPlanSummaries() = 0;
    // In any state.
    virtual std::optional<SavingsPlanRecord> getPlan(qint64 planId) = 0;
    virtual std::optional<SavingsPlanSummary> getSummary(qint64 planId) = 0;
    // Newest first.
    virtual QList<SavingsPlanEntry> loadEntries(qint64 planId) = 0;
    // Deposits minus withdrawals, leaving out the entry being edited.
    virtual double currentAmountForPlan(qint64 planId, std::optional<qint64> editingEntryId = std::nullopt) = 0;

    virtual SavingsPlanEntry addEntry(const SavingsPlanEntry &entry) = 0;
    virtual void updateEntry(const SavingsPlanEntry &entry) = 0;
    virtual void deleteEntry(const SavingsPlanEntry &entry) = 0;

    virtual SavingsPlanRecord createPlan(const QString &name, double targetAmount) = 0;
    virtual void updatePlan(const SavingsPlanRecord &plan) = 0;
    virtual void deletePlan(qint64 planId) = 0;
    virtual void togglePin(qint64 planId) = 0;
    virtual void restorePlan(qint64 planId) = 0;
    virtual void permanentlyDeletePlan(qint64 planId) = 0;
    virtual void emptyDeletedPlans() = 0;
    virtual void purgeExpiredDeletedPlans() = 0;
};

} // namespace tarnu
