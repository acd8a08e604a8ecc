/*
 * Drives the plan tab of the full application window and checks its QML screens, each test on its
 * own temporary database. Every test opens an AppWindow, selects tab 1, and waits for that tab's
 * page stack. It then pushes pages by qrc path through the stack's "pushPage" method and finds
 * items by objectName or type with the tree-walking helpers below. Plans are seeded through
 * PlanService, with figures from CompoundInterestCalculator, before the window reads them.
 * showScenes installs a message handler for its whole run. While it is in place, the handler
 * collects warnings that name the plan screens' own QML files, and any collected message fails
 * that pass.
 */
#include "app/app_composition.h"
#include "app/pages/plan/compound_plan_list_model.h"
#include "app/shell/app_shell_controller.h"
#include "app/shell/i_shell_background_work.h"
#include "app/startup/cross_client_app_state.h"
#include "core/clock.h"
#include "core/models/display_prefs.h"
#include "core/utils/compound_interest_calculator.h"
#include "database/dao/plan_dao.h"
#include "domain/plan/plan_service.h"
#include "infrastructure/scheduled/change_counters.h"
#include "support/screen_warnings.h"
#include "support/temp_database.h"
#include "ui/controls/snack_bar_controller.h"
#include "ui/theme/theme_controller.h"
#include "window_support/window_test_support.h"

#include <QDateTime>
#include <QDir>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtQuickTest/quicktest.h>

#include <functional>

using namespace tarnu;

namespace {

using test::collectCutTexts;
using test::findNamed;
using test::findStack;

// Shared by collectMessages and showScenes. A QtMessageHandler is a plain function pointer and
// cannot capture, so the handler reaches the list through this global. showScenes clears it before
// installing the handler and reads it after restoring the previous one.
QStringList screenMessages;

// Substrings looked for in a warning's text. A warning counts only if it mentions one of these
// names, so warnings about other screens' QML files are ignored.
const QStringList ownFiles{
    QStringLiteral("Plan"),        QStringLiteral("PreviewCard"),    QStringLiteral("InvestmentParamsForm"),
    QStringLiteral("PeriodTable"), QStringLiteral("GradientButton"), QStringLiteral("SegmentedSwitch"),
    QStringLiteral("SnackBarHost")};

// Does not call the previous handler, so every other message logged while it is installed is
// dropped rather than printed.
void collectMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // test::isScreenWarning filters on the message type and context first; the name match below
    // only narrows what passes that filter.
    if (!tarnu::test::isScreenWarning(type, context))
        return;
    for (const auto &name : ownFiles) {
        // Returns after the first matching name, so a message that mentions two of the files is
        // stored once.
        if (message.contains(name)) {
            screenMessages.append(message);
            return;
        }
    }
}

// The page's own scrolling column (the first vertical Flickable below it).
QQuickItem *findFlickable(QQuickItem *item)
{
    // Depth-first in childItems order: a child's own subtree is searched before its next sibling.
    // The item passed in is never tested itself, and the first Flickable found is returned.
    for (auto *child : item->childItems()) {
        if (child->inherits("QQuickFlickable"))
            return child;
        if (auto *found = findFlickable(child))
            return found;
    }
    return nullptr;
}

// Wraps the InvestmentParams aggregate in a QVariant so it can go into a page's property map, for
// example "initialParams". Arguments follow the field order that storedPlan reads: initial amount,
// contribution, rate, target, then the three flags.
QVariant paramsOf(double initial, double contribution, double rate, double target, bool contributionMonthly,
                  bool rateMonthly, bool targetWan)
{
    return QVariant::fromValue(
        InvestmentParams{initial, contribution, rate, target, contributionMonthly, rateMonthly, targetWan});
}

// Builds a plan record from the params and the calculator's result, then adds it through
// PlanService. `done` becomes the ticked periods, `pinned` the pin flag and `createdAt` the
// creation time in milliseconds.
PlanRecord storedPlan(const QString &name, const InvestmentParams &params, const QList<qint64> &done, bool pinned,
                      qint64 createdAt)
{
    const auto result = CompoundInterestCalculator::calculate(params);
    PlanRecord plan;
    plan.name = name;
    plan.initialAmount = params.initialAmount;
    plan.contribution = params.contribution;
    plan.rate = params.rate;
    plan.targetAmount = params.targetAmount;
    plan.contributionIsMonthly = params.contributionIsMonthly;
    plan.rateIsMonthly = params.rateIsMonthly;
    plan.targetIsWan = params.targetIsWan;
    plan.periodsNeeded = result->periodsNeeded;
    plan.totalPrincipal = result->totalPrincipal;
    plan.totalInterest = result->totalInterest;
    plan.finalAmount = result->finalAmount;
    plan.periodRecords = result->periodRecords;
    plan.completedPeriods = done;
    plan.createdAt = createdAt;
    plan.isPinned = pinned;
    // The record returned by addPlan is kept, not the local one; later code reads `.id` from it to
    // find rows and reload stored plans.
    return PlanService().addPlan(plan);
}

// Returns 1..count in order. For example, 3 gives {1, 2, 3}; a count of zero or less gives an
// empty list.
QList<qint64> firstPeriods(qint64 count)
{
    QList<qint64> list;
    for (qint64 p = 1; p <= count; ++p)
        list.append(p);
    return list;
}

