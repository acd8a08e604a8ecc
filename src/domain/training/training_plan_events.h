#pragma once

#include "core/change_counter.h"

namespace tarnu {

// A training plan was deleted (its reminders may no longer fire).
class TrainingPlanEvents
{
public:
    static ChangeCounter &changes();
    static void notifyChanged() { changes().increment(); }
    TrainingPlanEvents() = delete;
};

} // namespace tarnu
