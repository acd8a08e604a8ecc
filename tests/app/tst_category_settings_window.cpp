/*
 * Drives the real application window through the category screens of the settings tab, using a
 * temporary database filled through the service with nine bills under one expense category, split
 * over two books, and one income category. A message handler is installed before the engine exists
 * and restored after it is destroyed, so warnings from loading and teardown are both gathered.
 * Each step pushes or triggers a screen, waits with QTRY until the stack's busy flag and the
 * model's loading flag clear, and only then reads models. Results are checked on the model the
 * screen shows and again on what the service has stored.
 */
#include "app/app_composition.h"
#include "app/shell/app_shell_controller.h"
#include "app/shell/i_shell_background_work.h"
#include "app/startup/cross_client_app_state.h"
#include "core/clock.h"
#include "database/dao/accounting_dao.h"
#include "domain/accounting/accounting_service.h"
#include "support/screen_warnings.h"
#include "support/temp_database.h"
#include "ui/theme/theme_controller.h"
#include "window_support/window_test_support.h"

#include <QDir>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>
#include <QtQuickTest/quicktest.h>

using namespace tarnu;

namespace {

using test::evaluate;
using test::findNamed;
using test::findStack;
using test::IdleWork;

// Filled by collectMessages while the handler is installed, cleared before the run and read only
// after the engine's scope has closed.
QStringList screenMessages;

// Drops every message that test::isScreenWarning rejects or that names none of the listed screens;
// dropped messages are not passed on to the previous handler, so they disappear from the output.
void collectMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (!tarnu::test::isScreenWarning(type, context))
        return;
    for (const char *name :
         {"AccountingCategory", "CategoryDeleteWarningSheet", "CategoryOptionTile", "CategoryTickBox", "Reorder"}) {
        if (message.contains(QLatin1String(name))) {
            screenMessages.append(message);
            return;
        }
    }
}

// findChildren searches recursively, and the class name is matched by prefix so that QML-generated
// class names with a suffix still match; the first visible match wins, otherwise nullptr.
QObject *findOpen(QObject *root, const char *type)
{
    for (QObject *child : root->findChildren<QObject *>()) {
        if (QByteArray(child->metaObject()->className()).startsWith(type) && child->property("visible").toBool())
            return child;
    }
    return nullptr;
}

// Reads each row's id through role Qt::UserRole + 1, in display order; the categories property
// must hold a model, because a null model is dereferenced.
QList<qint64> shownIds(QObject *settings)
{
    QList<qint64> ids;
    auto *model = settings->property("categories").value<QAbstractItemModel *>();
    for (int row = 0; row < model->rowCount(); ++row)
        ids.append(model->data(model->index(row, 0), Qt::UserRole + 1).toLongLong());
    return ids;
}

} // namespace

// The category screens in the settings tab of the real window: reordering by dragging a
// handle, the warning sheet, the migrate page with a selection, the target grid and the
// barrier; no QML warning of theirs may appear. With SCREENSHOT_DIR set, pictures in
// lightWhite and darkBlack.
class TestCategorySettingsWindow : public QObject
{
    Q_OBJECT

    QQuickWindow *m_window = nullptr;
    // Points at the ScreenPictures object on the stack of screensInTheWindow and is reset to
    // nullptr before that object is destroyed.
    test::ScreenPictures *m_pictures = nullptr;
    // Numbers the pictures in the order taken, so the names sort by step: 0_expense, 1_income and
    // so on.
    int m_shot = 0;

    void picture(const QString &name) { m_pictures->take(QStringLiteral("%1_%2").arg(m_shot++).arg(name)); }