// The plans of the pictures: one pinned in progress, one completed, one just begun.
QList<PlanRecord> fillPlans()
{
    // Milliseconds in a day, used to set each plan's creation time back from the base.
    const qint64 day = 86400000;
    // A fixed base time, so the three creation times keep the same order on every run: 300 days
    // back, 40 days back, and the base itself.
    const qint64 base = QDateTime(QDate(2026, 3, 5), QTime(10, 0)).toMSecsSinceEpoch();
    QList<PlanRecord> plans;
    // Index 0: pinned, with periods 1–14 ticked.
    plans << storedPlan(QStringLiteral("五年买房首付"), {10000, 2000, 0.6, 30, true, true, true}, firstPeriods(14),
                        true, base - 40 * day);
    // Index 1: periods 1–8 ticked. planScreensInTheWindow relies on this when it expects {2..8}
    // after unticking period 1.
    plans << storedPlan(QStringLiteral("应急备用金"), {2000, 1000, 0.2, 10000, true, true, false}, firstPeriods(8),
                        false, base - 300 * day);
    // Index 2: the name carries tag text, and the ticks {1, 2, 4} leave a gap at period 3.
    // planScreensInTheWindow deletes this plan from the list.
    plans << storedPlan(QStringLiteral("退休养老 <b>计划</b>"), {100000, 24000, 6, 300, false, false, true}, {1, 2, 4},
                        false, base);
    return plans;
}

// Writes an already stored plan back through PlanService. The test that uses it then calls
// PlanEvents::notifyChanged itself so that the open list reloads.
void store(const PlanRecord &plan)
{
    PlanService().updatePlan(plan);
}

QString textOf(QQuickItem *item)
{
    // Returns an empty string for a null item, and also when the item has no "text" property,
    // since an invalid QVariant converts to an empty string.
    return item ? item->property("text").toString() : QString();
}

// Every item of that name below `item`.
void collectNamed(QQuickItem *item, const QString &name, QList<QQuickItem *> &found)
{
    // Preorder walk that includes `item` itself. `found` therefore follows tree order, which the
    // hub-count checks rely on when they compare against a list in card order.
    if (!item)
        return;
    if (item->objectName() == name)
        found.append(item);
    for (auto *child : item->childItems())
        collectNamed(child, name, found);
}

// The texts shown below `item`, `item` included.
void collectTexts(QQuickItem *item, QStringList &found)
{
    if (!item)
        return;
    // QQuickItem::isVisible reports effective visibility. Texts under a hidden parent are skipped
    // too, so a panel check fails if its value appears only in hidden text.
    if (item->inherits("QQuickText") && item->isVisible())
        found.append(item->property("text").toString());
    for (auto *child : item->childItems())
        collectTexts(child, found);
}

// One picture: a screen with its properties, set up, at a window width.
struct Scene
{
    // Suffix of the picture's file name; showScenes prefixes it with the scene's index.
    QString name;
    // Base name of a QML file under qrc:/Tarnu/App/. When empty, no page is pushed and the picture
    // shows the stack's root page, the hub.
    QString screen;
    // Properties passed to pushPage with the screen, such as "plan" or "initialParams".
    QVariantMap properties;
    // Window width for this scene; showScenes always sets the height to 760.
    int width = 1100;
    // Optional step run on the current page after the push settles and before the picture, for
    // example to unfold or scroll.
    std::function<void(QQuickItem *page)> setUp;
};

} // namespace

