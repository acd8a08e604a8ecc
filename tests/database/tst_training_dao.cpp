/*
 * Tests TrainingPlanDao on a fresh temporary database in each test: plan round trips and copyWith
 * changes, active ordering with pins and soft deletion, session upserts keyed by plan and day,
 * month queries, cascading removal, and how odd stored values are read. plan and session build
 * values with fixed defaults, while dates and ids flatten results for ordered comparisons.
 * sessionRows counts the table directly, bypassing the DAO, so it also sees sessions of plans that
 * are soft deleted. init and cleanup create and drop the database around each test.
 */
#include "database/dao/training_plan_dao.h"
#include "database/database_error.h"
#include "support/temp_database.h"

#include <QRegularExpression>
#include <QTest>

using namespace tarnu;

namespace {

// A weekly plan with count 3 and target duration 30; createdAt also sets updatedAt.
TrainingPlan plan(const QString &name, qint64 createdAt)
{
    TrainingPlan p;
    p.name = name;
    p.frequencyType = TrainingFrequencyType::weekly;
    p.frequencyCount = 3;
    p.targetDuration = 30;
    p.createdAt = createdAt;
    p.updatedAt = createdAt;
    return p;
}

// The default id 0 marks a session that has not been stored yet; the tests check that stored rows
// never keep 0.
TrainingSession session(qint64 planId, const QString &date, qint64 id = 0, qint64 duration = 30)
{
    TrainingSession s;
    s.id = id;
    s.planId = planId;
    s.sessionDate = date;
    s.duration = duration;
    s.createdAt = 1;
    s.updatedAt = 1;
    return s;
}

QStringList dates(const QList<TrainingSession> &sessions)
{
    QStringList result;
    for (const auto &s : sessions)
        result.append(s.sessionDate);
    return result;
}

} // namespace

class TestTrainingDao : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::TempDatabase> m_temp;

    AppDatabase &db() { return m_temp->db(); }

    static QList<qint64> ids(const QList<TrainingPlan> &plans)
    {
        QList<qint64> result;
        for (const auto &p : plans)
            result.append(p.id);
        return result;
    }
    // Counts sessions across every plan, not just one.
    qint64 sessionRows()
    {
        return db()
            .rawQuery(QStringLiteral("SELECT COUNT(*) AS n FROM training_sessions"))
            .first()
            .value("n")
            .toLongLong();
    }

