/*
 * Loads the app's real main QML window over a temporary database and pushes migration screens onto
 * the settings tab's page stack. Any logged QML warning that names one of those screens makes the
 * test fail. screensLoadInTheWindow walks a table of screens with before/after hooks that break
 * the database or the session starter. peerScreenInTheWindow drives the scan screen through its
 * states against FakeHost loopback servers and checks text contrast in every theme.
 * collectMessages appends to the shared screenMessages list, so each test clears it, installs the
 * handler, and restores the previous one once the engine is gone.
 */
#include "app/app_composition.h"
#include "app/pages/migration/migration_host_page_model.h"
#include "app/pages/migration/migration_scan_page_model.h"
#include "app/pages/migration/qr_code_item.h"
#include "app/shell/app_shell_controller.h"
#include "app/shell/i_shell_background_work.h"
#include "app/startup/cross_client_app_state.h"
#include "core/clock.h"
#include "database/dao/note_dao.h"
#include "database/database_helper.h"
#include "domain/accounting/accounting_service.h"
#include "domain/note/note_service.h"
#include "domain/plan/plan_service.h"
#include "domain/savings/savings_plan_service.h"
#include "support/screen_warnings.h"
#include "support/temp_database.h"
#include "ui/theme/app_theme_tokens.h"
#include "ui/theme/theme_controller.h"
#include "window_support/window_test_support.h"

#include <QDir>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <cmath>

using namespace tarnu;

namespace {

using test::findStack;
using test::IdleWork;

// Filled by collectMessages. It is a namespace global because a Qt message handler is a plain
// function with no context pointer.
QStringList screenMessages;

// Substrings looked for in warning text. A warning counts only when it mentions one of these, so
// warnings from other QML files are ignored.
const QStringList ownFiles{QStringLiteral("RecycleBin"),
                           QStringLiteral("SystemPermissions"),
                           QStringLiteral("NotificationPermissionDialog"),
                           QStringLiteral("Migration"),
                           QStringLiteral("ImportModeDialog"),
                           QStringLiteral("DeviceMigrationRolePage"),
                           QStringLiteral("MigrationQrScanPage")};

// A host QR payload in the shape the scan screen reads, with only the mode filled in through arg.
QString sampleCode(const QString &mode)
{
    return QStringLiteral("{\"type\":\"Tarnu_device_migration\",\"version\":1,\"mode\":\"%1\","
                          "\"url\":\"http://192.168.1.23:40123/Tarnu-migration\","
                          "\"token\":\"AbCdEfGhIjKlMnOpQrStUvWxYz012-_9\",\"deviceName\":\"书房电脑\","
                          "\"expiresAt\":1893456000000}")
        .arg(mode);
}

// A stand-in for the other device on loopback: answers every request with `answer`
// (none: it takes the request and waits).
class FakeHost : public QObject
{
public:
    // Listens on localhost port 0, so the system picks a free port, which address() then reports.
    // Each connection gets its own received buffer, shared with its readyRead lambda by
    // shared_ptr, so bytes add up across chunks.
    explicit FakeHost(QByteArray answer)
        : m_answer(std::move(answer))
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *socket = m_server.nextPendingConnection();
            auto received = std::make_shared<QByteArray>();
            // The socket is the connection's context, so the lambda is dropped when the socket is
            // deleted. Sockets from nextPendingConnection are children of the server and go with
            // it.
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received] {
                received->append(socket->readAll());
                // Answers once the whole request (head and announced body) is in.
                const qsizetype headEnd = received->indexOf("\r\n\r\n");
                // Waits until the head is complete. An empty answer never replies, which leaves
                // the client waiting until the host is destroyed.
                if (headEnd < 0 || m_answer.isEmpty())
                    return;
                qint64 length = 0;
                // Header lines are split on '\n' and still end in '\r', which trimmed removes.
                // mid(15) skips the 15 characters of "content-length:". Without that header the
                // length stays 0, so a GET is answered on its head alone.
                for (const QByteArray &line : received->left(headEnd).split('\n')) {
                    if (line.toLower().startsWith("content-length:"))
                        length = line.mid(15).trimmed().toLongLong();
                }
                // Replies once the head, the blank line and the whole announced body are in. With
                // the head ending at offset 200 and a 50-byte body, that is when 254 bytes have
                // arrived.
                if (received->size() >= headEnd + 4 + length)
                    socket->write(m_answer);
            });
        });
    }
    // The host:port form that readTypedAddress takes.
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(m_server.serverPort()); }

private:
    QByteArray m_answer;
    QTcpServer m_server;
};

