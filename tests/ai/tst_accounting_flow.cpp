/*
 * Qt Test cases for the accounting assistant flows, run against a fresh assistant per test
 * function and data row, with a fake model server. The server answers queued responses in order.
 * They cover booking a bill that pauses for a book choice and is then resumed, what the create
 * flow asks or books for various extractions, category matching, each resume stage, stats date
 * ranges and summaries, and the book and category listings. Books and bills are created under a
 * scoped clock so their timestamps and order are fixed.
 */
#include "ai/agent/ai_agent_service.h"
#include "ai/flow/flow_exceptions.h"
#include "ai/flow/flow_records.h"
#include "ai/flows/accounting_flow.h"
#include "ai/model/ai_setup.h"
#include "ai/registry/flow_registry.h"
#include "ai/registry/resume_strategies.h"
#include "core/clock.h"
#include "domain/accounting/accounting_service.h"
#include "infrastructure/scheduled/change_counters.h"
#include "support/assistant_fixture.h"
#include "support/fake_model_server.h"
#include "support/flow_test_support.h"
#include "support/temp_database.h"

#include <QCoroTask>
#include <QTest>

using namespace tarnu;
using namespace tarnu::test;

namespace {

QList<BillRecord> billsOf(qint64 bookId)
{
    // The window runs from epoch 0 to half the largest qint64, wide enough to take every bill
    // booked in these tests.
    return AccountingService().getBillRecordsFiltered(QList<qint64>{bookId}, 0, std::numeric_limits<qint64>::max() / 2);
}

FlowState stateAt(const QString &stage, double amount = 29.9, const std::optional<QString> &pending = std::nullopt)
{
    // A paused expense in category 餐饮, 29.9 by default, at the given stage. resumeStages compares
    // the next state's amount against 29.9.
    FlowState state;
    state.amount = amount;
    state.isExpense = true;
    state.categoryName = QStringLiteral("餐饮");
    state.stage = stage;
    state.pendingBookName = pending;
    return state;
}

qint64 localMs(int y, int m, int d, int h = 0, int min = 0)
{
    // Local time of the machine running the tests, so the stats range expectations follow its time
    // zone.
    return QDateTime(QDate(y, m, d), QTime(h, min)).toMSecsSinceEpoch();
}

} // namespace

class TestAccountingFlow : public QObject, private AssistantFixture
{
    Q_OBJECT

    QList<AccountBook> makeBooks(const QStringList &names)
    {
        // The clock is advanced before each creation, so the first book is stamped at 09:00:01 and
        // each later one a second after. This makes the last name the newest book.
        qint64 now = localMs(2026, 7, 1, 9);
        QList<AccountBook> books;
        for (const auto &name : names) {
            ScopedClock clock(now += 1000);
            books.append(AccountingService().createAccountBook(name));
        }
        return books;
    }

private slots:
    // init and cleanup run around every test function and every data row, so each starts with its
    // own assistant.
    void init() { startAssistant({.serverKey = QStringLiteral("sk-books"), .agent = true, .flowRegistry = true}); }
    void cleanup() { stopAssistant(); }

