#pragma once

#include "core/models/plan_reminder_rule.h"

#include <QList>

namespace tarnu {

// Plan reminder rules over PlanReminderDao, as the reminder screens and the shell see
// them. No fields and no cache: every caller makes its own instance and every read
// goes to the database. It sits beside the change counters because each of its writes
// increments PlanReminderEvents::ruleChanges once it has been stored.
class PlanReminderService
{
public:
    // Every rule: enabled first, most recently updated first.
    QList<PlanReminderRule> getRules();
    // The rules of getRules that are enabled and stored, same order.
    QList<PlanReminderRule> getEnabledRules();
    // Inserts a rule without id, updates one with id, both exactly as given.
    void saveRule(const PlanReminderRule &rule);
    // Switches a stored rule on or off and clears its next due time; a rule without
    // id is left alone and announces nothing.
    void updateEnabled(const PlanReminderRule &rule, bool enabled);
    void deleteRule(qint64 id);
    // The active plans a rule can point at: compound-interest, then savings, then
    // training plans. Never fails; a source that cannot be read adds what it had.
    QList<PlanReminderTarget> getTargets();
    // One summary per rule, in getRules order, telling whether its plan still exists.
    QList<PlanReminderRuleSummary> getRuleSummaries();

    // The rules whose notifications are due to be scheduled: enabled, stored, and
    // pointing at a plan that still exists. A rule whose plan went to the recycle bin
    // stays stored and returns here when the plan is restored.
    QList<PlanReminderRule> getSchedulableRules();
};

} // namespace tarnu
