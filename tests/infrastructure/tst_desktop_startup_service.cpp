/*
 * Tests the desktop autostart registration. Each test builds a DesktopStartupService over an
 * XdgAutostart rooted in a fresh temporary config folder, with a lambda that returns the
 * executable path, and then checks the entry file the service writes or removes. init creates that
 * folder before every test and cleanup deletes it, so no test sees another's entry. Data-driven
 * tests give hand-written entry files to isEnabled and give unusual paths to DesktopEntry's
 * quoting helpers. ScopedEnv lets one test point XDG_CONFIG_HOME and HOME elsewhere and restores
 * them when its scope ends.
 */
#include "infrastructure/permissions/desktop_startup_service.h"
#include "infrastructure/platform/desktop_entry.h"
#include "infrastructure/platform/xdg_autostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace tarnu;

namespace {

// Returns the file's bytes, or an empty array when the file can't be opened. A missing entry then
// fails the comparison against the expected contents instead of aborting the test.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the parent folders first, so a test can place an entry under autostart before the
// service has made that folder. If the file can't be opened, qFatal ends the whole run, since
// every later check would read the wrong contents.
void writeFile(const QString &path, const QByteArray &contents)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qFatal("cannot write %s", qPrintable(path));
    }
    file.write(contents);
}

// Sets an environment variable for the life of the object.
class ScopedEnv
{
public:
    // m_had is kept apart from m_old because qgetenv returns an empty array both for an unset
    // variable and for one set to empty, and the destructor must know which to restore. Both are
    // read before qputenv overwrites the value.
    ScopedEnv(const char *name, const QByteArray &value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    // Puts back the old value, or removes the variable if it was unset, so one test's change never
    // reaches the next.
    ~ScopedEnv()
    {
        if (m_had) {
            qputenv(m_name, m_old);
        } else {
            qunsetenv(m_name);
        }
    }

private:
    // Kept as a pointer, not copied, so the name must outlive the object; the string literals the
    // tests pass do.
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

} // namespace

// Each test gets its own config folder from init, and services built with service() write their
// entry at entryPath() inside it.
class TestDesktopStartupService : public QObject
{
    Q_OBJECT

private:
    // Recreated by init and destroyed by cleanup, which deletes the folder and every entry a test
    // left in it.
    std::unique_ptr<QTemporaryDir> m_config;
    QString m_executable;

    // The lambda captures the path by value, so the service keeps reporting the path it was built
    // with even if m_executable changes later.
    std::unique_ptr<DesktopStartupService> service(const QString &executable)
    {
        return std::make_unique<DesktopStartupService>(std::make_unique<XdgAutostart>(m_config->path()),
                                                       [executable] { return executable; });
    }

    QString entryPath() const { return m_config->path() + QStringLiteral("/autostart/tarnu.desktop"); }

private slots:
    void init()
    {
        m_config = std::make_unique<QTemporaryDir>();
        QVERIFY(m_config->isValid());
        // An absolute path, since a relative one is refused (see failuresReachTheCaller).
        m_executable = QStringLiteral("/opt/Tarnu/bin/tarnu");
    }

    void cleanup() { m_config.reset(); }

    // Walks one service through the whole cycle: absent, written, rewritten, removed, and removed
    // again.
    void theEntryRoundTrips()
    {
        auto startup = service(m_executable);
        QVERIFY(!startup->isEnabled());
        QVERIFY(!QFile::exists(entryPath()));

        startup->setEnabled(true);
        QVERIFY(startup->isEnabled());
        // Compared byte for byte, so this expectation fixes the key order, the Version value and
        // the quoted Exec form.
        QCOMPARE(readFile(entryPath()), QByteArray("[Desktop Entry]\n"
                                                   "Type=Application\n"
                                                   "Version=1.5\n"
                                                   "Name=Tarnu\n"
                                                   "Exec=\"/opt/Tarnu/bin/tarnu\"\n"
                                                   "Terminal=false\n"
                                                   "X-GNOME-Autostart-enabled=true\n"));
        // Enabling again rewrites the same entry.
        startup->setEnabled(true);
        QVERIFY(startup->isEnabled());

        startup->setEnabled(false);
        QVERIFY(!startup->isEnabled());
        // Disabling deletes the file rather than marking it hidden.
        QVERIFY(!QFile::exists(entryPath()));
        // Disabling what is not registered is not an error.
        startup->setEnabled(false);
        // The listing below includes hidden files, so a temporary or backup file left behind while
        // writing the entry would fail the comparison.
        QVERIFY(!startup->isEnabled());
        // Nothing but the entry was ever written there.
        QCOMPARE(QDir(m_config->path() + QStringLiteral("/autostart")).entryList(QDir::Files | QDir::Hidden),
                 QStringList());
    }