    void coffeeWithTwoBooksAsksThenBooksIntoTheNewer()
    {
        const auto books = makeBooks({QStringLiteral("日常"), QStringLiteral("旅行")});
        // The first registration succeeds and a repeated one reports false.
        QVERIFY(registerResumeStrategies());
        QVERIFY(!registerResumeStrategies());
        // Three responses consumed in order: the intent classification, the sub-intent
        // classification choosing create, then the extracted bill with no book named.
        m_server->enqueue(
            {FakeModelServer::classification(QStringLiteral("accounting")),
             FakeModelServer::classification(QStringLiteral("accounting"),
                                             {{QStringLiteral("subIntent"), QStringLiteral("create")}}),
             FakeModelServer::json(QStringLiteral(
                 "{\"amount\":29.9,\"isExpense\":true,\"categoryName\":\"餐饮\",\"accountBookName\":null}"))});
        std::optional<FlowInterruptResult> asked;
        const auto first = m_agent->chatWithFlowFromMessages(said(QStringLiteral("咖啡29.9元")));
        // The interrupt carries the question and the paused state needed to resume.
        first->listen([&](const FlowRunEvent &event) {
            if (event.kind == FlowRunEvent::Kind::Interrupted)
                asked = event.interrupt;
        });
        // QTRY_VERIFY keeps the event loop running until the flow interrupts or the timeout
        // passes.
        QTRY_VERIFY(asked.has_value());
        QCOMPARE(asked->message, QStringLiteral("请问您想将这笔账记录到哪个账本？\n1. 日常\n2. 旅行"));
        QCOMPARE(FlowState::fromJson(asked->state).stage, QStringLiteral("choose_book"));
        // Nothing is booked while the flow waits for the answer.
        QVERIFY(billsOf(books.at(1).id).isEmpty());

        // Taken before resuming, so the later check proves that booking announced a change.
        const int before = AccountingEvents::changes().value();
        QString text;
        bool finished = false;
        // "2" picks the second book listed in the question, which is the newer book.
        const auto second = m_agent->resumeFlow(said(QStringLiteral("2")), *asked, QStringLiteral("2"));
        second->listen([&](const FlowRunEvent &event) {
            if (event.kind == FlowRunEvent::Kind::Chunk)
                text += event.text;
            // Once true it stays true, whichever events follow.
            finished = finished || event.kind == FlowRunEvent::Kind::Finished;
        });
        QTRY_VERIFY(finished);
        QCOMPARE(text, QStringLiteral("已在「旅行」记账 29.90元"));
        const auto bills = billsOf(books.at(1).id);
        QCOMPARE(bills.size(), 1);
        QCOMPARE(bills.first().amount, 29.9);
        // The stored category is the full category that 餐饮 matched, not the extracted text.
        QCOMPARE(bills.first().categoryName, QStringLiteral("餐饮美食"));
        QVERIFY(AccountingEvents::changes().value() > before);
    }

    void createAsksOrBooks_data()
    {
        // An empty answer or question column means that outcome must be empty, and an empty stage
        // skips the state checks. The rows cover no book at all, a named book that exists, a named
        // book that is missing, a single book that still prompts a choice, and zero or negative
        // amounts that get the validation answer.
        QTest::addColumn<QStringList>("books");
        QTest::addColumn<QString>("extracted");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("stage");
        QTest::newRow("no-book") << QStringList() << QStringLiteral("{\"amount\":29.9}") << QString()
                                 << QStringLiteral("您还没有账本，我为您推荐以下3个账本名称，请问您想选择哪一个？\n1. "
                                                   "日常开销\n2. 生活账本\n3. 个人财务")
                                 << QStringLiteral("choose_suggestion");
        QTest::newRow("named-book-exists")
            << QStringList{QStringLiteral("日常"), QStringLiteral("旅行账本")}
            << QStringLiteral("{\"amount\":50,\"categoryName\":\"打车\",\"accountBookName\":\"旅行账本\"}")
            << QStringLiteral("已在「旅行账本」记账 50.00元") << QString() << QString();
        QTest::newRow("named-book-missing")
            << QStringList{QStringLiteral("日常")} << QStringLiteral("{\"amount\":50,\"accountBookName\":\"旅行账本\"}")
            << QString() << QStringLiteral("未找到「旅行账本」账本，是否要创建？\n1. 创建账本并记账\n2. 选择其他账本")
            << QStringLiteral("create_or_choose");
        QTest::newRow("single-book-still-asks")
            << QStringList{QStringLiteral("日常")} << QStringLiteral("{\"amount\":1}") << QString()
            << QStringLiteral("请问您想将这笔账记录到哪个账本？\n1. 日常") << QStringLiteral("choose_book");
        QTest::newRow("zero-amount") << QStringList{QStringLiteral("日常")} << QStringLiteral("{\"amount\":0}")
                                     << QStringLiteral("请提供有效的金额和消费类别，比如\"午餐花了30元\"。")
                                     << QString() << QString();
        QTest::newRow("negative-amount") << QStringList{QStringLiteral("日常")}
                                         << QStringLiteral("{\"amount\":-3,\"accountBookName\":\"日常\"}")
                                         << QStringLiteral("请提供有效的金额和消费类别，比如\"午餐花了30元\"。")
                                         << QString() << QString();
    }
    void createAsksOrBooks()
    {
        QFETCH(QStringList, books);
        QFETCH(QString, extracted);
        QFETCH(QString, answer);
        QFETCH(QString, question);
        QFETCH(QString, stage);
        makeBooks(books);
        m_server->enqueue(FakeModelServer::json(extracted));
        // Runs the create flow directly, skipping classification, so only the extraction response
        // is queued.
        const Outcome outcome = runFlow(runAccountingCreate(said(QStringLiteral("记账"))));
        QCOMPARE(outcome.answer, answer);
        QCOMPARE(outcome.question, question);
        if (!stage.isEmpty()) {
            const FlowState state = FlowState::fromJson(outcome.state);
            QCOMPARE(state.stage, stage);
            // A pending book name is kept only at the create_or_choose stage.
            QCOMPARE(state.pendingBookName.has_value(), stage == QLatin1String("create_or_choose"));
        }
    }

