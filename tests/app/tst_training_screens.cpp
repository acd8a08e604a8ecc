/*
 * Checks the training screens' logic: TrainingLook's month grid, percent, color, target-minute and
 * icon rules, the plan list's card figures, pinning and deletion, the plan editor, the check-in
 * sheet and the calendar page. Tests that touch data open a test::TempDatabase, pin time with
 * ScopedClock, make plans and sessions through TrainingPlanService via the helpers below, and then
 * open a page model and read its properties and roles. openList and openCalendar wait for the
 * first load to end, so the checks after them read loaded figures. Several tests break the
 * database on purpose, by renaming a table or adding a failing trigger, to check the failure
 * paths.
 */
#include "app/pages/training/training_look.h"
#include "app/pages/training/training_plan_edit_page_model.h"
#include "app/pages/training/training_plan_list_page_model.h"
#include "app/pages/training/training_session_page_model.h"
#include "core/clock.h"
#include "core/error_reporting.h"
#include "support/temp_database.h"
#include "ui/controls/icon_font.h"

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QSignalSpy>
#include <QTest>

using namespace tarnu;

namespace {

qint64 at(const QDate &day, int hour = 12, int minute = 0)
{
    // Milliseconds since the epoch for that day and time in local time; noon by default, well away
    // from the day's edges.
    return QDateTime(day, QTime(hour, minute)).toMSecsSinceEpoch();
}

TrainingPlan makePlan(const QString &name, TrainingFrequencyType type = TrainingFrequencyType::daily, qint64 count = 1)
{
    // Made through the service, so the plan gets its id and its creation time from the current
    // clock.
    TrainingPlanService service;
    NewTrainingPlan plan;
    plan.name = name;
    plan.trainingType = TrainingPlan::defaultTrainingType;
    plan.frequencyType = type;
    plan.frequencyCount = count;
    return service.createPlan(plan);
}

void checkIn(qint64 planId, const QDate &day, TrainingSessionStatus status = TrainingSessionStatus::completed,
             std::optional<qint64> rating = std::nullopt)
{
    TrainingSession session;
    session.planId = planId;
    // Stored by day as yyyy-MM-dd, the same form as the calendar cells' iso key.
    session.sessionDate = day.toString(QStringLiteral("yyyy-MM-dd"));
    session.status = status;
    session.rating = rating;
    // The session's creation time is noon of its own day, not the test clock.
    session.createdAt = at(day);
    TrainingPlanService().upsertSession(session);
}

std::unique_ptr<TrainingPlanListPageModel> openList()
{
    // The list page model starts loading when constructed; the wait's result is dropped, so after
    // 2 s the screen is handed back even if still loading.
    auto screen = std::make_unique<TrainingPlanListPageModel>();
    (void)QTest::qWaitFor([&] { return !screen->loading(); }, 2000);
    return screen;
}

std::unique_ptr<TrainingSessionPageModel> openCalendar(const TrainingPlan &plan)
{
    auto screen = std::make_unique<TrainingSessionPageModel>();
    // The plan goes in as a QVariant, the way the page receives it; start begins the load the wait
    // below watches.
    screen->start(QVariant::fromValue(plan));
    (void)QTest::qWaitFor([&] { return !screen->loading(); }, 2000);
    return screen;
}

QVariant role(const QAbstractItemModel *model, int row, int role)
{
    return model->index(row, 0).data(role);
}

QStringList namesOf(const QAbstractItemModel *model)
{
    QStringList names;
    for (int row = 0; row < model->rowCount(); ++row)
        names << role(model, row, TrainingPlanListModel::NameRole).toString();
    return names;
}

QVariantMap cellOf(const TrainingSessionPageModel &screen, const QDate &day)
{
    for (const QVariant &cell : screen.cells()) {
        const QVariantMap map = cell.toMap();
        // Cells are matched by their iso key; a day outside the grid gives an empty map, whose
        // values then read as empty.
        if (map.value(QStringLiteral("iso")) == day.toString(QStringLiteral("yyyy-MM-dd")))
            return map;
    }
    return {};
}

} // namespace

class TestTrainingScreens : public QObject
{
    Q_OBJECT

private slots:
    void gridShapes_data()
    {
        QTest::addColumn<QDate>("month");
        QTest::addColumn<int>("blanks");
        QTest::addColumn<int>("days");
        QTest::addColumn<int>("rows");
        // Weeks start on Monday: a month starting on a Monday has no blanks, one starting on a
        // Sunday six. Rows are the cells rounded up to whole weeks: 6 blanks plus 31 days is 37
        // cells, so 6 rows; 3 plus 29 is 32, so 5 rows; 0 plus 28 is exactly 4.
        QTest::newRow("a Monday start") << QDate(2024, 1, 1) << 0 << 31 << 5;
        QTest::newRow("February of a common year") << QDate(2021, 2, 1) << 0 << 28 << 4;
        QTest::newRow("31 days from a Sunday") << QDate(2026, 3, 1) << 6 << 31 << 6;
        QTest::newRow("leap February from a Thursday") << QDate(2024, 2, 1) << 3 << 29 << 5;
    }
    void gridShapes()
    {
        QFETCH(QDate, month);
        QFETCH(int, blanks);
        QFETCH(int, days);
        QFETCH(int, rows);
        const auto shape = TrainingLook::monthShape(month.year(), month.month());
        QCOMPARE(shape.leadingBlanks, blanks);
        QCOMPARE(shape.days, days);
        QCOMPARE(shape.rows, rows);

        // The calendar on that month's last day: its cells, blanks first and last.
        test::TempDatabase database;
        // The clock sits on the month's last day so the calendar opens on that month.
        ScopedClock clock(at(month.addMonths(1).addDays(-1)));
        auto screen = openCalendar(makePlan(QStringLiteral("跑步")));
        const QVariantList cells = screen->cells();
        // The cell list holds the blanks too and fills the rows exactly.
        QCOMPARE(cells.size(), rows * 7);
        for (int i = 0; i < cells.size(); ++i) {
            const int day = cells.at(i).toMap().value(QStringLiteral("day")).toInt();
            // Blank cells, before the first day and after the last, carry day 0; the others count
            // from 1.
            QCOMPARE(day, i < blanks || i >= blanks + days ? 0 : i - blanks + 1);
        }
        QCOMPARE(screen->daysInMonth(), days);
    }

