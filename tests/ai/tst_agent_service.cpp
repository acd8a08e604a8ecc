/*
 * Tests the agent service's chat paths against a fake model server: a first classification request
 * decides whether the answer streams directly or goes through the router flow, the business flows
 * or a resumed flow. Each test queues the server's replies in the order the requests will be made,
 * starts a run, and collects the FlowRun's events until a terminal one arrives. It then checks the
 * events, the requests the server received, the captured log lines and, in some tests, the rows
 * stored for the conversation. init builds a fresh fixture, server and connection for every test,
 * and cleanup stops the assistant again. Helper coroutines and resume strategies at the top act as
 * business flows that answer, interrupt or fail.
 */
#include "ai/agent/ai_agent_service.h"
#include "ai/conversation/ai_conversation_service.h"
#include "ai/model/ai_setup.h"
#include "ai/registry/flow_registry.h"
#include "ai/runtime/flow_exceptions.h"
#include "ai/runtime/flow_manager.h"
#include "ai/runtime/prompts.h"
#include "core/clock.h"
#include "support/assistant_fixture.h"
#include "support/echoed_key.h"
#include "support/event_loop_marker.h"
#include "support/fake_model_server.h"
#include "support/log_capture.h"
#include "support/temp_database.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QTest>

using namespace tarnu;
using namespace tarnu::test;

namespace {

// Key given to the connection. Tests check that it never appears in log lines or stored rows, and
// that copies the server echoes back come out as ***.
const QString kKey = QStringLiteral("sk-agent-1c2d3e4f");

// Business flow that returns at once without streaming. Its text is built from the classifier's
// subIntent parameter, so a subIntent of "create" gives an answer ending in "create", and the test
// can see which parameters reached the flow.
QCoro::Task<QString> answerWithoutStreaming(QList<LlmMessage>, OrderedJsonObject params)
{
    QString answer = QStringLiteral("已记账：") + params.value(QStringLiteral("subIntent")).toString();
    co_return answer;
}

// Business flow that interrupts: it throws FlowInterruptedException with a question, one option,
// the flow type "accounting" and a serialized FlowState whose amount is 29.9, which the test reads
// back through FlowState::fromJson. The co_return after the throw is never reached; it only makes
// the function a coroutine.
QCoro::Task<QString> askBack(QList<LlmMessage>, OrderedJsonObject)
{
    FlowState state;
    state.amount = 29.9;
    state.stage = QStringLiteral("choose_book");
    throw FlowInterruptedException(QStringLiteral("记到哪个账本？"), {QStringLiteral("日常")},
                                   QStringLiteral("accounting"), state.toJson());
    co_return QString();
}

// Business flow that fails; the test expects this exception's message to become the text of the
// run's Failed event.
QCoro::Task<QString> failFlow(QList<LlmMessage>, OrderedJsonObject)
{
    throw FlowException(QStringLiteral("LLM 调用失败: boom"));
    co_return QString();
}

// Resume strategy that records the input and state it is given, then interrupts again with no
// options. This lets the test check that resumeFlow passed both through unchanged.
class AskAgain : public ResumeStrategy
{
public:
    QCoro::Task<QString> resume(QString userInput, OrderedJsonObject state) override
    {
        seen = userInput;
        seenState = state;
        throw FlowInterruptedException(QStringLiteral("请输入序号"), {}, QStringLiteral("accounting"), state);
        co_return QString();
    }
    QString seen;
    OrderedJsonObject seenState;
};

// Resume strategy that finishes at once with a fixed prefix followed by the user input, so input
// "2" gives a text ending in " 2".
class AnswerAtOnce : public ResumeStrategy
{
public:
    QCoro::Task<QString> resume(QString userInput, OrderedJsonObject) override
    {
        QString answer = QStringLiteral("已记入 ") + userInput;
        co_return answer;
    }
};

// Gathers, in order, every event a FlowRun hands to its listener.
struct Collected
{
    QList<FlowRunEvent> events;
    // An empty list counts as not finished, so QTRY_VERIFY keeps polling until a terminal event
    // has arrived.
    bool terminal() const { return !events.isEmpty() && events.last().isTerminal(); }
    // Joins only the Chunk events. Text carried by Failed or other events is left out, so failure
    // messages are checked through events.last().text instead.
    QString text() const
    {
        QString joined;
        for (const auto &event : events) {
            if (event.kind == FlowRunEvent::Kind::Chunk)
                joined += event.text;
        }
        return joined;
    }
    // Counts Chunk events, so tests can tell a flow's answer arrived once rather than twice.
    int chunks() const
    {
        return int(std::count_if(events.cbegin(), events.cend(),
                                 [](const FlowRunEvent &e) { return e.kind == FlowRunEvent::Kind::Chunk; }));
    }
};

// The Collected must stay alive while the run can still deliver events; each test keeps it on its
// stack and polls until the run is terminal.
void collect(const std::shared_ptr<FlowRun> &run, Collected *into)
{
    run->listen([into](const FlowRunEvent &event) { into->events.append(event); });
}

// Parser for callLLM that hands back the parsed object unchanged, so the outcome shows exactly
// what was parsed.
OrderedJsonObject identity(const OrderedJsonObject &object)
{
    return object;
}

// Runs one FlowManager::callLLM and turns the result into a single string: either the parsed
// object's JSON or "FlowException: " followed by the message. callLLMEdges can then compare each
// edge case as one value; fallback, when set, is what the call may return instead of failing.
QCoro::Task<QString> callOutcome(std::optional<OrderedJsonObject> fallback)
{
    QString outcome;
    try {
        // Named first: temporaries inside a co_await expression are mishandled by GCC 12.
        QList<LlmMessage> messages{LlmMessage::user(QStringLiteral("x"))};
        QString prompt = QStringLiteral("sys");
        auto call = FlowManager::callLLM<OrderedJsonObject>(std::move(messages), identity, std::move(prompt),
                                                            std::move(fallback));
        const auto result = co_await std::move(call);
        outcome = QString::fromUtf8(result.toJson());
    } catch (const FlowException &error) {
        outcome = QStringLiteral("FlowException: ") + error.message();
    }
    co_return outcome;
}

// The system prompt is sent as the first entry of the request's messages array; this returns that
// entry's content.
QString systemPromptOf(const FakeModelServer::Request &request)
{
    return request.body.value(QStringLiteral("messages"))
        .toArray()
        .first()
        .toObject()
        .value(QStringLiteral("content"))
        .toString();
}

} // namespace

