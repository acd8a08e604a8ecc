/*
 * Exercises PlanReminderService against a fresh temporary database per slot: saving, switching and
 * deleting reminder rules, listing them in order, and gathering reminder targets from the
 * compound, savings and training plan tables. The helpers build rules with known values and insert
 * plan rows directly, bypassing any plan service, so each slot controls exactly what the service
 * reads. RuleChangeSpy counts rule-change announcements from its construction on, and
 * otherCounters snapshots the unrelated counters so a slot can check that only the reminder
 * counter moved. Failure slots drop tables to make the DAO or a target source fail, then check the
 * logged warnings, the thrown exceptions and that nothing was announced.
 */
#include "core/clock.h"
#include "database/dao/plan_reminder_dao.h"
#include "infrastructure/plan_reminder/plan_reminder_service.h"
#include "infrastructure/scheduled/change_counters.h"
#include "support/temp_database.h"

#include <QRegularExpression>
#include <QTest>

#include <optional>

using namespace tarnu;
using tarnu::test::TempDatabase;

namespace {

// Builds a daily 09:30 rule with both timestamps set to updatedAt and a plan name derived from the
// id, so planId 3 gives "计划3". Slots that compare whole rules rely on every field here being
// fixed.
PlanReminderRule rule(PlanReminderTargetType type, qint64 planId, bool enabled, qint64 updatedAt)
{
    PlanReminderRule result;
    result.targetType = type;
    result.planId = planId;
    result.planName = QStringLiteral("计划%1").arg(planId);
    result.repeatMode = ScheduledBillRepeatMode::daily;
    result.hour = 9;
    result.minute = 30;
    result.enabled = enabled;
    // An arbitrary nonzero due time: the save slot checks that saveRule keeps it unchanged, and
    // the switching slot checks that updateEnabled clears it.
    result.nextDueAt = 123'456;
    result.createdAt = updatedAt;
    result.updatedAt = updatedAt;
    return result;
}

// Writes a complete plan_records row and returns its new id. With deleted set, the row goes to the
// recycle bin (is_deleted 1, deleted_at 2); otherwise deleted_at is NULL. createdAt drives the
// newest-first order checked in the ordering slots.
qint64 insertCompoundPlan(AppDatabase &db, const QString &name, bool deleted = false, qint64 createdAt = 1)
{
    return db.insert(QStringLiteral("plan_records"),
                     {{QStringLiteral("name"), name},
                      {QStringLiteral("initial_amount"), 1000.0},
                      {QStringLiteral("contribution"), 100.0},
                      {QStringLiteral("rate"), 5.0},
                      {QStringLiteral("target_amount"), 10000.0},
                      {QStringLiteral("contribution_is_monthly"), 1},
                      {QStringLiteral("rate_is_monthly"), 0},
                      {QStringLiteral("target_is_wan"), 0},
                      {QStringLiteral("periods_needed"), 12},
                      {QStringLiteral("total_principal"), 2200.0},
                      {QStringLiteral("total_interest"), 10.0},
                      {QStringLiteral("final_amount"), 2210.0},
                      {QStringLiteral("period_records"), QStringLiteral("[]")},
                      {QStringLiteral("created_at"), createdAt},
                      {QStringLiteral("is_deleted"), deleted ? 1 : 0},
                      {QStringLiteral("deleted_at"), deleted ? QVariant(2) : QVariant()}});
}

// created_at and updated_at both start at 1; the ordering slot raises updated_at with raw SQL to
// reorder savings plans by last change.
qint64 insertSavingsPlan(AppDatabase &db, const QString &name)
{
    return db.insert(QStringLiteral("savings_plan_records"), {{QStringLiteral("name"), name},
                                                              {QStringLiteral("target_amount"), 5000.0},
                                                              {QStringLiteral("created_at"), 1},
                                                              {QStringLiteral("updated_at"), 1}});
}

// The training plan row has only a name and timestamps; training targets come from this table.
qint64 insertTrainingPlan(AppDatabase &db, const QString &name)
{
    return db.insert(
        QStringLiteral("training_plans"),
        {{QStringLiteral("name"), name}, {QStringLiteral("created_at"), 1}, {QStringLiteral("updated_at"), 1}});
}

// Counts the increments of the reminder rule counter for the life of the object.
class RuleChangeSpy
{
public:
    // The listener is added on construction, so saves made before the spy exists are not counted.
    // Slots therefore create the spy after their setup saves.
    RuleChangeSpy()
        : m_connection(PlanReminderEvents::ruleChanges().addListener([this] { ++m_count; }))
    {}
    // The lambda captures this, so the listener is removed here. A later spy must not reach a
    // destroyed object.
    ~RuleChangeSpy() { ChangeCounter::removeListener(m_connection); }
    int count() const { return m_count; }

private:
    int m_count = 0;
    QMetaObject::Connection m_connection;
};

// The values of the five other counters, which reminder rules never touch.
QList<qint64> otherCounters()
{
    // Fixed order, so a list taken before a slot's writes can be compared element by element with
    // one taken after.
    return {AccountingEvents::changes().value(), ScheduledAccountingEvents::ruleChanges().value(),
            PlanEvents::changes().value(), SavingsPlanEvents::changes().value(), NoteEvents::changes().value()};
}

} // namespace

