/*
 * Qt Test cases for the note flow, run against a fake model server and a temporary assistant that
 * the fixture starts before each test and stops after it. Note creation and group creation get
 * their model replies from JSON queued on `m_server`. Listing recent notes and groups works on
 * data seeded through `NoteService` under a `ScopedClock`. The resume cases feed replies to
 * `NoteResumeStrategy` together with a saved state from `noteState`. The last cases check routing
 * through the agent and that `AISetup` registers the flow strategies once.
 */
#include "ai/agent/ai_agent_service.h"
#include "ai/flow/flow_exceptions.h"
#include "ai/flows/note_flow.h"
#include "ai/model/ai_setup.h"
#include "ai/model/api_key_protector.h"
#include "ai/registry/flow_registry.h"
#include "core/clock.h"
#include "database/dao/note_dao.h"
#include "domain/note/note_service.h"
#include "support/assistant_fixture.h"
#include "support/fake_model_server.h"
#include "support/flow_test_support.h"
#include "support/log_capture.h"
#include "support/temp_database.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QTest>

using namespace tarnu;
using namespace tarnu::test;

namespace {

constexpr qint64 kT = 1783209600000; // 2026-07-05 08:00 Asia/Shanghai

// Builds a paused-flow state with the given stage and a fixed title and content, so resume answers
// can name that title and saved notes can be checked for that content.
OrderedJsonObject noteState(const QString &stage)
{
    return OrderedJsonObject{{QStringLiteral("stage"), stage},
                             {QStringLiteral("noteTitle"), QStringLiteral("周计划")},
                             {QStringLiteral("noteContent"), QStringLiteral("- 跑步")}};
}

} // namespace

class TestNoteFlow : public QObject, private AssistantFixture
{
    Q_OBJECT

private slots:
    // Qt Test calls this before every test function, so each case starts with an empty database, a
    // fresh fake server and its queued replies, the agent and the flow registry.
    void init() { startAssistant({.serverKey = QStringLiteral("sk-note"), .agent = true, .flowRegistry = true}); }
    void cleanup() { stopAssistant(); }

    void createWritesATopLevelNote_data()
    {
        QTest::addColumn<QString>("extracted");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("content");
        QTest::newRow("title-and-content") << QStringLiteral("{\"title\":\"周计划\",\"content\":\"- 跑步\"}")
                                           << QStringLiteral("周计划") << QStringLiteral("- 跑步");
        QTest::newRow("nothing-extracted") << QStringLiteral("{}") << QStringLiteral("未命名笔记") << QString();
        QTest::newRow("blank-title") << QStringLiteral("{\"title\":\"  \",\"content\":\"x\"}")
                                     << QStringLiteral("未命名笔记") << QStringLiteral("x");
    }
    void createWritesATopLevelNote()
    {
        QFETCH(QString, extracted);
        QFETCH(QString, title);
        QFETCH(QString, content);
        // The queued reply stands in for the model's extraction; empty JSON and a whitespace title
        // must both fall back to the default note name.
        m_server->enqueue(FakeModelServer::json(extracted));
        const Outcome outcome = runFlow(runNoteCreate(said(QStringLiteral("记一下周计划"))));
        QCOMPARE(outcome.answer, QStringLiteral("已为您创建笔记「%1」，内容已保存。").arg(title));
        // Listing with no group id must find the new note, showing that creation saves it outside
        // any group.
        const auto notes = NoteDao::getNotes(std::nullopt);
        QCOMPARE(notes.size(), 1);
        QCOMPARE(notes.first().title, title);
        QCOMPARE(notes.first().content, content);
        const auto &request = m_server->requests().first().body;
        // The first message sent to the model must end with the JSON output template, so the
        // prompt tells the model which fields to return.
        QVERIFY(request.value(QStringLiteral("messages"))
                    .toArray()
                    .first()
                    .toObject()
                    .value(QStringLiteral("content"))
                    .toString()
                    .endsWith(QStringLiteral(
                        "{\"title\": \"<自动生成的标题>\", \"content\": \"<整理后的内容（Markdown格式）>\"}\n")));
    }

    void createFailsWithoutAnAnswer()
    {
        // A single HTTP 500 makes the model call fail; the flow must report an error with the
        // model-failure prefix and write no note.
        m_server->enqueue(FakeModelServer::status(500, "down"));
        const Outcome outcome = runFlow(runNoteCreate(said(QStringLiteral("记笔记"))));
        QVERIFY(outcome.error.startsWith(QStringLiteral("LLM 调用失败: ")));
        QVERIFY(NoteDao::getNotes(std::nullopt).isEmpty());
    }