// Keeps only the messages that isScreenWarning accepts and that name one of ownFiles. Nothing is
// passed on to the previous handler while this one is installed.
void collectMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (!tarnu::test::isScreenWarning(type, context))
        return;
    for (const auto &name : ownFiles) {
        if (message.contains(name)) {
            screenMessages.append(message);
            return;
        }
    }
}

// Creates and then deletes one item of each kind the recycle bin lists: a plan, a savings plan, a
// nested note group, a note whose title holds HTML-like tags, a bill and a category. The bin page
// therefore has a row of each kind.
void fillRecycleBin()
{
    PlanService plans;
    PlanRecord plan;
    plan.name = QStringLiteral("十年复利计划");
    plan.periodsNeeded = 120;
    plan.completedPeriods = {1, 2, 3, 4};
    plans.deletePlan(plans.addPlan(plan).id);
    SavingsPlanService savings;
    savings.deletePlan(savings.createPlan(QStringLiteral("旅行基金"), 20000).id);
    NoteService notes;
    const auto group = notes.createGroup(QStringLiteral("工作"), std::nullopt);
    const auto child = notes.createGroup(QStringLiteral("周报"), group.id);
    NoteDao::deleteGroup(child.id);
    const auto note = notes.createNote(QStringLiteral("<b>不是标记</b> 读书笔记"), std::nullopt);
    NoteDao::deleteNote(note.id);
    AccountingService accounting;
    const auto book = accounting.createAccountBook(QStringLiteral("家庭账本"));
    const auto bill = accounting.createBillRecord(book.id, -1, QStringLiteral("餐饮"), QStringLiteral("🍚"), 12.5, true,
                                                  QStringLiteral("午饭"));
    accounting.deleteBillRecord(bill.id, book.id);
    accounting.deleteCategory(accounting.createCategory(true, QStringLiteral("咖啡")).id);
}

// `over` drawn on `under` (opaque), as the eye sees it.
QColor composite(const QColor &over, const QColor &under)
{
    // Blends each channel as top·a + bottom·(1−a). For example, black at alpha 0.5 over white
    // gives mid grey.
    const double a = over.alphaF();
    const auto mix = [a](double top, double bottom) { return top * a + bottom * (1 - a); };
    return QColor::fromRgbF(float(mix(over.redF(), under.redF())), float(mix(over.greenF(), under.greenF())),
                            float(mix(over.blueF(), under.blueF())));
}

// The shown text items below `item` whose text is `text`.
void collectTexts(QQuickItem *item, const QString &text, QList<QQuickItem *> &found)
{
    // An invisible or fully transparent item hides all of its children, so the whole subtree is
    // skipped.
    if (!item->isVisible() || item->opacity() <= 0)
        return;
    // inherits matches Text and every type derived from QQuickText.
    if (item->inherits("QQuickText") && item->property("text").toString() == text)
        found.append(item);
    const auto children = item->childItems();
    for (QQuickItem *child : children)
        collectTexts(child, text, found);
}

// Each of `texts` as shown on `page` now, read against what lies under it (the card it
// sits on, else the page's background), its colour faded by every opacity on the way:
// the ones below 4.5:1, or not shown at all.
QStringList unreadableTexts(QQuickItem *page, const QStringList &texts, const QColor &pageBackground)
{
    // Builds a list of problems, with one entry per failing occurrence.
    QStringList low;
    for (const QString &text : texts) {
        QList<QQuickItem *> shown;
        collectTexts(page, text, shown);
        // A text with no visible item is reported, and the inner loop then has nothing to check.
        if (shown.isEmpty())
            low << text + QStringLiteral(": not shown");
        for (QQuickItem *item : shown) {
            QColor colour = item->property("color").value<QColor>();
            QColor under = pageBackground;
            double opacity = 1;
            // Walks from the text item up to, but not including, the page, multiplying opacities.
            // The walk stops at the first ancestor with a valid fillColor, which becomes the
            // background; without one, the page background is used. The item's own fillColor is
            // never read.
            for (QQuickItem *up = item; up && up != page; up = up->parentItem()) {
                opacity *= up->opacity();
                const QVariant fill = up != item ? up->property("fillColor") : QVariant();
                if (fill.isValid()) {
                    under = fill.value<QColor>();
                    break;
                }
            }
            // The combined opacity is folded into the text colour's alpha before blending.
            colour.setAlphaF(float(colour.alphaF() * opacity));
            // To the hundredth: a colour made readable at exactly 4.5:1 is drawn in 8 bits
            // a hair under it.
            const double ratio = std::round(contrastRatio(composite(colour, under), under) * 100) / 100;
            if (ratio < 4.5)
                low << QStringLiteral("%1: %2 on %3 is %4:1")
                           .arg(text, composite(colour, under).name(), under.name())
                           .arg(ratio, 0, 'f', 2);
        }
    }
    return low;
}