    // Counts calls of the executable resolver. Two isEnabled checks and one setEnabled must
    // resolve it only once in all. isConfigured stays false through the checks and becomes true
    // only after setEnabled.
    void theFacilityIsSetUpOnce()
    {
        int resolved = 0;
        DesktopStartupService startup(std::make_unique<XdgAutostart>(m_config->path()), [&] {
            ++resolved;
            return m_executable;
        });
        QVERIFY(!startup.isConfigured());
        QVERIFY(!startup.isEnabled());
        QVERIFY(!startup.isEnabled());
        startup.setEnabled(true);
        QVERIFY(startup.isConfigured());
        QCOMPARE(resolved, 1);
    }

    // Each row is a hand-written entry and whether it counts as this program's registration. It
    // counts only when [Desktop Entry] holds an Exec whose single word is the same executable,
    // quoted or not, and neither Hidden=true nor the desktop's enabled=false switches it off.
    // Extra arguments, another path, an Exec under another group, an unclosed quote or an empty
    // file all give false.
    void anEntryThatStartsAnotherCopyOrIsSwitchedOffDoesNotCount_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("ours") << QByteArray("[Desktop Entry]\nType=Application\nExec=\"/opt/Tarnu/bin/tarnu\"\n")
                              << true;
        QTest::newRow("unquoted-same-program")
            << QByteArray("# written by hand\n[Desktop Entry]\nExec=/opt/Tarnu/bin/tarnu\n") << true;
        QTest::newRow("another-copy") << QByteArray("[Desktop Entry]\nExec=\"/home/u/old/tarnu\"\n") << false;
        QTest::newRow("with-arguments") << QByteArray("[Desktop Entry]\nExec=\"/opt/Tarnu/bin/tarnu\" --x\n") << false;
        QTest::newRow("hidden") << QByteArray("[Desktop Entry]\nExec=\"/opt/Tarnu/bin/tarnu\"\nHidden=true\n") << false;
        QTest::newRow("switched-off-in-gnome")
            << QByteArray("[Desktop Entry]\nExec=\"/opt/Tarnu/bin/tarnu\"\nX-GNOME-Autostart-enabled=false\n") << false;
        QTest::newRow("exec-in-another-group")
            << QByteArray("[Desktop Entry]\nType=Application\n[Desktop Action x]\nExec=\"/opt/Tarnu/bin/tarnu\"\n")
            << false;
        QTest::newRow("open-quote") << QByteArray("[Desktop Entry]\nExec=\"/opt/Tarnu/bin/tarnu\n") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }

    // The row's entry is in place before the service exists, so isEnabled judges a file the
    // service did not write.
    void anEntryThatStartsAnotherCopyOrIsSwitchedOffDoesNotCount()
    {
        QFETCH(QByteArray, contents);
        QFETCH(bool, enabled);
        writeFile(entryPath(), contents);
        QCOMPARE(service(m_executable)->isEnabled(), enabled);
    }

    // The stale entry points at another path and is hidden. After enabling, no Hidden key is left,
    // so the file is written anew rather than patched.
    void enablingReplacesAnEntryLeftByAnotherCopy()
    {
        writeFile(entryPath(), "[Desktop Entry]\nExec=\"/home/u/old/tarnu\"\nHidden=true\n");
        auto startup = service(m_executable);
        QVERIFY(!startup->isEnabled());
        startup->setEnabled(true);
        QVERIFY(startup->isEnabled());
        QVERIFY(!readFile(entryPath()).contains("Hidden"));
    }