    void extractionFailureEndsTheFlow()
    {
        // An amount given as a string fails extraction; the flow ends with an error carrying the
        // fixed prefix.
        m_server->enqueue(FakeModelServer::json(QStringLiteral("{\"amount\":\"30\"}")));
        QVERIFY(runFlow(runAccountingCreate(said(QStringLiteral("记账"))))
                    .error.startsWith(QStringLiteral("LLM 调用失败: ")));
    }

    void categoryMatching_data()
    {
        // Rows: a partial name, an exact name preferred over a longer match, input containing a
        // category's name, a name matching nothing that falls back to 餐饮美食, an income-only
        // category, and a missing name on an income that books as 收入.
        QTest::addColumn<QString>("category");
        QTest::addColumn<bool>("isExpense");
        QTest::addColumn<QString>("booked");
        QTest::newRow("substring") << QStringLiteral("餐饮") << true << QStringLiteral("餐饮美食");
        QTest::newRow("exact-wins") << QStringLiteral("宠物") << true << QStringLiteral("宠物");
        QTest::newRow("contains-the-name") << QStringLiteral("买保险了") << true << QStringLiteral("保险");
        QTest::newRow("nothing-matches") << QStringLiteral("火星") << true << QStringLiteral("餐饮美食");
        QTest::newRow("income-only") << QStringLiteral("退款") << false << QStringLiteral("退款");
        QTest::newRow("no-name") << QString() << false << QStringLiteral("收入");
    }
    void categoryMatching()
    {
        QFETCH(QString, category);
        QFETCH(bool, isExpense);
        QFETCH(QString, booked);
        const auto books = makeBooks({QStringLiteral("日常")});
        AccountingService service;
        doCreateBillRecord(service, books.first().id,
                           category.isNull() ? std::nullopt : std::optional<QString>(category), isExpense, 10);
        QCOMPARE(billsOf(books.first().id).first().categoryName, booked);
    }

