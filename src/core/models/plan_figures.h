#pragma once

#include "core/models/plan_record.h"

namespace tarnu {

// The money a plan has reached: only the unbroken run of ticked periods from the start
// of its schedule counts. Ticks after the first unticked period wait until the gap is
// filled (the completed count and rate count every tick).
struct PlanFigures
{
    double investedAmount = 0; // initial amount plus the run's contributions
    double earnedInterest = 0; // the run's interest
    double currentBalance = 0; // initial amount plus, row by row, interest then contribution

    static PlanFigures ofDonePrefix(const PlanRecord &plan);
};

} // namespace tarnu
