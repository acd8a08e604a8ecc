/*
 * Fills the process-wide registry once with the accounting, training-plan and note strategies. A
 * second call changes nothing and returns false.
 */
#include "ai/registry/resume_strategies.h"

#include "ai/flows/accounting_flow.h"
#include "ai/flows/note_flow.h"
#include "ai/flows/training_plan_flow.h"
#include "ai/registry/flow_registry.h"

namespace tarnu {

bool registerResumeStrategies()
{
    auto &registry = FlowRegistry::instance();
    // Only "accounting" is checked, and it stands for all three. A registry that already holds it
    // is left exactly as it is.
    if (registry.hasStrategy(QStringLiteral("accounting")))
        return false;
    registry.registerStrategy(QStringLiteral("accounting"), std::make_shared<AccountingResumeStrategy>());
    registry.registerStrategy(QStringLiteral("trainingPlan"), std::make_shared<TrainingPlanResumeStrategy>());
    registry.registerStrategy(QStringLiteral("note"), std::make_shared<NoteResumeStrategy>());
    return true;
}

} // namespace tarnu
