/*
 * Tests DisplayPrefsService, whose load reads preferences once per process. It caches the font
 * size ("small" or "large", anything else standard). For each notify switch set to exactly "1" or
 * "true", it inserts a month-end or year-end reminder unless a matching one exists, then writes
 * "0" back. init and cleanup call resetForTests so each test starts as a fresh process. Other
 * tests break the database directory, preference writes or reminder rows to show what load and
 * saveFontSize keep and log when they fail.
 */
#include "core/clock.h"
#include "database/dao/preferences_dao.h"
#include "database/dao/reminder_dao.h"
#include "domain/display/display_prefs_service.h"
#include "support/temp_database.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <optional>

using namespace tarnu;
using tarnu::test::TempDatabase;

namespace {

// Reads the raw stored value, so a test can see exactly what load or saveFontSize wrote.
std::optional<QString> stored(const QString &key)
{
    return PreferencesDao::getString(key);
}

// Every later write to `preferences` fails, while reads keep working.
void blockPreferenceWrites(AppDatabase &db)
{
    // The trigger aborts INSERT statements only. The tests that use it expect
    // PreferencesDao::setString to fail under it while reads still succeed.
    db.execute(QStringLiteral("CREATE TRIGGER block_preferences BEFORE INSERT ON preferences "
                              "BEGIN SELECT RAISE(ABORT, 'preferences are read-only'); END"));
}

} // namespace

class TestDisplayPrefsService : public QObject
{
    Q_OBJECT

private slots:
    void init() { DisplayPrefsService::resetForTests(); }
    void cleanup() { DisplayPrefsService::resetForTests(); }

    // Only the exact lowercase names "large" and "small" give those levels. A missing value, an
    // unknown one or a different letter case gives standard.
    void storedFontSize_data()
    {
        QTest::addColumn<std::optional<QString>>("value");
        QTest::addColumn<FontSizeLevel>("expected");

        QTest::newRow("absent") << std::optional<QString>() << FontSizeLevel::standard;
        QTest::newRow("large") << std::optional<QString>(QStringLiteral("large")) << FontSizeLevel::large;
        QTest::newRow("small") << std::optional<QString>(QStringLiteral("small")) << FontSizeLevel::small;
        QTest::newRow("not-a-level") << std::optional<QString>(QStringLiteral("huge")) << FontSizeLevel::standard;
        QTest::newRow("case-counts") << std::optional<QString>(QStringLiteral("Large")) << FontSizeLevel::standard;
    }

    void storedFontSize()
    {
        QFETCH(std::optional<QString>, value);
        QFETCH(FontSizeLevel, expected);

        TempDatabase temp;
        if (value)
            PreferencesDao::setString(QStringLiteral("ui.font_size"), *value);
        // Before load runs, the cached level is standard whatever is stored.
        QCOMPARE(DisplayPrefsService::fontSizeCached(), FontSizeLevel::standard);
        DisplayPrefsService::load();
        QCOMPARE(DisplayPrefsService::fontSizeCached(), expected);
        // A font preference on its own adds no reminders.
        QVERIFY(ReminderDao::getAll().isEmpty());
    }

    // The second load is ignored: the level stays large, and the month-end switch set between the
    // two loads creates no reminder.
    void loadRunsOncePerProcess()
    {
        TempDatabase temp;
        PreferencesDao::setString(QStringLiteral("ui.font_size"), QStringLiteral("large"));
        DisplayPrefsService::load();
        PreferencesDao::setString(QStringLiteral("ui.font_size"), QStringLiteral("small"));
        PreferencesDao::setString(QStringLiteral("notify.month_end"), QStringLiteral("1"));
        DisplayPrefsService::load();
        QCOMPARE(DisplayPrefsService::fontSizeCached(), FontSizeLevel::large);
        QVERIFY(ReminderDao::getAll().isEmpty());
    }

