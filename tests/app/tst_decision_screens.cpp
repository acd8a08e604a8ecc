/*
 * Drives the decision tab's QML screens in a real application window, built from AppComposition
 * and Main.qml, through the hub, each calculator, the Monte Carlo run, the compound calculator and
 * the history screens. A message handler installed at start keeps the screen warnings that mention
 * one of the tab's QML files, and the case fails at cleanup if any were kept. Navigation goes
 * through the tab's stack item, found once at start. openFromHub clicks a hub tile and push calls
 * the stack's pushPage; both first pop to the root, so each screen opens at depth 2 over the hub.
 * The tests share the window, stack, database and the snack bar singleton, so those that change
 * the window size or the language set them back before returning.
 */
#include "app/app_composition.h"
#include "app/pages/decision/calculator_model.h"
#include "app/pages/decision/compound_calculator_model.h"
#include "app/pages/decision/decision_hub_model.h"
#include "app/pages/decision/monte_carlo_model.h"
#include "app/shell/app_shell_controller.h"
#include "app/shell/i_shell_background_work.h"
#include "app/startup/cross_client_app_state.h"
#include "core/clock.h"
#include "core/models/investment_params.h"
#include "domain/history/history_service.h"
#include "support/screen_warnings.h"
#include "support/temp_database.h"
#include "ui/controls/icon_font.h"
#include "ui/controls/snack_bar_controller.h"
#include "ui/l10n/language_controller.h"
#include "ui/l10n/text_catalogue.h"
#include "ui/theme/theme_controller.h"
#include "window_support/window_test_support.h"

#include <QDir>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

using namespace tarnu;

namespace {

using test::collectShown;
using test::findNamed;
using test::findStack;
using test::IdleWork;

// Filled by collectMessages, cleared at start and checked at cleanup, so a warning raised in any
// test fails the whole case rather than the test that caused it.
QStringList screenMessages;

// Installed as the Qt message handler for the whole case. It keeps only messages that
// isScreenWarning accepts and whose text names one of the tab's files; every other message is
// neither stored nor passed to the previous handler.
void collectMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (!tarnu::test::isScreenWarning(type, context))
        return;
    // Matched as plain substrings anywhere in the message, so one warning about a file such as
    // KellyCalculatorPage.qml matches both Calc and Kelly; the loop returns at the first hit, so
    // the warning is stored once.
    static const QStringList ownFiles{
        QStringLiteral("Decision"),     QStringLiteral("Calc"),       QStringLiteral("Kelly"),
        QStringLiteral("Ratio"),        QStringLiteral("Sharpe"),     QStringLiteral("Calmar"),
        QStringLiteral("MeanVariance"), QStringLiteral("RiskParity"), QStringLiteral("MonteCarlo"),
        QStringLiteral("AtrStop"),      QStringLiteral("FixedRisk"),  QStringLiteral("Explanation"),
        QStringLiteral("ToolTile"),     QStringLiteral("History")};
    for (const auto &name : ownFiles) {
        if (message.contains(name)) {
            screenMessages.append(message);
            return;
        }
    }
}

// A shown text item below `item` that reads `text`.
bool findText(QQuickItem *item, const QString &text)
{
    // An invisible item hides its whole subtree, so the search does not descend below it.
    if (!item || !item->isVisible())
        return false;
    // Both tests are needed: only a QQuickText counts, so an input field or another item whose
    // text property holds the same string is not a match.
    if (item->property("text").toString() == text && item->inherits("QQuickText"))
        return true;
    // Depth-first over the child items; the first match anywhere returns true, without looking
    // further.
    for (auto *child : item->childItems()) {
        if (findText(child, text))
            return true;
    }
    return false;
}

// The texts of the shown result values, top to bottom.
QStringList resultTexts(QQuickItem *page)
{
    // Both names go into one list, the resultValue items first and the positionValue items after
    // them; the expected texts in calculatorScreens_data follow that order.
    QList<QQuickItem *> items;
    collectShown(page, QStringLiteral("resultValue"), items);
    collectShown(page, QStringLiteral("positionValue"), items);
    QStringList texts;
    for (auto *item : items)
        texts << item->property("text").toString();
    return texts;
}

// One key click per character goes to whatever item has the active focus and passes through that
// field's input filter, unlike setting the text property. Each char becomes one key, so only
// single-byte text can be typed this way.
void typeText(QWindow *window, const char *text)
{
    for (const char *c = text; *c; ++c)
        QTest::keyClick(window, *c);
}

// The numbers in texts, in order (units and words follow the language, numbers stay).
QStringList numbersIn(const QStringList &texts)
{
    // An optional minus, digits, then an optional decimal part. A ratio such as 1.00 : 1 yields
    // two numbers, 1.00 and 1; both sides of each comparison are split the same way, so they still
    // match.
    static const QRegularExpression number(QStringLiteral("-?\\d+(\\.\\d+)?"));
    QStringList numbers;
    for (const QString &text : texts) {
        // globalMatch walks every non-overlapping match in order, so 95.00元 yields 95.00 and a
        // line holding two prices yields both.
        for (auto it = number.globalMatch(text); it.hasNext();)
            numbers << it.next().captured();
    }
    return numbers;
}

// QML types loaded from a file get a class name made of the file name followed by _QMLTYPE and a
// suffix, so the prefix check identifies the screen's file. Including _QMLTYPE keeps a shorter
// screen name from matching a longer one; a null item is never a match.
bool isScreen(QQuickItem *item, const QString &screen)
{
    return item && QByteArray(item->metaObject()->className()).startsWith(screen.toUtf8() + "_QMLTYPE");
}

} // namespace

// The tools tab in the real window: the hub lists the calculators and opens each on
// the tab's stack; every calculator screen loads without a QML warning, refuses bad
// input with its message while keeping an earlier result, shows its results, resets,
// and keeps its numbers over a language switch. With SCREENSHOT_DIR set, pictures of
// every screen empty and with a result, in a light and a dark theme.
class TestDecisionScreens : public QObject
{
    Q_OBJECT

private:
    // Raw pointers created in initTestCase and deleted in cleanupTestCase, in this order: engine,
    // composition, database.
    QQmlApplicationEngine *m_engine = nullptr;
    AppComposition *m_composition = nullptr;
    QQuickWindow *m_window = nullptr;
    QQuickItem *m_stack = nullptr;
    // The temporary database the app's services use; the history tests also rename and edit its
    // tables directly through db().
    test::TempDatabase *m_database = nullptr;
    // The handler that was active before collectMessages; it is put back at cleanup.
    QtMessageHandler m_previousHandler = nullptr;
    // Built with the window and composition, so it is reset at cleanup before the engine that owns
    // the window is deleted.
    std::unique_ptr<test::ScreenPictures> m_pictures;

    // Read from the stack on each call, because every push and pop changes the top page.
    QQuickItem *currentPage() const { return m_stack->property("currentItem").value<QQuickItem *>(); }

