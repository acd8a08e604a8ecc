/*
 * Checks ReminderDao and PlanReminderDao against a fresh temporary database per test slot.
 * Reminders and plan reminder rules go in through the DAOs or as raw rows, then are read back with
 * getAll or straight from the table. This pins down which columns are written, how getAll orders
 * rows and how it reads odd stored values. It also checks that a dropped table makes each
 * operation log a tagged warning and throw DatabaseError. ScopedClock fixes the current time so
 * stamped times can be compared exactly.
 */
#include "core/clock.h"
#include "database/dao/plan_reminder_dao.h"
#include "database/dao/reminder_dao.h"
#include "database/database_error.h"
#include "support/temp_database.h"

#include <QRegularExpression>
#include <QTest>

using namespace tarnu;

namespace {

// Every rule is the same except enabled and updatedAt, the two fields the order tests vary.
PlanReminderRule makeRule(bool enabled, qint64 updatedAt)
{
    PlanReminderRule rule;
    rule.targetType = PlanReminderTargetType::training;
    rule.planId = 3;
    rule.planName = QStringLiteral("晨跑");
    rule.repeatMode = ScheduledBillRepeatMode::doubleRestWorkdays;
    rule.hour = 6;
    rule.minute = 45;
    rule.enabled = enabled;
    rule.nextDueAt = 1'000;
    rule.createdAt = 1;
    rule.updatedAt = updatedAt;
    return rule;
}

} // namespace

class TestReminderDaos : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::TempDatabase> m_temp;

    // Reads one raw row by id; value(0) gives an empty row when nothing matches, so a missing row
    // shows up as failed column checks rather than a crash.
    SqlRow row(const QString &table, qint64 id)
    {
        return m_temp->db().query(table, {.where = QStringLiteral("id = ?"), .whereArgs = {id}}).value(0);
    }

