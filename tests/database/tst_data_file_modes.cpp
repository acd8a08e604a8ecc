#include "database/app_database.h"
#include "database/database_helper.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace tarnu;

namespace {

// The permission bits, or -1 when there is nothing at the path.
int modeOf(const QString &path)
{
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

void makeWithMode(const QString &path, int mode)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);
}

QString modes(const QStringList &paths)
{
    QStringList shown;
    for (const QString &path : paths)
        shown.append(QStringLiteral("%1 %2").arg(QFileInfo(path).fileName()).arg(modeOf(path), 4, 8, QLatin1Char('0')));
    return shown.join(QStringLiteral(", "));
}

} // namespace

// The data folder and the database files are for their owner only: made so, and made
// so again at start where an older version or another umask left them open.
class TestDataFileModes : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    mode_t m_umask = 0;

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // The usual desktop umask: files 0644 and folders 0755 unless the app says otherwise.
        m_umask = ::umask(022);
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("share"))));
    }
    void cleanupTestCase()
    {
        DatabaseHelper::close();
        ::umask(m_umask);
    }
    void cleanup() { DatabaseHelper::setDatabasesDirectory(QString()); }

    void newFilesAreOwnerOnly_data()
    {
        QTest::addColumn<bool>("defaultLocation");
        QTest::newRow("explicit-folder") << false;
        QTest::newRow("app-data-folder") << true;
    }
    void newFilesAreOwnerOnly()
    {
        QFETCH(bool, defaultLocation);
        QTemporaryDir temp;
        const QString parent = defaultLocation ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                                               : temp.filePath(QStringLiteral("data"));
        QVERIFY(parent.startsWith(defaultLocation ? m_home.path() : temp.path()));
        QVERIFY(!QFileInfo::exists(parent));
        DatabaseHelper::setDatabasesDirectory(defaultLocation ? QString() : parent + QStringLiteral("/databases"));
        const QString folder = DatabaseHelper::databasesDirectory();
        QCOMPARE(folder, parent + QStringLiteral("/databases"));

        AppDatabase &db = DatabaseHelper::database();
        db.rawQuery(QStringLiteral("SELECT COUNT(*) FROM ai_messages")); // the WAL and shared memory are open
        const QString path = DatabaseHelper::databasePath();
        QVERIFY(QFileInfo::exists(path + QStringLiteral("-wal")));
        QVERIFY(QFileInfo::exists(path + QStringLiteral("-shm")));
        QCOMPARE(modeOf(parent), 0700);
        QCOMPARE(modeOf(folder), 0700);
        for (const QString &file : {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")})
            QVERIFY2(modeOf(file) == 0600, qPrintable(modes({file})));
        DatabaseHelper::close();
    }

    // A database an older version left 0644 in a 0755 folder (with its WAL, shared
    // memory and key file) is closed to others when the app opens it.
    void openFilesAreFixedAtStart_data()
    {
        QTest::addColumn<bool>("defaultLocation");
        QTest::newRow("explicit-folder") << false;
        QTest::newRow("app-data-folder") << true;
    }
    void openFilesAreFixedAtStart()
    {
        QFETCH(bool, defaultLocation);
        QTemporaryDir temp;
        DatabaseHelper::setDatabasesDirectory(defaultLocation ? QString()
                                                              : temp.filePath(QStringLiteral("data/databases")));
        const QString folder = DatabaseHelper::databasesDirectory();
        const QString parent = QFileInfo(folder).absolutePath();
        const QString path = DatabaseHelper::databasePath();
        DatabaseHelper::database().execute(QStringLiteral("DELETE FROM ai_messages"));
        DatabaseHelper::close();

        const QStringList files{path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm"),
                                QDir(folder).filePath(QStringLiteral("ai_install.key"))};
        for (const QString &file : files) {
            if (!QFileInfo::exists(file))
                makeWithMode(file, 0644);
            QCOMPARE(::chmod(QFile::encodeName(file).constData(), 0644), 0);
        }
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
        QCOMPARE(::chmod(QFile::encodeName(parent).constData(), 0755), 0);

        DatabaseHelper::database().rawQuery(QStringLiteral("SELECT COUNT(*) FROM ai_messages"));
        QCOMPARE(modeOf(folder), 0700);
        QCOMPARE(modeOf(parent), defaultLocation ? 0700 : 0755); // a folder the app was given is not its own
        for (const QString &file : files)
            QVERIFY2(modeOf(file) == 0600, qPrintable(modes(files)));
        DatabaseHelper::close();
        if (defaultLocation)
            QDir(parent).removeRecursively();
    }

    // The app keeps its data in <data home>/<organisation>/<application>: the
    // organisation's folder is the app's own too, whether this start makes it or an
    // earlier one left it open. The data home itself is not the app's.
    void organisationFolderIsOwnerOnly_data()
    {
        QTest::addColumn<bool>("leftOpen");
        QTest::newRow("made-now") << false;
        QTest::newRow("left-open-earlier") << true;
    }
    void organisationFolderIsOwnerOnly()
    {
        QFETCH(bool, leftOpen);
        const QString share = m_home.filePath(QStringLiteral("share"));
        QVERIFY(QDir().mkpath(share));
        QCOMPARE(::chmod(QFile::encodeName(share).constData(), 0755), 0);
        const QString organisation = QDir(share).filePath(QStringLiteral("Tarnu"));
        QCoreApplication::setOrganizationName(QStringLiteral("Tarnu"));
        const auto restore = qScopeGuard([&] {
            DatabaseHelper::close();
            QCoreApplication::setOrganizationName(QString());
            QDir(organisation).removeRecursively();
        });
        const QString appData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QCOMPARE(QFileInfo(appData).absolutePath(), organisation);
        if (leftOpen) {
            QVERIFY(QDir().mkpath(appData));
            for (const QString &folder : {organisation, appData})
                QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
        }

        DatabaseHelper::database().rawQuery(QStringLiteral("SELECT COUNT(*) FROM ai_messages"));
        QCOMPARE(modeOf(share), 0755);
        QCOMPARE(modeOf(organisation), 0700);
        QCOMPARE(modeOf(appData), 0700);
    }
};

QTEST_GUILESS_MAIN(TestDataFileModes)
#include "tst_data_file_modes.moc"
