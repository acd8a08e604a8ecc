/*
 * Drives the real application window offscreen through the settings tab. An AppComposition is
 * loaded into a QML engine and started, and the stack view of branch 5 is found by walking the
 * item tree. Screens are then pushed and popped by invoking the stack's pushPage and popToRoot
 * methods and polling its busy and depth properties. Warnings that test::isScreenWarning accepts
 * are gathered by a process-wide message handler into qmlMessages and checked only after the
 * engine is gone, together with StartupLog. A second test grabs the window image and checks each
 * divider's pixel rows against a colour blended from the theme tokens.
 */
#include "app/app_composition.h"
#include "app/app_context.h"
#include "app/pages/settings/settings_page_model.h"
#include "app/shell/app_shell_controller.h"
#include "app/shell/i_shell_background_work.h"
#include "app/startup/cross_client_app_state.h"
#include "core/error_reporting.h"
#include "core/models/display_prefs.h"
#include "domain/display/display_prefs_service.h"
#include "support/screen_warnings.h"
#include "support/temp_database.h"
#include "ui/controls/snack_bar_controller.h"
#include "ui/l10n/language_controller.h"
#include "ui/theme/theme_controller.h"
#include "window_support/window_test_support.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQuickTest/quicktest.h>

#include <functional>

using namespace tarnu;

namespace {

using test::IdleWork;

// Kept at namespace level because a handler installed with qInstallMessageHandler is a plain
// function and cannot capture state; the test clears it first so earlier output does not count.
QStringList qmlMessages;

void collectMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Only messages test::isScreenWarning accepts are kept; all others are dropped here rather
    // than forwarded, so they are not printed while this handler is installed.
    if (tarnu::test::isScreenWarning(type, context))
        qmlMessages.append(message);
}

// The settings tab's stack (the TabStack of branch 5).
QQuickItem *findStack(QQuickItem *item, int branch)
{
    // Depth-first, so the first match in child order wins. An item without a branch property reads
    // as 0 through toInt.
    if (item->inherits("QQuickStackView") && item->property("branch").toInt() == branch)
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = findStack(child, branch))
            return found;
    }
    // Null until the tab has been built, which is why callers poll it with QTRY_VERIFY.
    return nullptr;
}

// The first item of a QML type (by its file name) below `item` whose property has a value.
QQuickItem *findItem(QQuickItem *item, const char *type, const char *property, const QVariant &value)
{
    // Instances of a QML file get a class name that starts with the file's type name followed by
    // _QMLTYPE, so a prefix test matches every instance of, say, SettingsTile.qml whatever suffix
    // follows.
    const QByteArray className = item->metaObject()->className();
    // Both type and property value must match; comparing the visible title means a lookup by
    // Chinese text fails once the language changes.
    if (className.startsWith(QByteArray(type) + "_QMLTYPE") && item->property(property) == value)
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = findItem(child, type, property, value))
            return found;
    }
    return nullptr;
}

QQuickItem *settingsStack(QQuickWindow *window)
{
    // Branch 5 is the same index the tests pass to selectTab.
    return findStack(window->contentItem(), 5);
}

QVariant evaluate(QObject *scope, const QString &script)
{
    // The expression runs in scope's QML context with scope as its this object, so scripts can
    // name the page's own functions and properties such as openEntry, titleOf or settingsModel.
    QQmlExpression expression(qmlContext(scope), scope, script);
    const QVariant value = expression.evaluate();
    // Script errors are logged, not thrown; the returned value is then invalid, and the warning
    // may be collected and fail the test at its end.
    if (expression.hasError())
        qWarning().noquote() << expression.error().toString();
    return value;
}

} // namespace

// The settings tab and its screens in a real window, offscreen: every screen opens
// without a QML warning, the display choices reach the whole window, and with
// SCREENSHOT_DIR set every screen is pictured in every theme and font size.
class TestSettingsScreens : public QObject
{
    Q_OBJECT

private:
    // One screen to visit: a name for screenshot files, the page URL to push (empty for the
    // settings root, already on the stack) and the initial properties handed to pushPage.
    struct Screen
    {
        QString name;
        QString url;
        QVariantMap properties;
    };

