/*
 * Checks the app's first start on a desktop unlike the test session's: a private session bus, a
 * fake secret service that either never answers or refuses, and a small offscreen screen set up in
 * main(). Each test builds a temporary database and puts process-wide assistant objects in place
 * through Assistant and an ApiKeyProtector instance. It then either drives AISetup coroutines to
 * their end with finished() and connectionForCall(), or loads the real Main.qml through Window and
 * counts frames after the shell is ready. cleanup() clears the protector and the saved window
 * geometry, so no test inherits the last one's state.
 */
#include "ai/agent/ai_agent_service.h"
#include "ai/model/ai_setup.h"
#include "ai/model/api_key_protector.h"
#include "ai/model/model_config_dao.h"
#include "app/app_composition.h"
#include "app/app_context.h"
#include "app/pages/ai_chat/ai_chat_controller.h"
#include "app/pages/ai_chat/chat_message_list_model.h"
#include "app/shell/window_placement.h"
#include "app/startup/cross_client_app_state.h"
#include "database/database_helper.h"
#include "support/log_capture.h"
#include "support/temp_database.h"
#include "support/test_notification_server.h"
#include "support/test_secret_service.h"
#include "ui/l10n/language_controller.h"
#include "window_support/window_test_support.h"

#include <QCoroTask>
#include <QFile>
#include <QFileInfo>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;
using namespace tarnu;

namespace {

using Mode = test::TestSecretService::Mode;

// The screen of a small laptop; main() hands it to the offscreen platform.
constexpr QRect smallScreen{0, 0, 1024, 600};
// The plain API key; after saving, the stored column must not contain it and unsealing must give
// it back exactly.
const QString kSavedKey = QStringLiteral("sk-first-start-4d2c");
// The log line the fallback-to-key-file path must write exactly once per save when the keyring
// does not help.
const QString kFallbackMessage =
    QStringLiteral("[AISetup] 系统密钥环不可用，API Key 的加密密钥已保存在仅本人可读的密钥文件中");

// Runs a task to its end; false when it threw (QCoro::waitFor would never return then).
bool finished(QCoro::Task<> task)
{
    // The await sits inside try, so an exception from the inner task becomes false here instead of
    // escaping into waitFor.
    auto guarded = [](QCoro::Task<> inner) -> QCoro::Task<bool> {
        try {
            co_await std::move(inner);
            co_return true;
        } catch (...) {
            co_return false;
        }
    };
    // waitFor spins an event loop until the guarded task ends, so keyring time-outs and D-Bus
    // replies can arrive meanwhile.
    return QCoro::waitFor(guarded(std::move(task)));
}

std::shared_ptr<ModelConnection> connectionForCall(AISetup &setup)
{
    // Same guard as finished(), but a throw yields an empty pointer, which the caller's
    // QVERIFY(connection) then catches.
    auto guarded = [](AISetup *s) -> QCoro::Task<std::shared_ptr<ModelConnection>> {
        try {
            // Both the call and its await are inside try, so a throw from either ends in the
            // catch.
            auto preparing = s->connectionForCall();
            co_return co_await std::move(preparing);
        } catch (...) {
            co_return std::shared_ptr<ModelConnection>();
        }
    };
    return QCoro::waitFor(guarded(&setup));
}

QString keyFilePath()
{
    // The fallback key file sits beside the databases; its presence, size and permissions are what
    // the tests check.
    return DatabaseHelper::databasesDirectory() + QStringLiteral("/ai_install.key");
}

QString storedKey(const QString &id)
{
    // Reads the raw column straight from the table, bypassing AISetup, so the test sees the sealed
    // form; no row gives an empty string.
    const auto rows = DatabaseHelper::database().query(
        QStringLiteral("ai_model_configs"),
        {.columns = {QStringLiteral("api_key")}, .where = QStringLiteral("id = ?"), .whereArgs = {id}});
    return rows.isEmpty() ? QString() : rows.first().value(QStringLiteral("api_key")).toString();
}

// The process-wide assistant pieces of one test, put back afterwards.
struct Assistant
{
    Assistant()
    {
        // The constructor installs both objects and the destructor clears both before the members
        // die, so no global pointer outlives them.
        AISetup::setInstance(&setup);
        AIAgentService::setInstance(&agent);
    }
    ~Assistant()
    {
        AIAgentService::setInstance(nullptr);
        AISetup::setInstance(nullptr);
    }
    AISetup setup;
    AIAgentService agent;
};

// The real window over the composition, with frames counted from the shell's arrival.
struct Window
{
    Window()
    {
        // The composition goes into the engine before Main.qml is loaded, so it is there when the
        // QML is created.
        composition.load(engine);
        engine.load(QUrl(QStringLiteral("qrc:/Tarnu/App/Main.qml")));
        window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
        // A failed load leaves window null; each test checks it before using the window.
        if (!window)
            return;
        // Both connections use the window as context, and frameSwapped only counts once shellReady
        // has fired; frames before the shell count for nothing.
        QObject::connect(composition.context(), &AppContext::shellReady, window, [this] { shellShown = true; });
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [this] {
            if (shellShown)
                ++shellFrames;
        });
    }
    // Declared first, the engine is destroyed last, after the composition and after the window
    // pointer stops mattering.
    QQmlApplicationEngine engine;
    AppComposition composition{std::make_shared<test::IdleWork>()};
    QQuickWindow *window = nullptr;
    bool shellShown = false;
    int shellFrames = 0;
};

} // namespace

