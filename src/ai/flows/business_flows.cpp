/*
 * Fills the table of business flows: each of six intent names is bound to the dispatch function of
 * its flow, which then picks a sub-flow from the params.
 */
#include "ai/flows/accounting_flow.h"
#include "ai/flows/compound_plan_flow.h"
#include "ai/flows/note_flow.h"
#include "ai/flows/router_flow.h"
#include "ai/flows/savings_flow.h"
#include "ai/flows/training_plan_flow.h"

namespace tarnu {

BusinessFlows defaultBusinessFlows()
{
    BusinessFlows flows;
    flows[IntentName::accounting] = dispatchAccounting;
    flows[IntentName::note] = dispatchNote;
    flows[IntentName::compoundPlan] = dispatchCompoundPlan;
    flows[IntentName::trainingPlan] = dispatchTrainingPlan;
    flows[IntentName::savingsPlan] = dispatchSavingsPlan;
    flows[IntentName::savingsEntry] = dispatchSavingsEntry;
    return flows;
}

} // namespace tarnu
