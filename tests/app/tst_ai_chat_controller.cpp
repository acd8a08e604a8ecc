/*
 * Tests for AIChatController driven against a FakeModelServer. The server's replies are scripted
 * per request: a classification first, then an SSE answer stream. The tests also cover the bubble
 * model, chat time formatting and the markdown helpers. Before each controller test, init builds a
 * named connection, wires the accounting intent to a flow that asks a question, and installs a
 * fresh FlowRegistry and TextCatalogue. cleanup then tears these down in reverse. stored() reads
 * back what the conversation service saved, with turn ids, so each test can check the store
 * alongside the bubbles. main runs both test classes under one QGuiApplication.
 */
#include "ai/agent/ai_agent_service.h"
#include "ai/conversation/ai_conversation_service.h"
#include "ai/model/ai_setup.h"
#include "ai/model/api_key_protector.h"
#include "ai/registry/flow_registry.h"
#include "ai/runtime/flow_exceptions.h"
#include "app/pages/ai_chat/ai_chat_controller.h"
#include "app/pages/ai_chat/chat_answer_blocks.h"
#include "app/pages/ai_chat/chat_markdown.h"
#include "core/clock.h"
#include "database/dao/note_dao.h"
#include "infrastructure/async/read_thread.h"
#include "support/assistant_fixture.h"
#include "support/echoed_key.h"
#include "support/event_loop_marker.h"
#include "support/fake_model_server.h"
#include "support/temp_database.h"
#include "ui/l10n/language_controller.h"
#include "ui/l10n/language_service.h"
#include "ui/l10n/text_catalogue.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QCoroTask>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>

using namespace tarnu;
using test::FakeModelServer;

namespace {

// 2026-03-12 15:00 in Shanghai.
const QDateTime base(QDate(2026, 3, 12), QTime(15, 0));

// The flow always throws, which surfaces its question, the accounting intent and a resume state of
// step amount. The co_return after the throw never runs, but a function is a coroutine only if it
// contains a co_ keyword, so it must stay.
QCoro::Task<QString> askingFlow(QList<LlmMessage>, OrderedJsonObject)
{
    OrderedJsonObject state{{QStringLiteral("step"), QStringLiteral("amount")}};
    throw FlowInterruptedException(QStringLiteral("请问金额是多少？"), {}, QStringLiteral("accounting"), state);
    co_return QString();
}

// Stands in for the accounting flow's resume step. It records every user input it gets and answers
// with a prefix plus that input, so tests can see both that the reply reached it and what it
// returned.
class ReplyStrategy : public ResumeStrategy
{
public:
    QStringList inputs;
    QCoro::Task<QString> resume(QString userInput, OrderedJsonObject) override
    {
        inputs << userInput;
        co_return QStringLiteral("已记账：") + userInput;
    }
};

// One stored message reduced to role, text and turn id. The defaulted == lets QCOMPARE match whole
// lists, and the QDebug operator below prints a mismatch.
struct Stored
{
    QString role;
    QString text;
    qint64 turn;
    bool operator==(const Stored &) const = default;
};

// Lists the rows in the order getChatMessagesWithTurns returns them. In regenerationAddsAVersion
// that order puts a regenerated answer inside its own turn, not at the end.
QList<Stored> stored(qint64 conversationId)
{
    QList<Stored> result;
    for (const auto &entry : AIConversationService::getChatMessagesWithTurns(conversationId))
        result.append({entry.message.role(), entry.message.text(), entry.turnId});
    return result;
}

// What the bubble shows of an answer: its blocks as the screen renders them, as text.
QString shownText(const QString &markdown)
{
    // Each block's HTML goes through QTextDocument, so character references resolve and markup
    // drops just as they do on screen. That lets the key tests check what a reader would actually
    // see.
    ChatAnswerBlocks blocks;
    blocks.setMarkdown(markdown);
    QStringList texts;
    for (int row = 0; row < blocks.rowCount(); ++row) {
        QTextDocument document;
        document.setHtml(blocks.index(row).data(ChatAnswerBlocks::HtmlRole).toString());
        texts << document.toPlainText();
    }
    return texts.join(QLatin1Char('\n'));
}

// Uses the list's own message order, oldest first, which differs from the view's rows, where row 0
// is the newest bubble.
QStringList bubbleTexts(const ChatMessageListModel &model)
{
    QStringList texts;
    for (const auto &message : model.messages())
        texts << message.displayText();
    return texts;
}

} // namespace

// Lets QCOMPARE print Stored values when two lists differ.
QDebug operator<<(QDebug debug, const Stored &entry)
{
    return debug << entry.role << entry.text << entry.turn;
}

// The fixture, inherited privately, supplies m_server, m_setup and m_agent, along with
// startAssistant and stopAssistant.
class TestAIChatController : public QObject, private test::AssistantFixture
{
    Q_OBJECT

    std::unique_ptr<LanguageController> m_language;
    // Installed as the TextCatalogue instance for the length of one test, and cleared in cleanup
    // before it is destroyed.
    std::unique_ptr<TextCatalogue> m_catalogue;
    std::unique_ptr<AIChatController> m_chat;
    // Both testers watch the chat's models from init onward. Any inconsistent insert, remove or
    // reset signal fails the current test.
    std::unique_ptr<QAbstractItemModelTester> m_bubbleTester;
    std::unique_ptr<QAbstractItemModelTester> m_listTester;
    // Shared with FlowRegistry, which holds a second reference, so the test can read inputs after
    // the flow has used the strategy.
    std::shared_ptr<ReplyStrategy> m_strategy;