    void recentListsTheTenLatestNotesInGroups()
    {
        qint64 now = kT;
        // The lambda reads `now` by reference, so each note's timestamp follows the value set just
        // before it is created.
        ScopedClock clock([&now] { return now; });
        NoteService notes;
        const NoteGroup work = notes.createGroup(QStringLiteral("工作"), std::nullopt);
        const NoteGroup inner = notes.createGroup(QStringLiteral("会议"), work.id);
        for (int i = 1; i <= 12; ++i) {
            now = kT + i * 86400000LL;
            // Odd-numbered notes go into the top-level group and even-numbered ones into its
            // child, so notes in both levels count as grouped.
            notes.createNote(QStringLiteral("笔记%1").arg(i), i % 2 ? work.id : inner.id);
        }
        // Day 100 gives the top-level note the newest timestamp, yet it must not appear in the
        // expected list.
        now = kT + 100 * 86400000LL;
        notes.createNote(QStringLiteral("顶层"), std::nullopt);
        const QString answer = runRecentNotes();
        QString expected = QStringLiteral("最近笔记（10 篇）：\n");
        // Ten lines are expected, newest first from note 12 down to note 3, so notes 1 and 2 are
        // cut by the limit.
        for (int i = 12; i >= 3; --i)
            expected +=
                QStringLiteral("- 笔记%1（%2）\n")
                    .arg(i)
                    .arg(QDateTime::fromMSecsSinceEpoch(kT + i * 86400000LL).toString(QStringLiteral("yyyy.MM.dd")));
        QCOMPARE(answer, expected);
        // Pins the date format with a literal: note 12 is twelve days after the date in the `kT`
        // comment.
        QVERIFY(answer.contains(QStringLiteral("（2026.07.17）")));
    }

    void recentAndGroupsWhenEmpty()
    {
        QCOMPARE(runRecentNotes(), QStringLiteral("您还没有创建任何笔记。"));
        QCOMPARE(runNoteGroups(), QStringLiteral("您还没有创建任何笔记分组。"));
        // A group with no notes must still give the no-notes answer for recent notes.
        NoteService().createGroup(QStringLiteral("空"), std::nullopt);
        QCOMPARE(runRecentNotes(), QStringLiteral("您还没有创建任何笔记。"));
    }

    void groupsListParentsBeforeChildren()
    {
        NoteService notes;
        const NoteGroup a = notes.createGroup(QStringLiteral("A"), std::nullopt);
        const NoteGroup b = notes.createGroup(QStringLiteral("B"), a.id);
        notes.createGroup(QStringLiteral("C"), b.id);
        notes.createGroup(QStringLiteral("D"), std::nullopt);
        // The groups are listed depth-first: B and C come right after their ancestor A, before the
        // second top-level group D. Names carry no indentation.
        QCOMPARE(runNoteGroups(), QStringLiteral("笔记分组列表（4 个）：\n- A\n- B\n- C\n- D\n"));
    }

    void createGroup_data()
    {
        QTest::addColumn<QString>("extracted");
        QTest::addColumn<QString>("answer");
        // The extracted name is trimmed before it goes into the answer.
        QTest::newRow("named") << QStringLiteral("{\"name\":\" 食谱 \"}") << QStringLiteral("已创建笔记分组「食谱」");
        QTest::newRow("blank") << QStringLiteral("{\"name\":\"  \"}")
                               << QStringLiteral("请告诉我笔记分组的名称，比如\"创建食谱分组\"。");
        // A reply that is not JSON gets the same request for a name as a blank name does.
        QTest::newRow("not-json-falls-back")
            << QStringLiteral("食谱") << QStringLiteral("请告诉我笔记分组的名称，比如\"创建食谱分组\"。");
    }
    void createGroup()
    {
        QFETCH(QString, extracted);
        QFETCH(QString, answer);
        m_server->enqueue(FakeModelServer::json(extracted));
        QCOMPARE(runFlow(runCreateNoteGroup(said(QStringLiteral("创建食谱分组")))).answer, answer);
    }

    void resumeAskGroup()
    {
        NoteResumeStrategy strategy;
        // A blank reply in the `ask_group` stage asks again with four suggested names and returns
        // the state unchanged, so the flow stays in the same stage.
        const Outcome blank = runFlow(strategy.resume(QStringLiteral("   "), noteState(QStringLiteral("ask_group"))));
        QCOMPARE(blank.question, QStringLiteral("分组名称不能为空，请重新输入："));
        QCOMPARE(blank.options, (QStringList{QStringLiteral("工作笔记"), QStringLiteral("个人日记"),
                                             QStringLiteral("学习笔记"), QStringLiteral("项目记录")}));
        QCOMPARE(blank.state, noteState(QStringLiteral("ask_group")));
        const Outcome named =
            runFlow(strategy.resume(QStringLiteral(" 跑步 "), noteState(QStringLiteral("ask_group"))));
        // The trimmed reply becomes a new group, and the note from the saved state is stored in
        // it.
        QCOMPARE(named.answer, QStringLiteral("已创建「跑步」分组并保存笔记「周计划」"));
        const auto groups = NoteService().getAllGroupsWithDepth();
        QCOMPARE(groups.size(), 1);
        QCOMPARE(NoteDao::getNotes(groups.first().group.id).first().content, QStringLiteral("- 跑步"));
    }

