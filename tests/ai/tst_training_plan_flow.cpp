/*
 * Tests the training-plan assistant flows against m_server and a temporary database: creating a
 * plan, with a follow-up question when the name is missing, recording check-ins, and listing,
 * statistics, history and updates. Flow calls that ask the model read a reply queued beforehand
 * with enqueue. runFlow gives an Outcome whose answer, question, options and state are compared. A
 * question's state is passed back through TrainingPlanResumeStrategy::resume to continue the same
 * conversation, and ScopedClock pins the clock wherever dates matter.
 */
#include "ai/flow/flow_exceptions.h"
#include "ai/flows/training_plan_flow.h"
#include "ai/model/ai_setup.h"
#include "core/clock.h"
#include "domain/training/training_plan_service.h"
#include "support/assistant_fixture.h"
#include "support/fake_model_server.h"
#include "support/flow_test_support.h"
#include "support/temp_database.h"

#include <QCoroTask>
#include <QTest>

using namespace tarnu;
using namespace tarnu::test;

namespace {

// Milliseconds since the epoch that ScopedClock installs in the date-dependent slots, so "today"
// and missing dates resolve to one fixed day.
constexpr qint64 kToday = 1783209600000; // 2026-07-05 08:00 Asia/Shanghai

// Stores the plan through the service and returns it with its new id; the defaults of weekly and 4
// give the "每周 4 次" frequency that the list and stats answers expect.
TrainingPlan makePlan(const QString &name, TrainingFrequencyType type = TrainingFrequencyType::weekly, qint64 count = 4)
{
    NewTrainingPlan plan;
    plan.name = name;
    plan.trainingType = QStringLiteral("custom");
    plan.frequencyType = type;
    plan.frequencyCount = count;
    return TrainingPlanService().createPlan(plan);
}

} // namespace

class TestTrainingPlanFlow : public QObject, private AssistantFixture
{
    Q_OBJECT

private slots:
    void init() { startAssistant({.serverKey = QStringLiteral("sk-training")}); }
    void cleanup() { stopAssistant(); }

    void createWithOrWithoutAName()
    {
        m_server->enqueue(FakeModelServer::json(QStringLiteral(
            "{\"name\":\"晨跑\",\"frequencyType\":\"weekly\",\"frequencyCount\":3,\"targetDuration\":30}")));
        // With a name in the extraction, the plan is created at once and the answer repeats the
        // frequency and the target duration.
        QCOMPARE(runFlow(runTrainingPlanCreate(said(QStringLiteral("我想每周跑步三次，每次30分钟")))).answer,
                 QStringLiteral("已创建训练计划：晨跑（每周 3 次，目标每次30分钟）"));

        m_server->enqueue(FakeModelServer::json(
            QStringLiteral("{\"frequencyType\":\"weekly\",\"frequencyCount\":3,\"targetDuration\":30}")));
        // Without a name, the flow asks instead of creating and offers five options; the returned
        // state carries the extracted frequency and duration, which the later resume uses.
        const Outcome asked = runFlow(runTrainingPlanCreate(said(QStringLiteral("我想每周跑步三次，每次30分钟"))));
        QCOMPARE(asked.question, QStringLiteral("请问训练计划叫什么名字？例如\"晨跑\"\"瑜伽\"\"健身房训练\""));
        QCOMPARE(asked.options.size(), 5);
        // A blank reply asks again with four options and hands back the unchanged state; the
        // resume with " 瑜伽 " then reuses that same state, and the name is trimmed.
        const Outcome blank = runFlow(TrainingPlanResumeStrategy().resume(QStringLiteral("  "), asked.state));
        QCOMPARE(blank.question, QStringLiteral("名称不能为空，请重新输入："));
        QCOMPARE(blank.options.size(), 4);
        QCOMPARE(blank.state, asked.state);
        QCOMPARE(runFlow(TrainingPlanResumeStrategy().resume(QStringLiteral(" 瑜伽 "), asked.state)).answer,
                 QStringLiteral("已创建训练计划：瑜伽（每周 3 次，目标每次30分钟）"));
        // An empty state cannot be resumed and gives the error answer instead of a plan.
        QCOMPARE(runFlow(TrainingPlanResumeStrategy().resume(QStringLiteral("x"), {})).answer,
                 QStringLiteral("训练计划创建流程异常，请重试"));

        // A failed extraction falls back to the name question.
        m_server->enqueue(FakeModelServer::status(500, "down"));
        QVERIFY(!runFlow(runTrainingPlanCreate(said(QStringLiteral("建计划")))).question.isEmpty());
    }

