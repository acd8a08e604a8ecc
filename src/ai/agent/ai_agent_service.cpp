/*
 * Turns a message list into a FlowRun: an LLM call classifies the intent, and then either a plain
 * chat answer is streamed or the router flow runs. An interrupted flow can also be resumed. Each
 * public entry point creates its FlowRun and returns it at once. Coroutines started through
 * fireAndForget then push chunks into the run and end it with finish, fail or interrupt. The
 * router flow is built lazily from m_flows and needs an AI connection. chatWithFlow waits one
 * event-loop turn before loading history, so a cancelCurrentChat made in between ends the run
 * silently; every new call clears that flag.
 */
#include "ai/agent/ai_agent_service.h"

#include "ai/flow/flow_exceptions.h"
#include "ai/flow/flow_manager.h"
#include "ai/flow/prompts.h"
#include "ai/model/ai_setup.h"
#include "ai/registry/flow_registry.h"
#include "core/error_reporting.h"
#include "infrastructure/async/fire_and_forget.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>
#include <QTimer>

namespace tarnu {

namespace {

// Holds the process-wide instance. The QPointer turns null once the object is destroyed, so
// instance() then creates a fresh service.
QPointer<AIAgentService> &processAgent()
{
    static QPointer<AIAgentService> agent;
    return agent;
}

// Builds the list that a Finished event carries: the input messages followed by the model's
// answer.
QList<LlmMessage> withAnswer(QList<LlmMessage> messages, const QString &answer)
{
    messages.append(LlmMessage::model(answer));
    return messages;
}

// Used as the conversion step of callLLM, so the classifier result arrives as the parsed object
// itself.
OrderedJsonObject identity(const OrderedJsonObject &object)
{
    return object;
}

// Shared through a shared_ptr by the chunk callback and the coroutine, so the coroutine reads the
// final count and text after the stream ends.
struct StreamProgress
{
    int count = 0;
    QString answer;
};

// The request is the chat system prompt followed by the history. Each non-empty chunk is pushed to
// the run and appended to the answer, and the run finishes with the history plus the joined
// answer. Any std::exception, including a missing connection, ends the run with fail after the
// catch block.
QCoro::Task<> handleChatDirectly(QList<LlmMessage> messages, std::shared_ptr<FlowRun> run)
{
    qDebug().noquote() << "[AIAgentService] _handleChatDirectly: 开始 generateStream";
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
        std::function<void(const QString &)> onChunk = [progress, run, connection](const QString &chunk) {
            if (chunk.isEmpty())
                return;
            // Only non-empty chunks are counted, and isLoggedChunk uses this count to pick which
            // chunks get logged.
            ++progress->count;
            // Model text is logged only when the connection's logModelText option is set, and only
            // as a scrubbed preview.
            if (connection->options().logModelText && isLoggedChunk(progress->count))
                qDebug().noquote() << QStringLiteral("[AIAgentService] chat chunk#%1: \"%2\"")
                                          .arg(progress->count)
                                          .arg(chunkPreview(connection->scrub(chunk)));
            run->pushChunk(chunk);
            progress->answer += chunk;
        };
        auto reply = connection->generateStream(std::move(request), std::move(onChunk));
        co_await std::move(reply);
        qDebug().noquote() << QStringLiteral("[AIAgentService] chat 流式完成，共 %1 个chunk，总长度 %2")
                                  .arg(progress->count)
                                  .arg(progress->answer.size());
        // The stored answer is every chunk joined in order, so chunks "Hel" and "lo" give "Hello".
        run->finish(withAnswer(std::move(messages), progress->answer));
        co_return;
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    qDebug().noquote() << QStringLiteral("[AIAgentService] chat 流式异常: ") + failure;
    run->fail(failure);
}

// Runs the router flow with a context whose callback both forwards chunks to the run and records
// them. A FlowInterruptedException becomes an Interrupted event carrying message, flow type and
// state, which resumeFlow later takes back. Any other std::exception fails the run.
QCoro::Task<> executeBusinessFlow(std::shared_ptr<const RouterFlow> flow, QList<LlmMessage> messages,
                                  std::shared_ptr<FlowRun> run)
{
    qDebug().noquote() << "[AIAgentService] _executeBusinessFlow: 开始执行 Flow";
    auto streamed = std::make_shared<QString>();
    try {
        FlowContext context([run, streamed](const QString &chunk) {
            if (chunk.isEmpty())
                return;
            run->pushChunk(chunk);
            streamed->append(chunk);
        });
        auto flowRun = flow->run(messages, std::move(context));
        const QString result = co_await std::move(flowRun);
        // A flow that answered without streaming shows its text exactly once.
        if (!result.isEmpty() && streamed->isEmpty())
            run->pushChunk(result);
        run->finish(withAnswer(std::move(messages), result));
    } catch (const FlowInterruptedException &interrupt) {
        run->interrupt({interrupt.message(), interrupt.flowType(), interrupt.state()});
    } catch (const std::exception &error) {
        run->fail(errorText(error));
    }
}

// Intent defaults to "chat". The classifier call gets {"intent":"chat"} as its fallback.
QCoro::Task<> classifyAndExecute(std::shared_ptr<const RouterFlow> flow, QList<LlmMessage> messages,
                                 std::shared_ptr<FlowRun> run)
{
    QString intent = QStringLiteral("chat");
    try {
        // Named first: temporaries inside a co_await expression are mishandled by GCC 12.
        OrderedJsonObject fallback{{QStringLiteral("intent"), QStringLiteral("chat")}};
        QString prompt = Prompts::classifier();
        auto classification =
            FlowManager::callLLM<OrderedJsonObject>(messages, identity, std::move(prompt), std::move(fallback));
        const OrderedJsonObject result = co_await std::move(classification);
        // A missing or null "intent" keeps "chat". A non-text value such as 3 throws, and the
        // catch below also falls back to "chat".
        if (const auto *value = result.find(QStringLiteral("intent")); value && !value->isNull()) {
            if (!value->isString())
                throw FlowRecordError("type error: \"intent\" is not a text");
            intent = value->toString();
        }
    } catch (const std::exception &error) {
        qDebug().noquote() << QStringLiteral("[AIAgentService] 意图分类失败，默认使用 chat: ") + errorText(error);
        intent = QStringLiteral("chat");
    }
    // The intent is the model's own text: a server could put the key in it.
    const auto connection = AISetup::instance()->connection();
    // Without a connection there is no scrubber, so the intent is logged as it is.
    qDebug().noquote() << QStringLiteral("[AIAgentService] 意图分类结果: ") +
                              (connection ? connection->scrub(intent) : intent);
    // Only the exact text "chat" takes the direct path; any other label goes to the router flow.
    if (intent == QLatin1String("chat")) {
        auto answer = handleChatDirectly(std::move(messages), std::move(run));
        co_await std::move(answer);
    } else {
        auto answer = executeBusinessFlow(std::move(flow), std::move(messages), std::move(run));
        co_await std::move(answer);
    }
}

// Resumes through FlowRegistry by flow type, with the user's reply and the saved state. The whole
// answer is pushed as one chunk before finish. A further question interrupts again, so a flow can
// ask several times in a row.
QCoro::Task<> resumeAndDeliver(QList<LlmMessage> messages, FlowInterruptResult interrupt, QString userInput,
                               std::shared_ptr<FlowRun> run)
{
    try {
        auto resumed = FlowRegistry::instance().resume(interrupt.flowType, userInput, interrupt.state);
        const QString answer = co_await std::move(resumed);
        run->pushChunk(answer);
        run->finish(withAnswer(std::move(messages), answer));
    } catch (const FlowInterruptedException &again) {
        // The question also reaches the chat as text.
        run->pushChunk(again.message());
        run->interrupt({again.message(), again.flowType(), again.state()});
    } catch (const std::exception &error) {
        run->fail(errorText(error));
    }
}

} // namespace

// m_flows starts as defaultBusinessFlows; the router flow is built only later, by registerFlows.
AIAgentService::AIAgentService(QObject *parent)
    : QObject(parent)
    , m_flows(defaultBusinessFlows())
{}

AIAgentService::~AIAgentService() = default;

// Created on first use with the application object as parent, so the application owns it.
// setInstance can put another object in its place.
AIAgentService *AIAgentService::instance()
{
    auto &agent = processAgent();
    if (!agent)
        agent = new AIAgentService(QCoreApplication::instance());
    return agent;
}

void AIAgentService::setInstance(AIAgentService *agent)
{
    processAgent() = agent;
}

// Every call builds a new RouterFlow from the current m_flows. So setBusinessFlows only takes
// effect at the next registerFlows. ensureFlowsRegistered builds one only when none exists yet.
void AIAgentService::registerFlows()
{
    if (!AISetup::instance()->connection())
        throw FlowException(QStringLiteral("AI 引擎尚未初始化"));
    m_routerFlow = std::make_shared<const RouterFlow>(m_flows);
    // Counts how many times the router flow has been built; flowDefinitions reports it.
    ++m_definitions;
}

void AIAgentService::ensureFlowsRegistered()
{
    if (!m_routerFlow)
        registerFlows();
}

// ensureFlowsRegistered may throw here. The running coroutine holds its own shared_ptr to the
// current router flow, so a later registerFlows does not change a run already going.
void AIAgentService::runFlowWithInterrupts(QList<LlmMessage> messages, const std::shared_ptr<FlowRun> &run)
{
    ensureFlowsRegistered();
    qDebug().noquote() << "[AIAgentService] _runFlowWithInterrupts: 开始意图分类";
    fireAndForget(classifyAndExecute(m_routerFlow, std::move(messages), run), "assistant run");
}

std::shared_ptr<FlowRun> AIAgentService::chatWithFlow(qint64 conversationId)
{
    // Clears any earlier cancel. Only the deferred step below reads this flag.
    m_cancelled = false;
    auto run = std::make_shared<FlowRun>();
    // The history loads on the next turn, so a cancel right now still stops the run.
    QTimer::singleShot(0, this, [this, run, conversationId] {
        // A cancel arriving before this turn ends the run with no event at all.
        if (m_cancelled) {
            run->endSilently();
            return;
        }
        try {
            // A failed history load (TarnuMemoryException) or a throw from the flow setup becomes
            // a Failed event instead of escaping the timer.
            runFlowWithInterrupts(m_memory.loadHistory(conversationId), run);
        } catch (const std::exception &error) {
            run->fail(errorText(error));
        }
    });
    return run;
}

std::shared_ptr<FlowRun> AIAgentService::chatWithFlowFromMessages(QList<LlmMessage> messages)
{
    m_cancelled = false;
    auto run = std::make_shared<FlowRun>();
    // Runs synchronously, so a throw from ensureFlowsRegistered reaches the caller and no run is
    // returned. The cancel flag is not consulted here.
    runFlowWithInterrupts(std::move(messages), run);
    return run;
}

std::shared_ptr<FlowRun> AIAgentService::resumeFlow(QList<LlmMessage> messages, FlowInterruptResult interrupt,
                                                    QString userInput)
{
    m_cancelled = false;
    auto run = std::make_shared<FlowRun>();
    // A resume goes through FlowRegistry and does not need the router flow to be registered.
    fireAndForget(resumeAndDeliver(std::move(messages), std::move(interrupt), std::move(userInput), run),
                  "assistant resume");
    return run;
}

} // namespace tarnu