// The same, in every theme; the first theme is put back.
QStringList unreadableInEveryTheme(QQuickWindow *window, AppComposition &composition, QQuickItem *page,
                                   const QStringList &texts)
{
    // Each problem is prefixed with the theme mode it appeared in. If the window doesn't settle,
    // that single message is returned at once.
    QStringList low;
    ThemeController *theme = composition.theme();
    const QString shown = theme->modeName();
    for (const QString &mode : theme->modeNames()) {
        theme->setThemeByName(mode);
        if (!test::settled(window, composition))
            return {mode + QStringLiteral(": the window did not settle")};
        for (const QString &problem : unreadableTexts(page, texts, theme->background()))
            low << mode + QStringLiteral(" ") + problem;
    }
    // Puts the theme back that was shown before the loop, so later pictures and checks use it.
    theme->setThemeByName(shown);
    test::settled(window, composition);
    return low;
}

} // namespace

// Opens each of the screens in the settings tab of the real window: no QML warning of
// theirs may appear. With SCREENSHOT_DIR set, pictures in a light and a dark theme.
class TestMigrationScreensWindow : public QObject
{
    Q_OBJECT

private slots:
    // The Quick Controls style has to be chosen before any QML importing the controls is loaded,
    // so it is set once for every slot.
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Basic")); }

    void screensLoadInTheWindow()
    {
        test::TempDatabase temp;
        // Deleted items give the recycle bin page rows to show.
        fillRecycleBin();
        screenMessages.clear();
        // The previous handler is kept so it can be restored after the window is gone.
        const auto previous = qInstallMessageHandler(collectMessages);
        {
            // The inner scope destroys the engine and window, whose warnings are collected too,
            // before the handler is restored.
            auto work = std::make_shared<IdleWork>();
            QQmlApplicationEngine engine;
            AppComposition composition(work);
            // The composition is registered with the engine before Main.qml is loaded.
            composition.load(engine);
            engine.load(QUrl(QStringLiteral("qrc:/Tarnu/App/Main.qml")));
            QCOMPARE(engine.rootObjects().size(), 1);
            auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
            QVERIFY(window);
            window->resize(1100, 760);
            composition.start();
            QTRY_VERIFY(composition.state()->ready());
            // Tab index used both to select the tab and to find that tab's page stack.
            const int settingsTab = 5;
            composition.shell()->selectTab(settingsTab);
            QQuickItem *stack = nullptr;
            // The assignment sits inside the retry, so the stack pointer is looked up again until
            // the tab's stack exists.
            QTRY_VERIFY((stack = findStack(window->contentItem(), settingsTab)) != nullptr);

            test::ScreenPictures pictures(window, composition, QStringLiteral("migration"));

            // One row of the walk. name is the QML file under qrc:/Tarnu/App/, properties go to
            // pushPage, state suffixes the picture name, and before/after run around the push and
            // pop; both default to doing nothing.
            struct Screen
            {
                QString name;
                QVariantMap properties;
                QString state; // the picture's suffix for a screen shown in another state
                std::function<void()> before = [] {};
                std::function<void()> after = [] {};
            };
            const QString databasePath = DatabaseHelper::databasePath();
            const QString movedPath = databasePath + QStringLiteral(".moved");
            // The database file out of reach: every read fails until it is back.
            const auto blockDatabase = [&] {
                DatabaseHelper::close();
                QFile::rename(databasePath, movedPath);
                QDir().mkpath(databasePath);
            };
            const auto unblockDatabase = [&] {
                // The directory has to go before the file can be renamed back to that path.
                QDir(databasePath).removeRecursively();
                QFile::rename(movedPath, databasePath);
            };
            // The download row also passes importMode overwrite.
            const QVariantMap download{{QStringLiteral("mode"), QStringLiteral("download")},
                                       {QStringLiteral("importMode"), QStringLiteral("overwrite")}};
            const QList<Screen> screens{
                {QStringLiteral("RecycleBinPage"), {}},
                {QStringLiteral("RecycleBinPage"), {}, QStringLiteral("error"), blockDatabase, unblockDatabase},
                {QStringLiteral("SystemPermissionsPage"), {}},
                {QStringLiteral("DataMigrationPage"), {}},
                {QStringLiteral("DeviceMigrationRolePage"), {}},
                {QStringLiteral("MigrationQrHostPage"), download},
                {QStringLiteral("MigrationQrHostPage"),
                 {{QStringLiteral("mode"), QStringLiteral("upload")},
                  {QStringLiteral("importMode"), QStringLiteral("merge")}}},
                {QStringLiteral("MigrationQrHostPage"),
                 {{QStringLiteral("mode"), QStringLiteral("upload")},
                  {QStringLiteral("importMode"), QStringLiteral("overwrite")}},
                 QStringLiteral("overwrite")},
                {QStringLiteral("MigrationQrScanPage"), {}},
                {QStringLiteral("MigrationQrHostPage"), download, QStringLiteral("error"),
                 [] {
                     MigrationHostPageModel::setStarter([](MigrationHostPageModel *) -> DeviceMigrationHostSession {
                         throw std::runtime_error("no network interface to listen on");
                     });
                 },
                 [] { MigrationHostPageModel::setStarter({}); }},
            };
            int index = 0;
            for (const auto &[name, properties, state, before, after] : screens) {
                // Runs before the push, so the page loads with the database blocked or the starter
                // throwing.
                before();
                QVariant ignored;
                // pushPage is a QML function, so it is called through the meta-object with
                // QVariant arguments; its return value is not used.
                QVERIFY(QMetaObject::invokeMethod(stack, "pushPage", Q_RETURN_ARG(QVariant, ignored),
                                                  Q_ARG(QVariant, QStringLiteral("qrc:/Tarnu/App/%1.qml").arg(name)),
                                                  Q_ARG(QVariant, properties)));
                // Depth 2 is the root page plus the pushed one, and busy false means the push
                // transition has ended.
                QTRY_COMPARE(stack->property("depth").toInt(), 2);
                QTRY_COMPARE(stack->property("busy").toBool(), false);
                QQuickItem *page = stack->property("currentItem").value<QQuickItem *>();
                // Waits until the page hides its busy indicator, so the picture shows loaded
                // content.
                QTRY_VERIFY(!test::busyShown(page));
                // The picture name is index_name, with _state appended when set. For example, the
                // second row gives 1_RecycleBinPage_error.
                pictures.take(QStringLiteral("%1_%2%3").arg(index).arg(
                    name, state.isEmpty() ? QString() : QLatin1Char('_') + state));
                QVERIFY(QMetaObject::invokeMethod(stack, "popToRoot"));
                QTRY_COMPARE(stack->property("depth").toInt(), 1);
                // Runs after the page has been popped, so the database or starter is restored with
                // the page already gone.
                after();
                ++index;
            }
        }
        qInstallMessageHandler(previous);
        // Lists every collected warning if there were any.
        QVERIFY2(screenMessages.isEmpty(), qPrintable(screenMessages.join(QLatin1Char('\n'))));
    }