// Opens the plan screens on the plans tab of the real window: no QML warning of theirs
// may appear. With SCREENSHOT_DIR set, pictures in lightWhite and darkBlack.
class TestPlanScreensWindow : public QObject
{
    Q_OBJECT

private:
    // Renders each scene in one hidden window. For each scene it resizes the window, pushes the
    // scene's page if it names one, and waits until the stack is not busy. It then runs the setUp
    // step, takes a picture, and pops back to the hub before the next scene.
    void showScenes(const QList<Scene> &scenes, const QString &prefix)
    {
        screenMessages.clear();
        // Installed before the window opens, so warnings raised while the QML loads are caught as
        // well.
        const auto previous = qInstallMessageHandler(collectMessages);
        {
            // The inner scope destroys the window before the handler is restored, so warnings
            // raised while the window is torn down also count against the screens.
            test::AppWindow app;
            QVERIFY(app.open({.show = false}));
            QQuickWindow *window = app.window();
            AppComposition &composition = app.composition();
            // Tab index 1 is passed to both selectTab and findStack, so the stack found belongs to
            // the tab just selected.
            const int planTab = 1;
            composition.shell()->selectTab(planTab);
            QQuickItem *stack = nullptr;
            QTRY_VERIFY((stack = findStack(window->contentItem(), planTab)) != nullptr);
            QQuickItem *hub = nullptr;
            QTRY_VERIFY((hub = stack->property("currentItem").value<QQuickItem *>()) != nullptr);
            // The hub has its counts before any picture.
            QTRY_VERIFY(!hub->property("hubModel").value<QObject *>()->property("loading").toBool());

            test::ScreenPictures pictures(window, composition, prefix);
            int index = 0;
            for (const auto &scene : scenes) {
                // Resized before the push, so the page first lays out at the scene's width.
                window->resize(scene.width, 760);
                if (!scene.screen.isEmpty()) {
                    QVariant ignored;
                    QVERIFY(QMetaObject::invokeMethod(
                        stack, "pushPage", Q_RETURN_ARG(QVariant, ignored),
                        Q_ARG(QVariant, QStringLiteral("qrc:/Tarnu/App/%1.qml").arg(scene.screen)),
                        Q_ARG(QVariant, scene.properties)));
                    // Depth 2 means the hub plus the pushed page. This holds only because the
                    // previous scene popped back to the root.
                    QTRY_COMPARE(stack->property("depth").toInt(), 2);
                }
                // Also waited on for hub-only scenes, so no picture is taken in the middle of a
                // transition.
                QTRY_COMPARE(stack->property("busy").toBool(), false);
                QQuickItem *page = stack->property("currentItem").value<QQuickItem *>();
                QVERIFY(page);
                if (scene.setUp)
                    scene.setUp(page);
                // Pictures are named from the running index and the scene name, for example
                // "0_hub" then "1_hub-narrow". The index counts every scene, including those that
                // push nothing.
                pictures.take(QStringLiteral("%1_%2").arg(index).arg(scene.name));
                if (!scene.screen.isEmpty()) {
                    // Returns to the hub so the next scene's depth check starts again from 1.
                    QVERIFY(QMetaObject::invokeMethod(stack, "popToRoot"));
                    QTRY_COMPARE(stack->property("depth").toInt(), 1);
                }
                ++index;
            }
        }
        qInstallMessageHandler(previous);
        // Fails with every collected warning, one per line.
        QVERIFY2(screenMessages.isEmpty(), qPrintable(screenMessages.join(QLatin1Char('\n'))));
    }

private slots:
    // Sets the Basic Controls style before any window or QML engine is created, because
    // QQuickStyle::setStyle has no effect once Controls have been loaded.
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Basic")); }

    // The form in the window: focus in an empty field reports once, typing keeps only
    // digits and points, a cursor move reports nothing; an unfolded 1,200-row schedule
    // builds only the rows in view.
    void formAndTableInTheWindow()
    {
        test::TempDatabase temp;
        test::AppWindow app;
        QVERIFY(app.open({}));
        QQuickWindow *window = app.window();
        AppComposition &composition = app.composition();
        composition.shell()->selectTab(1);
        QQuickItem *stack = nullptr;
        QTRY_VERIFY((stack = findStack(window->contentItem(), 1)) != nullptr);
        QVariant ignored;
        QVERIFY(QMetaObject::invokeMethod(stack, "pushPage", Q_RETURN_ARG(QVariant, ignored),
                                          Q_ARG(QVariant, QStringLiteral("qrc:/Tarnu/App/AddPlanPage.qml")),
                                          Q_ARG(QVariant, QVariantMap())));
        QQuickItem *page = nullptr;
        QTRY_VERIFY((page = findNamed(stack, QStringLiteral("paramsForm"))) != nullptr);
        QQuickItem *form = page;
        // Counts every changed(QVariant) report from the form; each assertion below reads this
        // running total.
        QSignalSpy changed(form, SIGNAL(changed(QVariant)));
        QTRY_COMPARE(stack->property("busy").toBool(), false);
        QVERIFY(QQuickTest::qWaitForPolish(window));
        // Loading the page and its first layout produce no report at all.
        QCOMPARE(changed.count(), 0);

        auto *field = findNamed(form, QStringLiteral("paramField0"));
        QVERIFY(field);
        field->forceActiveFocus();
        // Focusing the empty field reports exactly once.
        QTRY_COMPARE(changed.count(), 1);
        // Types '1', 'a', '2', '-', '.', '5'. The letter and the minus are refused and leave
        // "12.5". Iterating a QByteArray covers its size only, so no terminating null is sent.
        for (const char c : QByteArrayLiteral("1a2-.5"))
            QTest::keyClick(window, c);
        QCOMPARE(field->property("text").toString(), QStringLiteral("12.5"));
        // "1", "12", "12.5"; the point alone changes no number.
        QCOMPARE(changed.count(), 4);
        QCOMPARE(changed.last().first().value<InvestmentParams>().initialAmount, 12.5);
        QTest::keyClick(window, Qt::Key_Left);
        QTest::keyClick(window, Qt::Key_Home);
        // Arrow and Home keys move only the cursor, so the total stays at 4.
        QCOMPARE(changed.count(), 4);
        // Screens read the inputs through the form's handle, also from script.
        QQmlExpression read(qmlContext(form), form, QStringLiteral("getParams().initialAmount + (validate() ? 1 : 0)"));
        QCOMPARE(read.evaluate().toDouble(), 12.5);

        // The form's reset clears the field through the same report.
        QVERIFY(QMetaObject::invokeMethod(form, "reset"));
        QCOMPARE(field->property("text").toString(), QString());
        // The reset's single report takes the total from 4 to 5.
        QCOMPARE(changed.count(), 5);

        QVERIFY(QMetaObject::invokeMethod(stack, "popToRoot"));
        // Zero start and zero rate with a contribution of 1 toward a target of maxPeriods. The
        // schedule for these inputs is asserted below to hold 1200 rows.
        const QVariantMap longest{
            {QStringLiteral("initialParams"),
             paramsOf(0, 1, 0, double(CompoundInterestCalculator::maxPeriods), true, true, false)}};
        QVERIFY(QMetaObject::invokeMethod(stack, "pushPage", Q_RETURN_ARG(QVariant, ignored),
                                          Q_ARG(QVariant, QStringLiteral("qrc:/Tarnu/App/AddPlanPage.qml")),
                                          Q_ARG(QVariant, longest)));
        QTRY_COMPARE(stack->property("depth").toInt(), 2);
        QTRY_COMPARE(stack->property("busy").toBool(), false);
        page = stack->property("currentItem").value<QQuickItem *>();
        // Unfolds the schedule; its row list is only looked up once it is visible.
        page->setProperty("detailsOpen", true);
        QQuickItem *rows = nullptr;
        QTRY_VERIFY((rows = findNamed(page, QStringLiteral("periodTableRows"))) != nullptr && rows->isVisible());
        QTRY_COMPARE(rows->property("count").toInt(), 1200);
        QVERIFY(QQuickTest::qWaitForPolish(window));
        auto *content = rows->property("contentItem").value<QQuickItem *>();
        // Fewer than 40 delegates exist under the list's content item although it holds 1200 rows,
        // so rows are built only near the view. A failure prints the actual child count.
        QVERIFY2(content->childItems().size() < 40, qPrintable(QString::number(content->childItems().size())));
    }

