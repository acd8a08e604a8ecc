#pragma once

// What the assistant's flow tests share: the assistant pointed at a loopback model
// server, and a flow's outcome read whichever way it ends (an answer, a question back
// to the user, or an error).

#include "ai/model/ai_setup.h"
#include "ai/model/llm_message.h"
#include "ai/runtime/flow_exceptions.h"
#include "support/fake_model_server.h"

#include <QCoroTask>
#include <QStringList>

namespace tarnu::test {

// Builds the assistant's connection to the loopback server, with a key of its own.
inline void connectAssistant(AISetup &setup, const FakeModelServer &server, const QString &apiKey)
{
    ModelConfig config;
    config.id = QStringLiteral("custom_local");
    config.baseUrl = server.baseUrl().toString();
    config.modelId = QStringLiteral("local-model");
    config.apiKey = apiKey;
    setup.buildConnection(config);
}

struct Outcome
{
    QString answer;
    QString question;
    QStringList options;
    OrderedJsonObject state;
    QString error;
};

inline QCoro::Task<Outcome> outcomeOf(QCoro::Task<QString> task)
{
    Outcome outcome;
    try {
        outcome.answer = co_await std::move(task);
    } catch (const FlowInterruptedException &interrupt) {
        outcome.question = interrupt.message();
        outcome.options = interrupt.options();
        outcome.state = interrupt.state();
    } catch (const std::exception &error) {
        outcome.error = QString::fromUtf8(error.what());
    }
    co_return outcome;
}

inline Outcome runFlow(QCoro::Task<QString> task)
{
    return QCoro::waitFor(outcomeOf(std::move(task)));
}

inline QList<LlmMessage> said(const QString &text)
{
    return {LlmMessage::user(text)};
}

} // namespace tarnu::test