    void picture(const QString &name)
    {
        // With pictures off, the snack bar is left as it is, so only the tests' own clear() calls
        // decide what it shows.
        if (!m_pictures->enabled())
            return;
        // A message of an earlier step would cover the screen.
        if (!name.contains(QLatin1String("dialog")) && !name.contains(QLatin1String("error")))
            SnackBarController::instance()->clear();
        m_pictures->take(name);
    }

    // Opens a screen the way a user would, through its hub tile named tile_ plus the screen name.
    // It returns null if no such tile exists or the stack does not reach depth 2 with no
    // transition running within qWaitFor's default timeout.
    QQuickItem *openFromHub(const QString &screen)
    {
        // Popping to the root first makes currentPage() the hub, whatever an earlier step left on
        // the stack.
        QMetaObject::invokeMethod(m_stack, "popToRoot");
        auto *hub = currentPage();
        auto *tile = findNamed(hub, QStringLiteral("tile_") + screen);
        if (!tile)
            return nullptr;
        // Invoking clicked by name needs no mouse position, so a tile scrolled out of the hub's
        // view still opens.
        QMetaObject::invokeMethod(tile, "clicked");
        // Waiting for busy to clear as well as for depth 2 ensures the push transition has ended
        // before the page is returned and inspected.
        if (!QTest::qWaitFor(
                [&] { return m_stack->property("depth").toInt() == 2 && !m_stack->property("busy").toBool(); }))
            return nullptr;
        return currentPage();
    }

    // Pushes a screen by its QML file name without going through the hub, for screens with no tile
    // such as SharpeCalmarPage or HistoryPage. It returns null under the same wait conditions as
    // openFromHub.
    QQuickItem *push(const QString &screen)
    {
        QMetaObject::invokeMethod(m_stack, "popToRoot");
        QVariant ignored;
        // The URL is built from the screen name inside the app's qrc module and no properties are
        // passed; pushPage's return value is not used.
        QMetaObject::invokeMethod(m_stack, "pushPage", Q_RETURN_ARG(QVariant, ignored),
                                  Q_ARG(QVariant, QStringLiteral("qrc:/Tarnu/App/%1.qml").arg(screen)),
                                  Q_ARG(QVariant, QVariantMap()));
        if (!QTest::qWaitFor(
                [&] { return m_stack->property("depth").toInt() == 2 && !m_stack->property("busy").toBool(); }))
            return nullptr;
        return currentPage();
    }

private slots:
    void initTestCase()
    {
        // The style is set before any QML is loaded, since Qt Quick Controls fixes its style once
        // the first controls are created.
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        m_database = new test::TempDatabase;
        screenMessages.clear();
        // Installed before the engine loads Main.qml, so warnings raised while the window is being
        // created are collected as well.
        m_previousHandler = qInstallMessageHandler(collectMessages);
        m_engine = new QQmlApplicationEngine;
        m_composition = new AppComposition(std::make_shared<IdleWork>());
        // load runs on the engine before Main.qml is loaded, so whatever it sets up there exists
        // when the window is created.
        m_composition->load(*m_engine);
        m_engine->load(QUrl(QStringLiteral("qrc:/Tarnu/App/Main.qml")));
        // Exactly one root object, which must be the QQuickWindow that the tests drive.
        QCOMPARE(m_engine->rootObjects().size(), 1);
        m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().first());
        QVERIFY(m_window);
        // The size most tests assume; the scroll test shrinks it for a while and then sets it
        // back.
        m_window->resize(1100, 800);
        // start is called only once the window exists; the stack of branch 0 and its hub page are
        // looked for only after the app state reports ready.
        m_composition->start();
        QTRY_VERIFY(m_composition->state()->ready());
        // The assignment inside QTRY_VERIFY keeps the stack found by the last successful try.
        QTRY_VERIFY((m_stack = findStack(m_window->contentItem(), 0)) != nullptr);
        QTRY_VERIFY(currentPage());