    void resumeStages_data()
    {
        // choose_suggestion takes "2" as the second suggestion and "4", which is past the three,
        // or free text as a new book's name. choose_book accepts a list number or an exact name;
        // "0", a trailing space or a full-width digit asks again. create_or_choose creates the
        // pending book on "1" or on words, and " 1" with a leading space lists the books instead,
        // or suggests names when there are none.
        QTest::addColumn<QStringList>("books");
        QTest::addColumn<QString>("stage");
        QTest::addColumn<QString>("pending");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("nextStage");
        const QStringList three{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
        QTest::newRow("suggestion-2") << QStringList() << QStringLiteral("choose_suggestion") << QString()
                                      << QStringLiteral("2") << QStringLiteral("已创建「生活账本」账本并记账 29.90元")
                                      << QString() << QString();
        QTest::newRow("suggestion-4-is-a-name")
            << QStringList() << QStringLiteral("choose_suggestion") << QString() << QStringLiteral("4")
            << QStringLiteral("已创建「4」账本并记账 29.90元") << QString() << QString();
        QTest::newRow("suggestion-own-name")
            << QStringList() << QStringLiteral("choose_suggestion") << QString() << QStringLiteral("我的账本")
            << QStringLiteral("已创建「我的账本」账本并记账 29.90元") << QString() << QString();
        QTest::newRow("choose-3") << three << QStringLiteral("choose_book") << QString() << QStringLiteral("3")
                                  << QStringLiteral("已在「C」记账 29.90元") << QString() << QString();
        QTest::newRow("choose-by-name") << three << QStringLiteral("choose_book") << QString() << QStringLiteral("B")
                                        << QStringLiteral("已在「B」记账 29.90元") << QString() << QString();
        QTest::newRow("choose-0-asks-again")
            << three << QStringLiteral("choose_book") << QString() << QStringLiteral("0") << QString()
            << QStringLiteral("未找到该账本，请重新选择") << QStringLiteral("choose_book");
        QTest::newRow("choose-name-with-space")
            << three << QStringLiteral("choose_book") << QString() << QStringLiteral("B ") << QString()
            << QStringLiteral("未找到该账本，请重新选择") << QStringLiteral("choose_book");
        QTest::newRow("choose-fullwidth-digit")
            << three << QStringLiteral("choose_book") << QString() << QStringLiteral("２") << QString()
            << QStringLiteral("未找到该账本，请重新选择") << QStringLiteral("choose_book");
        QTest::newRow("create-1") << three << QStringLiteral("create_or_choose") << QStringLiteral("旅行账本")
                                  << QStringLiteral("1") << QStringLiteral("已创建「旅行账本」账本并记账 29.90元")
                                  << QString() << QString();
        QTest::newRow("create-words") << three << QStringLiteral("create_or_choose") << QStringLiteral("旅行账本")
                                      << QStringLiteral("好的，创建吧")
                                      << QStringLiteral("已创建「旅行账本」账本并记账 29.90元") << QString()
                                      << QString();
        QTest::newRow("create-other") << three << QStringLiteral("create_or_choose") << QStringLiteral("旅行账本")
                                      << QStringLiteral(" 1") << QString()
                                      << QStringLiteral("请选择账本：\n1. A\n2. B\n3. C")
                                      << QStringLiteral("choose_book");
        QTest::newRow("create-other-without-books")
            << QStringList() << QStringLiteral("create_or_choose") << QStringLiteral("旅行账本") << QStringLiteral("2")
            << QString()
            << QStringLiteral("您还没有账本，我为您推荐以下3个账本名称，请问您想选择哪一个？\n1. 日常开销\n2. "
                              "生活账本\n3. 个人财务")
            << QStringLiteral("choose_suggestion");
        QTest::newRow("create-without-pending")
            << three << QStringLiteral("create_or_choose") << QString() << QStringLiteral("1")
            << QStringLiteral("账本名称数据异常，请重试") << QString() << QString();
        QTest::newRow("no-stage") << three << QString() << QString() << QStringLiteral("1")
                                  << QStringLiteral("未知的流程状态") << QString() << QString();
    }
    void resumeStages()
    {
        QFETCH(QStringList, books);
        QFETCH(QString, stage);
        QFETCH(QString, pending);
        QFETCH(QString, reply);
        QFETCH(QString, answer);
        QFETCH(QString, question);
        QFETCH(QString, nextStage);
        makeBooks(books);
        // A null pending column leaves pendingBookName empty.
        const FlowState state = stateAt(stage, 29.9, pending.isNull() ? std::nullopt : std::optional<QString>(pending));
        const Outcome outcome = runFlow(AccountingResumeStrategy().resume(reply, state.toJson()));
        // Every row, including the refusals, ends as an answer or a question, never as an error.
        QCOMPARE(outcome.error, QString());
        QCOMPARE(outcome.answer, answer);
        QCOMPARE(outcome.question, question);
        // Rows that ask again must carry the amount forward and drop any pending book name.
        if (!nextStage.isEmpty()) {
            const FlowState next = FlowState::fromJson(outcome.state);
            QCOMPARE(next.stage, nextStage);
            QCOMPARE(next.amount, 29.9);
            QVERIFY(!next.pendingBookName);
            if (stage == nextStage)
                QCOMPARE(outcome.state, state.toJson());
        }
    }

    void statsRanges_data()
    {
        // With no month or date, the range runs from the same day a month back to now. For 31
        // March the expected start is 3 March: the day number that February 2027 lacks rolls over.
        // A month spans from its first day to the next month's first day, across the year end for
        // December. A date spans one day, wins over a month, and a date-time keeps its written day
        // and raw text as the label.
        QTest::addColumn<QString>("month");
        QTest::addColumn<QString>("date");
        QTest::addColumn<qint64>("now");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("end");
        QTest::addColumn<QString>("label");
        QTest::newRow("default-31-march") << QString() << QString() << localMs(2027, 3, 31, 15) << localMs(2027, 3, 3)
                                          << localMs(2027, 3, 31, 15) << QStringLiteral("2027-03-03 ~ 2027-03-31");
        QTest::newRow("default-15-july") << QString() << QString() << localMs(2026, 7, 15, 8) << localMs(2026, 6, 15)
                                         << localMs(2026, 7, 15, 8) << QStringLiteral("2026-06-15 ~ 2026-07-15");
        QTest::newRow("december") << QStringLiteral("2026-12") << QString() << qint64(0) << localMs(2026, 12, 1)
                                  << localMs(2027, 1, 1) << QStringLiteral("2026-12");
        QTest::newRow("date") << QString() << QStringLiteral("2026-07-01") << qint64(0) << localMs(2026, 7, 1)
                              << localMs(2026, 7, 2) << QStringLiteral("2026-07-01");
        QTest::newRow("date-time-day-as-written")
            << QStringLiteral("2026-05") << QStringLiteral("2026-07-01T23:00:00Z") << qint64(0) << localMs(2026, 7, 1)
            << localMs(2026, 7, 2) << QStringLiteral("2026-07-01T23:00:00Z");
    }
    void statsRanges()
    {
        QFETCH(QString, month);
        QFETCH(QString, date);
        QFETCH(qint64, now);
        QFETCH(qint64, start);
        QFETCH(qint64, end);
        QFETCH(QString, label);
        const StatsRange range = statsRange(month.isNull() ? std::nullopt : std::optional<QString>(month),
                                            date.isNull() ? std::nullopt : std::optional<QString>(date),
                                            QDateTime::fromMSecsSinceEpoch(now));
        QCOMPARE(range.start, start);
        QCOMPARE(range.end, end);
        QCOMPARE(range.label, label);
    }

    void statsRefusesBadMonthsAndDates_data()
    {
        // Each row is malformed or impossible and must make statsRange throw
        // std::invalid_argument.
        QTest::addColumn<QString>("month");
        QTest::addColumn<QString>("date");
        QTest::newRow("slash") << QStringLiteral("2026/12") << QString();
        QTest::newRow("month-13") << QStringLiteral("2026-13") << QString();
        QTest::newRow("month-0") << QStringLiteral("2026-00") << QString();
        QTest::newRow("not-a-date") << QString() << QStringLiteral("昨天");
        QTest::newRow("impossible-date") << QString() << QStringLiteral("2026-02-30");
    }
    void statsRefusesBadMonthsAndDates()
    {
        QFETCH(QString, month);
        QFETCH(QString, date);
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                 statsRange(month.isNull() ? std::nullopt : std::optional<QString>(month),
                                            date.isNull() ? std::nullopt : std::optional<QString>(date),
                                            QDateTime::currentDateTime()));
    }