// The fixture privately supplies m_setup, m_agent, m_server and the start and stop calls used
// here.
class TestAgentService : public QObject, private AssistantFixture
{
    Q_OBJECT

    void connectSetup()
    {
        // Points a custom provider at the fake server's base URL with the test key.
        // echoedKeyNeverReachesTheLog calls it again after changing the connection options.
        ModelConfig config;
        config.id = QStringLiteral("custom_local");
        config.displayName = QStringLiteral("Local");
        config.provider = QStringLiteral("custom");
        config.baseUrl = m_server->baseUrl().toString();
        config.modelId = QStringLiteral("local-model");
        config.apiKey = kKey;
        m_setup->buildConnection(config);
    }

    // Stores one user message in a new conversation so chatWithFlow(id) has history to load. That
    // row is also the first of the two rows later tests count.
    qint64 conversationWith(const QString &text)
    {
        const qint64 id = AIConversationService::createConversation(QStringLiteral("新对话"));
        AIConversationService::saveChatMessages(id, {LlmMessage::user(text)}, 1);
        return id;
    }

private slots:
    void init()
    {
        // The server must exist before connectSetup reads its base URL, so it is created after the
        // fixture starts and before the connection is built.
        startAssistant({.agent = true, .flowRegistry = true});
        // Its own connection: named, with the model's text in the log.
        m_server = std::make_unique<FakeModelServer>();
        // Chunk previews are on by default, which the log checks in the following tests rely on.
        m_setup->setConnectionOptions({.idleTimeoutMs = 5000, .logModelText = true});
        connectSetup();
    }
    void cleanup() { stopAssistant(); }