    // The peer screen, reached from the role screen with the keyboard, in each of its
    // states; Esc goes back step by step. The host screen once its exchange is over.
    void peerScreenInTheWindow()
    {
        test::TempDatabase temp;
        AccountingService().createAccountBook(QStringLiteral("家庭账本"));
        screenMessages.clear();
        const auto previous = qInstallMessageHandler(collectMessages);
        {
            auto work = std::make_shared<IdleWork>();
            QQmlApplicationEngine engine;
            AppComposition composition(work);
            composition.load(engine);
            engine.load(QUrl(QStringLiteral("qrc:/Tarnu/App/Main.qml")));
            QCOMPARE(engine.rootObjects().size(), 1);
            auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
            QVERIFY(window);
            window->resize(1100, 760);
            // The window is shown and exposed here because key clicks need an active window with
            // focus, and the decoding picture below grabs it.
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window));
            composition.start();
            QTRY_VERIFY(composition.state()->ready());
            const int settingsTab = 5;
            composition.shell()->selectTab(settingsTab);
            QQuickItem *stack = nullptr;
            QTRY_VERIFY((stack = findStack(window->contentItem(), settingsTab)) != nullptr);
            test::ScreenPictures pictures(window, composition, QStringLiteral("migration_peer"));
            const auto current = [&] { return stack->property("currentItem").value<QQuickItem *>(); };
            // Empty when the stack has no current item, so route comparisons just keep retrying.
            const auto routeOfTop = [&] { return current() ? current()->property("routePath").toString() : QString(); };

