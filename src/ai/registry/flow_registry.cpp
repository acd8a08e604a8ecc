/*
 * Keeps one process-wide FlowRegistry and maps flow types to shared resume strategies. instance()
 * creates the registry lazily on first use unless setInstance put one in place. resume() looks up
 * the strategy for a type and awaits its answer.
 */
#include "ai/registry/flow_registry.h"

namespace tarnu {

namespace {

std::unique_ptr<FlowRegistry> &processRegistry()
{
    static std::unique_ptr<FlowRegistry> registry;
    return registry;
}

} // namespace

FlowRegistry &FlowRegistry::instance()
{
    auto &registry = processRegistry();
    // After setInstance(nullptr) the pointer is empty, so the next instance() call builds a fresh,
    // empty registry.
    if (!registry)
        registry = std::make_unique<FlowRegistry>();
    return *registry;
}

void FlowRegistry::setInstance(std::unique_ptr<FlowRegistry> registry)
{
    processRegistry() = std::move(registry);
}

void FlowRegistry::registerStrategy(const QString &flowType, std::shared_ptr<ResumeStrategy> strategy)
{
    // QHash::insert replaces any strategy already registered under the same type.
    m_strategies.insert(flowType, std::move(strategy));
}

bool FlowRegistry::hasStrategy(const QString &flowType) const
{
    return m_strategies.contains(flowType);
}

QCoro::Task<QString> FlowRegistry::resume(QString flowType, QString userInput, OrderedJsonObject state)
{
    // The strategy stays alive for the whole call even if it is replaced meanwhile.
    const auto strategy = m_strategies.value(flowType);
    if (!strategy)
        co_return QStringLiteral("未知的流程类型：") + flowType;
    auto resumed = strategy->resume(std::move(userInput), std::move(state));
    co_return co_await std::move(resumed);
}

} // namespace tarnu