    void resumeChooseGroup_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("answer");
        QTest::newRow("contains") << QStringLiteral("工作") << QStringLiteral("已保存笔记「周计划」到「日常工作」分组");
        // The trimmed reply "2" is taken as the second listed group rather than as the group named
        // "2", so a number is checked before names.
        QTest::newRow("number-wins-over-name")
            << QStringLiteral(" 2 ") << QStringLiteral("已保存笔记「周计划」到「日常工作」分组");
        // These replies are neither a plain ASCII number in range nor contained in any group name,
        // so the flow asks again.
        QTest::newRow("name-2") << QStringLiteral("2号") << QString();
        QTest::newRow("full-width-digit-is-a-name") << QStringLiteral("３") << QString();
        QTest::newRow("out-of-range") << QStringLiteral("9") << QString();
    }
    void resumeChooseGroup()
    {
        QFETCH(QString, reply);
        QFETCH(QString, answer);
        NoteService notes;
        // Groups are created in this order and are offered as options in the same order, so index
        // 2 means the second group created.
        notes.createGroup(QStringLiteral("2"), std::nullopt);
        notes.createGroup(QStringLiteral("日常工作"), std::nullopt);
        const Outcome outcome = runFlow(NoteResumeStrategy().resume(reply, noteState(QStringLiteral("choose_group"))));
        if (answer.isEmpty()) {
            QCOMPARE(outcome.question, QStringLiteral("未找到该分组，请重新选择"));
            QCOMPARE(outcome.options, (QStringList{QStringLiteral("2"), QStringLiteral("日常工作")}));
            QCOMPARE(outcome.state, noteState(QStringLiteral("choose_group")));
        } else {
            QCOMPARE(outcome.answer, answer);
        }
    }

    void resumeWithoutGroupsCreatesTheDefault()
    {
        // With no groups at all, any reply in `choose_group` creates a default group and saves the
        // note in it.
        QCOMPARE(
            runFlow(NoteResumeStrategy().resume(QStringLiteral("x"), noteState(QStringLiteral("choose_group")))).answer,
            QStringLiteral("已自动创建「默认分组」并保存笔记「周计划」"));
        // An unknown stage ends with an error answer instead of a question.
        QCOMPARE(runFlow(NoteResumeStrategy().resume(QStringLiteral("x"), noteState(QStringLiteral("other")))).answer,
                 QStringLiteral("笔记创建流程异常，请重试"));
    }

    void routerRunsTheNoteFlow()
    {
        NoteService().createGroup(QStringLiteral("读书"), std::nullopt);
        const OrderedJsonObject params{{QStringLiteral("subIntent"), QStringLiteral("groups")}};
        // Calls the router directly with `subIntent` already set, so no model call is needed.
        QCOMPARE(runFlow(dispatchNote(said(QStringLiteral("我的分组")), params)).answer,
                 QStringLiteral("笔记分组列表（1 个）：\n- 读书\n"));
        // Two classification replies are queued, the second carrying `subIntent`; the path through
        // the agent reaches the same groups listing.
        m_server->enqueue({FakeModelServer::classification(QStringLiteral("note")),
                           FakeModelServer::classification(QStringLiteral("note"),
                                                           {{QStringLiteral("subIntent"), QStringLiteral("groups")}})});
        const auto flowRun = m_agent->chatWithFlowFromMessages(said(QStringLiteral("我的分组")));
        QString text;
        bool ended = false;
        // Collects only chunk text and records whether a terminal event has arrived; `QTRY_VERIFY`
        // keeps the event loop running until that happens.
        flowRun->listen([&](const FlowRunEvent &event) {
            if (event.kind == FlowRunEvent::Kind::Chunk)
                text += event.text;
            ended = ended || event.isTerminal();
        });
        QTRY_VERIFY(ended);
        QCOMPARE(text, QStringLiteral("笔记分组列表（1 个）：\n- 读书\n"));
    }

    void startUpRegistersTheStrategiesOnce()
    {
        // Installs a protector whose key is `keyBytes` bytes long, all 'k', before `AISetup`
        // initializes.
        ApiKeyProtector::setInstance(ApiKeyProtector::withKey(QByteArray(ApiKeyProtector::keyBytes, 'k')));
        LogCapture log;
        AISetup setup;
        AISetup::setInstance(&setup);
        QCoro::waitFor(setup.initialize());
        QVERIFY(FlowRegistry::instance().hasStrategy(QStringLiteral("note")));
        // The registry log line must appear exactly once, so one initialization registers the
        // strategies once.
        QCOMPARE(log.lines().count(QStringLiteral("[AISetup] FlowRegistry 初始化完成（accounting/note/trainingPlan）")),
                 1);
        // Puts the fixture's setup back and clears the protector, so global instances set here do
        // not reach later tests.
        AISetup::setInstance(m_setup.get());
        ApiKeyProtector::setInstance(nullptr);
    }
};

QTEST_GUILESS_MAIN(TestNoteFlow)
#include "tst_note_flow.moc"