    // Direct path: classification says chat, then one streamed answer. Exactly two requests go
    // out: a JSON-mode call with the classifier prompt and a streaming call with the chat prompt.
    // The final messages are the stored user message plus the answer. The summary log line counts
    // 2 chunks and a length of 3, since the first delta has two characters and the second has one.
    void chatStreamsThroughTheDirectPath()
    {
        m_server->enqueue({FakeModelServer::classification(QStringLiteral("chat")),
                           FakeModelServer::sse({QStringLiteral("你好"), QStringLiteral("！")}, 5)});
        const qint64 id = conversationWith(QStringLiteral("在吗"));
        Collected got;
        LogCapture log;
        collect(m_agent->chatWithFlow(id), &got);
        QTRY_VERIFY(got.terminal());
        QCOMPARE(got.text(), QStringLiteral("你好！"));
        QCOMPARE(int(got.events.last().kind), int(FlowRunEvent::Kind::Finished));
        const auto final = got.events.last().finalMessages;
        QCOMPARE(final.size(), 2);
        QCOMPARE(final.last(), LlmMessage::model(QStringLiteral("你好！")));

        QCOMPARE(m_server->requests().size(), 2);
        const auto &classify = m_server->requests().at(0);
        QCOMPARE(
            classify.body.value(QStringLiteral("response_format")).toObject().value(QStringLiteral("type")).toString(),
            QStringLiteral("json_object"));
        QCOMPARE(systemPromptOf(classify), Prompts::classifier());
        const auto &answer = m_server->requests().at(1);
        QVERIFY(answer.body.value(QStringLiteral("stream")).toBool());
        QCOMPARE(systemPromptOf(answer), Prompts::chat());
        QVERIFY(log.contains(QStringLiteral("[AIAgentService] 意图分类结果: chat")));
        QVERIFY(log.contains(QStringLiteral("[AIAgentService] chat chunk#1: \"你好\"")));
        QVERIFY(log.contains(QStringLiteral("[AIAgentService] chat 流式完成，共 2 个chunk，总长度 3")));
        // No log line, not even a chunk preview, holds the key.
        for (const auto &line : log.lines())
            QVERIFY2(!line.contains(kKey), qPrintable(line));
    }

    // A non-chat first classification sends the request into the business-flow path. There a
    // second classification picks chat and the chat flow streams the answer, so three requests go
    // out and the two deltas arrive as two chunks.
    void routerFlowAnswersChatThroughTheChatFlow()
    {
        m_server->enqueue({FakeModelServer::classification(QStringLiteral("note")),
                           FakeModelServer::classification(QStringLiteral("chat")),
                           FakeModelServer::sse({QStringLiteral("这是"), QStringLiteral("回答")})});
        Collected got;
        LogCapture log;
        collect(m_agent->chatWithFlowFromMessages({LlmMessage::user(QStringLiteral("随便聊聊"))}), &got);
        QTRY_VERIFY(got.terminal());
        QCOMPARE(m_server->requests().size(), 3);
        QCOMPARE(got.text(), QStringLiteral("这是回答"));
        QCOMPARE(got.chunks(), 2);
        QCOMPARE(got.events.last().finalMessages.last().text(), QStringLiteral("这是回答"));
        QVERIFY(log.contains(QStringLiteral("[AIAgentService] _executeBusinessFlow: 开始执行 Flow")));
        QVERIFY(log.contains(QStringLiteral("[TarnuFlows] runChatFlow chunk#2: \"回答\"")));
    }

    // An intent the agent does not know takes the same three-request route through the router flow
    // as a non-chat intent does.
    void unknownIntentRunsTheRouterFlow()
    {
        m_server->enqueue({FakeModelServer::classification(QStringLiteral("weather")),
                           FakeModelServer::classification(QStringLiteral("weather")),
                           FakeModelServer::sse({QStringLiteral("晴")})});
        Collected got;
        collect(m_agent->chatWithFlowFromMessages({LlmMessage::user(QStringLiteral("天气"))}), &got);
        QTRY_VERIFY(got.terminal());
        QCOMPARE(m_server->requests().size(), 3);
        QCOMPARE(got.text(), QStringLiteral("晴"));
    }

    // A classification reply that is plain text rather than JSON makes callLLM log its fallback
    // line and use the fallback intent chat. The answer then takes the direct path with two
    // requests.
    void classificationThatIsNotJsonTakesTheDirectPath()
    {
        m_server->enqueue(
            {FakeModelServer::json(QStringLiteral("好的，这是聊天")), FakeModelServer::sse({QStringLiteral("嗯")})});
        Collected got;
        LogCapture log;
        collect(m_agent->chatWithFlowFromMessages({LlmMessage::user(QStringLiteral("hi"))}), &got);
        QTRY_VERIFY(got.terminal());
        QCOMPARE(m_server->requests().size(), 2);
        QCOMPARE(got.text(), QStringLiteral("嗯"));
        const auto lines = log.lines();
        const auto failed = std::find_if(lines.cbegin(), lines.cend(), [](const QString &l) {
            return l.startsWith(QStringLiteral("[FlowManager] LLM 调用失败，使用 fallback: "));
        });
        const auto result =
            std::find(lines.cbegin(), lines.cend(), QStringLiteral("[AIAgentService] 意图分类结果: chat"));
        QVERIFY(failed != lines.cend());
        QVERIFY(result != lines.cend());
        // Iterators into the same list compare by position, so this checks that the fallback line
        // was logged before the classification result.
        QVERIFY(failed < result);
    }

