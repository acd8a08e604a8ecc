/*
 * Tests single-instance start-up: how a start's request is written as one line and read back, how
 * the local server name follows the data folder, what a claim returns when the folder is free,
 * held by an answering copy, or held by a silent one, how bringWindowForward changes window
 * states, and how the real program behaves when started twice, killed, raced or run on two
 * profiles. The in-process tests build SingleInstance objects directly and run any second claim on
 * a worker thread. The process tests start the program through AppProcess and judge it by its log
 * lines. All tests share one temporary home and a runtime folder that initTestCase puts into
 * XDG_RUNTIME_DIR, which startApp also passes to each program.
 */
#include "app/startup/window_activation.h"
#include "infrastructure/platform/single_instance.h"
#include "support/app_process.h"

#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QLocalServer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

#include <sys/stat.h>

using namespace tarnu;

namespace {

using test::AppProcess;
// Every wait in this file, for a worker thread or for a started program, uses the one start limit
// shared with the other app-process tests.
constexpr int startTimeoutMs = test::appStartTimeoutMs;

// The real program on a data folder of the test's.
AppProcess startApp(const QTemporaryDir &home, const QString &profile, const QStringList &arguments = {})
{
    // Each profile gets its own data and config folders under the test's home, while all share one
    // runtime folder, so two starts on one profile meet on the same lock and server name and
    // starts on two profiles do not.
    return AppProcess({{QStringLiteral("XDG_DATA_HOME"), home.filePath(profile)},
                       {QStringLiteral("XDG_CONFIG_HOME"), home.filePath(profile + QStringLiteral("-config"))},
                       {QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run"))}},
                      arguments);
}

// Fragments of the program's log that the process tests look for: a start that went on as the
// running copy, a start that passed its request on, and the running copy answering a handed-over
// request.
const QString runningLine = QStringLiteral("[SingleInstance] running copy for ");
const QString handedOverLine = QStringLiteral("handed this start over to it");
const QString broughtForwardLine = QStringLiteral("brought the window forward");

// The permission bits, or -1 when there is nothing at the path.
int modeOf(const QString &path)
{
    // Zero-initialised, so no field is left unset if stat fails.
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    // The mask keeps the permission, setuid, setgid and sticky bits and drops the file-type bits,
    // so a folder made with mode 0700 compares equal to 0700.
    return int(info.st_mode & 07777);
}

QString dataFolder(const QTemporaryDir &home, const QString &profile)
{
    // The databases folder inside a profile's data home; the killed-copy test expects the
    // program's instance.lock here and derives the server name from this path.
    return home.filePath(profile + QStringLiteral("/Tarnu/Tarnu/databases"));
}

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        const QString runtime = m_home.filePath(QStringLiteral("run"));
        QVERIFY(QDir().mkpath(runtime));
        // The shared runtime folder is made readable, writable and searchable by its owner only,
        // the mode a user runtime folder has.
        QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // This process and the programs it starts share the runtime folder.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    }

    void requestTravelsAsOneLine()
    {
        const SingleInstance::Request request{
            {QStringLiteral("--open"), QStringLiteral("账本 1"), QStringLiteral("a\nb")}, QStringLiteral("token-1")};
        // One argument is not ASCII and another holds a newline, yet the encoded form must have
        // exactly one newline, its terminator, so the inner one cannot travel raw.
        const QByteArray line = request.toLine();
        QVERIFY(line.endsWith('\n'));
        QCOMPARE(line.count('\n'), 1);
        const auto back = SingleInstance::Request::fromLine(line);
        // fromLine gives back something that tests false when the line cannot be read (see the
        // refusal rows); here both fields must come back unchanged.
        QVERIFY(back);
        QCOMPARE(back->arguments, request.arguments);
        QCOMPARE(back->activationToken, request.activationToken);
    }

    void unreadableRequestsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("line");
        // Each row breaks one rule of the request form: not JSON, not an object, no arguments
        // member, arguments not a list, a non-string argument, a non-string token, and a line cut
        // off with no closing and no newline.
        QTest::newRow("not-json") << QByteArray("raise please\n");
        QTest::newRow("array") << QByteArray("[\"--open\"]\n");
        QTest::newRow("no-arguments") << QByteArray("{}\n");
        QTest::newRow("arguments-not-array") << QByteArray("{\"arguments\":\"--open\"}\n");
        QTest::newRow("argument-not-string") << QByteArray("{\"arguments\":[1]}\n");
        QTest::newRow("token-not-string") << QByteArray("{\"arguments\":[],\"activationToken\":5}\n");
        QTest::newRow("cut-short") << QByteArray("{\"arguments\":[\"--op");
    }
    void unreadableRequestsAreRefused()
    {
        QFETCH(QByteArray, line);
        QVERIFY(!SingleInstance::Request::fromLine(line));
    }

    void serverNameFollowsTheFolder()
    {
        const QString folder = m_home.filePath(QStringLiteral("names/a"));
        QVERIFY(QDir().mkpath(folder));
        // The name depends on where the folder is, not how it is spelled: a trailing slash and
        // ./.. steps, even through names/b, which is never made, give the same name, while another
        // folder gives another.
        const QString name = SingleInstance::serverName(folder);
        QCOMPARE(SingleInstance::serverName(folder + QStringLiteral("/")), name);
        QCOMPARE(SingleInstance::serverName(m_home.filePath(QStringLiteral("names/./b/../a"))), name);
        QVERIFY(SingleInstance::serverName(m_home.filePath(QStringLiteral("names/b"))) != name);
        // In the user's runtime folder when there is one.
        QCOMPARE(QFileInfo(name).absolutePath(), QDir(qEnvironmentVariable("XDG_RUNTIME_DIR")).absolutePath());
    }

    void serverNameWithoutARuntimeFolder_data()
    {
        QTest::addColumn<QString>("runtime");
        QTest::newRow("unset") << QString();
        QTest::newRow("relative") << QStringLiteral("run");
        // Long enough that the runtime folder plus a server name cannot fit a local socket
        // address, so the runtime folder has to be passed over.
        QTest::newRow("too-long") << QStringLiteral("/tmp/") + QString(120, QLatin1Char('r'));
    }
    void serverNameWithoutARuntimeFolder()
    {
        QFETCH(QString, runtime);
        // Saved and put back before the checks, so a failing check that returns early cannot leave
        // the other tests without the runtime folder set in initTestCase.
        const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
        if (runtime.isEmpty())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
        const QString name = SingleInstance::serverName(m_home.filePath(QStringLiteral("names/a")));
        qputenv("XDG_RUNTIME_DIR", saved);
        // A plain name, which Qt places in the temporary folder.
        QVERIFY(name.startsWith(QLatin1String("tarnu-")));
        QVERIFY(!name.contains(QLatin1Char('/')));
    }

    // In one process: the second claim runs on a worker thread while this thread's event
    // loop serves the first.
    void laterClaimHandsItsRequestOver()
    {
        const QString folder = m_home.filePath(QStringLiteral("in-process"));
        SingleInstance first(folder);
        // Nobody holds the folder yet, so the first claim becomes the running copy and leaves a
        // lock file.
        QCOMPARE(first.claim({}), SingleInstance::Outcome::Running);
        QVERIFY(QFile::exists(first.lockFilePath()));
        // Set up before the second claim starts, so the one request it hands over is caught.
        QSignalSpy received(&first, &SingleInstance::requestReceived);

        const SingleInstance::Request request{{QStringLiteral("--from-test")}, QStringLiteral("activation-7")};
        QFutureWatcher<SingleInstance::Outcome> watcher;
        watcher.setFuture(QtConcurrent::run([folder, request] {
            SingleInstance second(folder);
            return second.claim(request);
        }));
        // QTRY_VERIFY_WITH_TIMEOUT spins this thread's event loop while it waits, which is what
        // lets the first instance accept and read the second's request.
        QTRY_VERIFY_WITH_TIMEOUT(watcher.isFinished(), startTimeoutMs);
        QCOMPARE(watcher.result(), SingleInstance::Outcome::HandedOver);
        // Exactly one request arrives, carrying the arguments and activation token as sent.
        QCOMPARE(received.size(), 1);
        const auto got = received.first().first().value<SingleInstance::Request>();
        QCOMPARE(got.arguments, request.arguments);
        QCOMPARE(got.activationToken, request.activationToken);
    }

    // The folders a first start makes for its data are its owner's only, whatever the
    // umask; the folder they are made in is not the app's and keeps its mode.
    void claimMakesTheDataFoldersOwnerOnly()
    {
        const QString share = m_home.filePath(QStringLiteral("modes"));
        QVERIFY(QDir().mkpath(share));
        // The parent is set to 0755 by hand so the check below shows that claim leaves alone a
        // folder it did not make.
        QCOMPARE(::chmod(QFile::encodeName(share).constData(), 0755), 0);
        const QString folder = share + QStringLiteral("/Tarnu/Tarnu/databases");
        SingleInstance instance(folder);
        // A 022 umask would give new folders 0755; they must come out 0700 despite it. The old
        // umask is put back before any check can return early.
        const mode_t previous = ::umask(022);
        const auto outcome = instance.claim({});
        ::umask(previous);
        QCOMPARE(outcome, SingleInstance::Outcome::Running);
        QCOMPARE(modeOf(share), 0755);
        // Each of the three levels claim had to make is checked on its own; on failure the message
        // shows the path and its mode in octal.
        for (const QString &made : {share + QStringLiteral("/Tarnu"), share + QStringLiteral("/Tarnu/Tarnu"), folder})
            QVERIFY2(modeOf(made) == 0700, qPrintable(QStringLiteral("%1 %2").arg(made).arg(modeOf(made), 4, 8)));
    }

    void silentHolderIsRefusedAfterPatience()
    {
        // The folder is held, but nothing listens: this start must not run beside it.
        const QString folder = m_home.filePath(QStringLiteral("silent"));
        SingleInstance first(folder);
        QCOMPARE(first.claim({}), SingleInstance::Outcome::Running);
        // Removing the server's socket keeps the lock held by first but leaves nothing to answer,
        // which is the silent holder.
        QLocalServer::removeServer(SingleInstance::serverName(folder));

        QFutureWatcher<std::pair<SingleInstance::Outcome, QString>> watcher;
        watcher.setFuture(QtConcurrent::run([folder] {
            SingleInstance second(folder);
            // A 200 ms patience keeps the wait short; the refusal text is read on the worker
            // thread, where second lives.
            const auto outcome = second.claim({}, std::chrono::milliseconds(200));
            return std::make_pair(outcome, second.refusal());
        }));
        QTRY_VERIFY_WITH_TIMEOUT(watcher.isFinished(), startTimeoutMs);
        QCOMPARE(watcher.result().first, SingleInstance::Outcome::Refused);
        // The holder is this test process, so the refusal text must name its process id.
        QVERIFY2(watcher.result().second.contains(QString::number(QCoreApplication::applicationPid())),
                 qPrintable(watcher.result().second));
    }

    void bringForwardLeavesTheMinimisedState_data()
    {
        QTest::addColumn<Qt::WindowStates>("before");
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<Qt::WindowStates>("after");
        // A plain minimised window comes back to no state, a maximised one that was minimised
        // keeps its maximised flag, a hidden window is shown again with no state, and one already
        // in front stays as it is.
        QTest::newRow("minimised") << Qt::WindowStates(Qt::WindowMinimized) << false
                                   << Qt::WindowStates(Qt::WindowNoState);
        QTest::newRow("maximised-then-minimised") << Qt::WindowStates(Qt::WindowMinimized | Qt::WindowMaximized)
                                                  << false << Qt::WindowStates(Qt::WindowMaximized);
        QTest::newRow("hidden") << Qt::WindowStates(Qt::WindowNoState) << true << Qt::WindowStates(Qt::WindowNoState);
        QTest::newRow("already-in-front")
            << Qt::WindowStates(Qt::WindowNoState) << false << Qt::WindowStates(Qt::WindowNoState);
    }
    void bringForwardLeavesTheMinimisedState()
    {
        QFETCH(Qt::WindowStates, before);
        QFETCH(bool, hidden);
        QFETCH(Qt::WindowStates, after);
        QWindow window;
        window.resize(320, 240);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // States are set only once the window is exposed, and the row's hide comes after them.
        window.setWindowStates(before);
        if (hidden)
            window.hide();
        // Waits for the platform to report the row's starting state before bringWindowForward
        // runs.
        QTRY_COMPARE(window.windowStates(), before);

        bringWindowForward(&window);
        QTRY_COMPARE(window.windowStates(), after);
        // Also for the hidden row: bringing forward leaves the window visible.
        QVERIFY(window.isVisible());
    }

    // The real program, twice on one data folder: the second hands over and ends, the
    // first brings its window forward.
    void secondStartHandsOverAndEnds()
    {
        AppProcess first = startApp(m_home, QStringLiteral("profile-one"));
        // Waits until the copy logs that it runs or ends early; if it ended, the next check fails
        // and shows its output.
        QTRY_VERIFY_WITH_TIMEOUT(first.logged(runningLine) || first.ended(), startTimeoutMs);
        QVERIFY2(first.running(), qPrintable(first.output()));

        AppProcess second = startApp(m_home, QStringLiteral("profile-one"), {QStringLiteral("--from-second-start")});
        QTRY_VERIFY_WITH_TIMEOUT(second.ended(), startTimeoutMs);
        // A handed-over start is an ordinary exit with code 0.
        QCOMPARE(second.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.process().exitCode(), 0);
        QVERIFY2(second.logged(handedOverLine), qPrintable(second.output()));
        // It ended before the scene graph, the database and the start-up tasks.
        QVERIFY2(!second.logged(QStringLiteral("[SceneGraph]")), qPrintable(second.output()));
        QVERIFY2(!second.logged(runningLine), qPrintable(second.output()));

        // The first copy logs the arguments it was handed, here the second start's command line,
        // just in front of the brought-forward line.
        QTRY_VERIFY_WITH_TIMEOUT(first.logged(QStringLiteral("(arguments: --from-second-start) ") + broughtForwardLine),
                                 startTimeoutMs);
        QVERIFY(first.running());
    }

    void killedCopyDoesNotBlockTheNextStart()
    {
        const QString folder = dataFolder(m_home, QStringLiteral("profile-killed"));
        {
            AppProcess killed = startApp(m_home, QStringLiteral("profile-killed"));
            QTRY_VERIFY_WITH_TIMEOUT(killed.logged(runningLine) || killed.ended(), startTimeoutMs);
            QVERIFY2(killed.running(), qPrintable(killed.output()));
            // A kill gives the program no chance to tidy up, so its lock file and socket file stay
            // behind, as the next two checks show.
            killed.process().kill();
            QTRY_VERIFY_WITH_TIMEOUT(killed.ended(), startTimeoutMs);
        }
        // What the killed copy left behind.
        QVERIFY(QFile::exists(QDir(folder).filePath(QStringLiteral("instance.lock"))));
        QVERIFY(QFile::exists(SingleInstance::serverName(folder)));

        // Despite those leftovers the next start must become the running copy rather than hand
        // over or be refused.
        AppProcess next = startApp(m_home, QStringLiteral("profile-killed"));
        QTRY_VERIFY_WITH_TIMEOUT(next.logged(runningLine) || next.ended(), startTimeoutMs);
        QVERIFY2(next.running(), qPrintable(next.output()));
        // And it serves the starts after it.
        AppProcess later = startApp(m_home, QStringLiteral("profile-killed"));
        // The later start finds the new copy's server and hands over with code 0, and the new copy
        // answers it.
        QTRY_VERIFY_WITH_TIMEOUT(later.ended(), startTimeoutMs);
        QCOMPARE(later.process().exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(next.logged(broughtForwardLine), startTimeoutMs);
    }

    void otherDataFolderRunsBeside()
    {
        AppProcess first = startApp(m_home, QStringLiteral("profile-left"));
        // Different profiles mean different data folders, so the two starts claim separately and
        // both keep running.
        AppProcess second = startApp(m_home, QStringLiteral("profile-right"));
        QTRY_VERIFY_WITH_TIMEOUT((first.logged(runningLine) || first.ended()) &&
                                     (second.logged(runningLine) || second.ended()),
                                 startTimeoutMs);
        QVERIFY2(first.running(), qPrintable(first.output()));
        QVERIFY2(second.running(), qPrintable(second.output()));
    }

    void startsAtOnceLeaveOneCopy()
    {
        AppProcess a = startApp(m_home, QStringLiteral("profile-race"), {QStringLiteral("--a")});
        // Started back to back on one profile with no wait between, so their claims race.
        AppProcess b = startApp(m_home, QStringLiteral("profile-race"), {QStringLiteral("--b")});
        // One of them ends, having handed over to the other.
        QTRY_VERIFY_WITH_TIMEOUT(a.ended() || b.ended(), startTimeoutMs);
        // Whichever ended is taken as the one that handed over; the other must still run, have
        // logged that it runs and have answered.
        AppProcess &ended = a.ended() ? a : b;
        AppProcess &running = a.ended() ? b : a;
        QCOMPARE(ended.process().exitCode(), 0);
        QVERIFY2(ended.logged(handedOverLine), qPrintable(ended.output()));
        QVERIFY2(running.running(), qPrintable(running.output()));
        QTRY_VERIFY_WITH_TIMEOUT(running.logged(broughtForwardLine), startTimeoutMs);
        QVERIFY(running.logged(runningLine));
    }

private:
    // One temporary home for the whole run; every profile, test folder and the shared runtime
    // folder live under it and go when it is destroyed.
    QTemporaryDir m_home;
};

QTEST_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