    void percentages_data()
    {
        QTest::addColumn<qint64>("done");
        QTest::addColumn<qint64>("target");
        QTest::addColumn<QString>("card");     // done limited to the target
        QTest::addColumn<QString>("calendar"); // done over the days
        // Rounding is half up: 1 of 8 is 12.5 and shows 13%, 2 of 3 is 66.7 and shows 67%. The two
        // only differ above the target: 4 of 3 is 100% on the card and 133% on the calendar.
        QTest::newRow("1 of 8") << qint64(1) << qint64(8) << "13%"
                                << "13%";
        QTest::newRow("2 of 3") << qint64(2) << qint64(3) << "67%"
                                << "67%";
        QTest::newRow("1 of 3") << qint64(1) << qint64(3) << "33%"
                                << "33%";
        QTest::newRow("8 of 31") << qint64(8) << qint64(31) << "26%"
                                 << "26%";
        QTest::newRow("15 of 30") << qint64(15) << qint64(30) << "50%"
                                  << "50%";
        QTest::newRow("4 of 3") << qint64(4) << qint64(3) << "100%"
                                << "133%";
        // A zero target shows 0%. The huge rows expect no overflow: 1 of the largest qint64 rounds
        // to 0%, and half of it to 50%.
        QTest::newRow("target 0") << qint64(5) << qint64(0) << "0%"
                                  << "0%";
        QTest::newRow("huge imported target") << qint64(1) << std::numeric_limits<qint64>::max() << "0%"
                                              << "0%";
        QTest::newRow("huge both") << std::numeric_limits<qint64>::max() / 2 << std::numeric_limits<qint64>::max()
                                   << "50%"
                                   << "50%";
    }
    void percentages()
    {
        QFETCH(qint64, done);
        QFETCH(qint64, target);
        QFETCH(QString, card);
        QFETCH(QString, calendar);
        QCOMPARE(TrainingPlanListModel::percentText(done, target), card);
        QCOMPARE(QString::number(TrainingLook::percent(done, target)) + QLatin1Char('%'), calendar);
    }

