/*
 * Unit tests for the flow record types: mapping intent wire names, reading whole counts from JSON,
 * each *Params reader with its defaults and validity checks, and FlowState's JSON round trip. The
 * strict readers throw FlowRecordError when a field has the wrong JSON type. FlowState reads
 * isExpense leniently but still rejects a non-numeric amount. Every test parses JSON literals
 * through parse(), with no database or fixture.
 */
#include "ai/runtime/flow_exceptions.h"
#include "ai/runtime/flow_records.h"

#include <QTest>

using namespace tarnu;

namespace {

// Parses with the ordered JSON types, so key order is kept for the key-order check in
// flowStateRoundTrip.
OrderedJsonObject parse(const QByteArray &json)
{
    return OrderedJsonValue::fromJson(json).toObject();
}

} // namespace

class TestFlowRecords : public QObject
{
    Q_OBJECT

private slots:
    // Only exact snake_case wire names map to their intents. A camelCase value name, different
    // case, a leading blank or an empty string all give chat.
    void intentFromString_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("intent");
        QTest::newRow("accounting") << QStringLiteral("accounting") << int(IntentName::accounting);
        QTest::newRow("compound_plan") << QStringLiteral("compound_plan") << int(IntentName::compoundPlan);
        QTest::newRow("savings_entry") << QStringLiteral("savings_entry") << int(IntentName::savingsEntry);
        QTest::newRow("training_plan") << QStringLiteral("training_plan") << int(IntentName::trainingPlan);
        QTest::newRow("value-name-is-not-wire") << QStringLiteral("compoundPlan") << int(IntentName::chat);
        QTest::newRow("case-counts") << QStringLiteral("Chat") << int(IntentName::chat);
        QTest::newRow("blank-counts") << QStringLiteral(" note") << int(IntentName::chat);
        QTest::newRow("empty") << QString() << int(IntentName::chat);
    }
    void intentFromString()
    {
        QFETCH(QString, text);
        QFETCH(int, intent);
        QCOMPARE(int(Intent::fromString(text)), intent);
    }

    // toString writes the enum-qualified value name, not the wire name; the camelCase row above
    // shows that a value name alone does not map back to its intent.
    void intentText()
    {
        QCOMPARE(Intent::toString(IntentName::compoundPlan), QStringLiteral("IntentName.compoundPlan"));
    }

    // Fractions truncate toward zero: 2.7 gives 2 and -2.7 gives -2. 1e300 throws.
    // 9007199254740993, which is 2^53+1, comes back exactly, so whole numbers keep their exact
    // value and are not rounded through a double. Strings and booleans throw rather than being
    // converted.
    void countsCutTowardZeroOnlyWhenExact_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<qint64>("expected");
        QTest::addColumn<bool>("fails");
        QTest::newRow("integer") << QByteArray(R"({"n":5})") << qint64(5) << false;
        QTest::newRow("fraction") << QByteArray(R"({"n":2.7})") << qint64(2) << false;
        QTest::newRow("negative-fraction") << QByteArray(R"({"n":-2.7})") << qint64(-2) << false;
        QTest::newRow("beyond-2^53") << QByteArray(R"({"n":1e300})") << qint64(0) << true;
        QTest::newRow("big-integer-kept")
            << QByteArray(R"({"n":9007199254740993})") << qint64(9007199254740993) << false;
        QTest::newRow("string") << QByteArray(R"({"n":"3"})") << qint64(0) << true;
        QTest::newRow("bool") << QByteArray(R"({"n":true})") << qint64(0) << true;
    }
    void countsCutTowardZeroOnlyWhenExact()
    {
        QFETCH(QByteArray, json);
        QFETCH(qint64, expected);
        QFETCH(bool, fails);
        if (fails) {
            QVERIFY_THROWS_EXCEPTION(FlowRecordError, FlowJson::count(parse(json), QStringLiteral("n")));
            return;
        }
        QCOMPARE(FlowJson::count(parse(json), QStringLiteral("n")).value(), expected);
    }

    // An empty object gives amount 0, an expense, and no category or book name, and an explicit
    // null counts as absent. A whole-number 30 reads as 30.0. A string amount, a numeric isExpense
    // or a numeric categoryName each throw.
    void accountingParams()
    {
        const auto empty = AccountingParams::fromJson({});
        QCOMPARE(empty.amount, 0.0);
        QVERIFY(empty.isExpense);
        QVERIFY(!empty.categoryName && !empty.accountBookName);
        const auto income =
            AccountingParams::fromJson(parse(R"({"amount":29.9,"isExpense":false,"categoryName":null})"));
        QCOMPARE(income.amount, 29.9);
        QVERIFY(!income.isExpense);
        QVERIFY(!income.categoryName);
        QCOMPARE(AccountingParams::fromJson(parse(R"({"amount":30})")).amount, 30.0);
        QVERIFY_THROWS_EXCEPTION(FlowRecordError, AccountingParams::fromJson(parse(R"({"amount":"30"})")));
        QVERIFY_THROWS_EXCEPTION(FlowRecordError, AccountingParams::fromJson(parse(R"({"isExpense":1})")));
        QVERIFY_THROWS_EXCEPTION(FlowRecordError, AccountingParams::fromJson(parse(R"({"categoryName":5})")));
    }

    // frequencyCount 2.7 is truncated to 2 like a count, and frequencyType defaults to weekly.
    // Missing fields fall back to default names and periods. A savings entry is invalid with a
    // negative amount or an empty plan name, and 0.01 is enough to be valid.
    void otherParams()
    {
        const auto training = TrainingPlanParams::fromJson(parse(R"({"frequencyCount":2.7})"));
        QCOMPARE(training.frequencyCount, 2);
        QCOMPARE(training.frequencyType, QStringLiteral("weekly"));
        QVERIFY(!training.isComplete());
        const auto note = NoteParams::fromJson({});
        QCOMPARE(note.title, QStringLiteral("未命名笔记"));
        QCOMPARE(note.content, QString());
        const auto compound = CompoundPlanParams::fromJson(parse(R"({"rate":5,"targetAmount":100})"));
        QCOMPARE(compound.name, QStringLiteral("复利计划"));
        QCOMPARE(compound.contributionPeriod, QStringLiteral("monthly"));
        QCOMPARE(compound.ratePeriod, QStringLiteral("yearly"));
        QCOMPARE(compound.rate, 5.0);
        QCOMPARE(SavingsPlanParams::fromJson({}).name, QStringLiteral("储蓄计划"));
        const auto negative = SavingsEntryParams::fromJson(parse(R"({"planName":"旅行基金","amount":-100})"));
        QVERIFY(!negative.isValid());
        QCOMPARE(negative.entryType, QStringLiteral("deposit"));
        QVERIFY(!SavingsEntryParams::fromJson(parse(R"({"planName":"","amount":100})")).isValid());
        QVERIFY(SavingsEntryParams::fromJson(parse(R"({"planName":"x","amount":0.01})")).isValid());
    }

    void flowStateRoundTrip_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<bool>("isExpense");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("stage");
        QTest::addColumn<QString>("pendingBook");
        QTest::newRow("absent-texts") << 29.9 << true << QString() << QStringLiteral("choose_book") << QString();
        QTest::newRow("all-set") << 2000.0 << false << QStringLiteral("工资") << QStringLiteral("create_or_choose")
                                 << QStringLiteral("旅行");
    }
    void flowStateRoundTrip()
    {
        QFETCH(double, amount);
        QFETCH(bool, isExpense);
        QFETCH(QString, category);
        QFETCH(QString, stage);
        QFETCH(QString, pendingBook);
        FlowState state;
        state.amount = amount;
        state.isExpense = isExpense;
        // A null QString leaves the optional unset, so the "absent-texts" row writes categoryName
        // and pendingBookName with no value.
        if (!category.isNull())
            state.categoryName = category;
        state.stage = stage;
        if (!pendingBook.isNull())
            state.pendingBookName = pendingBook;
        const OrderedJsonObject json = state.toJson();
        // All five keys appear in this fixed order even when the optional texts are unset.
        QCOMPARE(json.keys(),
                 (QStringList{QStringLiteral("amount"), QStringLiteral("isExpense"), QStringLiteral("categoryName"),
                              QStringLiteral("stage"), QStringLiteral("pendingBookName")}));
        // Through text too, the number keeps its kind.
        const auto reread = FlowState::fromJson(OrderedJsonValue::fromJson(json.toJson()).toObject());
        QCOMPARE(reread, state);
        QVERIFY(OrderedJsonValue::fromJson(json.toJson()).toObject().value(QStringLiteral("amount")).isDouble());
    }

    // Unlike AccountingParams, FlowState accepts the number 1 as true, reads the string "true" as
    // false, and defaults to income when isExpense is absent. A string amount still throws.
    void flowStateReadsLeniently()
    {
        QVERIFY(FlowState::fromJson(parse(R"({"isExpense":1})")).isExpense);
        QVERIFY(!FlowState::fromJson(parse(R"({"isExpense":"true"})")).isExpense);
        const auto empty = FlowState::fromJson({});
        QVERIFY(!empty.isExpense);
        QCOMPARE(empty.amount, 0.0);
        QCOMPARE(empty.stage, QString());
        QVERIFY_THROWS_EXCEPTION(FlowRecordError, FlowState::fromJson(parse(R"({"amount":"1"})")));
    }
};

QTEST_GUILESS_MAIN(TestFlowRecords)
#include "tst_flow_records.moc"
