#include "app/app_composition.h"
#include "app/app_context.h"
#include "app/router/app_router.h"
#include "app/shell/active_tab_notifier.h"
#include "app/shell/app_shell_controller.h"
#include "app/shell/i_shell_background_work.h"
#include "app/startup/cross_client_app_state.h"
#include "core/error_reporting.h"
#include "support/temp_database.h"
#include "ui/l10n/language_controller.h"
#include "ui/theme/theme_controller.h"

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>

using namespace tarnu;

namespace {

class IdleWork : public IShellBackgroundWork
{
public:
    int scheduledRuns = 0;
    QCoro::Task<bool> processScheduledAccounting() override
    {
        ++scheduledRuns;
        co_return false;
    }
    QCoro::Task<std::optional<qint64>> nextScheduledDueAt() override { co_return std::nullopt; }
    QCoro::Task<bool> rescheduleReminders() override { co_return false; }
    QCoro::Task<> offerNotificationPermission() override { co_return; }
    QCoro::Task<> offerAutoStartPermission() override { co_return; }
};

QStringList qmlMessages;

void collectMessages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg)
        qmlMessages.append(message);
}

} // namespace

// Loads the whole window offscreen: start-up, the shell with its six tabs, a theme and
// language switch; no QML warning may appear. With SCREENSHOT_DIR set it also writes
// a picture of the shell in every theme.
class TestAppWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Basic")); }

    void shellLoadsWithoutWarnings()
    {
        test::TempDatabase temp;
        StartupLog::clear();
        qmlMessages.clear();
        const auto previous = qInstallMessageHandler(collectMessages);

        auto work = std::make_shared<IdleWork>();
        {
            QQmlApplicationEngine engine;
            AppComposition composition(work);
            composition.load(engine);
            engine.load(QUrl(QStringLiteral("qrc:/Tarnu/App/Main.qml")));
            QCOMPARE(engine.rootObjects().size(), 1);
            auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
            QVERIFY(window);
            composition.start();
            QTRY_VERIFY(composition.state()->ready());
            // The background tasks start after the first frame (the window becoming active may add a run).
            QTRY_VERIFY(work->scheduledRuns >= 1);
            QTest::qWait(50);
            QCOMPARE(window->title(), QStringLiteral("Saldrik"));

            // Every tab once, and back.
            for (int tab = 0; tab < AppRouter::branchCount; ++tab) {
                composition.shell()->selectTab(tab);
                QCOMPARE(ActiveTabNotifier::instance().value(), tab);
                QTest::qWait(20);
            }
            composition.shell()->selectTab(0);

            const QString dir = qEnvironmentVariable("SCREENSHOT_DIR");
            for (const auto &mode : composition.theme()->modeNames()) {
                composition.theme()->setThemeByName(mode);
                QTest::qWait(ThemeController::animationMs + 60);
                if (!dir.isEmpty()) {
                    QDir().mkpath(dir);
                    QVERIFY(window->grabWindow().save(QDir(dir).filePath(QStringLiteral("shell_%1.png").arg(mode))));
                }
            }
            const int runsBeforeLanguage = work->scheduledRuns;
            composition.language()->setLanguageByName(QStringLiteral("english"));
            QCOMPARE(window->title(), QStringLiteral("Quorvell"));
            QTRY_VERIFY(work->scheduledRuns > runsBeforeLanguage); // a language change runs the tasks again
        }

        qInstallMessageHandler(previous);
        QVERIFY2(qmlMessages.isEmpty(), qPrintable(qmlMessages.join(QLatin1Char('\n'))));
        QVERIFY2(StartupLog::isEmpty(), qPrintable(StartupLog::text()));
    }
};

QTEST_MAIN(TestAppWindow)
#include "tst_app_window.moc"