    // Listed in visiting order; the loop never pops between them, so each page is pushed on top of
    // the one before.
    static QList<Screen> screens()
    {
        const QString root = QStringLiteral("qrc:/Tarnu/App/");
        return {
            {QStringLiteral("settings"), QString(), {}},
            {QStringLiteral("display"), root + QStringLiteral("DisplaySettingsPage.qml"), {}},
            {QStringLiteral("theme"), root + QStringLiteral("ThemePickerPage.qml"), {}},
            {QStringLiteral("language"), root + QStringLiteral("LanguagePage.qml"), {}},
            {QStringLiteral("font_size"), root + QStringLiteral("FontSizePage.qml"), {}},
            {QStringLiteral("help"), root + QStringLiteral("HelpFeedbackPage.qml"), {}},
            {QStringLiteral("user_agreement"), root + QStringLiteral("UserAgreementPage.qml"), {}},
            {QStringLiteral("privacy_policy"), root + QStringLiteral("PrivacyPolicyPage.qml"), {}},
            {QStringLiteral("placeholder"),
             root + QStringLiteral("PlaceholderPage.qml"),
             {{QStringLiteral("title"), QStringLiteral("隐私设置")}}},
        };
    }

    // Lives as long as the test object, so the XDG_CONFIG_HOME path stays valid for every test and
    // is removed only when the object is destroyed.
    QTemporaryDir m_config;

private slots:
    void initTestCase()
    {
        // Set before any engine exists so the controls load with this style.
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        // The start-up switch reads and writes the autostart folder: keep it in here.
        QVERIFY(m_config.isValid());
        // Redirecting XDG_CONFIG_HOME is what makes the autostart desktop file land under
        // m_config, where the start-up switch check looks for it.
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
    }