            // The route table's scan entry opens this screen.
            QVariant ignored;
            QVERIFY(QMetaObject::invokeMethod(stack, "pushPage", Q_RETURN_ARG(QVariant, ignored),
                                              Q_ARG(QVariant, QStringLiteral("qrc:/Tarnu/App/DataMigrationPage.qml")),
                                              Q_ARG(QVariant, QVariantMap())));
            QTRY_COMPARE(stack->property("depth").toInt(), 2);
            QTRY_COMPARE(stack->property("busy").toBool(), false);
            // Enter on the focused device card, Tab to the third role card, Enter.
            QTRY_VERIFY(window->activeFocusItem() && window->activeFocusItem() != window->contentItem());
            QTest::keyClick(window, Qt::Key_Return);
            QTRY_COMPARE(routeOfTop(), QStringLiteral("/settings/data-migration/role"));
            QTRY_COMPARE(stack->property("busy").toBool(), false);
            // Two Tabs move from the first role card to the third.
            QTest::keyClick(window, Qt::Key_Tab);
            QTest::keyClick(window, Qt::Key_Tab);
            QTest::keyClick(window, Qt::Key_Return);
            QTRY_COMPARE(routeOfTop(), QStringLiteral("/settings/data-migration/scan"));
            QTRY_COMPARE(stack->property("busy").toBool(), false);
            QQuickItem *page = current();
            // The scan model is found by its objectName inside the page.
            auto *scan = page->findChild<MigrationScanPageModel *>(QStringLiteral("migrationScanModel"));
            QVERIFY(scan);
            pictures.take(QStringLiteral("0_idle"));

            // A download code gives the screen a target, which the receive picture shows.
            scan->readText(sampleCode(QStringLiteral("download")));
            QVERIFY(scan->hasTarget());
            pictures.take(QStringLiteral("1_code_read_receive"));
            scan->readText(sampleCode(QStringLiteral("upload")));
            pictures.take(QStringLiteral("2_code_read_send"));

            // A Wi-Fi QR text is not a migration payload, and reading it puts the screen in Error.
            scan->readText(QStringLiteral("WIFI:S:home;T:WPA;P:secret;;"));
            QCOMPARE(scan->state(), MigrationScanPageModel::Error);
            pictures.take(QStringLiteral("3_error"));

            // Decoding: the picture is read off the UI thread.
            QImage big(3000, 2200, QImage::Format_RGB32);
            big.fill(Qt::white);
            scan->readImage(big);
            QCOMPARE(scan->state(), MigrationScanPageModel::Decoding);
            QVERIFY(QTest::qWaitForWindowExposed(window));
            // Saved directly while the state is still Decoding, and only when pictures are
            // enabled.
            if (pictures.enabled())
                QVERIFY(window->grabWindow().save(qEnvironmentVariable("SCREENSHOT_DIR") +
                                                  QStringLiteral("/migration_peer_4_decoding.png")));
            QTRY_COMPARE(scan->state(), MigrationScanPageModel::Error);

            // Connecting: a host that takes the request and says nothing.
            FakeHost silent({});
            scan->readTypedAddress(silent.address(), QStringLiteral("AbCdEfGhIjKlMnOpQrStUvWxYz012-_9"),
                                   QStringLiteral("download"));
            // A typed address is not a code read from the other device.
            const auto shownText = [&](const char *name) {
                auto *item = page->findChild<QQuickItem *>(QLatin1String(name));
                return item && item->isVisible() ? item->property("text").toString() : QString();
            };
            QCOMPARE(shownText("migrationScanHeadline"), QStringLiteral("已填写对方的地址和口令"));
            pictures.take(QStringLiteral("4a_typed_address"));
            scan->start(QStringLiteral("merge"));
            QCOMPARE(scan->state(), MigrationScanPageModel::Connecting);
            pictures.take(QStringLiteral("5_connecting"));
            // Esc stops the transfer first; the code stays.
            QTest::keyClick(window, Qt::Key_Escape);
            QTRY_COMPARE(scan->state(), MigrationScanPageModel::Idle);
            QVERIFY(scan->hasTarget());
            QCOMPARE(routeOfTop(), QStringLiteral("/settings/data-migration/scan"));
            // The screen says it was cancelled and that nothing changed.
            QTRY_COMPARE(shownText("migrationScanHeadline"), QStringLiteral("迁移已取消"));
            QCOMPARE(shownText("migrationScanMessage"), QStringLiteral("已停止，数据没有任何改变。可以重新开始。"));
            // Nothing reached the host: the same code can be tried again.
            QCOMPARE(shownText("migrationScanStart"), QStringLiteral("接收数据"));
            // The cancelled message and the subtitle, which is read from Tr in the page's QML
            // context, are checked in every theme.
            const QStringList cancelledLow =
                unreadableInEveryTheme(window, composition, page,
                                       {QStringLiteral("已停止，数据没有任何改变。可以重新开始。"),
                                        test::evaluate(page, QStringLiteral("Tr.migrationScanSubtitle")).toString()});
            QVERIFY2(cancelledLow.isEmpty(), qPrintable(cancelledLow.join(QStringLiteral("; "))));
            pictures.take(QStringLiteral("5a_cancelled"));

