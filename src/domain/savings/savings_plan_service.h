#pragma once

#include "domain/savings/i_savings_plan_service.h"
#include "domain/savings/savings_plan_balance_exception.h"

namespace tarnu {

// The savings plan service over SavingsPlanDao. It keeps the last list of active plan
// summaries until one of its own writes (or a restart) marks it stale; writes through
// another instance are not seen until then. It raises no change counter.
class SavingsPlanService final : public ISavingsPlanService
{
public:
    QList<SavingsPlanSummary> loadPlans() override;
    // The number of active plans, read afresh (one COUNT; no list is cached).
    qint64 countPlans();
    void markDirty() override { m_dirty = true; }
    QList<SavingsPlanSummary> loadDeletedPlanSummaries() override;
    std::optional<SavingsPlanRecord> getPlan(qint64 planId) override;
    std::optional<SavingsPlanSummary> getSummary(qint64 planId) override;
    QList<SavingsPlanEntry> loadEntries(qint64 planId) override;
    double currentAmountForPlan(qint64 planId, std::optional<qint64> editingEntryId = std::nullopt) override;

    // Checks the balance, stores the entry (its own times as it carries them) and
    // stamps the plan; returns the entry with its new id.
    SavingsPlanEntry addEntry(const SavingsPlanEntry &entry) override;
    // Checks the balance without the entry's stored version; updatedAt = now.
    void updateEntry(const SavingsPlanEntry &entry) override;
    // No balance check: removing a deposit may leave a plan below zero.
    void deleteEntry(const SavingsPlanEntry &entry) override;

    SavingsPlanRecord createPlan(const QString &name, double targetAmount) override;
    // Every column takes the record's values; updatedAt = now.
    void updatePlan(const SavingsPlanRecord &plan) override;
    void deletePlan(qint64 planId) override;
    // A missing plan is left alone.
    void togglePin(qint64 planId) override;
    // Back under a free name; a plan that is not in the recycle bin is left alone.
    void restorePlan(qint64 planId) override;
    void permanentlyDeletePlan(qint64 planId) override;
    void emptyDeletedPlans() override;
    void purgeExpiredDeletedPlans() override;

private:
    QList<SavingsPlanSummary> summariesOf(const SqlRows &planRows);
    void validateEntryBalance(const SavingsPlanEntry &entry, std::optional<qint64> editingEntryId);
    QString resolveRestoredName(const QString &name);

    std::optional<QList<SavingsPlanSummary>> m_cache;
    bool m_dirty = true;
};

} // namespace tarnu
