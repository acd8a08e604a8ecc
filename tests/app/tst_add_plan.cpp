/*
 * Tests for AddPlanPageModel. They cover the live preview that setParams drives (result, schedule,
 * period labels and the cap hint), the default plan name built from a pinned clock, and the checks
 * and storing done by createPlan. Every test that may write uses a test::TempDatabase, so
 * plan_records starts empty and storedPlans can count exactly what one call stored. createPlan
 * reads an InvestmentParamsFormModel built by formWith, not the params last given to setParams, so
 * several tests feed the two different inputs on purpose.
 */
#include "app/pages/plan/add_plan_page_model.h"
#include "core/clock.h"
#include "support/temp_database.h"
#include "ui/controls/investment_params_form_model.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QTest>

using namespace tarnu;

namespace {

// 13 December 2026, 09:30 in Shanghai.
const qint64 december13 = QDateTime(QDate(2026, 12, 13), QTime(9, 30)).toMSecsSinceEpoch();

// The last three flags are contributionMonthly, rateMonthly and targetWan. With targetWan set, a
// target such as 50 is shown as 50万, which the defaultName rows rely on.
InvestmentParams params(double initial, double contribution, double rate, double target, bool contributionMonthly,
                        bool rateMonthly, bool targetWan)
{
    // The values go in the order of the parameter list, so swapping two of the bools here would
    // silently change every row that uses this helper.
    return {initial, contribution, rate, target, contributionMonthly, rateMonthly, targetWan};
}

// Builds a form the way the screen would: initial params first, then componentComplete called by
// hand, which the QML engine would otherwise call once the object is built. The unique_ptr keeps
// the form alive while createPlan reads it.
std::unique_ptr<InvestmentParamsFormModel> formWith(const InvestmentParams &p)
{
    auto form = std::make_unique<InvestmentParamsFormModel>();
    form->setInitialParams(QVariant::fromValue(p));
    form->componentComplete();
    return form;
}

// Returns -1 when the query yields no row, so a failed query cannot pass for an empty table in the
// QCOMPARE(storedPlans(), 0) checks.
qint64 storedPlans()
{
    const auto rows = DatabaseHelper::database().rawQuery(QStringLiteral("SELECT COUNT(*) AS n FROM plan_records"));
    return rows.isEmpty() ? -1 : rows.first().value(QStringLiteral("n")).toLongLong();
}

} // namespace

class TestAddPlan : public QObject
{
    Q_OBJECT

private slots:
    // With 10000 initial, 1000 monthly, a 1% monthly rate and a target of 2万, the preview has a
    // result and a schedule, and all of its labels use month wording. resultChanged must fire
    // exactly once for one setParams call.
    void previewFollowsTheInputs()
    {
        AddPlanPageModel page;
        QSignalSpy changed(&page, &AddPlanPageModel::resultChanged);
        QVERIFY(!page.hasResult());
        page.setParams(QVariant::fromValue(params(10000, 1000, 1, 2, true, true, true)));
        QCOMPARE(changed.count(), 1);
        QVERIFY(page.hasResult());
        QVERIFY(page.hasRecords());
        QVERIFY(page.periodsNeeded() > 0);
        QCOMPARE(page.periodUnit(), QStringLiteral("个月"));
        QCOMPARE(page.periodLabel(), QStringLiteral("月"));
        QCOMPARE(page.scheduleTitle(), QStringLiteral("月度明细"));
        QVERIFY(page.finalAmountText().endsWith(QStringLiteral("万")));

        // Inputs without a result hide the preview.
        page.setParams(QVariant::fromValue(params(0, 0, 5, 100, false, false, false)));
        // With no initial amount and no contribution nothing can grow, so there is no result. The
        // cap hint also stays empty, because it is only for valid inputs that take too long.
        QVERIFY(!page.hasResult());
        QVERIFY(!page.hasRecords());
        QVERIFY(page.capHint().isEmpty());

        // A target at or below the initial amount: a result of 0 periods, no schedule.
        page.setParams(QVariant::fromValue(params(5000, 0, 0, 5000, false, false, false)));
        // A target equal to the initial 5000, with no rate and no contribution, still counts as a
        // result, but of 0 periods and with no schedule rows.
        QVERIFY(page.hasResult());
        QCOMPARE(page.periodsNeeded(), 0);
        QVERIFY(!page.hasRecords());
    }