            // All of this device's data went out and the host hasn't answered: the screen
            // says it waits for the host's confirmation, and Cancel stays until it comes.
            {
                FakeHost importing({});
                scan->readTypedAddress(importing.address(), QStringLiteral("AbCdEfGhIjKlMnOpQrStUvWxYz012-_9"),
                                       QStringLiteral("upload"));
                // start() without an import mode for an upload to the host.
                scan->start();
                auto *cancelButton = page->findChild<QQuickItem *>(QStringLiteral("migrationScanCancel"));
                QVERIFY(cancelButton);
                const QString awaiting = QStringLiteral("数据已全部发出，正在等待对方确认收到…");
                // The upload body went out and no reply came, so the screen shows that it is
                // awaiting the host.
                QTRY_COMPARE(scan->statusText(), awaiting);
                QVERIFY(cancelButton->isVisible());
                QVERIFY(cancelButton->isEnabled());
                const QStringList low = unreadableInEveryTheme(window, composition, page, {awaiting});
                QVERIFY2(low.isEmpty(), qPrintable(low.join(QStringLiteral("; "))));
                pictures.take(QStringLiteral("5b_awaiting_host"));
            }
            // The host went away: the exchange breaks off.
            QTRY_COMPARE(scan->state(), MigrationScanPageModel::Error);

