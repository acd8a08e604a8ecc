#include "app/app_composition.h"
#include "app/pages/notes/note_edit_page_model.h"
#include "app/shell/app_shell_controller.h"
#include "app/startup/quit_request.h"
#include "core/clock.h"
#include "database/dao/note_dao.h"
#include "database/database_helper.h"
#include "database/database_schema.h"
#include "database/recycle_bin.h"
#include "database/sqlite_connection.h"
#include "infrastructure/platform/quit_signals.h"
#include "support/app_process.h"
#include "support/temp_database.h"
#include "window_support/window_test_support.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QQuickStyle>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>

#include <sqlite3.h>
#include <sys/wait.h>

using namespace tarnu;

namespace {

using test::AppProcess;
constexpr int startTimeoutMs = test::appStartTimeoutMs;

// The real program with a home and data folders of its own.
AppProcess startApp(const QString &home)
{
    return AppProcess({{QStringLiteral("HOME"), home},
                       {QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data")},
                       {QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config")},
                       {QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache")},
                       {QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run")}});
}

// A home for one start: the runtime folder the single-copy lock needs, owner-only.
std::unique_ptr<QTemporaryDir> newHome()
{
    auto home = std::make_unique<QTemporaryDir>();
    const QString runtime = home->filePath(QStringLiteral("run"));
    if (!home->isValid() || !QDir().mkpath(runtime) ||
        !QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return nullptr;
    return home;
}

QString databaseIn(const QTemporaryDir &home)
{
    return home.filePath(QStringLiteral("data/Tarnu/Tarnu/databases/") + DatabaseHelper::fileName);
}

// What a user who copies the database file alone gets: the file, without the -wal and
// -shm beside it, opened in a folder of its own.
class CopiedAlone
{
public:
    explicit CopiedAlone(const QString &database)
    {
        m_path = m_dir.filePath(DatabaseHelper::fileName);
        m_bytes = QFileInfo(database).size();
        if (QFile::copy(database, m_path))
            m_connection.open(m_path);
    }

    bool isOpen() const { return m_connection.isOpen(); }
    qint64 bytes() const { return m_bytes; }
    QVariant value(const QString &sql) { return m_connection.run(sql).value(0).values().value(0); }
    QStringList tables()
    {
        QStringList names;
        for (const auto &row : m_connection.run(QStringLiteral(
                 "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name")))
            names.append(row.values().value(0).toString());
        return names;
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
    qint64 m_bytes = 0;
    SqliteConnection m_connection;
};

// The tables a new database gets, from a file made here the way the app makes its own.
QStringList schemaTables()
{
    QTemporaryDir dir;
    auto connection = openAppDatabase(dir.filePath(DatabaseHelper::fileName));
    QStringList names;
    for (const auto &row : connection->run(QStringLiteral(
             "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name")))
        names.append(row.values().value(0).toString());
    return names;
}

const QString openedLine = QStringLiteral("[DatabaseHelper] Opened ");

// A database written and closed here, whole before the app starts: one note the app's
// opening purges from the recycle bin, one it keeps.
void seedNotes(const QString &database)
{
    QVERIFY(QDir().mkpath(QFileInfo(database).absolutePath()));
    auto seed = openAppDatabase(database);
    const qint64 now = Clock::nowMs();
    const qint64 longAgo = RecycleBin::cutoff(now) - 24LL * 3600 * 1000;
    seed->run(QStringLiteral("INSERT INTO note_records (title, created_at, updated_at, is_deleted, deleted_at) "
                             "VALUES ('expired', ?, ?, 1, ?), ('kept', ?, ?, 0, NULL)"),
              {longAgo, longAgo, longAgo, now, now});
}

// What the app wrote (the purge) is in the database file alone, and the file is whole.
void verifyNotesInTheFileAlone(const QString &database)
{
    QVERIFY(!QFile::exists(database + QStringLiteral("-wal")));
    CopiedAlone copy(database);
    QVERIFY(copy.isOpen());
    QCOMPARE(copy.value(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    QCOMPARE(copy.value(QStringLiteral("SELECT count(*) FROM note_records WHERE title = 'expired'")).toInt(), 0);
    QCOMPARE(copy.value(QStringLiteral("SELECT count(*) FROM note_records WHERE title = 'kept'")).toInt(), 1);
}

// Ended by itself, with the status main() returned, not by a signal.
void verifyNormalExit(AppProcess &app)
{
    QVERIFY2(app.process().exitStatus() == QProcess::NormalExit,
             qPrintable(QStringLiteral("ended by signal %1\n%2").arg(app.process().exitCode()).arg(app.output())));
    QCOMPARE(app.process().exitCode(), 0);
}

// Another program holding the database in a read transaction (a backup tool, an sqlite3
// shell in the middle of a query), through SQLite itself. Its read started before the
// app wrote anything, so nothing the app writes can be copied into the file meanwhile.
// Its own close leaves the log as it is, as a program killed while reading would.
class OtherReader
{
public:
    explicit OtherReader(const QString &database)
    {
        if (sqlite3_open_v2(database.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            return;
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        m_reading =
            sqlite3_exec(m_db, "BEGIN; SELECT count(*) FROM note_records;", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~OtherReader() { release(); }
    OtherReader(const OtherReader &) = delete;
    OtherReader &operator=(const OtherReader &) = delete;

    bool reading() const { return m_reading; }
    void release()
    {
        if (!m_db)
            return;
        sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(m_db);
        m_db = nullptr;
        m_reading = false;
    }

private:
    sqlite3 *m_db = nullptr;
    bool m_reading = false;
};

// Whether the child process has ended, without reaping it (that is QProcess's part).
bool hasEnded(pid_t pid)
{
    siginfo_t info{};
    if (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return true; // reaped already
    return info.si_pid == pid;
}

// Opens the note's editor in the window and types `text` into it, held from autosave;
// the editor's model, or null.
NoteEditPageModel *openNoteTyping(test::AppWindow &w, qint64 noteId, const QString &text)
{
    w.composition().shell()->selectTab(3);
    QQuickItem *stack = nullptr;
    if (!QTest::qWaitFor([&] { return (stack = test::findStack(w.window()->contentItem(), 3)) != nullptr; }))
        return nullptr;
    const QVariantMap properties{{QStringLiteral("noteId"), noteId}};
    QMetaObject::invokeMethod(stack, "pushPage", Q_ARG(QVariant, QStringLiteral("qrc:/Tarnu/App/NoteEditPage.qml")),
                              Q_ARG(QVariant, properties));
    if (!QTest::qWaitFor([&] { return !stack->property("busy").toBool() && stack->property("depth").toInt() == 2; }))
        return nullptr;
    auto *page = stack->property("currentItem").value<QQuickItem *>();
    auto *model = qobject_cast<NoteEditPageModel *>(page->property("model").value<QObject *>());
    if (!model)
        return nullptr;
    model->setAutosaveTimer(std::make_unique<test::HeldAutosave>());
    if (!QTest::qWaitFor([&] { return model->property("loaded").toBool(); }))
        return nullptr;
    model->enterEditMode();
    auto *editor = page->property("editor").value<QQuickItem *>();
    if (!QTest::qWaitFor([&] { return editor->hasActiveFocus(); }))
        return nullptr;
    for (const QChar key : text)
        QTest::keyClick(w.window(), key.toLatin1());
    if (!QTest::qWaitFor([&] { return model->changed(); }))
        return nullptr;
    return model;
}

// The wait the exit checkpoint logged when another connection held it up, or -1.
int loggedCheckpointWaitMs(const QString &output)
{
    static const QRegularExpression line(QStringLiteral(
        R"(\[DatabaseHelper\] Another program has .* open: .* \(the checkpoint gave up after (\d+) ms\))"));
    const auto match = line.match(output);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

} // namespace

class TestAppExit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Basic")); }

    // A log-out (SIGTERM), Ctrl+C (SIGINT) or a closed terminal (SIGHUP) ends the app the
    // way its window's close button does, and what the app wrote is in the database file
    // alone: here the recycle-bin purge of the opening.
    void quitSignalEndsLikeClosingTheWindow_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<QString>("name");
        QTest::newRow("SIGTERM") << SIGTERM << QStringLiteral("SIGTERM");
        QTest::newRow("SIGINT") << SIGINT << QStringLiteral("SIGINT");
        QTest::newRow("SIGHUP") << SIGHUP << QStringLiteral("SIGHUP");
    }
    void quitSignalEndsLikeClosingTheWindow()
    {
        QFETCH(int, signalNumber);
        QFETCH(QString, name);
        const auto home = newHome();
        QVERIFY(home);
        const QString database = databaseIn(*home);
        seedNotes(database);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!QFile::exists(database + QStringLiteral("-wal")));

        AppProcess app = startApp(home->path());
        QTRY_VERIFY_WITH_TIMEOUT(app.logged(openedLine) || app.ended(), startTimeoutMs);
        QVERIFY2(app.running(), qPrintable(app.output()));
        QCOMPARE(::kill(app.process().processId(), signalNumber), 0);
        QTRY_VERIFY_WITH_TIMEOUT(app.ended(), startTimeoutMs);

        // The status of a closed window: main() returns what the event loop gave.
        verifyNormalExit(app);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(app.logged(QStringLiteral("[QuitSignals] %1 received").arg(name)), qPrintable(app.output()));
        // The window was closed, not torn down: its close remembered its place.
        QVERIFY(QFile::exists(home->filePath(QStringLiteral("config/Tarnu/Tarnu/window.ini"))));
        verifyNotesInTheFileAlone(database);
    }

    // Ctrl+C pressed twice (or held down), or a session manager that repeats its SIGTERM:
    // the signals after the first, wherever the quit has got to (closing the window,
    // closing the database, tearing down the application, destroying statics), leave the
    // quit underway to end as it would have, with its status and the whole file. The gap
    // between the two signals is what is tested; each gap runs a few times, the quit's
    // pace varying. A gap of 0 repeats the signal every millisecond until the process has
    // ended, so one lands in every step of the quit.
    void repeatedQuitSignalIsStillANormalQuit_data()
    {
        QTest::addColumn<int>("gapMs");
        for (const int gap : {5, 10, 20, 35, 50, 80, 120}) {
            for (int run = 1; run <= 3; ++run)
                QTest::addRow("%d ms, run %d", gap, run) << gap;
        }
        for (int run = 1; run <= 3; ++run)
            QTest::addRow("every ms until the end, run %d", run) << 0;
    }
    void repeatedQuitSignalIsStillANormalQuit()
    {
        QFETCH(int, gapMs);
        const auto home = newHome();
        QVERIFY(home);
        const QString database = databaseIn(*home);
        seedNotes(database);
        if (QTest::currentTestFailed())
            return;

        AppProcess app = startApp(home->path());
        QTRY_VERIFY_WITH_TIMEOUT(app.logged(openedLine) || app.ended(), startTimeoutMs);
        QVERIFY2(app.running(), qPrintable(app.output()));
        const pid_t pid = pid_t(app.process().processId());
        QCOMPARE(::kill(pid, SIGTERM), 0);
        if (gapMs > 0) {
            QThread::msleep(gapMs);
            // A quit quicker than the gap has ended (and may be reaped) already.
            const int sent = ::kill(pid, SIGTERM);
            QVERIFY2(sent == 0 || errno == ESRCH, std::strerror(errno));
        } else {
            QDeadlineTimer deadline(startTimeoutMs);
            while (!hasEnded(pid) && !deadline.hasExpired()) {
                QThread::msleep(1);
                if (::kill(pid, SIGTERM) != 0)
                    break;
            }
        }
        QTRY_VERIFY_WITH_TIMEOUT(app.ended(), startTimeoutMs);

        verifyNormalExit(app);
        if (QTest::currentTestFailed())
            return;
        verifyNotesInTheFileAlone(database);
    }

    // A fresh profile: after the quit the database file alone is the whole database the
    // session made (schema and seeded rows), and no log is left beside it.
    void quitOnAFreshProfileLeavesTheFileWhole()
    {
        const auto home = newHome();
        QVERIFY(home);
        const QString database = databaseIn(*home);
        AppProcess app = startApp(home->path());
        QTRY_VERIFY_WITH_TIMEOUT(app.logged(openedLine) || app.ended(), startTimeoutMs);
        QVERIFY2(app.running(), qPrintable(app.output()));
        QCOMPARE(::kill(app.process().processId(), SIGTERM), 0);
        QTRY_VERIFY_WITH_TIMEOUT(app.ended(), startTimeoutMs);
        QVERIFY2(app.process().exitStatus() == QProcess::NormalExit,
                 qPrintable(QStringLiteral("ended by signal %1").arg(app.process().exitCode())));
        QCOMPARE(app.process().exitCode(), 0);

        QVERIFY(!QFile::exists(database + QStringLiteral("-wal")));
        CopiedAlone copy(database);
        QVERIFY(copy.isOpen());
        QCOMPARE(copy.value(QStringLiteral("PRAGMA user_version")).toInt(), DatabaseSchema::version);
        QCOMPARE(copy.tables(), schemaTables());
        QCOMPARE(copy.value(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    }

    // Text typed into a note and not yet autosaved is saved when a quit signal comes, as
    // when the window is closed.
    void quitSignalSavesTheNoteBeingTyped()
    {
        test::TempDatabase temp;
        const NoteRecord note = NoteDao::createNote(QStringLiteral("购物"), std::nullopt);
        QuitSignals quitSignals;
        QVERIFY(quitSignals.isActive());
        {
            test::AppWindow w;
            QVERIFY(w.open({}));
            closeWindowOnQuitSignals(quitSignals, w.window());
            NoteEditPageModel *model = openNoteTyping(w, note.id, QStringLiteral("milk"));
            QVERIFY(model);
            QCOMPARE(NoteDao::getNote(note.id)->content, QString());

            QCOMPARE(::raise(SIGTERM), 0);
            QTRY_VERIFY(!w.window()->isVisible());
            QCOMPARE(NoteDao::getNote(note.id)->content, QStringLiteral("milk"));
        }
    }

    // A note whose save fails keeps the window open and asks what to do. Quit signals
    // repeated meanwhile close nothing and ask nothing twice: the one question stays, and
    // the typed text with it. Once the save can succeed, the next signal quits with the
    // note saved.
    void repeatedQuitSignalWhileASaveFailsAsksOnce()
    {
        test::TempDatabase temp;
        const NoteRecord note = NoteDao::createNote(QStringLiteral("购物"), std::nullopt);
        QuitSignals quitSignals;
        QVERIFY(quitSignals.isActive());
        QSignalSpy requests(&quitSignals, &QuitSignals::quitRequested);
        {
            test::AppWindow w;
            QVERIFY(w.open({}));
            closeWindowOnQuitSignals(quitSignals, w.window());
            NoteEditPageModel *model = openNoteTyping(w, note.id, QStringLiteral("milk"));
            QVERIFY(model);
            DatabaseHelper::database().execute(
                QStringLiteral("CREATE TRIGGER refuse_notes BEFORE UPDATE ON note_records BEGIN SELECT RAISE(ABORT, "
                               "'disk full'); END"));

            QQuickItem *content = w.window()->contentItem();
            QCOMPARE(::raise(SIGTERM), 0);
            QTRY_COMPARE(requests.count(), 1);
            QTRY_VERIFY(test::findNamed(content, QStringLiteral("choice_save")));
            int expected = 1;
            for (const int again : {SIGTERM, SIGINT, SIGTERM}) {
                ++expected;
                QCOMPARE(::raise(again), 0);
                QTRY_COMPARE(requests.count(), expected);
                QVERIFY(test::settled(w.window(), w.composition()));
                QList<QQuickItem *> questions;
                test::collectShown(content, QStringLiteral("choice_save"), questions);
                QCOMPARE(questions.size(), 1);
                QVERIFY(w.window()->isVisible());
                QVERIFY(model->changed());
            }
            QCOMPARE(NoteDao::getNote(note.id)->content, QString());

            DatabaseHelper::database().execute(QStringLiteral("DROP TRIGGER refuse_notes"));
            QCOMPARE(::raise(SIGTERM), 0);
            QTRY_VERIFY(!w.window()->isVisible());
            QCOMPARE(NoteDao::getNote(note.id)->content, QStringLiteral("milk"));
        }
    }

    // Another program reading the database when the app quits (a backup tool, an sqlite3
    // shell in a query): the quit does not wait for it. The log stays beside the file,
    // which alone lacks what the app wrote, as README says; the next start reads the log,
    // and its quit folds everything into the file.
    void quitWhileAnotherProgramReadsDoesNotWaitForIt()
    {
        const auto home = newHome();
        QVERIFY(home);
        const QString database = databaseIn(*home);
        seedNotes(database);
        if (QTest::currentTestFailed())
            return;
        OtherReader other(database);
        QVERIFY(other.reading());
        {
            AppProcess app = startApp(home->path());
            QTRY_VERIFY_WITH_TIMEOUT(app.logged(openedLine) || app.ended(), startTimeoutMs);
            QVERIFY2(app.running(), qPrintable(app.output()));
            QElapsedTimer quitting;
            quitting.start();
            QCOMPARE(::kill(app.process().processId(), SIGTERM), 0);
            QTRY_VERIFY_WITH_TIMEOUT(app.ended(), startTimeoutMs);
            const qint64 quitMs = quitting.elapsed();
            verifyNormalExit(app);
            if (QTest::currentTestFailed())
                return;
            // What the exit checkpoint waited for the other reader, from its own log: the
            // process's whole quit time depends on the machine's load, this does not.
            const int waited = loggedCheckpointWaitMs(app.output());
            qInfo("The quit ended %lld ms after SIGTERM; the exit checkpoint gave up after %d ms", quitMs, waited);
            QVERIFY2(waited >= 0, qPrintable(app.output()));
            QVERIFY2(waited < SqliteConnection::busyTimeoutMs,
                     qPrintable(QStringLiteral("the exit checkpoint waited %1 ms").arg(waited)));
        }
        QVERIFY(QFile::exists(database + QStringLiteral("-wal")));
        {
            CopiedAlone copy(database);
            QVERIFY(copy.isOpen());
            QCOMPARE(copy.value(QStringLiteral("SELECT count(*) FROM note_records WHERE title = 'expired'")).toInt(),
                     1);
        }
        other.release();
        QVERIFY(QFileInfo(database + QStringLiteral("-wal")).size() > 0);

        AppProcess next = startApp(home->path());
        QTRY_VERIFY_WITH_TIMEOUT(next.logged(openedLine) || next.ended(), startTimeoutMs);
        QVERIFY2(next.running(), qPrintable(next.output()));
        QCOMPARE(::kill(next.process().processId(), SIGTERM), 0);
        QTRY_VERIFY_WITH_TIMEOUT(next.ended(), startTimeoutMs);
        verifyNormalExit(next);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(loggedCheckpointWaitMs(next.output()), -1);
        verifyNotesInTheFileAlone(database);
    }
};

QTEST_MAIN(TestAppExit)
#include "tst_app_exit.moc"
