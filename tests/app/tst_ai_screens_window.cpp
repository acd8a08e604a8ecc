/*
 * Drives the assistant's chat screen and its model settings screen inside the real main window,
 * against a fake model server, and takes named pictures of each state. A message handler collects
 * screen warnings for the whole run, and the test fails at the end if any arrived. The helpers
 * search both the object tree and the item tree for stack views, QML-defined types and named
 * objects, and evaluate QML expressions in an item's own context. The single test is one ordered
 * scenario: point the selected model at the local server, then go through the key dialog,
 * regenerated answers, image blocking, streaming and stop, Enter handling, the drawer and delete
 * confirmation, and model settings with a custom model added. Each step relies on the stored state
 * the earlier steps left behind.
 */
#include "ai/model/ai_setup.h"
#include "ai/model/api_key_protector.h"
#include "ai/model/model_config_dao.h"
#include "app/app_composition.h"
#include "app/pages/ai_chat/ai_chat_controller.h"
#include "app/pages/model_settings/ai_model_settings_model.h"
#include "app/shell/app_shell_controller.h"
#include "app/shell/i_shell_background_work.h"
#include "app/startup/cross_client_app_state.h"
#include "domain/display/display_prefs_service.h"
#include "support/fake_model_server.h"
#include "support/screen_warnings.h"
#include "support/temp_database.h"
#include "ui/controls/snack_bar_controller.h"
#include "ui/theme/theme_controller.h"
#include "window_support/window_test_support.h"

#include <QDir>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTest>

#include <QSet>

#include <algorithm>
#include <functional>

using namespace tarnu;
using test::FakeModelServer;

namespace {

using test::IdleWork;

// Global because the message handler is a plain function; cleared at the start of the test and
// read after the window is gone.
QStringList qmlMessages;
// Kept so every message is still passed on to the handler that was installed before.
QtMessageHandler previousHandler = nullptr;

void collectMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Only what isScreenWarning accepts is collected; every message is forwarded either way.
    if (tarnu::test::isScreenWarning(type, context))
        qmlMessages.append(message);
    if (previousHandler)
        previousHandler(type, context, message);
}

// Depth-first over visual children; returns the first stack view whose QML `branch` property
// equals the tab index, or null.
QQuickItem *findStack(QQuickItem *item, int branch)
{
    if (item->inherits("QQuickStackView") && item->property("branch").toInt() == branch)
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = findStack(child, branch))
            return found;
    }
    return nullptr;
}

// Every object below root, through both the object tree and the item tree.
QList<QObject *> findAll(QObject *root, const std::function<bool(QObject *)> &match)
{
    QList<QObject *> found;
    // An item can be both a QObject child and a visual child, so without this set it would be
    // visited and matched twice.
    QSet<QObject *> seen;
    const std::function<void(QObject *)> visit = [&](QObject *object) {
        if (!object || seen.contains(object))
            return;
        seen.insert(object);
        if (match(object))
            found << object;
        for (QObject *child : object->children())
            visit(child);
        // An item's visual children need not be its QObject children, so both lists are walked.
        if (auto *item = qobject_cast<QQuickItem *>(object)) {
            for (QQuickItem *child : item->childItems())
                visit(child);
        }
    };
    visit(root);
    return found;
}

QObject *byClass(QObject *root, const char *type)
{
    const auto found = findAll(root, [type](QObject *object) {
        // QML-defined types get runtime class names such as "InputDialog_QMLTYPE_…", so the prefix
        // plus "_QMLTYPE" selects instances of that QML type. The first match in traversal order
        // wins.
        return QByteArray(object->metaObject()->className()).startsWith(QByteArray(type) + "_QMLTYPE");
    });
    return found.isEmpty() ? nullptr : found.first();
}

QVariant evaluate(QObject *scope, const QString &script)
{
    // With scope as both context and `this`, the script can call the page's own functions such as
    // send() or regenerate().
    QQmlExpression expression(qmlContext(scope), scope, script);
    const QVariant value = expression.evaluate();
    // On an error the returned value is invalid, and the warning reaches the collecting handler.
    if (expression.hasError())
        qWarning().noquote() << expression.error().toString();
    return value;
}