            // Transferring: a host that sends half its answer and waits.
            FakeHost halfway(QByteArrayLiteral("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                               "Content-Length: 2000\r\n\r\n") +
                             QByteArray(800, ' '));
            scan->readTypedAddress(halfway.address(), QStringLiteral("AbCdEfGhIjKlMnOpQrStUvWxYz012-_9"),
                                   QStringLiteral("download"));
            scan->start(QStringLiteral("merge"));
            QTRY_COMPARE(scan->state(), MigrationScanPageModel::Transferring);
            QTRY_VERIFY(scan->progress() > 0.3);
            pictures.take(QStringLiteral("6_transferring"));
            // Cancelled after the host began serving its snapshot: the code counts as used, so
            // Start is hidden and Another is offered.
            scan->cancel();
            QTRY_COMPARE(scan->state(), MigrationScanPageModel::Idle);
            // The host began serving its one snapshot: the code is used up. The screen
            // says to ask for a new one and offers to read it, not to start again.
            const auto shown = [&](const char *name) {
                auto *item = page->findChild<QQuickItem *>(QLatin1String(name));
                return item && item->isVisible();
            };
            QTRY_COMPARE(shownText("migrationScanHeadline"), QStringLiteral("迁移已取消"));
            QCOMPARE(shownText("migrationScanMessage"),
                     QStringLiteral("已停止，数据没有任何改变。这个二维码已用过，请让对方重新生成后再试。"));
            QVERIFY(!shown("migrationScanStart"));
            QVERIFY(shown("migrationScanAnother"));
            pictures.take(QStringLiteral("6_cancelled_code_used"));

            // A code the host calls expired or used: no retry of it, another code instead.
            const QByteArray gone = QByteArrayLiteral("{\"error\":\"Migration session expired.\"}");
            // Content-Length comes from gone.size(), so the header always matches the body.
            // Connection: close ends the exchange after the reply.
            FakeHost spent(
                QByteArrayLiteral("HTTP/1.1 410 Gone\r\nContent-Type: application/json\r\nContent-Length: ") +
                QByteArray::number(gone.size()) + QByteArrayLiteral("\r\nConnection: close\r\n\r\n") + gone);
            scan->readTypedAddress(spent.address(), QStringLiteral("AbCdEfGhIjKlMnOpQrStUvWxYz012-_9"),
                                   QStringLiteral("download"));
            // A new typed address makes Start visible again after the used-code state.
            QVERIFY(shown("migrationScanStart"));
            scan->start(QStringLiteral("merge"));
            QTRY_COMPARE(scan->state(), MigrationScanPageModel::Error);
            QCOMPARE(shownText("migrationScanHeadline"), QStringLiteral("迁移失败"));
            QCOMPARE(shownText("migrationScanMessage"),
                     QStringLiteral("对方的二维码已过期或已经用过。请在对方设备上重新打开迁移页面。"));
            QVERIFY(!shown("migrationScanStart"));
            QVERIFY(shown("migrationScanAnother"));

            // The other device cancelled its import of what was sent: a cancel, not a
            // failure, and as its code stays open a retry is offered.
            const QByteArray refused = QByteArrayLiteral(
                "{\"error\":\"The import was cancelled on the receiving device.\",\"cancelled\":true}");
            // A 400 whose JSON carries cancelled:true must show as a cancel, not a failure: no
            // error icon, and Start offered as retry.
            FakeHost cancelling(
                QByteArrayLiteral("HTTP/1.1 400 Bad Request\r\nContent-Type: application/json\r\nContent-Length: ") +
                QByteArray::number(refused.size()) + QByteArrayLiteral("\r\nConnection: close\r\n\r\n") + refused);
            scan->readTypedAddress(cancelling.address(), QStringLiteral("AbCdEfGhIjKlMnOpQrStUvWxYz012-_9"),
                                   QStringLiteral("upload"));
            scan->start();
            QTRY_COMPARE(scan->state(), MigrationScanPageModel::Error);
            QCOMPARE(shownText("migrationScanHeadline"), QStringLiteral("迁移已取消"));
            QCOMPARE(shownText("migrationScanMessage"), QStringLiteral("对方取消了导入，双方的数据都没有改变。"));
            auto *icon = page->findChild<QQuickItem *>(QStringLiteral("migrationScanIcon"));
            QVERIFY(icon);
            QVERIFY(icon->property("name").toString() != QStringLiteral("error_outline"));
            QCOMPARE(shownText("migrationScanStart"), QStringLiteral("重试"));
            pictures.take(QStringLiteral("6_cancelled_by_other"));

            // Done: a host that takes this device's data.
            const QByteArray ok = QByteArrayLiteral("{\"ok\":true}");
            // A 200 with a JSON body counts as the upload accepted, so the screen reaches Done
            // with rows above 0.
            FakeHost taker(QByteArrayLiteral("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: ") +
                           QByteArray::number(ok.size()) + QByteArrayLiteral("\r\nConnection: close\r\n\r\n") + ok);
            scan->readTypedAddress(taker.address(), QStringLiteral("AbCdEfGhIjKlMnOpQrStUvWxYz012-_9"),
                                   QStringLiteral("upload"));
            scan->start();
            QTRY_COMPARE(scan->state(), MigrationScanPageModel::Done);
            QVERIFY(scan->rows() > 0);
            pictures.take(QStringLiteral("7_done"));

            // Esc goes back, one screen at a time.
            QTest::keyClick(window, Qt::Key_Escape);
            QTRY_COMPARE(routeOfTop(), QStringLiteral("/settings/data-migration/role"));
            QTRY_COMPARE(stack->property("busy").toBool(), false);
            QTest::keyClick(window, Qt::Key_Escape);
            QTRY_COMPARE(routeOfTop(), QStringLiteral("/settings/data-migration"));
            QTRY_COMPARE(stack->property("busy").toBool(), false);
            QVERIFY(QMetaObject::invokeMethod(stack, "popToRoot"));
            QTRY_COMPARE(stack->property("depth").toInt(), 1);

            // The host once its code has been used: what went, not the code.
            const QStringList hostModes{QStringLiteral("download"), QStringLiteral("upload")};
            for (const QString &mode : hostModes) {
                const QVariantMap hostProperties{{QStringLiteral("mode"), mode},
                                                 {QStringLiteral("importMode"), QStringLiteral("merge")}};
                QVERIFY(
                    QMetaObject::invokeMethod(stack, "pushPage", Q_RETURN_ARG(QVariant, ignored),
                                              Q_ARG(QVariant, QStringLiteral("qrc:/Tarnu/App/MigrationQrHostPage.qml")),
                                              Q_ARG(QVariant, hostProperties)));
                QTRY_COMPARE(stack->property("depth").toInt(), 2);
                QTRY_COMPARE(stack->property("busy").toBool(), false);
                // The first host model under the page; the page's only one is expected.
                auto *host = current()->findChild<MigrationHostPageModel *>();
                QVERIFY(host);
                QTRY_COMPARE(host->state(), MigrationHostPageModel::Running);
                // Receiving states how the data will be imported.
                auto *importMode = current()->findChild<QQuickItem *>(QStringLiteral("migrationHostImportMode"));
                if (mode == QLatin1String("upload")) {
                    QVERIFY(importMode);
                    QTRY_VERIFY(importMode->isVisible());
                    QCOMPARE(importMode->property("text").toString(), QStringLiteral("导入方式：合并数据"));
                    // Its own import under way: it can cancel it until the commit begins,
                    // then the button says why it can't; a cancelled import says so.
                    auto *cancelImport =
                        current()->findChild<QQuickItem *>(QStringLiteral("migrationHostCancelImport"));
                    QVERIFY(cancelImport);
                    // Reports 420 of 1000 directly, with no real upload, to put the page into its
                    // importing state.
                    host->handleUploadProgress(420, 1000);
                    QTRY_VERIFY(cancelImport->isVisible());
                    QVERIFY(cancelImport->isEnabled());
                    // The page's hints and the import mode read beside it.
                    const QStringList importingLow = unreadableInEveryTheme(
                        window, composition, current(),
                        {test::evaluate(current(), QStringLiteral("Tr.migrationSameWifiHint")).toString(),
                         test::evaluate(current(), QStringLiteral("Tr.migrationHostManualHint")).toString(),
                         test::evaluate(current(), QStringLiteral("Tr.migrationQrSubtitleReceive")).toString(),
                         QStringLiteral("导入方式：合并数据")});
                    QVERIFY2(importingLow.isEmpty(), qPrintable(importingLow.join(QStringLiteral("; "))));
                    pictures.take(QStringLiteral("8a_host_importing"));
                    // A cancelled event shows the cancelled note in place of the import progress.
                    host->handleImportEvent(UploadImportEvent::cancelled);
                    auto *cancelled =
                        current()->findChild<QQuickItem *>(QStringLiteral("migrationHostImportCancelled"));
                    QVERIFY(cancelled);
                    QTRY_VERIFY(cancelled->isVisible());
                    QCOMPARE(cancelled->property("text").toString(),
                             QStringLiteral("已取消导入，本机数据没有改变。对方可以重新发送。"));
                    const QStringList cancelledLow =
                        unreadableInEveryTheme(window, composition, current(),
                                               {QStringLiteral("已取消导入，本机数据没有改变。对方可以重新发送。")});
                    QVERIFY2(cancelledLow.isEmpty(), qPrintable(cancelledLow.join(QStringLiteral("; "))));
                    pictures.take(QStringLiteral("8b_host_import_cancelled"));
                    // 980 of 1000 and then committing: from here the cancel button must be
                    // disabled and show its reason.
                    host->handleUploadProgress(980, 1000);
                    host->handleImportEvent(UploadImportEvent::committing);
                    // The retry waits for the binding to update, and the two checks after it
                    // confirm the settled state.
                    QTRY_VERIFY(!cancelImport->isEnabled());
                    QVERIFY(cancelImport->isVisible());
                    QVERIFY(!cancelImport->isEnabled());
                    // The progress row keeps its width in the middle of the page, and the
                    // reason ends under its button.
                    auto *row = current()->findChild<QQuickItem *>(QStringLiteral("migrationImportProgress"));
                    auto *reason =
                        current()->findChild<QQuickItem *>(QStringLiteral("migrationHostCancelImportReason"));
                    QVERIFY(row && reason);
                    QTRY_VERIFY(reason->isVisible());
                    // The reason spans the progress row's width, and the row stays at most 460 px
                    // wide in an 1100 px window.
                    QTRY_COMPARE(qRound(reason->width()), qRound(row->width()));
                    QVERIFY2(row->width() <= 460, qPrintable(QString::number(row->width())));
                    // Scene x of the item's right edge. Equal edges put the end of the reason
                    // under the end of the row.
                    const auto rightEdge = [](QQuickItem *item) { return item->mapToScene({item->width(), 0}).x(); };
                    QTRY_COMPARE(qRound(rightEdge(reason)), qRound(rightEdge(row)));
                    const QStringList savingLow = unreadableInEveryTheme(window, composition, current(),
                                                                         {QStringLiteral("正在保存，已无法取消")});
                    QVERIFY2(savingLow.isEmpty(), qPrintable(savingLow.join(QStringLiteral("; "))));
                    pictures.take(QStringLiteral("8c_host_import_saving"));
                } else {
                    QVERIFY(!importMode || !importMode->isVisible());
                }
                // Marks the exchange as done directly: download as served, upload as completed.
                // Either way the host must be finished.
                if (mode == QLatin1String("download"))
                    host->handleDownloadServed(true);
                else
                    host->handleUploadCompleted();
                QVERIFY(host->finished());
                auto *qr = current()->findChild<QrCodeItem *>(QStringLiteral("migrationQrCode"));
                QVERIFY(qr);
                // A finished host shows what was transferred; the used QR code is hidden.
                QVERIFY(!qr->isVisible());
                pictures.take(QStringLiteral("8_host_finished_") + mode);
                QVERIFY(QMetaObject::invokeMethod(stack, "popToRoot"));
                QTRY_COMPARE(stack->property("depth").toInt(), 1);
            }
        }
        qInstallMessageHandler(previous);
        QVERIFY2(screenMessages.isEmpty(), qPrintable(screenMessages.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestMigrationScreensWindow)
#include "tst_migration_screens_window.moc"
