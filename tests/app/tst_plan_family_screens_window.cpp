/*
 * Drives the savings and training plan screens inside the application's real QML window.
 * PlanWindow loads Main.qml into a QQmlApplicationEngine through AppComposition, waits for the
 * composition to report ready, switches to the plans tab and finds that tab's stack, whose depth,
 * top item and busy flag the tests poll. Each step runs QML through evaluate in a page's own
 * context, finds dialogs and sheets by their QML type name with findObject, and seeds or checks
 * data through SavingsPlanService and TrainingPlanService on the same temporary database. A
 * message handler installed per test collects warnings naming these screens, and cleanup fails the
 * test if any arrived.
 */
#include "app/app_composition.h"
#include "app/shell/app_shell_controller.h"
#include "app/shell/i_shell_background_work.h"
#include "app/startup/cross_client_app_state.h"
#include "core/clock.h"
#include "domain/savings/savings_plan_service.h"
#include "domain/training/training_plan_service.h"
#include "support/screen_warnings.h"
#include "support/temp_database.h"
#include "ui/theme/theme_controller.h"
#include "window_support/window_test_support.h"

#include <QDateTime>
#include <QDir>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>

using namespace tarnu;

namespace {

using test::findStack;
using test::IdleWork;

// Filled by collectMessages between init and cleanup; cleanup joins it into the failure text.
QStringList screenMessages;

// Messages that are not screen warnings, or that name none of the three screens, return without
// being recorded.
void collectMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (!tarnu::test::isScreenWarning(type, context))
        return;
    for (const char *name : {"Savings", "Training", "RoundAddButton"}) {
        if (message.contains(QLatin1String(name))) {
            screenMessages.append(message);
            return;
        }
    }
}

QVariant evaluate(QObject *scope, const QString &script)
{
    // Runs the script in the object's QML context with the object as its scope, so a page's ids,
    // properties and functions resolve by name.
    QQmlExpression expression(qmlContext(scope), scope, script);
    const QVariant value = expression.evaluate();
    // On a script error the invalid result is still returned, and the caller's own check then
    // fails on it.
    if (expression.hasError())
        qWarning().noquote() << "Savings/Training test script:" << expression.error().toString();
    return value;
}

// The newest object below `root` of a QML type (by its file name).
QObject *findObject(QObject *root, const char *type)
{
    QObject *found = nullptr;
    // QML types built from a file get class names that start with the file name and this suffix.
    const QByteArray prefix = QByteArray(type) + "_QMLTYPE";
    // The last match in findChildren's order wins; with no match the result is nullptr, which the
    // QTRY loops wait on.
    for (QObject *object : root->findChildren<QObject *>()) {
        if (QByteArray(object->metaObject()->className()).startsWith(prefix))
            found = object;
    }
    return found;
}

// The window with its plans tab shown, for one test.
class PlanWindow
{
public:
    // Each early return leaves stack null, so the tests' QVERIFY(w.stack) fails.
    PlanWindow()
        : composition(std::make_shared<IdleWork>())
    {
        // The composition is given the engine before Main.qml loads, so what it sets up there
        // exists when the QML is created.
        composition.load(engine);
        engine.load(QUrl(QStringLiteral("qrc:/Tarnu/App/Main.qml")));
        window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
        if (!window)
            return;
        // A fixed size keeps the pictures comparable between runs.
        window->resize(1000, 760);
        // Started only once the window exists; ready is then polled for up to five seconds.
        composition.start();
        if (!QTest::qWaitFor([&] { return composition.state()->ready(); }, 5000))
            return;
        // Tab 1 is where the stack is looked for below, under the window's content item.
        composition.shell()->selectTab(1);
        (void)QTest::qWaitFor([&] { return (stack = findStack(window->contentItem(), 1)) != nullptr; }, 5000);
    }

    // The stack's currentItem; null until the stack has been found.
    QQuickItem *top() const { return stack ? stack->property("currentItem").value<QQuickItem *>() : nullptr; }
    // The tests expect 2 for a list, 3 for an editor or detail pushed from it, and 4 for an editor
    // opened from a detail.
    int depth() const { return stack ? stack->property("depth").toInt() : 0; }
    // A stack in transition is busy; tests wait for idle before reading top, so they get the page
    // just pushed or popped.
    bool idle() const { return stack && !stack->property("busy").toBool(); }