class TestPlanReminderService : public QObject
{
    Q_OBJECT

private slots:
    // A rule without an id is inserted and one with an id is updated in place. Each of the four
    // writes (insert, update, updateEnabled, deleteRule) raises the counter by exactly one.
    void saveInsertsThenUpdatesAndAnnouncesEach()
    {
        TempDatabase temp;
        PlanReminderService service;
        RuleChangeSpy spy;
        const QList<qint64> othersBefore = otherCounters();

        const PlanReminderRule fresh = rule(PlanReminderTargetType::savings, 3, true, 1'000);
        service.saveRule(fresh);
        QCOMPARE(spy.count(), 1);
        QList<PlanReminderRule> rules = service.getRules();
        QCOMPARE(rules.size(), 1);
        // The id is an optional, so this checks that the insert assigned one.
        QVERIFY(rules.first().id);
        // Stored exactly as given: no next due time computed, nothing stamped.
        PlanReminderRule expected = fresh;
        // Only the id may differ from what was passed in; every other field, including nextDueAt
        // and both timestamps, comes back exactly as given.
        expected.id = rules.first().id;
        QCOMPARE(rules.first(), expected);

        PlanReminderRule renamed = rules.first();
        renamed.planName = QStringLiteral("新名字");
        service.saveRule(renamed);
        QCOMPARE(spy.count(), 2);
        // The update replaced the stored row instead of adding a second one.
        QCOMPARE(service.getRules(), QList<PlanReminderRule>{renamed});
        service.updateEnabled(renamed, false);
        service.deleteRule(*renamed.id);
        // Two more announcements, one each for updateEnabled and deleteRule, bring the count from
        // 2 to 4.
        QCOMPARE(spy.count(), 4);
        QCOMPARE(otherCounters(), othersBefore);
    }

    // Plan 2 has the newest update time (5000) but is disabled, so it sorts last. getRules gives 3
    // (3000), 1 (1000), 2, and getEnabledRules keeps only 3 and 1 in that order.
    void enabledRules()
    {
        TempDatabase temp;
        PlanReminderService service;
        service.saveRule(rule(PlanReminderTargetType::compound, 1, true, 1'000));
        service.saveRule(rule(PlanReminderTargetType::compound, 2, false, 5'000));
        service.saveRule(rule(PlanReminderTargetType::compound, 3, true, 3'000));

        // Enabled first, each group most recently updated first.
        QList<qint64> planIds;
        for (const PlanReminderRule &stored : service.getRules())
            planIds.append(stored.planId);
        QCOMPARE(planIds, (QList<qint64>{3, 1, 2}));
        planIds.clear();
        for (const PlanReminderRule &stored : service.getEnabledRules()) {
            // Rules from getEnabledRules also carry their stored ids.
            QVERIFY(stored.id);
            planIds.append(stored.planId);
        }
        QCOMPARE(planIds, (QList<qint64>{3, 1}));
    }

    // One row per direction; the stored rule starts in the opposite state, so each row is a real
    // switch.
    void switchingClearsTheNextDueTime_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::newRow("on") << true;
        QTest::newRow("off") << false;
    }

    void switchingClearsTheNextDueTime()
    {
        QFETCH(bool, enabled);
        TempDatabase temp;
        PlanReminderService service;
        // The rule is saved in the opposite state to the one the row switches to.
        service.saveRule(rule(PlanReminderTargetType::training, 4, !enabled, 1'000));
        const PlanReminderRule stored = service.getRules().first();
        // saveRule kept the helper's due time, so clearing it below is visible.
        QVERIFY(stored.nextDueAt);

        RuleChangeSpy spy;
        {
            // The clock is pinned to 9000 only inside this scope. The stored updatedAt must come
            // from the clock, not from the rule's own value of 1000.
            ScopedClock clock(9'000);
            service.updateEnabled(stored, enabled);
        }
        QCOMPARE(spy.count(), 1);
        const PlanReminderRule switched = service.getRules().first();
        QCOMPARE(switched.enabled, enabled);
        // Switching either way leaves the rule with no next due time.
        QVERIFY(!switched.nextDueAt);
        QCOMPARE(switched.updatedAt, 9'000);
    }

    // The rule has no id, so there is nothing to update. No row is created and no announcement is
    // made.
    void switchingAnUnstoredRuleDoesNothing()
    {
        TempDatabase temp;
        PlanReminderService service;
        RuleChangeSpy spy;
        service.updateEnabled(rule(PlanReminderTargetType::compound, 1, false, 1'000), true);
        QCOMPARE(spy.count(), 0);
        QVERIFY(service.getRules().isEmpty());
    }

    void deleteRemovesAndAnnounces()
    {
        TempDatabase temp;
        PlanReminderService service;
        service.saveRule(rule(PlanReminderTargetType::compound, 1, true, 1'000));
        service.saveRule(rule(PlanReminderTargetType::compound, 2, true, 2'000));
        // Both rules are enabled, so the first listed is the newer one (plan 2, updated at 2000).
        const qint64 id = *service.getRules().first().id;
        RuleChangeSpy spy;
        service.deleteRule(id);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(service.getRules().size(), 1);
        // The remaining rule is the other one, so deleteRule removed only the row with the given
        // id.
        QVERIFY(service.getRules().first().id != id);
    }

    // With the rules table dropped, every DAO call fails. Each call is expected to log a warning
    // tagged with its DAO method and then throw. The spy stays at zero, so no announcement is made
    // before a write succeeds.
    void failedWritesAnnounceNothing()
    {
        TempDatabase temp;
        PlanReminderService service;
        service.saveRule(rule(PlanReminderTargetType::compound, 1, true, 1'000));
        const PlanReminderRule stored = service.getRules().first();
        // The table is dropped only after a rule was stored, so `stored` has an id and the update,
        // switch and delete paths can run.
        temp.db().execute(QStringLiteral("DROP TABLE plan_reminder_rules"));

        RuleChangeSpy spy;
        // Each ignoreMessage is registered just before the call that logs, and absorbs exactly one
        // matching warning.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[PlanReminderDao.insert\\] Failed")));
        // A rule without an id takes the insert path; `stored` below takes the update path.
        QVERIFY_THROWS_EXCEPTION(std::exception, service.saveRule(rule(PlanReminderTargetType::compound, 2, true, 1)));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[PlanReminderDao.update\\] Failed")));
        QVERIFY_THROWS_EXCEPTION(std::exception, service.saveRule(stored));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^\\[PlanReminderDao.updateEnabled\\] Failed")));
        QVERIFY_THROWS_EXCEPTION(std::exception, service.updateEnabled(stored, false));
        // This pattern stops at the method tag, so it accepts any text after it.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[PlanReminderDao.delete")));
        QVERIFY_THROWS_EXCEPTION(std::exception, service.deleteRule(*stored.id));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[PlanReminderDao.getAll\\] Failed")));
        // Reads fail the same way: summaries go through the DAO's getAll and throw.
        QVERIFY_THROWS_EXCEPTION(std::exception, service.getRuleSummaries());
        QCOMPARE(spy.count(), 0);
    }

    // With all plan tables empty there are no targets, yet summaries still list every rule, each
    // marked as having no existing target.
    void noPlansGiveNoTargets()
    {
        TempDatabase temp;
        PlanReminderService service;
        service.saveRule(rule(PlanReminderTargetType::compound, 1, true, 1'000));
        // The same plan id under another target type is a separate rule.
        service.saveRule(rule(PlanReminderTargetType::training, 1, true, 2'000));
        QVERIFY(service.getTargets().isEmpty());
        const QList<PlanReminderRuleSummary> summaries = service.getRuleSummaries();
        QCOMPARE(summaries.size(), 2);
        for (const PlanReminderRuleSummary &summary : summaries)
            QVERIFY(!summary.targetExists);
    }

    // Targets come grouped by type: compound, then savings, then training. The deleted compound
    // plan is left out.
    void targetsOfTheThreeKindsInOrder()
    {
        TempDatabase temp;
        AppDatabase &db = temp.db();
        const qint64 compound = insertCompoundPlan(db, QStringLiteral("复利"));
        const qint64 binned = insertCompoundPlan(db, QStringLiteral("已删除"), true);
        const qint64 savings = insertSavingsPlan(db, QStringLiteral("存钱"));
        const qint64 training = insertTrainingPlan(db, QStringLiteral("跑步"));

        PlanReminderService service;
        const QList<PlanReminderTarget> targets = service.getTargets();
        QCOMPARE(targets,
                 (QList<PlanReminderTarget>{{PlanReminderTargetType::compound, compound, QStringLiteral("复利")},
                                            {PlanReminderTargetType::savings, savings, QStringLiteral("存钱")},
                                            {PlanReminderTargetType::training, training, QStringLiteral("跑步")}}));

        // The binned plan's id is also held by a savings and a training plan: the type
        // must match too.
        while (insertSavingsPlan(db, QStringLiteral("填充")) < binned) {
        }
        // Each loop adds filler rows until an insert returns an id at least as large as binned.
        // Ids count up one at a time from an empty table, so the savings and training tables each
        // then hold a row with binned's id.
        while (insertTrainingPlan(db, QStringLiteral("填充")) < binned) {
        }
        // Update times 4000 down to 1000 fix the order within the enabled group below.
        service.saveRule(rule(PlanReminderTargetType::compound, binned, true, 4'000));
        service.saveRule(rule(PlanReminderTargetType::compound, compound, true, 3'000));
        service.saveRule(rule(PlanReminderTargetType::savings, savings, false, 2'000));
        // No training plan has id 999.
        service.saveRule(rule(PlanReminderTargetType::training, 999, true, 1'000));

        QList<std::pair<qint64, bool>> summaries;
        for (const PlanReminderRuleSummary &summary : service.getRuleSummaries())
            summaries.append({summary.rule.planId, summary.targetExists});
        // Enabled rules come first, newest update first: binned (4000), compound (3000), 999
        // (1000). The disabled savings rule follows. binned is flagged missing even though savings
        // and training plans share its id, because the compound plan with that id is deleted and
        // the type must match.
        QCOMPARE(summaries,
                 (QList<std::pair<qint64, bool>>{{binned, false}, {compound, true}, {999, false}, {savings, true}}));
    }

    // When one plan table cannot be read, the service logs a warning naming that source and still
    // returns targets from the other two.
    void aFailingSourceKeepsTheOthers()
    {
        TempDatabase temp;
        AppDatabase &db = temp.db();
        const qint64 compound = insertCompoundPlan(db, QStringLiteral("复利"));
        insertSavingsPlan(db, QStringLiteral("存钱"));
        const qint64 training = insertTrainingPlan(db, QStringLiteral("跑步"));
        db.execute(QStringLiteral("DROP TABLE savings_plan_entries"));
        db.execute(QStringLiteral("DROP TABLE savings_plan_records"));

        PlanReminderService service;
        // The warning is tagged with the service's savings source, not with a DAO.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^\\[PlanReminderService.savingsTargets\\] Failed")));
        QCOMPARE(service.getTargets(),
                 (QList<PlanReminderTarget>{{PlanReminderTargetType::compound, compound, QStringLiteral("复利")},
                                            {PlanReminderTargetType::training, training, QStringLiteral("跑步")}}));
    }

    // Each kind keeps its list screen's order: pinned first, then compound and training
    // plans by creation and savings plans by their last change, newest first.
    void targetsFollowEachKindsOrder()
    {
        TempDatabase temp;
        AppDatabase &db = temp.db();
        const qint64 older = insertCompoundPlan(db, QStringLiteral("旧"), false, 1);
        const qint64 newer = insertCompoundPlan(db, QStringLiteral("新"), false, 2);
        // The pinned plan is the oldest (created at 0), yet it comes first.
        const qint64 pinned = insertCompoundPlan(db, QStringLiteral("置顶"), false, 0);
        db.execute(QStringLiteral("UPDATE plan_records SET is_pinned = 1 WHERE id = %1").arg(pinned));
        const qint64 touched = insertSavingsPlan(db, QStringLiteral("刚改"));
        const qint64 untouched = insertSavingsPlan(db, QStringLiteral("没改"));
        // The savings plan inserted first becomes the newest change (updated_at 9 against 1), so
        // it leads.
        db.execute(QStringLiteral("UPDATE savings_plan_records SET updated_at = 9 WHERE id = %1").arg(touched));
        const qint64 run = insertTrainingPlan(db, QStringLiteral("跑步"));
        const qint64 swim = insertTrainingPlan(db, QStringLiteral("游泳"));
        // The training plan inserted second gets the earlier creation time here (5 against 1), so
        // the order follows creation time rather than insertion order.
        db.execute(QStringLiteral("UPDATE training_plans SET created_at = 5 WHERE id = %1").arg(swim));

        // A temporary service is enough; the order comes entirely from the stored rows.
        QCOMPARE(PlanReminderService().getTargets(),
                 (QList<PlanReminderTarget>{{PlanReminderTargetType::compound, pinned, QStringLiteral("置顶")},
                                            {PlanReminderTargetType::compound, newer, QStringLiteral("新")},
                                            {PlanReminderTargetType::compound, older, QStringLiteral("旧")},
                                            {PlanReminderTargetType::savings, touched, QStringLiteral("刚改")},
                                            {PlanReminderTargetType::savings, untouched, QStringLiteral("没改")},
                                            {PlanReminderTargetType::training, swim, QStringLiteral("游泳")},
                                            {PlanReminderTargetType::training, run, QStringLiteral("跑步")}}));
    }

    // Only enabled rules whose plan exists are scheduled; a rule whose plan is in the
    // recycle bin stays stored and comes back with the plan.
    void schedulableRulesNeedTheirPlan()
    {
        TempDatabase temp;
        AppDatabase &db = temp.db();
        const qint64 kept = insertCompoundPlan(db, QStringLiteral("留着"));
        const qint64 binned = insertCompoundPlan(db, QStringLiteral("删了"));
        PlanReminderService service;
        service.saveRule(rule(PlanReminderTargetType::compound, kept, true, 3'000));
        service.saveRule(rule(PlanReminderTargetType::compound, binned, true, 2'000));
        // The disabled rule for kept is stored but never schedulable.
        service.saveRule(rule(PlanReminderTargetType::compound, kept, false, 1'000));
        service.saveRule(rule(PlanReminderTargetType::savings, kept, true, 500)); // no savings plan of that id

        // Two rules share the plan id kept, so each entry is paired with its updatedAt to tell
        // them apart.
        const auto planIds = [](const QList<PlanReminderRule> &rules) {
            QList<std::pair<qint64, qint64>> ids;
            for (const auto &entry : rules)
                ids.append({entry.planId, entry.updatedAt});
            return ids;
        };
        // Schedulable rules are listed newest update first.
        QCOMPARE(planIds(service.getSchedulableRules()),
                 (QList<std::pair<qint64, qint64>>{{kept, 3'000}, {binned, 2'000}}));
        // Binning the plan with raw SQL drops its rule from the schedulable list without touching
        // the rule itself.
        db.execute(QStringLiteral("UPDATE plan_records SET is_deleted = 1, deleted_at = 5 WHERE id = %1").arg(binned));
        QCOMPARE(planIds(service.getSchedulableRules()), (QList<std::pair<qint64, qint64>>{{kept, 3'000}}));
        // All four rules are still stored.
        QCOMPARE(service.getRules().size(), 4);
        // Restoring the plan brings its rule back with no new save.
        db.execute(
            QStringLiteral("UPDATE plan_records SET is_deleted = 0, deleted_at = NULL WHERE id = %1").arg(binned));
        QCOMPARE(planIds(service.getSchedulableRules()),
                 (QList<std::pair<qint64, qint64>>{{kept, 3'000}, {binned, 2'000}}));
    }

    // Within one source, reading stops at the first unreadable row. The rows that came before it
    // are kept, and the other sources are unaffected.
    void anUnreadableRowEndsItsSource()
    {
        TempDatabase temp;
        AppDatabase &db = temp.db();
        // Newest first: the good plan is read, then the one whose name is a blob ends
        // the source before the oldest one.
        const qint64 good = insertCompoundPlan(db, QStringLiteral("好"), false, 3);
        const qint64 broken = insertCompoundPlan(db, QStringLiteral("坏"), false, 2);
        // The name column is replaced with a blob, which cannot be read as the text name.
        db.execute(QStringLiteral("UPDATE plan_records SET name = X'3432' WHERE id = %1").arg(broken));
        // This plan is readable, but it is older than the broken one, so reading stops before it
        // and it never appears in the result.
        insertCompoundPlan(db, QStringLiteral("更早"), false, 1);
        const qint64 savings = insertSavingsPlan(db, QStringLiteral("存钱"));

        PlanReminderService service;
        QCOMPARE(service.getTargets(),
                 (QList<PlanReminderTarget>{{PlanReminderTargetType::compound, good, QStringLiteral("好")},
                                            {PlanReminderTargetType::savings, savings, QStringLiteral("存钱")}}));
    }
};

// Runs the slots under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestPlanReminderService)
#include "tst_plan_reminder_service.moc"