    // Each row has 0 initial, 1 per period and a 0% rate, so a target of N yuan takes exactly N
    // periods. Monthly counts of twelve or more split into years and months: 30 gives 2 years 6
    // months, and 24 gives 2 years with no month part. 11 months gives an empty subtitle, and
    // yearly periods always do.
    void periodSubtitle_data()
    {
        QTest::addColumn<InvestmentParams>("input");
        QTest::addColumn<qint64>("periods");
        QTest::addColumn<QString>("subtitle");
        // Contributions only, no interest: the target in yuan is the period count.
        QTest::newRow("30 months") << params(0, 1, 0, 30, true, true, false) << qint64(30) << "共 2 年 6 个月";
        QTest::newRow("24 months") << params(0, 1, 0, 24, true, true, false) << qint64(24) << "共 2 年";
        QTest::newRow("11 months") << params(0, 1, 0, 11, true, true, false) << qint64(11) << "";
        QTest::newRow("yearly") << params(0, 1, 0, 30, false, false, false) << qint64(30) << "";
    }
    void periodSubtitle()
    {
        QFETCH(InvestmentParams, input);
        QFETCH(qint64, periods);
        QFETCH(QString, subtitle);
        AddPlanPageModel page;
        page.setParams(QVariant::fromValue(input));
        // The period count is checked first, so a failing row shows whether the count or the
        // wording is wrong.
        QCOMPARE(page.periodsNeeded(), periods);
        QCOMPARE(page.periodSubtitle(), subtitle);
    }

    // Valid inputs whose target lies beyond the longest schedule get a hint in place
    // of the preview; create stays refused.
    void periodCapHint()
    {
        // A database is needed because createPlan below would store a plan if its checks let it
        // through.
        test::TempDatabase database;
        AddPlanPageModel page;
        // Starting from 1 yuan at a 1e-9 yearly rate with no contribution, the target of 1e9 is
        // far beyond 1200 periods. The hint names 1200 as the longest schedule.
        const auto tooFar = params(1, 0, 1e-9, 1e9, false, false, false);
        page.setParams(QVariant::fromValue(tooFar));
        QVERIFY(!page.hasResult());
        QVERIFY(page.capHint().contains(QStringLiteral("1200")));

        // The form gets the same far-off inputs, since createPlan judges what the form holds and
        // not the preview.
        auto form = formWith(tooFar);
        QSignalSpy message(&page, &AddPlanPageModel::message);
        page.createPlan(QStringLiteral("远大目标"), form.get());
        // Exactly one message is emitted, and the refusal leaves plan_records empty.
        QCOMPARE(message.count(), 1);
        QCOMPARE(message.first().first().toString(),
                 QStringLiteral("按当前参数无法在合理期限内达到目标，请调整后重试"));
        QCOMPARE(storedPlans(), 0);

        // Inputs the form refuses get no hint.
        page.setParams(QVariant::fromValue(params(0, 0, 1e-9, 1e9, false, false, false)));
        QVERIFY(page.capHint().isEmpty());
    }

    // ScopedClock pins the date prefix to 12月13日. A target in wan is rounded to a whole number, so
    // 12.5 becomes 13. A target in yuan is divided into wan with two decimals, so 500000 becomes
    // 50.00万. With no params at all, the name falls back to the 计划 suffix.
    void defaultName_data()
    {
        QTest::addColumn<QVariant>("input");
        QTest::addColumn<QString>("name");
        QTest::newRow("target in wan") << QVariant::fromValue(params(10000, 1000, 1, 50, true, true, true))
                                       << "12月13日_目标50万";
        QTest::newRow("target in wan rounds")
            << QVariant::fromValue(params(10000, 1000, 1, 12.5, true, true, true)) << "12月13日_目标13万";
        QTest::newRow("target in yuan") << QVariant::fromValue(params(10000, 1000, 1, 500000, true, true, false))
                                        << "12月13日_目标50.00万";
        QTest::newRow("no result") << QVariant() << "12月13日_计划";
    }
    void defaultName()
    {
        QFETCH(QVariant, input);
        QFETCH(QString, name);
        // The clock is pinned for this scope only. Any clock reading outside it would put today's
        // date into the name.
        ScopedClock clock(december13);
        AddPlanPageModel page;
        page.setParams(input);
        QCOMPARE(page.generateDefaultName(), name);
    }

