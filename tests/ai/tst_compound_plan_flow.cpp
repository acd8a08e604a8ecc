/*
 * Tests the compound-plan assistant flows (creating a plan, reporting progress and showing one
 * plan's detail) by their reply text and by what PlanService ends up storing. Each test queues a
 * canned JSON reply on the fake model server and runs a flow coroutine to completion through
 * run(). It then compares the whole answer string. storedPlan seeds plans straight through the
 * calculator and PlanService, without the model, so progress and detail can be checked against
 * known periodsNeeded and periodRecords. The fixture starts a fresh assistant before every test
 * function and stops it afterwards.
 */
#include "ai/flows/compound_plan_flow.h"
#include "ai/model/ai_setup.h"
#include "core/clock.h"
#include "core/utils/compound_interest_calculator.h"
#include "domain/plan/plan_service.h"
#include "support/assistant_fixture.h"
#include "support/fake_model_server.h"
#include "support/flow_test_support.h"
#include "support/temp_database.h"

#include <QCoroTask>
#include <QTest>

using namespace tarnu;
using namespace tarnu::test;

namespace {

// Awaits the flow and turns any std::exception into an "error: …" answer. A failing flow then
// shows up in QCOMPARE as a wrong actual string, with its message visible, instead of an exception
// escaping the test slot.
QCoro::Task<QString> answerOf(QCoro::Task<QString> task)
{
    QString answer;
    try {
        answer = co_await std::move(task);
    } catch (const std::exception &error) {
        answer = QStringLiteral("error: ") + QString::fromUtf8(error.what());
    }
    co_return answer;
}

// Blocks until the coroutine finishes; QCoro::waitFor spins an event loop, so the async flows can
// be driven from ordinary synchronous test slots.
QString run(QCoro::Task<QString> task)
{
    return QCoro::waitFor(answerOf(std::move(task)));
}

// Every seeded plan uses the same fixed inputs: 1000 initial, 100 monthly, rate 6. Only name,
// target, target unit and createdAt vary. The returned record is what addPlan gave back, and the
// tests read periodsNeeded and periodRecords from it.
PlanRecord storedPlan(const QString &name, double target, bool targetIsWan, qint64 createdAt)
{
    InvestmentParams inputs;
    inputs.initialAmount = 1000;
    inputs.contribution = 100;
    inputs.rate = 6;
    inputs.targetAmount = target;
    inputs.contributionIsMonthly = true;
    inputs.targetIsWan = targetIsWan;
    // Runs the calculator so the stored plan carries the derived totals and per-period records,
    // which the progress test sums for the invested amount.
    const auto result = CompoundInterestCalculator::calculate(inputs);
    PlanRecord plan;
    plan.name = name;
    plan.initialAmount = inputs.initialAmount;
    plan.contribution = inputs.contribution;
    plan.rate = inputs.rate;
    plan.targetAmount = target;
    plan.contributionIsMonthly = true;
    plan.targetIsWan = targetIsWan;
    plan.periodsNeeded = result->periodsNeeded;
    plan.totalPrincipal = result->totalPrincipal;
    plan.totalInterest = result->totalInterest;
    plan.finalAmount = result->finalAmount;
    plan.periodRecords = result->periodRecords;
    // createdAt decides list order in the detail test, where the plan with the larger value is
    // listed first.
    plan.createdAt = createdAt;
    return PlanService().addPlan(plan);
}

} // namespace

class TestCompoundPlanFlow : public QObject, private AssistantFixture
{
    Q_OBJECT

private slots:
    void init() { startAssistant({.serverKey = QStringLiteral("sk-plans")}); }
    void cleanup() { stopAssistant(); }

