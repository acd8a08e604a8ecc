#include "domain/training/training_plan_events.h"

namespace tarnu {

// Made on its first use and kept until the process ends, like the other counters.
ChangeCounter &TrainingPlanEvents::changes()
{
    static ChangeCounter counter;
    return counter;
}

} // namespace tarnu
