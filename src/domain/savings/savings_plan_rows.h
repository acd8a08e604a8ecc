#pragma once

#include "core/models/savings_plan.h"
#include "core/sql_row.h"

namespace tarnu {

// The row form of savings plans and entries. Reading is tolerant (rows may come from
// older files or imports): odd values become defaults and never throw. Writing is
// plain, in column order.
class SavingsPlanRows
{
public:
    static SavingsPlanRecord recordFromRow(const SqlRow &row);
    static SavingsPlanEntry entryFromRow(const SqlRow &row);
    // "id" only for a stored record (id > 0).
    static SqlRow recordToRow(const SavingsPlanRecord &record);
    static SqlRow entryToRow(const SavingsPlanEntry &entry);

    // An integer unchanged, another number truncated towards zero, a text parsed as an
    // integer; anything else none.
    static std::optional<qint64> intValue(const QVariant &value);
    // A finite number, or a text that parses as one; anything else 0.
    static double doubleValue(const QVariant &value);
    // A boolean as it is, a number when not 0, a text when "1" or "true" in any case.
    static bool boolValue(const QVariant &value);

    SavingsPlanRows() = delete;
};

} // namespace tarnu