// A server that only counts who connects (an image fetch would).
class CountingServer : public QTcpServer
{
public:
    // Incremented for each accepted socket; any request for an image on this port would raise it
    // above zero.
    int connections = 0;
    CountingServer()
    {
        // Port 0 by default, so the system picks a free local port; serverPort() is what goes into
        // the image URL.
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            // Drains every pending socket per signal and closes it at once, so nothing is ever
            // served.
            while (QTcpSocket *socket = nextPendingConnection()) {
                ++connections;
                socket->close();
            }
        });
    }
};

} // namespace

class TestAIScreensWindow : public QObject
{
    Q_OBJECT

    test::ScreenPictures *m_pictures = nullptr;

    // Only valid while the ScreenPictures object in the test's inner scope lives.
    void picture(const QString &name) { m_pictures->take(name); }

    // Waits until the dialog of that type below `root` stands open.
    static QObject *openDialog(QObject *root, const char *type)
    {
        QObject *dialog = nullptr;
        // Searches again on each poll, because the dialog may be created only after the call that
        // opens it. Returns null if it is not open before qWaitFor's timeout.
        if (!QTest::qWaitFor([&] { return (dialog = byClass(root, type)) && dialog->property("opened").toBool(); }))
            return nullptr;
        return dialog;
    }

private slots:
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Basic")); }