        m_pictures = std::make_unique<test::ScreenPictures>(m_window, *m_composition, QStringLiteral("decision"));
    }

    void cleanupTestCase()
    {
        // Pictures go first while the window still exists, then the engine and its window, the
        // composition and finally the database.
        m_pictures.reset();
        delete m_engine;
        delete m_composition;
        delete m_database;
        qInstallMessageHandler(m_previousHandler);
        // Any kept warning fails here, each one printed on its own line of the failure message.
        QVERIFY2(screenMessages.isEmpty(), qPrintable(screenMessages.join(QLatin1Char('\n'))));
    }

    void hubIsTheStartScreen()
    {
        auto *hub = currentPage();
        // The tools tab starts on the hub: DecisionPage is the only page on the stack.
        QVERIFY(isScreen(hub, QStringLiteral("DecisionPage")));
        QCOMPARE(m_stack->property("depth").toInt(), 1);
        // Every tile of DecisionHubModel must have a glyph in the icon font and a matching tile_
        // item on the hub.
        for (const auto &tile : DecisionHubModel::tiles()) {
            QVERIFY2(IconFont::hasGlyph(tile.icon), qPrintable(tile.icon));
            QVERIFY2(findNamed(hub, QStringLiteral("tile_") + tile.screen), qPrintable(tile.screen));
        }
        // SharpeCalmarPage has no tile; calculatorScreens reaches it through push instead.
        QVERIFY(!findNamed(hub, QStringLiteral("tile_SharpeCalmarPage")));
        picture(QStringLiteral("hub"));
    }

    void hubKeepsItsScrollPositionAndTabsKeepTheirStack()
    {
        // At a height of 420 the hub is taller than its scroll view, so it can scroll; QTRY waits
        // for the layout to grow the content height.
        m_window->resize(1100, 420);
        auto *hub = currentPage();
        auto *scroll = hub->property("scrollView").value<QQuickItem *>();
        QVERIFY(scroll);
        QTRY_VERIFY(scroll->property("contentHeight").toReal() > scroll->height());
        // The hub is scrolled 120 px down. After Kelly is opened, another tab is shown and closed
        // again, and Kelly is closed, the same hub object must still be at 120, which shows the
        // page was kept rather than rebuilt.
        scroll->setProperty("contentY", 120);
        auto *kelly = openFromHub(QStringLiteral("KellyCalculatorPage"));
        QVERIFY(isScreen(kelly, QStringLiteral("KellyCalculatorPage")));
        QCOMPARE(kelly->property("routePath").toString(), QStringLiteral("/decision/kelly"));
        // Another tab and back: the calculator is still on top.
        m_composition->shell()->selectTab(5);
        // settled waits until the switch to tab 5 has finished before returning to the tools tab.
        QVERIFY(test::settled(m_window, *m_composition));
        m_composition->shell()->selectTab(0);
        QTRY_COMPARE(currentPage(), kelly);
        // The page's close takes one argument; an empty QVariant is passed.
        QMetaObject::invokeMethod(kelly, "close", Q_ARG(QVariant, QVariant()));
        QTRY_COMPARE(m_stack->property("depth").toInt(), 1);
        QTRY_COMPARE(m_stack->property("busy").toBool(), false);
        QCOMPARE(currentPage(), hub);
        QCOMPARE(scroll->property("contentY").toReal(), 120.0);
        m_window->resize(1100, 800);
        QVERIFY(test::settled(m_window, *m_composition));
    }

    void calculatorScreens_data()
    {
        // One row per calculator: the screen, whether a hub tile opens it, field texts the model
        // refuses, field texts it accepts, the result texts those give in simplified Chinese, and
        // the message shown for a refusal.
        QTest::addColumn<QString>("screen");
        QTest::addColumn<bool>("fromHub");
        QTest::addColumn<QStringList>("refusedFields");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("message"); // empty: the catalogue's invalid-input message

        // Fields 0 to 2 are used as odds, win percent and loss percent: 0.60 − 0.40 / 1 = 0.20
        // shows as 20.00%, while odds of 0 are refused.
        QTest::newRow("kelly") << "KellyCalculatorPage" << true << QStringList{"0", "60", "40"}
                               << QStringList{"1", "60", "40"}
                               << QStringList{"20.00%", "1.00 : 1", "20.00%", "10.00%", "5.00%"} << QString();
        // (10 − 3) / 5 = 1.40; a third field of 0 is refused.
        QTest::newRow("sharpe") << "SharpeRatioPage" << true << QStringList{"10", "3", "0", ""}
                                << QStringList{"10", "3", "5", ""} << QStringList{"1.40"} << QString();
        // 30 / 10 = 3.00; a last field of 0 is refused.
        QTest::newRow("calmar") << "CalmarRatioPage" << true << QStringList{"20", "", "", "0"}
                                << QStringList{"30", "", "", "10"} << QStringList{"3.00"} << QString();
        // The combined screen gives both ratios from the same four fields: (10 − 3) / 5 = 1.40 and
        // 10 / 4 = 2.50. An empty fourth field is refused.
        QTest::newRow("sharpe and calmar")
            << "SharpeCalmarPage" << false << QStringList{"10", "3", "5", ""} << QStringList{"10", "3", "5", "4"}
            << QStringList{"1.40", "2.50"} << QString();
        // A last field of 1.01 is refused, while 0.2 gives the four percentages shown.
        QTest::newRow("mean-variance") << "MeanVariancePage" << true << QStringList{"8", "15", "4", "5", "1.01"}
                                       << QStringList{"8", "15", "4", "5", "0.2"}
                                       << QStringList{"4.5%", "95.5%", "4.2%", "5.0%"} << QString();
        // 10 and 20 split 2 : 1 by their inverses, 66.7% and 33.3%; an empty third field is
        // refused.
        QTest::newRow("risk parity") << "RiskParityPage" << true << QStringList{"10", "20", ""}
                                     << QStringList{"10", "20", "-0.3"}
                                     << QStringList{"66.7%", "33.3%", "50.0%", "50.0%"} << QString();
        // 100 − 2.5 × 2 = 95.00 and the distance is 5.00; a first field of 0 is refused.
        QTest::newRow("atr stop") << "AtrStopPage" << true << QStringList{"0", "2", "100"}
                                  << QStringList{"2.5", "2", "100"}
                                  << QStringList{"95.00元", "5.00元", "做多止损：100.00元 → 95.00元"} << QString();
        // The calculator risks 2% of 10000, that is 200, at 13 − 10 = 3 a share, giving 66 whole
        // shares. Those cost 66 × 13 = 858.00 and risk 66 × 3 = 198, or 1.98%. This screen has its
        // own refusal text.
        QTest::newRow("fixed risk") << "FixedRiskPage" << true << QStringList{"10000", "20", "19", ""}
                                    << QStringList{"10000", "13", "10", "2"}
                                    << QStringList{"66 股", "858.00 元", "200.00 元", "1.98%"}
                                    << QStringLiteral("请正确填写所有字段");
    }

    void calculatorScreens()
    {
        QFETCH(QString, screen);
        QFETCH(bool, fromHub);
        QFETCH(QStringList, refusedFields);
        QFETCH(QStringList, fields);
        QFETCH(QStringList, shown);
        QFETCH(QString, message);

        auto *page = fromHub ? openFromHub(screen) : push(screen);
        QVERIFY(isScreen(page, screen));
        // Each calculator screen exposes a CalculatorModel as its model property; the test sets
        // the fields and calculates on the model directly instead of typing.
        auto *model = qobject_cast<CalculatorModel *>(page->property("model").value<QObject *>());
        QVERIFY(model);
        QVERIFY(!model->hasResult());
        // Kept so that reset can be checked to restore the opening field texts.
        const QStringList openingFields = model->fields();
        QVERIFY(!findNamed(page, QStringLiteral("resultColumn"))->isVisible());
        picture(screen + QStringLiteral("_empty"));

        // Empty fields: refused with the message; of three taps only the last one waits,
        // to replace the message on screen.
        auto *snackBar = SnackBarController::instance();
        snackBar->clear();
        // An empty message column stands for the catalogue's Kelly invalid-params text, which
        // these calculators share.
        if (message.isEmpty())
            message = TextCatalogue::instance()->catalogue().kellyInvalidParamsToast();
        QVERIFY(!message.isEmpty());
        // Emptying the last field makes the opening fields invalid, whatever defaults they hold.
        model->setField(model->fields().size() - 1, QString());
        for (int i = 0; i < 3; ++i)
            model->calculate();
        QTRY_COMPARE(snackBar->message(), message);
        // A single pending message shows the three refusals did not queue three copies.
        QCOMPARE(snackBar->pendingCount(), 1);
        snackBar->clear();

        // Sets the fields from index 0 upward; any field past the end of the list keeps its
        // current text.
        auto fill = [&](const QStringList &texts) {
            for (int i = 0; i < texts.size(); ++i)
                model->setField(i, texts.at(i));
        };
        fill(fields);
        model->calculate();
        QVERIFY(model->hasResult());
        QTRY_VERIFY(findNamed(page, QStringLiteral("resultColumn"))->isVisible());
        // The expected list also fixes how many values are shown and in which order.
        QCOMPARE(resultTexts(page), shown);
        picture(screen + QStringLiteral("_result"));

        // A refused calculation keeps the earlier result.
        fill(refusedFields);
        // After the refused fields, the same message must appear while the shown results stay the
        // ones from the accepted fields.
        model->calculate();
        QTRY_COMPARE(snackBar->message(), message);
        snackBar->clear();
        QCOMPARE(resultTexts(page), shown);

        // Another language relabels the page and keeps the numbers.
        const QString title = page->property("title").toString();
        m_composition->language()->setLanguageByName(QStringLiteral("english"));
        QTRY_VERIFY(page->property("title").toString() != title);
        // Read once the title has changed, so the results are compared after the page has been
        // relabelled.
        QCOMPARE(numbersIn(resultTexts(page)), numbersIn(shown));
        m_composition->language()->setLanguageByName(QStringLiteral("simplifiedChinese"));
        // Back to simplified Chinese before the next row, whose expected texts are in that
        // language.
        QTRY_COMPARE(page->property("title").toString(), title);

        // reset clears the result, hides the result column and puts back the fields as they were
        // when the screen opened.
        model->reset();
        QVERIFY(!model->hasResult());
        QTRY_VERIFY(!findNamed(page, QStringLiteral("resultColumn"))->isVisible());
        QCOMPARE(model->fields(), openingFields);
    }

    void monteCarloRunsWithProgress()
    {
        auto *page = openFromHub(QStringLiteral("MonteCarloPage"));
        QVERIFY(isScreen(page, QStringLiteral("MonteCarloPage")));
        auto *model = qobject_cast<CalculatorModel *>(page->property("model").value<QObject *>());
        QVERIFY(model);
        auto fill = [&](const QStringList &texts) {
            for (int i = 0; i < texts.size(); ++i)
                model->setField(i, texts.at(i));
        };
        auto *progressRow = findNamed(page, QStringLiteral("progressRow"));
        QVERIFY(progressRow);
        picture(QStringLiteral("MonteCarloPage_empty"));

        // A long run shows its progress with Calculate off; Reset cancels it.
        auto *calculateButton = findNamed(page, QStringLiteral("calculateButton"));
        QVERIFY(calculateButton);
        QVERIFY(calculateButton->isEnabled());
        // With 100 and 100000 in the last two fields the run lasts long enough to be seen running
        // and to be reset halfway through; 10 and 2000 below finish quickly.
        fill({"100000", "8", "15", "100", "100000"});
        model->calculate();
        // running is true right after calculate returns, before any progress has been reported.
        QVERIFY(model->property("running").toBool());
        QTRY_VERIFY(progressRow->isVisible());
        QVERIFY(!calculateButton->isEnabled());
        QTRY_VERIFY(model->property("progress").toDouble() > 0);
        picture(QStringLiteral("MonteCarloPage_running"));
        // reset during a run stops it at once: running is false immediately after the call, and
        // the calculate button is enabled again.
        model->reset();
        QVERIFY(!model->property("running").toBool());
        QTRY_VERIFY(!progressRow->isVisible());
        QVERIFY(calculateButton->isEnabled());

        fill({"100000", "8", "15", "10", "2000"});
        model->calculate();
        // Up to a minute for the short run. It must yield six result values, each a whole number
        // followed by 元.
        QTRY_VERIFY_WITH_TIMEOUT(model->hasResult(), 60000);
        QVERIFY(!model->property("running").toBool());
        QCOMPARE(resultTexts(page).size(), 6);
        for (const QString &text : resultTexts(page))
            QVERIFY2(QRegularExpression(QStringLiteral("^\\d+元$")).match(text).hasMatch(), qPrintable(text));
        picture(QStringLiteral("MonteCarloPage_result"));

        // Leaving the screen during a run cancels it and gives the pool back.
        fill({"100000", "8", "15", "100", "100000"});
        model->calculate();
        QTRY_VERIFY(model->property("progress").toDouble() > 0);
        // Closing the page mid-run must bring the simulation pool's active threads to 0, so no
        // workers go on running after the page is gone.
        QMetaObject::invokeMethod(page, "close", Q_ARG(QVariant, QVariant()));
        QTRY_COMPARE(m_stack->property("depth").toInt(), 1);
        QTRY_COMPARE(MonteCarloModel::simulationPool()->activeThreadCount(), 0);
    }

    void atrDirectionAfterAResult()
    {
        auto *page = openFromHub(QStringLiteral("AtrStopPage"));
        QVERIFY(page);
        auto *model = qobject_cast<CalculatorModel *>(page->property("model").value<QObject *>());
        model->setField(0, QStringLiteral("2.5"));
        model->setField(1, QStringLiteral("2"));
        model->setField(2, QStringLiteral("100"));
        model->calculate();
        // Index 2 of the results is the direction line; index 0 is the stop price, which stays
        // 95.00元 after the direction changes.
        QTRY_COMPARE(resultTexts(page).value(2), QStringLiteral("做多止损：100.00元 → 95.00元"));
        // A real mouse click at the button's centre, mapped to scene coordinates, so the button
        // must be visible and able to take the click.
        auto click = [&](const char *name) {
            auto *button = findNamed(page, QString::fromLatin1(name));
            QVERIFY(button);
            QTest::mouseClick(m_window, Qt::LeftButton, {},
                              button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
        };
        click("shortButton");
        QTRY_COMPARE(resultTexts(page).value(2), QStringLiteral("做空止损：100.00元 → 95.00元"));
        QCOMPARE(resultTexts(page).value(0), QStringLiteral("95.00元"));
        picture(QStringLiteral("AtrStopPage_short_after_long"));
        // An edited entry shows at the next redraw; the stop stays.
        model->setField(2, QStringLiteral("110"));
        click("longButton");
        QTRY_COMPARE(resultTexts(page).value(2), QStringLiteral("做多止损：110.00元 → 95.00元"));
        model->reset();
        // reset sets the direction back to long.
        QCOMPARE(model->property("isLong").toBool(), true);
    }

    void everyTileOpensItsScreen()
    {
        // Every tile must open its own screen and set that screen's routePath from the tile;
        // popToRoot afterwards leaves the hub for the next test.
        for (const auto &tile : DecisionHubModel::tiles()) {
            auto *page = openFromHub(tile.screen);
            QVERIFY2(isScreen(page, tile.screen), qPrintable(tile.screen));
            QCOMPARE(page->property("routePath").toString(), tile.routePath);
        }
        QMetaObject::invokeMethod(m_stack, "popToRoot");
    }

    void compoundCalculatorShowsSavesAndOpensItsTable()
    {
        auto *page = openFromHub(QStringLiteral("CalculatorPage"));
        QVERIFY(isScreen(page, QStringLiteral("CalculatorPage")));
        auto *calc = page->property("calculator").value<QObject *>();
        auto *form = page->property("form").value<QQuickItem *>();
        QVERIFY(calc && form);
        auto *formModel = form->property("model").value<QObject *>();
        QVERIFY(formModel);
        auto text = [&](const char *name) {
            return findNamed(page, QString::fromLatin1(name))->property("text").toString();
        };
        // -- is the placeholder shown before any result; the details card stays hidden until a
        // result exists.
        QCOMPARE(text("periodsFigure"), QStringLiteral("--"));
        QVERIFY(!findNamed(page, QStringLiteral("detailsCard"))->isVisible());
        picture(QStringLiteral("CalculatorPage_empty"));

        // The form model's setText and setSwitch are invoked by name with a field or switch index;
        // QVERIFY fails if the invocation itself fails.
        auto setField = [&](int field, const QString &value) {
            QVERIFY(QMetaObject::invokeMethod(formModel, "setText", Q_ARG(int, field), Q_ARG(QString, value)));
        };
        auto setSwitch = [&](int which, bool on) {
            QVERIFY(QMetaObject::invokeMethod(formModel, "setSwitch", Q_ARG(int, which), Q_ARG(bool, on)));
        };
        auto calculate = [&] { QVERIFY(QMetaObject::invokeMethod(page, "calculate")); };
        auto *snackBar = SnackBarController::instance();
        const auto &catalogue = TextCatalogue::instance()->catalogue();

        // The three refusals.
        snackBar->clear();
        // Nothing filled in: the general invalid-params message.
        calculate();
        QTRY_COMPARE(snackBar->message(), catalogue.toastInvalidParams());
        snackBar->clear();
        setField(0, QStringLiteral("1000"));
        setField(3, QStringLiteral("5000"));
        calculate();
        QTRY_COMPARE(snackBar->message(), catalogue.toastNoRateNoContribution());
        snackBar->clear();
        setField(0, QStringLiteral("1"));
        setField(2, QStringLiteral("0.001"));
        setField(3, QStringLiteral("100"));
        setSwitch(1, true);
        calculate();
        QTRY_COMPARE(snackBar->message(), catalogue.toastParamsInvalid());
        snackBar->clear();
        QCOMPARE(text("periodsFigure"), QStringLiteral("--"));

        // Monthly: 30 months, 2 years and 6 months.
        setField(0, QString());
        // No initial amount, 1000 per period, rate 0 and a target of 30000: 30000 / 1000 = 30
        // periods, switch 0 makes them months, and 30 months read as 2 years and 6 months.
        setField(1, QStringLiteral("1000"));
        setField(2, QStringLiteral("0"));
        setField(3, QStringLiteral("30000"));
        setSwitch(0, true);
        calculate();
        QTRY_COMPARE(text("periodsFigure"), QStringLiteral("30"));
        QCOMPARE(text("periodUnit"), catalogue.unitMonths());
        QCOMPARE(text("periodSubtitle"), catalogue.subtitleYearsMonths(2, 6));
        QCOMPARE(text("detailsTitle"), catalogue.labelMonthlyTable());
        // Flipping the rate toggle changes nothing shown until the next calculation.
        setSwitch(1, false);
        // The table is opened by setting tableOpen on the calculator directly.
        calc->setProperty("tableOpen", true);
        QTRY_VERIFY(calc->property("tableOpen").toBool());
        QCOMPARE(text("periodUnit"), catalogue.unitMonths());
        QCOMPARE(text("detailsTitle"), catalogue.labelMonthlyTable());
        auto *table = findNamed(page, QStringLiteral("calculatorTable"));
        QTRY_VERIFY(table->isVisible());
        // One row per month, 30 in all.
        QCOMPARE(table->property("count").toInt(), 30);
        QVERIFY(test::settled(m_window, *m_composition));
        auto *scroll = page->property("scrollView").value<QQuickItem *>();
        QTRY_VERIFY(scroll->property("contentHeight").toReal() > scroll->height());
        // Scrolled to the bottom so the picture shows the table.
        scroll->setProperty("contentY", scroll->property("contentHeight").toReal() - scroll->height());
        picture(QStringLiteral("CalculatorPage_table"));

        // The longest schedule builds rows only for what is in view.
        setField(1, QStringLiteral("1"));
        // 1 per period toward 1200 at a rate of 0 needs 1200 periods, the longest schedule this
        // test builds.
        setField(3, QStringLiteral("1200"));
        setSwitch(1, true);
        calculate();
        QTRY_COMPARE(table->property("count").toInt(), 1200);
        calc->setProperty("tableOpen", true);
        auto *rows = qobject_cast<QQuickItem *>(findNamed(table, QStringLiteral("periodTableRows")));
        QVERIFY(rows);
        QTRY_VERIFY(rows->isVisible());
        auto *rowItems = rows->property("contentItem").value<QQuickItem *>();
        QVERIFY(rowItems);
        // A list that creates rows only near its viewport keeps far fewer delegates than its 1200
        // rows; 60 is the limit allowed here.
        QVERIFY2(rowItems->childItems().size() < 60, qPrintable(QString::number(rowItems->childItems().size())));

        // Saved: the history lists it.
        QVERIFY(QMetaObject::invokeMethod(findNamed(page, QStringLiteral("historyButton")), "clicked"));
        QTRY_VERIFY(isScreen(currentPage(), QStringLiteral("HistoryPage")));
        auto *history = currentPage();
        auto *historyModel = history->property("historyModel").value<QAbstractItemModel *>();
        // The two accepted calculations above, the 30-month one and the 1200-period one, make the
        // two rows.
        QTRY_COMPARE(historyModel->rowCount(), 2);
        QMetaObject::invokeMethod(history, "close", Q_ARG(QVariant, QVariant()));
        QTRY_COMPARE(currentPage(), page);

        // Reset empties the screen.
        QVERIFY(QMetaObject::invokeMethod(page, "reset"));
        QCOMPARE(text("periodsFigure"), QStringLiteral("--"));
        QVERIFY(!findNamed(page, QStringLiteral("detailsCard"))->isVisible());
    }

    void historyScreenStates()
    {
        // Empty: no clear action.
        QMetaObject::invokeMethod(m_stack, "popToRoot");
        // The stored records are cleared before the page is pushed, so it opens on an empty list
        // whatever earlier tests saved.
        HistoryService().clearAll();
        auto *page = push(QStringLiteral("HistoryPage"));
        QVERIFY(isScreen(page, QStringLiteral("HistoryPage")));
        QTRY_VERIFY(findNamed(page, QStringLiteral("historyEmpty"))->isVisible());
        QVERIFY(!findNamed(page->property("appBar").value<QQuickItem *>(), QStringLiteral("clearHistoryButton"))
                     ->isVisible());
        picture(QStringLiteral("HistoryPage_empty"));

        // Listed: a 0-period run and a monthly run in units of 10,000.
        {
            // ScopedClock fixes the clock for the run saved in its scope; the second one is 60000
            // ms later, so the second record has a later time.
            const ScopedClock clock(1741050300000);
            CompoundCalculatorModel model;
            InvestmentParams reached;
            reached.initialAmount = 20000;
            reached.rate = 5;
            reached.targetAmount = 10000;
            // The initial 20000 is already above the target of 10000, so no periods are needed;
            // the second argument makes the run go into the history that the page lists below.
            model.calculate(QVariant::fromValue(reached), true);
            const ScopedClock later(1741050360000);
            InvestmentParams wan;
            wan.initialAmount = 100000;
            wan.contribution = 5000;
            wan.contributionIsMonthly = true;
            wan.rate = 0.5;
            wan.rateIsMonthly = true;
            wan.targetAmount = 100;
            wan.targetIsWan = true;
            model.calculate(QVariant::fromValue(wan), true);
        }
        page = push(QStringLiteral("HistoryPage"));
        auto *model = page->property("historyModel").value<QAbstractItemModel *>();
        QTRY_COMPARE(model->rowCount(), 2);
        QTRY_VERIFY(findNamed(page, QStringLiteral("historyList"))->isVisible());
        QTRY_VERIFY(findNamed(page->property("appBar").value<QQuickItem *>(), QStringLiteral("clearHistoryButton"))
                        ->isVisible());
        picture(QStringLiteral("HistoryPage_listed"));

        // The detail of the 0-period run: count 0 and the table's empty text.
        QVERIFY(QMetaObject::invokeMethod(page, "openDetail", Q_ARG(QVariant, 1)));
        // Row 1 is the zero-period run, so the list shows the later record, the one saved 60 s
        // after, at row 0.
        QTRY_VERIFY(isScreen(currentPage(), QStringLiteral("HistoryDetailPage")));
        auto *detail = currentPage();
        const auto &catalogue = TextCatalogue::instance()->catalogue();
        // The heading counts 0 rows in years, and the empty table shows the catalogue's no-data
        // text.
        QCOMPARE(findNamed(detail, QStringLiteral("tableHeading"))->property("text").toString(),
                 catalogue.labelDetailTableWithCount(0, catalogue.unitYears()));
        QCOMPARE(findNamed(detail, QStringLiteral("detailTable"))->property("count").toInt(), 0);
        QVERIFY(findText(detail, catalogue.noDetailData()));
        QMetaObject::invokeMethod(detail, "close", Q_ARG(QVariant, QVariant()));
        QTRY_COMPARE(currentPage(), page);
        QVERIFY(QMetaObject::invokeMethod(page, "openDetail", Q_ARG(QVariant, 0)));
        QTRY_VERIFY(isScreen(currentPage(), QStringLiteral("HistoryDetailPage")));
        QTRY_COMPARE(m_stack->property("busy").toBool(), false);
        picture(QStringLiteral("HistoryDetailPage"));
        QMetaObject::invokeMethod(currentPage(), "close", Q_ARG(QVariant, QVariant()));
        QTRY_COMPARE(currentPage(), page);

        // Convert: the new-plan screen gets the record's parameters and the dated name.
        QVERIFY(QMetaObject::invokeMethod(page, "convertToPlan", Q_ARG(QVariant, 0)));
        QTRY_VERIFY(isScreen(currentPage(), QStringLiteral("AddPlanPage")));
        auto *addPlan = currentPage();
        // Row 0 is the monthly run: the name uses the record's time in minutes, and the target
        // stays 100 with targetIsWan set.
        QCOMPARE(addPlan->property("initialName").toString(),
                 catalogue.planAutoNamePrefix(QStringLiteral("2025-03-04 09:06")));
        const auto params = addPlan->property("initialParams").value<InvestmentParams>();
        QCOMPARE(params.targetAmount, 100.0);
        QVERIFY(params.targetIsWan);
        QMetaObject::invokeMethod(addPlan, "close", Q_ARG(QVariant, QVariant()));
        QTRY_COMPARE(currentPage(), page);

        // Clear: the dialog names the count; confirmed, the list empties.
        auto *snackBar = SnackBarController::instance();
        snackBar->clear();
        QVERIFY(QMetaObject::invokeMethod(page, "clearAll"));
        // The dialog names the count and stands open (so that Return reaches it).
        QTRY_VERIFY([&] {
            for (QObject *child : page->findChildren<QObject *>()) {
                if (child->property("message").toString() == catalogue.clearHistoryDialogContent(2) &&
                    child->property("opened").toBool())
                    return true;
            }
            return false;
        }());
        picture(QStringLiteral("HistoryPage_clear_dialog"));
        QTest::keyClick(m_window, Qt::Key_Return);
        // Confirmed with Return, the rows drop to 0 and the cleared message appears.
        QTRY_COMPARE(model->rowCount(), 0);
        QTRY_COMPARE(snackBar->message(), catalogue.historyClearedToast());
        QTRY_VERIFY(findNamed(page, QStringLiteral("historyEmpty"))->isVisible());

        // Error: a failed load shows the error state; retry recovers.
        m_database->db().execute(QStringLiteral("ALTER TABLE history_records RENAME TO kept"));
        // With the table renamed, the next load fails without losing any rows; after renaming it
        // back, calling load on the same model brings the page back to its empty state.
        page = push(QStringLiteral("HistoryPage"));
        QTRY_VERIFY(findNamed(page, QStringLiteral("historyError"))->isVisible());
        picture(QStringLiteral("HistoryPage_error"));
        m_database->db().execute(QStringLiteral("ALTER TABLE kept RENAME TO history_records"));
        QVERIFY(QMetaObject::invokeMethod(page->property("historyModel").value<QObject *>(), "load"));
        QTRY_VERIFY(findNamed(page, QStringLiteral("historyEmpty"))->isVisible());
        QMetaObject::invokeMethod(m_stack, "popToRoot");
    }

    // A stored record that cannot be read never hides the others: they are listed, the
    // screen says how many are not, and clearing removes them all, the unreadable too.
    void historyScreenWithUnreadableRows()
    {
        QMetaObject::invokeMethod(m_stack, "popToRoot");
        HistoryService().clearAll();
        {
            const ScopedClock clock(1741050300000);
            InvestmentParams params;
            params.initialAmount = 20000;
            params.rate = 5;
            params.targetAmount = 10000;
            CompoundCalculatorModel().calculate(QVariant::fromValue(params), true);
        }
        // A row written straight into the table that the app cannot read back. The DELETE below
        // keeps only rows whose timestamp is 5, which leaves this row alone.
        m_database->db().execute(
            QStringLiteral("INSERT INTO history_records VALUES (5, 100, 10, 1, 2, 0, 0, 0, 0, 100, 0, 100, 'broken')"));
        const auto &catalogue = TextCatalogue::instance()->catalogue();
        auto *page = push(QStringLiteral("HistoryPage"));
        auto *model = page->property("historyModel").value<QAbstractItemModel *>();
        auto *notice = findNamed(page, QStringLiteral("historyUnreadable"));
        auto *clearButton =
            findNamed(page->property("appBar").value<QQuickItem *>(), QStringLiteral("clearHistoryButton"));
        // The one readable row is listed and the notice counts one unreadable row.
        QTRY_COMPARE(model->rowCount(), 1);
        QTRY_VERIFY(notice->isVisible());
        QCOMPARE(notice->property("text").toString(), catalogue.historyUnreadableRows(1));
        QVERIFY(findNamed(page, QStringLiteral("historyList"))->isVisible());
        QVERIFY(clearButton->isVisible());
        picture(QStringLiteral("HistoryPage_unreadable"));

        // Only unreadable rows: the empty state, the notice, and the clear action.
        m_database->db().execute(QStringLiteral("DELETE FROM history_records WHERE timestamp <> 5"));
        page = push(QStringLiteral("HistoryPage"));
        notice = findNamed(page, QStringLiteral("historyUnreadable"));
        clearButton = findNamed(page->property("appBar").value<QQuickItem *>(), QStringLiteral("clearHistoryButton"));
        QTRY_VERIFY(findNamed(page, QStringLiteral("historyEmpty"))->isVisible());
        QTRY_VERIFY(notice->isVisible());
        QVERIFY(clearButton->isVisible());
        picture(QStringLiteral("HistoryPage_only_unreadable"));
        // clearAll on the model also removes the unreadable row: the raw query then finds nothing
        // in the table.
        QVERIFY(QMetaObject::invokeMethod(page->property("historyModel").value<QObject *>(), "clearAll"));
        QTRY_VERIFY(!notice->isVisible());
        QVERIFY(!clearButton->isVisible());
        QCOMPARE(m_database->db().rawQuery(QStringLiteral("SELECT * FROM history_records")).size(), 0);
        QMetaObject::invokeMethod(m_stack, "popToRoot");
    }

    // Enter (or the keypad's) in a field moves to the next field; in the last one the
    // calculator calculates, as its button would.
    void enterInTheLastFieldCalculates_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<int>("key");

        QTest::newRow("kelly, Return") << "KellyCalculatorPage" << QStringList{"60", "40", "1"} << int(Qt::Key_Return);
        QTest::newRow("sharpe, keypad Enter")
            << "SharpeRatioPage" << QStringList{"10", "3", "5", ""} << int(Qt::Key_Enter);
        QTest::newRow("calmar, Return") << "CalmarRatioPage" << QStringList{"30", "", "", "10"} << int(Qt::Key_Return);
        QTest::newRow("mean-variance, Return")
            << "MeanVariancePage" << QStringList{"8", "15", "4", "5", "0.2"} << int(Qt::Key_Return);
        QTest::newRow("risk parity, keypad Enter")
            << "RiskParityPage" << QStringList{"10", "20", "-0.3"} << int(Qt::Key_Enter);
        QTest::newRow("atr stop, Return") << "AtrStopPage" << QStringList{"2.5", "2", "100"} << int(Qt::Key_Return);
        QTest::newRow("fixed risk, keypad Enter")
            << "FixedRiskPage" << QStringList{"10000", "13", "10", "2"} << int(Qt::Key_Enter);
        QTest::newRow("monte carlo, Return")
            << "MonteCarloPage" << QStringList{"100000", "8", "15", "10", "1000"} << int(Qt::Key_Return);
    }

    void enterInTheLastFieldCalculates()
    {
        QFETCH(QString, screen);
        QFETCH(QStringList, fields);
        QFETCH(int, key);
        // Keypad Enter is sent with KeypadModifier, as a real keypad press is; Return is sent
        // without any modifier.
        const Qt::KeyboardModifiers modifiers = key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;

        auto *page = openFromHub(screen);
        QVERIFY(isScreen(page, screen));
        auto *model = qobject_cast<CalculatorModel *>(page->property("model").value<QObject *>());
        QVERIFY(model);
        for (int i = 0; i < fields.size(); ++i)
            model->setField(i, fields.at(i));
        // inputFields() is evaluated in the page's QML context and gives the inputs in the order
        // that Enter moves through them.
        const QVariantList inputs = test::evaluate(page, QStringLiteral("inputFields()")).toList();
        QVERIFY(inputs.size() >= 2);
        inputs.first().value<QQuickItem *>()->forceActiveFocus();
        // Each press before the last moves focus to the next input and must not calculate.
        for (int i = 1; i < inputs.size(); ++i) {
            QTest::keyClick(m_window, Qt::Key(key), modifiers);
            QTRY_COMPARE(m_window->activeFocusItem(), inputs.at(i).value<QQuickItem *>());
            QVERIFY(!model->hasResult());
        }
        QTest::keyClick(m_window, Qt::Key(key), modifiers);
        QTRY_VERIFY(model->hasResult());
        QTRY_VERIFY(findNamed(page, QStringLiteral("resultColumn"))->isVisible());
        // Calculating leaves the focus in the last field.
        QCOMPARE(m_window->activeFocusItem(), inputs.last().value<QQuickItem *>());
        model->reset();
    }

    void enterInTheCompoundCalculatorsLastFieldCalculates()
    {
        auto *page = openFromHub(QStringLiteral("CalculatorPage"));
        QVERIFY(isScreen(page, QStringLiteral("CalculatorPage")));
        auto *calc = page->property("calculator").value<QObject *>();
        QVERIFY(calc);
        auto *form = page->property("form").value<QQuickItem *>();
        QVERIFY(form);
        auto *formModel = form->property("model").value<QObject *>();
        QVERIFY(formModel);
        // The target in yuan, whatever an earlier case left.
        QVERIFY(QMetaObject::invokeMethod(formModel, "setSwitch", Q_ARG(int, 2), Q_ARG(bool, false)));
        // Typed into paramField0 to paramField3 in this order.
        const QStringList texts{"10000", "1000", "5", "50000"};
        QList<QQuickItem *> inputs;
        for (int i = 0; i < texts.size(); ++i) {
            auto *input = findNamed(page, QStringLiteral("paramField%1").arg(i));
            QVERIFY(input);
            inputs << input;
        }
        // Typed as a user would: each field takes its number, then Enter (or the
        // keypad's) moves on; in the last field it calculates.
        inputs.first()->forceActiveFocus();
        for (int i = 0; i < inputs.size(); ++i) {
            QTRY_COMPARE(m_window->activeFocusItem(), inputs.at(i));
            // Select all first, so the typed digits replace the field's text instead of adding to
            // it.
            QTest::keySequence(m_window, QKeySequence::SelectAll);
            for (const QChar digit : texts.at(i))
                QTest::keyClick(m_window, digit.toLatin1());
            QCOMPARE(inputs.at(i)->property("text").toString(), texts.at(i));
            QVERIFY(!calc->property("hasResult").toBool());
            // Keys alternate: keypad Enter after fields 0 and 2, Return after fields 1 and 3, so
            // both keys move focus on and the last one calculates.
            QTest::keyClick(m_window, i % 2 ? Qt::Key_Return : Qt::Key_Enter,
                            i % 2 ? Qt::NoModifier : Qt::KeypadModifier);
        }
        QTRY_VERIFY(calc->property("hasResult").toBool());
        // A positive period count shows the calculation produced a real schedule.
        QVERIFY(calc->property("periodsNeeded").toLongLong() > 0);
        QCOMPARE(m_window->activeFocusItem(), inputs.last());
        QMetaObject::invokeMethod(page, "reset");
    }

    // Escape: an open dialog or sheet closes first and the screen stays; then each press
    // takes one screen back, also while a text field has the focus; the tab's root stays.
    void escapeClosesTheDialogThenStepsBack()
    {
        // The shortcut answers in the window that has the keyboard.
        m_window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        auto *calculator = openFromHub(QStringLiteral("CalculatorPage"));
        QVERIFY(isScreen(calculator, QStringLiteral("CalculatorPage")));
        QMetaObject::invokeMethod(calculator, "openHistory");
        // openHistory pushes the history screen over the calculator, making the depth 3.
        QTRY_COMPARE(m_stack->property("depth").toInt(), 3);
        QTRY_COMPARE(m_stack->property("busy").toBool(), false);
        auto *history = currentPage();
        QVERIFY(isScreen(history, QStringLiteral("HistoryPage")));

        // A confirm dialog is opened through the QML Dialogs helper in the history page's context.
        // The search below takes an opened child whose class name starts with ConfirmDialog.
        test::evaluate(history, QStringLiteral("Dialogs.confirm(page, {title: 'T', message: 'M'})"));
        QObject *dialog = nullptr;
        QTRY_VERIFY([&] {
            for (QObject *child : history->findChildren<QObject *>()) {
                if (QByteArray(child->metaObject()->className()).startsWith("ConfirmDialog") &&
                    child->property("opened").toBool())
                    dialog = child;
            }
            return dialog != nullptr;
        }());
        // A QPointer, since the dialog may be destroyed when it closes; a null pointer also counts
        // as closed.
        QPointer<QObject> openDialog(dialog);
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!openDialog || !openDialog->property("visible").toBool());
        QTRY_COMPARE(m_stack->property("busy").toBool(), false);
        QCOMPARE(m_stack->property("depth").toInt(), 3);
        QCOMPARE(currentPage(), history);

        // A bottom sheet closes the same way.
        test::evaluate(history, QStringLiteral("Dialogs.pickTime(page, {hour: 8, minute: 30})"));
        QObject *sheet = nullptr;
        QTRY_VERIFY([&] {
            for (QObject *child : history->findChildren<QObject *>()) {
                if (QByteArray(child->metaObject()->className()).startsWith("TimeWheelSheet") &&
                    child->property("opened").toBool())
                    sheet = child;
            }
            return sheet != nullptr;
        }());
        QPointer<QObject> openSheet(sheet);
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!openSheet || !openSheet->property("visible").toBool());
        QTRY_COMPARE(m_stack->property("busy").toBool(), false);
        QCOMPARE(m_stack->property("depth").toInt(), 3);
        QCOMPARE(currentPage(), history);

        // With nothing open, Escape pops the history screen.
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_COMPARE(m_stack->property("depth").toInt(), 2);
        QTRY_COMPARE(m_stack->property("busy").toBool(), false);
        QCOMPARE(currentPage(), calculator);

        // Focus in a text field does not keep Escape from reaching the shortcut: it still pops the
        // calculator.
        findNamed(calculator, QStringLiteral("paramField0"))->forceActiveFocus();
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_COMPARE(m_stack->property("depth").toInt(), 1);
        QTRY_COMPARE(m_stack->property("busy").toBool(), false);
        auto *hub = currentPage();
        QVERIFY(isScreen(hub, QStringLiteral("DecisionPage")));
        // At the root Escape does nothing; settled waits out any transition before the depth is
        // read.
        QTest::keyClick(m_window, Qt::Key_Escape);
        QVERIFY(test::settled(m_window, *m_composition));
        QCOMPARE(m_stack->property("depth").toInt(), 1);
        QCOMPARE(currentPage(), hub);
    }

    void kellyFieldsFollowTheKeyboard()
    {
        auto *page = openFromHub(QStringLiteral("KellyCalculatorPage"));
        QVERIFY(page);
        auto input = [&](const char *name) {
            // Each named item wraps a field; its input property is the text field that receives
            // the keys.
            return findNamed(page, QString::fromLatin1(name))->property("input").value<QQuickItem *>();
        };
        auto *win = input("winField");
        auto *loss = input("lossField");
        auto *odds = input("oddsField");
        QVERIFY(win && loss && odds);

        win->forceActiveFocus();
        typeText(m_window, "60");
        // The loss field follows the win field as 100 minus its value.
        QCOMPARE(loss->property("text").toString(), QStringLiteral("40"));
        // The filter refuses a sign, a letter and a second point.
        typeText(m_window, "-a.5.");
        QCOMPARE(win->property("text").toString(), QStringLiteral("60.5"));
        // 60.5 mirrors as 39.50 with two decimals, while the whole number 60 mirrored as 40.
        QCOMPARE(loss->property("text").toString(), QStringLiteral("39.50"));
        // Typing past 100 puts 100 back.
        win->setProperty("text", QString());
        typeText(m_window, "150");
        QCOMPARE(win->property("text").toString(), QStringLiteral("100"));
        QCOMPARE(loss->property("text").toString(), QStringLiteral("0"));
        // After clamping, the cursor stays at the end of 100.
        QCOMPARE(win->property("cursorPosition").toInt(), 3);

        // 50.0 typed into the loss field reads 50 once the win field takes the focus.
        loss->forceActiveFocus();
        // Each field takes focus before its text is cleared, so the typed keys land in it.
        loss->setProperty("text", QString());
        typeText(m_window, "50.0");
        QCOMPARE(win->property("text").toString(), QStringLiteral("50"));
        QCOMPARE(loss->property("text").toString(), QStringLiteral("50.0"));
        win->forceActiveFocus();
        QCOMPARE(loss->property("text").toString(), QStringLiteral("50"));

        // A rewrite keeps the cursor where it was when the new text is long enough.
        win->setProperty("text", QStringLiteral("12"));
        win->setProperty("cursorPosition", 1);
        // Inserting 3 at position 1 turns 12 into 132, which is clamped to 100, so the loss field
        // reads 0.
        QTest::keyClick(m_window, '3'); // 132 → 100
        loss->setProperty("cursorPosition", 1);
        win->setProperty("cursorPosition", 0);
        QTest::keyClick(m_window, Qt::Key_Delete); // "00"
        QCOMPARE(loss->property("text").toString(), QStringLiteral("100"));
        // Deleting the leading 1 leaves 00, so the loss text goes from 0 to 100; its cursor at 1
        // fits inside the new three characters and stays at 1.
        QCOMPARE(loss->property("cursorPosition").toInt(), 1);

        // Negative fraction: the warning box and empty bars.
        auto *model = qobject_cast<CalculatorModel *>(page->property("model").value<QObject *>());
        // Odds 1 and a 40% win chance: 0.40 − 0.60 / 1 = −0.20. The raw fraction reads −20.00%,
        // the three position values read 0.00% and the three bars have zero width.
        model->setField(0, QStringLiteral("1"));
        model->setField(1, QStringLiteral("40"));
        model->calculate();
        QVERIFY(model->hasResult());
        QTRY_VERIFY(findNamed(page, QStringLiteral("negativeWarning"))->isVisible());
        QCOMPARE(resultTexts(page), (QStringList{"-20.00%", "1.00 : 1", "0.00%", "0.00%", "0.00%"}));
        QList<QQuickItem *> bars;
        collectShown(page, QStringLiteral("positionBar"), bars);
        QCOMPARE(bars.size(), 3);
        for (auto *bar : bars)
            QCOMPARE(bar->width(), 0.0);
        picture(QStringLiteral("KellyCalculatorPage_negative"));
        // At a 100% win chance the first bar fills its track and the second is half of it.
        model->setField(1, QStringLiteral("100"));
        model->calculate();
        QTRY_VERIFY(!findNamed(page, QStringLiteral("negativeWarning"))->isVisible());
        bars.clear();
        collectShown(page, QStringLiteral("positionBar"), bars);
        QCOMPARE(bars.at(0)->width(), bars.at(0)->parentItem()->width());
        QCOMPARE(bars.at(1)->width(), bars.at(0)->parentItem()->width() / 2);
    }
};

QTEST_MAIN(TestDecisionScreens)
#include "tst_decision_screens.moc"
