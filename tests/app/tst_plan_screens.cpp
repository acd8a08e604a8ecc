/*
 * Tests the models behind the plan screens against a temporary database. It covers the hub's card
 * counts and grid sizing, the compound plan list's card texts, ordering and in-place updates, and
 * the detail model's ticking of periods. Plans are built by fivePeriodPlan from a real calculator
 * run and stored through PlanService. Change notifications such as PlanEvents::notifyChanged and
 * the active tab notifier drive reloads, so init puts the active tab back to 0 before each test.
 */
#include "app/pages/plan/compound_plan_list_model.h"
#include "app/pages/plan/plan_detail_model.h"
#include "app/pages/plan/plan_hub_model.h"
#include "app/shell/active_tab_notifier.h"
#include "core/clock.h"
#include "core/utils/compound_interest_calculator.h"
#include "database/app_database.h"
#include "database/dao/plan_dao.h"
#include "database/database_helper.h"
#include "domain/plan/plan_service.h"
#include "domain/savings/savings_plan_service.h"
#include "domain/training/training_plan_service.h"
#include "infrastructure/async/read_thread.h"
#include "infrastructure/scheduled/change_counters.h"
#include "support/event_loop_marker.h"
#include "support/temp_database.h"

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QSignalSpy>
#include <QTest>

using namespace tarnu;

namespace {

// 5 March 2026, 10:00 in Shanghai.
const qint64 march5 = QDateTime(QDate(2026, 3, 5), QTime(10, 0)).toMSecsSinceEpoch();

// A monthly plan of five periods (contributions only), created `age` ms before 5 March.
PlanRecord fivePeriodPlan(const QString &name, const QList<qint64> &done = {}, qint64 age = 0)
{
    // These parameters are expected to give five monthly periods of 1000 each with no initial
    // amount. The list texts below rely on this: three ticks give 3000.00 invested and 3/5 =
    // 60.0%.
    const InvestmentParams params{0, 1000, 3.5, 5000, true, true, false};
    // The stored schedule and totals are the calculator's own, so the list and detail models read
    // figures consistent with these parameters.
    const auto result = CompoundInterestCalculator::calculate(params);
    PlanRecord plan;
    plan.name = name;
    plan.initialAmount = params.initialAmount;
    plan.contribution = params.contribution;
    plan.rate = params.rate;
    plan.targetAmount = params.targetAmount;
    plan.contributionIsMonthly = true;
    plan.rateIsMonthly = true;
    plan.periodsNeeded = result->periodsNeeded;
    plan.totalPrincipal = result->totalPrincipal;
    plan.totalInterest = result->totalInterest;
    plan.finalAmount = result->finalAmount;
    plan.periodRecords = result->periodRecords;
    plan.completedPeriods = done;
    // Subtracting age gives each plan its own creation time; the list shows newer plans first, so
    // a smaller age means an earlier row.
    plan.createdAt = march5 - age;
    return plan;
}

// Returns the plan as stored, carrying its new id.
PlanRecord store(const PlanRecord &plan)
{
    return PlanService().addPlan(plan);
}

// The hub starts loading on construction; this waits up to 2 seconds for that first load, and the
// wait's result is ignored.
std::unique_ptr<PlanHubModel> openHub()
{
    auto hub = std::make_unique<PlanHubModel>();
    (void)QTest::qWaitFor([&] { return !hub->loading(); }, 2000);
    return hub;
}

// Unlike the hub, the list starts loading only when load() is called.
std::unique_ptr<CompoundPlanListModel> openList()
{
    auto list = std::make_unique<CompoundPlanListModel>();
    list->load();
    (void)QTest::qWaitFor([&] { return !list->loading(); }, 5000);
    return list;
}

// Collects the name role of every row in display order.
QStringList names(const CompoundPlanListModel &list)
{
    QStringList result;
    for (int row = 0; row < list.rowCount(); ++row)
        result << list.index(row).data(CompoundPlanListModel::NameRole).toString();
    return result;
}

// Builds the QVariantList form that setCompletedPeriods takes and completedPeriods returns.
QVariantList periods(std::initializer_list<qint64> list)
{
    QVariantList values;
    for (const qint64 p : list)
        values.append(p);
    return values;
}

} // namespace

