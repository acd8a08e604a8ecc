#pragma once

#include "core/change_counter.h"

namespace tarnu {

// Account books, categories or bills changed in a way bookkeeping screens must see.
class AccountingEvents
{
public:
    static ChangeCounter &changes();
    static void notifyChanged() { changes().increment(); }
    AccountingEvents() = delete;
};

// Recurring-bill rules, or the runs waiting for confirmation, changed.
class ScheduledAccountingEvents
{
public:
    static ChangeCounter &ruleChanges();
    static void notifyRulesChanged() { ruleChanges().increment(); }
    // Passes that recorded new waiting runs, so that a list of them shown meanwhile
    // follows (bookings are announced by AccountingEvents).
    static ChangeCounter &waitingRunChanges();
    ScheduledAccountingEvents() = delete;
};

// Plan reminder rules changed.
class PlanReminderEvents
{
public:
    static ChangeCounter &ruleChanges();
    static void notifyRulesChanged() { ruleChanges().increment(); }
    PlanReminderEvents() = delete;
};

// A compound-interest plan was deleted or restored.
class PlanEvents
{
public:
    static ChangeCounter &changes();
    static void notifyChanged() { changes().increment(); }
    PlanEvents() = delete;
};

// A savings plan was deleted or restored.
class SavingsPlanEvents
{
public:
    static ChangeCounter &changes();
    static void notifyChanged() { changes().increment(); }
    SavingsPlanEvents() = delete;
};

// A note or a note group was deleted.
class NoteEvents
{
public:
    static ChangeCounter &changes();
    static void notifyChanged() { changes().increment(); }
    NoteEvents() = delete;
};

} // namespace tarnu
