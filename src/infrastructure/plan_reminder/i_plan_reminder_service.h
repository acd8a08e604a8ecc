#pragma once

#include "core/models/plan_reminder_rule.h"

#include <QList>

namespace tarnu {

// Plan reminder rules as the reminder screens and the shell see them. Every write
// announces itself through PlanReminderEvents::ruleChanges once it has been stored.
class IPlanReminderService
{
public:
    virtual ~IPlanReminderService() = default;

    // Every rule: enabled first, most recently updated first.
    virtual QList<PlanReminderRule> getRules() = 0;
    // The rules of getRules that are enabled and stored, same order.
    virtual QList<PlanReminderRule> getEnabledRules() = 0;
    // Inserts a rule without id, updates one with id, both exactly as given.
    virtual void saveRule(const PlanReminderRule &rule) = 0;
    // Switches a stored rule on or off and clears its next due time; a rule without
    // id is left alone and announces nothing.
    virtual void updateEnabled(const PlanReminderRule &rule, bool enabled) = 0;
    virtual void deleteRule(qint64 id) = 0;
    // The active plans a rule can point at: compound-interest, then savings, then
    // training plans. Never fails; a source that cannot be read adds what it had.
    virtual QList<PlanReminderTarget> getTargets() = 0;
    // One summary per rule, in getRules order, telling whether its plan still exists.
    virtual QList<PlanReminderRuleSummary> getRuleSummaries() = 0;
};

} // namespace tarnu
