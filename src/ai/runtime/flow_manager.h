#pragma once

#include "ai/runtime/flow_exceptions.h"
#include "ai/model/llm_message.h"

#include <QCoroTask>
#include <QDebug>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tarnu {

namespace FlowManager {

// Whether a current configuration exists (else calls fail "AI 引擎尚未初始化").
bool hasCurrentConfig();

// The reply to the system prompt followed by the messages, in JSON output mode,
// decoded: an object, or none for an empty reply. Throws for every other failure.
QCoro::Task<std::optional<OrderedJsonObject>> requestJsonObject(QList<LlmMessage> messages, QString systemPrompt);

void logFailure(const QString &error);

// Asks the model for a JSON object and parses it. With a fallback the call never
// fails; without one it fails only with FlowException.
template<typename T>
QCoro::Task<T> callLLM(QList<LlmMessage> messages, std::function<T(const OrderedJsonObject &)> parse,
                       QString systemPrompt, std::optional<T> fallback = std::nullopt)
{
    if (!hasCurrentConfig()) {
        if (fallback)
            co_return std::move(*fallback);
        throw FlowException(QStringLiteral("AI 引擎尚未初始化"));
    }
    QString failure;
    try {
        // Named first: temporaries inside a co_await expression are mishandled by GCC 12.
        auto request = requestJsonObject(std::move(messages), std::move(systemPrompt));
        const auto object = co_await std::move(request);
        if (object)
            co_return parse(*object);
        if (fallback)
            co_return std::move(*fallback);
        failure = QStringLiteral("LLM 返回空内容");
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    logFailure(failure);
    if (fallback)
        co_return std::move(*fallback);
    throw FlowException(QStringLiteral("LLM 调用失败: ") + failure);
}

} // namespace FlowManager

} // namespace tarnu
