/*
 * Tests TrainingPlanService against a fresh temporary database and a fake clock. Before each test,
 * init creates the database and installs a ScopedClock that reads m_now. Moving m_now or calling
 * setToday changes what the service treats as now and today. The tests cover how plans are created
 * and defaulted, when the cached plan list is reloaded, how session calls reach storage, the
 * period, target and streak statistics, and how session date text is parsed. The expected values
 * encode the service's week, month and streak rules.
 */
#include "core/clock.h"
#include "database/dao/training_plan_dao.h"
#include "database/database_helper.h"
#include "domain/training/training_plan_service.h"
#include "support/temp_database.h"

#include <QDateTime>
#include <QTest>

#include <memory>

using namespace tarnu;

namespace {

// Noon local time of the day.
qint64 noonOf(const QDate &day)
{
    // Noon leaves twelve hours on each side, so the instant stays on the same calendar date even
    // if a few hours are gained or lost around it.
    return QDateTime(day, QTime(12, 0)).toMSecsSinceEpoch();
}

// Icon and color are left unset, so the service's defaults apply; createPlanFillsTimesAndDefaults
// asserts those defaults.
NewTrainingPlan newPlan(TrainingFrequencyType type, qint64 count = 3, const QString &name = QStringLiteral("跑步"))
{
    return {.name = name,
            .trainingType = QStringLiteral("running"),
            .frequencyType = type,
            .frequencyCount = count,
            .targetDuration = 30,
            .note = std::nullopt};
}

// The date is raw text, so tests can pass padded, time-stamped or unreadable strings straight
// through to storage.
TrainingSession sessionOn(qint64 planId, const QString &date,
                          TrainingSessionStatus status = TrainingSessionStatus::completed)
{
    TrainingSession session;
    session.planId = planId;
    session.sessionDate = date;
    session.status = status;
    return session;
}

// Formats as yyyy-MM-dd; for example, 17 April 2024 becomes "2024-04-17".
QString iso(const QDate &day)
{
    return day.toString(Qt::ISODate);
}

} // namespace

// A Qt Test fixture: each private slot runs as one test, and init and cleanup run around every
// test.
class TestTrainingPlanService : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::TempDatabase> m_db;
    // The clock's lambda captures this and reads m_now on every call, so advancing m_now takes
    // effect without installing a new clock.
    std::unique_ptr<ScopedClock> m_clock;
    qint64 m_now = 0;

    // Tests that depend on the calendar move "today" here; other tests use the default set in
    // init.
    void setToday(const QDate &day) { m_now = noonOf(day); }

