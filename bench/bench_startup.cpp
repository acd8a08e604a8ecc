// Start-up: process start to the first frame of the shell, and peak memory, on a heavy
// user's database, in the desktop sessions a user may have. See README.md.
//
// Without arguments it builds the heavy database in a temporary folder, then starts
// itself again on it (a fresh process, as a user's start would be), a few times per
// session, one start of every session per round, and reports them side by side.

#include "app/app_composition.h"
#include "app/app_context.h"
#include "app/shell/i_shell_background_work.h"
#include "app/shell/shell_background_work.h"
#include "app/startup/cross_client_app_state.h"
#include "app/startup/scene_graph_choice.h"
#include "bench_support.h"
#include "database/app_database.h"
#include "database/database_helper.h"
#include "infrastructure/platform/single_instance.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <optional>
#include <random>

#include <sys/resource.h>
#include <unistd.h>

using namespace tarnu;

namespace {

constexpr double targetFirstFrameMs = 300.0;
constexpr double targetPeakMb = 150.0;

// The heavy user's bills and notes, and the daily rules of the start after a year away.
struct Sizes
{
    int billCount;
    int noteCount;
    int overdueRuleCount;
};

// 100,000 bills, 10,000 notes, 40 rules; under --smoke a few of each.
Sizes sizesOf(bool smoke)
{
    return smoke ? Sizes{2'000, 200, 3} : Sizes{100'000, 10'000, 40};
}

QTextStream out(stdout);

void generate(const QString &directory, const Sizes &sizes)
{
    DatabaseHelper::setDatabasesDirectory(directory);
    auto &db = DatabaseHelper::database();
    std::mt19937_64 random(7);
    const QList<BillCategory> categories = bench::builtInBillCategories();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    db.transaction([&](AppDatabase &tx) {
        for (int book = 1; book <= 3; ++book)
            tx.insert(QStringLiteral("account_books"), {{QStringLiteral("id"), book},
                                                        {QStringLiteral("name"), QStringLiteral("账本 %1").arg(book)},
                                                        {QStringLiteral("created_at"), now},
                                                        {QStringLiteral("updated_at"), now}});
        for (int i = 0; i < sizes.billCount; ++i) {
            const qint64 book = qint64(1 + random() % 3);
            const BillCategory &category = categories.at(qsizetype(random() % quint64(categories.size())));
            tx.insert(QStringLiteral("bill_records"),
                      {{QStringLiteral("account_book_id"), book},
                       {QStringLiteral("category_id"), category.id},
                       {QStringLiteral("category_name"), category.name},
                       {QStringLiteral("category_icon"), category.icon},
                       {QStringLiteral("amount"), double(random() % 100000) / 100.0},
                       {QStringLiteral("is_expense"), qint64(category.isExpense)},
                       {QStringLiteral("created_at"), now - qint64(random() % (10LL * 365 * 86'400'000))},
                       // A few deleted recently, so the opening purge has rows to look at.
                       {QStringLiteral("is_deleted"), qint64(i % 100 == 0)},
                       {QStringLiteral("deleted_at"), i % 100 == 0 ? QVariant(now) : QVariant()}});
        }
        for (int i = 0; i < sizes.noteCount; ++i) {
            tx.insert(QStringLiteral("note_records"),
                      {{QStringLiteral("title"), QStringLiteral("笔记 %1").arg(i)},
                       {QStringLiteral("content"), QStringLiteral("# 标题\n\n正文内容 %1 ").repeated(20).arg(i)},
                       {QStringLiteral("created_at"), now},
                       {QStringLiteral("updated_at"), now}});
        }
    });
    DatabaseHelper::close();
}

// Daily rules last run a year ago: the start-up after a long absence.
void addOverdueRules(const QString &directory, int count)
{
    DatabaseHelper::setDatabasesDirectory(directory);
    auto &db = DatabaseHelper::database();
    const QDateTime yearAgo = QDateTime::currentDateTime().addYears(-1);
    const QDateTime firstDue(yearAgo.date().addDays(1), QTime(8, 0));
    const BillCategory category = bench::firstBuiltIn(true);
    db.transaction([&](AppDatabase &tx) {
        for (int i = 0; i < count; ++i) {
            tx.insert(QStringLiteral("scheduled_bill_rules"),
                      {{QStringLiteral("account_book_id"), qint64(1 + i % 3)},
                       {QStringLiteral("category_id"), category.id},
                       {QStringLiteral("is_expense"), qint64(category.isExpense)},
                       {QStringLiteral("amount"), 30.0 + i},
                       {QStringLiteral("repeat_mode"), QStringLiteral("daily")},
                       {QStringLiteral("hour"), qint64(8)},
                       {QStringLiteral("minute"), qint64(0)},
                       {QStringLiteral("last_generated_at"), yearAgo.toMSecsSinceEpoch()},
                       {QStringLiteral("next_due_at"), firstDue.toMSecsSinceEpoch()},
                       {QStringLiteral("created_at"), yearAgo.toMSecsSinceEpoch()},
                       {QStringLiteral("updated_at"), yearAgo.toMSecsSinceEpoch()}});
        }
    });
    DatabaseHelper::close();
}

double peakMemoryMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const auto &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

// Milliseconds since this process started, from the kernel's start time.
double sinceProcessStartMs()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    QFile uptime(QStringLiteral("/proc/uptime"));
    if (!stat.open(QIODevice::ReadOnly) || !uptime.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    const auto fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    const double startTicks = fields.value(19).toDouble(); // field 22 of the line
    const double upSeconds = uptime.readAll().split(' ').first().toDouble();
    return (upSeconds - startTicks / double(sysconf(_SC_CLK_TCK))) * 1000.0;
}

// CPU time of every thread of this process so far: unlike the wall time it hardly moves
// with the load of a shared machine.
double cpuMs()
{
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return -1;
    const auto ms = [](const timeval &t) { return double(t.tv_sec) * 1000.0 + double(t.tv_usec) / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

qint64 overdueRules()
{
    return DatabaseHelper::database()
        .rawQuery(QStringLiteral("SELECT COUNT(*) FROM scheduled_bill_rules WHERE enabled = 1 AND next_due_at <= ?"),
                  {QDateTime::currentMSecsSinceEpoch()})
        .first()
        .values()
        .first()
        .toLongLong();
}

// With `waitForPass`, after the first frame it waits until the recurring-bill pass has
// moved every rule past today and reports how long that took. Without `chooseSceneGraph`
// the window keeps Qt Quick's default scene graph (the start before that choice existed).
int measure(int argc, char *argv[], const QString &directory, bool waitForPass, bool chooseSceneGraph)
{
    // What the dynamic loader and the libraries' initialisers took.
    const double atMain = sinceProcessStartMs();
    QGuiApplication app(argc, argv);
    DatabaseHelper::setDatabasesDirectory(directory);
    // The checks main() makes before the first window, timed.
    QElapsedTimer checks;
    checks.start();
    SingleInstance instance(directory);
    if (instance.claim({}) != SingleInstance::Outcome::Running)
        return 3;
    const double claimMs = double(checks.nsecsElapsed()) / 1e6;
    checks.restart();
    if (chooseSceneGraph)
        SceneGraphChoice::apply(QProcessEnvironment::systemEnvironment(), QCoreApplication::arguments());
    const double choiceMs = double(checks.nsecsElapsed()) / 1e6;
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    QQmlApplicationEngine engine;
    AppComposition composition(std::make_shared<ShellBackgroundWork>());
    composition.load(engine);
    engine.load(QUrl(QStringLiteral("qrc:/Tarnu/App/Main.qml")));
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    if (!window)
        return 2;

    bool shellShown = false;
    QObject::connect(composition.context(), &AppContext::shellReady, [&] { shellShown = true; });
    QObject::connect(window, &QQuickWindow::frameSwapped, &app, [&, atMain, claimMs, choiceMs] {
        if (!shellShown)
            return;
        const double firstFrame = sinceProcessStartMs();
        const double peak = peakMemoryMb();
        out << QStringLiteral("frame %1 %2 %3 %4 %5 %6 %7\n")
                   .arg(firstFrame, 0, 'f', 1)
                   .arg(peak, 0, 'f', 1)
                   .arg(atMain, 0, 'f', 1)
                   .arg(cpuMs(), 0, 'f', 1)
                   .arg(claimMs, 0, 'f', 2)
                   .arg(choiceMs, 0, 'f', 2)
                   .arg(window->rendererInterface()->graphicsApi() == QSGRendererInterface::Software
                            ? QStringLiteral("software")
                            : QStringLiteral("rhi"));
        out.flush();
        if (!waitForPass) {
            QCoreApplication::exit(0);
            return;
        }
        shellShown = false; // report the first frame once
        auto *poll = new QTimer(&app);
        QElapsedTimer sinceFrame;
        sinceFrame.start();
        QObject::connect(poll, &QTimer::timeout, &app, [poll, sinceFrame] {
            if (overdueRules() > 0 && sinceFrame.elapsed() < 60'000)
                return;
            poll->stop();
            const qint64 runs = DatabaseHelper::database()
                                    .rawQuery(QStringLiteral("SELECT COUNT(*) FROM scheduled_bill_runs"))
                                    .first()
                                    .values()
                                    .first()
                                    .toLongLong();
            out << QStringLiteral("pass %1 %2\n").arg(runs).arg(sinceFrame.elapsed());
            out.flush();
            QCoreApplication::exit(0);
        });
        poll->start(10);
    });
    composition.start();
    return QGuiApplication::exec();
}

// A private session bus for one kind of desktop session, with what runs on it.
class Session
{
public:
    enum class Kind { Bare, KeyringUnlocked, KeyringLocked, NoNotifications, NotificationsFail, SoftwareGl };

    explicit Session(Kind kind)
        : m_kind(kind)
    {}
    ~Session()
    {
        for (QProcess *process : {&m_keyring, &m_bus, &m_display}) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(5000))
                    process->kill();
            }
        }
    }

    // The environment of the measured process; none when the session could not be set up.
    std::optional<QProcessEnvironment> start()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), m_home.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.path());
        environment.remove(QStringLiteral("GNOME_KEYRING_CONTROL"));
        if (m_kind == Kind::Bare || m_kind == Kind::SoftwareGl) {
            // No session bus at all: every D-Bus call fails at once.
            environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
            if (m_kind == Kind::SoftwareGl && !startDisplay(environment))
                return std::nullopt;
            return environment;
        }
        QDir(m_home.path()).mkpath(QStringLiteral("services"));
        if (m_kind == Kind::NotificationsFail) {
            // Activatable, but the daemon dies at once.
            QFile service(m_home.filePath(QStringLiteral("services/org.freedesktop.Notifications.service")));
            if (!service.open(QIODevice::WriteOnly))
                return std::nullopt;
            service.write("[D-BUS Service]\nName=org.freedesktop.Notifications\nExec=/bin/false\n");
        }
        QFile config(m_home.filePath(QStringLiteral("session.conf")));
        if (!config.open(QIODevice::WriteOnly))
            return std::nullopt;
        config.write(QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <servicedir>%1/services</servicedir>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
                         .arg(m_home.path())
                         .toUtf8());
        config.close();
        m_bus.setProcessEnvironment(environment);
        m_bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config.fileName(),
                                                    QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!m_bus.waitForStarted(10000))
            return std::nullopt;
        while (!m_bus.canReadLine()) {
            if (!m_bus.waitForReadyRead(10000))
                return std::nullopt;
        }
        const QString address = QString::fromUtf8(m_bus.readLine()).trimmed();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);

        if (m_kind == Kind::KeyringUnlocked || m_kind == Kind::KeyringLocked) {
            m_keyring.setProcessEnvironment(environment);
            QStringList arguments{QStringLiteral("--foreground"), QStringLiteral("--components=secrets")};
            if (m_kind == Kind::KeyringUnlocked)
                arguments.append(QStringLiteral("--unlock"));
            m_keyring.start(QStringLiteral("gnome-keyring-daemon"), arguments);
            if (!m_keyring.waitForStarted(10000))
                return std::nullopt;
            m_keyring.closeWriteChannel(); // an empty password unlocks a new login keyring
            // Ready once it owns the Secret Service name.
            const QString connectionName = QStringLiteral("bench-session");
            {
                QDBusConnection bus = QDBusConnection::connectToBus(address, connectionName);
                QElapsedTimer waited;
                waited.start();
                while (!bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")) &&
                       waited.elapsed() < 10000)
                    QThread::msleep(20);
                if (!bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")))
                    return std::nullopt;
            }
            QDBusConnection::disconnectFromBus(connectionName);
        }
        return environment;
    }

    static bool displayAvailable() { return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty(); }

