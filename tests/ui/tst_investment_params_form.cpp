/*
 * Tests InvestmentParamsFormModel, the model of a four-field investment form with switches: the
 * static helpers that read, write and filter amount text, the one-time fill from initial
 * parameters, validation, and the changed signal that carries the parsed InvestmentParams.
 * makeForm builds each form as QML would, classBegin, optional setInitialParams, then
 * componentComplete. Reports come from check, setSwitch and reset, and only when the values differ
 * from the last report.
 */
#include "ui/controls/investment_params_form_model.h"

#include <QSignalSpy>
#include <QTest>

#include <limits>

using namespace tarnu;

namespace {

// The first argument of the i-th changed emission, stored by the spy as a QVariant.
InvestmentParams reported(const QSignalSpy &spy, qsizetype i)
{
    return spy.at(i).at(0).value<InvestmentParams>();
}

// A form as a screen creates it: initial values (if any), then completion.
std::unique_ptr<InvestmentParamsFormModel> makeForm(const QVariant &initial = {})
{
    auto form = std::make_unique<InvestmentParamsFormModel>();
    // setInitialParams between classBegin and componentComplete counts as the creation-time value;
    // fillsOnceFromInitialParams shows a later one is ignored.
    form->classBegin();
    if (initial.isValid())
        form->setInitialParams(initial);
    form->componentComplete();
    return form;
}

} // namespace

