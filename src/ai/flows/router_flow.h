#pragma once

#include "ai/flows/chat_flow.h"
#include "ai/model/llm_message.h"
#include "ai/runtime/flow_records.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <array>
#include <functional>

namespace tarnu {

// A business flow: the conversation and the classification's "params"; answers one
// text or throws FlowInterruptedException / FlowException. Plain functions, so that
// no closure has to outlive the call.
using BusinessFlow = QCoro::Task<QString> (*)(QList<LlmMessage> messages, OrderedJsonObject params);

// The flows run for each intent (chat excepted: the router streams it itself).
struct BusinessFlows
{
    std::array<BusinessFlow, 7> byIntent{};
    BusinessFlow &operator[](IntentName intent) { return byIntent[std::size_t(intent)]; }
    BusinessFlow operator[](IntentName intent) const { return byIntent[std::size_t(intent)]; }
};

// The flows of this application.
BusinessFlows defaultBusinessFlows();

// The one defined flow "TarnuRouterFlow": classifies again and runs the flow of the
// intent. It reads the current connection at each call.
class RouterFlow
{
public:
    static inline const QString name = QStringLiteral("TarnuRouterFlow");

    explicit RouterFlow(BusinessFlows flows)
        : m_flows(flows)
    {}
    QCoro::Task<QString> run(QList<LlmMessage> messages, FlowContext context) const;

private:
    BusinessFlows m_flows;
};

} // namespace tarnu
