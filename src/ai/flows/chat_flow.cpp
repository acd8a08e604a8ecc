/*
 * Streams a free-form chat answer. runChatFlow gets the model connection from AISetup, puts the
 * chat system prompt before the history, and passes each streamed chunk to the FlowContext while
 * collecting the full answer. A std::exception on the way becomes an apology reply instead of an
 * error.
 */
#include "ai/flows/chat_flow.h"

#include "ai/model/ai_setup.h"
#include "ai/runtime/flow_exceptions.h"
#include "ai/runtime/prompts.h"
#include "core/logging.h"

#include <QDebug>

#include <memory>

namespace tarnu {

QString chunkPreview(const QString &text)
{
    return text.size() > 30 ? text.left(30) : text;
}

bool isLoggedChunk(int count)
{
    return count <= 3 || count % 10 == 0;
}

namespace {

struct StreamProgress
{
    int count = 0;
    QString answer;
};

} // namespace

QCoro::Task<QString> runChatFlow(QList<LlmMessage> messages, FlowContext context)
{
    qCDebug(lcAi).noquote() << "[TarnuFlows] runChatFlow: 开始调用 generateStream";
    // Shared with the chunk callback, so the count and answer that the callback updates are the
    // ones this coroutine reads after the stream ends.
    auto progress = std::make_shared<StreamProgress>();
    QString failure;
    try {
        auto preparing = AISetup::instance()->connectionForCall();
        const auto connection = co_await std::move(preparing);
        if (!connection)
            throw FlowException(QStringLiteral("AI 引擎尚未初始化"));
        QList<LlmMessage> request{LlmMessage::system(Prompts::chat())};
        request.append(messages);
        // Named first: temporaries inside a co_await expression are mishandled by GCC 12.
        std::function<void(const QString &)> onChunk = [progress, context, connection](const QString &chunk) {
            // Empty chunks are neither counted nor forwarded, so the chunk numbers in the log
            // count only chunks with text.
            if (chunk.isEmpty())
                return;
            ++progress->count;
            // Only the logged preview is scrubbed; the chunk sent to the chat and appended to the
            // answer is the raw text.
            if (connection->options().logModelText && isLoggedChunk(progress->count))
                qCDebug(lcAi).noquote() << QStringLiteral("[TarnuFlows] runChatFlow chunk#%1: \"%2\"")
                                               .arg(progress->count)
                                               .arg(chunkPreview(connection->scrub(chunk)));
            context.sendChunk(chunk);
            progress->answer += chunk;
        };
        auto reply = connection->generateStream(std::move(request), std::move(onChunk));
        co_await std::move(reply);
        qCDebug(lcAi).noquote() << QStringLiteral("[TarnuFlows] runChatFlow: 流式完成，共 %1 个chunk，总长度 %2")
                                       .arg(progress->count)
                                       .arg(progress->answer.size());
        // The answer is all non-empty chunks joined in arrival order.
        co_return progress->answer;
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    qCWarning(lcAi).noquote() << QStringLiteral("[TarnuFlows] runChatFlow 异常: ") + failure;
    // The error text is already free of the key; it is stored with the answer.
    co_return QStringLiteral("抱歉，聊天服务暂时不可用：") + failure.left(300);
}

} // namespace tarnu