    // The hub, list and detail in the window: the hub's counts follow a delete on the
    // list above it and the return from it; an open swipe row stays open across a
    // reload; a tick on the detail's table is stored.
    void planScreensInTheWindow()
    {
        test::TempDatabase temp;
        // Plans are seeded before the window opens, so the hub's first load already sees three
        // compound plans.
        const QList<PlanRecord> plans = fillPlans();
        test::AppWindow app;
        QVERIFY(app.open({}));
        QQuickWindow *window = app.window();
        AppComposition &composition = app.composition();
        composition.shell()->selectTab(1);
        QQuickItem *stack = nullptr;
        QTRY_VERIFY((stack = findStack(window->contentItem(), 1)) != nullptr);
        QQuickItem *hub = nullptr;
        QTRY_VERIFY((hub = stack->property("currentItem").value<QQuickItem *>()) != nullptr);
        // Reads the texts of the three hub cards in tree order. Index 1 is the compound card, the
        // only one expected to show "3 个".
        const auto counts = [&] {
            QList<QQuickItem *> found;
            collectNamed(hub, QStringLiteral("planTypeCount"), found);
            QStringList texts;
            for (auto *item : found)
                texts << textOf(item);
            return texts;
        };
        QTRY_COMPARE(counts(), (QStringList{QStringLiteral("0 个"), QStringLiteral("3 个"), QStringLiteral("0 个")}));

        // The savings and training cards open their lists by file name; a list not in
        // the app yet opens the placeholder under the card's title.
        for (const QString &screen : {QStringLiteral("SavingsPlanListPage"), QStringLiteral("TrainingPlanListPage")}) {
            QVERIFY(QMetaObject::invokeMethod(hub, "open", Q_ARG(QVariant, screen),
                                              Q_ARG(QVariant, QStringLiteral("训练计划"))));
            QQuickItem *opened = nullptr;
            QTRY_VERIFY((opened = stack->property("currentItem").value<QQuickItem *>()) != hub && opened);
            // A page counts as its own screen when its class name starts with the screen name, as
            // QML-defined types take their file name as the start of their class name.
            const bool own = QString::fromLatin1(opened->metaObject()->className()).startsWith(screen);
            const bool placeholder =
                opened->property("routePath").toString() == QStringLiteral("/settings/placeholder") &&
                opened->property("title").toString() == QStringLiteral("训练计划");
            // Either outcome passes; on failure the message shows the class that was opened.
            QVERIFY2(own || placeholder, opened->metaObject()->className());
            QVERIFY(QMetaObject::invokeMethod(stack, "popToRoot"));
            QTRY_COMPARE(stack->property("currentItem").value<QQuickItem *>(), hub);
        }

        // The compound card opens the list.
        QVERIFY(QMetaObject::invokeMethod(hub, "open", Q_ARG(QVariant, QStringLiteral("CompoundPlanListPage")),
                                          Q_ARG(QVariant, QStringLiteral("复利计划"))));
        QQuickItem *list = nullptr;
        QTRY_VERIFY((list = findNamed(stack, QStringLiteral("planList"))) != nullptr &&
                    list->property("count").toInt() == 3);
        QTRY_COMPARE(stack->property("busy").toBool(), false);

        // An open swipe row stays open with its plan when the list reloads.
        const QString key = QStringLiteral("plan_%1").arg(plans.at(1).id);
        QQuickItem *row = findNamed(list, key);
        QVERIFY(row);
        auto *slide = row->property("slideState").value<QObject *>();
        QVERIFY(QMetaObject::invokeMethod(slide, "open"));
        QTRY_VERIFY(row->property("isOpen").toBool());
        auto *rowsModel = list->property("model").value<QAbstractItemModel *>();
        QVERIFY(rowsModel);
        // Finds the row with that key in the list's model and returns its completion text, or an
        // empty string if the row is gone.
        const auto progressOf = [&] {
            for (int r = 0; r < rowsModel->rowCount(); ++r) {
                const QModelIndex index = rowsModel->index(r, 0);
                if (rowsModel->data(index, CompoundPlanListModel::KeyRole).toString() == key)
                    return rowsModel->data(index, CompoundPlanListModel::CompletionTextRole).toString();
            }
            return QString();
        };
        const QString before = progressOf();
        // Stores plan index 1 with a different completed-periods list. The notify that follows
        // makes the list reload, and the changed progress text proves the reload happened.
        store(plans.at(1).copyWith({}, QList<qint64>{1}));
        PlanEvents::notifyChanged();
        QTRY_VERIFY(progressOf() != before);
        // The reload kept the very same delegate item, so its open swipe state survives.
        QCOMPARE(findNamed(list, key), row);
        QVERIFY(row->property("isOpen").toBool());

        // Deleting from the list, once the dialog is confirmed, updates the hub below
        // it at once.
        QQuickItem *listPage = stack->property("currentItem").value<QQuickItem *>();
        // confirmDelete only asks; the hub still shows 3 until the dialog is answered.
        QVERIFY(QMetaObject::invokeMethod(listPage, "confirmDelete", Q_ARG(QVariant, plans.at(2).id),
                                          Q_ARG(QVariant, plans.at(2).name)));
        // The dialog has no object name to look for, so it is found among the page's descendants
        // as the first object with a true "destructive" property and a "message" property.
        const auto findDialog = [&]() -> QObject * {
            for (auto *child : listPage->findChildren<QObject *>()) {
                if (child->property("destructive").toBool() && child->property("message").isValid())
                    return child;
            }
            return nullptr;
        };
        QObject *dialog = nullptr;
        QTRY_VERIFY((dialog = findDialog()) != nullptr);
        QCOMPARE(dialog->property("message").toString(),
                 QStringLiteral("确定要删除计划「%1」吗？删除后可在回收箱恢复。").arg(plans.at(2).name));
        QCOMPARE(counts().value(1), QStringLiteral("3 个"));
        // Confirming performs the delete. The hub count and the list count then both drop from 3
        // to 2.
        QVERIFY(QMetaObject::invokeMethod(dialog, "answer", Q_ARG(QVariant, true)));
        QTRY_COMPARE(counts().value(1), QStringLiteral("2 个"));
        QTRY_COMPARE(list->property("count").toInt(), 2);

        // A plan added behind the hub's back shows once the list closes.
        PlanDao::insert(plans.at(0).copyWith(0).toRow());
        QVERIFY(QMetaObject::invokeMethod(stack, "popToRoot"));
        QTRY_COMPARE(counts().value(1), QStringLiteral("3 个"));

        // A tick on the detail's table is stored at once; leaving returns true.
        QVariant ignored;
        // Passes the record as first seeded, with periods 1–8 ticked, not the version stored
        // during the reload check. Both expected lists below derive from 1–8.
        const QVariantMap detailProperties{{QStringLiteral("plan"), QVariant::fromValue(plans.at(1))}};
        QVERIFY(QMetaObject::invokeMethod(stack, "pushPage", Q_RETURN_ARG(QVariant, ignored),
                                          Q_ARG(QVariant, QStringLiteral("qrc:/Tarnu/App/PlanDetailPage.qml")),
                                          Q_ARG(QVariant, detailProperties)));
        QQuickItem *detail = nullptr;
        QTRY_VERIFY((detail = stack->property("currentItem").value<QQuickItem *>()) != nullptr &&
                    findNamed(detail, QStringLiteral("planTable")) != nullptr);
        QTRY_COMPARE(stack->property("busy").toBool(), false);
        QVERIFY(QQuickTest::qWaitForPolish(window));

        // Both figure panels show their figures from the start.
        auto *figures = detail->property("detailModel").value<QObject *>();
        QVERIFY(figures);
        // Each named panel must show the three texts its model provides and be at least 48 px
        // tall. Both conditions are checked before any interaction.
        const QList<std::pair<QString, QStringList>> panels{
            {QStringLiteral("planReached"),
             {figures->property("investedText").toString(), figures->property("earnedText").toString(),
              figures->property("balanceText").toString()}},
            {QStringLiteral("planTotals"),
             {figures->property("totalPrincipalText").toString(), figures->property("totalInterestText").toString(),
              figures->property("finalAmountText").toString()}}};
        for (const auto &[name, values] : panels) {
            QQuickItem *panel = findNamed(detail, name);
            QVERIFY2(panel, qPrintable(name));
            QStringList shown;
            collectTexts(panel, shown);
            for (const QString &value : values)
                QVERIFY2(shown.contains(value), qPrintable(name + QLatin1Char(' ') + value));
            QVERIFY2(panel->height() >= 48, qPrintable(name));
        }

        // The boxes of periods 1 and 2 (both ticked), where they stand before any click.
        QList<QQuickItem *> boxes;
        collectNamed(detail, QStringLiteral("periodCheckBox"), boxes);
        // Walks up from a checkbox to the first ancestor that has a "done" property, taken as its
        // row. It returns the box whose row reports the given period, or null.
        const auto boxOf = [&](const QString &period) -> QQuickItem * {
            for (auto *box : boxes) {
                QQuickItem *row = box;
                while (row && !row->property("done").isValid())
                    row = row->parentItem();
                if (row && row->property("period").toString() == period)
                    return box;
            }
            return nullptr;
        };
        QVERIFY(boxOf(QStringLiteral("1")) && boxOf(QStringLiteral("2")));
        // Both click points are taken in scene coordinates before any click. The second click
        // therefore lands where period 2's box stood, which is only correct if the table does not
        // move.
        const QPoint first = boxOf(QStringLiteral("1"))->mapToScene(QPointF(12, 12)).toPoint();
        const QPoint second = boxOf(QStringLiteral("2"))->mapToScene(QPointF(12, 12)).toPoint();
        QQuickItem *table = findNamed(detail, QStringLiteral("planTable"));
        const QPointF tableAt = table->mapToScene(QPointF(0, 0));

        // A click unticks period 1 and is stored at once; the table stays where it was,
        // so the next click, where period 2 stood, unticks period 2.
        QTest::mouseClick(window, Qt::LeftButton, {}, first);
        // Unticking period 1 of {1..8} stores {2..8}; the record is read back from the DAO each
        // time the check polls.
        QTRY_COMPARE(PlanRecord::fromRow(*PlanDao::getPlanById(plans.at(1).id)).completedPeriods,
                     (QList<qint64>{2, 3, 4, 5, 6, 7, 8}));
        QVERIFY(QQuickTest::qWaitForPolish(window));
        // The table's position after the first click must equal the position saved before it.
        QCOMPARE(table->mapToScene(QPointF(0, 0)), tableAt);
        QTest::mouseClick(window, Qt::LeftButton, {}, second);
        // The second click removes period 2 as well, leaving {3..8}.
        QTRY_COMPARE(PlanRecord::fromRow(*PlanDao::getPlanById(plans.at(1).id)).completedPeriods,
                     (QList<qint64>{3, 4, 5, 6, 7, 8}));
        QCOMPARE(detail->property("result").toBool(), true);
    }

