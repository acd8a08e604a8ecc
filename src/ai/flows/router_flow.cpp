/*
 * Routes one conversation turn: the model classifies it into an intent with params, the chat
 * intent goes to the chat flow, and any other intent runs its function from BusinessFlows with the
 * conversation and params.
 */
#include "ai/flows/router_flow.h"

#include "ai/runtime/flow_exceptions.h"
#include "ai/runtime/flow_manager.h"
#include "ai/runtime/prompts.h"

namespace tarnu {

namespace {

OrderedJsonObject identity(const OrderedJsonObject &object)
{
    return object;
}

// The flows and the context are parameters, so they live in the coroutine frame.
QCoro::Task<QString> routeAndRun(BusinessFlows flows, QList<LlmMessage> messages, FlowContext context)
{
    // Named first: temporaries inside a co_await expression are mishandled by GCC 12.
    OrderedJsonObject fallback{{QStringLiteral("intent"), QStringLiteral("chat")},
                               {QStringLiteral("params"), OrderedJsonObject()}};
    QString prompt = Prompts::classifier();
    // messages is passed without std::move so the conversation is still whole for the flow run
    // afterwards; the fallback object names the chat intent.
    auto classification =
        FlowManager::callLLM<OrderedJsonObject>(messages, identity, std::move(prompt), std::move(fallback));
    const OrderedJsonObject result = co_await std::move(classification);

    QString intentText = QStringLiteral("chat");
    // A missing or null intent stays "chat"; a non-text intent throws FlowRecordError rather than
    // being guessed.
    if (const auto *intent = result.find(QStringLiteral("intent")); intent && !intent->isNull()) {
        if (!intent->isString())
            throw FlowRecordError("type error: \"intent\" is not a text");
        intentText = intent->toString();
    }
    OrderedJsonObject params;
    // Params likewise default to an empty object, and anything other than an object throws.
    if (const auto *value = result.find(QStringLiteral("params")); value && !value->isNull()) {
        if (!value->isObject())
            throw FlowRecordError("type error: \"params\" is not an object");
        params = value->toObject();
    }

    const IntentName intent = Intent::fromString(intentText);
    if (intent == IntentName::chat) {
        auto chat = runChatFlow(std::move(messages), std::move(context));
        co_return co_await std::move(chat);
    }
    const BusinessFlow flow = flows[intent];
    // An intent with no function in the table is answered by a FlowException naming the intent
    // text.
    if (!flow)
        throw FlowException(QStringLiteral("暂不支持该操作：") + intentText);
    auto answer = flow(std::move(messages), std::move(params));
    co_return co_await std::move(answer);
}

} // namespace

QCoro::Task<QString> RouterFlow::run(QList<LlmMessage> messages, FlowContext context) const
{
    // routeAndRun takes the flows by value, so the returned task does not depend on this
    // RouterFlow outliving it.
    return routeAndRun(m_flows, std::move(messages), std::move(context));
}

} // namespace tarnu
