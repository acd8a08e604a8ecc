#pragma once

#include "core/models/savings_plan.h"
#include "domain/savings/savings_plan_balance_exception.h"

#include <QList>
#include <QString>

#include <optional>

namespace tarnu {

// The service's interface is a name only: the public members of SavingsPlanService are its
// operations, and nothing calls them through the interface.
class ISavingsPlanService
{
protected:
    ~ISavingsPlanService() = default;
};

// Savings plans with their deposits and withdrawals, over SavingsPlanDao. Withdrawals
// that would take a plan below zero throw SavingsPlanBalanceException; amounts that
// are not finite throw std::invalid_argument. Both before anything is written.
//
// It keeps the last list of active plan summaries until one of its own writes (or a
// restart) marks it stale; writes through another instance are not seen until then.
// It raises no change counter.
class SavingsPlanService final : public ISavingsPlanService
{
public:
    // Active plans, pinned first, then most recently updated; always a new list.
    QList<SavingsPlanSummary> loadPlans();
    // The number of active plans, read afresh (one COUNT; no list is cached).
    qint64 countPlans();
    // The next loadPlans reads the database (another instance may have written).
    void markDirty() { m_dirty = true; }
    // Plans in the recycle bin, newest deletion first; never cached.
    QList<SavingsPlanSummary> loadDeletedPlanSummaries();
    // In any state.
    std::optional<SavingsPlanRecord> getPlan(qint64 planId);
    std::optional<SavingsPlanSummary> getSummary(qint64 planId);
    // Newest first.
    QList<SavingsPlanEntry> loadEntries(qint64 planId);
    // Deposits minus withdrawals, leaving out the entry being edited.
    double currentAmountForPlan(qint64 planId, std::optional<qint64> editingEntryId = std::nullopt);

    // Checks the balance, stores the entry (its own times as it carries them) and
    // stamps the plan; returns the entry with its new id.
    SavingsPlanEntry addEntry(const SavingsPlanEntry &entry);
    // Checks the balance without the entry's stored version; updatedAt = now.
    void updateEntry(const SavingsPlanEntry &entry);
    // No balance check: removing a deposit may leave a plan below zero.
    void deleteEntry(const SavingsPlanEntry &entry);

    SavingsPlanRecord createPlan(const QString &name, double targetAmount);
    // Every column takes the record's values; updatedAt = now.
    void updatePlan(const SavingsPlanRecord &plan);
    void deletePlan(qint64 planId);
    // A missing plan is left alone.
    void togglePin(qint64 planId);
    // Back under a free name; a plan that is not in the recycle bin is left alone.
    void restorePlan(qint64 planId);
    void permanentlyDeletePlan(qint64 planId);
    void emptyDeletedPlans();
    void purgeExpiredDeletedPlans();

private:
    QList<SavingsPlanSummary> summariesOf(const SqlRows &planRows);
    void validateEntryBalance(const SavingsPlanEntry &entry, std::optional<qint64> editingEntryId);
    QString resolveRestoredName(const QString &name);

    std::optional<QList<SavingsPlanSummary>> m_cache;
    bool m_dirty = true;
};

} // namespace tarnu