    // A business flow's returned text becomes exactly one chunk and also the final message. The
    // second classification carries subIntent "create", which the flow echoes in its answer.
    void businessFlowTextArrivesOnce()
    {
        BusinessFlows flows;
        flows[IntentName::accounting] = answerWithoutStreaming;
        m_agent->setBusinessFlows(flows);
        m_server->enqueue({FakeModelServer::classification(QStringLiteral("accounting")),
                           FakeModelServer::classification(QStringLiteral("accounting"),
                                                           {{QStringLiteral("subIntent"), QStringLiteral("create")}})});
        Collected got;
        collect(m_agent->chatWithFlowFromMessages({LlmMessage::user(QStringLiteral("咖啡29.9元"))}), &got);
        QTRY_VERIFY(got.terminal());
        QCOMPARE(got.chunks(), 1);
        QCOMPARE(got.text(), QStringLiteral("已记账：create"));
        QCOMPARE(got.events.last().finalMessages.last().text(), QStringLiteral("已记账：create"));
    }

    // Two cases: an interrupting flow ends the run with a single Interrupted event and no chunk,
    // and a failing flow ends it Failed with the exception message as text. Both flows are
    // installed at once, and the second run is sent to the failing one by the note
    // classifications.
    void businessFlowQuestionEndsTheRun()
    {
        BusinessFlows flows;
        flows[IntentName::accounting] = askBack;
        flows[IntentName::note] = failFlow;
        m_agent->setBusinessFlows(flows);
        m_server->enqueue({FakeModelServer::classification(QStringLiteral("accounting")),
                           FakeModelServer::classification(QStringLiteral("accounting"))});
        Collected got;
        collect(m_agent->chatWithFlowFromMessages({LlmMessage::user(QStringLiteral("咖啡29.9元"))}), &got);
        QTRY_VERIFY(got.terminal());
        // Only one event: on a first run the question is not also streamed as a chunk, unlike on
        // resumption below.
        QCOMPARE(got.events.size(), 1);
        const auto &interrupt = got.events.first().interrupt;
        QCOMPARE(int(got.events.first().kind), int(FlowRunEvent::Kind::Interrupted));
        QCOMPARE(interrupt.message, QStringLiteral("记到哪个账本？"));
        QCOMPARE(interrupt.flowType, QStringLiteral("accounting"));
        QCOMPARE(FlowState::fromJson(interrupt.state).amount, 29.9);

        m_server->enqueue({FakeModelServer::classification(QStringLiteral("note")),
                           FakeModelServer::classification(QStringLiteral("note"))});
        Collected failed;
        collect(m_agent->chatWithFlowFromMessages({LlmMessage::user(QStringLiteral("写笔记"))}), &failed);
        QTRY_VERIFY(failed.terminal());
        QCOMPARE(int(failed.events.last().kind), int(FlowRunEvent::Kind::Failed));
        QCOMPARE(failed.events.last().text, QStringLiteral("LLM 调用失败: boom"));
    }

    // Resuming a flow registered for "accounting": resumeFlow gets the messages, the interrupt
    // record (message, flow type, state) and the new input. A strategy that asks again yields its
    // question as a Chunk followed by an Interrupted event, two events in all. The strategy saw
    // the input and the state unchanged, and the server received nothing.
    void resumptionThatAsksAgainEndsInterrupted()
    {
        auto strategy = std::make_shared<AskAgain>();
        FlowRegistry::instance().registerStrategy(QStringLiteral("accounting"), strategy);
        FlowState state;
        state.amount = 12;
        state.stage = QStringLiteral("choose_book");
        Collected got;
        collect(m_agent->resumeFlow({LlmMessage::user(QStringLiteral("第三个"))},
                                    {QStringLiteral("q"), QStringLiteral("accounting"), state.toJson()},
                                    QStringLiteral("第三个")),
                &got);
        QTRY_VERIFY(got.terminal());
        QCOMPARE(got.events.size(), 2);
        QCOMPARE(int(got.events.at(0).kind), int(FlowRunEvent::Kind::Chunk));
        QCOMPARE(got.events.at(0).text, QStringLiteral("请输入序号"));
        QCOMPARE(int(got.events.at(1).kind), int(FlowRunEvent::Kind::Interrupted));
        QCOMPARE(strategy->seen, QStringLiteral("第三个"));
        QCOMPARE(strategy->seenState, state.toJson());
        QCOMPARE(m_server->requests().size(), 0); // no classification
    }

