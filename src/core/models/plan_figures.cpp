#include "core/models/plan_figures.h"

#include <QSet>

namespace tarnu {

PlanFigures PlanFigures::ofDonePrefix(const PlanRecord &plan)
{
    PlanFigures figures;
    figures.investedAmount = plan.initialAmount;
    figures.currentBalance = plan.initialAmount;
    if (plan.completedPeriods.isEmpty())
        return figures;
    const QSet<qint64> done(plan.completedPeriods.cbegin(), plan.completedPeriods.cend());
    // The sums keep this order (interest before contribution in the balance) so the
    // figures match the schedule's own closing balances to the cent.
    for (const PeriodRecord &row : plan.periodRecords) {
        if (!done.contains(row.period))
            break;
        figures.investedAmount += row.contribution;
        figures.earnedInterest += row.interest;
        figures.currentBalance += row.interest;
        figures.currentBalance += row.contribution;
    }
    return figures;
}

} // namespace tarnu