    // The checks run in their order, each ending the action with its message.
    void createChecks_data()
    {
        // The rows follow the order of the checks. Each row passes every earlier check and fails
        // its own, and only the first failure is reported.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("withForm");
        QTest::addColumn<InvestmentParams>("input");
        QTest::addColumn<QString>("text");
        const auto good = params(10000, 1000, 5, 2, false, false, true);
        // A name of spaces only counts as blank once trimmed. Its message wins even though the
        // default-constructed params are also invalid.
        QTest::newRow("blank name, bad inputs") << "   " << true << InvestmentParams() << "请输入计划名称";
        // Without a form, the model reports the same message as for a form whose inputs are
        // invalid.
        QTest::newRow("no form") << "计划" << false << good
                                 << "请填写有效的目标金额，并至少填写初始金额或定投金额中的一项";
        QTest::newRow("form invalid") << "计划" << true << params(0, 0, 5, 10, false, false, false)
                                      << "请填写有效的目标金额，并至少填写初始金额或定投金额中的一项";
        // 100 initial with no rate and no contribution can never reach 1000. This case has its own
        // message, distinct from invalid inputs.
        QTest::newRow("no rate, no contribution") << "计划" << true << params(100, 0, 0, 1000, false, false, false)
                                                  << "收益率和定投金额都为 0 时无法达到目标，请至少填写一项";
        QTest::newRow("beyond the cap") << "计划" << true << params(1, 0, 1e-9, 1e9, false, false, false)
                                        << "按当前参数无法在合理期限内达到目标，请调整后重试";
    }
    // The form is built for every row, but it is passed only when withForm is set. For every row:
    // one message, no planCreated, and nothing stored.
    void createChecks()
    {
        QFETCH(QString, name);
        QFETCH(bool, withForm);
        QFETCH(InvestmentParams, input);
        QFETCH(QString, text);
        test::TempDatabase database;
        AddPlanPageModel page;
        QSignalSpy message(&page, &AddPlanPageModel::message);
        QSignalSpy created(&page, &AddPlanPageModel::planCreated);
        auto form = formWith(input);
        page.createPlan(name, withForm ? form.get() : nullptr);
        QCOMPARE(message.count(), 1);
        QCOMPARE(message.first().first().toString(), text);
        QCOMPARE(created.count(), 0);
        QCOMPARE(storedPlans(), 0);
    }

    void createStoresThePlanOnce()
    {
        test::TempDatabase database;
        ScopedClock clock(december13);
        AddPlanPageModel page;
        // A 0.5% monthly rate with 1000 monthly and a target of 2万 gives a schedule of several
        // months, so periodRecords has real content to compare.
        const auto input = params(10000, 1000, 0.5, 2, true, true, true);
        // The preview shows other inputs; create reads the form again.
        page.setParams(QVariant::fromValue(params(1, 1, 1, 1, false, false, false)));
        auto form = formWith(input);
        QSignalSpy created(&page, &AddPlanPageModel::planCreated);

        // The padded name is trimmed both in the success message and in the stored name.
        page.createPlan(QStringLiteral("  养老金  "), form.get());
        QCOMPARE(created.count(), 1);
        QCOMPARE(created.first().at(0).toString(), QStringLiteral("计划「养老金」创建成功"));
        // created() stays true after a success. That is what makes the next call store nothing, so
        // a double click cannot save the plan twice.
        QVERIFY(page.created());
        // A second click before the screen has gone stores nothing more.
        page.createPlan(QStringLiteral("养老金"), form.get());
        QCOMPARE(created.count(), 1);
        QCOMPARE(storedPlans(), 1);

        // The plan is read back through PlanService and compared with a fresh calculation of the
        // same input. planCreated carries the new row's id as its second argument.
        const auto plans = PlanService().loadPlans();
        QCOMPARE(plans.size(), 1);
        const PlanRecord &plan = plans.first();
        const auto expected = CompoundInterestCalculator::calculate(input);
        QCOMPARE(plan.id, created.first().at(1).toLongLong());
        QCOMPARE(plan.name, QStringLiteral("养老金"));
        QCOMPARE(plan.params(), input);
        QCOMPARE(plan.periodsNeeded, expected->periodsNeeded);
        QCOMPARE(plan.finalAmount, expected->finalAmount);
        QCOMPARE(plan.periodRecords, expected->periodRecords);
        QVERIFY(plan.completedPeriods.isEmpty());
        // createdAt comes from the pinned clock, not from the wall time.
        QCOMPARE(plan.createdAt, december13);
        QVERIFY(!plan.isPinned);
        QVERIFY(!plan.isDeleted);
    }

    // A target the initial amount already reaches: a plan of 0 periods.
    void createsAPlanOfNoPeriods()
    {
        // This test needs no clock, because nothing here depends on the date.
        test::TempDatabase database;
        AddPlanPageModel page;
        auto form = formWith(params(5000, 0, 0, 5000, false, false, false));
        QSignalSpy created(&page, &AddPlanPageModel::planCreated);
        page.createPlan(QStringLiteral("已达成"), form.get());
        QCOMPARE(created.count(), 1);
        const auto plans = PlanService().loadPlans();
        QCOMPARE(plans.size(), 1);
        QCOMPARE(plans.first().periodsNeeded, 0);
        // A plan of 0 periods counts as fully completed, even though its list of completed periods
        // is empty.
        QVERIFY(plans.first().isFullyCompleted());
    }
};

// QTEST_MAIN supplies main and the application object, then runs every private slot of TestAddPlan
// in declaration order.
QTEST_MAIN(TestAddPlan)
#include "tst_add_plan.moc"