    // A strategy that answers yields its text, and the final messages are the input plus the
    // answer, two in all. Resuming a flow type with no registered strategy still delivers the
    // unknown-type message as chunk text.
    void resumptionAnswers()
    {
        FlowRegistry::instance().registerStrategy(QStringLiteral("note"), std::make_shared<AnswerAtOnce>());
        Collected got;
        collect(m_agent->resumeFlow({LlmMessage::user(QStringLiteral("2"))},
                                    {QStringLiteral("q"), QStringLiteral("note"), {}}, QStringLiteral("2")),
                &got);
        QTRY_VERIFY(got.terminal());
        QCOMPARE(got.text(), QStringLiteral("已记入 2"));
        QCOMPARE(got.events.last().finalMessages.size(), 2);

        Collected unknown;
        collect(
            m_agent->resumeFlow({}, {QStringLiteral("q"), QStringLiteral("training_plan"), {}}, QStringLiteral("x")),
            &unknown);
        QTRY_VERIFY(unknown.terminal());
        QCOMPARE(unknown.text(), QStringLiteral("未知的流程类型：training_plan"));
    }

    // Events produced before anyone listens are kept for the listener and handed over later from
    // the event loop, not during listen(). That is why the list is empty right after collect and
    // holds a chunk plus the terminal event afterwards.
    void eventsWaitForTheConsumerAndComeFromTheEventLoop()
    {
        FlowRegistry::instance().registerStrategy(QStringLiteral("note"), std::make_shared<AnswerAtOnce>());
        const auto run =
            m_agent->resumeFlow({}, {QStringLiteral("q"), QStringLiteral("note"), {}}, QStringLiteral("1"));
        // The run has ended before anyone listens.
        QTRY_VERIFY(run->isEnded());
        Collected got;
        collect(run, &got);
        QVERIFY(got.events.isEmpty()); // not inside listen()
        QTRY_VERIFY(got.terminal());
        QCOMPARE(got.events.size(), 2);
    }

    // Cancelling straight after chatWithFlow, before the history has loaded, ends the run with no
    // events delivered and no request made. waitForQueuedEvents(3) lets queued work run first, so
    // a late event or request would still be caught.
    void cancelBeforeTheHistoryLoadedMakesNoRequest()
    {
        m_server->enqueue(FakeModelServer::classification(QStringLiteral("chat")));
        const qint64 id = conversationWith(QStringLiteral("hi"));
        Collected got;
        const auto run = m_agent->chatWithFlow(id);
        collect(run, &got);
        m_agent->cancelCurrentChat();
        QTRY_VERIFY(run->isEnded());
        QVERIFY(tarnu::test::waitForQueuedEvents(3));
        QVERIFY(got.events.isEmpty());
        QCOMPARE(m_server->requests().size(), 0);
    }

    // An HTTP 429 on the direct stream ends the run Failed, with the status code and the server's
    // message in the text, and logs the stream-failure line.
    void directReplyFailureEndsWithTheError()
    {
        m_server->enqueue({FakeModelServer::classification(QStringLiteral("chat")),
                           FakeModelServer::status(429, R"({"error":{"message":"slow down"}})")});
        Collected got;
        LogCapture log;
        collect(m_agent->chatWithFlowFromMessages({LlmMessage::user(QStringLiteral("hi"))}), &got);
        QTRY_VERIFY(got.terminal());
        QCOMPARE(int(got.events.last().kind), int(FlowRunEvent::Kind::Failed));
        QCOMPARE(got.events.last().text, QStringLiteral("模型服务返回错误（HTTP 429）：slow down"));
        QVERIFY(log.contains(QStringLiteral("[AIAgentService] chat 流式异常: ")));
    }

    // A failure inside the chat flow does not fail the run: it finishes with an apology as chunk
    // text, and the key quoted in the 401 body is masked as ***.
    void chatFlowFailureAnswersWithTheApology()
    {
        m_server->enqueue({FakeModelServer::classification(QStringLiteral("note")),
                           FakeModelServer::classification(QStringLiteral("chat")),
                           FakeModelServer::status(401, "Incorrect API key provided: " + kKey.toUtf8())});
        Collected got;
        collect(m_agent->chatWithFlowFromMessages({LlmMessage::user(QStringLiteral("hi"))}), &got);
        QTRY_VERIFY(got.terminal());
        QCOMPARE(int(got.events.last().kind), int(FlowRunEvent::Kind::Finished));
        QCOMPARE(
            got.text(),
            QStringLiteral("抱歉，聊天服务暂时不可用：模型服务返回错误（HTTP 401）：Incorrect API key provided: ***"));
    }

