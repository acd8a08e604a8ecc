/*
 * Loads the real Main.qml through AppComposition over a temporary database, with a fake background
 * worker that does nothing and only counts its scheduled runs. A message handler collects only the
 * messages that isScreenWarning accepts, and each test fails if any were collected. The engine and
 * the composition live in an inner scope, so messages from their teardown are collected too before
 * the handler is restored. The second test blocks the database path with a folder to drive
 * start-up into its error page, then clears the block and retries.
 */
#include "app/app_composition.h"
#include "app/app_context.h"
#include "app/router/app_router.h"
#include "app/shell/active_tab_notifier.h"
#include "app/shell/app_shell_controller.h"
#include "app/shell/i_shell_background_work.h"
#include "app/startup/cross_client_app_state.h"
#include "core/error_reporting.h"
#include "database/database_helper.h"
#include "support/screen_warnings.h"
#include "support/temp_database.h"
#include "ui/l10n/language_controller.h"
#include "ui/theme/theme_controller.h"
#include "window_support/window_test_support.h"

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>
#include <QtQuickTest/quicktest.h>

using namespace tarnu;

namespace {

// Reports no enabled rules and nothing due, so it triggers no timer and no prompt; only the
// scheduled runs are counted.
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

// A global, because the message handler is a plain function with no context of its own.
QStringList qmlMessages;

// Keeps only the messages isScreenWarning accepts, and does not pass any message on to the
// previous handler.
void collectMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (tarnu::test::isScreenWarning(type, context))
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
    // The Basic style is set before any engine exists, so every test loads its controls with the
    // same style.
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Basic")); }

    void shellLoadsWithoutWarnings()
    {
        test::TempDatabase temp;
        StartupLog::clear();
        qmlMessages.clear();
        // The previous handler is kept so it can be restored once the engine scope has closed.
        const auto previous = qInstallMessageHandler(collectMessages);

        auto work = std::make_shared<IdleWork>();
        {
            QQmlApplicationEngine engine;
            AppComposition composition(work);
            // The composition is attached to the engine before Main.qml is loaded, and started
            // only after the root window exists.
            composition.load(engine);
            engine.load(QUrl(QStringLiteral("qrc:/Tarnu/App/Main.qml")));
            QCOMPARE(engine.rootObjects().size(), 1);
            auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
            QVERIFY(window);
            composition.start();
            QTRY_VERIFY(composition.state()->ready());
            // The background tasks start after the first frame (the window becoming active may add a run).
            QTRY_VERIFY(work->scheduledRuns >= 1);
            // The title is compared right away, once start-up reports ready.
            QCOMPARE(window->title(), QStringLiteral("Saldrik"));

            // Every tab once, and back.
            for (int tab = 0; tab < AppRouter::branchCount; ++tab) {
                composition.shell()->selectTab(tab);
                QCOMPARE(ActiveTabNotifier::instance().value(), tab);
                // Waits for polish so that each tab's items are laid out before the next tab is
                // selected.
                QVERIFY(QQuickTest::qWaitForPolish(window));
            }
            composition.shell()->selectTab(0);

            test::ScreenPictures pictures(window, composition, QStringLiteral("shell"));
            pictures.take(QStringLiteral("books"));
            // The shell in every other theme too.
            const QString dir = qEnvironmentVariable("SCREENSHOT_DIR");
            for (const auto &mode : composition.theme()->modeNames()) {
                composition.theme()->setThemeByName(mode);
                QVERIFY(test::settled(window, composition));
                // Pictures are saved only when the screen pictures are enabled; the themes are
                // switched and settled either way.
                if (pictures.enabled())
                    QVERIFY(window->grabWindow().save(QDir(dir).filePath(QStringLiteral("shell_%1.png").arg(mode))));
            }
            // The run count is recorded so the language switch can be shown to add a run.
            const int runsBeforeLanguage = work->scheduledRuns;
            composition.language()->setLanguageByName(QStringLiteral("english"));
            // The title follows the language change at once, before the tasks rerun.
            QCOMPARE(window->title(), QStringLiteral("Quorvell"));
            QTRY_VERIFY(work->scheduledRuns > runsBeforeLanguage); // a language change runs the tasks again
        }

        qInstallMessageHandler(previous);
        // Any warning collected, teardown included, fails the test and is printed in the failure
        // message.
        QVERIFY2(qmlMessages.isEmpty(), qPrintable(qmlMessages.join(QLatin1Char('\n'))));
        QVERIFY2(StartupLog::isEmpty(), qPrintable(StartupLog::text()));
    }