    AIChatController &chat() { return *m_chat; }
    ChatMessageListModel &bubbles() { return *m_chat->messages(); }

    // One chat exchange: the classification, then the streamed answer.
    void scriptChat(const QStringList &chunks, int delayMs = 0)
    {
        // Every chat exchange makes two requests: the intent classification, answered with chat,
        // and then the streamed answer. delayMs spaces the chunks, giving tests time to stop or
        // switch in the middle of a stream.
        m_server->enqueue(
            {FakeModelServer::classification(QStringLiteral("chat")), FakeModelServer::sse(chunks, delayMs)});
    }
    void exchange(const QString &text, const QStringList &chunks)
    {
        scriptChat(chunks);
        QVERIFY(chat().sendMessage(text));
        // QTRY_VERIFY polls while the event loop runs, up to its default time-out of five seconds.
        // The stream therefore finishes inside this call.
        QTRY_VERIFY(!chat().isLoading());
    }

private slots:
    void init()
    {
        // The fixed key protector and the agent are started here, before the connection below is
        // built from them.
        startAssistant({.fixedKeyProtector = true, .agent = true});
        // Its own connection: named, with a short idle time-out.
        m_server = std::make_unique<FakeModelServer>();
        ModelConfig config;
        config.id = QStringLiteral("custom_local");
        config.displayName = QStringLiteral("Local");
        config.provider = QStringLiteral("custom");
        config.baseUrl = m_server->baseUrl().toString();
        config.modelId = QStringLiteral("local-model");
        config.apiKey = QStringLiteral("sk-test");
        // The idle time-out of 3000 ms is set first, then the connection is built from the config.
        m_setup->setConnectionOptions({.idleTimeoutMs = 3000});
        m_setup->buildConnection(config);
        BusinessFlows flows;
        // Only the accounting intent is replaced, by askingFlow. registerFlows is called after
        // setBusinessFlows so the agent registers this map.
        flows[IntentName::accounting] = &askingFlow;
        m_agent->setBusinessFlows(flows);
        m_agent->registerFlows();
        // A new registry in every test means a strategy registered in one test cannot answer in
        // the next.
        FlowRegistry::setInstance(std::make_unique<FlowRegistry>());
        m_strategy = std::make_shared<ReplyStrategy>();
        FlowRegistry::instance().registerStrategy(QStringLiteral("accounting"), m_strategy);
        m_language = std::make_unique<LanguageController>(LanguageService());
        m_catalogue = std::make_unique<TextCatalogue>(m_language.get());
        TextCatalogue::setInstance(m_catalogue.get());
        m_chat = std::make_unique<AIChatController>(nullptr);
        // The testers are attached before initConversations, so the first load of the conversation
        // list is checked too.
        m_bubbleTester = std::make_unique<QAbstractItemModelTester>(
            m_chat->messages(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        m_listTester = std::make_unique<QAbstractItemModelTester>(
            m_chat->conversations(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        m_chat->initConversations();
    }
    void cleanup()
    {
        // The testers go first, while the models they watch still exist. The catalogue instance is
        // cleared before its object is freed, and the assistant stops last, after everything that
        // uses it.
        m_bubbleTester.reset();
        m_listTester.reset();
        m_chat.reset();
        TextCatalogue::setInstance(nullptr);
        m_catalogue.reset();
        m_language.reset();
        FlowRegistry::setInstance(nullptr);
        stopAssistant();
    }

    // The first message creates the conversation (named, then renamed after the
    // message); user message and answer share turn 1, the next exchange takes turn 2.
    void exchangesStoreUnderTheirTurns()
    {
        // Conversations load before the first message, and the list starts empty because each test
        // has its own database.
        QVERIFY(!chat().isLoadingConversations());
        QCOMPARE(chat().conversations()->rowCount(), 0);
        // A message of spaces only is refused and starts nothing.
        QVERIFY(!chat().sendMessage(QStringLiteral("   ")));
        scriptChat({QStringLiteral("你"), QStringLiteral("好！")});
        chat().setInputText(QStringLiteral("你好"));
        // Sending clears the input box and trims the text, so the stored and shown text is 你好,
        // without the spaces.
        QVERIFY(chat().sendMessage(QStringLiteral("  你好 ")));
        // A second press before the answer takes nothing.
        QVERIFY(!chat().sendMessage(QStringLiteral("你好")));
        QVERIFY(chat().isLoading());
        // The placeholder answer bubble is empty while the stream has not yet begun.
        QCOMPARE(chat().inputText(), QString());
        QCOMPARE(bubbleTexts(bubbles()), QStringList({QStringLiteral("你好"), QString()}));
        // In the view's rows, index 0 is the newest bubble, which is the empty answer showing the
        // typing state.
        QVERIFY(bubbles().data(bubbles().index(0), ChatMessageListModel::TypingRole).toBool());
        // The conversation is created and named from the first message at send time, before the
        // answer arrives.
        const qint64 id = chat().currentConversationId();
        QVERIFY(id > 0);
        QCOMPARE(chat().conversations()->rowCount(), 1);
        QCOMPARE(chat().currentConversationName(), QStringLiteral("你好"));
        QCOMPARE(chat().title(), QStringLiteral("你好"));
        QTRY_VERIFY(!chat().isLoading());
        QCOMPARE(bubbleTexts(bubbles()), QStringList({QStringLiteral("你好"), QStringLiteral("你好！")}));
        QVERIFY(bubbles().data(bubbles().index(0), ChatMessageListModel::ShowActionsRole).toBool());
        QCOMPARE(stored(id), QList<Stored>({{QStringLiteral("user"), QStringLiteral("你好"), 1},
                                            {QStringLiteral("model"), QStringLiteral("你好！"), 1}}));
        // One classification request and one answer request.
        QCOMPARE(m_server->requests().size(), 2);

        exchange(QStringLiteral("再见"), {QStringLiteral("再见！")});
        QCOMPARE(stored(id).size(), 4);
        QCOMPARE(stored(id).at(2), (Stored{QStringLiteral("user"), QStringLiteral("再见"), 2}));
        QCOMPARE(stored(id).at(3), (Stored{QStringLiteral("model"), QStringLiteral("再见！"), 2}));
        // history holds all four messages of both turns, the context the next request would carry.
        QCOMPARE(chat().history().size(), 4);
        QCOMPARE(chat().conversations()->rowCount(), 1);
    }

    void failedAnswerShowsErrorAndStoresNothing()
    {
        // The stream is cut after one piece. The partial text is replaced by the error text, and
        // only the user message is stored.
        m_server->enqueue({FakeModelServer::classification(QStringLiteral("chat")),
                           FakeModelServer::closeMidStream({QStringLiteral("一半")})});
        QVERIFY(chat().sendMessage(QStringLiteral("问题")));
        QTRY_VERIFY(!chat().isLoading());
        QCOMPARE(bubbleTexts(bubbles()), QStringList({QStringLiteral("问题"), AIChatController::networkErrorText}));
        QCOMPARE(stored(chat().currentConversationId()),
                 QList<Stored>({{QStringLiteral("user"), QStringLiteral("问题"), 1}}));
        // The turn is cleared after the failure, so the next message starts a fresh turn.
        QVERIFY(!chat().currentTurnId());
    }

    // A flow's question is stored under its turn and waits; the reply goes to the flow
    // under the next turn, without any classification.
    void questionThenReply()
    {
        // Two classifications are queued, but only the first is used. The reply to a pending
        // question skips classification, which is why the request count below does not change.
        m_server->enqueue({FakeModelServer::classification(QStringLiteral("accounting")),
                           FakeModelServer::classification(QStringLiteral("accounting"))});
        QVERIFY(chat().sendMessage(QStringLiteral("记一笔午饭")));
        // The question ends loading and leaves the chat waiting for the user's reply.
        QTRY_VERIFY(chat().hasPendingQuestion());
        QVERIFY(!chat().isLoading());
        const qint64 id = chat().currentConversationId();
        QCOMPARE(bubbleTexts(bubbles()),
                 QStringList({QStringLiteral("记一笔午饭"), QStringLiteral("请问金额是多少？")}));
        QCOMPARE(stored(id), QList<Stored>({{QStringLiteral("user"), QStringLiteral("记一笔午饭"), 1},
                                            {QStringLiteral("model"), QStringLiteral("请问金额是多少？"), 1}}));
        const int requests = int(m_server->requests().size());

        // The pending question is cleared as soon as the reply is sent, before the flow answers.
        QVERIFY(chat().sendMessage(QStringLiteral("35 元")));
        QVERIFY(!chat().hasPendingQuestion());
        QTRY_VERIFY(!chat().isLoading());
        QCOMPARE(m_strategy->inputs, QStringList({QStringLiteral("35 元")}));
        QCOMPARE(m_server->requests().size(), requests);
        // Row 3 of the message list is the flow's answer to the reply, shown as the strategy
        // returned it.
        QCOMPARE(bubbles().at(3).displayText(), QStringLiteral("已记账：35 元"));
        const auto all = stored(id);
        QCOMPARE(all.size(), 4);
        QCOMPARE(all.at(2), (Stored{QStringLiteral("user"), QStringLiteral("35 元"), 2}));
        QCOMPARE(all.at(3), (Stored{QStringLiteral("model"), QStringLiteral("已记账：35 元"), 2}));
    }

    void stoppingKeepsThePartialAnswer()
    {
        // Three pieces 300 ms apart leave time to stop after the first piece has shown.
        scriptChat({QStringLiteral("第一段"), QStringLiteral("第二段"), QStringLiteral("第三段")}, 300);
        QVERIFY(chat().sendMessage(QStringLiteral("讲个故事")));
        QTRY_VERIFY(!bubbles().at(1).displayText().isEmpty());
        // stopMessage ends loading at once, without waiting for the server.
        chat().stopMessage();
        QVERIFY(!chat().isLoading());
        const QString partial = bubbles().at(1).displayText();
        // The stream is given up: once the server sees the client gone, nothing more of
        // it can come.
        QTRY_COMPARE(m_server->openConnections(), 0);
        // Queued events are drained, so any late piece would already have reached the bubble
        // before the comparison.
        QVERIFY(test::waitForQueuedEvents(3));
        QCOMPARE(bubbles().at(1).displayText(), partial);
        QVERIFY(partial.startsWith(QStringLiteral("第一段")));
        QVERIFY(partial != QStringLiteral("第一段第二段第三段"));
        // Only the user message is stored. A stopped answer is shown but never saved.
        QCOMPARE(stored(chat().currentConversationId()).size(), 1);
        // The next message starts a new exchange.
        exchange(QStringLiteral("算了"), {QStringLiteral("好的")});
        // The stopped pair stays on screen, and the new exchange adds two more bubbles under turn
        // 2.
        QCOMPARE(bubbles().size(), 4);
        QCOMPARE(stored(chat().currentConversationId()).last().turn, 2);
    }

    // Regenerating the second of three answers drops the third exchange from the
    // chat, adds a version stored under the second turn, and a reload shows it with
    // the third exchange back.
    void regenerationAddsAVersion()
    {
        exchange(QStringLiteral("一"), {QStringLiteral("答一")});
        exchange(QStringLiteral("二"), {QStringLiteral("答二")});
        exchange(QStringLiteral("三"), {QStringLiteral("答三")});
        const qint64 id = chat().currentConversationId();
        QCOMPARE(bubbles().size(), 6);

        scriptChat({QStringLiteral("新答二")});
        // Index 3 is the answer to 二, since the list runs 一, 答一, 二, 答二 and so on. Regenerating it
        // drops both later bubbles from the chat. It adds a second answer to bubble 3, which stays
        // empty until the stream arrives.
        chat().regenerateAt(3);
        QVERIFY(chat().isLoading());
        QCOMPARE(bubbles().size(), 4);
        QCOMPARE(bubbles().at(3).answers().size(), 2);
        QCOMPARE(bubbles().at(3).displayText(), QString());
        QTRY_VERIFY(!chat().isLoading());
        QCOMPARE(bubbles().at(3).displayText(), QStringLiteral("新答二"));
        QVERIFY(bubbles().at(3).hasAnswerAlternatives());
        // What the model saw: the history up to the second question.
        const QJsonArray sent = m_server->requests().last().body.value(QStringLiteral("messages")).toArray();
        QCOMPARE(sent.last().toObject().value(QStringLiteral("content")).toString(), QStringLiteral("二"));

        const auto all = stored(id);
        // Six original rows plus the new answer. It sits at index 4, under turn 2, right after 答二.
        QCOMPARE(all.size(), 7);
        QCOMPARE(all.at(4), (Stored{QStringLiteral("model"), QStringLiteral("新答二"), 2}));

        QSignalSpy loaded(&chat(), &AIChatController::conversationLoaded);
        // Reloading shows each exchange's last answer, so bubble 3 shows 新答二 and the third
        // exchange comes back.
        chat().switchConversation(id);
        QTRY_COMPARE(loaded.count(), 1);
        QCOMPARE(bubbleTexts(bubbles()),
                 QStringList({QStringLiteral("一"), QStringLiteral("答一"), QStringLiteral("二"),
                              QStringLiteral("新答二"), QStringLiteral("三"), QStringLiteral("答三")}));
        // A regeneration of a reloaded bubble still goes under its own turn.
        scriptChat({QStringLiteral("又一答一")});
        chat().regenerateAt(1);
        QTRY_VERIFY(!chat().isLoading());
        // Stored at index 2, after 答一 and still under turn 1, though the bubble was rebuilt by the
        // reload.
        QCOMPARE(stored(id).at(2), (Stored{QStringLiteral("model"), QStringLiteral("又一答一"), 1}));
    }

    void selectNextAnswerWrapsAndWaitsForTheAnswer()
    {
        exchange(QStringLiteral("一"), {QStringLiteral("v1")});
        scriptChat({QStringLiteral("v2")});
        chat().regenerateAt(1);
        QTRY_VERIFY(!chat().isLoading());
        // The third answer streams slowly, so the selection below happens while it is still
        // loading.
        scriptChat({QStringLiteral("v3")}, 300);
        chat().regenerateAt(1);
        QTRY_COMPARE(bubbles().at(1).displayText(), QStringLiteral("v3"));
        QVERIFY(chat().isLoading());
        // While the new answer is still streaming, the selection does not move off it: it stays at
        // index 2.
        chat().selectNextAnswer(1);
        QCOMPARE(bubbles().at(1).selectedAnswerIndex(), 2);
        QTRY_VERIFY(!chat().isLoading());
        // Once loading ends, the selection wraps from the last answer, 2, to the first, 0, and
        // then moves on to 1.
        chat().selectNextAnswer(1);
        QCOMPARE(bubbles().at(1).displayText(), QStringLiteral("v1"));
        chat().selectNextAnswer(1);
        QCOMPARE(bubbles().at(1).displayText(), QStringLiteral("v2"));
        // Row 0 of the view is the newest bubble, here the answer. Its roles report all three
        // answers and the selected index 1.
        QCOMPARE(bubbles().data(bubbles().index(0), ChatMessageListModel::AnswerCountRole).toInt(), 3);
        QCOMPARE(bubbles().data(bubbles().index(0), ChatMessageListModel::SelectedAnswerRole).toInt(), 1);
    }

    void savingAnAnswerAsNoteAndCopying()
    {
        exchange(QStringLiteral("写首诗"), {QStringLiteral("# 春\n\n春眠不觉晓")});
        // The note keeps the answer's raw markdown, heading included, under the fixed noteTitle
        // and outside any group.
        chat().convertToNoteAt(1);
        const auto all = NoteDao::getAllActiveNotes();
        QCOMPARE(all.size(), 1);
        QCOMPARE(all.first().title, AIChatController::noteTitle);
        QCOMPARE(all.first().content, QStringLiteral("# 春\n\n春眠不觉晓"));
        QVERIFY(!all.first().groupId.has_value());
        // The clipboard gets the markdown source of the bubble, not its rendered text.
        chat().copyMessage(bubbles().at(1).displayText());
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("# 春\n\n春眠不觉晓"));
    }

    void deletingConversations()
    {
        exchange(QStringLiteral("甲"), {QStringLiteral("答甲")});
        const qint64 first = chat().currentConversationId();
        chat().newChat();
        QCOMPARE(chat().currentConversationId(), -1);
        QCOMPARE(bubbles().size(), 0);
        // The clock runs five seconds ahead for the second conversation only, giving it a later
        // time than the first. Setting an empty function afterwards removes the override.
        Clock::setNowFunction([] { return QDateTime::currentMSecsSinceEpoch() + 5000; });
        exchange(QStringLiteral("乙"), {QStringLiteral("答乙")});
        Clock::setNowFunction({});
        const qint64 second = chat().currentConversationId();
        QVERIFY(second != first);
        QCOMPARE(chat().conversations()->rowCount(), 2);

        // Another one: the chat stays.
        chat().deleteConversation(first);
        QCOMPARE(chat().conversations()->rowCount(), 1);
        QCOMPARE(chat().currentConversationId(), second);
        QCOMPARE(bubbles().size(), 2);

        // The last one: an empty chat with none active.
        chat().deleteConversation(second);
        QCOMPARE(chat().conversations()->rowCount(), 0);
        QVERIFY(!chat().conversations()->activeConversationId());
        QCOMPARE(chat().currentConversationName(), QString());
        QCOMPARE(bubbles().size(), 0);

        // The active one while others remain: the first remaining one shows.
        exchange(QStringLiteral("丙"), {QStringLiteral("答丙")});
        const qint64 third = chat().currentConversationId();
        chat().newChat();
        exchange(QStringLiteral("丁"), {QStringLiteral("答丁")});
        QSignalSpy loaded(&chat(), &AIChatController::conversationLoaded);
        // Deleting the active conversation while another remains switches to it. That switch loads
        // asynchronously, hence the QTRY on loaded.
        chat().deleteConversation(chat().currentConversationId());
        QCOMPARE(chat().currentConversationId(), third);
        QTRY_COMPARE(loaded.count(), 1);
        QCOMPARE(bubbleTexts(bubbles()), QStringList({QStringLiteral("丙"), QStringLiteral("答丙")}));
    }

    void renamingToTheSameNameStoresNothing()
    {
        exchange(QStringLiteral("旅行计划"), {QStringLiteral("好")});
        const qint64 id = chat().currentConversationId();
        QSignalSpy changed(chat().conversations(), &AIConversationListNotifier::changed);
        // The new name matches the current one once trimmed, so nothing is stored, false is
        // returned and no changed signal fires.
        QVERIFY(!chat().renameConversation(id, QStringLiteral("  旅行计划 ")));
        QCOMPARE(changed.count(), 0);
        // The new name is trimmed before it is stored and shown.
        QVERIFY(chat().renameConversation(id, QStringLiteral(" 东京 ")));
        QCOMPARE(chat().currentConversationName(), QStringLiteral("东京"));
        QCOMPARE(AIConversationService::getConversations().first().name, QStringLiteral("东京"));
    }

    // Leaving while an answer streams ends it; nothing of it reaches the new chat.
    void switchingWhileAnAnswerStreams()
    {
        exchange(QStringLiteral("旧"), {QStringLiteral("旧答")});
        const qint64 old = chat().currentConversationId();
        chat().newChat();
        // Three pieces 250 ms apart keep the stream open long enough to switch away in the middle
        // of it.
        scriptChat({QStringLiteral("慢"), QStringLiteral("慢"), QStringLiteral("慢")}, 250);
        QVERIFY(chat().sendMessage(QStringLiteral("新")));
        const qint64 fresh = chat().currentConversationId();
        QTRY_VERIFY(!bubbles().at(1).displayText().isEmpty());
        QSignalSpy loaded(&chat(), &AIChatController::conversationLoaded);
        chat().switchConversation(old);
        // Switching ends loading at once, before the other conversation has loaded.
        QVERIFY(!chat().isLoading());
        QTRY_COMPARE(loaded.count(), 1);
        QTRY_COMPARE(m_server->openConnections(), 0);
        QVERIFY(test::waitForQueuedEvents(3));
        QCOMPARE(bubbleTexts(bubbles()), QStringList({QStringLiteral("旧"), QStringLiteral("旧答")}));
        // The abandoned conversation keeps only its user message, and the old one keeps its two
        // rows untouched.
        QCOMPARE(stored(fresh).size(), 1);
        QCOMPARE(stored(old).size(), 2);
    }

    // A load that a later one overtook does not overwrite it.
    void onlyTheNewestLoadApplies()
    {
        exchange(QStringLiteral("A"), {QStringLiteral("a")});
        const qint64 first = chat().currentConversationId();
        chat().newChat();
        exchange(QStringLiteral("B"), {QStringLiteral("b")});
        const qint64 second = chat().currentConversationId();
        QSignalSpy loaded(&chat(), &AIChatController::conversationLoaded);
        // Two switches back to back, each starting a load, with the first one overtaken by the
        // second.
        chat().switchConversation(first);
        chat().switchConversation(second);
        QTRY_COMPARE(loaded.count(), 1);
        // The overtaken load's answer has come back by now, and was dropped.
        readThreadPool().waitForDone();
        QVERIFY(test::waitForQueuedEvents(3));
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(bubbleTexts(bubbles()), QStringList({QStringLiteral("B"), QStringLiteral("b")}));
    }

    // Loaded bubbles: each user message with the last answer of its exchange, one
    // minute apart, the last one minute before the load.
    void loadingPicksTheLastAnswerOfEachExchange()
    {
        // Stored directly through the service. Turn 1 holds a user message, a tool message and two
        // model answers. Turn 2 holds only a user message.
        const qint64 id = AIConversationService::createConversation(QStringLiteral("旧对话"));
        AIConversationService::saveChatMessages(
            id,
            {LlmMessage::user(QStringLiteral("问")), LlmMessage(QStringLiteral("tool"), {}),
             LlmMessage::model(QStringLiteral("草稿")), LlmMessage::model(QStringLiteral("定稿"))},
            1);
        AIConversationService::saveChatMessages(id, {LlmMessage::user(QStringLiteral("再问"))}, 2);
        // The list is loaded again so that it includes the conversation just created outside the
        // controller.
        chat().initConversations();
        const ScopedClock clock(base.toMSecsSinceEpoch());
        QSignalSpy loaded(&chat(), &AIChatController::conversationLoaded);
        chat().switchConversation(id);
        QTRY_COMPARE(loaded.count(), 1);
        QCOMPARE(bubbleTexts(bubbles()),
                 QStringList({QStringLiteral("问"), QStringLiteral("定稿"), QStringLiteral("再问")}));
        // The three bubbles are spaced one minute apart and end one minute before the pinned
        // clock, so the first sits at three minutes before.
        QCOMPARE(bubbles().at(0).time(), base.addSecs(-180));
        QCOMPARE(bubbles().at(2).time(), base.addSecs(-60));
        // history keeps all five stored messages, the tool message and the draft answer included,
        // even though the bubbles show three.
        QCOMPARE(chat().history().size(), 5);
    }

    // A store that fails after the bubbles were added ends loading with the error
    // text; a failed reply waits again as the question.
    void failedStorageEndsLoading()
    {
        m_server->enqueue({FakeModelServer::classification(QStringLiteral("accounting")),
                           FakeModelServer::classification(QStringLiteral("accounting"))});
        QVERIFY(chat().sendMessage(QStringLiteral("记账")));
        QTRY_VERIFY(chat().hasPendingQuestion());
        // From here on, every insert into ai_messages fails.
        DatabaseHelper::database().execute(QStringLiteral(
            "CREATE TRIGGER no_messages BEFORE INSERT ON ai_messages BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
        QVERIFY(chat().sendMessage(QStringLiteral("35")));
        // Loading has already ended when sendMessage returns, because the store fails before any
        // stream starts.
        QVERIFY(!chat().isLoading());
        QVERIFY(!chat().currentTurnId());
        // The question still waits, so the user can send the reply again.
        QVERIFY(chat().hasPendingQuestion());
        QCOMPARE(bubbles().at(3).displayText(), AIChatController::networkErrorText);

        chat().newChat();
        // A first message in a new chat fails the same way, showing the error text without a turn.
        QVERIFY(chat().sendMessage(QStringLiteral("新的问题")));
        QVERIFY(!chat().isLoading());
        QVERIFY(!chat().currentTurnId());
        QCOMPARE(bubbles().at(1).displayText(), AIChatController::networkErrorText);
        QCOMPARE(m_server->pendingReplies(), 0);
    }

    // A key that markup disguises in the source (character references, escapes,
    // emphasis, references to characters that render as nothing) but the bubble renders
    // whole is neither shown nor stored in any form that renders as the key, whether
    // the answer comes whole or in small pieces; the rest of the answer stays as it was.
    void keyDisguisedByMarkupIsNeitherShownNorStored_data()
    {
        QTest::addColumn<QString>("disguise");
        QTest::addColumn<int>("piece"); // characters per streamed piece; 0: the answer in one
        const QString key = QStringLiteral("sk-TestSecretKey42");
        QString decimal;
        QString hex;
        QString some;
        for (qsizetype i = 0; i < key.size(); ++i) {
            const int code = key.at(i).unicode();
            decimal += QStringLiteral("&#%1;").arg(code);
            hex += QStringLiteral("&#x%1;").arg(code, 0, 16);
            // i % 2 is nonzero at odd positions, which keep the plain character. Positions 0, 2, 4
            // and so on become decimal references.
            some += i % 2 ? QString(key.at(i)) : QStringLiteral("&#%1;").arg(code);
        }
        const QList<std::pair<const char *, QString>> disguises{
            {"decimal-references", decimal},
            {"hex-references", hex},
            {"some-references", some},
            {"escaped", QStringLiteral("sk\\-TestSecretKey42")},
            {"strong", QStringLiteral("sk-Test**Secret**Key42")},
            {"emphasis", QStringLiteral("sk-Test*Secret*Key42")},
            {"strike-through", QStringLiteral("sk-Test~~Secret~~Key42")},
            {"mixed", QStringLiteral("&#115;k\\-**Test**Secret&#x4B;ey42")},
            {"named-reference", QStringLiteral("sk-TestSecretKey4&sup2;")},
            // Named references to characters that render as nothing.
            {"soft-hyphen", QStringLiteral("sk-Test&shy;SecretKey42")},
            {"joiners", QStringLiteral("sk&zwnj;-Test&zwj;SecretKey42")},
            {"direction-marks", QStringLiteral("sk-&lrm;TestSecret&rlm;Key42")},
            {"invisible-operators",
             QStringLiteral("sk&ZeroWidthSpace;-Test&NoBreak;Secret&InvisibleTimes;Key&af;4&NegativeThinSpace;2")},
            {"numeric-invisible", QStringLiteral("sk-&#173;Test&#x200B;Secret&#8205;Key42")},
            // References to white space, which the bubble's rich text drops.
            {"space-references", QStringLiteral("sk-&#32;Test&emsp;Secret&ensp;Key&thinsp;4&#x3000;2")},
            {"line-break-references", QStringLiteral("sk-Test&#10;Secret&#x9;Key42")},
        };
        for (const auto &[name, disguise] : disguises) {
            for (const int piece : {0, 1, 3}) {
                const QString delivery =
                    piece == 0 ? QStringLiteral("whole") : QStringLiteral("pieces-of-%1").arg(piece);
                QTest::newRow(qPrintable(QLatin1String(name) + QLatin1Char('-') + delivery)) << disguise << piece;
            }
        }
    }
    void keyDisguisedByMarkupIsNeitherShownNorStored()
    {
        QFETCH(QString, disguise);
        QFETCH(int, piece);
        const QString key = QStringLiteral("sk-TestSecretKey42");
        // The connection is rebuilt with the test key as its API key, which is what gives the
        // controller a key to hide.
        ModelConfig config = m_setup->connection()->config();
        config.apiKey = key;
        m_setup->buildConnection(config);
        const QString answer = QStringLiteral("你的密钥是 ") + disguise + QStringLiteral(" ，请妥善保管。");
        // In small pieces, so that the disguise is cut wherever a piece ends.
        QStringList chunks;
        // A step of piece, or the whole length when piece is 0. A 0 therefore yields one chunk,
        // and 3 yields one chunk per three characters, the last possibly shorter.
        for (qsizetype at = 0; at<answer.size(); at += piece> 0 ? piece : answer.size())
            chunks << answer.mid(at, piece > 0 ? piece : answer.size());
        exchange(QStringLiteral("我的密钥是什么"), chunks);

        QCOMPARE(bubbles().rowCount(), 2);
        // The bubble's text, and what one reads of it (invisible characters left out).
        const QString shown = shownText(bubbles().at(1).displayText());
        // The rendered bubble must not hold the key. The text around it must survive, and *** must
        // mark where the key was.
        QVERIFY2(!test::holdsKey(shown, key), qPrintable(shown));
        QVERIFY2(shown.startsWith(QStringLiteral("你的密钥是 ")), qPrintable(shown));
        QVERIFY2(shown.contains(QStringLiteral("***")), qPrintable(shown));
        QVERIFY2(shown.endsWith(QStringLiteral(" ，请妥善保管。")), qPrintable(shown));

        const QList<Stored> rows = stored(chat().currentConversationId());
        QCOMPARE(rows.size(), 2);
        // What is stored is exactly what the bubble shows, so the stored row is masked too.
        QCOMPARE(rows.at(1).text, bubbles().at(1).displayText());
        // Every stored row, read as the bubble would render it after a restart.
        const SqlRows json =
            DatabaseHelper::database().rawQuery(QStringLiteral("SELECT message_json FROM ai_messages"));
        QCOMPARE(json.size(), 2);
        // Both the raw JSON of each row and that JSON rendered the way a bubble would be are
        // checked, so a reloaded chat cannot reveal the key either.
        for (const SqlRow &row : json) {
            const QString text = row.value(QStringLiteral("message_json")).toString();
            QVERIFY2(!test::holdsKey(text, key), qPrintable(text));
            QVERIFY2(!test::holdsKey(shownText(text), key), qPrintable(text));
        }
        QVERIFY(!test::holdsKey(shownText(rows.at(1).text), key));
    }

    void activeConversationRules()
    {
        AIConversationListNotifier list;
        QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
        list.initConversations();
        // An id the list does not contain is still kept as active, with an empty name.
        list.setActiveConversation(42);
        QCOMPARE(list.activeConversationId(), std::optional<qint64>(42));
        QCOMPARE(list.activeConversationName(), QString());
        AIConversation conversation;
        conversation.id = 7;
        conversation.name = QStringLiteral("七");
        list.insertTempConversation(conversation);
        // With -1 active, activeIdValue reports -1, while the name comes from the temporary
        // conversation inserted just before.
        list.setActiveConversation(-1);
        QCOMPARE(list.activeIdValue(), -1);
        QCOMPARE(list.activeConversationName(), QStringLiteral("七"));
        QSignalSpy changed(&list, &AIConversationListNotifier::changed);
        AIConversation missing;
        missing.id = 99;
        // Renaming an id that is not in the list emits no changed signal.
        list.updateConversationAfterRename(missing, QStringLiteral("x"));
        QCOMPARE(changed.count(), 0);
    }
};

class TestChatBubbles : public QObject
{
    Q_OBJECT

private slots:
    // A user message ignores the answers given to it. An answer index past the end picks the last
    // answer, and one below zero picks the first. A message built without answers gets one answer
    // holding its own text.
    void construction()
    {
        const QDateTime time = base;
        const QList<ChatAnswerVariant> two{ChatAnswerVariant(QStringLiteral("a"), time),
                                           ChatAnswerVariant(QStringLiteral("b"), time)};
        const ChatMessage user(QStringLiteral("u"), true, time, two, 1);
        QVERIFY(user.answers().isEmpty());
        QCOMPARE(user.selectedAnswerIndex(), 0);
        QCOMPARE(ChatMessage(QString(), false, time, two, 5).displayText(), QStringLiteral("b"));
        QCOMPARE(ChatMessage(QString(), false, time, two, -1).displayText(), QStringLiteral("a"));
        const ChatMessage bare(QStringLiteral("t"), false, time, std::nullopt, 3);
        QCOMPARE(bare.answers().size(), 1);
        QCOMPARE(bare.answers().first().text(), QStringLiteral("t"));
        QCOMPARE(bare.selectedAnswerIndex(), 0);
        // updateSelectedAnswer replaces only the selected answer's text. text() and time() stay as
        // they were.
        const ChatMessage updated = ChatMessage(QString(), false, time).updateSelectedAnswer(QStringLiteral("x"));
        QCOMPARE(updated.displayText(), QStringLiteral("x"));
        QCOMPARE(updated.text(), QString());
        QCOMPARE(updated.time(), time);
        const QList<ChatAnswerVariant> three{two.at(0), two.at(1), ChatAnswerVariant(QStringLiteral("c"), time)};
        // An index of 7 among three answers selects the last one, c.
        QCOMPARE(ChatMessage(QString(), false, time, three).selectAnswer(7).displayText(), QStringLiteral("c"));
    }

    // Times are formatted against now. The same day and the day before use the given labels, an
    // earlier day of the same year is shown as month/day, and an older date adds the year. Hours
    // and minutes are zero-padded. The two last rows show that yesterday crosses both year and
    // month ends.
    void formatChatTime_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("text");
        const QDateTime now(QDate(2026, 3, 12), QTime(15, 0));
        QTest::newRow("today") << QDateTime(QDate(2026, 3, 12), QTime(9, 5)) << now << "今天 09:05";
        QTest::newRow("yesterday") << QDateTime(QDate(2026, 3, 11), QTime(9, 5)) << now << "昨天 09:05";
        QTest::newRow("this-year") << QDateTime(QDate(2026, 3, 3), QTime(18, 30)) << now << "3/3 18:30";
        QTest::newRow("other-year") << QDateTime(QDate(2025, 12, 3), QTime(0, 7)) << now << "2025/12/3 00:07";
        QTest::newRow("new-year-eve") << QDateTime(QDate(2025, 12, 31), QTime(23, 59))
                                      << QDateTime(QDate(2026, 1, 1), QTime(0, 1)) << "昨天 23:59";
        QTest::newRow("first-of-month") << QDateTime(QDate(2026, 2, 28), QTime(8, 0))
                                        << QDateTime(QDate(2026, 3, 1), QTime(8, 0)) << "昨天 08:00";
    }
    void formatChatTime()
    {
        QFETCH(QDateTime, time);
        QFETCH(QDateTime, now);
        QFETCH(QString, text);
        QCOMPARE(ChatMessageListModel::formatChatTime(time, now, QStringLiteral("今天"), QStringLiteral("昨天")), text);
    }

    // The separator boundary is 900 s. A gap of 899 s between the first two bubbles shows none,
    // while 900 s shows one.
    void separators_data()
    {
        QTest::addColumn<int>("gapSeconds");
        QTest::addColumn<bool>("separatorAboveFirst");
        QTest::newRow("14:59") << 899 << false;
        QTest::newRow("15:00") << 900 << true;
    }
    void separators()
    {
        QFETCH(int, gapSeconds);
        QFETCH(bool, separatorAboveFirst);
        ChatMessageListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.reset({ChatMessage(QStringLiteral("一"), true, base),
                     ChatMessage(QStringLiteral("二"), true, base.addSecs(gapSeconds)),
                     ChatMessage(QStringLiteral("答"), false, base.addSecs(gapSeconds + 1))});
        QCOMPARE(model.shouldShowTimeSeparator(0), separatorAboveFirst);
        QVERIFY(model.shouldShowTimeSeparator(1));
        QVERIFY(!model.shouldShowTimeSeparator(2));
        // Row 0 is the newest bubble.
        QCOMPARE(model.data(model.index(2), ChatMessageListModel::ShowSeparatorRole).toBool(), separatorAboveFirst);
        QCOMPARE(model.data(model.index(0), ChatMessageListModel::TextRole).toString(), QStringLiteral("答"));
    }

    // Only http and https open, whatever their letter case. Any other scheme, or a path without
    // one, does not.
    void linkSchemes_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("opens");
        QTest::newRow("https") << "https://example.com/a?b=1" << true;
        QTest::newRow("http") << "http://example.com" << true;
        QTest::newRow("upper") << "HTTPS://example.com" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("mailto") << "mailto:a@b.c" << false;
        QTest::newRow("relative") << "/local/path" << false;
        QTest::newRow("custom") << "tarnu://open" << false;
    }
    void linkSchemes()
    {
        QFETCH(QString, link);
        QFETCH(bool, opens);
        QCOMPARE(ChatMarkdown::isOpenableLink(link), opens);
    }

    // Inline and titled images become their alt text. A reference-style image becomes its alt
    // text, but its definition line stays as plain text.
    void imagesBecomeAltText_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("shown");
        QTest::newRow("inline") << "看 ![猫](http://127.0.0.1:1/cat.png) 图"
                                << "看 猫 图";
        QTest::newRow("titled") << "![a](http://x/y.png \"t\")"
                                << "a";
        QTest::newRow("reference") << "![b][img]\n\n[img]: http://x/y.png"
                                   << "b\n\n[img]: http://x/y.png";
        QTest::newRow("plain") << "no images [link](http://x)"
                               << "no images [link](http://x)";
    }
    void imagesBecomeAltText()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, shown);
        QCOMPARE(ChatMarkdown::withoutImages(markdown), shown);
        // A raw img tag is added to every row, and the rich text must never contain an img
        // element.
        const QString rich = ChatMarkdown::toRichText(markdown + QStringLiteral("\n\n<img src=\"http://x/z.png\">"), 14,
                                                      Qt::blue, Qt::gray);
        QVERIFY(!rich.contains(QLatin1String("<img")));
    }
};

int main(int argc, char **argv)
{
    // A QGuiApplication rather than a core application, since the clipboard test needs one.
    QGuiApplication app(argc, argv);
    int status = 0;
    {
        // Each test object lives in its own block, so it is destroyed before the next class runs.
        TestChatBubbles bubbles;
        // The statuses are ORed together, so the run fails if either class had a failure.
        status |= QTest::qExec(&bubbles, argc, argv);
    }
    {
        TestAIChatController controller;
        status |= QTest::qExec(&controller, argc, argv);
    }
    return status;
}

#include "tst_ai_chat_controller.moc"
