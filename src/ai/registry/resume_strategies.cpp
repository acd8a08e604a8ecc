#include "ai/registry/resume_strategies.h"

#include "ai/registry/flow_registry.h"

namespace tarnu {

bool registerResumeStrategies()
{
    auto &registry = FlowRegistry::instance();
    if (registry.hasStrategy(QStringLiteral("accounting")))
        return false;
    return false;
}

} // namespace tarnu
