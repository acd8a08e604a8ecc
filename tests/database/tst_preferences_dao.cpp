/*
 * Checks PreferencesDao's key-value storage against a fresh temporary database per test slot. It
 * covers reading unset and empty values, replacing a key's row, batch reads through getStrings,
 * and that each failing operation logs a tagged warning and throws DatabaseError. ScopedClock
 * fixes the time stamped into updated_at, and some tests read or damage the preferences table
 * directly.
 */
#include "core/clock.h"
#include "database/dao/preferences_dao.h"
#include "database/database_error.h"
#include "support/temp_database.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace tarnu;

class TestPreferencesDao : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::TempDatabase> m_temp;

    // Reads a key's raw rows with the key bound as a parameter, so tests can count rows and see
    // updated_at, which the DAO does not return.
    SqlRows preferenceRows(const QString &key)
    {
        return m_temp->db().query(QStringLiteral("preferences"),
                                  {.where = QStringLiteral("key = ?"), .whereArgs = {key}});
    }

private slots:
    void init() { m_temp = std::make_unique<test::TempDatabase>(); }
    void cleanup() { m_temp.reset(); }

    // A key with no row reads as nullopt, not as an empty string.
    void unsetKeyReadsAsNone() { QCOMPARE(PreferencesDao::getString(QStringLiteral("ui.locale")), std::nullopt); }

    void writesAndReadsText()
    {
        PreferencesDao::setString(QStringLiteral("ui.locale"), QStringLiteral("简体中文"));
        QCOMPARE(PreferencesDao::getString(QStringLiteral("ui.locale")), std::optional(QStringLiteral("简体中文")));
        // An empty text is a value, not "not set".
        PreferencesDao::setString(QStringLiteral("ui.theme_mode"), QString());
        QCOMPARE(PreferencesDao::getString(QStringLiteral("ui.theme_mode")), std::optional(QString()));
    }

    void secondWriteReplacesTheRow()
    {
        {
            // Each clock lives only inside its block, so each write is stamped with its own time.
            ScopedClock clock(1'000);
            PreferencesDao::setString(QStringLiteral("ui.font_size"), QStringLiteral("small"));
        }
        {
            ScopedClock clock(2'000);
            PreferencesDao::setString(QStringLiteral("ui.font_size"), QStringLiteral("large"));
        }
        const SqlRows rows = preferenceRows(QStringLiteral("ui.font_size"));
        // The second write replaces the first instead of adding a row, and its clock time ends up
        // in updated_at.
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().value(QStringLiteral("value")).toString(), QStringLiteral("large"));
        QCOMPARE(rows.first().value(QStringLiteral("updated_at")).toLongLong(), 2'000);
    }

    void getStringsReturnsOnlyKeysWithRows()
    {
        PreferencesDao::setString(QStringLiteral("accounting.category_order.income"), QStringLiteral("[-1,-2]"));
        const auto values = PreferencesDao::getStrings({QStringLiteral("accounting.category_order.expense"),
                                                        QStringLiteral("accounting.category_order.income"),
                                                        QStringLiteral("notify.month_end")});
        // Keys without rows are left out of the map rather than mapped to empty text.
        QCOMPARE(values.size(), 1);
        QCOMPARE(values.value(QStringLiteral("accounting.category_order.income")), QStringLiteral("[-1,-2]"));
    }

    void getStringsTakesKeysAsValuesNotSql()
    {
        // This key would change a query if pasted into SQL, so it must be matched as plain text.
        const QString tricky = QStringLiteral("a') OR ('1'='1");
        PreferencesDao::setString(tricky, QStringLiteral("x"));
        PreferencesDao::setString(QStringLiteral("other"), QStringLiteral("y"));
        // The duplicated key gives one entry, and "other" must not match.
        const auto values = PreferencesDao::getStrings({tricky, tricky});
        QCOMPARE(values.size(), 1);
        QCOMPARE(values.value(tricky), QStringLiteral("x"));
    }

    void emptyKeyListNeverOpensTheDatabase()
    {
        QTemporaryDir dir;
        QFile blocker(dir.filePath(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // A folder beneath a regular file cannot exist, so no database can open there.
        DatabaseHelper::setDatabasesDirectory(blocker.fileName() + QStringLiteral("/databases"));
        // The opening count stays unchanged only if an empty list returns before touching the
        // database.
        const int openings = DatabaseHelper::openingCount();
        QVERIFY(PreferencesDao::getStrings({}).isEmpty());
        QCOMPARE(DatabaseHelper::openingCount(), openings);

        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^\\[PreferencesDao\\.getStrings\\] Failed: ")));

        // With one key, the same unusable directory leads to an opening attempt that fails, logs
        // and throws, so the empty case above was skipped rather than failing quietly.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, PreferencesDao::getStrings({QStringLiteral("ui.locale")}));
    }

    void failuresAreLoggedAndThrown_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<QString>("tag");
        QTest::newRow("getString") << 0 << QStringLiteral("getString");
        QTest::newRow("getStrings") << 1 << QStringLiteral("getStrings");
        QTest::newRow("setString") << 2 << QStringLiteral("setString");
    }

    void failuresAreLoggedAndThrown()
    {
        QFETCH(int, operation);
        QFETCH(QString, tag);
        // With the table gone, every operation fails; the expected warning names the method and
        // includes the table name carried in the database error.
        m_temp->db().execute(QStringLiteral("DROP TABLE preferences"));
        QTest::ignoreMessage(
            QtWarningMsg,
            QRegularExpression(QStringLiteral("^\\[PreferencesDao\\.%1\\] Failed: .*preferences").arg(tag)));
        const QString key = QStringLiteral("ui.locale");
        switch (operation) {
        case 0:
            QVERIFY_THROWS_EXCEPTION(DatabaseError, PreferencesDao::getString(key));
            break;
        case 1:
            QVERIFY_THROWS_EXCEPTION(DatabaseError, PreferencesDao::getStrings({key}));
            break;
        default:
            QVERIFY_THROWS_EXCEPTION(DatabaseError, PreferencesDao::setString(key, QStringLiteral("x")));
        }
    }
};

QTEST_GUILESS_MAIN(TestPreferencesDao)
#include "tst_preferences_dao.moc"