    void statsAnswer()
    {
        const auto books = makeBooks({QStringLiteral("日常")});
        AccountingService service;
        // Each booking advances the clock a minute from noon on 2 July, giving five distinct,
        // ordered times in July.
        qint64 at = localMs(2026, 7, 2, 12);
        const auto book = [&](double amount, bool expense, const QString &category) {
            ScopedClock clock(at += 60000);
            doCreateBillRecord(service, books.first().id, category, expense, amount);
        };
        book(10, true, QStringLiteral("交通"));
        book(1, true, QStringLiteral("宠物"));
        book(2, true, QStringLiteral("宠物"));
        book(3, true, QStringLiteral("餐饮"));
        book(0.6, false, QStringLiteral("退款"));
        m_server->enqueue(FakeModelServer::json(QStringLiteral("{\"month\":\"2026-07\"}")));
        const Outcome outcome = runFlow(runAccountingStats(said(QStringLiteral("这个月花了多少"))));
        // Equal sums keep the order in which the names first appear, newest first.
        QCOMPARE(
            outcome.answer,
            QStringLiteral("2026-07 账单统计：\n总支出：16.00 元\n总收入：0.60 元\n结余：-15.40 元\n共 5 笔记录\n\n"
                           "支出分类：\n- 交通出行：10.00 元\n- 餐饮美食：3.00 元\n- 宠物：3.00 元\n"));
        m_server->enqueue(FakeModelServer::json(QStringLiteral("{\"month\":\"2026-08\"}")));
        // A month with no bills gets the short no-records answer.
        QCOMPARE(runFlow(runAccountingStats(said(QStringLiteral("8月")))).answer,
                 QStringLiteral("2026-08 暂无账单记录。"));
        m_server->enqueue(FakeModelServer::json(QStringLiteral("{\"month\":\"2026/08\"}")));
        // A malformed month from the model surfaces as a flow error.
        QVERIFY(!runFlow(runAccountingStats(said(QStringLiteral("8月")))).error.isEmpty());
    }

