#pragma once

#include "ai/agent/flow_run.h"
#include "ai/conversation/ai_conversation_service.h"
#include "ai/flows/router_flow.h"

#include <QObject>

#include <memory>

namespace tarnu {

// Turns a conversation into an answer: classifies the intent, then streams a chat
// answer or runs the router flow; resumes interrupted flows. Every operation returns
// its run at once; the work goes on afterwards.
class AIAgentService : public QObject
{
    Q_OBJECT

public:
    explicit AIAgentService(QObject *parent = nullptr);
    ~AIAgentService() override;

    static AIAgentService *instance();
    static void setInstance(AIAgentService *agent);

    // Answers the newest user message of the stored conversation. Nothing happens
    // before the next turn of the event loop, so a cancel right after still stops it.
    std::shared_ptr<FlowRun> chatWithFlow(qint64 conversationId);
    // Answers from the given list (a regeneration). Throws when the router flow
    // cannot be defined.
    std::shared_ptr<FlowRun> chatWithFlowFromMessages(QList<LlmMessage> messages);
    // Goes on with an interrupted flow; messages (including the reply) only make the
    // final list.
    std::shared_ptr<FlowRun> resumeFlow(QList<LlmMessage> messages, FlowInterruptResult interrupt, QString userInput);
    void cancelCurrentChat() { m_cancelled = true; }

    // Defines the router flow; throws FlowException without a connection.
    void registerFlows();
    void ensureFlowsRegistered();
    bool flowsRegistered() const { return m_routerFlow != nullptr; }
    int flowDefinitions() const { return m_definitions; }

    // The business flows the router flow is defined with (tests replace them).
    void setBusinessFlows(const BusinessFlows &flows) { m_flows = flows; }
    const BusinessFlows &businessFlows() const { return m_flows; }

private:
    void runFlowWithInterrupts(QList<LlmMessage> messages, const std::shared_ptr<FlowRun> &run);

    TarnuMemory m_memory{20};
    BusinessFlows m_flows;
    std::shared_ptr<const RouterFlow> m_routerFlow;
    int m_definitions = 0;
    bool m_cancelled = false;
};

} // namespace tarnu