    void monthEndSwitchBecomesAReminderOnce()
    {
        TempDatabase temp;
        PreferencesDao::setString(QStringLiteral("notify.month_end"), QStringLiteral("true"));
        {
            // The clock is fixed at 1000 while load runs, so that value appears as the reminder's
            // createdAt.
            ScopedClock clock(1'000);
            DisplayPrefsService::load();
        }
        const QList<Reminder> reminders = ReminderDao::getAll();
        QCOMPARE(reminders.size(), 1);
        const Reminder &monthEnd = reminders.first();
        QCOMPARE(monthEnd.repeatMode, ReminderRepeatMode::monthly);
        QCOMPARE(monthEnd.monthlyIsLast, std::optional<bool>(true));
        QCOMPARE(monthEnd.hour, 8);
        QCOMPARE(monthEnd.minute, 0);
        QVERIFY(monthEnd.enabled);
        QCOMPARE(monthEnd.createdAt, 1'000);
        // The switch is turned off once converted, and a switch that was never stored is not
        // written.
        QCOMPARE(stored(QStringLiteral("notify.month_end")), std::optional<QString>(QStringLiteral("0")));
        QVERIFY(!stored(QStringLiteral("notify.year_end")));

        // The next process start finds the switch off and inserts nothing.
        DisplayPrefsService::resetForTests();
        DisplayPrefsService::load();
        QCOMPARE(ReminderDao::getAll().size(), 1);
    }

    void switchWithAnExistingReminderKeepsItsValue_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("monthly");

        QTest::newRow("month-end") << QStringLiteral("notify.month_end") << true;
        QTest::newRow("year-end") << QStringLiteral("notify.year_end") << false;
    }

    // When a matching reminder already exists, no second one is added and the switch is left at
    // "1", on this load and later ones.
    void switchWithAnExistingReminderKeepsItsValue()
    {
        QFETCH(QString, key);
        QFETCH(bool, monthly);

        TempDatabase temp;
        ReminderDao::insert(monthly ? Reminder::defaultMonthEnd() : Reminder::defaultYearEnd());
        PreferencesDao::setString(key, QStringLiteral("1"));
        DisplayPrefsService::load();
        QCOMPARE(ReminderDao::getAll().size(), 1);
        QCOMPARE(stored(key), std::optional<QString>(QStringLiteral("1")));

        // Later loads find the reminder and change nothing either.
        DisplayPrefsService::resetForTests();
        DisplayPrefsService::load();
        QCOMPARE(ReminderDao::getAll().size(), 1);
    }

    // Neither stored reminder matches: one is for the 15th, the other is monthly with the last-day
    // flag off. Each switch therefore adds its own reminder, 2 + 2 = 4.
    void otherRemindersDoNotCount()
    {
        TempDatabase temp;
        Reminder fifteenth = Reminder::defaultMonthEnd();
        fifteenth.monthlyIsLast = false;
        fifteenth.monthlyDay = 15;
        ReminderDao::insert(fifteenth);
        Reminder yearlyLast = Reminder::defaultYearEnd();
        yearlyLast.repeatMode = ReminderRepeatMode::monthly; // last-of-year flag on a monthly reminder
        yearlyLast.monthlyIsLast = false;
        ReminderDao::insert(yearlyLast);
        PreferencesDao::setString(QStringLiteral("notify.month_end"), QStringLiteral("1"));
        PreferencesDao::setString(QStringLiteral("notify.year_end"), QStringLiteral("1"));
        DisplayPrefsService::load();
        QCOMPARE(ReminderDao::getAll().size(), 4);
    }

    void bothSwitchesOnInsertMonthEndFirst()
    {
        TempDatabase temp;
        PreferencesDao::setString(QStringLiteral("notify.month_end"), QStringLiteral("1"));
        PreferencesDao::setString(QStringLiteral("notify.year_end"), QStringLiteral("true"));
        DisplayPrefsService::load();

        QList<Reminder> reminders = ReminderDao::getAll();
        QCOMPARE(reminders.size(), 2);
        // ids show insertion order, so sorting by id puts the month-end reminder first if it was
        // inserted first.
        std::sort(reminders.begin(), reminders.end(),
                  [](const Reminder &a, const Reminder &b) { return *a.id < *b.id; });
        QCOMPARE(reminders.at(0).repeatMode, ReminderRepeatMode::monthly);
        QCOMPARE(reminders.at(0).monthlyIsLast, std::optional<bool>(true));
        QCOMPARE(reminders.at(1).repeatMode, ReminderRepeatMode::yearly);
        QCOMPARE(reminders.at(1).yearlyIsLast, std::optional<bool>(true));
        QCOMPARE(stored(QStringLiteral("notify.month_end")), std::optional<QString>(QStringLiteral("0")));
        QCOMPARE(stored(QStringLiteral("notify.year_end")), std::optional<QString>(QStringLiteral("0")));
    }

    // Only "1" and "true" turn a switch on; other values add nothing and are left as stored.
    void switchValuesOtherThanOneOrTrueAreOff_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("yes") << QStringLiteral("yes");
        QTest::newRow("upper-case-true") << QStringLiteral("TRUE");
        QTest::newRow("zero") << QStringLiteral("0");
        QTest::newRow("empty") << QString();
    }

    void switchValuesOtherThanOneOrTrueAreOff()
    {
        QFETCH(QString, value);
        TempDatabase temp;
        PreferencesDao::setString(QStringLiteral("notify.year_end"), value);
        DisplayPrefsService::load();
        QVERIFY(ReminderDao::getAll().isEmpty());
        QCOMPARE(stored(QStringLiteral("notify.year_end")), std::optional<QString>(value));
    }

    // A plain file sits where the databases directory should go, so the database cannot open and
    // load fails.
    void failedLoadFallsBackToStandardAndIsNotRetried()
    {
        TempDatabase temp;
        PreferencesDao::setString(QStringLiteral("ui.font_size"), QStringLiteral("large"));
        // A file where the databases folder should be: the database cannot open.
        const QString blocked = temp.directory() + QStringLiteral("/blocked");
        QFile file(blocked);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        DatabaseHelper::setDatabasesDirectory(blocked);

        // Each expected warning must appear, or QTest fails the test.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^\\[PreferencesDao.getStrings\\] Failed")));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^\\[DisplayPrefsService\\] Failed to load: ")));
        DisplayPrefsService::load();
        QCOMPARE(DisplayPrefsService::fontSizeCached(), FontSizeLevel::standard);

        DatabaseHelper::setDatabasesDirectory(temp.directory());
        // A failed load still counts as the one load for this process, so restoring the directory
        // changes nothing.
        DisplayPrefsService::load(); // not tried again in this process
        QCOMPARE(DisplayPrefsService::fontSizeCached(), FontSizeLevel::standard);
    }

