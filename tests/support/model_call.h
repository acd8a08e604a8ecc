#pragma once

// A model call against a loopback server, read whichever way it ends: the tests of the
// model connection share these.

#include "ai/model/llm_message.h"
#include "ai/model/model_connection.h"

#include <QCoroTask>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

namespace tarnu::test {

inline const QString kModelTestKey = QStringLiteral("sk-live-4b8e2d6f0a");

inline std::shared_ptr<ModelConnection> connectModel(const QUrl &baseUrl, const ModelConnectionOptions &options,
                                                     const QString &key = kModelTestKey)
{
    ModelConfig config;
    config.id = QStringLiteral("custom_local");
    config.displayName = QStringLiteral("Local");
    config.provider = QStringLiteral("custom");
    config.baseUrl = baseUrl.toString() + QStringLiteral("/");
    config.modelId = QStringLiteral("local-model");
    config.apiKey = key;
    return std::make_shared<ModelConnection>(config, options);
}

inline QList<LlmMessage> modelTestConversation()
{
    return {LlmMessage::system(QStringLiteral("be brief")), LlmMessage::user(QStringLiteral("你好")),
            LlmMessage::model(QStringLiteral("在")), LlmMessage::user(QStringLiteral("记账"))};
}

// QCoro::waitFor never returns from a task that throws: catch inside a coroutine.
// The answer of a call that succeeds goes to `answer` when given.
inline QCoro::Task<QString> errorOf(QCoro::Task<QString> task, QString *answer = nullptr)
{
    QString error;
    try {
        QString text = co_await std::move(task);
        if (answer)
            *answer = std::move(text);
    } catch (const ModelCallError &failure) {
        error = QString::fromUtf8(failure.what());
    }
    co_return error;
}

// The error text of a failed call, or "" when it succeeded.
inline QString failureOf(QCoro::Task<QString> task, QString *answer = nullptr)
{
    return QCoro::waitFor(errorOf(std::move(task), answer));
}

// A streamed call whose pieces go to `chunks`.
inline QCoro::Task<QString> streamInto(std::shared_ptr<ModelConnection> connection, QStringList *chunks)
{
    // Named first: temporaries inside a co_await expression are mishandled by GCC 12.
    std::function<void(const QString &)> onChunk = [chunks](const QString &chunk) { chunks->append(chunk); };
    auto reply = connection->generateStream(modelTestConversation(), std::move(onChunk));
    co_return co_await std::move(reply);
}

} // namespace tarnu::test
