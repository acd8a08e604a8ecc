#pragma once

// The assistant as the app sets it up, for the tests of its flows and screens. Header
// only: the test support library does not link the assistant's layer.

#include "ai/agent/ai_agent_service.h"
#include "ai/model/ai_setup.h"
#include "ai/model/api_key_protector.h"
#include "ai/registry/flow_registry.h"
#include "support/fake_model_server.h"
#include "support/flow_test_support.h"
#include "support/temp_database.h"

#include <memory>
#include <optional>

namespace tarnu::test {

// A test class derives from it (after QObject), calls startAssistant() from init() and
// stopAssistant() from cleanup(): a temporary database and the AISetup as the
// process-wide one, plus the parts the test asks for.
class AssistantFixture
{
public:
    struct Parts
    {
        // A loopback model server the assistant is connected to with this API key.
        std::optional<QString> serverKey;
        // A key protector with a fixed key instead of the keyring.
        bool fixedKeyProtector = false;
        // The agent service as the process-wide one.
        bool agent = false;
        // A fresh flow registry as the process-wide one.
        bool flowRegistry = false;
    };

protected:
    void startAssistant(const Parts &parts)
    {
        m_db = std::make_unique<TempDatabase>();
        if (parts.fixedKeyProtector) {
            ApiKeyProtector::setInstance(ApiKeyProtector::withKey(QByteArray(ApiKeyProtector::keyBytes, 'k')));
            m_ownsKeyProtector = true;
        }
        if (parts.serverKey)
            m_server = std::make_unique<FakeModelServer>();
        m_setup = std::make_unique<AISetup>();
        AISetup::setInstance(m_setup.get());
        if (parts.agent) {
            m_agent = std::make_unique<AIAgentService>();
            AIAgentService::setInstance(m_agent.get());
        }
        if (parts.flowRegistry) {
            FlowRegistry::setInstance(std::make_unique<FlowRegistry>());
            m_ownsFlowRegistry = true;
        }
        if (parts.serverKey)
            connectAssistant(*m_setup, *m_server, *parts.serverKey);
    }

    void stopAssistant()
    {
        if (std::exchange(m_ownsFlowRegistry, false))
            FlowRegistry::setInstance(nullptr);
        if (m_agent)
            AIAgentService::setInstance(nullptr);
        m_agent.reset();
        AISetup::setInstance(nullptr);
        m_setup.reset();
        if (std::exchange(m_ownsKeyProtector, false))
            ApiKeyProtector::setInstance(nullptr);
        m_server.reset();
        m_db.reset();
    }

    std::unique_ptr<TempDatabase> m_db;
    std::unique_ptr<FakeModelServer> m_server;
    std::unique_ptr<AISetup> m_setup;
    std::unique_ptr<AIAgentService> m_agent;

private:
    bool m_ownsKeyProtector = false;
    bool m_ownsFlowRegistry = false;
};

} // namespace tarnu::test