// The first start on a desktop that is not the test session's: a keyring that prompts or
// never answers, no notification server (this bus has none), a small screen.
class TestFirstStart : public QObject
{
    Q_OBJECT

    test::PrivateSessionBus m_bus; // before anything connects to a session bus

private slots:
    void initTestCase()
    {
        // A failed private bus would let the fake secret service and the app reach the real
        // session's bus.
        QVERIFY(m_bus.isValid());
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        // The remembered window geometry goes to a test folder.
        QStandardPaths::setTestModeEnabled(true);
        // With test mode on, this path is in the test folder; removing it gives the first window
        // no remembered geometry.
        QFile::remove(WindowPlacement::settingsPath());
    }

    void cleanup()
    {
        // Clears the install key a test set, so the next test's AISetup falls back to the
        // desktop's protector.
        ApiKeyProtector::setInstance(nullptr);
        QFile::remove(WindowPlacement::settingsPath());
    }

    void firstFrameAsksNothingOfTheKeyring_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<bool>("keyStored");
        // Silent with no key: nothing to unseal, and start-up must still not wait on the keyring.
        QTest::newRow("never-answers-no-key") << Mode::Silent << false;
        QTest::newRow("never-answers-key-stored") << Mode::Silent << true;
        // A refusing keyring is only tried with a stored key, where a prompt would matter.
        QTest::newRow("refuses-key-stored") << Mode::Refusing << true;
    }
    void firstFrameAsksNothingOfTheKeyring()
    {
        QFETCH(Mode, mode);
        QFETCH(bool, keyStored);
        test::TempDatabase temp;
        test::TestSecretService secrets(mode);
        QVERIFY(secrets.start());
        if (keyStored) {
            // A key saved in an earlier run, sealed with that run's install key.
            ApiKeyProtector::setInstance(ApiKeyProtector::withKey(QByteArray(ApiKeyProtector::keyBytes, 'k')));
            // The earlier run's objects die at the end of this block, clearing the globals before
            // the run under test.
            Assistant earlier;
            QVERIFY(finished(earlier.setup.initialize()));
            QVERIFY(finished(earlier.setup.updateApiKey(AISetup::defaultPresetId, kSavedKey)));
        }
        ApiKeyProtector::setInstance(nullptr); // the desktop's: the keyring, then the key file

        Assistant assistant;
        Window app;
        QVERIFY(app.window);
        app.composition.start();
        // The keyring would hold this for its own time-out (25 s) or its prompt.
        QTRY_VERIFY_WITH_TIMEOUT(app.shellFrames > 0, 15000);
        // The assistant's set-up follows the first frame and leaves the key sealed.
        QTRY_VERIFY(assistant.setup.currentConfig().has_value());
        // hasApiKey follows whether a sealed key is stored, yet apiKey stays empty: the key is
        // known to exist but is not unsealed.
        QCOMPARE(assistant.setup.hasApiKey(), keyStored);
        QCOMPARE(assistant.setup.currentConfig()->apiKey, QString());
        // An empty call list proves nothing in start-up or set-up contacted the secret service.
        QCOMPARE(secrets.calls(), QStringList());
        // No key file either: reading nothing must not create one.
        QVERIFY(!QFile::exists(keyFilePath()));
    }

    void savingAKeyWithoutTheKeyringSealsItWithTheKeyFile_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::newRow("never-answers") << Mode::Silent;
        QTest::newRow("refuses") << Mode::Refusing;
    }
    void savingAKeyWithoutTheKeyringSealsItWithTheKeyFile()
    {
        QFETCH(Mode, mode);
        test::TempDatabase temp;
        test::TestSecretService secrets(mode);
        QVERIFY(secrets.start());
        const auto desktopProtector = [] {
            // The keychain store gives up after 300 ms, then the file store is used; a fresh
            // protector each time keeps nothing cached between the two starts.
            return std::make_unique<ApiKeyProtector>(
                std::make_shared<KeychainInstallKeyStore>(KeychainInstallKeyStore::defaultService,
                                                          KeychainInstallKeyStore::defaultAccount, 300ms),
                std::make_shared<FileInstallKeyStore>(keyFilePath()));
        };
        ApiKeyProtector::setInstance(desktopProtector());
        {
            Assistant assistant;
            QVERIFY(finished(assistant.setup.initialize()));
            // Initialising alone must not touch the keyring; only saving may.
            QCOMPARE(secrets.calls(), QStringList());

            test::LogCapture log;
            QVERIFY(finished(assistant.setup.updateApiKey(AISetup::defaultPresetId, kSavedKey)));
            QVERIFY(!secrets.calls().isEmpty()); // saving asked the keyring
            // Exactly one fallback line: the save did not retry or fall back twice.
            QCOMPARE(log.lines().count(kFallbackMessage), 1);
            QCOMPARE(assistant.setup.currentConfig()->apiKey, kSavedKey);
        }
        const QString stored = storedKey(AISetup::defaultPresetId);
        // The stored value must be recognised as sealed and must not contain the plain key
        // anywhere.
        QVERIFY2(ApiKeyProtector::isProtected(stored) && !stored.contains(kSavedKey), qPrintable(stored));
        const QFileInfo keyFile(keyFilePath());
        // The file holds just the raw install key, keyBytes bytes long.
        QCOMPARE(keyFile.size(), qint64(ApiKeyProtector::keyBytes));
        // Masking out group and other bits must leave nothing: only the owner may read or write
        // it.
        QCOMPARE(keyFile.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                                          QFileDevice::WriteOther),
                 QFileDevice::Permissions());

        // The next start reads it back from the key file when the assistant first calls.
        ApiKeyProtector::setInstance(desktopProtector());
        Assistant next;
        QVERIFY(finished(next.setup.initialize()));
        QVERIFY(next.setup.hasApiKey());
        // The count before the call; an equal count after shows the key came from the file, not
        // from a new keyring request.
        const int callsBefore = int(secrets.calls().size());
        const auto connection = connectionForCall(next.setup);
        QVERIFY(connection);
        QCOMPARE(connection->config().apiKey, kSavedKey);
        QCOMPARE(next.setup.currentConfig()->apiKey, kSavedKey);
        QCOMPARE(int(secrets.calls().size()), callsBefore);
    }

    void windowFitsTheScreenAndComesBackWhereItWasLeft()
    {
        test::TempDatabase temp;
        QScreen *screen = QGuiApplication::primaryScreen();
        // Confirms main()'s configured 1024x600 screen is what the platform reports.
        QCOMPARE(screen->availableGeometry(), smallScreen);
        ApiKeyProtector::setInstance(ApiKeyProtector::withKey(QByteArray(ApiKeyProtector::keyBytes, 'k')));
        Assistant assistant;
        // Moved 64 px right and narrowed to 900, it still fits in the 1024x600 screen.
        const QRect moved(64, 0, 900, 600);
        {
            Window app;
            QVERIFY(app.window);
            app.composition.start();
            QVERIFY(QTest::qWaitForWindowExposed(app.window));
            QTRY_VERIFY(app.shellFrames > 0);
            QVERIFY2(smallScreen.contains(app.window->geometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                                  .arg(app.window->x())
                                                                                  .arg(app.window->y())
                                                                                  .arg(app.window->width())
                                                                                  .arg(app.window->height())));
            // The window takes the whole small screen rather than a larger preferred size.
            QCOMPARE(app.window->size(), QSize(1024, 600));
            QVERIFY(app.window->minimumWidth() <= smallScreen.width());
            QVERIFY(app.window->minimumHeight() <= smallScreen.height());

            // Waiting for the geometry to settle before closing makes sure the moved rect is what
            // gets remembered.
            app.window->setGeometry(moved);
            QTRY_COMPARE(app.window->geometry(), moved);
            app.window->close();
        }
        Window again;
        QVERIFY(again.window);
        // Without start(), the new window already has the left geometry, so it is applied when
        // Main.qml loads.
        QCOMPARE(again.window->geometry(), moved);
    }

    void chatTimesFollowTheLanguage()
    {
        test::TempDatabase temp;
        ApiKeyProtector::setInstance(ApiKeyProtector::withKey(QByteArray(ApiKeyProtector::keyBytes, 'k')));
        Assistant assistant;
        Window app;
        QVERIFY(app.window);
        app.composition.start();
        QTRY_VERIFY(app.shellFrames > 0);

        // Tab 2 is where the chat stack lives; the time pills are searched from it.
        app.composition.shell()->selectTab(2);
        QTRY_VERIFY(test::findStack(app.window->contentItem(), 2));
        QQuickItem *stack = test::findStack(app.window->contentItem(), 2);
        QTRY_VERIFY(stack->property("currentItem").value<QQuickItem *>());
        AIChatController *chat = app.composition.chat();
        QTRY_VERIFY(!chat->isLoadingConversations());
        const QDateTime sent = QDateTime::currentDateTime();
        // Both messages share one timestamp, so exactly one separator pill is expected, labelled
        // as today.
        chat->messages()->reset(
            {ChatMessage(QStringLiteral("午饭 35"), true, sent), ChatMessage(QStringLiteral("已记下。"), false, sent)});
        const QString clock = sent.toString(QStringLiteral("HH:mm"));

        // The time pill shown on screen (the answer's row has none).
        const auto shownTimes = [stack] {
            // A breadth-first walk over every item under the stack, keeping visible separators
            // only.
            QStringList texts;
            QList<QQuickItem *> items{stack};
            while (!items.isEmpty()) {
                QQuickItem *item = items.takeFirst();
                items.append(item->childItems());
                if (item->objectName() == QLatin1String("chatTimeSeparator") && item->isVisible())
                    texts.append(item->property("text").toString());
            }
            return texts;
        };
        QTRY_COMPARE(shownTimes(), QStringList{QStringLiteral("今天 ") + clock});

        // Switching language must redo the already-shown pill: "今天 " becomes "Today " with the
        // same clock text.
        app.composition.language()->setLanguageByName(QStringLiteral("english"));
        QTRY_COMPARE(shownTimes(), QStringList{QStringLiteral("Today ") + clock});
        app.composition.language()->setLanguageByName(QStringLiteral("simplifiedChinese"));
        QTRY_COMPARE(shownTimes(), QStringList{QStringLiteral("今天 ") + clock});
    }
};

int main(int argc, char *argv[])
{
    // A screen smaller than the window's preferred size.
    QTemporaryDir dir;
    // The offscreen platform reads the screen layout from this JSON; the temporary dir lives until
    // main returns.
    const QString config = dir.filePath(QStringLiteral("screens.json"));
    QFile file(config);
    if (!dir.isValid() || !file.open(QIODevice::WriteOnly))
        return 1;
    file.write(QStringLiteral(R"({"windowFrameMargins": false, "screens": [{"name": "small", "x": %1, "y": %2,
        "width": %3, "height": %4, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                   .arg(smallScreen.x())
                   .arg(smallScreen.y())
                   .arg(smallScreen.width())
                   .arg(smallScreen.height())
                   .toUtf8());
    file.close();
    // Must be set before QGuiApplication is built, since the platform plugin is chosen and
    // configured then.
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toUtf8());
    QGuiApplication app(argc, argv);
    QGuiApplication::setQuitOnLastWindowClosed(false); // a test closes the window
    // Created after the application, so the private bus member is set up with an event loop in
    // place and before anything else connects.
    TestFirstStart test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_first_start.moc"