private slots:
    void init() { m_temp = std::make_unique<test::TempDatabase>(); }
    void cleanup() { m_temp.reset(); }

    // ReminderDao

    void insertingTheMonthEndDefault()
    {
        Reminder reminder;
        {
            ScopedClock clock(1'000);
            // Built under a clock of 1000, so the reminder's own times differ from the insert
            // clock below.
            reminder = Reminder::defaultMonthEnd();
        }
        ScopedClock clock(2'000);
        const auto stored = ReminderDao::insert(reminder);
        QVERIFY(stored.id.has_value());
        // The returned copy carries the id the database assigned and updatedAt from the clock at
        // insert time.
        QCOMPARE(stored.updatedAt, 2'000);
        const SqlRow saved = row(QStringLiteral("reminders"), *stored.id);
        QCOMPARE(saved.value("repeat_mode").toString(), QStringLiteral("monthly"));
        QCOMPARE(saved.value("hour").toLongLong(), 8);
        QCOMPARE(saved.value("minute").toLongLong(), 0);
        QCOMPARE(saved.value("monthly_is_last").toLongLong(), 1);
        QCOMPARE(saved.value("yearly_is_last").toLongLong(), 0);
        QCOMPARE(saved.value("enabled").toLongLong(), 1);
        // monthly_day stays null because this default marks the month's last day instead.
        QVERIFY(saved.value("monthly_day").isNull());
        QCOMPARE(saved.value("created_at").toLongLong(), 1'000);
        // The row keeps the reminder's own update time; the returned copy is fresh.
        QCOMPARE(saved.value("updated_at").toLongLong(), 1'000);
    }

    void getAllListsEnabledFirstThenNewestUpdate()
    {
        Reminder off;
        off.enabled = false;
        off.updatedAt = 300;
        Reminder older = Reminder::defaultYearEnd();
        older.updatedAt = 100;
        Reminder newer = Reminder::defaultMonthEnd();
        newer.updatedAt = 200;
        // off has the largest updatedAt but still sorts last, which shows enabled ranks above
        // update time.
        ReminderDao::insert(off);
        ReminderDao::insert(older);
        ReminderDao::insert(newer);
        const auto all = ReminderDao::getAll();
        QCOMPARE(all.size(), 3);
        QCOMPARE(all.at(0).updatedAt, 200);
        QCOMPARE(all.at(0).repeatMode, ReminderRepeatMode::monthly);
        QCOMPARE(all.at(1).updatedAt, 100);
        // older was built as the year-end default, which sets yearlyIsLast.
        QCOMPARE(all.at(1).yearlyIsLast, std::optional(true));
        QCOMPARE(all.at(2).enabled, false);
    }

    void unknownStoredModeReadsMonthly()
    {
        // Raw insert of values the DAO never writes, leaving enabled to its column default.
        m_temp->db().insert(QStringLiteral("reminders"), {{QStringLiteral("repeat_mode"), QStringLiteral("hourly")},
                                                          {QStringLiteral("hour"), 7},
                                                          {QStringLiteral("minute"), 5},
                                                          {QStringLiteral("monthly_is_last"), 2},
                                                          {QStringLiteral("created_at"), 1},
                                                          {QStringLiteral("updated_at"), 1}});
        const auto all = ReminderDao::getAll();
        QCOMPARE(all.size(), 1);
        // An unrecognised repeat mode reads as monthly, and a stored monthly_is_last of 2 reads as
        // true.
        QCOMPARE(all.first().repeatMode, ReminderRepeatMode::monthly);
        QCOMPARE(all.first().monthlyIsLast, std::optional(true));
        QCOMPARE(all.first().enabled, true); // the column's default
    }

    void reminderFailuresAreLogged()
    {
        m_temp->db().execute(QStringLiteral("DROP TABLE reminders"));
        // Both insert and getAll must log under their own tag before throwing.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[ReminderDao\\.insert\\] Failed: ")));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, ReminderDao::insert(Reminder::defaultMonthEnd()));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[ReminderDao\\.getAll\\] Failed: ")));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, ReminderDao::getAll());
    }

    // PlanReminderDao

    void insertAndReadBack()
    {
        const auto rule = makeRule(true, 50);
        ScopedClock clock(9'000);
        // The clock of 9000 differs from the rule's updatedAt of 50, so the checks below can tell
        // the returned copy from the stored row.
        const auto stored = PlanReminderDao::insert(rule);
        QVERIFY(stored.id.has_value());
        QCOMPARE(stored.updatedAt, 9'000);
        const auto all = PlanReminderDao::getAll();
        QCOMPARE(all.size(), 1);
        auto expected = rule;
        expected.id = stored.id;
        QCOMPARE(all.first(), expected); // the row keeps the rule's own update time
    }

    void getAllOrder()
    {
        const qint64 off = *PlanReminderDao::insert(makeRule(false, 300)).id;
        const qint64 older = *PlanReminderDao::insert(makeRule(true, 100)).id;
        const qint64 newer = *PlanReminderDao::insert(makeRule(true, 200)).id;
        const auto all = PlanReminderDao::getAll();
        QCOMPARE(all.size(), 3);
        // Enabled rules come first, newest update first, and the disabled one comes last although
        // its updatedAt of 300 is the largest.
        QCOMPARE(all.at(0).id, std::optional(newer));
        QCOMPARE(all.at(1).id, std::optional(older));
        QCOMPARE(all.at(2).id, std::optional(off));
    }

    void updateWritesEveryColumn()
    {
        auto stored = PlanReminderDao::insert(makeRule(true, 1));
        stored.planName = QStringLiteral("夜跑");
        stored.repeatMode = ScheduledBillRepeatMode::once;
        stored.onceAtMs = 77;
        stored.nextDueAt.reset();
        stored.enabled = false;
        // updatedAt is written as given rather than taken from a clock, and the cleared nextDueAt
        // is stored as null.
        stored.updatedAt = 5;
        PlanReminderDao::update(stored);
        // Comparing whole records shows that every changed field came back, the once time
        // included.
        QCOMPARE(PlanReminderDao::getAll().first(), stored);
    }

    void updateWithoutIdDoesNothingAndLogsNothing()
    {
        const auto stored = PlanReminderDao::insert(makeRule(true, 1));
        // With the table gone, any statement would throw DatabaseError, so returning normally
        // shows update runs none for a rule without an id.
        m_temp->db().execute(QStringLiteral("DROP TABLE plan_reminder_rules"));
        auto loose = stored;
        loose.id.reset();
        PlanReminderDao::update(loose); // no statement, so no failure
    }

    void updateEnabledAlwaysClearsTheDueTime_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::newRow("enable") << true;
        QTest::newRow("disable") << false;
    }

    void updateEnabledAlwaysClearsTheDueTime()
    {
        QFETCH(bool, enabled);
        // Inserted in the opposite state, so the call flips the flag in both data rows.
        const qint64 id = *PlanReminderDao::insert(makeRule(!enabled, 1)).id;
        ScopedClock clock(4'000);
        PlanReminderDao::updateEnabled(id, enabled);
        const auto rule = PlanReminderDao::getAll().first();
        QCOMPARE(rule.enabled, enabled);
        // nextDueAt is cleared whether enabling or disabling, and updatedAt comes from the clock.
        QCOMPARE(rule.nextDueAt, std::nullopt);
        QCOMPARE(rule.updatedAt, 4'000);
    }

    void deleteRemovesTheRow()
    {
        const qint64 id = *PlanReminderDao::insert(makeRule(true, 1)).id;
        PlanReminderDao::deleteById(id);
        // Deleting an id that is already gone does not throw.
        PlanReminderDao::deleteById(id);
        QVERIFY(PlanReminderDao::getAll().isEmpty());
    }

    void looseRowsReadWithDefaults()
    {
        // Raw values of the wrong type or an unknown spelling, to fix how getAll falls back.
        m_temp->db().insert(QStringLiteral("plan_reminder_rules"),
                            {{QStringLiteral("plan_type"), QStringLiteral("loan")},
                             {QStringLiteral("plan_id"), QStringLiteral("12")},
                             {QStringLiteral("plan_name"), QStringLiteral("")},
                             {QStringLiteral("repeat_mode"), QStringLiteral("weekly")},
                             {QStringLiteral("hour"), QStringLiteral("x")},
                             {QStringLiteral("minute"), 3},
                             {QStringLiteral("enabled"), QStringLiteral("TRUE")},
                             {QStringLiteral("created_at"), 1},
                             {QStringLiteral("updated_at"), 1}});
        const auto rule = PlanReminderDao::getAll().first();
        // An unknown plan type reads as compound, numeric text converts, an unknown repeat mode
        // reads as daily, a non-numeric hour reads as 8 and the text TRUE reads as enabled.
        QCOMPARE(rule.targetType, PlanReminderTargetType::compound);
        QCOMPARE(rule.planId, 12);
        QCOMPARE(rule.repeatMode, ScheduledBillRepeatMode::daily);
        QCOMPARE(rule.hour, 8);
        QCOMPARE(rule.enabled, true);
    }

    void planReminderFailuresAreLogged_data()
    {
        QTest::addColumn<QString>("operation");
        for (const char *name : {"getAll", "insert", "update", "updateEnabled", "delete"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void planReminderFailuresAreLogged()
    {
        QFETCH(QString, operation);
        m_temp->db().execute(QStringLiteral("DROP TABLE plan_reminder_rules"));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^\\[PlanReminderDao\\.%1\\] Failed: ").arg(operation)));
        auto rule = makeRule(true, 1);
        // An id is set so that update issues a statement and fails, unlike the id-less case above.
        rule.id = 1;
        const auto run = [&] {
            if (operation == QLatin1String("getAll"))
                PlanReminderDao::getAll();
            else if (operation == QLatin1String("insert"))
                PlanReminderDao::insert(rule);
            else if (operation == QLatin1String("update"))
                PlanReminderDao::update(rule);
            else if (operation == QLatin1String("updateEnabled"))
                PlanReminderDao::updateEnabled(1, true);
            else
                PlanReminderDao::deleteById(1);
        };
        QVERIFY_THROWS_EXCEPTION(DatabaseError, run());
    }
};

// Runs the slots with no GUI; the moc include is needed for the Q_OBJECT class declared in this
// .cpp.
QTEST_GUILESS_MAIN(TestReminderDaos)
#include "tst_reminder_daos.moc"