    void incomeOnlyMonthHasNoCategoryBlock()
    {
        const auto books = makeBooks({QStringLiteral("日常")});
        AccountingService service;
        {
            ScopedClock clock(localMs(2026, 7, 2, 12));
            doCreateBillRecord(service, books.first().id, QStringLiteral("收入"), false, 0.3);
            // A zero-amount income still counts as a record, hence 2 records. With no expense, the
            // category block is left out.
            doCreateBillRecord(service, books.first().id, QStringLiteral("收入"), false, 0.0);
        }
        m_server->enqueue(FakeModelServer::json(QStringLiteral("{\"date\":\"2026-07-02\"}")));
        QCOMPARE(
            runFlow(runAccountingStats(said(QStringLiteral("今天")))).answer,
            QStringLiteral("2026-07-02 账单统计：\n总支出：0.00 元\n总收入：0.30 元\n结余：0.30 元\n共 2 笔记录\n"));
        // 0.3 - (0.1 + 0.2) is a tiny negative double and must print as 0.00, not -0.00.
        QCOMPARE(formatFlowAmount(0.3 - (0.1 + 0.2)), QStringLiteral("0.00"));
    }

    void listsAndNewBooks()
    {
        // Asked before any book exists.
        QCOMPARE(runAccountBooks(), QStringLiteral("您还没有创建任何账本，可以通过\"创建XX账本\"来添加。"));
        makeBooks({QStringLiteral("日常"), QStringLiteral("旅行")});
        QCOMPARE(runAccountBooks(), QStringLiteral("您的账本列表（2 个）：\n- 日常\n- 旅行\n"));
        const QString categories = runBillCategories();
        AccountingService service;
        // The expected text is built from the service's own category lists, so the test does not
        // fix the category set.
        QString expected = QStringLiteral("支出分类（%1 个）：\n").arg(service.getAllCategories(true).size());
        for (const auto &category : service.getAllCategories(true))
            expected += QStringLiteral("- ") + category.name + QLatin1Char('\n');
        expected += QStringLiteral("\n收入分类（%1 个）：\n").arg(service.getAllCategories(false).size());
        for (const auto &category : service.getAllCategories(false))
            expected += QStringLiteral("- ") + category.name + QLatin1Char('\n');
        QCOMPARE(categories, expected);
        QVERIFY(categories.startsWith(QStringLiteral("支出分类（")));

        const int before = AccountingEvents::changes().value();
        m_server->enqueue(FakeModelServer::json(QStringLiteral("{\"name\":\" 吃饭 \"}")));
        // The extracted name " 吃饭 " is trimmed before the book is created.
        QCOMPARE(runFlow(runCreateAccountBook(said(QStringLiteral("创建吃饭账本")))).answer,
                 QStringLiteral("已创建账本「吃饭」"));
        QVERIFY(AccountingEvents::changes().value() > before);
        m_server->enqueue(FakeModelServer::json(QStringLiteral("{}")));
        // An extraction without a name asks for one instead of creating a book.
        QCOMPARE(runFlow(runCreateAccountBook(said(QStringLiteral("创建账本")))).answer,
                 QStringLiteral("请告诉我账本的名称，比如\"创建吃饭账本\"。"));
    }
};

// Runs the tests without a GUI application; the moc include below is needed because the test class
// is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestAccountingFlow)
#include "tst_accounting_flow.moc"
