#pragma once

#include "infrastructure/plan_reminder/i_plan_reminder_service.h"

namespace tarnu {

// Plan reminder rules over PlanReminderDao. No fields and no cache: every caller makes
// its own instance and every read goes to the database. It sits beside the change
// counters because each of its writes increments PlanReminderEvents::ruleChanges.
class PlanReminderService : public IPlanReminderService
{
public:
    QList<PlanReminderRule> getRules() override;
    QList<PlanReminderRule> getEnabledRules() override;
    void saveRule(const PlanReminderRule &rule) override;
    void updateEnabled(const PlanReminderRule &rule, bool enabled) override;
    void deleteRule(qint64 id) override;
    QList<PlanReminderTarget> getTargets() override;
    QList<PlanReminderRuleSummary> getRuleSummaries() override;

    // The rules whose notifications are due to be scheduled: enabled, stored, and
    // pointing at a plan that still exists. A rule whose plan went to the recycle bin
    // stays stored and returns here when the plan is restored.
    QList<PlanReminderRule> getSchedulableRules();
};

} // namespace tarnu