    void colorRule_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<quint32>("argb");
        const quint32 fallback = TrainingLook::fallbackColor;
        // Accepted forms: # with six hex digits of either case, made opaque; 0x or 0X taken as the
        // whole ARGB value, so 0X1a has alpha 0; plain decimal; and # with eight digits taken as
        // they are. A leading zero does not mean octal, so 010 is ten.
        QTest::newRow("stored form") << "#E85D75" << quint32(0xFFE85D75);
        QTest::newRow("lower case") << "#4a90d9" << quint32(0xFF4A90D9);
        // Refused forms, giving the fallback: non-hex digits, empty text, a leading space, more
        // than 64 bits, a sign, and a second #.
        QTest::newRow("not hexadecimal") << "#GG0000" << fallback;
        QTest::newRow("empty") << "" << fallback;
        QTest::newRow("blank before") << " #E85D75" << fallback;
        QTest::newRow("alpha given") << "0x80112233" << quint32(0x80112233);
        QTest::newRow("upper X") << "0X1a" << quint32(0x0000001A);
        QTest::newRow("decimal") << "4294967295" << quint32(0xFFFFFFFF);
        QTest::newRow("leading zero is decimal") << "010" << quint32(0x0000000A);
        QTest::newRow("eight digits keep the low bits") << "#4A90D9FF" << quint32(0x4A90D9FF);
        QTest::newRow("past 64 bits") << "#FFFFFFFFFFFFFFFF" << fallback;
        QTest::newRow("signed") << "-1" << fallback;
        QTest::newRow("second hash stays") << "#12#456" << fallback;
    }
    void colorRule()
    {
        QFETCH(QString, text);
        QFETCH(quint32, argb);
        QCOMPARE(TrainingLook::colorOf(text).rgba(), argb);
    }

    void targetMinutes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("minutes"); // 0 for none
        // Whole numbers only, with spaces around and a plus sign allowed; fractions, letters,
        // empty text, negatives, zero and values past qint64 give none, while the largest qint64
        // is kept.
        QTest::newRow("plain") << "45" << qint64(45);
        QTest::newRow("spaces") << " 45 " << qint64(45);
        QTest::newRow("plus sign") << "+30" << qint64(30);
        QTest::newRow("fraction") << "4.5" << qint64(0);
        QTest::newRow("letters") << "abc" << qint64(0);
        QTest::newRow("empty") << "" << qint64(0);
        QTest::newRow("negative") << "-5" << qint64(0);
        QTest::newRow("zero") << "0" << qint64(0);
        QTest::newRow("past 64 bits") << "99999999999999999999" << qint64(0);
        QTest::newRow("largest") << "9223372036854775807" << std::numeric_limits<qint64>::max();
    }
    void targetMinutes()
    {
        QFETCH(QString, text);
        QFETCH(qint64, minutes);
        // None reads as 0 here, so a row's expected 0 means no target.
        QCOMPARE(TrainingLook::parseTargetMinutes(text).value_or(0), minutes);

        // The editor stores exactly that, also over a target the plan had.
        test::TempDatabase database;
        TrainingPlanService service;
        NewTrainingPlan plan;
        plan.name = QStringLiteral("跑步");
        // The plan starts with a 20-minute target, so each row checks that save replaces it with
        // the parsed value or takes it away.
        plan.targetDuration = 20;
        const auto stored = service.createPlan(plan);
        TrainingPlanEditPageModel editor;
        editor.start(QVariant::fromValue(stored));
        // The editor offers the stored target as text.
        QCOMPARE(editor.initialTarget(), QStringLiteral("20"));
        QSignalSpy saved(&editor, &TrainingPlanEditPageModel::saved);
        // The arguments are the name, the target text and an empty note.
        editor.save(QStringLiteral("跑步"), text, QString());
        QCOMPARE(saved.count(), 1);
        // value_or(0) makes a removed target and a stored 0 compare alike.
        QCOMPARE(service.getPlan(stored.id)->targetDuration.value_or(0), minutes);
    }

    // Every glyph the savings and training screens draw is in the installed font (a
    // name it lacks would show as its letters).
    void iconsAreInTheFont()
    {
        // Glyph names the screens use directly; the loop below adds every name in TrainingLook's
        // icon table.
        QStringList names{QStringLiteral("add"),
                          QStringLiteral("add_circle_outline"),
                          QStringLiteral("calendar_today"),
                          QStringLiteral("chevron_left"),
                          QStringLiteral("chevron_right"),
                          QStringLiteral("close"),
                          QStringLiteral("delete"),
                          QStringLiteral("delete_outline"),
                          QStringLiteral("edit"),
                          QStringLiteral("flag"),
                          QStringLiteral("notes"),
                          QStringLiteral("payments"),
                          QStringLiteral("push_pin"),
                          QStringLiteral("receipt_long"),
                          QStringLiteral("remove"),
                          QStringLiteral("remove_circle_outline"),
                          QStringLiteral("savings"),
                          QStringLiteral("star"),
                          QStringLiteral("star_border")};
        for (const QVariant &icon : TrainingLook::icons())
            names << icon.toMap().value(QStringLiteral("name")).toString();
        for (const QString &name : names)
            QVERIFY2(IconFont::hasGlyph(name), qPrintable(name));
    }

    void iconTable()
    {
        // Twelve icons to choose from; a name in the table maps to itself, while an unknown or
        // empty name maps to fitness_center.
        QCOMPARE(TrainingLook::icons().size(), 12);
        QCOMPARE(TrainingLook::iconOf(QStringLiteral("music_note")), QStringLiteral("music_note"));
        QCOMPARE(TrainingLook::iconOf(QStringLiteral("rocket")), QStringLiteral("fitness_center"));
        QCOMPARE(TrainingLook::iconOf(QString()), QStringLiteral("fitness_center"));
    }

    // The card figures against a pinned clock (Thursday 2026-04-16; April has 30 days).
    void cardFigures()
    {
        test::TempDatabase database;
        const QDate today(2026, 4, 16);
        qint64 now = at(today);
        // Each clock read returns one millisecond more, which orders the plans by creation and
        // gives them all 2026-04-16.
        ScopedClock clock([&] { return now++; }); // each plan a little newer
        const auto daily = makePlan(QStringLiteral("每日"));
        // Daily plan: twelve completed and three partial days this month, then five skipped days
        // and one completed day in March.
        for (int d = 1; d <= 12; ++d)
            checkIn(daily.id, QDate(2026, 4, d));
        for (int d = 13; d <= 15; ++d)
            checkIn(daily.id, QDate(2026, 4, d), TrainingSessionStatus::partial);
        for (int d = 20; d <= 24; ++d)
            checkIn(daily.id, QDate(2026, 3, d), TrainingSessionStatus::skipped);
        checkIn(daily.id, QDate(2026, 3, 31)); // last month
        const auto weekly = makePlan(QStringLiteral("每周"), TrainingFrequencyType::weekly, 3);
        // Weekly plan: Monday to Thursday of this week, plus Sunday the 12th, which belongs to the
        // week before.
        for (int d = 13; d <= 16; ++d)
            checkIn(weekly.id, QDate(2026, 4, d));
        checkIn(weekly.id, QDate(2026, 4, 12)); // the Sunday before
        const auto streak = makePlan(QStringLiteral("连续"), TrainingFrequencyType::monthly, 8);
        // Monthly plan of 8 with today, yesterday and three days ago: the gap on the 14th stops
        // the streak at 2.
        checkIn(streak.id, today);
        checkIn(streak.id, today.addDays(-1));
        checkIn(streak.id, today.addDays(-3));
        const auto broken = makePlan(QStringLiteral("中断"));
        // Nothing today, so this plan's streak is 0 although yesterday and the day before are
        // done.
        checkIn(broken.id, today.addDays(-1));
        checkIn(broken.id, today.addDays(-2));
        // A weekly plan with a zero target and no sessions.
        const auto none = makePlan(QStringLiteral("无目标"), TrainingFrequencyType::weekly, 0);

        auto screen = openList();
        auto *plans = screen->plans();
        // The tester checks the model's structural rules for as long as it lives, through the
        // reads below.
        QAbstractItemModelTester tester(plans, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Newest first.
        QCOMPARE(namesOf(plans), (QStringList{QStringLiteral("无目标"), QStringLiteral("中断"), QStringLiteral("连续"),
                                              QStringLiteral("每周"), QStringLiteral("每日")}));
        using M = TrainingPlanListModel;
        // Partial days count as done and March does not: 12 plus 3 is 15 of April's 30 days, which
        // is 50%.
        QCOMPARE(role(plans, 4, M::PillTextRole).toString(), QStringLiteral("15/30"));
        QCOMPARE(role(plans, 4, M::PercentTextRole).toString(), QStringLiteral("50%"));
        // Compared exactly, trailing space included.
        QCOMPARE(role(plans, 4, M::SubtitleRole).toString(), QStringLiteral("每天 "));
        // Four done days this week against a target of 3: the pill shows 4/3 while percent and
        // ratio stop at 100% and 1.0.
        QCOMPARE(role(plans, 3, M::PillTextRole).toString(), QStringLiteral("4/3"));
        QCOMPARE(role(plans, 3, M::PercentTextRole).toString(), QStringLiteral("100%"));
        QCOMPARE(role(plans, 3, M::RatioRole).toDouble(), 1.0);
        QCOMPARE(role(plans, 3, M::StreakRole).toLongLong(), 5); // the Sunday counts for the streak
        // Three done days this month against 8.
        QCOMPARE(role(plans, 2, M::PillTextRole).toString(), QStringLiteral("3/8"));
        QCOMPARE(role(plans, 2, M::StreakRole).toLongLong(), 2);
        QCOMPARE(role(plans, 1, M::StreakRole).toLongLong(), 0);
        // A zero target gives 0/0, 0% and a ratio of 0.
        QCOMPARE(role(plans, 0, M::PillTextRole).toString(), QStringLiteral("0/0"));
        QCOMPARE(role(plans, 0, M::PercentTextRole).toString(), QStringLiteral("0%"));
        QCOMPARE(role(plans, 0, M::RatioRole).toDouble(), 0.0);
        // The creation date comes from the pinned clock.
        QCOMPARE(role(plans, 0, M::CreatedTextRole).toString(), QStringLiteral("2026-04-16"));
        // The key is a fixed prefix joined to the plan id.
        QCOMPARE(role(plans, 0, M::KeyRole).toString(), QStringLiteral("training_plan_%1").arg(none.id));
        // A plan made without a color or icon reads the default color and fitness_center.
        QCOMPARE(role(plans, 0, M::ColorRole).value<QColor>().rgba(), 0xFF4A90D9);
        QCOMPARE(role(plans, 0, M::IconRole).toString(), QStringLiteral("fitness_center"));
    }

    // The list reads every plan's done dates in one statement; its figures are those
    // of getStats plan by plan, odd rows included.
    void listFiguresMatchPlanByPlanStatistics()
    {
        test::TempDatabase database;
        const QDate today(2026, 4, 13); // a Monday
        qint64 now = at(today);
        ScopedClock clock([&] { return now++; });
        const auto daily = makePlan(QStringLiteral("每日"));
        const auto weekly = makePlan(QStringLiteral("每周"), TrainingFrequencyType::weekly, 3);
        const auto monthly = makePlan(QStringLiteral("每月"), TrainingFrequencyType::monthly, 4);
        const auto unreadable = makePlan(QStringLiteral("坏行"));
        // Each of the three plans gets today, the Sunday of last week, a skipped Saturday, a
        // partial Friday and a day in March, so week and month edges fall differently for each
        // frequency.
        for (const auto &plan : {daily, weekly, monthly}) {
            checkIn(plan.id, today);
            checkIn(plan.id, today.addDays(-1)); // Sunday
            checkIn(plan.id, today.addDays(-2), TrainingSessionStatus::skipped);
            checkIn(plan.id, today.addDays(-3), TrainingSessionStatus::partial);
            checkIn(plan.id, QDate(2026, 3, 31));
        }
        // Rows go straight into the table so they can hold values the service would not write; the
        // text pieces are pasted into the SQL as given.
        auto raw = [](qint64 planId, const char *date, const char *status, const char *createdAt) {
            DatabaseHelper::database().rawQuery(
                QStringLiteral("INSERT INTO training_sessions (plan_id, session_date, status, created_at, updated_at) "
                               "VALUES (?, '%1', %2, %3, 0)")
                    .arg(QLatin1String(date), QLatin1String(status), QLatin1String(createdAt)),
                {planId});
        };
        raw(daily.id, "2026-04-02", "''", "0");               // an empty status reads as completed
        raw(daily.id, "2026-04-03", "'Skipped'", "0");        // not exactly "skipped": completed
        raw(weekly.id, "2026-04-14T08:00", "'partial'", "0"); // a time of day is dropped
        raw(monthly.id, "17/04/2026", "'completed'", "0");    // not a date: counts nowhere
        // A session whose creation time is not a number; the checks below expect its whole plan to
        // be left out of the combined load.
        raw(unreadable.id, "2026-04-12", "'completed'", "'not a time'");

        TrainingPlanService service;
        const auto all = service.loadPlanStats();
        // Four plans but three sets of figures: the plan with the unreadable session is missing.
        QCOMPARE(all.size(), 3);
        for (const auto &stats : all)
            QCOMPARE(stats, service.getStats(stats.plan.id));
        QVERIFY(std::none_of(all.cbegin(), all.cend(),
                             [&](const TrainingPlanStats &s) { return s.plan.id == unreadable.id; }));
    }

    // A screen that never loaded (or a month that could not be read) shows the error
    // state, and its retry loads it.
    void loadFailureOffersRetry()
    {
        test::TempDatabase database;
        ScopedClock clock(at(QDate(2026, 4, 16)));
        const auto plan = makePlan(QStringLiteral("跑步"));
        checkIn(plan.id, QDate(2026, 4, 15));
        auto &db = DatabaseHelper::database();
        // With the plans table renamed the list's load fails; renaming it back lets the retry find
        // it.
        db.execute(QStringLiteral("ALTER TABLE training_plans RENAME TO moved_plans"));
        auto list = std::make_unique<TrainingPlanListPageModel>();
        // The load started on construction ends failed, and loading is cleared with it.
        QTRY_VERIFY(list->loadFailed());
        QVERIFY(!list->loading());
        db.execute(QStringLiteral("ALTER TABLE moved_plans RENAME TO training_plans"));
        // Checked straight after load returns, with no wait, so the rows are there by then.
        list->load();
        QVERIFY(!list->loadFailed());
        QVERIFY(!list->loading());
        QCOMPARE(list->plans()->rowCount(), 1);

        // The same for the calendar with the sessions table moved; its retry is loadSessions,
        // after which the one check-in on the 15th counts.
        db.execute(QStringLiteral("ALTER TABLE training_sessions RENAME TO moved_sessions"));
        auto calendar = std::make_unique<TrainingSessionPageModel>();
        calendar->start(QVariant::fromValue(plan));
        QTRY_VERIFY(calendar->loadFailed());
        QVERIFY(!calendar->loading());
        db.execute(QStringLiteral("ALTER TABLE moved_sessions RENAME TO training_sessions"));
        calendar->loadSessions();
        QVERIFY(!calendar->loadFailed());
        QCOMPARE(calendar->doneCount(), 1);
    }

    void listPinsAndDeletes()
    {
        test::TempDatabase database;
        qint64 now = at(QDate(2026, 4, 16));
        ScopedClock clock([&] { return now; });
        const auto a = makePlan(QStringLiteral("A"));
        // A second between plans gives each its own creation time, C newest.
        now += 1000;
        const auto b = makePlan(QStringLiteral("B"));
        now += 1000;
        const auto c = makePlan(QStringLiteral("C"));
        auto screen = openList();
        auto *plans = screen->plans();
        QAbstractItemModelTester tester(plans, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy resets(plans, &QAbstractItemModel::modelReset);
        QCOMPARE(namesOf(plans), (QStringList{QStringLiteral("C"), QStringLiteral("B"), QStringLiteral("A")}));

        // The second argument is the pin state before the tap: false pins and answers with the
        // pinned toast key, and a pinned plan goes to the top.
        QCOMPARE(screen->togglePin(a.id, false), QStringLiteral("toastPlanPinned"));
        QCOMPARE(namesOf(plans), (QStringList{QStringLiteral("A"), QStringLiteral("C"), QStringLiteral("B")}));
        QVERIFY(role(plans, 0, TrainingPlanListModel::PinnedRole).toBool());
        // Unpinned, it goes back among the others by its creation time.
        QCOMPARE(screen->togglePin(a.id, true), QStringLiteral("toastPlanUnpinned"));
        QCOMPARE(namesOf(plans), (QStringList{QStringLiteral("C"), QStringLiteral("B"), QStringLiteral("A")}));

        // Another screen's change shows at the next load.
        TrainingPlanService elsewhere;
        // A rename through another service object shows once load runs.
        elsewhere.updatePlan(b.copyWith({.name = QStringLiteral("B2")}));
        screen->load();
        QCOMPARE(namesOf(plans), (QStringList{QStringLiteral("C"), QStringLiteral("B2"), QStringLiteral("A")}));

        // Deleting takes the row away at once and marks the plan deleted, so getPlan still finds
        // it.
        screen->deletePlan(c.id);
        QCOMPARE(namesOf(plans), (QStringList{QStringLiteral("B2"), QStringLiteral("A")}));
        QVERIFY(elsewhere.getPlan(c.id)->isDeleted);
        screen->deletePlan(b.id);
        screen->deletePlan(a.id);
        // After the last delete the screen reports empty, and no step in this test reset the
        // model.
        QVERIFY(screen->empty());
        QCOMPARE(resets.count(), 0);
    }

    void editor()
    {
        test::TempDatabase database;
        ScopedClock clock(at(QDate(2026, 4, 16)));
        TrainingPlanEditPageModel creator;
        creator.start(QVariant());
        QVERIFY(!creator.editing());
        QCOMPARE(creator.iconName(), QStringLiteral("fitness_center"));
        QCOMPARE(creator.colorText(), QStringLiteral("#4A90D9"));
        QSignalSpy messages(&creator, &TrainingPlanEditPageModel::message);
        QSignalSpy saved(&creator, &TrainingPlanEditPageModel::saved);
        // A name of spaces only is refused with one message, and saving is not left on.
        creator.save(QStringLiteral("   "), QStringLiteral("30"), QString());
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.first().first().toString(), QStringLiteral("请输入计划名称"));
        QVERIFY(!creator.saving());

        // The stepper: 1..30, reset by every segment tap.
        creator.selectFrequency(1);
        // At 1 the stepper cannot go lower and decrement keeps 1; forty increments stop at 30.
        QVERIFY(!creator.canDecrement());
        creator.decrement();
        QCOMPARE(creator.count(), 1);
        for (int i = 0; i < 40; ++i)
            creator.increment();
        QCOMPARE(creator.count(), 30);
        QVERIFY(!creator.canIncrement());
        creator.selectFrequency(1);
        QCOMPARE(creator.count(), 1);
        // Two steps from 1 give the 3 stored below.
        creator.increment();
        creator.increment();
        creator.setIconName(QStringLiteral("piano"));
        creator.setColorText(QStringLiteral("#E85D75"));
        QCOMPARE(creator.color().rgba(), 0xFFE85D75);
        // Name and note are trimmed, 45 becomes the target, and segment 1 was weekly.
        creator.save(QStringLiteral("  钢琴练习 "), QStringLiteral("45"), QStringLiteral(" 音阶 "));
        QCOMPARE(saved.count(), 1);

        TrainingPlanService service;
        auto plan = service.loadPlans().first();
        QCOMPARE(plan.name, QStringLiteral("钢琴练习"));
        QCOMPARE(toName(plan.frequencyType), QStringLiteral("weekly"));
        QCOMPARE(plan.frequencyCount, 3);
        QCOMPARE(plan.targetDuration, 45);
        QCOMPARE(plan.note, QStringLiteral("音阶"));
        QCOMPARE(plan.icon, QStringLiteral("piano"));
        QCOMPARE(plan.color, QStringLiteral("#E85D75"));
        // A plan made in the editor gets the custom training type.
        QCOMPARE(plan.trainingType, QStringLiteral("custom"));

        // Editing keeps pin, creation time and training type; "每天" stores count 1.
        service.togglePin(plan.id);
        // The training type is changed through the service so the edit below can show that saving
        // keeps it.
        TrainingPlan imported = *service.getPlan(plan.id);
        imported.trainingType = QStringLiteral("strength");
        service.updatePlan(imported);
        plan = *service.getPlan(plan.id);
        TrainingPlanEditPageModel editor;
        editor.start(QVariant::fromValue(plan));
        QVERIFY(editor.editing());
        QCOMPARE(editor.count(), 3);
        QCOMPARE(editor.initialNote(), QStringLiteral("音阶"));
        editor.selectFrequency(0);
        ScopedClock later(at(QDate(2026, 4, 17)));
        // Segment 0 is daily, a negative target clears it and a blank note becomes none; the later
        // clock must not touch createdAt.
        editor.save(QStringLiteral("钢琴"), QStringLiteral("-5"), QStringLiteral("  "));
        const auto edited = *service.getPlan(plan.id);
        QCOMPARE(toName(edited.frequencyType), QStringLiteral("daily"));
        QCOMPARE(edited.frequencyCount, 1);
        QCOMPARE(edited.targetDuration, std::nullopt); // no goal of minus five minutes
        QCOMPARE(edited.note, std::nullopt);
        QVERIFY(edited.isPinned);
        QCOMPARE(edited.createdAt, plan.createdAt);
        QCOMPARE(edited.trainingType, QStringLiteral("strength"));
    }

    void editorFailure()
    {
        test::TempDatabase database;
        // The trigger makes every insert into training_plans fail with the given text, so the save
        // meets a database error.
        DatabaseHelper::database().execute(
            QStringLiteral("CREATE TRIGGER fail_training BEFORE INSERT ON training_plans BEGIN SELECT RAISE(ABORT, "
                           "'disk full'); END"));
        TrainingPlanEditPageModel editor;
        editor.start(QVariant());
        QSignalSpy messages(&editor, &TrainingPlanEditPageModel::message);
        QSignalSpy saved(&editor, &TrainingPlanEditPageModel::saved);
        QSignalSpy saving(&editor, &TrainingPlanEditPageModel::savingChanged);
        // Cleared just before the save so the check below sees only this save's report.
        StartupLog::clear();
        editor.save(QStringLiteral("跑步"), QString(), QString());
        QCOMPARE(saved.count(), 0);
        QCOMPARE(messages.count(), 1);
        // The message is a fixed prefix followed by the database's error text.
        QVERIFY(messages.first().first().toString().startsWith(QStringLiteral("保存失败: ")));
        QVERIFY(messages.first().first().toString().contains(QStringLiteral("disk full")));
        QVERIFY(!editor.saving());
        // savingChanged fires twice, once going on and once going off.
        QCOMPARE(saving.count(), 2);
        QVERIFY(StartupLog::text().contains(QStringLiteral("TrainingPlanEdit.save")));
    }

    void sheetState()
    {
        TrainingSessionSheetModel sheet;
        // With no stored session nothing is chosen, nothing can be confirmed and no details show.
        sheet.start(QVariant());
        QVERIFY(!sheet.hasStored());
        QVERIFY(!sheet.canConfirm());
        QVERIFY(!sheet.showsDetails());
        sheet.tapStatus(QStringLiteral("completed"));
        QVERIFY(sheet.canConfirm());
        QVERIFY(sheet.showsDetails());
        // Before any step the confirmed minutes are invalid; one step from nothing gives 5.
        QVERIFY(!sheet.confirmedMinutes().isValid());
        sheet.increase();
        QCOMPARE(sheet.minutes(), 5);
        sheet.tapStatus(QStringLiteral("completed")); // the selected one: cleared
        QVERIFY(!sheet.canConfirm());

        TrainingSession stored;
        stored.status = TrainingSessionStatus::partial;
        // A stored 3 minutes: one decrease goes to 0, not below, and further decreases stay there;
        // increases then go up in fives.
        stored.duration = 3;
        stored.rating = 4;
        stored.note = QStringLiteral("累");
        sheet.start(QVariant::fromValue(stored));
        QVERIFY(sheet.hasStored());
        QCOMPARE(sheet.status(), QStringLiteral("partial"));
        QCOMPARE(sheet.initialNote(), QStringLiteral("累"));
        QVERIFY(sheet.canDecrease());
        sheet.decrease();
        QCOMPARE(sheet.minutes(), 0);
        QVERIFY(!sheet.canDecrease());
        sheet.decrease();
        QCOMPARE(sheet.minutes(), 0);
        for (const int expected : {5, 10, 15}) {
            sheet.increase();
            QCOMPARE(sheet.minutes(), expected);
        }
        // Ratings outside the scale, 0 and 6, are ignored and the stored 4 stays.
        sheet.setRating(0);
        sheet.setRating(6);
        QCOMPARE(sheet.rating(), 4);
        sheet.setRating(2);
        QCOMPARE(sheet.confirmedMinutes().toLongLong(), 15);
        QCOMPARE(sheet.confirmedRating().toLongLong(), 2);
        // Choosing skipped hides the details and drops minutes and rating from what would be
        // confirmed, whatever was set before.
        sheet.tapStatus(QStringLiteral("skipped"));
        QVERIFY(!sheet.showsDetails());
        QVERIFY(!sheet.confirmedMinutes().isValid());
        QVERIFY(!sheet.confirmedRating().isValid());
    }

    // The sheet's actions as stored sessions.
    void checkInActions()
    {
        test::TempDatabase database;
        const QDate today(2026, 4, 16);
        // The clock is at 20:00 and every read gives the same time until the test moves it.
        qint64 now = at(today, 20);
        ScopedClock clock([&] { return now; });
        const auto plan = makePlan(QStringLiteral("跑步"));
        auto screen = openCalendar(plan);
        TrainingPlanService service;
        const QString iso = QStringLiteral("2026-04-16");
        QCOMPARE(screen->todayIso(), iso);
        // A day with no session shows status none, and sessionOf gives nothing valid.
        QCOMPARE(cellOf(*screen, today).value(QStringLiteral("status")).toString(), QStringLiteral("none"));
        QVERIFY(!screen->sessionOf(iso).isValid());

        // A first check-in goes in as a new row.
        QVERIFY(screen->applyAction(iso, QStringLiteral("completed"), 30, 4, QStringLiteral("轻松")));
        // applyAction returns whether it stored; a stored change sets changed.
        QVERIFY(screen->changed());
        screen->loadSessions();
        auto sessions = service.loadAllSessions(plan.id);
        QCOMPARE(sessions.size(), 1);
        const auto first = sessions.first();
        QVERIFY(first.id > 0);
        QCOMPARE(first.duration, 30);
        QCOMPARE(first.rating, 4);
        QCOMPARE(first.note, QStringLiteral("轻松"));
        // The row's creation time is the clock at the moment of the action.
        QCOMPARE(first.createdAt, now);
        QCOMPARE(cellOf(*screen, today).value(QStringLiteral("status")).toString(), QStringLiteral("completed"));

        // Again: the row keeps its id and creation time; "skipped" drops minutes and rating.
        now += 60000;
        QVERIFY(screen->applyAction(iso, QStringLiteral("skipped"), QVariant(), QVariant(), QString()));
        screen->loadSessions();
        sessions = service.loadAllSessions(plan.id);
        QCOMPARE(sessions.size(), 1);
        QCOMPARE(sessions.first().id, first.id);
        QCOMPARE(sessions.first().createdAt, first.createdAt);
        QCOMPARE(toName(sessions.first().status), QStringLiteral("skipped"));
        QCOMPARE(sessions.first().duration, std::nullopt);
        QCOMPARE(sessions.first().rating, std::nullopt);
        QCOMPARE(sessions.first().note, std::nullopt);

        // The day the sheet was opened for holds even after midnight.
        now = at(today.addDays(1), 0, 5);
        // The action names its day, so with the clock past midnight it still writes the 16th, and
        // no second row appears.
        QVERIFY(screen->applyAction(iso, QStringLiteral("partial"), 10, QVariant(), QString()));
        sessions = service.loadAllSessions(plan.id);
        QCOMPARE(sessions.size(), 1);
        QCOMPARE(sessions.first().sessionDate, iso);
        QCOMPARE(toName(sessions.first().status), QStringLiteral("partial"));

        // Clearing it.
        now = at(today, 21);
        screen->loadSessions();
        // delete takes the row out; the day's cell goes back to none and the screen stays marked
        // changed.
        QVERIFY(screen->applyAction(iso, QStringLiteral("delete"), QVariant(), QVariant(), QString()));
        QVERIFY(service.loadAllSessions(plan.id).isEmpty());
        QCOMPARE(cellOf(*screen, today).value(QStringLiteral("status")).toString(), QStringLiteral("none"));
        QVERIFY(screen->changed());
    }

    void failedCheckIn()
    {
        test::TempDatabase database;
        ScopedClock clock(at(QDate(2026, 4, 16)));
        const auto plan = makePlan(QStringLiteral("跑步"));
        auto screen = openCalendar(plan);
        DatabaseHelper::database().execute(QStringLiteral(
            "CREATE TRIGGER fail_session BEFORE INSERT ON training_sessions BEGIN SELECT RAISE(ABORT, 'disk full'); "
            "END"));
        // With inserts failing the action returns false, leaves changed unset and leaves no
        // session for the day.
        QVERIFY(!screen->applyAction(QStringLiteral("2026-04-16"), QStringLiteral("completed"), 5, 3, QString()));
        QVERIFY(!screen->changed());
        QVERIFY(!screen->sessionOf(QStringLiteral("2026-04-16")).isValid());
    }

    void calendarMonthsAndPastDays()
    {
        test::TempDatabase database;
        const QDate today(2026, 1, 16);
        ScopedClock clock(at(today));
        TrainingPlanService service;
        NewTrainingPlan newPlan;
        newPlan.name = QStringLiteral("阅读");
        newPlan.frequencyType = TrainingFrequencyType::weekly;
        newPlan.frequencyCount = 3;
        newPlan.targetDuration = 30;
        const auto plan = service.createPlan(newPlan);
        for (int d = 1; d <= 8; ++d)
            checkIn(plan.id, QDate(2025, 12, d));
        // A skipped day with an imported rating of 7, and a completed day rated 0.
        checkIn(plan.id, QDate(2025, 12, 9), TrainingSessionStatus::skipped, 7);
        checkIn(plan.id, QDate(2025, 12, 10), TrainingSessionStatus::completed, 0);

        auto screen = openCalendar(plan);
        QCOMPARE(screen->monthTitle(), QStringLiteral("2026年 1月"));
        // Today is in January, so there is no later month to go to.
        QVERIFY(!screen->canGoNext());
        QCOMPARE(screen->frequencyLabel(), QStringLiteral("每周 3 次"));
        QCOMPARE(screen->targetText(), QStringLiteral("30分钟"));
        // A future day opens nothing: tapDay gives an empty string, and its cell has no status and
        // a future flag.
        QCOMPARE(screen->tapDay(QStringLiteral("2026-01-17")), QString()); // a later day
        QCOMPARE(cellOf(*screen, QDate(2026, 1, 17)).value(QStringLiteral("status")).toString(), QString());
        QVERIFY(cellOf(*screen, QDate(2026, 1, 17)).value(QStringLiteral("future")).toBool());
        QVERIFY(cellOf(*screen, today).value(QStringLiteral("today")).toBool());
        // Today answers today, and no past-day card is shown.
        QCOMPARE(screen->tapDay(QStringLiteral("2026-01-16")), QStringLiteral("today"));
        QVERIFY(!screen->pastDayShown());

        screen->previousMonth();
        QCOMPARE(screen->monthTitle(), QStringLiteral("2025年 12月"));
        QVERIFY(screen->canGoNext());
        // December: eight completed days plus the 10th make 9, while the skipped 9th does not
        // count; 9 of 31 days is 29%.
        QCOMPARE(screen->doneCount(), 9);
        QCOMPARE(screen->rateText(), QStringLiteral("29%"));
        // A past day opens the card with its date, status, stars and duration; no duration shows
        // the placeholder.
        QCOMPARE(screen->tapDay(QStringLiteral("2025-12-09")), QStringLiteral("past"));
        QCOMPARE(screen->pastDayTitle(), QStringLiteral("2025年12月9日"));
        QCOMPARE(screen->pastStatus(), QStringLiteral("skipped"));
        QCOMPARE(screen->pastStars(), 5); // an imported 7 draws the scale's five
        QCOMPARE(screen->pastDuration(), QStringLiteral("无"));
        QCOMPARE(screen->tapDay(QStringLiteral("2025-12-10")), QStringLiteral("past"));
        // A rating of 0 draws no stars.
        QCOMPARE(screen->pastStars(), 0);
        // A past day without a session still opens the card, with status none and the placeholder
        // note.
        QCOMPARE(screen->tapDay(QStringLiteral("2025-12-20")), QStringLiteral("past"));
        QCOMPARE(screen->pastStatus(), QStringLiteral("none"));
        QCOMPARE(screen->pastNote(), QStringLiteral("无"));

        // The month title goes back to the current month and keeps the card.
        screen->currentMonth();
        QCOMPARE(screen->monthTitle(), QStringLiteral("2026年 1月"));
        QVERIFY(screen->pastDayShown());
        screen->previousMonth();
        // Going to another month by the arrows closes the card.
        QVERIFY(!screen->pastDayShown());
        screen->nextMonth();
        QCOMPARE(screen->monthTitle(), QStringLiteral("2026年 1月"));
        // nextMonth at the current month stays there.
        screen->nextMonth();
        QCOMPARE(screen->monthTitle(), QStringLiteral("2026年 1月"));

        // Eight of thirty-one for a weekly plan.
        const QDate march(2026, 3, 31);
        // This second ScopedClock moves now to 31 March while the first is still alive.
        ScopedClock inMarch(at(march));
        for (int d = 1; d <= 8; ++d)
            checkIn(plan.id, QDate(2026, 3, d));
        auto marchScreen = openCalendar(plan);
        // This screen opens on March, where 8 of 31 days rounds to 26% even for a weekly plan.
        QCOMPARE(marchScreen->doneCount(), 8);
        QCOMPARE(marchScreen->daysInMonth(), 31);
        QCOMPARE(marchScreen->rateText(), QStringLiteral("26%"));

        // An edited plan reaches the calendar without a changed flag.
        service.updatePlan(plan.copyWith({.name = QStringLiteral("读书"), .clearTargetDuration = true}));
        // reloadPlan picks up the rename and the cleared target.
        marchScreen->reloadPlan();
        QCOMPARE(marchScreen->name(), QStringLiteral("读书"));
        QCOMPARE(marchScreen->targetText(), QStringLiteral("无"));
        QVERIFY(!marchScreen->changed());
    }
};

QTEST_MAIN(TestTrainingScreens)
#include "tst_training_screens.moc"