    // A fresh install: the hub's cards read "0 个" once loaded. A message belongs to
    // the screen that showed it: opening another screen or tab drops it.
    void freshInstall()
    {
        test::TempDatabase temp;
        test::AppWindow app;
        // Opens at no fixed size and hidden.
        QVERIFY(app.open({.size = std::nullopt, .show = false}));
        QQuickWindow *window = app.window();
        AppComposition &composition = app.composition();
        composition.shell()->selectTab(1);
        QQuickItem *stack = nullptr;
        QTRY_VERIFY((stack = findStack(window->contentItem(), 1)) != nullptr);
        QQuickItem *hub = nullptr;
        QTRY_VERIFY((hub = stack->property("currentItem").value<QQuickItem *>()) != nullptr);
        QTRY_VERIFY(!hub->property("hubModel").value<QObject *>()->property("loading").toBool());
        QList<QQuickItem *> found;
        collectNamed(hub, QStringLiteral("planTypeCount"), found);
        // Exactly three cards, and each must read "0 个" with no plans stored.
        QCOMPARE(found.size(), 3);
        for (auto *count : found)
            QTRY_COMPARE(textOf(count), QStringLiteral("0 个"));

        // The application-wide snack bar, shared across tabs and pages.
        auto *bar = SnackBarController::instance();
        QVERIFY(bar);
        bar->show(QStringLiteral("hub message"));
        QVERIFY(bar->shown());
        QVERIFY(QMetaObject::invokeMethod(hub, "open", Q_ARG(QVariant, QStringLiteral("CompoundPlanListPage")),
                                          Q_ARG(QVariant, QStringLiteral("复利计划"))));
        QTRY_COMPARE(stack->property("depth").toInt(), 2);
        // Pushing a page hides the shown message and leaves nothing queued.
        QVERIFY(!bar->shown());
        QCOMPARE(bar->pendingCount(), 0);
        bar->show(QStringLiteral("list message"));
        QVERIFY(bar->shown());
        composition.shell()->selectTab(0);
        // Switching to tab 0 drops the list page's message in the same way.
        QVERIFY(!bar->shown());
        QCOMPARE(bar->pendingCount(), 0);
    }