class TestInvestmentParamsForm : public QObject
{
    Q_OBJECT

private slots:
    void parseAmount_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::newRow("empty") << "" << 0.0;
        // Only plain digits with at most one point parse; anything else, including a sign, an
        // exponent, grouping or inf and nan, reads as 0.
        QTest::newRow("lone point") << "." << 0.0;
        QTest::newRow("two points") << "1.2.3" << 0.0;
        QTest::newRow("trailing point") << "5." << 5.0;
        QTest::newRow("leading point") << ".5" << 0.5;
        QTest::newRow("whole") << "100000" << 100000.0;
        QTest::newRow("leading zeros") << "007.50" << 7.5;
        QTest::newRow("inf") << "inf" << 0.0;
        QTest::newRow("nan") << "nan" << 0.0;
        QTest::newRow("exponent") << "1e5" << 0.0;
        QTest::newRow("sign") << "-5" << 0.0;
        QTest::newRow("grouping") << "1,000" << 0.0;
        // 400 nines exceed the range of a double and read as 0, while 1 followed by 300 zeros,
        // 1e300, still fits.
        QTest::newRow("400 digits") << QString(400, QLatin1Char('9')) << 0.0;
        QTest::newRow("300 digits") << QStringLiteral("1") + QString(300, QLatin1Char('0')) << 1e300;
    }
    void parseAmount()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        QCOMPARE(InvestmentParamsFormModel::parseAmount(text), value);
    }

    void formatAmount_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        // Fixed notation with the shortest digits that read back the same, keeping .0 on whole
        // numbers; zero, negatives and non-finite values give an empty field.
        QTest::newRow("whole") << 100000.0 << "100000.0";
        QTest::newRow("fraction") << 3.5 << "3.5";
        QTest::newRow("small") << 0.00005 << "0.00005";
        QTest::newRow("no exponent") << 1e-7 << "0.0000001";
        QTest::newRow("shortest") << 0.1 << "0.1";
        // 1e21 is written out in full, not with an exponent.
        QTest::newRow("large") << 1e21 << "1000000000000000000000.0";
        QTest::newRow("zero") << 0.0 << "";
        QTest::newRow("negative") << -1.0 << "";
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << "";
        QTest::newRow("inf") << std::numeric_limits<double>::infinity() << "";
    }
    void formatAmount()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(InvestmentParamsFormModel::formatAmount(value), text);
        // What the form writes reads back as the same number.
        if (!text.isEmpty())
            QCOMPARE(InvestmentParamsFormModel::parseAmount(text), value);
    }

    void inputFilter_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<int>("keptCursor");
        // Only digits and points survive, in order; keptCursor counts the kept characters left of
        // the cursor, so in ¥1,000.50 with the cursor at 9 the dropped ¥ and comma bring it to 7.
        QTest::newRow("paste with currency and grouping") << "¥1,000.50" << 9 << "1000.50" << 7;
        QTest::newRow("letter typed in the middle") << "12a34" << 3 << "1234" << 2;
        QTest::newRow("sign at the start") << "-5" << 1 << "5" << 0;
        // Extra points are kept here; parseAmount reads the result as 0.
        QTest::newRow("several points stay") << "1.2.3" << 5 << "1.2.3" << 5;
        QTest::newRow("spaces and exponent") << "1 e5" << 4 << "15" << 2;
    }
    void inputFilter()
    {
        QFETCH(QString, typed);
        QFETCH(int, cursor);
        QFETCH(QString, kept);
        QFETCH(int, keptCursor);
        QCOMPARE(InvestmentParamsFormModel::filterInput(typed), kept);
        QCOMPARE(InvestmentParamsFormModel::filteredCursor(typed, cursor), keptCursor);
    }

    void freshFormIsEmptyAndInvalid()
    {
        auto form = makeForm();
        QSignalSpy changed(form.get(), &InvestmentParamsFormModel::changed);
        for (int field = 0; field < 4; ++field)
            QVERIFY(form->text(field).isEmpty());
        // Empty fields parse to the default-constructed parameters.
        QCOMPARE(form->params(), InvestmentParams());
        QVERIFY(!form->validate());
        // Building the form reports nothing.
        QCOMPARE(changed.count(), 0);
    }

    void fillsOnceFromInitialParams_data()
    {
        QTest::addColumn<QVariant>("initial");
        InvestmentParams params;
        params.initialAmount = 0;
        params.contribution = 2000;
        params.rate = 0.00005;
        params.targetAmount = 50;
        params.rateIsMonthly = true;
        params.targetIsWan = true;
        // The same values as a gadget and as a map must fill the form alike.
        QTest::newRow("gadget") << QVariant::fromValue(params);
        QTest::newRow("map") << QVariant(QVariantMap{{"initialAmount", 0},
                                                     {"contribution", 2000},
                                                     {"rate", 0.00005},
                                                     {"targetAmount", 50},
                                                     {"contributionIsMonthly", false},
                                                     {"rateIsMonthly", true},
                                                     {"targetIsWan", true}});
    }
    void fillsOnceFromInitialParams()
    {
        QFETCH(QVariant, initial);
        auto form = makeForm(initial);
        QSignalSpy changed(form.get(), &InvestmentParamsFormModel::changed);
        // An initial amount of 0 fills as an empty field, since formatAmount writes nothing for
        // zero.
        QCOMPARE(form->text(InvestmentParamsFormModel::InitialAmount), QString());
        QCOMPARE(form->text(InvestmentParamsFormModel::Contribution), QStringLiteral("2000.0"));
        QCOMPARE(form->text(InvestmentParamsFormModel::Rate), QStringLiteral("0.00005"));
        QCOMPARE(form->text(InvestmentParamsFormModel::TargetAmount), QStringLiteral("50.0"));
        QVERIFY(!form->contributionIsMonthly());
        QVERIFY(form->rateIsMonthly());
        QVERIFY(form->targetIsWan());
        QVERIFY(form->validate());
        // Filling reports nothing; a later value has no effect.
        QCOMPARE(changed.count(), 0);
        // After the first fill, setInitialParams changes no field.
        form->setInitialParams(QVariant::fromValue(InvestmentParams{1, 1, 1, 1, true, true, false}));
        QCOMPARE(form->text(InvestmentParamsFormModel::TargetAmount), QStringLiteral("50.0"));
    }

    void validate_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<bool>("wan");
        QTest::addColumn<bool>("valid");
        // Valid needs a target that parses above 0 and some money invested, initial or
        // contribution; an empty rate does not matter.
        QTest::newRow("rate is not tested") << QStringList{"1000", "0", "", "2000"} << false << true;
        QTest::newRow("tiny target in wan") << QStringList{"1", "", "", "0.00005"} << true << true;
        QTest::newRow("contribution only") << QStringList{"", "100", "5", "2000"} << false << true;
        QTest::newRow("no target") << QStringList{"1000", "100", "5", ""} << false << false;
        QTest::newRow("nothing invested") << QStringList{"0", "", "5", "2000"} << false << false;
        // 1.2.3 parses as 0, so with no contribution nothing is invested.
        QTest::newRow("unreadable amount") << QStringList{"1.2.3", "", "5", "2000"} << false << false;
    }
    void validate()
    {
        QFETCH(QStringList, texts);
        QFETCH(bool, wan);
        QFETCH(bool, valid);
        auto form = makeForm();
        for (int field = 0; field < 4; ++field)
            form->setText(field, texts.at(field));
        if (wan)
            form->setSwitch(InvestmentParamsFormModel::TargetWan, true);
        QCOMPARE(form->validate(), valid);
    }

    // Placing the cursor reports once; moving it again, or the same switch option
    // tapped again, reports nothing.
    void reportsOnlyRealChanges()
    {
        auto form = makeForm();
        QSignalSpy changed(form.get(), &InvestmentParamsFormModel::changed);
        // The first check reports even default values, since nothing was reported before.
        form->check();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(reported(changed, 0), InvestmentParams());
        form->check();
        QCOMPARE(changed.count(), 1);

        form->setSwitch(InvestmentParamsFormModel::ContributionMonthly, true);
        form->setSwitch(InvestmentParamsFormModel::ContributionMonthly, false);
        // A switch reports at once on each real change, without a check.
        QCOMPARE(changed.count(), 3);
        QVERIFY(reported(changed, 1).contributionIsMonthly);
        QVERIFY(!reported(changed, 2).contributionIsMonthly);
        form->setSwitch(InvestmentParamsFormModel::ContributionMonthly, false);
        // Setting the switch to its current value reports nothing.
        QCOMPARE(changed.count(), 3);

        // Equal as numbers: "5." and "5" are the same input.
        form->setText(InvestmentParamsFormModel::Rate, QStringLiteral("5."));
        form->check();
        form->setText(InvestmentParamsFormModel::Rate, QStringLiteral("5"));
        form->check();
        // 5. and 5 both parse to 5, so only the first check reports.
        QCOMPARE(changed.count(), 4);
        QCOMPARE(reported(changed, 3).rate, 5.0);
    }

    void resetReportsOncePerClearedField()
    {
        auto form = makeForm();
        form->setText(InvestmentParamsFormModel::InitialAmount, QStringLiteral("1000"));
        form->setText(InvestmentParamsFormModel::Contribution, QStringLiteral("100"));
        form->setText(InvestmentParamsFormModel::Rate, QStringLiteral("0.5"));
        form->setText(InvestmentParamsFormModel::TargetAmount, QStringLiteral("10"));
        form->setSwitch(InvestmentParamsFormModel::RateMonthly, true);
        form->setSwitch(InvestmentParamsFormModel::TargetWan, true);
        QSignalSpy changed(form.get(), &InvestmentParamsFormModel::changed);

        form->reset();
        // Each field cleared reports at once: the first report has only the initial amount at 0,
        // with contribution still 100, and the last has all four amounts at 0 with both switches
        // still on.
        QCOMPARE(changed.count(), 4);
        QCOMPARE(reported(changed, 0).initialAmount, 0.0);
        QCOMPARE(reported(changed, 0).contribution, 100.0);
        const InvestmentParams last = reported(changed, 3);
        QCOMPARE(last.initialAmount + last.contribution + last.rate + last.targetAmount, 0.0);
        QVERIFY(last.rateIsMonthly);
        QVERIFY(last.targetIsWan);
        // The switches went back to off without a report; the next check tells.
        QVERIFY(!form->rateIsMonthly());
        QVERIFY(!form->targetIsWan());
        form->check();
        // The switches turned off during reset show up in this report.
        QCOMPARE(changed.count(), 5);
        QVERIFY(!reported(changed, 4).rateIsMonthly);

        // An empty form has nothing to clear.
        form->reset();
        QCOMPARE(changed.count(), 5);
    }
};

QTEST_GUILESS_MAIN(TestInvestmentParamsForm)
#include "tst_investment_params_form.moc"
