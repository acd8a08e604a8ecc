/*
 * Drives the real main window through the plan reminder screens and fails if any QML warning
 * naming those screens is logged. A message handler collects matching warnings into screenMessages
 * while the engine lives. The test then restores the previous handler and requires the list to be
 * empty. Pages are pushed onto the tab's stack through its pushPage method, and each state is
 * photographed. The database is filled by fillReminders between steps, so the empty, filled, saved
 * and failed-load states appear in that order.
 */
#include "app/app_composition.h"
#include "app/shell/app_shell_controller.h"
#include "app/shell/i_shell_background_work.h"
#include "app/startup/cross_client_app_state.h"
#include "core/clock.h"
#include "database/dao/plan_reminder_dao.h"
#include "database/database_helper.h"
#include "infrastructure/plan_reminder/plan_reminder_service.h"
#include "support/screen_warnings.h"
#include "support/temp_database.h"
#include "ui/controls/snack_bar_controller.h"
#include "ui/theme/theme_controller.h"
#include "window_support/window_test_support.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <functional>

using namespace tarnu;

namespace {

using test::findStack;
using test::IdleWork;

// Filled by collectMessages while the test's handler is installed; cleared at the start of the
// test so nothing from an earlier run is counted.
QStringList screenMessages;

void collectMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Only warnings that test::isScreenWarning accepts are considered; every other message is
    // dropped here, not passed on to the previous handler.
    if (!tarnu::test::isScreenWarning(type, context))
        return;
    // A warning is kept if its text names any of these components; the early return keeps a
    // message that names two of them from being appended twice.
    for (const auto *name : {"NotificationPage", "PlanReminder", "AppErrorState", "AppBusyIndicator"}) {
        if (message.contains(QLatin1String(name))) {
            screenMessages.append(message);
            return;
        }
    }
}

// Inserts one row and returns its id. plan_records needs every computed column filled,
// savings_plan_records needs a target amount, and any other table, such as training_plans here,
// gets only a name and timestamps.
qint64 insertPlan(AppDatabase &db, const QString &table, const QString &name)
{
    if (table == QLatin1String("plan_records")) {
        return db.insert(table, {{QStringLiteral("name"), name},
                                 {QStringLiteral("initial_amount"), 1000.0},
                                 {QStringLiteral("contribution"), 100.0},
                                 {QStringLiteral("rate"), 5.0},
                                 {QStringLiteral("target_amount"), 10000.0},
                                 {QStringLiteral("contribution_is_monthly"), 1},
                                 {QStringLiteral("rate_is_monthly"), 0},
                                 {QStringLiteral("target_is_wan"), 0},
                                 {QStringLiteral("periods_needed"), 12},
                                 {QStringLiteral("total_principal"), 2200.0},
                                 {QStringLiteral("total_interest"), 10.0},
                                 {QStringLiteral("final_amount"), 2210.0},
                                 {QStringLiteral("period_records"), QStringLiteral("[]")},
                                 {QStringLiteral("created_at"), 1},
                                 {QStringLiteral("is_deleted"), 0}});
    }
    if (table == QLatin1String("savings_plan_records")) {
        return db.insert(table, {{QStringLiteral("name"), name},
                                 {QStringLiteral("target_amount"), 5000.0},
                                 {QStringLiteral("created_at"), 1},
                                 {QStringLiteral("updated_at"), 1}});
    }
    return db.insert(
        table, {{QStringLiteral("name"), name}, {QStringLiteral("created_at"), 1}, {QStringLiteral("updated_at"), 1}});
}