    void everyScreenInEveryThemeAndFontSize()
    {
        // The temporary database lives for the whole test; resetting display prefs and clearing
        // StartupLog start the run from defaults so the final StartupLog check sees only this run.
        test::TempDatabase temp;
        DisplayPrefsService::resetForTests();
        StartupLog::clear();
        qmlMessages.clear();
        // The previous handler is put back around the entry walk and before the final checks.
        const auto previous = qInstallMessageHandler(collectMessages);
        const QString dir = qEnvironmentVariable("SCREENSHOT_DIR");
        if (!dir.isEmpty())
            QDir().mkpath(dir);

        {
            // Engine and composition live in this inner scope so both are destroyed before the
            // warnings and start-up log are checked, which lets warnings raised during teardown
            // count as well.
            QQmlApplicationEngine engine;
            AppComposition composition(std::make_shared<IdleWork>());
            // Order matters: the composition is loaded into the engine before Main.qml, started
            // only once the root window exists, and ready() is polled because it does not turn
            // true at once.
            composition.load(engine);
            engine.load(QUrl(QStringLiteral("qrc:/Tarnu/App/Main.qml")));
            QCOMPARE(engine.rootObjects().size(), 1);
            auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
            QVERIFY(window);
            composition.start();
            QTRY_VERIFY(composition.state()->ready());

            composition.shell()->selectTab(5);
            QTRY_VERIFY(settingsStack(window));
            QQuickItem *stack = settingsStack(window);
            // The stack can exist before its first page, so currentItem is polled on its own.
            QTRY_VERIFY(stack->property("currentItem").value<QQuickItem *>());

            const QStringList levels{QStringLiteral("small"), QStringLiteral("standard"), QStringLiteral("large")};
            // Theme names come from the theme controller, so screenshots cover every mode it
            // offers.
            const QStringList modes = composition.theme()->modeNames();
            for (const Screen &screen : screens()) {
                if (!screen.url.isEmpty()) {
                    // pushPage is a QML method, so both arguments travel as QVariant; busy is
                    // polled so the push transition has finished before the page is checked or
                    // pictured.
                    QMetaObject::invokeMethod(stack, "pushPage", Q_ARG(QVariant, screen.url),
                                              Q_ARG(QVariant, screen.properties));
                    QTRY_COMPARE(stack->property("busy").toBool(), false);
                }
                // Settled on every screen even without SCREENSHOT_DIR, so each page is at least
                // created and laid out and its warnings reach the handler.
                QVERIFY(test::settled(window, composition));
                if (dir.isEmpty())
                    continue;
                for (const QString &level : levels) {
                    // Font size is the outer loop and theme the inner: 9 screens times 3 levels
                    // times the mode count of files, named like
                    // settings_theme_darkBlack_large.png.
                    composition.displayPrefs()->setFontSize(FontSizeLevelX::fromName(level));
                    for (const QString &mode : modes) {
                        composition.theme()->setThemeByName(mode);
                        QVERIFY(test::settled(window, composition));
                        test::letAnimationsEnd(window);
                        const QString file =
                            QDir(dir).filePath(QStringLiteral("settings_%1_%2_%3.png").arg(screen.name, mode, level));
                        QVERIFY(window->grabWindow().save(file));
                    }
                }
                // Reset after each screen so the next push and later dialogs start from standard
                // size and lightWhite.
                composition.displayPrefs()->setFontSize(FontSizeLevel::standard);
                composition.theme()->setThemeByName(QStringLiteral("lightWhite"));
                QVERIFY(test::settled(window, composition));
            }

            // The dialogs of the settings screen and of the toolkit, over the last screen.
            QMetaObject::invokeMethod(stack, "popToRoot");
            // One popToRoot removes every page the loop stacked; depth 1 means only the settings
            // root is left.
            QTRY_COMPARE(stack->property("depth").toInt(), 1);
            auto *root = stack->property("currentItem").value<QQuickItem *>();
            QVERIFY(root);
            // Each pair is a screenshot name and a script run with the root page as scope, so
            // parent and openAbout resolve on that page.
            const QList<std::pair<QString, QString>> dialogs{
                {QStringLiteral("about"), QStringLiteral("openAbout()")},
                {QStringLiteral("input"),
                 QStringLiteral("Dialogs.input(parent, {title: '新建账本', hint: '账本名称', emptyError: '请输入名称', "
                                "initialValue: ''})")},
                {QStringLiteral("confirm"),
                 QStringLiteral("Dialogs.confirm(parent, {title: '删除账本', message: '删除后可在回收箱中恢复。', "
                                "destructive: true})")},
                {QStringLiteral("date"),
                 QStringLiteral("Dialogs.pickDate(parent, {initialDate: '2025-03-12', firstDate: '2025-03-05', "
                                "lastDate: '2026-12-31'})")},
                {QStringLiteral("time"), QStringLiteral("Dialogs.pickTime(parent, {hour: 25, minute: 30})")},
            };
            for (const auto &[name, script] : dialogs) {
                // The result is ignored; the dialog is only opened and left on screen.
                evaluate(root, script);
                QVERIFY(test::settled(window, composition));
                if (!dir.isEmpty()) {
                    for (const QString &mode : {QStringLiteral("lightWhite"), QStringLiteral("darkBlack")}) {
                        composition.theme()->setThemeByName(mode);
                        QVERIFY(test::settled(window, composition));
                        test::letAnimationsEnd(window);
                        QVERIFY(window->grabWindow().save(
                            QDir(dir).filePath(QStringLiteral("dialog_%1_%2.png").arg(name, mode))));
                    }
                }
                // Escape is relied on to close the dialog, so the next one does not open over it.
                QTest::keyClick(window, Qt::Key_Escape);
                QVERIFY(test::settled(window, composition));
            }
            composition.theme()->setThemeByName(QStringLiteral("lightWhite"));
            // Waiting out the theme animation keeps the colour change from running into the entry
            // walk.
            QTRY_VERIFY(!composition.theme()->isAnimating());

            // Every entry of the settings screen opens its screen, or the placeholder
            // titled like the entry while that screen is not offered yet. Screens of
            // other families log what they log; only ours are held to no warnings.
            qInstallMessageHandler(previous);
            // cards is a list of lists of maps; each entry's action, screen and optional
            // fixedTitle drive the checks below.
            const QVariantList cards = root->property("settingsModel").value<QObject *>()->property("cards").toList();
            for (int card = 0; card < cards.size(); ++card) {
                const QVariantList entries = cards.at(card).toList();
                for (int index = 0; index < entries.size(); ++index) {
                    const QVariantMap entry = entries.at(index).toMap();
                    const QString action = entry.value(QStringLiteral("action")).toString();
                    // Only push and placeholder entries put a page on the stack; every other
                    // action is skipped.
                    if (action != QLatin1String("push") && action != QLatin1String("placeholder"))
                        continue;
                    // Opened through the page's own openEntry, addressed by card and index, so the
                    // same path as a tap is taken.
                    evaluate(root, QStringLiteral("openEntry(settingsModel.cards[%1][%2])").arg(card).arg(index));
                    QTRY_COMPARE(stack->property("depth").toInt(), 2);
                    QTRY_COMPARE(stack->property("busy").toBool(), false);
                    auto *opened = stack->property("currentItem").value<QQuickItem *>();
                    QVERIFY(opened);
                    const QString screen = entry.value(QStringLiteral("screen")).toString();
                    // Offered only when the entry pushes and SettingsPageModel::screenUrl knows
                    // its screen; everything else must show the placeholder.
                    const bool offered =
                        action == QLatin1String("push") && !SettingsPageModel::screenUrl(screen).isEmpty();
                    // Class-name prefix check: screen DisplaySettingsPage must give a class
                    // starting with DisplaySettingsPage, otherwise PlaceholderPage; the message
                    // names the screen and the class actually opened.
                    QVERIFY2(QByteArray(opened->metaObject()->className())
                                 .startsWith((offered ? screen : QStringLiteral("PlaceholderPage")).toUtf8()),
                             qPrintable(screen + QStringLiteral(" opened ") +
                                        QString::fromUtf8(opened->metaObject()->className())));
                    if (!offered) {
                        // Expected title is fixedTitle when set, otherwise what the page's titleOf
                        // returns for the entry; the non-empty check stops two empty titles from
                        // passing.
                        const QString title =
                            entry.value(QStringLiteral("fixedTitle")).toString().isEmpty()
                                ? evaluate(root,
                                           QStringLiteral("titleOf(settingsModel.cards[%1][%2])").arg(card).arg(index))
                                      .toString()
                                : entry.value(QStringLiteral("fixedTitle")).toString();
                        QCOMPARE(opened->property("title").toString(), title);
                        QVERIFY(!title.isEmpty());
                    }
                    QMetaObject::invokeMethod(stack, "popToRoot");
                    QTRY_COMPARE(stack->property("depth").toInt(), 1);
                }
            }
            // Back to collecting warnings for the rest of the test.
            qInstallMessageHandler(collectMessages);

            // The font size chosen on its screen rescales the whole window at once and
            // shows on the display screen after coming back.
            evaluate(root, QStringLiteral("openEntry(settingsModel.cards[0][0])"));
            // cards[0][0] is taken to be the display entry, whose page exposes displayModel.
            QTRY_COMPARE(stack->property("depth").toInt(), 2);
            QTRY_COMPARE(stack->property("busy").toBool(), false);
            auto *displayPage = stack->property("currentItem").value<QQuickItem *>();
            QObject *displayModel = displayPage->property("displayModel").value<QObject *>();
            QCOMPARE(displayModel->property("fontSize").toString(), QStringLiteral("standard"));
            // The promise returned by push settles when the font page closes, and
            // fontSizePageClosed then runs; the later poll for large on displayModel relies on
            // that chain.
            evaluate(displayPage, QStringLiteral("push('FontSizePage').then(() => displayModel.fontSizePageClosed())"));
            QTRY_COMPARE(stack->property("depth").toInt(), 3);
            QTRY_COMPARE(stack->property("busy").toBool(), false);
            auto *fontPage = stack->property("currentItem").value<QQuickItem *>();
            QMetaObject::invokeMethod(fontPage->property("fontSizeModel").value<QObject *>(), "select",
                                      Q_ARG(QString, QStringLiteral("large")));
            // Selecting large changes textScale to 1.15 and the stored size at once, with no
            // polling, while the font page stays open.
            QCOMPARE(composition.context()->textScale(), 1.15);
            QCOMPARE(composition.displayPrefs()->fontSize(), FontSizeLevel::large);
            QCOMPARE(stack->property("depth").toInt(), 3); // the screen stays
            // close gets an undefined argument; depth falling back to 2 is what lets the chain
            // above run.
            QMetaObject::invokeMethod(fontPage, "close", Q_ARG(QVariant, QVariant()));
            QTRY_COMPARE(stack->property("depth").toInt(), 2);
            QTRY_COMPARE(displayModel->property("fontSize").toString(), QStringLiteral("large"));
            QMetaObject::invokeMethod(stack, "popToRoot");
            QTRY_COMPARE(stack->property("depth").toInt(), 1);
            // Restored through the prefs service so later sections and screenshots use the
            // standard size.
            composition.displayPrefs()->setFontSize(FontSizeLevel::standard);

            // The start-up switch's entry, tapped, registers the launch at log-on.
            {
                // Found by its simplified Chinese title, so this depends on the language still
                // being simplified Chinese here.
                auto *startupTile = findItem(root, "SettingsTile", "title", QStringLiteral("开机自启动"));
                QVERIFY(startupTile);
                QObject *settingsModel = root->property("settingsModel").value<QObject *>();
                // Expected off at first because the autostart folder is inside the fresh temporary
                // config directory.
                QVERIFY(!settingsModel->property("startupEnabled").toBool());
                QMetaObject::invokeMethod(startupTile, "clicked");
                QTRY_VERIFY(settingsModel->property("startupEnabled").toBool());
                // The desktop file path is under XDG_CONFIG_HOME as set in initTestCase.
                QVERIFY(QFile::exists(m_config.filePath(QStringLiteral("autostart/tarnu.desktop"))));
                // A second click turns it off again, leaving the folder state as the later test
                // finds it.
                QMetaObject::invokeMethod(startupTile, "clicked");
                QTRY_VERIFY(!settingsModel->property("startupEnabled").toBool());
            }

            // The help screen's copy button puts the template on the clipboard and says so.
            {
                // cards[2][1] is taken to be the help entry.
                evaluate(root, QStringLiteral("openEntry(settingsModel.cards[2][1])"));
                QTRY_COMPARE(stack->property("depth").toInt(), 2);
                QTRY_COMPARE(stack->property("busy").toBool(), false);
                auto *helpPage = stack->property("currentItem").value<QQuickItem *>();
                auto *copy = findItem(helpPage, "AppButton", "text", QStringLiteral("复制反馈模板"));
                QVERIFY(copy);
                // Cleared first so the contains check cannot pass on text left from earlier.
                QGuiApplication::clipboard()->clear();
                QMetaObject::invokeMethod(copy, "clicked");
                QVERIFY(QGuiApplication::clipboard()->text().contains(QStringLiteral("linux")));
                QVERIFY(SnackBarController::instance()->shown());
                QCOMPARE(SnackBarController::instance()->message(),
                         QStringLiteral("反馈模板已复制，粘贴到邮件中即可发送"));
                // Cleared so this message is not still up when the snack bar is shown below.
                SnackBarController::instance()->clear();
                QMetaObject::invokeMethod(stack, "popToRoot");
                QTRY_COMPARE(stack->property("depth").toInt(), 1);
            }

            // The settings screen and its help screen in the other two languages.
            if (!dir.isEmpty()) {
                // Only with SCREENSHOT_DIR: the root and help page are pictured per language, and
                // simplified Chinese is restored afterwards.
                for (const QString &language : {QStringLiteral("english"), QStringLiteral("traditionalChinese")}) {
                    composition.language()->setLanguageByName(language);
                    QVERIFY(test::settled(window, composition));
                    QVERIFY(window->grabWindow().save(
                        QDir(dir).filePath(QStringLiteral("language_%1_settings.png").arg(language))));
                    evaluate(root, QStringLiteral("openEntry(settingsModel.cards[2][1])"));
                    QVERIFY(test::settled(window, composition));
                    QVERIFY(window->grabWindow().save(
                        QDir(dir).filePath(QStringLiteral("language_%1_help.png").arg(language))));
                    QMetaObject::invokeMethod(stack, "popToRoot");
                    QTRY_COMPARE(stack->property("depth").toInt(), 1);
                }
                composition.language()->setLanguageByName(QStringLiteral("simplifiedChinese"));
            }

            // A snack bar over the window.
            SnackBarController::instance()->show(QStringLiteral("设置开机自启动失败，请稍后重试"));
            // shown() is true at once; the visible rise is awaited separately through the bar's
            // opacity.
            QVERIFY(SnackBarController::instance()->shown());
            // The bar has risen when it is fully opaque (it rises and fades in together).
            QQuickItem *bar = test::findNamed(window->contentItem(), QStringLiteral("snackBar"));
            QVERIFY(bar);
            // Polled because the fade-in animates; exactly 1.0 only at its end.
            QTRY_COMPARE(bar->opacity(), 1.0);
            if (!dir.isEmpty())
                QVERIFY(window->grabWindow().save(QDir(dir).filePath(QStringLiteral("snack_bar.png"))));
        }

        // Restored after the scope so teardown warnings were collected; each failure message
        // prints what was gathered.
        qInstallMessageHandler(previous);
        QVERIFY2(qmlMessages.isEmpty(), qPrintable(qmlMessages.join(QLatin1Char('\n'))));
        QVERIFY2(StartupLog::isEmpty(), qPrintable(StartupLog::text()));
    }