    // Drags row `from` by its handle so that it lies `rows` rows further down.
    void dragRow(QQuickItem *list, int from, int rows)
    {
        // Only a delegate with the matching rowIndex that also has a listView property counts as a
        // row; if several children are named handle_…, the last one found is used.
        QQuickItem *handle = nullptr;
        for (QQuickItem *row : list->property("contentItem").value<QQuickItem *>()->childItems()) {
            if (row->property("rowIndex").toInt() == from && row->property("listView").isValid()) {
                for (QQuickItem *candidate : row->findChildren<QQuickItem *>()) {
                    if (candidate->objectName().startsWith(QLatin1String("handle_")))
                        handle = candidate;
                }
            }
        }
        QVERIFY(handle);
        const QPoint start = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2)).toPoint();
        // Distance is rows times rowStride, so a negative rows value drags upwards and zero
        // presses and releases on the same spot.
        const int stride = int(list->property("rowStride").toReal());
        QTest::mousePress(m_window, Qt::LeftButton, {}, start);
        // The drag is split into six moves rather than one jump. Example: rows 2 and stride 50
        // give offsets 100*step/6 = 16, 33, 50, 66, 83 and 100 px, with integer division.
        const int steps = 6;
        for (int step = 1; step <= steps; ++step)
            QTest::mouseMove(m_window, start + QPoint(0, rows * stride * step / steps));
        QTest::mouseRelease(m_window, Qt::LeftButton, {}, start + QPoint(0, rows * stride));
        // Waits for polish so the list has applied the move before the caller reads the model.
        QVERIFY(QQuickTest::qWaitForPolish(m_window));
    }