class TestPlanScreens : public QObject
{
    Q_OBJECT

private slots:
    // Each test starts on tab 0, so a later switch to tab 1 is a real change that the notifier
    // reports.
    void init() { ActiveTabNotifier::instance().setValue(0); }

    // --- hub ---------------------------------------------------------------------

    void hubGrid_data()
    {
        // The expected values fit an 18-wide gap between cells: (299 − 18) / 2 = 140.5, (596 − 18)
        // / 2 = 289 and (600 − 2 × 18) / 3 = 188. Widths of 298 and 120 give one full-width cell.
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<double>("cell");
        QTest::newRow("298: one cell") << 298.0 << 1 << 298.0;
        QTest::newRow("299: two cells") << 299.0 << 2 << 140.5;
        QTest::newRow("596: two cells") << 596.0 << 2 << 289.0;
        QTest::newRow("600: three cells") << 600.0 << 3 << 188.0;
        QTest::newRow("narrow") << 120.0 << 1 << 120.0;
    }
    void hubGrid()
    {
        QFETCH(double, width);
        QFETCH(int, columns);
        QFETCH(double, cell);
        QCOMPARE(PlanHubModel::columnsFor(width), columns);
        QCOMPARE(PlanHubModel::cellWidthFor(width), cell);
    }

    void hubCountsActivePlans()
    {
        test::TempDatabase database;
        PlanHubModel hub;
        // Before the first load every card shows "--".
        QVERIFY(hub.loading());
        // countText is given 0 while loading and still shows the placeholder, so the placeholder
        // depends on the loading state, not on the count.
        QCOMPARE(hub.countText(0), QStringLiteral("--"));
        QTRY_VERIFY(!hub.loading());
        QCOMPARE(hub.countText(0), QStringLiteral("0 个"));

        PlanService plans;
        store(fivePeriodPlan(QStringLiteral("甲")));
        // The second plan is deleted, so only one compound plan counts as active.
        plans.deletePlan(store(fivePeriodPlan(QStringLiteral("乙"))).id);
        SavingsPlanService savings;
        savings.createPlan(QStringLiteral("旅行"), 5000);
        savings.createPlan(QStringLiteral("买车"), 50000);
        TrainingPlanService training;
        NewTrainingPlan run;
        run.name = QStringLiteral("跑步");
        run.trainingType = QStringLiteral("running");
        training.createPlan(run);

        QSignalSpy counts(&hub, &PlanHubModel::countsChanged);
        hub.load();
        // The three counts are set together, so one load emits a single countsChanged.
        QCOMPARE(counts.count(), 1); // the three change in one update
        QCOMPARE(hub.compoundCount(), 1);
        QCOMPARE(hub.savingsCount(), 2);
        QCOMPARE(hub.trainingCount(), 1);
        QCOMPARE(hub.countText(hub.savingsCount()), QStringLiteral("2 个"));
    }

    // The tab becoming the plans tab and both counters reload; other tabs do not; a
    // hub that is gone hears nothing.
    void hubReloadTriggers()
    {
        test::TempDatabase database;
        auto hub = openHub();
        QSignalSpy counts(hub.get(), &PlanHubModel::countsChanged);

        store(fivePeriodPlan(QStringLiteral("甲")));
        // Tab 3 does not reload, so the count stays 0. Switching to tab 1 reloads at once, since
        // the next line reads the new count without waiting.
        ActiveTabNotifier::instance().setValue(3);
        QCOMPARE(hub->compoundCount(), 0);
        ActiveTabNotifier::instance().setValue(1);
        QCOMPARE(hub->compoundCount(), 1);

        store(fivePeriodPlan(QStringLiteral("乙")));
        PlanEvents::notifyChanged();
        QCOMPARE(hub->compoundCount(), 2);
        SavingsPlanService().createPlan(QStringLiteral("旅行"), 100);
        SavingsPlanEvents::notifyChanged();
        QCOMPARE(hub->savingsCount(), 1);
        // Three signals: the tab switch, the plan event and the savings event each reload once.
        QCOMPARE(counts.count(), 3);

        // After the hub is destroyed these notifications must not reach it; the test only requires
        // that nothing fails.
        hub.reset();
        PlanEvents::notifyChanged();
        SavingsPlanEvents::notifyChanged();
        ActiveTabNotifier::instance().setValue(0);
        ActiveTabNotifier::instance().setValue(1);
    }