    void checkIns_data()
    {
        QTest::addColumn<QString>("extracted");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("storedDate");
        // The only plan is named 晨跑. A fragment of it ("跑") and a longer text containing it
        // ("晨跑训练") both resolve to it, and both " Today " with blanks and a missing sessionDate
        // store the clock's day.
        QTest::newRow("today") << QStringLiteral(
                                      "{\"planName\":\"跑\",\"sessionDate\":\" Today \",\"duration\":30,\"rating\":4}")
                               << QStringLiteral("已记录「晨跑」已完成，训练30分钟") << QStringLiteral("2026-07-05");
        QTest::newRow("date")
            << QStringLiteral("{\"planName\":\"晨跑训练\",\"sessionDate\":\"2026-07-01\",\"status\":\"partial\"}")
            << QStringLiteral("已记录「晨跑」部分完成") << QStringLiteral("2026-07-01");
        // Even with a duration of -5 and a rating of 9, a skipped session is stored; checkIns only
        // requires that any stored rating lies in 1..5 and any stored duration is not negative.
        QTest::newRow("skipped") << QStringLiteral(
                                        "{\"planName\":\"晨跑\",\"status\":\"skipped\",\"duration\":-5,\"rating\":9}")
                                 << QStringLiteral("已记录「晨跑」已跳过") << QStringLiteral("2026-07-05");
        // The rows with an empty storedDate must leave no session. The word 昨天 and a date that
        // does not exist are refused, a blank name gets a prompt and an unknown name gets a
        // not-found answer.
        QTest::newRow("yesterday-word") << QStringLiteral("{\"planName\":\"晨跑\",\"sessionDate\":\"昨天\"}")
                                        << QStringLiteral("训练打卡失败：无法识别的打卡日期「昨天」") << QString();
        QTest::newRow("impossible-date") << QStringLiteral("{\"planName\":\"晨跑\",\"sessionDate\":\"2026-02-30\"}")
                                         << QStringLiteral("训练打卡失败：无法识别的打卡日期「2026-02-30」")
                                         << QString();
        QTest::newRow("blank-name") << QStringLiteral("{\"planName\":\" \"}")
                                    << QStringLiteral("请告诉我要为哪个训练计划打卡，比如\"今天晨跑打卡\"。")
                                    << QString();
        QTest::newRow("unknown") << QStringLiteral("{\"planName\":\"游泳\"}")
                                 << QStringLiteral("未找到训练计划「游泳」，请检查名称。") << QString();
    }
    void checkIns()
    {
        QFETCH(QString, extracted);
        QFETCH(QString, answer);
        QFETCH(QString, storedDate);
        // Pins the clock for the rest of this slot, so the plan and any "today" session are made
        // on the same fixed day.
        ScopedClock clock(kToday);
        const TrainingPlan plan = makePlan(QStringLiteral("晨跑"));
        m_server->enqueue(FakeModelServer::json(extracted));
        QCOMPARE(runFlow(runTrainingRecord(said(QStringLiteral("打卡")))).answer, answer);
        const auto sessions = TrainingPlanService().loadAllSessions(plan.id);
        QCOMPARE(sessions.size(), storedDate.isEmpty() ? 0 : 1);
        if (!storedDate.isEmpty()) {
            QCOMPARE(sessions.first().sessionDate, storedDate);
            QVERIFY(!sessions.first().rating || (*sessions.first().rating >= 1 && *sessions.first().rating <= 5));
            QVERIFY(!sessions.first().duration || *sessions.first().duration >= 0);
        }
    }