    // The window's pictures for the contact sheets (with SCREENSHOT_DIR set), once it rests.
    bool picture(const QString &name)
    {
        // Waits for the window and composition to settle; false fails the caller's QVERIFY.
        if (!test::settled(window, composition))
            return false;
        test::ScreenPictures(window, composition, QStringLiteral("family")).take(name);
        // A check that failed inside take shows up in QTest's current-test state, which becomes
        // the result.
        return !QTest::currentTestFailed();
    }

    // Declared before composition, so it is built first for composition.load and destroyed after
    // the composition.
    QQmlApplicationEngine engine;
    AppComposition composition;
    QQuickWindow *window = nullptr;
    QQuickItem *stack = nullptr;
};

} // namespace

// The savings and training screens in the real window: reached by their file names
// from the plans tab, walked through their flows without a QML warning of theirs, and
// pictured with SCREENSHOT_DIR set.
class TestPlanFamilyScreensWindow : public QObject
{
    Q_OBJECT

private slots:
    // A fixed style, so the window's look does not depend on the platform style.
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Basic")); }
    void init()
    {
        screenMessages.clear();
        // The handler in place before this test is kept for cleanup to restore.
        m_previous = qInstallMessageHandler(collectMessages);
    }
    void cleanup()
    {
        // Restored first, so the check below and later tests log through the previous handler.
        qInstallMessageHandler(m_previous);
        // Any collected screen warning fails the test, with every message in the failure text.
        QVERIFY2(screenMessages.isEmpty(), qPrintable(screenMessages.join(QLatin1Char('\n'))));
    }