// Seeds three live plans, one per plan table, and a fourth compound plan that is then marked
// deleted. It adds three reminder rules: an enabled daily one, a disabled custom weekly one with
// no next due time, and a one-time rule pointing at the deleted plan. The list page later expects
// exactly these three rules.
void fillReminders(AppDatabase &db)
{
    const qint64 compound = insertPlan(db, QStringLiteral("plan_records"), QStringLiteral("十年定投计划"));
    // The markup in this name is stored as is, so the pictures show how the screens render a plan
    // name that contains tags.
    const qint64 savings = insertPlan(db, QStringLiteral("savings_plan_records"), QStringLiteral("<b>旅行基金</b>"));
    insertPlan(db, QStringLiteral("training_plans"), QStringLiteral("晨跑"));
    const qint64 gone = insertPlan(db, QStringLiteral("plan_records"), QStringLiteral("已删除的计划"));
    // Soft-deletes the fourth plan so the rule inserted for it below refers to a plan that is
    // gone.
    db.execute(QStringLiteral("UPDATE plan_records SET is_deleted = 1, deleted_at = 5 WHERE id = %1").arg(gone));

    PlanReminderRule daily;
    daily.planId = compound;
    daily.planName = QStringLiteral("十年定投计划");
    daily.hour = 7;
    daily.minute = 5;
    daily.enabled = true;
    daily.nextDueAt = QDateTime(QDate(2026, 3, 7), QTime(7, 5)).toMSecsSinceEpoch();
    daily.createdAt = daily.updatedAt = 3'000;
    PlanReminderDao::insert(daily);
    // weekly and orphan start as copies of daily, so only the fields set after each copy differ
    // from it.
    PlanReminderRule weekly = daily;
    weekly.targetType = PlanReminderTargetType::savings;
    weekly.planId = savings;
    weekly.planName = QStringLiteral("<b>旅行基金</b>");
    weekly.repeatMode = ScheduledBillRepeatMode::customWeekly;
    weekly.weekdaysMask = 1 | 4 | 16;
    weekly.hour = 20;
    weekly.minute = 30;
    weekly.enabled = false;
    // The disabled rule is stored without a next due time.
    weekly.nextDueAt.reset();
    weekly.updatedAt = 2'000;
    PlanReminderDao::insert(weekly);
    PlanReminderRule orphan = daily;
    orphan.planId = gone;
    orphan.planName = QStringLiteral("已删除的计划");
    orphan.repeatMode = ScheduledBillRepeatMode::once;
    orphan.onceAtMs = QDateTime(QDate(2026, 4, 1), QTime(9, 0)).toMSecsSinceEpoch();
    // A one-time rule is next due at its own fire time.
    orphan.nextDueAt = orphan.onceAtMs;
    orphan.updatedAt = 1'000;
    PlanReminderDao::insert(orphan);
}

} // namespace

// The plan reminder screens in the settings tab of the real window: no QML warning of
// theirs may appear. With SCREENSHOT_DIR set, pictures of every state in a light and a
// dark theme.
class TestPlanReminderScreensWindow : public QObject
{
    Q_OBJECT

private slots:
    // The Basic style is set before any engine is created, since a Qt Quick Controls style has to
    // be chosen before QML is loaded.
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Basic")); }