    // Each row gives the extraction JSON the fake model returns, the exact reply expected, and how
    // many plans should then be stored. Only the first two rows produce a plan. Missing fields
    // fall back to defaults visible in the replies: initial 0.0 and, in the second row, the
    // default plan name.
    void create_data()
    {
        QTest::addColumn<QString>("extracted");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("stored");
        QTest::newRow("monthly-2000-yearly-5")
            << QStringLiteral("{\"name\":\"养老\",\"contribution\":2000,\"rate\":5,\"targetAmount\":100}")
            << QStringLiteral(
                   "已为您创建复利计划「养老」，初始金额：0.0元，每月投入：2000.0元，年利率：5.0%，目标：100.0万元。")
            << 1;
        // A yearly contribution and a monthly rate change the reply's wording to per-year and
        // monthly-rate labels while keeping the numbers as given.
        QTest::newRow("yearly-monthly") << QStringLiteral(
                                               "{\"contribution\":50000,\"contributionPeriod\":\"yearly\",\"rate\":0.5,"
                                               "\"ratePeriod\":\"monthly\",\"targetAmount\":5.5}")
                                        << QStringLiteral("已为您创建复利计划「复利计划」，初始金额：0."
                                                          "0元，每年投入：50000.0元，月利率：0.5%，目标：5.5万元。")
                                        << 1;
        // A zero target is treated like missing input: the flow asks for parameters with the same
        // prompt as the row below.
        QTest::newRow("no-target")
            << QStringLiteral("{\"contribution\":2000,\"rate\":5,\"targetAmount\":0}")
            << QStringLiteral(
                   "请提供复利计划的参数，比如\"每月2000，年化5%，目标100万\"或\"每年5万，年利率5%，目标100万\"。")
            << 0;
        QTest::newRow("nothing-grows")
            << QStringLiteral("{\"contribution\":0,\"rate\":0,\"targetAmount\":10}")
            << QStringLiteral(
                   "请提供复利计划的参数，比如\"每月2000，年化5%，目标100万\"或\"每年5万，年利率5%，目标100万\"。")
            << 0;
        // With nothing invested and no contribution, a positive rate alone cannot reach the
        // target. The flow gives the cannot-calculate reply and stores nothing.
        QTest::newRow("rate-alone-from-zero")
            << QStringLiteral("{\"contribution\":0,\"rate\":5,\"targetAmount\":10}")
            << QStringLiteral("无法计算该计划，请检查参数（如目标金额应大于初始金额）") << 0;
        // Named for a plan beyond the calculator's bound: 1 unit at rate 0.0001 toward 1000000. It
        // must end in the cannot-calculate reply rather than a stored plan.
        QTest::newRow("beyond-the-bound")
            << QStringLiteral("{\"initialAmount\":1,\"rate\":0.0001,\"targetAmount\":1000000}")
            << QStringLiteral("无法计算该计划，请检查参数（如目标金额应大于初始金额）") << 0;
        QTest::newRow("negative") << QStringLiteral("{\"initialAmount\":-5,\"contribution\":10,\"targetAmount\":1}")
                                  << QStringLiteral("无法计算该计划，请检查参数（如目标金额应大于初始金额）") << 0;
    }
    // The user text is the same for every row, so only the queued extraction decides the outcome.
    // The stored count is checked after the reply so a rejected plan is proven not saved.
    void create()
    {
        QFETCH(QString, extracted);
        QFETCH(QString, answer);
        QFETCH(int, stored);
        m_server->enqueue(FakeModelServer::json(extracted));
        QCOMPARE(run(runCompoundPlanCreate(said(QStringLiteral("每月2000，年化5%，目标100万")))), answer);
        QCOMPARE(int(PlanService().loadPlans().size()), stored);
    }

