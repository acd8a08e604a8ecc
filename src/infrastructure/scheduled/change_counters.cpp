#include "infrastructure/scheduled/change_counters.h"

namespace tarnu {

// Each counter is made on its first use (thread-safe static initialisation) and
// lives until the process ends; the value starts at 0 in every process.
ChangeCounter &AccountingEvents::changes()
{
    static ChangeCounter counter;
    return counter;
}

ChangeCounter &ScheduledAccountingEvents::ruleChanges()
{
    static ChangeCounter counter;
    return counter;
}

ChangeCounter &ScheduledAccountingEvents::waitingRunChanges()
{
    static ChangeCounter counter;
    return counter;
}

ChangeCounter &PlanReminderEvents::ruleChanges()
{
    static ChangeCounter counter;
    return counter;
}

ChangeCounter &PlanEvents::changes()
{
    static ChangeCounter counter;
    return counter;
}

ChangeCounter &SavingsPlanEvents::changes()
{
    static ChangeCounter counter;
    return counter;
}

ChangeCounter &NoteEvents::changes()
{
    static ChangeCounter counter;
    return counter;
}

} // namespace tarnu