    // --- list --------------------------------------------------------------------

    void listCardTexts()
    {
        test::TempDatabase database;
        ScopedClock clock(march5);
        // Ages 2 to 6 give creation times in this order, which is the order the list must show.
        store(fivePeriodPlan(QStringLiteral("三期"), {1, 2, 3}, 2));
        const PlanRecord skipping = store(fivePeriodPlan(QStringLiteral("跳过一期"), {1, 2, 4}, 3));
        // As after an import: no stored figures, so the list reads that plan's schedule.
        DatabaseHelper::database().execute(
            QStringLiteral("DELETE FROM plan_list_figures WHERE plan_id = %1").arg(skipping.id));
        // With targetIsWan the target of 50 reads 50万; the next plan's plain 500000 reads 50.00万.
        PlanRecord wan = fivePeriodPlan(QStringLiteral("万元目标"), {}, 4);
        wan.targetAmount = 50;
        wan.targetIsWan = true;
        store(wan);
        PlanRecord yuan = fivePeriodPlan(QStringLiteral("元目标"), {1, 2, 3, 4, 5}, 5);
        yuan.targetAmount = 500000;
        yuan.contributionIsMonthly = false;
        yuan.rateIsMonthly = false;
        store(yuan);
        store(fivePeriodPlan(QStringLiteral("导入的"), {1, 2, 3, 4, 5, 6, 7}, 6));

        auto list = openList();
        QAbstractItemModelTester tester(list.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(names(*list),
                 (QStringList{QStringLiteral("三期"), QStringLiteral("跳过一期"), QStringLiteral("万元目标"),
                              QStringLiteral("元目标"), QStringLiteral("导入的")}));
        const auto text = [&](int row, int role) { return list->index(row).data(role).toString(); };
        const auto &rows = list->cards();
        const auto schedule = [](const PlanRecord &plan) {
            return PlanRecord::fromRow(*PlanDao::getPlanById(plan.id)).periodRecords;
        };

        // Three ticks out of five give 3/5个月 and 60.0%, and 3 × 1000 invested.
        QCOMPARE(text(0, CompoundPlanListModel::ProgressTextRole), QStringLiteral("3/5个月"));
        QCOMPARE(text(0, CompoundPlanListModel::CompletionTextRole), QStringLiteral("60.0%"));
        QCOMPARE(text(0, CompoundPlanListModel::CreatedTextRole), QStringLiteral("2026-03-05"));
        QCOMPARE(text(0, CompoundPlanListModel::RateTextRole), QStringLiteral("3.50%"));
        QCOMPARE(text(0, CompoundPlanListModel::RateLabelRole), QStringLiteral("月收益率"));
        QCOMPARE(text(0, CompoundPlanListModel::InvestedTextRole), QStringLiteral("3000.00"));
        QCOMPARE(text(0, CompoundPlanListModel::KeyRole), QStringLiteral("plan_%1").arg(rows.at(0).plan.id));
        // After three ticks in a row the current balance is the third schedule row's end balance,
        // at index 2.
        QCOMPARE(rows.at(0).figures.currentBalance, schedule(rows.at(0).plan).at(2).endBalance);

        // A gap after period 2: the figures stop there, the badge counts every tick.
        QCOMPARE(text(1, CompoundPlanListModel::ProgressTextRole), QStringLiteral("3/5个月"));
        // With ticks 1, 2 and 4 the balance is the second row's end balance, at index 1, while the
        // progress text still counts three ticks.
        QCOMPARE(rows.at(1).figures.currentBalance, schedule(rows.at(1).plan).at(1).endBalance);

        QCOMPARE(text(2, CompoundPlanListModel::TargetTextRole), QStringLiteral("50万"));
        // No ticks yet, so the balance is 0.00.
        QCOMPARE(text(2, CompoundPlanListModel::BalanceTextRole), QStringLiteral("0.00"));
        QCOMPARE(text(3, CompoundPlanListModel::TargetTextRole), QStringLiteral("50.00万"));
        QCOMPARE(text(3, CompoundPlanListModel::ProgressTextRole), QStringLiteral("已完成"));
        QVERIFY(list->index(3).data(CompoundPlanListModel::CompletedRole).toBool());
        // This plan's contribution is not monthly, so the label changes with it.
        QCOMPARE(text(3, CompoundPlanListModel::ContributionLabelRole), QStringLiteral("年投入"));

        // Ticks beyond the schedule: the bar stays full, the text tells the number.
        QCOMPARE(list->index(4).data(CompoundPlanListModel::ProgressRole).toDouble(), 1.0);
        QCOMPARE(text(4, CompoundPlanListModel::CompletionTextRole), QStringLiteral("140.0%"));
        QCOMPARE(list->index(4).data(CompoundPlanListModel::RecordRole).value<PlanRecord>(), rows.at(4).plan);

        // The list reads no schedule; the detail opened with a card reads its plan whole.
        QVERIFY(rows.at(0).plan.periodRecords.isEmpty());
        PlanDetailModel detail;
        detail.setPlanValue(list->index(0).data(CompoundPlanListModel::RecordRole));
        QCOMPARE(detail.plan().periodRecords, schedule(rows.at(0).plan));
        QCOMPARE(detail.plan().completedPeriods, (QList<qint64>{1, 2, 3}));
    }

    // A reload changes rows by plan id: no reset, moved rows keep their identity.
    void listReloadAppliesChangesById()
    {
        test::TempDatabase database;
        const auto a = store(fivePeriodPlan(QStringLiteral("甲"), {}, 1));
        const auto b = store(fivePeriodPlan(QStringLiteral("乙"), {}, 2));
        const auto c = store(fivePeriodPlan(QStringLiteral("丙"), {}, 3));
        auto list = openList();
        QAbstractItemModelTester tester(list.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(names(*list), (QStringList{QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")}));
        // A persistent index on 乙 follows that row through moves, removals and inserts, which only
        // works if the model never resets.
        const QPersistentModelIndex kept(list->index(1)); // 乙

        QSignalSpy reset(list.get(), &QAbstractItemModel::modelReset);
        QSignalSpy moved(list.get(), &QAbstractItemModel::rowsMoved);
        QSignalSpy removed(list.get(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(list.get(), &QAbstractItemModel::rowsInserted);
        QSignalSpy messages(list.get(), &CompoundPlanListModel::message);

        // Pinning 丙 moves it to the top in one move. The message carries the text as its first
        // value and 1000 as its second.
        list->togglePin(c.id, false);
        QTRY_COMPARE(names(*list), (QStringList{QStringLiteral("丙"), QStringLiteral("甲"), QStringLiteral("乙")}));
        QCOMPARE(moved.count(), 1);
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.first().at(0).toString(), QStringLiteral("已置顶"));
        QCOMPARE(messages.first().at(1).toInt(), 1000);
        // 乙 shifts from row 1 to row 2 as 丙 moves above it.
        QCOMPARE(kept.row(), 2);

        // Deleting tells the other plan screens and reloads.
        QSignalSpy counter(&PlanEvents::changes(), &ChangeCounter::valueChanged);
        // deletePlan bumps the PlanEvents counter once, before returning; the reload that follows
        // removes exactly one row.
        list->deletePlan(a.id);
        QCOMPARE(counter.count(), 1);
        QTRY_COMPARE(names(*list), (QStringList{QStringLiteral("丙"), QStringLiteral("乙")}));
        QCOMPARE(removed.count(), 1);
        QCOMPARE(kept.row(), 1);
        // The deleted plan goes to the recycle bin list rather than vanishing.
        QCOMPARE(PlanService().loadDeletedPlans().size(), 1);

        store(fivePeriodPlan(QStringLiteral("丁"), {}, 0));
        PlanEvents::notifyChanged();
        // 丁 is the newest plan but sorts below the pinned 丙; it arrives as one insert with no
        // reset.
        QTRY_COMPARE(names(*list), (QStringList{QStringLiteral("丙"), QStringLiteral("丁"), QStringLiteral("乙")}));
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(reset.count(), 0);

        // The pin message follows the state the card showed.
        list->togglePin(c.id, true);
        QCOMPARE(messages.last().at(0).toString(), QStringLiteral("已取消置顶"));
        // Unpinned, 丙 falls back to its place by age, which is last, and the persistent index
        // still points at 乙.
        QTRY_COMPARE(names(*list), (QStringList{QStringLiteral("丁"), QStringLiteral("乙"), QStringLiteral("丙")}));
        QVERIFY(kept.isValid());
        QCOMPARE(list->index(kept.row()).data(CompoundPlanListModel::NameRole).toString(), QStringLiteral("乙"));
    }

    // Loads that overlap: only the newest applies; a list that is gone applies nothing.
    void listAppliesOnlyTheNewestLoad()
    {
        test::TempDatabase database;
        store(fivePeriodPlan(QStringLiteral("甲")));
        {
            // A list destroyed while its load runs must apply nothing. Waiting for the pool and
            // then for queued events gives any late result the chance to arrive.
            auto list = std::make_unique<CompoundPlanListModel>();
            list->load();
            list.reset();
            readThreadPool().waitForDone();
            QVERIFY(test::waitForQueuedEvents(3));
        }
        auto list = std::make_unique<CompoundPlanListModel>();
        QSignalSpy loading(list.get(), &CompoundPlanListModel::loadingChanged);
        // Five overlapping loads: only the newest applies, leaving one row and a single
        // loadingChanged.
        for (int i = 0; i < 5; ++i)
            list->load();
        QTRY_VERIFY(!list->loading());
        readThreadPool().waitForDone();
        QVERIFY(test::waitForQueuedEvents(3));
        QCOMPARE(list->count(), 1);
        QCOMPARE(loading.count(), 1);
    }

    // --- detail ------------------------------------------------------------------

    void detailTicks()
    {
        test::TempDatabase database;
        const auto stored = store(fivePeriodPlan(QStringLiteral("五期")));
        PlanDetailModel detail;
        detail.setPlanValue(QVariant::fromValue(stored));
        QSignalSpy changedFlag(&detail, &PlanDetailModel::changedChanged);
        QSignalSpy tableSets(&detail, &PlanDetailModel::completedPeriodsChanged);
        // With no ticks the status reads 0 / 5 and the balance 0.00.
        QCOMPARE(detail.statusText(), QStringLiteral("已完成 0 / 5 个月"));
        QCOMPARE(detail.balanceText(), QStringLiteral("0.00"));

        // Period 2 before 1: counted, but the money waits for period 1.
        detail.setCompletedPeriods(periods({2}));
        QVERIFY(detail.changed());
        // Only the first change flips the changed flag, so changedFlag stays at 1 for the rest of
        // the test.
        QCOMPARE(changedFlag.count(), 1);
        QCOMPARE(detail.statusText(), QStringLiteral("已完成 1 / 5 个月"));
        QCOMPARE(detail.completionText(), QStringLiteral("20.0%"));
        QCOMPARE(detail.investedText(), QStringLiteral("0.00"));
        detail.setCompletedPeriods(periods({2, 1}));
        // Once period 1 is ticked both periods count toward invested: 2 × 1000 = 2000.00.
        QCOMPARE(detail.investedText(), QStringLiteral("2000.00"));
        // Each of the two sets so far emitted completedPeriodsChanged once.
        QCOMPARE(tableSets.count(), 2);

        detail.setCompletedPeriods(periods({2, 1, 5, 3, 4}));
        // All five ticks, in any order, make the plan fully completed; taking back period 4 undoes
        // that.
        QVERIFY(detail.fullyCompleted());
        QCOMPARE(detail.statusText(), QStringLiteral("已全部完成"));
        detail.setCompletedPeriods(periods({2, 1, 5, 3}));
        QVERIFY(!detail.fullyCompleted());

        // Stored as ticked, in tick order.
        QCOMPARE(PlanService().loadPlans().first().completedPeriods, (QList<qint64>{2, 1, 5, 3}));
        QCOMPARE(changedFlag.count(), 1);
    }

    void detailOfNoPeriods()
    {
        PlanRecord plan = fivePeriodPlan(QStringLiteral("已达成"));
        // With zero periods the plan reads as fully completed, while its completion text and
        // progress stay at 0.
        plan.periodsNeeded = 0;
        plan.periodRecords.clear();
        PlanDetailModel detail;
        // The plan here is never stored, and setting it leaves changed false.
        detail.setPlan(plan);
        QVERIFY(detail.fullyCompleted());
        QCOMPARE(detail.completionText(), QStringLiteral("0.0%"));
        QCOMPARE(detail.progress(), 0.0);
        QVERIFY(!detail.changed());
    }

    // A tick that cannot be stored is taken back, with a message; the flag stays.
    void detailRevertsATickThatWasNotStored()
    {
        test::TempDatabase database;
        const auto stored = store(fivePeriodPlan(QStringLiteral("五期"), {1}));
        PlanDetailModel detail;
        detail.setPlan(stored);
        QSignalSpy messages(&detail, &PlanDetailModel::message);
        QSignalSpy tableSets(&detail, &PlanDetailModel::completedPeriodsChanged);

        // The trigger makes every UPDATE on plan_records abort, so storing the tick fails.
        DatabaseHelper::database().execute(QStringLiteral(
            "CREATE TRIGGER refuse_updates BEFORE UPDATE ON plan_records BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
        detail.setCompletedPeriods(periods({1, 2}));
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.first().first().toString(), QStringLiteral("操作失败，请重试"));
        // The tick is reverted to the stored {1}, and the failed set and its revert together emit
        // completedPeriodsChanged only once.
        QCOMPARE(detail.completedPeriods(), periods({1}));
        QCOMPARE(tableSets.count(), 1);
        QCOMPARE(detail.statusText(), QStringLiteral("已完成 1 / 5 个月"));
        // The changed flag raised by the attempt stays set even though the tick was taken back.
        QVERIFY(detail.changed());

        DatabaseHelper::database().execute(QStringLiteral("DROP TRIGGER refuse_updates"));
        // With the trigger dropped, the next tick is stored and no new message appears.
        detail.setCompletedPeriods(periods({1, 3}));
        QCOMPARE(messages.count(), 1);
        QCOMPARE(PlanService().loadPlans().first().completedPeriods, (QList<qint64>{1, 3}));
    }

    // The counter reloads the plan by id; a plan moved to the recycle bin stays shown.
    void detailReloadsOnTheCounter()
    {
        test::TempDatabase database;
        const auto stored = store(fivePeriodPlan(QStringLiteral("五期")));
        auto detail = std::make_unique<PlanDetailModel>();
        detail->setPlan(stored);

        PlanService elsewhere;
        // Another service instance changes the stored plan; the notification makes the detail
        // reload it by id.
        elsewhere.updatePlan(stored.copyWith({}, QList<qint64>{1, 2}));
        PlanEvents::notifyChanged();
        QCOMPARE(detail->completedPeriods(), periods({1, 2}));

        // After deletion the reload keeps showing the last loaded plan and its ticks, and changed
        // stays false.
        elsewhere.deletePlan(stored.id);
        PlanEvents::notifyChanged();
        QCOMPARE(detail->name(), QStringLiteral("五期"));
        QCOMPARE(detail->completedPeriods(), periods({1, 2}));
        QVERIFY(!detail->changed());

        // A destroyed detail model must not react to later notifications.
        detail.reset();
        PlanEvents::notifyChanged();
    }
};

QTEST_MAIN(TestPlanScreens)
#include "tst_plan_screens.moc"