private:
    // An X server of its own whose OpenGL is Mesa's software rasteriser (no GPU): the
    // program starts on it through the xcb platform.
    bool startDisplay(QProcessEnvironment &environment)
    {
        // It writes its display number once it accepts clients.
        m_display.start(QStringLiteral("Xvfb"),
                        {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                         QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                         QStringLiteral("tcp")});
        if (!m_display.waitForStarted(10000))
            return false;
        while (!m_display.canReadLine()) {
            if (!m_display.waitForReadyRead(10000))
                return false;
        }
        const QString number = QString::fromLatin1(m_display.readLine()).trimmed();
        environment.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + number);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        for (const char *name : {"QT_QUICK_BACKEND", "QSG_RHI_BACKEND", "QMLSCENE_DEVICE", "LIBGL_ALWAYS_SOFTWARE"})
            environment.remove(QLatin1String(name));
        return true;
    }

    Kind m_kind;
    QTemporaryDir m_home;
    QProcess m_bus;
    QProcess m_keyring;
    QProcess m_display;
};

struct Measured
{
    double firstFrameMs = -1;
    double peakMb = -1;
    double beforeMainMs = -1;
    double cpuMs = -1;
    qint64 passRuns = -1;
    double passMs = -1;
    double claimMs = -1;
    double choiceMs = -1;
    QString sceneGraph;
};