    void listStatsHistoryAndUpdate()
    {
        ScopedClock clock(kToday);
        const TrainingPlan plan = makePlan(QStringLiteral("晨跑"));
        TrainingPlanService service;
        // Adds twenty daily sessions from 1 June straight through the service. Index 3 is skipped,
        // so 19 are completed, and only index 0 has a duration and a note.
        for (int i = 0; i < 20; ++i) {
            TrainingSession session;
            session.planId = plan.id;
            session.sessionDate = QDate(2026, 6, 1).addDays(i).toString(QStringLiteral("yyyy-MM-dd"));
            session.status = i == 3 ? TrainingSessionStatus::skipped : TrainingSessionStatus::completed;
            session.duration = i == 0 ? std::optional<qint64>(30) : std::nullopt;
            session.note = i == 0 ? std::optional<QString>(QStringLiteral("轻松")) : std::nullopt;
            service.upsertSession(session);
        }
        const TrainingPlanStats stats = service.getStats(plan.id);
        // The expected list line is built from the service's own stats, so it does not depend on
        // how the current period is counted. The rate is done over target, clamped to 0..1 and
        // rounded to a whole percent: 3 of 4 gives 75% and 6 of 4 gives 100%, while a zero target
        // shows 0%.
        QCOMPARE(runTrainingPlans(),
                 QStringLiteral("训练计划列表（1 个）：\n- 晨跑（每周 4 次）\n完成率 %1（%2/%3）\n")
                     .arg(QStringLiteral("%1%").arg(
                         stats.targetCount
                             ? std::llround(std::clamp(double(stats.doneCount) / double(stats.targetCount), 0.0, 1.0) *
                                            100.0)
                             : 0))
                     .arg(stats.doneCount)
                     .arg(stats.targetCount));

        // An empty planName still gets the statistics of 晨跑, the only plan, and the answer must
        // not contain a 累计训练 line.
        m_server->enqueue(FakeModelServer::json(QStringLiteral("{\"planName\":\"\"}")));
        const QString statsAnswer = runFlow(runTrainingPlanStats(said(QStringLiteral("统计")))).answer;
        QVERIFY(statsAnswer.startsWith(
            QStringLiteral("晨跑 训练统计：\n- 频率：每周 4 次\n- 本期目标：%1 次\n").arg(stats.targetCount)));
        QVERIFY(!statsAnswer.contains(QStringLiteral("累计训练")));

        m_server->enqueue(FakeModelServer::json(QStringLiteral("{\"planName\":\"晨跑\"}")));
        const QString history = runFlow(runTrainingHistory(said(QStringLiteral("历史")))).answer;
        // History lists oldest first and stops after 15 entries, 1 to 15 June, then counts the
        // rest: 20 − 15 = 5 more records.
        QVERIFY(history.startsWith(
            QStringLiteral("「晨跑」训练记录：\n共 20 条（完成 19 次，跳过 1 次）\n\n✅ 2026-06-01 30分钟 — 轻松\n")));
        QVERIFY(history.contains(QStringLiteral("⏭️ 2026-06-04\n")));
        QVERIFY(history.endsWith(QStringLiteral("✅ 2026-06-15\n... 还有 5 条记录\n")));
        // Filtering by July finds nothing, because all the sessions fall in June.
        m_server->enqueue(FakeModelServer::json(QStringLiteral("{\"planName\":\"晨跑\",\"year\":2026,\"month\":7}")));
        QCOMPARE(runFlow(runTrainingHistory(said(QStringLiteral("7月")))).answer,
                 QStringLiteral("「晨跑」暂无训练记录。"));
        m_server->enqueue(FakeModelServer::json(QStringLiteral("{}")));
        QCOMPARE(runFlow(runTrainingHistory(said(QStringLiteral("历史")))).answer,
                 QStringLiteral("请告诉我要查看哪个训练计划的历史，比如\"查看晨跑的训练历史\"。"));

        m_server->enqueue(FakeModelServer::json(QStringLiteral("{\"planName\":\"晨跑\",\"frequencyCount\":6}")));
        QCOMPARE(runFlow(runTrainingUpdate(said(QStringLiteral("改")))).answer,
                 QStringLiteral("已更新训练计划「晨跑」：无变更"));
        QCOMPARE(TrainingPlanService().getPlan(plan.id)->frequencyCount, 6);
        // A rename, a new frequency type and a duration given as 45.0 are each listed in the
        // answer, which already uses the new name.
        m_server->enqueue(FakeModelServer::json(QStringLiteral(
            "{\"planName\":\"晨跑\",\"newName\":\"夜跑\",\"frequencyType\":\"daily\",\"targetDuration\":45.0}")));
        QCOMPARE(runFlow(runTrainingUpdate(said(QStringLiteral("改")))).answer,
                 QStringLiteral("已更新训练计划「夜跑」：名称→夜跑，频率→每天，目标时长→45分钟"));
    }

    void emptyLists()
    {
        // With no plans, these calls answer without asking the model, so no reply is queued; the
        // zero request count at the end confirms it.
        QCOMPARE(runTrainingPlans(), QStringLiteral("还没有训练计划，可以通过\"创建训练计划\"来添加。"));
        QCOMPARE(runFlow(runTrainingPlanStats(said(QStringLiteral("x")))).answer, QStringLiteral("还没有训练计划。"));
        QCOMPARE(runFlow(runTrainingRecord(said(QStringLiteral("x")))).answer,
                 QStringLiteral("还没有训练计划，请先创建一个。"));
        QCOMPARE(m_server->requests().size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestTrainingPlanFlow)
#include "tst_training_plan_flow.moc"