    void savingsScreens()
    {
        test::TempDatabase temp;
        PlanWindow w;
        QVERIFY(w.stack);

        // A list that cannot be read, then its retry: the empty list.
        temp.db().execute(QStringLiteral("ALTER TABLE savings_plan_records RENAME TO moved_plans"));
        // The hub's card opens the list by its file name.
        QTRY_VERIFY(w.top() && w.idle());
        // The hub's open function takes a page file name; the list is pushed on top at depth 2.
        evaluate(w.top(), QStringLiteral("open('SavingsPlanListPage', '')"));
        QTRY_VERIFY(w.idle() && w.depth() == 2);
        QQuickItem *list = w.top();
        QTRY_VERIFY(evaluate(list, QStringLiteral("listModel.loadFailed")).toBool());
        QVERIFY(w.picture(QStringLiteral("savings_list_error")));
        // The table is back under its name before the retry, which then loads an empty list.
        temp.db().execute(QStringLiteral("ALTER TABLE moved_plans RENAME TO savings_plan_records"));
        evaluate(list, QStringLiteral("listModel.load(true)"));
        QTRY_VERIFY(!evaluate(list, QStringLiteral("listModel.loading")).toBool());
        QVERIFY(!evaluate(list, QStringLiteral("listModel.loadFailed")).toBool());
        QVERIFY(evaluate(list, QStringLiteral("listModel.empty")).toBool());
        QVERIFY(w.picture(QStringLiteral("savings_list_empty")));

        // The editor for a new plan, with its target error.
        evaluate(list, QStringLiteral("openEditor()"));
        QTRY_VERIFY(w.idle() && w.depth() == 3);
        QQuickItem *editor = w.top();
        // 'inf' is rejected as a target, so save stays on the editor and sets the error.
        evaluate(editor, QStringLiteral("nameField.text = '日本旅行'; targetField.text = 'inf'; save()"));
        QCOMPARE(evaluate(editor, QStringLiteral("editor.targetError")).toString(),
                 QStringLiteral("请输入大于 0 的金额"));
        QVERIFY(w.picture(QStringLiteral("savings_editor_error")));
        evaluate(editor, QStringLiteral("targetField.text = '20000'; save()"));
        // A valid target saves and pops back to the list, which then holds that one plan.
        QTRY_VERIFY(w.idle() && w.depth() == 2);
        QTRY_COMPARE(evaluate(list, QStringLiteral("listModel.plans.rowCount()")).toInt(), 1);

        // More plans, then the filled list.
        {
            // Entries below take their times from Clock::nowMs while this clock is in scope.
            ScopedClock clock(QDateTime::currentMSecsSinceEpoch());
            SavingsPlanService service;
            const auto car = service.createPlan(QStringLiteral("<b>买车</b> 首付"), 150000);
            SavingsPlanEntry e;
            e.savingsPlanId = car.id;
            // Above the car plan's target of 150000.
            e.amount = 160000;
            e.occurredAt = e.createdAt = e.updatedAt = Clock::nowMs();
            service.addEntry(e);
            // A plan with a zero target, deleted from the list near the end.
            service.createPlan(QStringLiteral("应急金"), 0);
            service.togglePin(car.id);
        }
        evaluate(list, QStringLiteral("listModel.load(false)"));
        // The travel plan from the editor plus the two made here.
        QTRY_COMPARE(evaluate(list, QStringLiteral("listModel.plans.rowCount()")).toInt(), 3);
        QVERIFY(w.picture(QStringLiteral("savings_list")));

        // The detail of the first plan made here (the last row), without entries.
        SavingsPlanService service;
        // The same database as the window, so the service reads the plans the screens wrote.
        const qint64 travel = service.loadPlans().last().plan.id;
        evaluate(list, QStringLiteral("openDetail(%1)").arg(travel));
        QTRY_VERIFY(w.idle() && w.depth() == 3);
        QQuickItem *detail = w.top();
        QTRY_VERIFY(!evaluate(detail, QStringLiteral("detail.loading")).toBool());
        QCOMPARE(detail->property("title").toString(), QStringLiteral("日本旅行"));
        QVERIFY(w.picture(QStringLiteral("savings_detail_empty")));

        // A deposit through the sheet, with a bad amount first.
        evaluate(detail, QStringLiteral("openEntryEditor(false, null)"));
        QObject *sheet = nullptr;
        // The sheet appears asynchronously; QTRY waits until findObject sees it.
        QTRY_VERIFY((sheet = findObject(detail, "SavingsEntrySheet")) != nullptr);
        // 'abc' is not an amount; submit keeps the sheet open with the same error text as the
        // editor's target.
        QVERIFY(evaluate(sheet, QStringLiteral("amountField.text = 'abc'; submit(); form.amountError")).toString() ==
                QStringLiteral("请输入大于 0 的金额"));
        QVERIFY(w.picture(QStringLiteral("savings_sheet_error")));
        evaluate(sheet, QStringLiteral("amountField.text = '3000'; noteField.text = '年终奖'; submit()"));
        // A valid deposit closes the sheet, after which the detail has entries.
        QTRY_VERIFY(findObject(detail, "SavingsEntrySheet") == nullptr);
        QTRY_VERIFY(evaluate(detail, QStringLiteral("detail.hasEntries")).toBool());
        // A change was made, so the page's result, handed back when it closes, is true.
        QVERIFY(evaluate(detail, QStringLiteral("page.result")).toBool());

        // A withdrawal the plan cannot cover is refused after the sheet closes.
        evaluate(detail, QStringLiteral("openEntryEditor(true, null)"));
        QTRY_VERIFY((sheet = findObject(detail, "SavingsEntrySheet")) != nullptr);
        QVERIFY(w.picture(QStringLiteral("savings_sheet_withdrawal")));
        // The date row opens the picker on the chosen day; confirming keeps that day at
        // the chosen hour and minute.
        evaluate(sheet, QStringLiteral("pickDate()"));
        QObject *picker = nullptr;
        QTRY_VERIFY((picker = findObject(sheet, "DatePickerDialog")) != nullptr);
        // The picker's earliest selectable date is the epoch date.
        QCOMPARE(picker->property("firstDate").toString(), QStringLiteral("1970-01-01"));
        QVERIFY(w.picture(QStringLiteral("savings_date_picker")));
        // Confirming without changing anything keeps the preselected day.
        QVERIFY(QMetaObject::invokeMethod(picker, "confirm"));
        QTRY_VERIFY(findObject(sheet, "DatePickerDialog") == nullptr);
        // 60000 ms is one minute, so the confirmed moment carries no seconds or milliseconds.
        QCOMPARE(evaluate(sheet, QStringLiteral("form.moment % 60000")).toLongLong(), 0);
        evaluate(sheet, QStringLiteral("amountField.text = '5000'; submit()"));
        QTRY_VERIFY(findObject(detail, "SavingsEntrySheet") == nullptr);
        QCOMPARE(evaluate(detail, QStringLiteral("detail.entries.rowCount()")).toInt(), 1);
        QVERIFY(w.picture(QStringLiteral("savings_detail")));

        // A card's entry opens the sheet for editing, with its own type and amount.
        evaluate(detail, QStringLiteral("openEntryEditor(false, detail.entries.data(detail.entries.index(0, 0), %1))")
                             .arg(int(Qt::UserRole) + 5));
        QTRY_VERIFY((sheet = findObject(detail, "SavingsEntrySheet")) != nullptr);
        QVERIFY(evaluate(sheet, QStringLiteral("form.editing")).toBool());
        // The editing sheet is prefilled from the stored entry, with the amount shown to two
        // decimals.
        QCOMPARE(evaluate(sheet, QStringLiteral("amountField.text")).toString(), QStringLiteral("3000.00"));
        QCOMPARE(evaluate(sheet, QStringLiteral("noteField.text")).toString(), QStringLiteral("年终奖"));
        QVERIFY(w.picture(QStringLiteral("savings_sheet_edit")));
        evaluate(sheet, QStringLiteral("amountField.text = '3500'; submit()"));
        QTRY_VERIFY(findObject(detail, "SavingsEntrySheet") == nullptr);
        // With its one entry edited to 3500 the current amount reads 3500.00, and the count below
        // shows the edit replaced the entry rather than adding one.
        QTRY_COMPARE(evaluate(detail, QStringLiteral("detail.currentText")).toString(), QStringLiteral("3500.00"));
        QCOMPARE(evaluate(detail, QStringLiteral("detail.entries.rowCount()")).toInt(), 1);

        // Deleting an entry asks first; cancelling keeps it.
        const int entryId =
            evaluate(detail,
                     QStringLiteral("detail.entries.data(detail.entries.index(0, 0), %1)").arg(int(Qt::UserRole) + 1))
                .toInt();
        // deleteEntry only asks; the ConfirmDialog's answer decides.
        evaluate(detail, QStringLiteral("deleteEntry(%1)").arg(entryId));
        QObject *dialog = nullptr;
        QTRY_VERIFY((dialog = findObject(detail, "ConfirmDialog")) != nullptr);
        QCOMPARE(dialog->property("title").toString(), QStringLiteral("删除记录"));
        QVERIFY(w.picture(QStringLiteral("savings_delete_entry_dialog")));
        // false is the cancel answer; the dialog closes and the entry stays.
        QVERIFY(QMetaObject::invokeMethod(dialog, "answer", Q_ARG(QVariant, false)));
        QTRY_VERIFY(findObject(detail, "ConfirmDialog") == nullptr);
        QCOMPARE(evaluate(detail, QStringLiteral("detail.entries.rowCount()")).toInt(), 1);

        // The editor from the detail, with the plan's values.
        evaluate(detail, QStringLiteral("editPlan()"));
        QTRY_VERIFY(w.idle() && w.depth() == 4);
        editor = w.top();
        // The stored target of 20000 is shown to two decimals.
        QCOMPARE(evaluate(editor, QStringLiteral("targetField.text")).toString(), QStringLiteral("20000.00"));
        QVERIFY(w.picture(QStringLiteral("savings_editor_edit")));
        // close with an invalid value leaves without saving and pops back to the detail.
        QVERIFY(QMetaObject::invokeMethod(editor, "close", Q_ARG(QVariant, QVariant())));
        QTRY_VERIFY(w.idle() && w.depth() == 3);

        // The back action answers the changed flag and the list reloads.
        QVERIFY(QMetaObject::invokeMethod(detail, "close", Q_ARG(QVariant, QVariant())));
        // After the detail closes the list reloads; the test waits for loading to end before
        // reading rows.
        QTRY_VERIFY(w.idle() && w.depth() == 2);
        QTRY_VERIFY(!evaluate(list, QStringLiteral("listModel.loading")).toBool());
        // Row 1 of the reloaded list is expected to be the travel plan.
        QCOMPARE(evaluate(list, QStringLiteral("listModel.plans.data(listModel.plans.index(1, 0), 0)")).toString(),
                 QStringLiteral("日本旅行"));

        // Deleting a plan from the list: to the recycle bin once confirmed.
        qint64 emergency = 0;
        // The zero-target plan's id was not kept when it was created, so it is found by name.
        for (const auto &summary : service.loadPlans()) {
            if (summary.plan.name == QStringLiteral("应急金"))
                emergency = summary.plan.id;
        }
        evaluate(list, QStringLiteral("confirmDelete(%1, '应急金')").arg(emergency));
        QTRY_VERIFY((dialog = findObject(list, "ConfirmDialog")) != nullptr);
        QVERIFY(dialog->property("message").toString().contains(QStringLiteral("应急金")));
        QVERIFY(w.picture(QStringLiteral("savings_delete_plan_dialog")));
        // true confirms; the list loses the plan, going from 3 rows to 2.
        QVERIFY(QMetaObject::invokeMethod(dialog, "answer", Q_ARG(QVariant, true)));
        QTRY_COMPARE(evaluate(list, QStringLiteral("listModel.plans.rowCount()")).toInt(), 2);
        // The plan is still readable by id with isDeleted set, so deleting marks it for the
        // recycle bin instead of removing the row.
        QVERIFY(service.getPlan(emergency)->isDeleted);

        // A plan id without a plan.
        evaluate(list, QStringLiteral("openDetail(987654)"));
        QTRY_VERIFY(w.idle() && w.depth() == 3);
        detail = w.top();
        QTRY_VERIFY(!evaluate(detail, QStringLiteral("detail.loading")).toBool());
        QCOMPARE(detail->property("title").toString(), QStringLiteral("储蓄计划"));
        QVERIFY(w.picture(QStringLiteral("savings_detail_unavailable")));
    }

