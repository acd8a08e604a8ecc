#include "ai/registry/resume_strategies.h"

#include "ai/flows/note_flow.h"
#include "ai/registry/flow_registry.h"

namespace tarnu {

bool registerResumeStrategies()
{
    auto &registry = FlowRegistry::instance();
    if (registry.hasStrategy(QStringLiteral("accounting")))
        return false;
    registry.registerStrategy(QStringLiteral("note"), std::make_shared<NoteResumeStrategy>());
    return true;
}

} // namespace tarnu
