#pragma once

#include "core/models/scheduled_bill_rule.h"

#include <QList>

#include <optional>

namespace tarnu {

// Reads and writes the recurring-bill rules of `scheduled_bill_rules`. Every
// operation logs "[ScheduledBillRuleDao.<operation>] Failed: <error>" and throws on.
class ScheduledBillRuleDao
{
public:
    // Enabled rules first, each group most recently changed first; among rules changed in
    // the same millisecond the newest first, so the order holds from one read to the next.
    static QList<ScheduledBillRule> getAll();
    // Enabled rules, earliest next due time first (rules without one before all).
    static QList<ScheduledBillRule> getEnabled();
    static std::optional<ScheduledBillRule> getById(qint64 id);
    // Stores the rule under a new id and returns it carrying that id.
    static ScheduledBillRule insert(const ScheduledBillRule &rule);
    // Overwrites every column of the rule's row; a rule without id is left alone.
    static void update(const ScheduledBillRule &rule);
    static void deleteById(qint64 id);
    // Returns the number of rules removed.
    static int deleteByBookId(qint64 accountBookId);

    ScheduledBillRuleDao() = delete;
};

} // namespace tarnu