    // Writing "0" after the first reminder fails. This shows the stored level is still cached and
    // the inserted reminder stays.
    void failedConversionKeepsTheStoredLevelAndEarlierReminders()
    {
        TempDatabase temp;
        PreferencesDao::setString(QStringLiteral("ui.font_size"), QStringLiteral("large"));
        PreferencesDao::setString(QStringLiteral("notify.month_end"), QStringLiteral("1"));
        PreferencesDao::setString(QStringLiteral("notify.year_end"), QStringLiteral("1"));
        blockPreferenceWrites(temp.db());

        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^\\[PreferencesDao.setString\\] Failed")));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^\\[DisplayPrefsService\\] Failed to load: ")));
        DisplayPrefsService::load();
        // The month-end reminder was inserted before writing "0" failed; the year-end
        // one was never reached.
        const QList<Reminder> reminders = ReminderDao::getAll();
        QCOMPARE(reminders.size(), 1);
        QCOMPARE(reminders.first().repeatMode, ReminderRepeatMode::monthly);
        QCOMPARE(stored(QStringLiteral("notify.month_end")), std::optional<QString>(QStringLiteral("1")));
        QCOMPARE(DisplayPrefsService::fontSizeCached(), FontSizeLevel::large);

        // Next start: the month-end reminder exists, so only the year-end one is added.
        temp.db().execute(QStringLiteral("DROP TRIGGER block_preferences"));
        DisplayPrefsService::resetForTests();
        DisplayPrefsService::load();
        // The month-end reminder is found, so only the year-end one is added. The month-end switch
        // stays "1", as with any existing reminder.
        QCOMPARE(ReminderDao::getAll().size(), 2);
        QCOMPARE(stored(QStringLiteral("notify.month_end")), std::optional<QString>(QStringLiteral("1")));
        QCOMPARE(stored(QStringLiteral("notify.year_end")), std::optional<QString>(QStringLiteral("0")));
    }

    // 'eight' in the hour column makes ReminderDao::getAll fail. The level read before that
    // failure is kept.
    void unreadableRemindersKeepTheStoredLevel()
    {
        TempDatabase temp;
        PreferencesDao::setString(QStringLiteral("ui.font_size"), QStringLiteral("small"));
        temp.db().execute(QStringLiteral("INSERT INTO reminders (repeat_mode, hour, minute, enabled, created_at, "
                                         "updated_at) VALUES ('monthly', 'eight', 0, 1, 0, 0)"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[ReminderDao.getAll\\] Failed")));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^\\[DisplayPrefsService\\] Failed to load: ")));
        DisplayPrefsService::load();
        QCOMPARE(DisplayPrefsService::fontSizeCached(), FontSizeLevel::small);
    }

    // Saving updates both the cache and the stored value, and a later load reads the saved level.
    void saveFontSize()
    {
        TempDatabase temp;
        DisplayPrefsService::saveFontSize(FontSizeLevel::large);
        QCOMPARE(DisplayPrefsService::fontSizeCached(), FontSizeLevel::large);
        QCOMPARE(stored(QStringLiteral("ui.font_size")), std::optional<QString>(QStringLiteral("large")));
        DisplayPrefsService::saveFontSize(FontSizeLevel::small);
        QCOMPARE(stored(QStringLiteral("ui.font_size")), std::optional<QString>(QStringLiteral("small")));

        DisplayPrefsService::resetForTests();
        DisplayPrefsService::load();
        QCOMPARE(DisplayPrefsService::fontSizeCached(), FontSizeLevel::small);
    }

    // A failed save still changes the cached level. A repeat load in the same process does not
    // replace it, but the next start reads the old stored value.
    void failedSaveKeepsTheNewLevelForThisProcess()
    {
        TempDatabase temp;
        PreferencesDao::setString(QStringLiteral("ui.font_size"), QStringLiteral("small"));
        DisplayPrefsService::load();
        blockPreferenceWrites(temp.db());

        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^\\[PreferencesDao.setString\\] Failed")));
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression(QStringLiteral("^\\[DisplayPrefsService\\] Failed to save font size: ")));
        DisplayPrefsService::saveFontSize(FontSizeLevel::large);
        QCOMPARE(DisplayPrefsService::fontSizeCached(), FontSizeLevel::large);
        DisplayPrefsService::load();
        QCOMPARE(DisplayPrefsService::fontSizeCached(), FontSizeLevel::large);

        // The next process start reads the old stored level.
        DisplayPrefsService::resetForTests();
        DisplayPrefsService::load();
        QCOMPARE(DisplayPrefsService::fontSizeCached(), FontSizeLevel::small);
    }
};

QTEST_GUILESS_MAIN(TestDisplayPrefsService)
#include "tst_display_prefs_service.moc"
