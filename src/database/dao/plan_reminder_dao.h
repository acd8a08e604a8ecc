#pragma once

#include "core/models/plan_reminder_rule.h"

#include <QList>

namespace tarnu {

// Reads and writes the plan reminder rules of `plan_reminder_rules`. Every
// operation logs "[PlanReminderDao.<operation>] Failed: <error>" and throws on.
class PlanReminderDao
{
public:
    // Enabled rules first, each group most recently changed first.
    static QList<PlanReminderRule> getAll();
    // Stores the rule under a new id; the returned copy carries the id and a fresh
    // update time (the row keeps the rule's own).
    static PlanReminderRule insert(const PlanReminderRule &rule);
    // Overwrites every column of the rule's row; a rule without id is left alone.
    static void update(const PlanReminderRule &rule);
    // Switches a rule on or off; its next due time is cleared either way.
    static void updateEnabled(qint64 id, bool enabled);
    static void deleteById(qint64 id);

    PlanReminderDao() = delete;
};

} // namespace tarnu