    void trainingScreens()
    {
        test::TempDatabase temp;
        PlanWindow w;
        QVERIFY(w.stack);

        // The hub's card opens the list by its file name.
        QTRY_VERIFY(w.top() && w.idle());
        // The same hub call with the training list's file name.
        evaluate(w.top(), QStringLiteral("open('TrainingPlanListPage', '')"));
        QTRY_VERIFY(w.idle() && w.depth() == 2);
        QQuickItem *list = w.top();
        QTRY_VERIFY(!evaluate(list, QStringLiteral("listModel.loading")).toBool());
        // A fresh database gives the empty state.
        QVERIFY(evaluate(list, QStringLiteral("listModel.empty")).toBool());
        QVERIFY(w.picture(QStringLiteral("training_list_empty")));

        // A new plan through the editor; leaving it without saving answers false.
        evaluate(list, QStringLiteral("openCreate()"));
        QTRY_VERIFY(w.idle() && w.depth() == 3);
        QQuickItem *editor = w.top();
        QVERIFY(w.picture(QStringLiteral("training_editor_new")));
        // Closing an unsaved new plan pops back and leaves the list empty.
        QVERIFY(QMetaObject::invokeMethod(editor, "close", Q_ARG(QVariant, QVariant())));
        QTRY_VERIFY(w.idle() && w.depth() == 2);
        QVERIFY(evaluate(list, QStringLiteral("listModel.empty")).toBool());
        evaluate(list, QStringLiteral("openCreate()"));
        QTRY_VERIFY(w.idle() && w.depth() == 3);
        editor = w.top();
        // Every field is filled before the picture; save follows separately, so the filled editor
        // is what gets pictured.
        evaluate(editor, QStringLiteral("nameInput.text = '晨跑'; editor.iconName = 'directions_run'; "
                                        "editor.colorText = '#E85D75'; editor.selectFrequency(1); "
                                        "editor.increment(); editor.increment(); targetInput.text = '30'; "
                                        "noteInput.text = '<b>慢跑</b> 五公里'"));
        QVERIFY(w.picture(QStringLiteral("training_editor")));
        evaluate(editor, QStringLiteral("save()"));
        QTRY_VERIFY(w.idle() && w.depth() == 2);
        // Save pops back, and the list then holds that one plan.
        QTRY_COMPARE(evaluate(list, QStringLiteral("listModel.plans.rowCount()")).toInt(), 1);

        // Plans with check-ins over this month and the last.
        const QDate today = QDate::currentDate();
        TrainingPlanService service;
        NewTrainingPlan reading;
        reading.name = QStringLiteral("每日阅读");
        reading.icon = QStringLiteral("menu_book");
        reading.color = QStringLiteral("#50C878");
        reading.targetDuration = 45;
        const auto plan = service.createPlan(reading);
        // Indexed by back % 4, so back 1 is partial, 2 completed, 3 skipped and 4 completed.
        const TrainingSessionStatus statuses[] = {TrainingSessionStatus::completed, TrainingSessionStatus::partial,
                                                  TrainingSessionStatus::completed, TrainingSessionStatus::skipped};
        // Days 1 to 40 back, skipping every fifth day, give 32 sessions; for back 7 the session is
        // skipped, lasts 27 and rates 1.
        for (int back = 1; back <= 40; ++back) {
            if (back % 5 == 0)
                continue;
            TrainingSession session;
            session.planId = plan.id;
            session.sessionDate = today.addDays(-back).toString(QStringLiteral("yyyy-MM-dd"));
            session.status = statuses[back % 4];
            session.duration = 20 + back;
            session.rating = back % 6;
            session.note = QStringLiteral("第 %1 天").arg(back);
            service.upsertSession(session);
        }
        NewTrainingPlan meditation;
        meditation.name = QStringLiteral("冥想");
        meditation.icon = QStringLiteral("self_improvement");
        meditation.color = QStringLiteral("#9B59B6");
        // Monthly, eight times, and pinned below.
        meditation.frequencyType = TrainingFrequencyType::monthly;
        meditation.frequencyCount = 8;
        service.togglePin(service.createPlan(meditation).id);
        evaluate(list, QStringLiteral("listModel.load()"));
        // The running plan from the editor plus the reading and meditation plans.
        QCOMPARE(evaluate(list, QStringLiteral("listModel.plans.rowCount()")).toInt(), 3);
        QVERIFY(w.picture(QStringLiteral("training_list")));

        // The calendar: the current month, a past day's card, today's sheet.
        evaluate(list, QStringLiteral("openSessions(listModel.plans.data(listModel.plans.index(1, 0), %1))")
                           .arg(int(Qt::UserRole) + 13));
        QTRY_VERIFY(w.idle() && w.depth() == 3);
        QQuickItem *calendar = w.top();
        QTRY_VERIFY(!evaluate(calendar, QStringLiteral("calendar.loading")).toBool());
        QCOMPARE(calendar->property("title").toString(), QStringLiteral("每日阅读"));
        // The calendar opens on the current month, past which it cannot go.
        QVERIFY(!evaluate(calendar, QStringLiteral("calendar.canGoNext")).toBool());
        QVERIFY(w.picture(QStringLiteral("training_calendar")));
        const QDate past = today.addDays(-2);
        // Two days ago may fall in the previous month; the calendar then steps back so that day is
        // shown before it is tapped.
        if (past.month() != today.month())
            evaluate(calendar, QStringLiteral("calendar.previousMonth()"));
        evaluate(calendar, QStringLiteral("tapDay('%1')").arg(past.toString(QStringLiteral("yyyy-MM-dd"))));
        QVERIFY(evaluate(calendar, QStringLiteral("calendar.pastDayShown")).toBool());
        // Waits for the layout to settle before scrolling, so contentHeight is final.
        QVERIFY(test::settled(w.window, w.composition));
        // Scrolls to the bottom, clamped at zero when the content fits, so the past day's card is
        // in the picture.
        evaluate(calendar, QStringLiteral("scroller.contentY = Math.max(0, scroller.contentHeight - scroller.height)"));
        QVERIFY(w.picture(QStringLiteral("training_calendar_past_day")));
        // Closes the card and goes back one month; from there a next month exists.
        evaluate(calendar, QStringLiteral("calendar.closePastDay(); calendar.previousMonth()"));
        QTRY_VERIFY(!evaluate(calendar, QStringLiteral("calendar.loading")).toBool());
        QVERIFY(evaluate(calendar, QStringLiteral("calendar.canGoNext")).toBool());
        QVERIFY(w.picture(QStringLiteral("training_calendar_earlier_month")));
        // Back to the current month before tapping today.
        evaluate(calendar, QStringLiteral("calendar.currentMonth()"));
        QTRY_VERIFY(!evaluate(calendar, QStringLiteral("calendar.loading")).toBool());

        const QString todayIso = today.toString(QStringLiteral("yyyy-MM-dd"));
        evaluate(calendar, QStringLiteral("tapDay('%1')").arg(todayIso));
        QObject *sheet = nullptr;
        QTRY_VERIFY((sheet = findObject(calendar, "TrainingSessionSheet")) != nullptr);
        // Completed, two increases and rating 4; the stored check below expects duration 10 and
        // rating 4 for today.
        evaluate(sheet, QStringLiteral("form.tapStatus('completed'); form.increase(); form.increase(); "
                                       "form.setRating(4); noteInput.text = '状态不错'"));
        QVERIFY(w.picture(QStringLiteral("training_sheet")));
        evaluate(sheet, QStringLiteral("confirm()"));
        QTRY_VERIFY(findObject(calendar, "TrainingSessionSheet") == nullptr);
        QTRY_VERIFY(!evaluate(calendar, QStringLiteral("calendar.loading")).toBool());
        // Storing the session turns the page's result true.
        QVERIFY(evaluate(calendar, QStringLiteral("page.result")).toBool());
        // Read back through the service for today's month in the same database.
        const auto stored = service.loadSessionsByMonth(plan.id, today.year(), today.month());
        QVERIFY(std::any_of(stored.cbegin(), stored.cend(), [&](const TrainingSession &s) {
            return s.sessionDate == todayIso && s.duration == 10 && s.rating == 4;
        }));

        evaluate(calendar, QStringLiteral("tapDay('%1')").arg(todayIso));
        QTRY_VERIFY((sheet = findObject(calendar, "TrainingSessionSheet")) != nullptr);
        // Tapping the same day again opens the sheet on the stored session.
        QVERIFY(w.picture(QStringLiteral("training_sheet_stored")));
        QVERIFY(QMetaObject::invokeMethod(sheet, "close"));
        QTRY_VERIFY(findObject(calendar, "TrainingSessionSheet") == nullptr);

        // The pencil opens the editor with the plan.
        evaluate(calendar, QStringLiteral("editPlan()"));
        QTRY_VERIFY(w.idle() && w.depth() == 4);
        editor = w.top();
        // The reading plan's target of 45 is shown without decimals.
        QCOMPARE(evaluate(editor, QStringLiteral("targetInput.text")).toString(), QStringLiteral("45"));
        QVERIFY(w.picture(QStringLiteral("training_editor_edit")));
        evaluate(editor, QStringLiteral("nameInput.text = '睡前阅读'; save()"));
        QTRY_VERIFY(w.idle() && w.depth() == 3);
        // Saving the new name updates the calendar's title without leaving it.
        QCOMPARE(calendar->property("title").toString(), QStringLiteral("睡前阅读"));

        // Back: the list reloads on the true answer.
        QVERIFY(QMetaObject::invokeMethod(calendar, "close", Q_ARG(QVariant, QVariant())));
        QTRY_VERIFY(w.idle() && w.depth() == 2);
        // The true result makes the list reload, showing the new name at row 1.
        QTRY_COMPARE(evaluate(list, QStringLiteral("listModel.plans.data(listModel.plans.index(1, 0), 0)")).toString(),
                     QStringLiteral("睡前阅读"));
    }

private:
    // The handler active before init, restored by cleanup.
    QtMessageHandler m_previous = nullptr;
};

QTEST_MAIN(TestPlanFamilyScreensWindow)
#include "tst_plan_family_screens_window.moc"
