/*
 * Tests the two savings assistant flows end to end. Each row queues one model reply on m_server,
 * runs the flow coroutine to completion, and checks the answer text. The entry rows also check the
 * plan balance, read back from the database through the service rather than from the flow.
 * answerOf turns a thrown exception into an answer starting with "error: ", so failing and
 * succeeding rows are compared the same way.
 */
#include "ai/flow/flow_exceptions.h"
#include "ai/flows/savings_flow.h"
#include "ai/model/ai_setup.h"
#include "domain/savings/savings_plan_service.h"
#include "support/assistant_fixture.h"
#include "support/fake_model_server.h"
#include "support/flow_test_support.h"
#include "support/temp_database.h"

#include <QCoroTask>
#include <QTest>

using namespace tarnu;
using namespace tarnu::test;

namespace {

// Awaits the flow and catches any std::exception, so a failed model call becomes the text "error:
// " followed by what(); without the catch, the exception would leave the test slot instead of
// being compared.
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

// Blocks until the coroutine has finished, so each slot can compare a plain QString.
QString run(QCoro::Task<QString> task)
{
    return QCoro::waitFor(answerOf(std::move(task)));
}

// Finds a plan by exact name among the loaded summaries; -1 means no plan of that name exists.
double balanceOf(const QString &name)
{
    for (const auto &summary : SavingsPlanService().loadPlans()) {
        if (summary.plan.name == name)
            return summary.currentAmount;
    }
    return -1;
}

} // namespace

class TestSavingsFlow : public QObject, private AssistantFixture
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and each data row, so every row starts the
    // assistant anew; cleanup stops it after the row.
    void init() { startAssistant({.serverKey = QStringLiteral("sk-savings")}); }
    void cleanup() { stopAssistant(); }

    void createPlan_data()
    {
        QTest::addColumn<QString>("extracted");
        QTest::addColumn<QString>("answer");
        // A whitespace-only name falls back to a default plan name, and 5.5 is printed with two
        // decimals as 5.50; a zero target gets a prompt instead of a plan, and a string target
        // makes the model call fail.
        QTest::newRow("named") << QStringLiteral("{\"name\":\"旅行基金\",\"targetAmount\":50000}")
                               << QStringLiteral("已为您创建储蓄计划「旅行基金」，目标金额：50000.00元。");
        QTest::newRow("blank-name") << QStringLiteral("{\"name\":\" \",\"targetAmount\":5.5}")
                                    << QStringLiteral("已为您创建储蓄计划「储蓄计划」，目标金额：5.50元。");
        QTest::newRow("no-target") << QStringLiteral("{\"name\":\"x\",\"targetAmount\":0}")
                                   << QStringLiteral("请提供储蓄计划的目标金额，比如\"存钱目标5万\"。");
        QTest::newRow("wrong-kind") << QStringLiteral("{\"targetAmount\":\"5\"}")
                                    << QStringLiteral("error: LLM 调用失败: ");
    }
    void createPlan()
    {
        QFETCH(QString, extracted);
        QFETCH(QString, answer);
        m_server->enqueue(FakeModelServer::json(extracted));
        // Uses startsWith rather than equality because the error row's expected text is only the
        // prefix that comes before the error's own detail.
        QVERIFY2(run(runSavingsPlanFlow(said(QStringLiteral("存钱")))).startsWith(answer), qPrintable(answer));
    }

    void entries_data()
    {
        QTest::addColumn<QString>("extracted");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<double>("balance");
        // Every row starts from the 500 that entries seeds. A deposit of 1000 gives 1500 and a
        // withdrawal of 200.5 gives 299.5, while a withdrawal of 501 exceeds 500, is refused and
        // leaves 500.
        QTest::newRow("deposit") << QStringLiteral(
                                        "{\"planName\":\"旅行基金\",\"amount\":1000,\"entryType\":\"deposit\"}")
                                 << QStringLiteral("已为您从「旅行基金」存入 1000.00元。") << 1500.0;
        QTest::newRow("withdrawal") << QStringLiteral(
                                           "{\"planName\":\"旅行基金\",\"amount\":200.5,\"entryType\":\"withdrawal\"}")
                                    << QStringLiteral("已为您从「旅行基金」取出 200.50元。") << 299.5;
        QTest::newRow("overdraw") << QStringLiteral(
                                         "{\"planName\":\"旅行基金\",\"amount\":501,\"entryType\":\"withdrawal\"}")
                                  << QStringLiteral("操作失败：余额不足，无法取出。") << 500.0;
        // None of the remaining rows moves money. An entryType other than exactly "deposit" or
        // "withdrawal" gets the prompt, a plan name matches only in full, and a negative amount
        // with no entryType also gets the prompt.
        QTest::newRow("other-word-moves-nothing")
            << QStringLiteral("{\"planName\":\"旅行基金\",\"amount\":100,\"entryType\":\"存入\"}")
            << QStringLiteral("请告诉我要存入还是取出，以及金额，比如\"在旅行基金存入1000元\"。") << 500.0;
        QTest::newRow("withdraw-is-not-the-word")
            << QStringLiteral("{\"planName\":\"旅行基金\",\"amount\":100,\"entryType\":\"withdraw\"}")
            << QStringLiteral("请告诉我要存入还是取出，以及金额，比如\"在旅行基金存入1000元\"。") << 500.0;
        QTest::newRow("exact-name-only") << QStringLiteral("{\"planName\":\"旅行\",\"amount\":100}")
                                         << QStringLiteral("操作失败：未找到储蓄计划「旅行」") << 500.0;
        QTest::newRow("negative-amount") << QStringLiteral("{\"planName\":\"旅行基金\",\"amount\":-100}")
                                         << QStringLiteral(
                                                "请告诉我要存入还是取出，以及金额，比如\"在旅行基金存入1000元\"。")
                                         << 500.0;
    }
    void entries()
    {
        QFETCH(QString, extracted);
        QFETCH(QString, answer);
        QFETCH(double, balance);
        // Seeds the plan with a target of 10000 and one first entry of 500; that entry is the
        // starting balance every row's expected balance is measured from.
        SavingsPlanService service;
        const auto plan = service.createPlan(QStringLiteral("旅行基金"), 10000);
        SavingsPlanEntry first;
        first.savingsPlanId = plan.id;
        first.amount = 500;
        service.addEntry(first);
        m_server->enqueue(FakeModelServer::json(extracted));
        QCOMPARE(run(runSavingsEntryFlow(said(QStringLiteral("存取")))), answer);
        QCOMPARE(balanceOf(QStringLiteral("旅行基金")), balance);
    }
};

QTEST_GUILESS_MAIN(TestSavingsFlow)
#include "tst_savings_flow.moc"