private slots:
    // The style must be chosen before any engine loads a control.
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Basic")); }

    void screensInTheWindow()
    {
        // Fixes the clock the app reads for the whole test, so times relative to "now" do not
        // change between runs.
        ScopedClock clock(QDateTime(QDate(2026, 3, 5), QTime(10, 0)).toMSecsSinceEpoch());
        test::TempDatabase temp;
        AccountingService accounting;
        const qint64 home = accounting.createAccountBook(QStringLiteral("家庭")).id;
        const qint64 travel = accounting.createAccountBook(QStringLiteral("旅行")).id;
        const auto coffee = accounting.createCategory(true, QStringLiteral("<b>咖啡</b> {count}"));
        // Odd i goes to the home book and even i to the travel book, with amounts 12.5, 22.5 …
        // 92.5. Then created_at is rewritten: i/3 gives 0,0,0,1,1,1,2,2,2 days back, so three
        // bills fall on each of three days, at minute i.
        for (int i = 0; i < 9; ++i) {
            const auto made = AccountingDao().createBillRecord(i % 2 ? home : travel, coffee.id, coffee.name,
                                                               coffee.icon, 12.5 + i * 10, true, {});
            temp.db().update(QStringLiteral("bill_records"),
                             {{QStringLiteral("created_at"),
                               QDateTime(QDate(2026, 3, 5).addDays(-i / 3), QTime(9, i)).toMSecsSinceEpoch()}},
                             QStringLiteral("id = ?"), {made.id});
        }
        // An income category gives the income tab a row.
        accounting.createCategory(false, QStringLiteral("奖金"));

        screenMessages.clear();
        // Keep the previous handler so it can be reinstalled after the engine block ends.
        const auto previous = qInstallMessageHandler(collectMessages);
        {
            QQmlApplicationEngine engine;
            AppComposition composition(std::make_shared<IdleWork>());
            // The composition is loaded into the engine before Main.qml is loaded, and started
            // only after the pictures helper exists.
            composition.load(engine);
            engine.load(QUrl(QStringLiteral("qrc:/Tarnu/App/Main.qml")));
            QCOMPARE(engine.rootObjects().size(), 1);
            m_window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
            QVERIFY(m_window);
            m_window->resize(1100, 760);
            test::ScreenPictures pictures(m_window, composition, QStringLiteral("categories"));
            m_pictures = &pictures;
            composition.start();
            QTRY_VERIFY(composition.state()->ready());
            // Tab 5 holds the settings stack, and findStack looks that stack up by the same index.
            composition.shell()->selectTab(5);
            QQuickItem *stack = nullptr;
            QTRY_VERIFY((stack = findStack(m_window->contentItem(), 5)) != nullptr);
            const auto current = [&] { return stack->property("currentItem").value<QQuickItem *>(); };
            // Builds the qrc path from the screen name and calls the stack's own pushPage with the
            // initial properties.
            const auto push = [&](const QString &screen, const QVariantMap &properties) {
                QMetaObject::invokeMethod(stack, "pushPage",
                                          Q_ARG(QVariant, QStringLiteral("qrc:/Tarnu/App/%1.qml").arg(screen)),
                                          Q_ARG(QVariant, properties));
            };

            push(QStringLiteral("AccountingCategorySettingsPage"), {});
            QTRY_COMPARE(stack->property("busy").toBool(), false);
            QQuickItem *page = current();
            QObject *settings = page->property("settingsModel").value<QObject *>();
            QTRY_VERIFY(!settings->property("loading").toBool());
            // The page reports false until something changes.
            QCOMPARE(page->property("result").toBool(), false);
            picture(QStringLiteral("expense"));

            // Reordering through the list: a handle dragged down two rows, up two rows, in place.
            QQuickItem *list = findNamed(page, QStringLiteral("categoryList"));
            QVERIFY(list);
            dragRow(list, 0, 2);
            // Moving row 0 down two rows turns the leading ids -1,-2,-3 into -2,-3,-1; the service
            // reads confirm that the order was stored, not just shown.
            QCOMPARE(shownIds(settings).mid(0, 3), (QList<qint64>{-2, -3, -1}));
            QCOMPARE(accounting.getAllCategories(true).mid(0, 3).at(2).id, -1); // stored
            QCOMPARE(accounting.getAllCategories(true).mid(0, 3).at(0).id, -2);
            // Row 2 dragged up two rows restores the order; row 1 dragged by zero leaves it
            // unchanged.
            dragRow(list, 2, -2);
            QCOMPARE(shownIds(settings).mid(0, 3), (QList<qint64>{-1, -2, -3}));
            dragRow(list, 1, 0);
            QCOMPARE(shownIds(settings).mid(0, 3), (QList<qint64>{-1, -2, -3}));
            QCOMPARE(accounting.getAllCategories(true).mid(0, 3).first().id, -1);
            // Stays true even though the order ends as it began.
            QCOMPARE(page->property("result").toBool(), true); // the changed flag

            // Switches to income for a picture, then back to expense so the delete below acts on
            // the expense list.
            QMetaObject::invokeMethod(findNamed(page, QStringLiteral("incomeTab")), "forceActiveFocus");
            QMetaObject::invokeMethod(settings, "showKind", Q_ARG(bool, false));
            QTRY_VERIFY(!settings->property("loading").toBool());
            picture(QStringLiteral("income"));
            QMetaObject::invokeMethod(settings, "showKind", Q_ARG(bool, true));

            // The warning sheet for a category with bills.
            QMetaObject::invokeMethod(settings, "deleteCategory", Q_ARG(qint64, coffee.id));
            QObject *sheet = nullptr;
            QTRY_VERIFY((sheet = findOpen(page, "CategoryDeleteWarningSheet")) != nullptr);
            picture(QStringLiteral("warning_sheet"));
            // Cancelled, it changes nothing; asked again, it leads to the migrate page.
            QPointer<QObject> closing(sheet);
            QMetaObject::invokeMethod(sheet, "close");
            QTRY_VERIFY(!closing || !closing->property("visible").toBool());
            QVERIFY(shownIds(settings).contains(coffee.id));
            QMetaObject::invokeMethod(settings, "deleteCategory", Q_ARG(qint64, coffee.id));
            QTRY_VERIFY((sheet = findOpen(page, "CategoryDeleteWarningSheet")) != nullptr);
            // Depth 3 afterwards means the migrate page sits on top of the root and the settings
            // page.
            QMetaObject::invokeMethod(sheet, "finish", Q_ARG(QVariant, QStringLiteral("migrate")));

            // The migrate page with a selection.
            QTRY_COMPARE(stack->property("depth").toInt(), 3);
            QTRY_COMPARE(stack->property("busy").toBool(), false);
            QQuickItem *migratePage = current();
            QObject *bills = migratePage->property("billsModel").value<QObject *>();
            QTRY_VERIFY(!bills->property("loading").toBool());
            QCOMPARE(bills->property("count").toInt(), 9);
            auto *billModel = qobject_cast<QAbstractItemModel *>(bills);
            // Toggles the bills in rows 0, 2 and 4 by their ids; the next button's text then
            // carries the count 3.
            for (const int row : {0, 2, 4})
                QMetaObject::invokeMethod(
                    bills, "toggle",
                    Q_ARG(qint64, billModel->data(billModel->index(row, 0), Qt::UserRole + 1).toLongLong()));
            QTRY_COMPARE(findNamed(migratePage, QStringLiteral("nextButton"))->property("text").toString(),
                         QStringLiteral("下一步(3)"));
            picture(QStringLiteral("migrate_selection"));

            // The next step opens the target grid.
            evaluate(migratePage, QStringLiteral("next()"));
            QTRY_COMPARE(stack->property("depth").toInt(), 4);
            QTRY_COMPARE(stack->property("busy").toBool(), false);
            QQuickItem *targetPage = current();
            QObject *targets = targetPage->property("targetModel").value<QObject *>();
            QTRY_VERIFY(!targets->property("loading").toBool());
            QCOMPARE(targets->property("selectedBillIds").toList().size(), 3);
            picture(QStringLiteral("target_grid"));

            // The barrier, then the migration closes both screens with true.
            bool began = false;
            // With the argument 1, the call must report that migration began; the wait accepts
            // either a visible popup or the migrating flag.
            QMetaObject::invokeMethod(targets, "beginMigration", Q_RETURN_ARG(bool, began), Q_ARG(int, 1));
            QVERIFY(began);
            QTRY_VERIFY(findOpen(targetPage, "QQuickPopup") || targets->property("migrating").toBool());
            picture(QStringLiteral("migrating_barrier"));
            QMetaObject::invokeMethod(targets, "runMigration");
            // Depth 2 means both the target page and the migrate page closed. Category -2 then
            // holds the three bills, coffee is gone from the list, and no bill refers to coffee
            // any more.
            QTRY_COMPARE(stack->property("depth").toInt(), 2);
            QTRY_VERIFY(!shownIds(settings).contains(coffee.id));
            QCOMPARE(accounting.getBillRecordIdsByCategory(-2).size(), 3);
            QVERIFY(accounting.getBillRecordIdsByCategory(coffee.id).isEmpty());

            // A tap on a cell runs the migration after the barrier is drawn.
            const auto tea = accounting.createCategory(true, QStringLiteral("茶"));
            const auto teaBill = AccountingDao().createBillRecord(home, tea.id, tea.name, tea.icon, 8, true, {});
            push(QStringLiteral("AccountingCategorySelectTargetPage"),
                 {{QStringLiteral("fromCategory"), QVariant::fromValue(tea)},
                  {QStringLiteral("selectedBillIds"), QVariantList{teaBill.id}}});
            QTRY_COMPARE(stack->property("busy").toBool(), false);
            targetPage = current();
            targets = targetPage->property("targetModel").value<QObject *>();
            QTRY_VERIFY(!targets->property("loading").toBool());
            evaluate(targetPage, QStringLiteral("migrateTo(0)"));
            QTRY_COMPARE(stack->property("depth").toInt(), 2);
            QCOMPARE(AccountingDao().getBillRecordAny(teaBill.id)->categoryId, -1);

            // Pages are popped, and m_pictures is cleared, before the engine and the pictures
            // object go out of scope.
            QMetaObject::invokeMethod(stack, "popToRoot");
            QTRY_COMPARE(stack->property("depth").toInt(), 1);
            m_pictures = nullptr;
        }
        qInstallMessageHandler(previous);
        // Fails listing every collected warning, one per line.
        QVERIFY2(screenMessages.isEmpty(), qPrintable(screenMessages.join(QLatin1Char('\n'))));
    }
};

// QTEST_MAIN creates the application object and runs each private slot in turn.
QTEST_MAIN(TestCategorySettingsWindow)
#include "tst_category_settings_window.moc"