private slots:
    void init()
    {
        m_db = std::make_unique<test::TempDatabase>();
        setToday(QDate(2024, 4, 17));
        // m_now is set before the clock is installed, so the first reading is already the default
        // day.
        m_clock = std::make_unique<ScopedClock>([this] { return m_now; });
    }

    void cleanup()
    {
        // Teardown runs in reverse order of setup, so the clock override ends before the temporary
        // database is destroyed.
        m_clock.reset();
        m_db.reset();
    }

    // --- Plans ----------------------------------------------------------------

    void createPlanFillsTimesAndDefaults()
    {
        TrainingPlanService service;
        const auto plan = service.createPlan(newPlan(TrainingFrequencyType::weekly));
        QVERIFY(plan.id > 0);
        QCOMPARE(plan.createdAt, m_now);
        QCOMPARE(plan.updatedAt, m_now);
        QCOMPARE(plan.icon, QStringLiteral("fitness_center"));
        QCOMPARE(plan.color, QStringLiteral("#4A90D9"));
        QVERIFY(!plan.isPinned);
        QVERIFY(!plan.isDeleted);
        QCOMPARE(plan.deletedAt, std::nullopt);
        // Reading the plan back gives exactly the value createPlan returned, including the id and
        // both timestamps.
        QCOMPARE(service.getPlan(plan.id), std::optional<TrainingPlan>(plan));

        NewTrainingPlan custom = newPlan(TrainingFrequencyType::daily);
        custom.icon = QStringLiteral("pool");
        custom.color = QStringLiteral("#112233");
        custom.note = QStringLiteral("早上");
        // The values are read back from storage rather than taken from createPlan's return, so
        // this proves they were saved.
        const auto stored = *service.getPlan(service.createPlan(custom).id);
        QCOMPARE(stored.icon, QStringLiteral("pool"));
        QCOMPARE(stored.color, QStringLiteral("#112233"));
        QCOMPARE(stored.note, std::optional<QString>(QStringLiteral("早上")));
        // The 30 comes from newPlan and is stored as an optional value.
        QCOMPARE(stored.targetDuration, std::optional<qint64>(30));
    }

    void cacheAndWrites()
    {
        TrainingPlanService service;
        const auto a = service.createPlan(newPlan(TrainingFrequencyType::daily, 1, QStringLiteral("a")));
        m_now += 1000;
        const auto b = service.createPlan(newPlan(TrainingFrequencyType::daily, 1, QStringLiteral("b")));
        auto first = service.loadPlans();
        QCOMPARE(first.size(), 2);
        QCOMPARE(first.first().id, b.id);

        // Another instance's write is not seen until markDirty.
        TrainingPlanService other;
        other.deletePlan(a.id);
        auto second = service.loadPlans();
        QCOMPARE(second, first);
        // Changing the earlier copy leaves second at two entries, so each loadPlans result is
        // independent of the others.
        first.removeFirst();
        QCOMPARE(second.size(), 2);
        service.markDirty();
        // After markDirty the list is reloaded, and the deleted plan a is left out of it.
        QCOMPARE(service.loadPlans().size(), 1);

        // Sessions leave the list alone.
        const auto cached = service.loadPlans();
        // This write goes through the DAO directly, so the service's cache is not told about the
        // rename.
        TrainingPlanDao::update(b.copyWith({.name = QStringLiteral("renamed behind")}));
        service.upsertSession(sessionOn(b.id, QStringLiteral("2024-04-17")));
        // The list still lacks the rename, which shows upsertSession does not invalidate the plan
        // list.
        QCOMPARE(service.loadPlans(), cached);

        // A pin toggle marks it stale, also for a plan that does not exist.
        service.togglePin(9999);
        QCOMPARE(service.loadPlans().first().name, QStringLiteral("renamed behind"));
        service.togglePin(b.id);
        QVERIFY(service.loadPlans().first().isPinned);

        m_now += 5000;
        TrainingPlan edited = service.loadPlans().first().copyWith({.name = QStringLiteral("b2")});
        service.updatePlan(edited);
        const auto stored = *service.getPlan(b.id);
        QCOMPARE(stored.name, QStringLiteral("b2"));
        QCOMPARE(stored.updatedAt, m_now);
        QCOMPARE(service.loadPlans().first().name, QStringLiteral("b2"));
    }

    void sessionsAreForwarded()
    {
        TrainingPlanService service;
        const auto plan = service.createPlan(newPlan(TrainingFrequencyType::daily));
        m_now += 77;
        TrainingSession session = sessionOn(plan.id, QStringLiteral("2024-04-02"));
        session.duration = 25;
        service.upsertSession(session);
        service.upsertSession(sessionOn(plan.id, QStringLiteral("2024-03-31")));
        // A third upsert for the same plan and date replaces the 04-02 row, so two sessions
        // remain, sorted by ascending date.
        service.upsertSession(sessionOn(plan.id, QStringLiteral("2024-04-02"), TrainingSessionStatus::partial));
        const auto all = service.loadAllSessions(plan.id);
        QCOMPARE(all.size(), 2);
        QCOMPARE(all.first().sessionDate, QStringLiteral("2024-03-31"));
        QCOMPARE(all.last().statusName(), QStringLiteral("partial"));
        QCOMPARE(all.last().updatedAt, m_now);
        // Only the 2024-04-02 session falls in April; the March one is filtered out.
        QCOMPARE(service.loadSessionsByMonth(plan.id, 2024, 4).size(), 1);
        service.deleteSession(plan.id, QStringLiteral("2024-04-02"));
        QCOMPARE(service.loadAllSessions(plan.id).size(), 1);
    }

    // --- Statistics -----------------------------------------------------------

    void dailyTargetIsTheMonthLength_data()
    {
        // For a daily plan the target is the number of days in the current month, whatever its
        // frequencyCount (5 here). Weekly and monthly plans keep their count.
        QTest::addColumn<QDate>("today");
        QTest::addColumn<qint64>("target");
        QTest::newRow("thirty-day-month") << QDate(2024, 4, 30) << qint64(30);
        QTest::newRow("leap-february") << QDate(2024, 2, 10) << qint64(29);
        QTest::newRow("common-february") << QDate(2023, 2, 10) << qint64(28);
        QTest::newRow("thirty-one-days") << QDate(2024, 12, 31) << qint64(31);
    }

    void dailyTargetIsTheMonthLength()
    {
        QFETCH(QDate, today);
        QFETCH(qint64, target);
        setToday(today);
        TrainingPlanService service;
        const auto daily = service.createPlan(newPlan(TrainingFrequencyType::daily, 5));
        const auto weekly = service.createPlan(newPlan(TrainingFrequencyType::weekly, 4));
        const auto monthly = service.createPlan(newPlan(TrainingFrequencyType::monthly, 12));
        QCOMPARE(service.getStats(daily.id).targetCount, target);
        QCOMPARE(service.getStats(weekly.id).targetCount, 4);
        QCOMPARE(service.getStats(monthly.id).targetCount, 12);
    }

    void doneCountOfTheCurrentPeriod_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<int>("frequency");
        QTest::addColumn<QStringList>("doneDates");
        QTest::addColumn<qint64>("doneCount");

        const int weekly = int(TrainingFrequencyType::weekly);
        const int monthly = int(TrainingFrequencyType::monthly);
        const int daily = int(TrainingFrequencyType::daily);
        // 2024-04-17 is a Wednesday: the week runs 15th to 21st.
        QTest::newRow("week-monday-and-sunday")
            << QDate(2024, 4, 17) << weekly << QStringList{"2024-04-15", "2024-04-21", "2024-04-22", "2024-04-14"}
            << qint64(2);
        // Weeks start on Monday: the Monday counts and the Sunday before it does not.
        QTest::newRow("week-on-monday") << QDate(2024, 4, 15) << weekly << QStringList{"2024-04-15", "2024-04-14"}
                                        << qint64(1);
        // The Sunday closes the week that began on the 15th; the following Monday falls outside
        // it.
        QTest::newRow("week-on-sunday") << QDate(2024, 4, 21) << weekly << QStringList{"2024-04-15", "2024-04-22"}
                                        << qint64(1);
        // 2025-01-01 is a Wednesday: its week began on 30 December 2024.
        QTest::newRow("week-across-year-end")
            << QDate(2025, 1, 1) << weekly << QStringList{"2024-12-29", "2024-12-30", "2024-12-31", "2025-01-05"}
            << qint64(3);
        // Only 04-01 and 04-30 count; the neighbouring days and the same month of the previous
        // year fall outside.
        QTest::newRow("month") << QDate(2024, 4, 17) << monthly
                               << QStringList{"2024-03-31", "2024-04-01", "2024-04-30", "2023-04-10", "2024-05-01"}
                               << qint64(2);
        // A daily plan counts the whole current month, including 04-18, a day after today; March
        // is excluded.
        QTest::newRow("daily-counts-the-month")
            << QDate(2024, 4, 17) << daily << QStringList{"2024-04-01", "2024-04-18", "2024-03-17"} << qint64(2);
        // A time written after a T or a space, with or without a zone, still counts toward the
        // date's day.
        QTest::newRow("time-of-day-is-dropped")
            << QDate(2024, 4, 17) << monthly
            << QStringList{"2024-04-02T07:30:00", "2024-04-03 21:00", "2024-04-04T23:59:59Z"} << qint64(3);
        // Only 2024-04-06 is readable. Unpadded fields, words, an impossible day such as 04-31,
        // and empty text are dropped without an error.
        QTest::newRow("unreadable-dates-are-left-out")
            << QDate(2024, 4, 17) << monthly << QStringList{"2024-4-5", "yesterday", "2024-04-31", "", "2024-04-06"}
            << qint64(1);
    }

    void doneCountOfTheCurrentPeriod()
    {
        QFETCH(QDate, today);
        QFETCH(int, frequency);
        QFETCH(QStringList, doneDates);
        QFETCH(qint64, doneCount);
        setToday(today);
        TrainingPlanService service;
        const auto plan = service.createPlan(newPlan(TrainingFrequencyType(frequency)));
        for (const auto &date : doneDates)
            service.upsertSession(sessionOn(plan.id, date));
        QCOMPARE(service.getStats(plan.id).doneCount, doneCount);
    }

    void streaks_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QStringList>("completed");
        QTest::addColumn<QStringList>("partial");
        QTest::addColumn<QStringList>("skipped");
        QTest::addColumn<qint64>("current");
        QTest::addColumn<qint64>("longest");

        // The current streak counts consecutive done days ending today: 15 to 17 gives 3, and the
        // skipped 14th stops it.
        QTest::newRow("three-days-to-today")
            << QDate(2024, 4, 17) << QStringList{"2024-04-17", "2024-04-16", "2024-04-15"} << QStringList{}
            << QStringList{"2024-04-14"} << qint64(3) << qint64(3);
        // The runs are March 1 to 3 (3 days) and March 10 to 11 (2 days), so longest is 3. There
        // is no session today, so current is 0.
        QTest::newRow("past-month-runs") << QDate(2024, 4, 17)
                                         << QStringList{"2024-03-01", "2024-03-02", "2024-03-03", "2024-03-10",
                                                        "2024-03-11"}
                                         << QStringList{} << QStringList{} << qint64(0) << qint64(3);
        // Yesterday's run does not carry over: with nothing today the current streak is 0, but
        // longest is still 2.
        QTest::newRow("nothing-today") << QDate(2024, 4, 17) << QStringList{"2024-04-16", "2024-04-15"} << QStringList{}
                                       << QStringList{} << qint64(0) << qint64(2);
        // A partial session counts as a done day for streaks.
        QTest::newRow("partial-counts") << QDate(2024, 4, 17) << QStringList{"2024-04-17"} << QStringList{"2024-04-16"}
                                        << QStringList{} << qint64(2) << qint64(2);
        // The skipped 16th splits the days into two runs of one day each.
        QTest::newRow("skipped-breaks") << QDate(2024, 4, 17) << QStringList{"2024-04-17", "2024-04-15"}
                                        << QStringList{} << QStringList{"2024-04-16"} << qint64(1) << qint64(1);
        QTest::newRow("across-month-end-leap")
            << QDate(2024, 3, 1) << QStringList{"2024-02-28", "2024-02-29", "2024-03-01"} << QStringList{}
            << QStringList{} << qint64(3) << qint64(3);
        QTest::newRow("across-month-end-common")
            << QDate(2023, 3, 1) << QStringList{"2023-02-27", "2023-02-28", "2023-03-01"} << QStringList{}
            << QStringList{} << qint64(3) << qint64(3);
        QTest::newRow("across-year-end") << QDate(2025, 1, 2)
                                         << QStringList{"2024-12-30", "2024-12-31", "2025-01-01", "2025-01-02"}
                                         << QStringList{} << QStringList{} << qint64(4) << qint64(4);
        QTest::newRow("longest-across-year-end-in-the-past")
            << QDate(2025, 6, 1) << QStringList{"2024-12-31", "2025-01-01", "2025-03-01"} << QStringList{}
            << QStringList{} << qint64(0) << qint64(2);
        // Current stops at today, giving 1, while longest includes the future days 17 to 20,
        // giving 4.
        QTest::newRow("future-day-counts-only-for-longest")
            << QDate(2024, 4, 17) << QStringList{"2024-04-17", "2024-04-18", "2024-04-19", "2024-04-20"}
            << QStringList{} << QStringList{} << qint64(1) << qint64(4);
        // Two rows on the 17th, one with a time, collapse to one day, so the run is 16 to 17,
        // which is 2.
        QTest::newRow("same-day-twice-with-a-time")
            << QDate(2024, 4, 17) << QStringList{"2024-04-17", "2024-04-17 08:00", "2024-04-16"} << QStringList{}
            << QStringList{} << qint64(2) << qint64(2);
        // A skipped session alone gives no streak at all.
        QTest::newRow("none") << QDate(2024, 4, 17) << QStringList{} << QStringList{} << QStringList{"2024-04-17"}
                              << qint64(0) << qint64(0);
    }

    void streaks()
    {
        QFETCH(QDate, today);
        QFETCH(QStringList, completed);
        QFETCH(QStringList, partial);
        QFETCH(QStringList, skipped);
        QFETCH(qint64, current);
        QFETCH(qint64, longest);
        setToday(today);
        TrainingPlanService service;
        const auto plan = service.createPlan(newPlan(TrainingFrequencyType::daily));
        for (const auto &date : completed)
            service.upsertSession(sessionOn(plan.id, date, TrainingSessionStatus::completed));
        for (const auto &date : partial)
            service.upsertSession(sessionOn(plan.id, date, TrainingSessionStatus::partial));
        for (const auto &date : skipped)
            service.upsertSession(sessionOn(plan.id, date, TrainingSessionStatus::skipped));
        const auto stats = service.getStats(plan.id);
        QCOMPARE(stats.currentStreak, current);
        QCOMPARE(stats.longestStreak, longest);
        // The stats carry the plan exactly as createPlan returned it.
        QCOMPARE(stats.plan, plan);
    }

    void skippedSessionCountsForNothing()
    {
        TrainingPlanService service;
        const auto plan = service.createPlan(newPlan(TrainingFrequencyType::monthly));
        // Today is 2024-04-17 by default, so the skipped session falls in the current month and
        // still adds nothing.
        service.upsertSession(sessionOn(plan.id, iso(QDate(2024, 4, 17)), TrainingSessionStatus::skipped));
        const auto stats = service.getStats(plan.id);
        QCOMPARE(stats.doneCount, 0);
        QCOMPARE(stats.currentStreak, 0);
        QCOMPARE(stats.longestStreak, 0);
    }

    void statsOfDeletedAndMissingPlans()
    {
        TrainingPlanService service;
        const auto plan = service.createPlan(newPlan(TrainingFrequencyType::daily));
        service.upsertSession(sessionOn(plan.id, QStringLiteral("2024-04-17")));
        // Deletion is soft: the plan keeps its row, and the flag and deletedAt are set from the
        // clock.
        service.deletePlan(plan.id);
        const auto stats = service.getStats(plan.id);
        QVERIFY(stats.plan.isDeleted);
        QCOMPARE(stats.plan.deletedAt, std::optional<qint64>(m_now));
        // A deleted plan still yields stats, and today's session gives a streak of 1.
        QCOMPARE(stats.currentStreak, 1);

        try {
            service.getStats(999);
            QFAIL("a missing plan has no statistics");
        } catch (const TrainingPlanNotFoundError &error) {
            // For an unknown id the service throws TrainingPlanNotFoundError, whose UTF-8 message
            // ends with the id.
            QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("训练计划不存在: 999"));
        }
    }

    void loadPlanStatsLeavesOutBrokenPlans()
    {
        TrainingPlanService service;
        // Each creation is 1 ms apart, so by creation time the order from newest is sound, broken,
        // odd.
        const auto odd = service.createPlan(newPlan(TrainingFrequencyType::daily, 1, QStringLiteral("odd dates")));
        m_now += 1;
        const auto broken = service.createPlan(newPlan(TrainingFrequencyType::daily, 1, QStringLiteral("broken")));
        m_now += 1;
        const auto sound = service.createPlan(newPlan(TrainingFrequencyType::daily, 1, QStringLiteral("sound")));
        // This date is not in ISO form, so this plan's stats read it as no done day rather than
        // failing.
        service.upsertSession(sessionOn(odd.id, QStringLiteral("17/04/2024")));
        service.upsertSession(sessionOn(sound.id, QStringLiteral("2024-04-17")));
        // A session row that cannot be read at all.
        DatabaseHelper::database().rawQuery(
            QStringLiteral("INSERT INTO training_sessions (plan_id, session_date, status, created_at, updated_at) "
                           "VALUES (?, '2024-04-17', 'completed', 'not a time', 0)"),
            {broken.id});
        QVERIFY_THROWS_EXCEPTION(std::exception, service.getStats(broken.id));

        // loadPlanStats leaves out plans whose stats throw and keeps the newest-first order:
        // sound, then odd.
        const auto all = service.loadPlanStats();
        QCOMPARE(all.size(), 2);
        QCOMPARE(all.at(0).plan.id, sound.id);
        QCOMPARE(all.at(0).currentStreak, 1);
        QCOMPARE(all.at(1).plan.id, odd.id);
        QCOMPARE(all.at(1).doneCount, 0);
    }

    void sessionDayParsing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("day");
        QTest::newRow("date") << QStringLiteral("2024-02-29") << QDate(2024, 2, 29);
        QTest::newRow("with-time") << QStringLiteral("2024-02-29T23:10:05.123") << QDate(2024, 2, 29);
        QTest::newRow("with-space-and-offset") << QStringLiteral("2024-02-29 01:00+08:00") << QDate(2024, 2, 29);
        QTest::newRow("not-a-leap-day") << QStringLiteral("2023-02-29") << QDate();
        QTest::newRow("short-month") << QStringLiteral("2024-2-9") << QDate();
        QTest::newRow("trailing-text") << QStringLiteral("2024-02-09 morning") << QDate();
        QTest::newRow("chinese") << QStringLiteral("2024年2月9日") << QDate();
    }

    void sessionDayParsing()
    {
        QFETCH(QString, text);
        QFETCH(QDate, day);
        // sessionDay is static. It accepts a valid yyyy-MM-dd, optionally followed by a time after
        // T or a space, with an optional offset. Any other trailing text is rejected.
        const auto parsed = TrainingPlanService::sessionDay(text);
        // value_or maps an empty result to an invalid QDate, so rows expecting QDate() pass only
        // when parsing gives no date.
        QCOMPARE(parsed.value_or(QDate()), day);
    }
};

// Runs the fixture without a GUI application. The moc include is needed because the Q_OBJECT class
// is defined in this .cpp.
QTEST_GUILESS_MAIN(TestTrainingPlanService)
#include "tst_training_plan_service.moc"