    // A period table in a narrow column and at the largest font cuts no amount and no
    // heading: its columns widen to their texts, and when they need more than the
    // width the table scrolls sideways with a scroll bar below the rows, out to the last
    // column. At 800x600 the plan's table keeps a few rows in view.
    void periodTablesFitTheirTexts_data()
    {
        // The columns are the page file name, the window width, the font level, and whether the
        // table should scroll sideways at that size.
        QTest::addColumn<QString>("screen");
        QTest::addColumn<int>("width");
        QTest::addColumn<FontSizeLevel>("font");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("preview, 800 px, largest") << "AddPlanPage" << 800 << FontSizeLevel::large << true;
        QTest::newRow("preview, 620 px, largest") << "AddPlanPage" << 620 << FontSizeLevel::large << true;
        QTest::newRow("preview, 800 px, standard") << "AddPlanPage" << 800 << FontSizeLevel::standard << true;
        // At 1100 px the preview needs no sideways scrolling even at the largest font; the detail
        // page needs 1400 px.
        QTest::newRow("preview, 1100 px, largest") << "AddPlanPage" << 1100 << FontSizeLevel::large << false;
        QTest::newRow("detail, 800 px, largest") << "PlanDetailPage" << 800 << FontSizeLevel::large << true;
        QTest::newRow("detail, 1400 px, largest") << "PlanDetailPage" << 1400 << FontSizeLevel::large << false;
    }
    void periodTablesFitTheirTexts()
    {
        QFETCH(QString, screen);
        QFETCH(int, width);
        QFETCH(FontSizeLevel, font);
        QFETCH(bool, scrolls);

        test::TempDatabase temp;
        // A retirement plan: closing balances in the millions, the widest amounts.
        const InvestmentParams params{100000, 24000, 6, 300, false, false, true};
        // The stored plan supplies the detail page. Its periodRecords size is the expected row
        // count for both screens, because both are given the same params.
        const PlanRecord plan = storedPlan(QStringLiteral("退休养老"), params, {1, 2}, false, 0);
        test::AppWindow app;
        QVERIFY(app.open({.size = QSize(width, 600)}));
        QQuickWindow *window = app.window();
        AppComposition &composition = app.composition();
        // Font level is set before the page is pushed, so the table first lays out at that size.
        composition.displayPrefs()->setFontSize(font);
        composition.shell()->selectTab(1);
        QQuickItem *stack = nullptr;
        QTRY_VERIFY((stack = findStack(window->contentItem(), 1)) != nullptr);
        const bool preview = screen == QLatin1String("AddPlanPage");
        const QVariantMap properties = preview
                                           ? QVariantMap{{QStringLiteral("initialParams"), QVariant::fromValue(params)}}
                                           : QVariantMap{{QStringLiteral("plan"), QVariant::fromValue(plan)}};
        QVariant ignored;
        QVERIFY(QMetaObject::invokeMethod(stack, "pushPage", Q_RETURN_ARG(QVariant, ignored),
                                          Q_ARG(QVariant, QStringLiteral("qrc:/Tarnu/App/%1.qml").arg(screen)),
                                          Q_ARG(QVariant, properties)));
        QTRY_COMPARE(stack->property("depth").toInt(), 2);
        QTRY_COMPARE(stack->property("busy").toBool(), false);
        auto *page = stack->property("currentItem").value<QQuickItem *>();
        QVERIFY(page);
        if (preview)
            page->setProperty("detailsOpen", true);
        QQuickItem *table = nullptr;
        QTRY_VERIFY((table = findNamed(page, preview ? QStringLiteral("previewTable") : QStringLiteral("planTable"))) !=
                    nullptr);
        // Waits until the table is fully opaque before measuring anything.
        QTRY_COMPARE(table->opacity(), 1.0);
        auto *rows = findNamed(table, QStringLiteral("periodTableRows"));
        QVERIFY(rows);
        QTRY_COMPARE(rows->property("count").toInt(), int(plan.periodRecords.size()));
        QVERIFY(test::settled(window, composition));

        // A low window still shows a few rows of the schedule (the page scrolls instead).
        QVERIFY2(rows->height() >= 3 * table->property("rowHeight").toDouble(),
                 qPrintable(QString::number(rows->height())));
        QStringList cut;
        // Fails if any text inside the table is cut, listing the cut texts.
        collectCutTexts(table, cut);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral(", "))));

        auto *sideways = findNamed(table, QStringLiteral("periodTableSideways"));
        auto *bar = findNamed(table, QStringLiteral("periodTableScrollBar"));
        QVERIFY(sideways && bar);
        // The sideways view's interactive flag and its scroll bar's visibility must both equal the
        // expected scrolling flag.
        QCOMPARE(sideways->property("interactive").toBool(), scrolls);
        QCOMPARE(bar->isVisible(), scrolls);
        if (!scrolls)
            return;
        // The bar lies below the rows, not over the last one in view.
        const QRectF rowsArea = rows->mapRectToItem(sideways, QRectF(0, 0, rows->width(), rows->height()));
        QVERIFY2(rowsArea.bottom() <= bar->y() + 0.5,
                 qPrintable(QStringLiteral("%1 > %2").arg(rowsArea.bottom()).arg(bar->y())));
        // Scrolled to the end, the closing balance column stands whole in view.
        const double end = sideways->property("contentWidth").toDouble() - sideways->width();
        QVERIFY(end > 0);
        sideways->setProperty("contentX", end);
        QVERIFY(QQuickTest::qWaitForPolish(window));
        QCOMPARE(rows->mapToItem(sideways, QPointF(rows->width(), 0)).x(), sideways->width());
        cut.clear();
        collectCutTexts(table, cut);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral(", "))));
    }

    void planScreenPictures()
    {
        {
            // The empty database lives in its own scope and is gone before the filled one is
            // created for the second pass.
            test::TempDatabase empty;
            showScenes({{QStringLiteral("hub-empty"), {}, {}, 1100, {}},
                        {QStringLiteral("list-empty"), QStringLiteral("CompoundPlanListPage"), {}, 1100, {}}},
                       QStringLiteral("plans-empty"));
        }
        test::TempDatabase temp;
        const QList<PlanRecord> plans = fillPlans();
        // A copy of the pinned plan with no ticks, no periods needed and no schedule, pictured as
        // a goal with nothing to do.
        PlanRecord none = plans.at(0).copyWith({}, QList<qint64>{});
        none.name = QStringLiteral("已达成的目标");
        none.periodsNeeded = 0;
        none.periodRecords.clear();
        // A copy of plan index 1 with every needed period ticked, pictured as completed.
        PlanRecord done = plans.at(1).copyWith({}, firstPeriods(plans.at(1).periodsNeeded));
        const auto detailOf = [](const PlanRecord &plan) {
            return QVariantMap{{QStringLiteral("plan"), QVariant::fromValue(plan)}};
        };
        showScenes({{QStringLiteral("hub"), {}, {}, 1100, {}},
                    {QStringLiteral("hub-narrow"), {}, {}, 560, {}},
                    {QStringLiteral("list"), QStringLiteral("CompoundPlanListPage"), {}, 1100, {}},
                    {QStringLiteral("list-narrow"), QStringLiteral("CompoundPlanListPage"), {}, 620, {}},
                    {QStringLiteral("detail"), QStringLiteral("PlanDetailPage"), detailOf(plans.at(0)), 1100, {}},
                    {QStringLiteral("detail-narrow"), QStringLiteral("PlanDetailPage"), detailOf(plans.at(2)), 620, {}},
                    {QStringLiteral("detail-800"), QStringLiteral("PlanDetailPage"), detailOf(plans.at(2)), 800, {}},
                    {QStringLiteral("detail-completed"), QStringLiteral("PlanDetailPage"), detailOf(done), 1100, {}},
                    {QStringLiteral("detail-no-periods"), QStringLiteral("PlanDetailPage"), detailOf(none), 1100, {}}},
                   QStringLiteral("plans"));
    }

    void addPlanScreen()
    {
        test::TempDatabase temp;
        // Unfolds the schedule and waits until it stands open.
        const auto unfold = [](QQuickItem *page) {
            page->setProperty("detailsOpen", true);
            auto *card = findNamed(page, QStringLiteral("scheduleCard"));
            auto *table = findNamed(page, QStringLiteral("previewTable"));
            if (!card || !table || !card->isVisible())
                return;
            QTRY_COMPARE(table->opacity(), 1.0);
            QTRY_COMPARE(card->height(), table->y() + table->height());
        };
        // Unfolds, then scrolls the page's first Flickable to the bottom. The offset is clamped at
        // 0, so content shorter than the view stays where it is.
        const auto toEnd = [unfold](QQuickItem *page) {
            unfold(page);
            if (auto *scroll = findFlickable(page)) {
                const double end = scroll->property("contentHeight").toDouble() - scroll->height();
                scroll->setProperty("contentY", std::max(0.0, end));
            }
        };
        // Unfolds, then scrolls the table's nearest Flickable ancestor until the table's top sits
        // 260 px below the top of the view, or as close as a zero offset allows.
        const auto scrollToTable = [unfold](QQuickItem *page) {
            unfold(page);
            if (auto *table = findNamed(page, QStringLiteral("previewTable"))) {
                auto *scroll = table->parentItem();
                while (scroll && !scroll->inherits("QQuickFlickable"))
                    scroll = scroll->parentItem();
                if (scroll) {
                    const QPointF at =
                        table->mapToItem(scroll->property("contentItem").value<QQuickItem *>(), QPointF(0, 0));
                    scroll->setProperty("contentY", std::max(0.0, at.y() - 260));
                }
            }
        };
        // Monthly contribution, monthly rate and target flag set, together with a prefilled name.
        // "yearly" sets all three flags false except the target flag.
        const QVariantMap monthly{{QStringLiteral("initialParams"), paramsOf(10000, 2000, 0.6, 50, true, true, true)},
                                  {QStringLiteral("initialName"), QStringLiteral("五年买房首付")}};
        const QVariantMap yearly{
            {QStringLiteral("initialParams"), paramsOf(100000, 12000, 6, 100, false, false, true)}};
        const QList<Scene> scenes{
            {QStringLiteral("empty"), QStringLiteral("AddPlanPage"), {}, 1100, {}},
            {QStringLiteral("empty-narrow"), QStringLiteral("AddPlanPage"), {}, 620, {}},
            {QStringLiteral("preview-folded"), QStringLiteral("AddPlanPage"), monthly, 1100, {}},
            {QStringLiteral("unfolded-wide"), QStringLiteral("AddPlanPage"), monthly, 1300, scrollToTable},
            {QStringLiteral("unfolded-narrow"), QStringLiteral("AddPlanPage"), yearly, 620, scrollToTable},
            {QStringLiteral("unfolded-800"), QStringLiteral("AddPlanPage"), yearly, 800, scrollToTable},
            {QStringLiteral("zero-periods"),
             QStringLiteral("AddPlanPage"),
             {{QStringLiteral("initialParams"), paramsOf(50000, 0, 3, 4, false, false, true)}},
             1100,
             toEnd},
            {QStringLiteral("period-cap"),
             QStringLiteral("AddPlanPage"),
             {{QStringLiteral("initialParams"), paramsOf(1, 0, 0.000001, 1000, false, false, true)}},
             1100,
             toEnd},
        };
        // All scenes in one window, with pictures prefixed "add".
        showScenes(scenes, QStringLiteral("add"));
    }
};

// QTEST_MAIN creates the application object and runs the private slots in declaration order. The
// moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestPlanScreensWindow)
#include "tst_plan_screens_window.moc"