    // With no plans the flow gives the empty reply. A fresh plan shows 0% and only the 1000
    // initial amount as invested.
    void progressCountsCompletedPeriodsAndContiguousContributions()
    {
        QCOMPARE(run(runPlanProgress()), QStringLiteral("您还没有创建复利计划。"));
        PlanRecord plan = storedPlan(QStringLiteral("计划A"), 10, true, 1000);
        // Ensures completed period 5 lies inside the plan, so all three marked periods are real
        // periods.
        QVERIFY(plan.periodsNeeded > 5);
        QCOMPARE(run(runPlanProgress()),
                 QStringLiteral("复利计划进度：\n- 计划A：进度 0%（0/%1 期）\n  已投入：1000.00 元，目标：10.0万元\n")
                     .arg(plan.periodsNeeded));
        // Three periods are marked done, so the percent uses 3. For example, with 60 periods
        // needed, llround(3/60*100) gives 5%.
        plan.completedPeriods = {1, 2, 5};
        PlanService().updatePlan(plan);
        // Invested counts the initial amount plus only the unbroken run from period 1 (periods 1
        // and 2). Period 5 is left out because periods 3 and 4 are missing.
        const double invested = 1000 + plan.periodRecords.at(0).contribution + plan.periodRecords.at(1).contribution;
        const qint64 percent = std::llround(3.0 / double(plan.periodsNeeded) * 100.0);
        QCOMPARE(run(runPlanProgress()),
                 QStringLiteral("复利计划进度：\n- 计划A：进度 %1%（3/%2 期）\n  已投入：%3 元，目标：10.0万元\n")
                     .arg(percent)
                     .arg(plan.periodsNeeded)
                     .arg(QString::number(invested, 'f', 2)));
    }

    // Plans are listed newest first by createdAt. A planName of "2" or "1" picks by position in
    // that list. An unknown name ends in the newest plan's detail. A non-string planName makes the
    // flow answer with the failure prefix. Each call queues exactly one extraction.
    void detailPicksByNumberThenName()
    {
        m_server->enqueue(FakeModelServer::json(QStringLiteral("{}")));
        QCOMPARE(run(runPlanDetail(said(QStringLiteral("详情")))), QStringLiteral("您还没有创建复利计划。"));
        // This plan's target is not in the larger unit, so the detail prints it as 20000.0 元,
        // unlike the 10.0 万元 of the other plan.
        const PlanRecord older = storedPlan(QStringLiteral("计划2号"), 20000, false, 1000);
        const PlanRecord newer = storedPlan(QStringLiteral("买房"), 10, true, 2000);
        // Newest first: 买房, then 计划2号.
        m_server->enqueue(FakeModelServer::json(QStringLiteral("{\"planName\":\"2\"}")));
        QCOMPARE(run(runPlanDetail(said(QStringLiteral("第2个")))),
                 QStringLiteral("计划2号 详情：\n- 初始金额：1000.0 元\n- 每期投入：100.0 元（每月）\n- "
                                "年利率：6.0%\n- 目标金额：20000.0 元\n"
                                "- 需要 %1 期完成\n- 当前进度：0 / %1 期\n")
                     .arg(older.periodsNeeded));
        m_server->enqueue(FakeModelServer::json(QStringLiteral("{\"planName\":\"1\"}")));
        QVERIFY(run(runPlanDetail(said(QStringLiteral("1")))).startsWith(QStringLiteral("买房 详情：")));
        m_server->enqueue(FakeModelServer::json(QStringLiteral("{\"planName\":\"不存在\"}")));
        // "不存在" matches no plan, yet the reply carries the newer plan's 10.0 万元 target, so the
        // flow fell back to the first listed plan.
        QVERIFY(run(runPlanDetail(said(QStringLiteral("x")))).contains(QStringLiteral("- 目标金额：10.0 万元\n")));
        m_server->enqueue(FakeModelServer::json(QStringLiteral("{\"planName\":3}")));
        // planName is the number 3, not a string; the flow must report the failure text rather
        // than pick the third or any plan.
        QVERIFY(run(runPlanDetail(said(QStringLiteral("x")))).startsWith(QStringLiteral("查询计划详情失败：")));
        // newer only seeds the list order; Q_UNUSED silences the unused-variable warning.
        Q_UNUSED(newer);
    }
};

QTEST_GUILESS_MAIN(TestCompoundPlanFlow)
#include "tst_compound_plan_flow.moc"