    void emptyDirectReplyFinishesWithAnEmptyAnswer()
    {
        // One empty text delta: an answer of no text.
        m_server->enqueue({FakeModelServer::classification(QStringLiteral("chat")), FakeModelServer::sse({QString()})});
        Collected got;
        collect(m_agent->chatWithFlowFromMessages({LlmMessage::user(QStringLiteral("hi"))}), &got);
        QTRY_VERIFY(got.terminal());
        // An empty delta yields no Chunk event, so the only event is Finished, whose last message
        // is a model message with empty text.
        QCOMPARE(got.events.size(), 1);
        QCOMPARE(got.events.last().finalMessages.last(), LlmMessage::model(QString()));
    }

    // A stream that ends without a single text delta carries no answer: an error, not
    // an empty success.
    void directReplyWithoutAnAnswerEndsWithTheError()
    {
        // sse({}) sends a stream with no delta at all, unlike the single empty delta above.
        m_server->enqueue({FakeModelServer::classification(QStringLiteral("chat")), FakeModelServer::sse({})});
        Collected got;
        collect(m_agent->chatWithFlowFromMessages({LlmMessage::user(QStringLiteral("hi"))}), &got);
        QTRY_VERIFY(got.terminal());
        QCOMPARE(int(got.events.last().kind), int(FlowRunEvent::Kind::Failed));
        QCOMPARE(got.events.last().text, QStringLiteral("模型服务的回复中没有回答"));
    }

