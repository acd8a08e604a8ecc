/*
 * Connects flows to the model. It checks that a configuration exists, then sends the system prompt
 * and messages through the connection's JSON mode and decodes the reply into an object. logFailure
 * writes the warning that callLLM logs before it falls back or throws.
 */
#include "ai/runtime/flow_manager.h"

#include "ai/model/ai_setup.h"
#include "core/logging.h"

namespace tarnu::FlowManager {

bool hasCurrentConfig()
{
    return AISetup::instance()->currentConfig().has_value();
}

QCoro::Task<std::optional<OrderedJsonObject>> requestJsonObject(QList<LlmMessage> messages, QString systemPrompt)
{
    auto preparing = AISetup::instance()->connectionForCall();
    const auto connection = co_await std::move(preparing);
    // A missing connection throws instead of returning none, so callLLM logs it and uses its
    // fallback.
    if (!connection)
        throw FlowException(QStringLiteral("AI 引擎尚未初始化"));
    QList<LlmMessage> request;
    request.reserve(messages.size() + 1);
    // The system prompt always goes first, ahead of the caller's messages.
    request.append(LlmMessage::system(systemPrompt));
    request.append(messages);
    auto reply = connection->generateJson(std::move(request));
    const QString text = co_await std::move(reply);
    // An empty reply is none, not an error. callLLM then takes its fallback or fails with its own
    // empty-content message.
    if (text.isEmpty())
        co_return std::nullopt;
    const OrderedJsonValue value = OrderedJsonValue::fromJson(text.toUtf8());
    // Anything decoded that is not an object, such as an array or a number, throws.
    if (!value.isObject())
        throw FlowException(QStringLiteral("模型回复不是 JSON 对象"));
    co_return value.toObject();
}

void logFailure(const QString &error)
{
    qCWarning(lcAi).noquote() << QStringLiteral("[FlowManager] LLM 调用失败，使用 fallback: ") + error;
}

} // namespace tarnu::FlowManager