    // Each row pairs a path with its exact Exec value in the file. Inside the double quotes, a
    // double quote, dollar sign, backtick or backslash first gets a backslash for the quoting, and
    // the string escaping then doubles every backslash. For example, the path /a"b/tarnu is
    // written as "/a\\"b/tarnu".
    void execValuesAreQuotedAndEscaped_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("execValue");
        QTest::newRow("plain") << QStringLiteral("/usr/bin/tarnu") << QStringLiteral("\"/usr/bin/tarnu\"");
        QTest::newRow("space") << QStringLiteral("/home/u/My Apps/tarnu")
                               << QStringLiteral("\"/home/u/My Apps/tarnu\"");
        QTest::newRow("chinese") << QStringLiteral("/home/用户/应用/tarnu")
                                 << QStringLiteral("\"/home/用户/应用/tarnu\"");
        QTest::newRow("double-quote") << QStringLiteral("/a\"b/tarnu") << QStringLiteral("\"/a\\\\\"b/tarnu\"");
        QTest::newRow("dollar-and-backtick")
            << QStringLiteral("/a$HOME`id`/tarnu") << QStringLiteral("\"/a\\\\$HOME\\\\`id\\\\`/tarnu\"");
        // A backslash is escaped for the quoting and again for the string: four in the file.
        QTest::newRow("backslash") << QStringLiteral("/a\\b/tarnu") << QStringLiteral("\"/a\\\\\\\\b/tarnu\"");
        // A percent sign would otherwise start a field code.
        QTest::newRow("percent") << QStringLiteral("/100%u/tarnu") << QStringLiteral("\"/100%%u/tarnu\"");
        // A newline and a tab get only the string escaping, as \n and \t, with no quoting
        // backslash.
        QTest::newRow("newline-and-tab") << QStringLiteral("/a\nb\tc/tarnu") << QStringLiteral("\"/a\\nb\\tc/tarnu\"");
        // Shell characters other than the four escaped above pass through unchanged inside the
        // quotes.
        QTest::newRow("shell-characters") << QStringLiteral("/a;b|c&d>e<f*g?h#i(j)k'l~m/tarnu")
                                          << QStringLiteral("\"/a;b|c&d>e<f*g?h#i(j)k'l~m/tarnu\"");
    }

    // Checks both directions: execValue gives the expected text, and splitExecValue parses that
    // text back into exactly one argument, the original path.
    void execValuesAreQuotedAndEscaped()
    {
        QFETCH(QString, path);
        QFETCH(QString, execValue);
        QCOMPARE(DesktopEntry::execValue(path), execValue);
        QCOMPARE(DesktopEntry::splitExecValue(execValue), std::optional<QStringList>(QStringList{path}));

        // And through a real entry file: the registration recognises its own program.
        auto startup = service(path);
        startup->setEnabled(true);
        QVERIFY(startup->isEnabled());
        // Matched as a whole line, so the Exec line must be exactly the escaped value with nothing
        // after it.
        QVERIFY(readFile(entryPath()).split('\n').contains(QByteArray("Exec=") + execValue.toUtf8()));
    }

    void stringValuesAreEscaped()
    {
        QCOMPARE(DesktopEntry::escapeString(QStringLiteral(" a\\b\nc")), QStringLiteral("\\sa\\\\b\\nc"));
        QCOMPARE(DesktopEntry::unescapeString(QStringLiteral("\\sa\\\\b\\nc\\t\\r")), QStringLiteral(" a\\b\nc\t\r"));
    }

    // HOME points at an empty temporary folder, so the ~/.config fallback never touches the real
    // home. Services built with an empty autostart argument take their folder from the environment
    // as it is at that moment.
    void theConfigHomeComesFromTheEnvironment()
    {
        QTemporaryDir home;
        ScopedEnv homeEnv("HOME", home.path().toUtf8());
        {
            ScopedEnv xdg("XDG_CONFIG_HOME", m_config->path().toUtf8());
            // An absolute XDG_CONFIG_HOME is used as given, after cleanPath.
            QCOMPARE(XdgAutostart::configHome(), QDir::cleanPath(m_config->path()));
            DesktopStartupService startup({}, [this] { return m_executable; });
            startup.setEnabled(true);
            QVERIFY(QFile::exists(entryPath()));
            QVERIFY(startup.isEnabled());
            startup.setEnabled(false);
            QVERIFY(!QFile::exists(entryPath()));
        }
        {
            // A relative XDG_CONFIG_HOME is invalid: ~/.config serves.
            ScopedEnv xdg("XDG_CONFIG_HOME", "relative/config");
            QCOMPARE(XdgAutostart::configHome(), QDir::homePath() + QStringLiteral("/.config"));
            QCOMPARE(QDir::homePath(), home.path());
        }
        {
            // An empty XDG_CONFIG_HOME is treated as unset, so the entry is written under HOME's
            // .config/autostart.
            ScopedEnv xdg("XDG_CONFIG_HOME", "");
            DesktopStartupService startup({}, [this] { return m_executable; });
            startup.setEnabled(true);
            QVERIFY(QFile::exists(home.path() + QStringLiteral("/.config/autostart/tarnu.desktop")));
        }
    }

    // Both failures throw StartupRegistrationError from setEnabled instead of returning quietly.
    void failuresReachTheCaller()
    {
        // The autostart folder cannot be made: a file stands in its place.
        writeFile(m_config->path() + QStringLiteral("/autostart"), "not a folder");
        auto startup = service(m_executable);
        QVERIFY_THROWS_EXCEPTION(StartupRegistrationError, startup->setEnabled(true));

        // A relative executable path would start whatever lies in the desktop's working folder.
        QFile::remove(m_config->path() + QStringLiteral("/autostart"));
        // With the blocking file removed the folder can be made, so this refusal comes from the
        // relative path alone, and no entry is written.
        auto relative = service(QStringLiteral("tarnu"));
        QVERIFY_THROWS_EXCEPTION(StartupRegistrationError, relative->setEnabled(true));
        QVERIFY(!QFile::exists(entryPath()));
    }

    void theRunningExecutableIsResolved()
    {
        // The path must be absolute and equal to the canonical form of the application's file
        // path, so symbolic links in it are resolved.
        const QString path = DesktopStartupService::runningExecutablePath();
        QVERIFY(QDir::isAbsolutePath(path));
        QCOMPARE(path, QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
    }
};

// The moc include is needed because the Q_OBJECT test class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestDesktopStartupService)
#include "tst_desktop_startup_service.moc"