    // Of 25 chunks, previews are logged only for chunks 1, 2, 3, 10 and 20. chunkPreview shortens
    // text to 30 characters, so 40 x's become 30.
    void chunkLogLines()
    {
        QStringList chunks;
        for (int i = 1; i <= 25; ++i)
            chunks.append(QStringLiteral("c%1").arg(i));
        m_server->enqueue({FakeModelServer::classification(QStringLiteral("chat")), FakeModelServer::sse(chunks)});
        Collected got;
        LogCapture log;
        collect(m_agent->chatWithFlowFromMessages({LlmMessage::user(QStringLiteral("hi"))}), &got);
        QTRY_VERIFY(got.terminal());
        QStringList logged;
        for (const auto &line : log.lines()) {
            if (line.startsWith(QStringLiteral("[AIAgentService] chat chunk#")))
                logged.append(line.section(QLatin1Char('#'), 1).section(QLatin1Char(':'), 0, 0));
        }
        QCOMPARE(logged, (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                      QStringLiteral("10"), QStringLiteral("20")}));
        QCOMPARE(chunkPreview(QString(40, QLatin1Char('x'))), QString(30, QLatin1Char('x')));
    }

    // A server that echoes the key into the answer never gets it into the log: chunk
    // previews are off unless asked for, and pass through the key scrub when on.
    void echoedKeyNeverReachesTheLog_data()
    {
        QTest::addColumn<bool>("logModelText");
        QTest::addColumn<QString>("intent");
        QTest::addColumn<QString>("previewTag");
        const QString direct = QStringLiteral("[AIAgentService] chat chunk#1: ");
        const QString chatFlow = QStringLiteral("[TarnuFlows] runChatFlow chunk#1: ");
        QTest::newRow("direct-previews-on") << true << QStringLiteral("chat") << direct;
        QTest::newRow("direct-previews-off") << false << QStringLiteral("chat") << direct;
        // The note intent sends the answer through the chat flow, whose previews carry their own
        // log tag.
        QTest::newRow("chat-flow-previews-on") << true << QStringLiteral("note") << chatFlow;
        QTest::newRow("chat-flow-previews-off") << false << QStringLiteral("note") << chatFlow;
    }
    // Whatever logModelText is set to, the answer reaches the consumer with the key masked. The
    // preview line appears only when previews are on, and then only in its masked form.
    void echoedKeyNeverReachesTheLog()
    {
        QFETCH(bool, logModelText);
        QFETCH(QString, intent);
        QFETCH(QString, previewTag);
        m_setup->setConnectionOptions({.idleTimeoutMs = 5000, .logModelText = logModelText});
        connectSetup();
        const QString echoed = QStringLiteral("密钥 ") + kKey;
        QList<FakeModelServer::Reply> replies{FakeModelServer::classification(intent)};
        // A non-chat first intent needs the second classification that the router flow makes
        // before the chat flow answers.
        if (intent != QLatin1String("chat"))
            replies.append(FakeModelServer::classification(QStringLiteral("chat")));
        replies.append(FakeModelServer::sse({echoed, QStringLiteral("完")}));
        m_server->enqueue(replies);
        Collected got;
        LogCapture log;
        collect(m_agent->chatWithFlowFromMessages({LlmMessage::user(QStringLiteral("复述密钥"))}), &got);
        QTRY_VERIFY(got.terminal());
        QCOMPARE(got.text(), QStringLiteral("密钥 ***完"));
        QCOMPARE(log.contains(previewTag + QStringLiteral("\"密钥 ***\"")), logModelText);
        QCOMPARE(log.contains(previewTag), logModelText);
        for (const auto &line : log.lines())
            QVERIFY2(!line.contains(kKey), qPrintable(line));
    }

    // What the chat stores of an answer that echoes the key (in any case, or split by
    // zero-width characters) holds it nowhere: not in the text, not in the message JSON.
    void echoedKeyIsNeverStored_data()
    {
        QTest::addColumn<QString>("intent");
        QTest::addColumn<QString>("variant");
        // Two intents times thirteen variants give 26 rows, covering both the direct path and the
        // chat flow for every disguise.
        for (const QString &intent : {QStringLiteral("chat"), QStringLiteral("note")}) {
            for (const QString &variant :
                 {QStringLiteral("exact"), QStringLiteral("lower"), QStringLiteral("upper"), QStringLiteral("zw-0"),
                  QStringLiteral("zw-all"), QStringLiteral("sep-00AD"), QStringLiteral("sep-180E"),
                  QStringLiteral("sep-2063"), QStringLiteral("sep-034F"), QStringLiteral("invisible-all"),
                  QStringLiteral("fullwidth"), QStringLiteral("percent"), QStringLiteral("disguised")})
                QTest::newRow(qPrintable(intent + QLatin1Char('-') + variant)) << intent << variant;
        }
    }
    // The echoed answer is built by echoedKey from the real key in the given variant. The check
    // covers the streamed text, both stored columns of both rows (the user message and the saved
    // answer) and every log line, using holdsKey rather than a plain substring test.
    void echoedKeyIsNeverStored()
    {
        QFETCH(QString, intent);
        QFETCH(QString, variant);
        QList<FakeModelServer::Reply> replies{FakeModelServer::classification(intent)};
        if (intent != QLatin1String("chat"))
            replies.append(FakeModelServer::classification(QStringLiteral("chat")));
        replies.append(FakeModelServer::echoKeyStream(
            [variant](const QString &key) { return QStringLiteral("你的密钥是 ") + echoedKey(variant, key); }, 2));
        m_server->enqueue(replies);
        const qint64 id = conversationWith(QStringLiteral("复述密钥"));
        Collected got;
        LogCapture log;
        collect(m_agent->chatWithFlow(id), &got);
        QTRY_VERIFY(got.terminal());
        QCOMPARE(int(got.events.last().kind), int(FlowRunEvent::Kind::Finished));
        // Stored as the chat screen stores an answer.
        AIConversationService::saveChatMessages(id, {got.events.last().finalMessages.last()}, 1);

        const SqlRows rows = DatabaseHelper::database().rawQuery(
            QStringLiteral("SELECT role, content, message_json FROM ai_messages WHERE conversation_id = ? ORDER BY id"),
            {id});
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.last().value(QStringLiteral("content")).toString(), QStringLiteral("你的密钥是 ***"));
        for (const SqlRow &row : rows) {
            for (const QString &column : {QStringLiteral("content"), QStringLiteral("message_json")})
                QVERIFY2(!holdsKey(row.value(column).toString(), kKey), qPrintable(row.value(column).toString()));
        }
        QCOMPARE(got.text(), QStringLiteral("你的密钥是 ***"));
        for (const auto &line : log.lines())
            QVERIFY2(!holdsKey(line, kKey), qPrintable(line));
    }

    // A placeholder key (what a local server is given) is no secret: the answer is
    // shown and stored as it came, however often its text holds the placeholder.
    void placeholderKeyChangesNothingStored_data()
    {
        QTest::addColumn<QString>("key");
        // Six placeholder keys, each of which also appears as plain text in the answer below.
        for (const char *key : {"1", "x", "none", "EMPTY", "ollama", "sk-1234"})
            QTest::newRow(key) << QString::fromLatin1(key);
    }
    // Rebuilds the connection with the placeholder key and streams an answer containing every
    // placeholder. The key is still sent as the Bearer header, and the streamed text, stored
    // content and stored message JSON all keep the answer unchanged.
    void placeholderKeyChangesNothingStored()
    {
        QFETCH(QString, key);
        ModelConfig config = m_setup->connection()->config();
        config.apiKey = key;
        m_setup->buildConnection(config);
        const QString answer = QStringLiteral(
            "已记 12.5 元，共 1234.56 元。Export to Excel, nonetheless: NONE is EMPTY; ollama, sk-1234.");
        QStringList pieces;
        // Two-character pieces split words across chunks, e.g. "abcde" becomes "ab", "cd", "e", so
        // matching cannot rely on chunk boundaries.
        for (qsizetype at = 0; at < answer.size(); at += 2)
            pieces << answer.mid(at, 2);
        m_server->enqueue({FakeModelServer::classification(QStringLiteral("chat")), FakeModelServer::sse(pieces)});
        const qint64 id = conversationWith(QStringLiteral("记一笔"));
        Collected got;
        collect(m_agent->chatWithFlow(id), &got);
        QTRY_VERIFY(got.terminal());
        QCOMPARE(int(got.events.last().kind), int(FlowRunEvent::Kind::Finished));
        QCOMPARE(m_server->requests().at(0).headers.value("authorization"), "Bearer " + key.toUtf8());
        QCOMPARE(got.text(), answer);
        AIConversationService::saveChatMessages(id, {got.events.last().finalMessages.last()}, 1);
        const SqlRows rows = DatabaseHelper::database().rawQuery(
            QStringLiteral("SELECT content, message_json FROM ai_messages WHERE conversation_id = ? ORDER BY id"),
            {id});
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.last().value(QStringLiteral("content")).toString(), answer);
        QVERIFY2(rows.last().value(QStringLiteral("message_json")).toString().contains(answer),
                 qPrintable(rows.last().value(QStringLiteral("message_json")).toString()));
    }

    // Edge cases of callLLM. An empty reply gives the fallback without a FlowManager log line, or
    // an empty-content FlowException when there is no fallback. A JSON array fails to parse, and
    // an object comes back re-serialized exactly as sent.
    void callLLMEdges()
    {
        const OrderedJsonObject fallback{{QStringLiteral("intent"), QStringLiteral("chat")}};
        // Empty reply: the fallback, no log line.
        m_server->enqueue(FakeModelServer::json(QString()));
        {
            LogCapture log;
            QCOMPARE(QCoro::waitFor(callOutcome(fallback)), QStringLiteral("{\"intent\":\"chat\"}"));
            QVERIFY(!log.contains(QStringLiteral("[FlowManager]")));
        }
        m_server->enqueue(FakeModelServer::json(QString()));
        QCOMPARE(QCoro::waitFor(callOutcome(std::nullopt)),
                 QStringLiteral("FlowException: LLM 调用失败: LLM 返回空内容"));
        m_server->enqueue(FakeModelServer::json(QStringLiteral("[1,2]")));
        QVERIFY(QCoro::waitFor(callOutcome(std::nullopt)).startsWith(QStringLiteral("FlowException: LLM 调用失败: ")));
        m_server->enqueue(FakeModelServer::json(QStringLiteral("{\"n\":1.0}")));
        QCOMPARE(QCoro::waitFor(callOutcome(std::nullopt)), QStringLiteral("{\"n\":1.0}"));

        // No current configuration: no request at all.
        AISetup empty;
        // With an empty AISetup installed there is no current connection: the fallback is returned
        // or an uninitialized-engine FlowException is thrown, and the server's request count stays
        // the same.
        AISetup::setInstance(&empty);
        const int before = int(m_server->requests().size());
        QCOMPARE(QCoro::waitFor(callOutcome(fallback)), QStringLiteral("{\"intent\":\"chat\"}"));
        QCOMPARE(QCoro::waitFor(callOutcome(std::nullopt)), QStringLiteral("FlowException: AI 引擎尚未初始化"));
        QCOMPARE(int(m_server->requests().size()), before);
        AISetup::setInstance(m_setup.get());
    }

    // Calling ensureFlowsRegistered twice defines the flows only once. A new service that
    // registers while an empty AISetup is installed throws FlowException, and the fixture's setup
    // is reinstalled afterwards.
    void flowsAreDefinedOnce()
    {
        QVERIFY(!m_agent->flowsRegistered());
        m_agent->ensureFlowsRegistered();
        m_agent->ensureFlowsRegistered();
        QCOMPARE(m_agent->flowDefinitions(), 1);
        AISetup empty;
        AISetup::setInstance(&empty);
        AIAgentService fresh;
        QVERIFY_THROWS_EXCEPTION(FlowException, fresh.registerFlows());
        AISetup::setInstance(m_setup.get());
    }
};

QTEST_GUILESS_MAIN(TestAgentService)
#include "tst_agent_service.moc"