private slots:
    void init() { m_temp = std::make_unique<test::TempDatabase>(); }
    void cleanup() { m_temp.reset(); }

    void plansRoundTrip()
    {
        TrainingPlan p = plan(QStringLiteral("跑步"), 100);
        p.note = QStringLiteral("早上");
        // insert returns the new id; copying it into p lets the whole value be compared with what
        // getPlanById reads back.
        const qint64 id = TrainingPlanDao::insert(p);
        QVERIFY(id > 0);
        p.id = id;
        QCOMPARE(TrainingPlanDao::getPlanById(id), std::optional<TrainingPlan>(p));
        QVERIFY(!TrainingPlanDao::getPlanById(id + 100));

        // copyWith with clearNote removes the note set above, and update must store that along
        // with the new name and updatedAt.
        const auto changed = p.copyWith({.name = QStringLiteral("慢跑"), .updatedAt = 500, .clearNote = true});
        TrainingPlanDao::update(changed);
        QCOMPARE(*TrainingPlanDao::getPlanById(id), changed);
    }

    void activeOrderPinAndDelete()
    {
        const qint64 old = TrainingPlanDao::insert(plan(QStringLiteral("old"), 100));
        const qint64 mid = TrainingPlanDao::insert(plan(QStringLiteral("mid"), 200));
        const qint64 fresh = TrainingPlanDao::insert(plan(QStringLiteral("new"), 300));
        // Unpinned plans list newest first by time, 300, 200, then 100.
        QCOMPARE(ids(TrainingPlanDao::loadActivePlans()), (QList<qint64>{fresh, mid, old}));
        TrainingPlanDao::togglePin(old);
        // Pinning old moves it to the front; a second toggle below clears the flag again.
        QCOMPARE(ids(TrainingPlanDao::loadActivePlans()), (QList<qint64>{old, fresh, mid}));
        TrainingPlanDao::togglePin(old);
        QVERIFY(!TrainingPlanDao::getPlanById(old)->isPinned);
        // Toggling an id that has no row must not throw.
        TrainingPlanDao::togglePin(4242); // nothing to flip
        TrainingPlanDao::softDelete(mid, 999);
        // A soft-deleted plan leaves the active list but still loads by id with its deletion time.
        QCOMPARE(ids(TrainingPlanDao::loadActivePlans()), (QList<qint64>{fresh, old}));
        const auto deleted = TrainingPlanDao::getPlanById(mid);
        QVERIFY(deleted->isDeleted);
        QCOMPARE(deleted->deletedAt, std::optional<qint64>(999));
    }

    // Sessions passed with id 0 each receive their own nonzero row id, including the same date
    // under two different plans.
    void newCheckInsGetTheirOwnRows()
    {
        const qint64 a = TrainingPlanDao::insert(plan(QStringLiteral("a"), 1));
        const qint64 b = TrainingPlanDao::insert(plan(QStringLiteral("b"), 2));
        TrainingPlanDao::upsertSession(session(a, QStringLiteral("2025-12-01")));
        TrainingPlanDao::upsertSession(session(a, QStringLiteral("2025-12-02")));
        TrainingPlanDao::upsertSession(session(b, QStringLiteral("2025-12-01")));
        QSet<qint64> idsSeen;
        for (const qint64 p : {a, b})
            for (const auto &s : TrainingPlanDao::loadAllSessions(p))
                idsSeen.insert(s.id);
        QCOMPARE(idsSeen.size(), 3);
        QVERIFY(!idsSeen.contains(0));
    }

    // A check-in replaces whatever the plan already had on that day.
    void upsertReplacesByPlanAndDay()
    {
        const qint64 a = TrainingPlanDao::insert(plan(QStringLiteral("a"), 1));
        TrainingPlanDao::upsertSession(session(a, QStringLiteral("2025-12-01"), 0, 10));
        // The same plan and day with id 0 replaces the duration 10 row instead of adding another.
        TrainingPlanDao::upsertSession(session(a, QStringLiteral("2025-12-01"), 0, 45));
        auto sessions = TrainingPlanDao::loadAllSessions(a);
        QCOMPARE(sessions.size(), 1);
        QCOMPARE(sessions.first().duration, std::optional<qint64>(45));

        // Writing a stored session again keeps its row id and replaces its values.
        auto stored = sessions.first();
        stored.status = TrainingSessionStatus::skipped;
        stored.note = QStringLiteral("雨天");
        stored.updatedAt = 99;
        TrainingPlanDao::upsertSession(stored);
        sessions = TrainingPlanDao::loadAllSessions(a);
        QCOMPARE(sessions, QList<TrainingSession>{stored});
        // Still one row in the whole table, so the rewrite did not insert.
        QCOMPARE(sessionRows(), 1);
    }

    void sessionsByMonth()
    {
        const qint64 a = TrainingPlanDao::insert(plan(QStringLiteral("a"), 1));
        const qint64 other = TrainingPlanDao::insert(plan(QStringLiteral("other"), 1));
        for (const char *date : {"2025-11-30", "2025-12-01", "2025-12-31", "2026-01-01", "2026-02-28", "2026-03-01",
                                 "2026-03-31", "2026-04-01"})
            TrainingPlanDao::upsertSession(session(a, QLatin1String(date)));
        TrainingPlanDao::upsertSession(session(other, QStringLiteral("2025-12-15")));
        // Month bounds include the first and last day and leave out neighbors: 2025-11-30 and
        // 2026-01-01 fall outside December, and the other plan's 2025-12-15 never appears.
        QCOMPARE(dates(TrainingPlanDao::loadSessionsByMonth(a, 2025, 12)), (QStringList{"2025-12-01", "2025-12-31"}));
        QCOMPARE(dates(TrainingPlanDao::loadSessionsByMonth(a, 2026, 3)), (QStringList{"2026-03-01", "2026-03-31"}));
        QVERIFY(TrainingPlanDao::loadSessionsByMonth(a, 2026, 5).isEmpty());
        // loadAllSessions lists the oldest date first.
        QCOMPARE(dates(TrainingPlanDao::loadAllSessions(a)).first(), QStringLiteral("2025-11-30"));
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression(QStringLiteral("^\\[TrainingPlanDao\\.loadSessionsByMonth\\] Failed: ")));
        // Month 13 is logged and then thrown as std::invalid_argument instead of returning an
        // empty list.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, TrainingPlanDao::loadSessionsByMonth(a, 2026, 13));
    }

    void deleteSessionAndCascade()
    {
        const qint64 a = TrainingPlanDao::insert(plan(QStringLiteral("a"), 1));
        TrainingPlanDao::upsertSession(session(a, QStringLiteral("2025-12-01")));
        TrainingPlanDao::upsertSession(session(a, QStringLiteral("2025-12-02")));
        // Sessions are removed by plan and date, not by row id.
        TrainingPlanDao::deleteSession(a, QStringLiteral("2025-12-01"));
        QCOMPARE(dates(TrainingPlanDao::loadAllSessions(a)), QStringList{"2025-12-02"});
        // Soft deletion leaves the sessions; removing the plan row takes them along.
        TrainingPlanDao::softDelete(a, 5);
        QCOMPARE(sessionRows(), 1);
        // Deleting the plan row with raw SQL removes its sessions too, so the schema cascades from
        // plans to sessions.
        db().deleteRows(QStringLiteral("training_plans"), QStringLiteral("id = ?"), {a});
        QCOMPARE(sessionRows(), 0);
    }

    void sessionOfMissingPlanFails()
    {
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^\\[TrainingPlanDao\\.upsertSession\\] Failed: ")));
        // Plan 77 has no row, so the session write fails with DatabaseError after logging.
        QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                 TrainingPlanDao::upsertSession(session(77, QStringLiteral("2025-01-01"))));
    }

    void oddStoredValues()
    {
        db().execute(QStringLiteral("INSERT INTO training_plans (name, frequency_type, created_at, updated_at) "
                                    "VALUES ('x', 'fortnightly', 1, 1)"));
        // An unknown frequency_type text reads as daily and an icon left unset reads as
        // fitness_center.
        const auto plans = TrainingPlanDao::loadActivePlans();
        QCOMPARE(plans.size(), 1);
        QCOMPARE(toName(plans.first().frequencyType), QStringLiteral("daily"));
        QCOMPARE(plans.first().icon, QStringLiteral("fitness_center"));
        // A created_at of 1.5 where an integer is read makes the whole active list load throw
        // RecordTypeError.
        db().execute(QStringLiteral("INSERT INTO training_plans (name, created_at, updated_at) VALUES ('y', 1.5, 1)"));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^\\[TrainingPlanDao\\.loadActivePlans\\] Failed: ")));
        QVERIFY_THROWS_EXCEPTION(RecordTypeError, TrainingPlanDao::loadActivePlans());
    }
};

QTEST_GUILESS_MAIN(TestTrainingDao)
#include "tst_training_dao.moc"