    void chatAndModelSettingsInAWindow()
    {
        test::TempDatabase temp;
        DisplayPrefsService::resetForTests();
        ApiKeyProtector::setInstance(ApiKeyProtector::withKey(QByteArray(ApiKeyProtector::keyBytes, 'k')));
        FakeModelServer server;
        CountingServer images;
        qmlMessages.clear();
        const auto previous = qInstallMessageHandler(collectMessages);
        previousHandler = previous;
        {
            // Engine and composition are destroyed at the end of this scope, before the handler is
            // restored, so warnings raised during teardown are still collected.
            QQmlApplicationEngine engine;
            AppComposition composition(std::make_shared<IdleWork>());
            composition.load(engine);
            engine.load(QUrl(QStringLiteral("qrc:/Tarnu/App/Main.qml")));
            // Main.qml must yield exactly one root object, the window.
            QCOMPARE(engine.rootObjects().size(), 1);
            auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
            QVERIFY(window);
            test::ScreenPictures pictures(window, composition, QStringLiteral("ai"));
            m_pictures = &pictures;
            composition.start();
            // The current model configuration exists only after startup reports ready.
            QTRY_VERIFY(composition.state()->ready());
            AISetup *setup = AISetup::instance();
            QTRY_VERIFY(setup->currentConfig()); // the assistant's set-up follows the first frame
            // The selected configuration talks to the local server, still without a key.
            ModelConfig local = *setup->currentConfig();
            local.baseUrl = server.baseUrl().toString();
            ModelConfigDao().save(local);
            ModelConfigDao().markSelected(local.id);
            setup->buildConnection(local);
            AIChatController *chat = composition.chat();

            // Tab 2 is the chat branch, which is why findStack looks for branch 2.
            composition.shell()->selectTab(2);
            QTRY_VERIFY(findStack(window->contentItem(), 2));
            // Fetched again because QTRY_VERIFY only evaluates its condition.
            QQuickItem *stack = findStack(window->contentItem(), 2);
            QTRY_VERIFY(stack->property("currentItem").value<QQuickItem *>());
            auto *page = stack->property("currentItem").value<QQuickItem *>();
            QVERIFY(QByteArray(page->metaObject()->className()).startsWith("AIChatPage"));
            QTRY_VERIFY(!chat->isLoadingConversations());
            // Before any message, the title is the model's display name.
            QCOMPARE(page->property("title").toString(), local.displayName);
            picture(QStringLiteral("welcome"));

            // Without a key, sending opens the key dialog; cancel sends nothing, a blank
            // key keeps it open, a key is stored trimmed and the message goes out.
            server.enqueue({FakeModelServer::classification(QStringLiteral("chat")),
                            FakeModelServer::sse({QStringLiteral("## 午饭\n\n已记下 **35 元**，"),
                                                  QStringLiteral("详见 [说明](https://example.com)。\n\n"
                                                                 "```\ncode\n```\n> 引用")})});
            // Sent through the page's QML function, the same path the send button takes.
            evaluate(page, QStringLiteral("send('午饭花了 35 元')"));
            QObject *dialog = openDialog(page, "InputDialog");
            QVERIFY(dialog);
            picture(QStringLiteral("key_dialog"));
            // Confirming with an empty field must leave the dialog open.
            QMetaObject::invokeMethod(dialog, "confirm");
            QVERIFY(dialog->property("visible").toBool());
            QObject *keyField = nullptr;
            // The last text field found is taken as the key field.
            for (QObject *child : dialog->findChildren<QObject *>()) {
                if (child->inherits("QQuickTextField"))
                    keyField = child;
            }
            QVERIFY(keyField);
            QCOMPARE(keyField->property("echoMode").toInt(), 2); // TextInput.Password
            keyField->setProperty("text", QStringLiteral("  sk-local  "));
            // Setting `text` from C++ does not emit textEdited, so it is emitted here for the
            // dialog to see the edit.
            QMetaObject::invokeMethod(keyField, "textEdited");
            QMetaObject::invokeMethod(dialog, "confirm");
            // Answers wait for the keyring when a call seals a stored key; on a loaded
            // machine the suite's one keyring daemon answers slowly.
            QTRY_VERIFY2_WITH_TIMEOUT(
                !chat->isLoading() && chat->messages()->size() == 2,
                qPrintable(QStringLiteral("loading %1, bubbles %2 (screen %3)")
                               .arg(chat->isLoading())
                               .arg(chat->messages()->size())
                               .arg(evaluate(page, QStringLiteral("AIChat.messages.count")).toInt())),
                20000);
            // The key was typed with surrounding spaces, and it is both stored and sent without
            // them.
            QCOMPARE(setup->currentConfig()->apiKey, QStringLiteral("sk-local"));
            QCOMPARE(server.requests().last().headers.value("authorization"), QByteArray("Bearer sk-local"));
            QCOMPARE(chat->messages()->at(0).text(), QStringLiteral("午饭花了 35 元"));
            // Once a message exists, the conversation's title is its first message.
            QCOMPARE(page->property("title").toString(), QStringLiteral("午饭花了 35 元"));

            // A second exchange with two versions of its answer.
            server.enqueue({FakeModelServer::classification(QStringLiteral("chat")),
                            FakeModelServer::sse({QStringLiteral("晚饭记 50 元。")})});
            QVERIFY(chat->sendMessage(QStringLiteral("晚饭 50")));
            QTRY_VERIFY_WITH_TIMEOUT(!chat->isLoading(), 20000);
            server.enqueue({FakeModelServer::classification(QStringLiteral("chat")),
                            FakeModelServer::sse({QStringLiteral("好的，晚饭 50 元已记账。")})});
            // After two exchanges there are four messages (user, answer, user, answer), so index 3
            // is the second answer, which now gets a second version.
            evaluate(page, QStringLiteral("regenerate(3)"));
            QTRY_VERIFY_WITH_TIMEOUT(!chat->isLoading(), 20000);
            // Waits until layout is done, since the version buttons only exist once their
            // delegates are created.
            QVERIFY(test::settled(window, composition));
            const auto versionButtons =
                findAll(page, [](QObject *o) { return o->objectName() == QLatin1String("versionButton"); });
            QVERIFY(!versionButtons.isEmpty());
            // Not every version button has to show; at least one must.
            QVERIFY(std::any_of(versionButtons.cbegin(), versionButtons.cend(),
                                [](QObject *button) { return button->property("visible").toBool(); }));
            picture(QStringLiteral("conversation"));

            // An answer with an image of a local server: nothing is fetched.
            server.enqueue(
                {FakeModelServer::classification(QStringLiteral("chat")),
                 FakeModelServer::sse(
                     {QStringLiteral("看图：![猫](http://127.0.0.1:%1/cat.png)").arg(images.serverPort())})});
            QVERIFY(chat->sendMessage(QStringLiteral("给我一张图")));
            QTRY_VERIFY_WITH_TIMEOUT(!chat->isLoading(), 20000);
            // Laid out and drawn: an image the answer named would have been asked for.
            QVERIFY(test::settled(window, composition));
            // Forces a real frame, so an image the answer named would have been requested by now.
            window->grabWindow();
            QCOMPARE(images.connections, 0);

            // Streaming: typing dots, then text, and the pulsing stop button.
            server.enqueue({FakeModelServer::classification(QStringLiteral("chat")),
                            FakeModelServer::sse({QStringLiteral("正在"), QStringLiteral("思考")}, 1500)});
            QVERIFY(chat->sendMessage(QStringLiteral("慢慢说")));
            // Checked at once, while the answer is still streaming.
            QVERIFY(chat->isLoading());
            picture(QStringLiteral("streaming"));
            // Stopping ends loading immediately, without waiting for the stream.
            chat->stopMessage();
            QVERIFY(!chat->isLoading());

            // Enter and Shift+Enter in the input.
            auto *input = page->property("input").value<QQuickItem *>();
            QVERIFY(input);
            input->forceActiveFocus();
            // Cursor at 3, after the first three characters. Shift+Return inserts "\n" there,
            // giving "第一行\n第二行" with the cursor at 4.
            input->setProperty("text", QStringLiteral("第一行第二行"));
            QMetaObject::invokeMethod(input, "select", Q_ARG(int, 3), Q_ARG(int, 3));
            QTest::keyClick(window, Qt::Key_Return, Qt::ShiftModifier);
            QCOMPARE(input->property("text").toString(), QStringLiteral("第一行\n第二行"));
            QCOMPARE(input->property("cursorPosition").toInt(), 4);
            // With characters 0 to 3 selected, Shift+Return replaces the selection with "\n",
            // giving "\n" + "\n第二行" and a cursor at 1.
            QMetaObject::invokeMethod(input, "select", Q_ARG(int, 0), Q_ARG(int, 3));
            QTest::keyClick(window, Qt::Key_Return, Qt::ShiftModifier);
            QCOMPARE(input->property("text").toString(), QStringLiteral("\n\n第二行"));
            QCOMPARE(input->property("cursorPosition").toInt(), 1);
            // Enter while an answer runs does nothing; otherwise it sends.
            server.enqueue({FakeModelServer::classification(QStringLiteral("chat")),
                            FakeModelServer::sse({QStringLiteral("收到")}, 400)});
            // Plain Return sends: the user's message and the answer's bubble together add two.
            const int before = chat->messages()->size();
            input->setProperty("text", QStringLiteral("回车发送"));
            QTest::keyClick(window, Qt::Key_Return);
            // Checked before the answer finishes streaming, so the next Return arrives while the
            // chat is busy.
            QCOMPARE(chat->messages()->size(), before + 2);
            QCOMPARE(input->property("text").toString(), QString());
            input->setProperty("text", QStringLiteral("忙时回车"));
            QTest::keyClick(window, Qt::Key_Return);
            // A Return while busy keeps the typed text and adds no messages.
            QCOMPARE(input->property("text").toString(), QStringLiteral("忙时回车"));
            QCOMPARE(chat->messages()->size(), before + 2);
            // Waits for the streamed answer, then empties the input before the drawer is tested.
            QTRY_VERIFY_WITH_TIMEOUT(!chat->isLoading(), 20000);
            input->setProperty("text", QString());

            // The drawer, the delete confirmation and the model settings screen.
            chat->openDrawer();
            QVERIFY(test::settled(window, composition));
            picture(QStringLiteral("drawer"));
            const qint64 active = chat->currentConversationId();
            evaluate(page, QStringLiteral("confirmDelete(%1, 'x')").arg(active));
            // QPointer, because the dialog may be destroyed when it closes; hence `!confirm ||`
            // below.
            QPointer<QObject> confirm = openDialog(page, "ConfirmDialog");
            QVERIFY(confirm);
            QTest::keyClick(window, Qt::Key_Escape);
            QTRY_VERIFY(!confirm || !confirm->property("visible").toBool());
            QCOMPARE(chat->currentConversationId(), active);
            // Escape cancelled the delete: the same conversation is current, and the only one,
            // since every exchange went into it.
            QCOMPARE(chat->conversations()->rowCount(), 1);
            // The next Escape closes the drawer; the chat stays.
            QPointer<QObject> drawer = page->property("drawer").value<QObject *>();
            QVERIFY(drawer);
            QTRY_VERIFY(drawer->property("opened").toBool());
            // The first Escape went to the confirmation, so this one closes the drawer while the
            // chat page stays current.
            QTest::keyClick(window, Qt::Key_Escape);
            QTRY_VERIFY(!drawer->property("visible").toBool());
            QCOMPARE(stack->property("currentItem").value<QQuickItem *>(), page);

            evaluate(page, QStringLiteral("openModelSettings()"));
            // Depth 2 and not busy means the push transition has finished before currentItem is
            // read.
            QTRY_COMPARE(stack->property("depth").toInt(), 2);
            QTRY_COMPARE(stack->property("busy").toBool(), false);
            auto *settings = stack->property("currentItem").value<QQuickItem *>();
            QVERIFY(QByteArray(settings->metaObject()->className()).startsWith("AIModelSettingsPage"));
            // The card in use in view.
            QObject *models = settings->property("settingsModel").value<QObject *>();
            int inUseRow = -1;
            auto *listModel = qobject_cast<QAbstractItemModel *>(models);
            QVERIFY(listModel);
            // The last row marked in use wins; at least one must be.
            for (int row = 0; row < listModel->rowCount(); ++row) {
                if (listModel->index(row, 0).data(AIModelSettingsModel::InUseRole).toBool())
                    inUseRow = row;
            }
            QVERIFY(inUseRow >= 0);
            const auto lists = findAll(settings, [](QObject *o) { return o->inherits("QQuickListView"); });
            QVERIFY(!lists.isEmpty());
            // Scrolls so that the card in use is in the picture.
            QMetaObject::invokeMethod(lists.first(), "positionViewAtIndex", Q_ARG(int, inUseRow),
                                      Q_ARG(int, 1 /* ListView.Center */));
            picture(QStringLiteral("model_settings"));
            // The key dialog of a card: masked, and closing it stores nothing.
            evaluate(settings, QStringLiteral("editKey('preset_kimi_k3')"));
            QPointer<QObject> keyDialog = openDialog(settings, "ModelKeyDialog");
            QVERIFY(keyDialog);
            picture(QStringLiteral("model_key_dialog"));
            QTest::keyClick(window, Qt::Key_Escape);
            QTRY_VERIFY(!keyDialog || !keyDialog->property("visible").toBool());
            // Escaping the key dialog leaves that preset's stored key empty.
            QVERIFY(ModelConfigDao().getById(QStringLiteral("preset_kimi_k3"))->apiKey.isEmpty());
            QPointer<QObject> addDialog = evaluate(settings, QStringLiteral("openAddDialog()")).value<QObject *>();
            QVERIFY(addDialog);
            QTRY_VERIFY(addDialog->property("opened").toBool());
            // Identifier "bad/id" with an http URL: add() keeps the dialog open.
            addDialog->setProperty("identifier", QStringLiteral("bad/id"));
            addDialog->setProperty("displayName", QStringLiteral("Mine"));
            addDialog->setProperty("baseUrl", QStringLiteral("http://example.com/v1"));
            addDialog->setProperty("modelId", QStringLiteral("m"));
            QMetaObject::invokeMethod(addDialog, "add");
            QVERIFY(addDialog->property("visible").toBool());
            picture(QStringLiteral("add_dialog"));
            // With identifier "mine" and an https URL, the dialog closes and the configuration is
            // stored as "custom_mine".
            addDialog->setProperty("identifier", QStringLiteral("mine"));
            addDialog->setProperty("baseUrl", QStringLiteral("https://example.com/v1"));
            QMetaObject::invokeMethod(addDialog, "add");
            QTRY_VERIFY(!addDialog || !addDialog->property("visible").toBool());
            QVERIFY(ModelConfigDao().getById(QStringLiteral("custom_mine")));

            // A configuration chosen there shows in the chat's title and drawer.
            QObject *settingsModel = settings->property("settingsModel").value<QObject *>();
            QMetaObject::invokeMethod(settingsModel, "saveKeyAndSwitch", Q_ARG(QString, QStringLiteral("custom_mine")),
                                      Q_ARG(QString, QStringLiteral("sk-mine")));
            // Waited for with QTRY, since the switch need not take effect within the call.
            QTRY_COMPARE(setup->currentConfig()->id, QStringLiteral("custom_mine"));
            QMetaObject::invokeMethod(settings, "close", Q_ARG(QVariant, QVariant()));
            QTRY_COMPARE(stack->property("depth").toInt(), 1);
            QCOMPARE(chat->modelName(), QStringLiteral("Mine"));
            // The drawer header is found by object name anywhere below the window.
            const auto header =
                findAll(window, [](QObject *o) { return o->objectName() == QLatin1String("drawerModelName"); });
            QVERIFY(!header.isEmpty());
            QCOMPARE(header.first()->property("text").toString(), QStringLiteral("Mine"));
            // With no conversation name the title is the model's.
            chat->deleteConversation(chat->currentConversationId());
            QCOMPARE(page->property("title").toString(), QStringLiteral("Mine"));
            SnackBarController::instance()->clear();
        }
        // Restored only after the engine is gone, then every collected warning is listed if there
        // were any.
        qInstallMessageHandler(previous);
        QVERIFY2(qmlMessages.isEmpty(), qPrintable(qmlMessages.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestAIScreensWindow)
#include "tst_ai_screens_window.moc"
