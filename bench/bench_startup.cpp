// Start-up: process start to the first frame of the shell, and peak memory, on a heavy
// user's database. See README.md.
//
// Without arguments it builds the heavy database in a temporary folder, then starts
// itself again on it (a fresh process, as a user's start would be) and reports.

#include "app/app_composition.h"
#include "app/app_context.h"
#include "app/shell/i_shell_background_work.h"
#include "app/shell/shell_background_work.h"
#include "app/startup/cross_client_app_state.h"
#include "database/app_database.h"
#include "database/database_helper.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <random>

#include <unistd.h>

using namespace tarnu;

namespace {

constexpr int billCount = 100'000;
constexpr int noteCount = 10'000;
constexpr double targetFirstFrameMs = 300.0;
constexpr double targetPeakMb = 150.0;
constexpr int overdueRuleCount = 40;

QTextStream out(stdout);

void generate(const QString &directory)
{
    DatabaseHelper::setDatabasesDirectory(directory);
    auto &db = DatabaseHelper::database();
    std::mt19937_64 random(7);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    db.transaction([&](AppDatabase &tx) {
        for (int book = 1; book <= 3; ++book)
            tx.insert(QStringLiteral("account_books"), {{QStringLiteral("id"), book},
                                                        {QStringLiteral("name"), QStringLiteral("账本 %1").arg(book)},
                                                        {QStringLiteral("created_at"), now},
                                                        {QStringLiteral("updated_at"), now}});
        for (int i = 0; i < billCount; ++i) {
            tx.insert(QStringLiteral("bill_records"),
                      {{QStringLiteral("account_book_id"), qint64(1 + random() % 3)},
                       {QStringLiteral("category_id"), -qint64(1 + random() % 30)},
                       {QStringLiteral("category_name"), QStringLiteral("餐饮美食")},
                       {QStringLiteral("category_icon"), QStringLiteral("restaurant")},
                       {QStringLiteral("amount"), double(random() % 100000) / 100.0},
                       {QStringLiteral("is_expense"), qint64(random() % 5 != 0)},
                       {QStringLiteral("created_at"), now - qint64(random() % (10LL * 365 * 86'400'000))},
                       // A few deleted recently, so the opening purge has rows to look at.
                       {QStringLiteral("is_deleted"), qint64(i % 100 == 0)},
                       {QStringLiteral("deleted_at"), i % 100 == 0 ? QVariant(now) : QVariant()}});
        }
        for (int i = 0; i < noteCount; ++i) {
            tx.insert(QStringLiteral("note_records"),
                      {{QStringLiteral("title"), QStringLiteral("笔记 %1").arg(i)},
                       {QStringLiteral("content"), QStringLiteral("# 标题\n\n正文内容 %1 ").repeated(20).arg(i)},
                       {QStringLiteral("created_at"), now},
                       {QStringLiteral("updated_at"), now}});
        }
    });
    DatabaseHelper::close();
}

// Forty daily rules last run a year ago: the start-up after a long absence.
void addOverdueRules(const QString &directory)
{
    DatabaseHelper::setDatabasesDirectory(directory);
    auto &db = DatabaseHelper::database();
    const QDateTime yearAgo = QDateTime::currentDateTime().addYears(-1);
    const QDateTime firstDue(yearAgo.date().addDays(1), QTime(8, 0));
    db.transaction([&](AppDatabase &tx) {
        for (int i = 0; i < overdueRuleCount; ++i) {
            tx.insert(QStringLiteral("scheduled_bill_rules"),
                      {{QStringLiteral("account_book_id"), qint64(1 + i % 3)},
                       {QStringLiteral("category_id"), qint64(-1)},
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
// moved every rule past today and reports how long that took.
int measure(int argc, char *argv[], const QString &directory, bool waitForPass)
{
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    DatabaseHelper::setDatabasesDirectory(directory);

    QQmlApplicationEngine engine;
    AppComposition composition(std::make_shared<ShellBackgroundWork>());
    composition.load(engine);
    engine.load(QUrl(QStringLiteral("qrc:/Tarnu/App/Main.qml")));
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    if (!window)
        return 2;

    bool shellShown = false;
    QObject::connect(composition.context(), &AppContext::shellReady, [&] { shellShown = true; });
    QObject::connect(window, &QQuickWindow::frameSwapped, &app, [&] {
        if (!shellShown)
            return;
        const double firstFrame = sinceProcessStartMs();
        const double peak = peakMemoryMb();
        out << QStringLiteral("first frame of the shell: %1 ms (target %2 ms) %3\n")
                   .arg(firstFrame, 0, 'f', 1)
                   .arg(targetFirstFrameMs)
                   .arg(firstFrame <= targetFirstFrameMs ? QStringLiteral("ok") : QStringLiteral("OVER"));
        out << QStringLiteral("peak memory: %1 MB (target %2 MB) %3\n")
                   .arg(peak, 0, 'f', 1)
                   .arg(targetPeakMb)
                   .arg(peak <= targetPeakMb ? QStringLiteral("ok") : QStringLiteral("OVER"));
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
            out << QStringLiteral("recurring-bill pass: %1 pending runs written in %2 ms after the first frame\n")
                       .arg(runs)
                       .arg(sinceFrame.elapsed());
            out.flush();
            QCoreApplication::exit(0);
        });
        poll->start(10);
    });
    composition.start();
    return QGuiApplication::exec();
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc >= 3 && QByteArray(argv[1]) == "--measure")
        return measure(argc, argv, QString::fromLocal8Bit(argv[2]), argc >= 4 && QByteArray(argv[3]) == "--pass");

    QTemporaryDir directory;
    {
        QCoreApplication app(argc, argv);
        QElapsedTimer timer;
        timer.start();
        generate(directory.path());
        out << QStringLiteral("heavy database: %1 bills, %2 notes, built in %3 ms\n")
                   .arg(billCount)
                   .arg(noteCount)
                   .arg(timer.elapsed());
        out.flush();
    }
    const auto run = [&](const QStringList &arguments) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QString::fromLocal8Bit(argv[0]), arguments);
        child.waitForFinished(120'000);
        return child.exitCode();
    };
    out << "\nnothing due:\n";
    out.flush();
    const int nothingDue = run({QStringLiteral("--measure"), directory.path()});
    {
        QCoreApplication app(argc, argv);
        addOverdueRules(directory.path());
    }
    out << "\n" << overdueRuleCount << " daily rules, a year away:\n";
    out.flush();
    const int catchUp = run({QStringLiteral("--measure"), directory.path(), QStringLiteral("--pass")});
    return nothingDue != 0 ? nothingDue : catchUp;
}
