#include "ai/flows/router_flow.h"

namespace tarnu {

BusinessFlows defaultBusinessFlows()
{
    BusinessFlows flows;
    return flows;
}

} // namespace tarnu