    void screensLoadInTheWindow()
    {
        test::TempDatabase temp;
        // Pins the clock so due times and the pictures do not depend on when the test runs.
        ScopedClock clock(QDateTime(QDate(2026, 3, 7), QTime(9, 0)).toMSecsSinceEpoch());
        screenMessages.clear();
        // Installed before the engine exists and restored only after the inner block ends, so
        // warnings raised while the engine and window are destroyed are also collected.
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
            // A fixed window size keeps the pictures comparable between runs.
            window->resize(1100, 760);
            composition.start();
            // Tab selection waits until the composition reports ready after start().
            QTRY_VERIFY(composition.state()->ready());
            composition.shell()->selectTab(5);
            QQuickItem *stack = nullptr;
            // The stack exists only once the tab's content is created, so this polls until
            // findStack finds it for tab 5.
            QTRY_VERIFY((stack = findStack(window->contentItem(), 5)) != nullptr);

            test::ScreenPictures pictures(window, composition, QStringLiteral("reminders"));
            const auto picture = [&](const QString &name) { pictures.take(name); };
            // Pushes a page by file name, then waits until the stack depth has grown by one and no
            // transition is running. Returns the new top page, or nullptr if that does not happen
            // within the wait.
            const auto push = [&](const QString &file, const QVariantMap &properties) -> QQuickItem * {
                const int depth = stack->property("depth").toInt();
                QVariant ignored;
                QMetaObject::invokeMethod(stack, "pushPage", Q_RETURN_ARG(QVariant, ignored),
                                          Q_ARG(QVariant, QStringLiteral("qrc:/Tarnu/App/%1.qml").arg(file)),
                                          Q_ARG(QVariant, properties));
                if (!QTest::qWaitFor([&] {
                        return stack->property("depth").toInt() == depth + 1 && !stack->property("busy").toBool();
                    }))
                    return nullptr;
                return stack->property("currentItem").value<QQuickItem *>();
            };
            // Returns to the root page and waits for depth 1, so the next push starts from the
            // same base.
            const auto pop = [&] {
                QMetaObject::invokeMethod(stack, "popToRoot");
                QTRY_COMPARE(stack->property("depth").toInt(), 1);
            };
            // Reads a QObject-valued property of a page, such as its pageModel or editorModel.
            const auto pageModel = [](QQuickItem *page, const char *name) {
                return page->property(name).value<QObject *>();
            };

            // Empty, and the editor without plans.
            QQuickItem *page = push(QStringLiteral("NotificationPage"), {});
            // Pictures are taken only after the model reports loading finished, so they never
            // catch a busy state.
            QTRY_VERIFY(!pageModel(page, "pageModel")->property("loading").toBool());
            picture(QStringLiteral("empty"));
            QQuickItem *editor = push(QStringLiteral("PlanReminderEditPage"), {});
            QTRY_VERIFY(!pageModel(editor, "editorModel")->property("loading").toBool());
            picture(QStringLiteral("editor_no_plans"));
            // These first pictures come before fillReminders runs, so both screens show their
            // state with no plan or rule inserted.
            pop();

            // The list with a rule whose plan is gone, and with the guide card.
            fillReminders(temp.db());
            page = push(QStringLiteral("NotificationPage"), {});
            QObject *reminders = pageModel(page, "pageModel");
            QTRY_VERIFY(!reminders->property("loading").toBool());
            // Three rules, one for each rule fillReminders inserted, including the one whose plan
            // is deleted.
            QCOMPARE(reminders->property("rules").value<QObject *>()->property("count").toInt(), 3);
            picture(QStringLiteral("list"));
            // Setting this flag on the page model switches the list to the variant with the guide
            // card.
            reminders->setProperty("huaweiDevice", true);
            picture(QStringLiteral("list_guide"));

            // The editor of a new rule in each mode that shows more fields.
            editor = push(QStringLiteral("PlanReminderEditPage"), {});
            QObject *form = pageModel(editor, "editorModel");
            QTRY_VERIFY(!form->property("loading").toBool());
            // Three targets, matching the three plans fillReminders leaves undeleted.
            QCOMPARE(form->property("targets").value<QObject *>()->property("count").toInt(), 3);
            picture(QStringLiteral("editor_daily"));
            // repeatIndex is set to the enum's integer value, so this step relies on the two
            // matching.
            form->setProperty("repeatIndex", int(ScheduledBillRepeatMode::once));
            picture(QStringLiteral("editor_once"));
            form->setProperty("repeatIndex", int(ScheduledBillRepeatMode::customWeekly));
            QMetaObject::invokeMethod(form, "setWeekday", Q_ARG(int, 7), Q_ARG(bool, true));
            picture(QStringLiteral("editor_custom_weekly"));
            QMetaObject::invokeMethod(editor, "pickTime");
            QPointer<QObject> sheet;
            // Polls the editor's children for the sheet opened by pickTime, matched by class name
            // prefix because QML types get generated class names. The QPointer makes the later
            // check see null if the sheet is destroyed.
            QTRY_VERIFY([&] {
                for (QObject *child : editor->findChildren<QObject *>()) {
                    if (QByteArray(child->metaObject()->className()).startsWith("TimeWheelSheet"))
                        sheet = child;
                }
                return sheet && sheet->property("opened").toBool();
            }());
            picture(QStringLiteral("editor_time_wheel"));
            // Escape closes the sheet; the wait accepts either a hidden sheet or one already
            // destroyed.
            QTest::keyClick(window, Qt::Key_Escape);
            QTRY_VERIFY(!sheet || !sheet->property("visible").toBool());
            // Closing with a null result returns to the list page, which must be current and idle
            // before the next push.
            QVERIFY(QMetaObject::invokeMethod(editor, "close", Q_ARG(QVariant, QVariant())));
            QTRY_COMPARE(stack->property("currentItem").value<QQuickItem *>(), page);
            QTRY_COMPARE(stack->property("busy").toBool(), false);

            // A new rule saved from the screen's own add path, with no notification server
            // on this bus: nobody could be asked, so no dialog offers to enable
            // notifications; the rule is stored switched on, the editor closes with true,
            // the list reloads with it and says that reminders need a notification service.
            QVERIFY(QMetaObject::invokeMethod(page, "openEditor", Q_ARG(QVariant, QVariant())));
            // Depth 3 is the root, the list page and the editor that openEditor pushed.
            QTRY_COMPARE(stack->property("depth").toInt(), 3);
            QTRY_COMPARE(stack->property("busy").toBool(), false);
            editor = stack->property("currentItem").value<QQuickItem *>();
            form = pageModel(editor, "editorModel");
            QTRY_VERIFY(!form->property("loading").toBool());
            // Counted to show that saving without a notification server never asks for the
            // explanation dialog.
            QSignalSpy explained(form, SIGNAL(notificationExplanationRequested()));
            QMetaObject::invokeMethod(form, "setTime", Q_ARG(int, 21), Q_ARG(int, 15));
            QMetaObject::invokeMethod(form, "save");
            QTRY_COMPARE(stack->property("currentItem").value<QQuickItem *>(), page);
            QTRY_COMPARE(stack->property("busy").toBool(), false);
            QCOMPARE(explained.count(), 0);
            QTRY_VERIFY(SnackBarController::instance()->shown());
            // Checks the exact no-service notice the snack bar shows after the save.
            QCOMPARE(SnackBarController::instance()->message(),
                     QStringLiteral("提醒只会在通知服务运行时显示：当前没有检测到通知服务"));
            picture(QStringLiteral("saved_without_service"));
            // The list reloads on its own after the save, going from three rules to four.
            QTRY_COMPARE(reminders->property("rules").value<QObject *>()->property("count").toInt(), 4);
            // Reads the rules straight from the service to check that exactly one stored rule has
            // hour 21 and is enabled.
            const auto stored = PlanReminderService().getRules();
            QCOMPARE(std::count_if(stored.cbegin(), stored.cend(),
                                   [](const PlanReminderRule &rule) { return rule.hour == 21 && rule.enabled; }),
                     1);

            // The editor of the rule whose plan is gone: its name leads the plans.
            const QVariant orphan =
                reminders->property("rules").value<QAbstractItemModel *>()->index(1, 0).data(Qt::UserRole + 11);
            // The test takes row 1 of the rules model as the rule whose plan is deleted, and
            // passes the value read above as the editor's rule property.
            editor = push(QStringLiteral("PlanReminderEditPage"), {{QStringLiteral("rule"), orphan}});
            QTRY_VERIFY(!pageModel(editor, "editorModel")->property("loading").toBool());
            picture(QStringLiteral("editor_edit_once"));
            pop();

            // A load that fails before anything was shown.
            DatabaseHelper::close();
            const QString path = DatabaseHelper::databasePath();
            QVERIFY(QFile::rename(path, path + QStringLiteral(".moved")));
            QVERIFY(QDir().mkpath(path));
            page = push(QStringLiteral("NotificationPage"), {});
            // The page is new, so this covers a failure before any rules were shown.
            QTRY_VERIFY(pageModel(page, "pageModel")->property("loadFailed").toBool());
            picture(QStringLiteral("load_failed"));
            pop();
            // The real file is put back before the TempDatabase goes out of scope.
            QVERIFY(QDir(path).removeRecursively());
            QVERIFY(QFile::rename(path + QStringLiteral(".moved"), path));
        }
        qInstallMessageHandler(previous);
        // Any collected warnings are joined into the failure message.
        QVERIFY2(screenMessages.isEmpty(), qPrintable(screenMessages.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestPlanReminderScreensWindow)
#include "tst_plan_reminder_screens_window.moc"
