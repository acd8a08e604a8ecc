#include "ai/flows/note_flow.h"
#include "ai/flows/router_flow.h"

namespace tarnu {

BusinessFlows defaultBusinessFlows()
{
    BusinessFlows flows;
    flows[IntentName::note] = dispatchNote;
    return flows;
}

} // namespace tarnu