    // Every list divider is one crisp pixel row in the blend of its colour over the card,
    // at every font size (which moves the rows to fractional positions): a half-pixel
    // line fell between pixel rows and vanished on some rows and smeared on others.
    void dividersAreOneCrispPixelRow()
    {
        // Same start-up as the first test, in a fresh database, with no warning handler installed.
        test::TempDatabase temp;
        DisplayPrefsService::resetForTests();
        QQmlApplicationEngine engine;
        AppComposition composition(std::make_shared<IdleWork>());
        composition.load(engine);
        engine.load(QUrl(QStringLiteral("qrc:/Tarnu/App/Main.qml")));
        QCOMPARE(engine.rootObjects().size(), 1);
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
        QVERIFY(window);
        composition.start();
        QTRY_VERIFY(composition.state()->ready());
        composition.shell()->selectTab(5);
        QTRY_VERIFY(settingsStack(window));
        QQuickItem *stack = settingsStack(window);
        QTRY_VERIFY(stack->property("currentItem").value<QQuickItem *>());

        // Expected colour is 55% surface plus 45% shadowDark per channel; for example surface red
        // 1.0 and shadowDark red 0.2 give 0.55 + 0.09 = 0.64.
        const AppThemeTokens tokens = composition.theme()->tokens();
        const QColor expected = QColor::fromRgbF(tokens.surface.redF() * 0.55f + tokens.shadowDark.redF() * 0.45f,
                                                 tokens.surface.greenF() * 0.55f + tokens.shadowDark.greenF() * 0.45f,
                                                 tokens.surface.blueF() * 0.55f + tokens.shadowDark.blueF() * 0.45f);
        // Per-channel tolerance in 0..255 units; alpha is ignored.
        const auto near = [](const QColor &a, const QColor &b, int tolerance) {
            return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
                   qAbs(a.blue() - b.blue()) <= tolerance;
        };

        // An empty entry means the settings root; later pages are pushed on top without popping,
        // so each pass measures the page then current.
        const QStringList pages{QString(), QStringLiteral("qrc:/Tarnu/App/DisplaySettingsPage.qml"),
                                QStringLiteral("qrc:/Tarnu/App/LanguagePage.qml"),
                                QStringLiteral("qrc:/Tarnu/App/FontSizePage.qml")};
        int checked = 0;
        for (const QString &page : pages) {
            if (!page.isEmpty()) {
                QMetaObject::invokeMethod(stack, "pushPage", Q_ARG(QVariant, page), Q_ARG(QVariant, QVariantMap()));
                QTRY_COMPARE(stack->property("busy").toBool(), false);
            }
            for (const auto level : {FontSizeLevel::small, FontSizeLevel::standard, FontSizeLevel::large}) {
                composition.displayPrefs()->setFontSize(level);
                // Waits for polish so the layout reflects the new font size before the grab.
                QVERIFY(QQuickTest::qWaitForPolish(window));
                auto *current = stack->property("currentItem").value<QQuickItem *>();
                QVERIFY(current);
                const QImage image = window->grabWindow();
                // Item coordinates are logical; multiplying by the image's device pixel ratio
                // gives physical pixel rows.
                const qreal ratio = image.devicePixelRatio();
                QList<QQuickItem *> lines;
                // std::function is needed because the lambda calls itself.
                const std::function<void(QQuickItem *)> collect = [&](QQuickItem *item) {
                    if (item->objectName() == QLatin1String("dividerLine"))
                        lines << item;
                    for (QQuickItem *child : item->childItems())
                        collect(child);
                };
                // Only dividers under the current page are gathered, so pages lower in the stack
                // are not measured.
                collect(current);
                for (QQuickItem *line : lines) {
                    // Skips hidden dividers and dividers whose direct parent is hidden; further
                    // ancestors are not checked.
                    if (!line->isVisible() || !line->parentItem()->isVisible())
                        continue;
                    const QRectF rect = line->mapRectToScene(QRectF(0, 0, line->width(), line->height()));
                    // Dividers outside the window's height are skipped since their pixels are not
                    // in the grab.
                    if (rect.bottom() < 0 || rect.top() > window->height())
                        continue;
                    // Sampled 40 logical pixels in from the line's left edge.
                    const int x = qRound((rect.left() + 40) * ratio);
                    // Floor of the top edge in physical pixels; top 100.4 at ratio 1 gives row
                    // 100, so rows 98 to 102 are scanned.
                    const int top = qFloor(rect.top() * ratio);
                    // The line's row holds the blend; the rows around it hold the card (the
                    // divider that ends a card borders the page below, which is not checked).
                    const QColor card = image.pixelColor(x, top - 4);
                    // The card reference is taken four rows above, outside the scanned rows.
                    QList<int> lineRows;
                    int stray = 0;
                    // A row near the blend counts as a line row; a row matching neither blend nor
                    // card counts as smear only up to row top, since lower rows may belong to what
                    // lies below the card.
                    for (int y = top - 2; y <= top + 2; ++y) {
                        const QColor pixel = image.pixelColor(x, y);
                        if (near(pixel, expected, 3))
                            lineRows << y;
                        else if (!near(pixel, card, 2) && y < top + 1)
                            ++stray;
                    }
                    const QString where = QStringLiteral("%1 at %2 (level %3)")
                                              .arg(page.isEmpty() ? QStringLiteral("settings") : page)
                                              .arg(rect.top())
                                              .arg(int(level));
                    // Exactly one row of the blend and no smear; a line split across two rows
                    // would show two rows, or none, near the blend.
                    QVERIFY2(lineRows.size() == 1 && stray == 0,
                             qPrintable(
                                 where +
                                 QStringLiteral(": %1 rows of the line, %2 smeared").arg(lineRows.size()).arg(stray)));
                    ++checked;
                }
            }
        }
        // More than 12 dividers over 4 pages and 3 sizes, so the loop cannot pass by finding none.
        QVERIFY(checked > 12);
        // Restored so anything run afterwards starts from the standard size.
        composition.displayPrefs()->setFontSize(FontSizeLevel::standard);
    }
};

// QTEST_MAIN creates the application object the window needs and runs the private slots in order;
// the moc include supplies the Q_OBJECT code for a class defined in a .cpp file.
QTEST_MAIN(TestSettingsScreens)
#include "tst_settings_screens.moc"