    // A database file that cannot be opened (here a folder stands where the file belongs)
    // fails start-up three times and shows the error page with the reason, never a shell
    // whose screens all fail; once the file can be opened, the retry button starts the app.
    void unopenableDatabaseShowsTheErrorPageAndRetryRecovers()
    {
        test::TempDatabase temp;
        // The database is closed so that its file path can be replaced by a folder.
        DatabaseHelper::close();
        const QString blocked = DatabaseHelper::databasePath();
        QVERIFY(QDir().mkpath(blocked));
        StartupLog::clear();
        qmlMessages.clear();
        const auto previous = qInstallMessageHandler(collectMessages);
        const QString dir = qEnvironmentVariable("SCREENSHOT_DIR");
        if (!dir.isEmpty())
            QDir().mkpath(dir);

        auto work = std::make_shared<IdleWork>();
        {
            QQmlApplicationEngine engine;
            AppComposition composition(work);
            composition.load(engine);
            engine.load(QUrl(QStringLiteral("qrc:/Tarnu/App/Main.qml")));
            QCOMPARE(engine.rootObjects().size(), 1);
            auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
            QVERIFY(window);
            // Start-up has not begun yet, so the optional picture here shows the launching screen.
            QVERIFY(QTest::qWaitForWindowExposed(window));
            QVERIFY(QQuickTest::qWaitForPolish(window));
            if (!dir.isEmpty())
                QVERIFY(window->grabWindow().save(QDir(dir).filePath(QStringLiteral("startup_launching.png"))));

            composition.start();
            // A long timeout, because start-up has to fail on every attempt before the failed
            // state is set.
            QTRY_VERIFY_WITH_TIMEOUT(composition.state()->failed(), 10000);
            QCOMPARE(composition.state()->attempts(), CrossClientAppState::maxAttempts);
            QVERIFY(!composition.state()->ready());
            const QString detail = composition.state()->errorDetail();
            // The detail lists each attempt's reason under a bracketed number: the first at the
            // start, the third on its own line.
            QVERIFY2(detail.startsWith(QStringLiteral("[1] ")) && detail.contains(QStringLiteral("\n[3] ")),
                     qPrintable(detail));

            QQuickItem *page = nullptr;
            // The assignment inside QTRY_VERIFY keeps the found page; the double parentheses mark
            // it as an intended assignment.
            QTRY_VERIFY((page = window->findChild<QQuickItem *>(QStringLiteral("startupErrorPage"))));
            auto *retry = page->findChild<QQuickItem *>(QStringLiteral("startupRetry"));
            QVERIFY(retry);
            QVERIFY(QQuickTest::qWaitForPolish(window));
            if (!dir.isEmpty())
                QVERIFY(window->grabWindow().save(QDir(dir).filePath(QStringLiteral("startup_error.png"))));

            // Removing the folder lets the next open succeed, so the retry has something to
            // recover to.
            QVERIFY(QDir(blocked).removeRecursively());
            // The button's centre is mapped to scene coordinates because the click is sent to the
            // window.
            const QPointF centre = retry->mapToScene(QPointF(retry->width() / 2, retry->height() / 2));
            QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
            QTRY_VERIFY(composition.state()->ready());
            QVERIFY(!composition.state()->failed());
            QVERIFY(StartupLog::isEmpty());
            QTRY_VERIFY(work->scheduledRuns >= 1);
        }
        qInstallMessageHandler(previous);
        QVERIFY2(qmlMessages.isEmpty(), qPrintable(qmlMessages.join(QLatin1Char('\n'))));
    }
};

// A real window is shown, so this test needs the full GUI main, unlike the other two.
QTEST_MAIN(TestAppWindow)
#include "tst_app_window.moc"