// One fresh start in a session of its own.
std::optional<Measured> measureStart(const QString &program, Session::Kind kind, const QStringList &arguments)
{
    Session session(kind);
    const auto environment = session.start();
    if (!environment)
        return std::nullopt;
    QProcess child;
    child.setProcessEnvironment(*environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(program, arguments);
    if (!child.waitForFinished(120'000) || child.exitCode() != 0)
        return std::nullopt;
    Measured run;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        const auto fields = line.split(' ');
        if (fields.first() == "frame" && fields.size() == 8) {
            run.firstFrameMs = fields.at(1).toDouble();
            run.peakMb = fields.at(2).toDouble();
            run.beforeMainMs = fields.at(3).toDouble();
            run.cpuMs = fields.at(4).toDouble();
            run.claimMs = fields.at(5).toDouble();
            run.choiceMs = fields.at(6).toDouble();
            run.sceneGraph = QString::fromLatin1(fields.at(7));
        } else if (fields.first() == "pass" && fields.size() == 3) {
            run.passRuns = fields.at(1).toLongLong();
            run.passMs = fields.at(2).toDouble();
        }
    }
    if (run.firstFrameMs < 0)
        return std::nullopt;
    return run;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(file.readAll().split(' ').mid(0, 3).join(' '));
}

// Copies the database file of one folder into a new one (the source is closed).
bool copyDatabase(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    QFile::remove(QDir(to).filePath(DatabaseHelper::fileName));
    return QFile::copy(QDir(from).filePath(DatabaseHelper::fileName), QDir(to).filePath(DatabaseHelper::fileName));
}

int benchMain(int argc, char *argv[])
{
    if (argc >= 3 && QByteArray(argv[1]) == "--measure") {
        const QList<QByteArray> options(argv + 3, argv + argc);
        return measure(argc, argv, QString::fromLocal8Bit(argv[2]), options.contains("--pass"),
                       !options.contains("--default-scene-graph"));
    }

    QCoreApplication app(argc, argv);
    const QString program = QCoreApplication::applicationFilePath();
    const QStringList options = QCoreApplication::arguments();
    // Under --smoke one start of every session on a small database: each session is
    // seen through, no target is judged.
    const bool smoke = options.contains(QStringLiteral("--smoke"));
    const Sizes sizes = sizesOf(smoke);
    // Enough starts that one slow start on a shared machine does not move the median.
    int starts = smoke ? 1 : 9;
    if (const auto at = options.indexOf(QStringLiteral("--starts")); at > 0 && at + 1 < options.size())
        starts = std::max(1, options.at(at + 1).toInt());
    // Only the two sessions of a desktop without a GPU.
    const bool noGpuOnly = options.contains(QStringLiteral("--no-gpu-only"));
    QTemporaryDir directory;
    const QString heavy = directory.filePath(QStringLiteral("heavy"));
    const QString yearAwayTemplate = directory.filePath(QStringLiteral("year-away"));
    {
        QElapsedTimer timer;
        timer.start();
        generate(heavy, sizes);
        if (!copyDatabase(heavy, yearAwayTemplate))
            throw std::runtime_error("could not copy the database");
        addOverdueRules(yearAwayTemplate, sizes.overdueRuleCount);
        out << QStringLiteral("heavy database: %1 bills, %2 notes, built in %3 ms\n")
                   .arg(sizes.billCount)
                   .arg(sizes.noteCount)
                   .arg(timer.elapsed());
    }
    out << QStringLiteral("first frame of the shell, median of %1 fresh starts per session (target %2 ms and "
                          "at most 1.2x the bare session); peak memory the highest (target %3 MB)\n")
               .arg(starts)
               .arg(targetFirstFrameMs)
               .arg(targetPeakMb);
    out << QStringLiteral("load average at the start: %1\n\n").arg(loadAverage());
    out.flush();

    struct Row
    {
        const char *name;
        Session::Kind kind;
        bool yearAway;
        QList<Measured> runs;
        bool failed = false;
        // The start as it was before the scene graph was chosen: for comparison only.
        bool defaultSceneGraph = false;
    };
    const QByteArray yearAwayName =
        QByteArray("a year away, ") + QByteArray::number(sizes.overdueRuleCount) + QByteArray(" daily rules");
    QList<Row> rows{
        {"bare session (no session bus)", Session::Kind::Bare, false, {}},
        {"keyring unlocked", Session::Kind::KeyringUnlocked, false, {}},
        {"keyring locked, no login keyring", Session::Kind::KeyringLocked, false, {}},
        {"no notification service", Session::Kind::NoNotifications, false, {}},
        {"notification service fails to start", Session::Kind::NotificationsFail, false, {}},
        {yearAwayName.constData(), Session::Kind::NoNotifications, true, {}},
    };
    if (noGpuOnly)
        rows.clear();
    // A desktop without a GPU: X11 with Mesa's software OpenGL, with Qt Quick's default
    // scene graph (OpenGL through llvmpipe) and with the one the start chooses.
    if (Session::displayAvailable()) {
        rows.append({"no GPU (Xvfb, llvmpipe), OpenGL as before", Session::Kind::SoftwareGl, false, {}, false, true});
        rows.append({"no GPU (Xvfb, llvmpipe), chosen", Session::Kind::SoftwareGl, false, {}});
    } else {
        out << "no Xvfb: the sessions of a desktop without a GPU are left out\n\n";
    }
    // Under --smoke every kind of session once, the slowest start (kept only for
    // comparison) left out: the year away runs in the session without notifications.
    if (smoke) {
        rows.removeIf([](const Row &row) {
            return row.defaultSceneGraph || (row.kind == Session::Kind::NoNotifications && !row.yearAway);
        });
    }
    // Round by round, one start of every session in each: the load of a shared machine
    // drifts over a run, and measured one session after the other, the later sessions
    // met a different machine than the first.
    for (int round = 0; round < starts; ++round) {
        for (Row &row : rows) {
            if (row.failed)
                continue;
            QString folder = heavy;
            QStringList arguments{QStringLiteral("--measure")};
            if (row.yearAway) {
                // The catch-up books every due run: each start gets a copy from before it.
                folder = directory.filePath(QStringLiteral("year-away-%1").arg(round));
                if (!copyDatabase(yearAwayTemplate, folder)) {
                    row.failed = true;
                    continue;
                }
                arguments << folder << QStringLiteral("--pass");
            } else {
                arguments << folder;
            }
            if (row.defaultSceneGraph)
                arguments << QStringLiteral("--default-scene-graph");
            const auto measured = measureStart(program, row.kind, arguments);
            if (!measured)
                row.failed = true;
            else
                row.runs.append(*measured);
            if (row.yearAway)
                QDir(folder).removeRecursively();
        }
    }

    double bare = -1;
    bool allMet = true;
    // Whether every session could be measured at all: judged under --smoke too.
    bool allRan = true;
    // Beside the first frame: how much of it came before main() (the dynamic loader),
    // and the CPU time all threads had used by then.
    out << QStringLiteral("%1 %2 %3 %4 %5 %6  %7\n")
               .arg(QStringLiteral("session"), -38)
               .arg(QStringLiteral("first frame"), 12)
               .arg(QStringLiteral("vs bare"), 8)
               .arg(QStringLiteral("before main"), 12)
               .arg(QStringLiteral("CPU"), 9)
               .arg(QStringLiteral("peak"), 9)
               .arg(QStringLiteral("verdict"));
    for (const Row &row : std::as_const(rows)) {
        if (row.failed || row.runs.isEmpty()) {
            out << QStringLiteral("%1 could not be measured (session or start failed)\n")
                       .arg(QString::fromLatin1(row.name), -38);
            allMet = false;
            allRan = false;
            continue;
        }
        QList<double> frames;
        QList<double> beforeMain;
        QList<double> cpu;
        QList<double> passes;
        double peak = -1;
        qint64 passRuns = -1;
        for (const Measured &run : row.runs) {
            frames.append(run.firstFrameMs);
            beforeMain.append(run.beforeMainMs);
            cpu.append(run.cpuMs);
            peak = std::max(peak, run.peakMb);
            if (run.passMs >= 0) {
                passes.append(run.passMs);
                passRuns = run.passRuns;
            }
        }
        const double firstFrame = median(frames);
        if (row.kind == Session::Kind::Bare)
            bare = firstFrame;
        const double ratio = bare > 0 ? firstFrame / bare : 0;
        // The X server's sessions draw through another platform than the bare one: the
        // ratio is shown, not judged.
        const bool ratioMet = row.kind == Session::Kind::SoftwareGl || ratio <= 1.2;
        const bool met = firstFrame <= targetFirstFrameMs && ratioMet && peak <= targetPeakMb;
        if (!row.defaultSceneGraph)
            allMet = allMet && met;
        out << QStringLiteral("%1 %2 %3 %4 %5 %6  %7%8\n")
                   .arg(QString::fromLatin1(row.name), -38)
                   .arg(QStringLiteral("%1 ms").arg(firstFrame, 0, 'f', 1), 12)
                   .arg(QStringLiteral("%1x").arg(ratio, 0, 'f', 2), 8)
                   .arg(QStringLiteral("%1 ms").arg(median(beforeMain), 0, 'f', 0), 12)
                   .arg(QStringLiteral("%1 ms").arg(median(cpu), 0, 'f', 0), 9)
                   .arg(QStringLiteral("%1 MB").arg(peak, 0, 'f', 1), 9)
                   .arg(row.defaultSceneGraph ? QStringLiteral("(for comparison)")
                        : met                 ? QStringLiteral("ok")
                                              : QStringLiteral("OVER"))
                   .arg(passes.isEmpty() ? QString()
                                         : QStringLiteral(" (catch-up: %1 runs, median %2 ms)")
                                               .arg(passRuns)
                                               .arg(median(passes), 0, 'f', 0));
    }

    // What the checks before the first window cost: the single-copy claim (lock file and
    // local socket) and the scene graph decision (on X11 an OpenGL context to read the
    // renderer's name). Medians and the slowest start.
    out << QStringLiteral("\n%1 %2 %3  %4\n")
               .arg(QStringLiteral("checks before the first window"), -38)
               .arg(QStringLiteral("single-copy claim"), 20)
               .arg(QStringLiteral("scene graph decision"), 22)
               .arg(QStringLiteral("scene graph"));
    for (const Row &row : std::as_const(rows)) {
        if (row.failed || row.runs.isEmpty())
            continue;
        QList<double> claims;
        QList<double> choices;
        QStringList graphs;
        for (const Measured &run : row.runs) {
            claims.append(run.claimMs);
            choices.append(run.choiceMs);
            if (!graphs.contains(run.sceneGraph))
                graphs.append(run.sceneGraph);
        }
        const auto cell = [](const QList<double> &values) {
            return QStringLiteral("%1 / %2 ms")
                .arg(median(values), 0, 'f', 2)
                .arg(*std::max_element(values.begin(), values.end()), 0, 'f', 2);
        };
        out << QStringLiteral("%1 %2 %3  %4\n")
                   .arg(QString::fromLatin1(row.name), -38)
                   .arg(cell(claims), 20)
                   .arg(row.defaultSceneGraph ? QStringLiteral("not made") : cell(choices), 22)
                   .arg(graphs.join(QLatin1Char('/')));
    }
    out << QStringLiteral("\nload average at the end: %1\n").arg(loadAverage());
    out.flush();
    return allRan ? bench::exitCode(smoke, allMet) : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    return bench::runReportingErrors("bench_startup", benchMain, argc, argv);
}
