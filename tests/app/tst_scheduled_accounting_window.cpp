/*
 * Drives the recurring-bill screens of the real main window from start to finish. It sets up a
 * private session bus with a notification server, a fixed clock and a temporary database, then
 * loads Main.qml through AppComposition and pushes the scheduled accounting page onto the stack of
 * tab 5. Each step acts on QML objects through properties, invokable methods and evaluated
 * expressions, and waits with QTRY_* until the stack settles, meaning the expected depth is
 * reached and busy is false. It then checks stored rules and bills through ScheduledBillRuleDao
 * and AccountingService. Two fake IRuntimePermissions are swapped into NotificationPermissionFlow
 * during the run, and an installed message handler fails the test if any warning from these
 * screens was logged.
 */
#include "app/app_composition.h"
#include "app/permission_flows/notification_permission_flow.h"
#include "app/shell/app_shell_controller.h"
#include "app/shell/i_shell_background_work.h"
#include "app/startup/cross_client_app_state.h"
#include "core/clock.h"
#include "database/dao/scheduled_bill_rule_dao.h"
#include "domain/accounting/accounting_service.h"
#include "infrastructure/permissions/app_permission_service.h"
#include "support/screen_warnings.h"
#include "support/temp_database.h"
#include "support/test_notification_server.h"
#include "ui/controls/snack_bar_controller.h"
#include "ui/l10n/language_controller.h"
#include "ui/theme/theme_controller.h"
#include "window_support/window_test_support.h"

#include <QDir>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace tarnu;

namespace {

using test::evaluate;
using test::findNamed;
using test::findStack;
using test::IdleWork;

// Notifications are allowed.
class GrantedPermissions : public IRuntimePermissions
{
public:
    // Answers every status query with granted, whichever permission is asked about, so the flow
    // treats notifications as already allowed.
    QCoro::Task<std::optional<PermissionStatus>> status(RuntimePermission) override
    {
        co_return PermissionStatus::granted;
    }
    QCoro::Task<std::optional<PermissionStatus>> request(RuntimePermission) override
    {
        co_return PermissionStatus::granted;
    }
    // Reports that no settings page could be opened.
    QCoro::Task<bool> openAppSettings() override { co_return false; }
};

// A desktop without a notification service: nobody could be asked for anything.
class NoServicePermissions : public IRuntimePermissions
{
public:
    // Denies both status and request; with requestAsksUser also false, the test below expects the
    // flow to neither explain nor show a permission dialog.
    QCoro::Task<std::optional<PermissionStatus>> status(RuntimePermission) override
    {
        co_return PermissionStatus::denied;
    }
    QCoro::Task<std::optional<PermissionStatus>> request(RuntimePermission) override
    {
        co_return PermissionStatus::denied;
    }
    QCoro::Task<bool> openAppSettings() override { co_return false; }
    // Overridden to false here, while GrantedPermissions keeps the base class answer.
    bool requestAsksUser() const override { return false; }
};

// Global because qInstallMessageHandler takes a plain function pointer with no context; it is
// cleared before the window is built and checked after the window is destroyed.
QStringList screenMessages;

void collectMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Only messages the support helper classifies as screen warnings count, and of those only ones
    // naming the scheduled screens are kept, so warnings from other screens in the same window
    // can't fail this test.
    if (!tarnu::test::isScreenWarning(type, context))
        return;
    if (message.contains(QStringLiteral("ScheduledAccounting")) || message.contains(QStringLiteral("ScheduledRule")))
        screenMessages.append(message);
}

// The dialog of that type that stands open and still waits for its answer: one that
// was answered and is still fading out is not it.
QObject *findDialog(QObject *root, const char *type)
{
    // findChildren searches all descendants, not only direct children, and the first match in its
    // order wins; QML types report class names with a generated suffix, hence startsWith rather
    // than equality.
    for (QObject *child : root->findChildren<QObject *>()) {
        if (QByteArray(child->metaObject()->className()).startsWith(type) && child->property("opened").toBool() &&
            !child->property("answered").toBool())
            return child;
    }
    // Returning null lets callers poll this inside QTRY_VERIFY until the dialog has opened.
    return nullptr;
}

// Local-time milliseconds since the epoch in 2026; for example at(3, 2, 9) is 2 March 09:00 local,
// the fixed now the clock is set to below.
qint64 at(int month, int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2026, month, day), QTime(hour, minute), Qt::LocalTime).toMSecsSinceEpoch();
}

// Inserts a rule due at 08:30 and created at noon on 1 March, and returns what the DAO's insert
// returns; callers read .id from that result to get the stored id.
ScheduledBillRule rule(qint64 book, qint64 category, double amount, bool expense, ScheduledBillRepeatMode mode,
                       bool enabled, std::optional<qint64> nextDue)
{
    ScheduledBillRule r;
    r.accountBookId = book;
    r.categoryId = category;
    r.amount = amount;
    r.isExpense = expense;
    r.repeatMode = mode;
    r.hour = 8;
    r.minute = 30;
    // Custom-weekly rules get an empty day mask of 0, and every other mode gets no mask at all.
    r.weekdaysMask = mode == ScheduledBillRepeatMode::customWeekly ? std::optional<qint64>(0) : std::nullopt;
    r.enabled = enabled;
    r.nextDueAt = nextDue;
    r.createdAt = at(3, 1, 12);
    r.updatedAt = at(3, 1, 12);
    return ScheduledBillRuleDao::insert(r);
}

} // namespace

// The recurring-bill screens in the settings tab of the real window: the empty list,
// the editor in its states, a list of rules; no QML warning of theirs may appear.
// With SCREENSHOT_DIR set, pictures in lightWhite and darkBlack.
class TestScheduledAccountingWindow : public QObject
{
    Q_OBJECT

    test::PrivateSessionBus m_bus;
    // Running counter shared by all pictures; it becomes a two-digit zero-padded prefix so files
    // sort in the order they were taken, e.g. shot 0 named empty becomes 00_empty.
    int m_shot = 0;

private slots:
    // The Quick Controls style has to be set before any engine loads controls, so it is fixed
    // here, ahead of every test slot.
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Basic")); }

    void screensInTheWindow()
    {
        QVERIFY(m_bus.isValid());
        // A notification server on the private session bus; it outlives the engine's inner scope
        // because it is declared outside it.
        test::TestNotificationServer server;
        QVERIFY(server.start());
        AppPermissionService permissions(std::make_unique<GrantedPermissions>());
        // The flow is handed a pointer to this local object, so it is reset to nullptr at the end
        // before permissions goes out of scope.
        NotificationPermissionFlow::setPermissionService(&permissions);
        // Now is 2 March 09:00 local; every due time below, including the rule that is eleven days
        // behind, is measured against it.
        ScopedClock clock(at(3, 2, 9));
        test::TempDatabase temp;
        AccountingService accounting;
        const qint64 book = accounting.createAccountBook(QStringLiteral("家庭账本")).id;

        screenMessages.clear();
        // The previous handler is kept so it can be put back once the engine and window are gone.
        const auto previous = qInstallMessageHandler(collectMessages);
        {
            // Inner scope: the engine, composition and window are destroyed before the handler is
            // restored, so warnings logged during teardown are still collected.
            QQmlApplicationEngine engine;
            AppComposition composition(std::make_shared<IdleWork>());
            composition.load(engine);
            engine.load(QUrl(QStringLiteral("qrc:/Tarnu/App/Main.qml")));
            QCOMPARE(engine.rootObjects().size(), 1);
            auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
            QVERIFY(window);
            window->resize(1100, 760);
            test::ScreenPictures pictures(window, composition, QStringLiteral("scheduled"));
            // Prefixes each picture name with the running shot number.
            const auto picture = [&](const QString &name) {
                pictures.take(QStringLiteral("%1_%2").arg(m_shot++, 2, 10, QLatin1Char('0')).arg(name));
            };
            composition.start();
            // Tab and stack lookups are only made once the composition reports ready.
            QTRY_VERIFY(composition.state()->ready());
            composition.shell()->selectTab(5);
            QQuickItem *stack = nullptr;
            QTRY_VERIFY((stack = findStack(window->contentItem(), 5)) != nullptr);
            // Read afresh on each call, because the stack's current item changes with every push
            // and pop.
            const auto current = [&] { return stack->property("currentItem").value<QQuickItem *>(); };

            // The empty list.
            QMetaObject::invokeMethod(stack, "pushPage",
                                      Q_ARG(QVariant, QStringLiteral("qrc:/Tarnu/App/ScheduledAccountingPage.qml")),
                                      Q_ARG(QVariant, QVariantMap()));
            // busy turns false when the push transition ends; before that, currentItem may still
            // be the previous page.
            QTRY_COMPARE(stack->property("busy").toBool(), false);
            QQuickItem *list = current();
            QObject *listModel = list->property("listModel").value<QObject *>();
            QVERIFY(listModel);
            // The list model loads asynchronously; waiting here keeps the picture from catching
            // the spinner.
            QTRY_VERIFY(!listModel->property("loading").toBool());
            picture(QStringLiteral("empty"));

            // The add button opens the editor for a new rule.
            QMetaObject::invokeMethod(findNamed(list, QStringLiteral("addRuleButton")), "clicked");
            // Depth 3 means the tab root, the list and now the editor; popToRoot at the end brings
            // it back to 1.
            QTRY_COMPARE(stack->property("depth").toInt(), 3);
            QTRY_COMPARE(stack->property("busy").toBool(), false);
            QQuickItem *editor = current();
            QObject *form = editor->property("editModel").value<QObject *>();
            QTRY_VERIFY(!form->property("loading").toBool());
            QCOMPARE(editor->property("title").toString(), QStringLiteral("添加定时记账"));
            picture(QStringLiteral("editor_new"));

            // The form takes the repeat mode as an index equal to the enum value; custom weekly
            // reveals the weekday chips.
            QVERIFY(form->setProperty("repeatModeIndex", int(ScheduledBillRepeatMode::customWeekly)));
            QTRY_VERIFY(findNamed(editor, QStringLiteral("weekdayChips"))->isVisible());
            picture(QStringLiteral("editor_custom_weekly"));

            // Switching to once hides the chips and shows a date tile instead.
            QVERIFY(form->setProperty("repeatModeIndex", int(ScheduledBillRepeatMode::once)));
            QTRY_VERIFY(findNamed(editor, QStringLiteral("dateTile"))->isVisible());
            QVERIFY(!findNamed(editor, QStringLiteral("weekdayChips"))->isVisible());
            picture(QStringLiteral("editor_once"));

            // The limit error shows under the field while typing.
            QVERIFY(form->setProperty("amountText", QStringLiteral("100000000.01")));
            // The amount is just over the limit, and the error label appears while typing, without
            // a save.
            QTRY_VERIFY(findNamed(editor, QStringLiteral("amountError"))->isVisible());
            picture(QStringLiteral("editor_amount_error"));

            // The time picker starts at the form's time and confirms with "保存".
            evaluate(editor, QStringLiteral("pickTime()"));
            // pickTime() opens the sheet asynchronously, so the test polls until it finds it; a
            // new form is expected to start at hour 8.
            QObject *timeSheet = nullptr;
            QTRY_VERIFY((timeSheet = findDialog(editor, "TimeWheelSheet")) != nullptr);
            QCOMPARE(timeSheet->property("hour").toInt(), 8);
            QCOMPARE(timeSheet->property("confirmText").toString(), QStringLiteral("保存"));
            // QPointer because the sheet may be deleted after closing; a null pointer also counts
            // as closed.
            QPointer<QObject> closing(timeSheet);
            QMetaObject::invokeMethod(timeSheet, "close");
            QTRY_VERIFY(!closing || !closing->property("visible").toBool());

            // Leaving by going back does not reload the list.
            QSignalSpy listLoading(listModel, SIGNAL(loadingChanged()));
            // Closing with an empty answer is the back path; the spy created just before proves
            // the list model never toggles loading for it.
            QMetaObject::invokeMethod(editor, "close", Q_ARG(QVariant, QVariant()));
            QTRY_COMPARE(stack->property("depth").toInt(), 2);
            // The pop has ended (and with it the editor's answer) once the stack rests.
            QTRY_COMPARE(stack->property("busy").toBool(), false);
            // Counted only after busy is false, because the editor's answer is delivered when the
            // pop finishes.
            QCOMPARE(listLoading.count(), 0);

            // A save closes the editor with true and the list reloads with the spinner.
            QMetaObject::invokeMethod(findNamed(list, QStringLiteral("addRuleButton")), "clicked");
            QTRY_COMPARE(stack->property("depth").toInt(), 3);
            QTRY_COMPARE(stack->property("busy").toBool(), false);
            editor = current();
            form = editor->property("editModel").value<QObject *>();
            QTRY_VERIFY(!form->property("loading").toBool());
            QVERIFY(form->setProperty("amountText", QStringLiteral("3500")));
            QVERIFY(form->setProperty("noteText", QStringLiteral("<b>房租</b>")));
            QMetaObject::invokeMethod(findNamed(editor, QStringLiteral("saveButton")), "clicked");
            QTRY_COMPARE(stack->property("depth").toInt(), 2);
            // Two changes of loading, on and then off again, which is the spinner showing once for
            // the reload after a save.
            QTRY_COMPARE(listLoading.count(), 2);
            QCOMPARE(ScheduledBillRuleDao::getAll().size(), 1);

            // On a desktop without a notification service no dialog offers to enable
            // notifications: the rule is saved, and the list, back in front, says so and
            // that notices can't show here, in the language in force.
            AppPermissionService noService(std::make_unique<NoServicePermissions>());
            // The no-service fake is in force only for this loop; the granted one is put back
            // right after it.
            NotificationPermissionFlow::setPermissionService(&noService);
            auto *snackBar = SnackBarController::instance();
            QVERIFY(snackBar);
            // Each pair is a language name and the exact snack bar text expected in that language.
            const QList<std::pair<QString, QString>> languages{
                {QStringLiteral("simplifiedChinese"), QStringLiteral("已保存。此桌面没有通知服务，无法显示到期提醒")},
                {QStringLiteral("english"),
                 QStringLiteral("Saved. This desktop has no notification service, so due bills can't be announced")},
            };
            for (const auto &[language, notice] : languages) {
                composition.language()->setLanguageByName(language);
                QMetaObject::invokeMethod(findNamed(list, QStringLiteral("addRuleButton")), "clicked");
                QTRY_COMPARE(stack->property("depth").toInt(), 3);
                QTRY_COMPARE(stack->property("busy").toBool(), false);
                editor = current();
                form = editor->property("editModel").value<QObject *>();
                QTRY_VERIFY(!form->property("loading").toBool());
                // A new spy is needed for each pass because every opened editor brings a new form
                // object.
                QSignalSpy explained(form, SIGNAL(notificationExplanationRequested()));
                QVERIFY(form->setProperty("amountText", QStringLiteral("18")));
                picture(QStringLiteral("editor_no_service_") + language);
                QMetaObject::invokeMethod(findNamed(editor, QStringLiteral("saveButton")), "clicked");
                QTRY_COMPARE(stack->property("depth").toInt(), 2);
                QTRY_COMPARE(stack->property("busy").toBool(), false);
                // With a service that never asks the user, neither the explanation signal nor a
                // permission dialog may appear.
                QCOMPARE(explained.count(), 0);
                QVERIFY(!findDialog(window->contentItem(), "NotificationPermissionDialog"));
                QTRY_VERIFY(snackBar->shown());
                QCOMPARE(snackBar->message(), notice);
                picture(QStringLiteral("saved_without_service_") + language);
                // Cleared so the next language waits for its own message; otherwise shown() would
                // already be true from this one.
                snackBar->clear();
            }
            composition.language()->setLanguageByName(QStringLiteral("simplifiedChinese"));
            NotificationPermissionFlow::setPermissionService(&permissions);
            // One rule from the earlier 3500 save plus one per language, three in all.
            QCOMPARE(ScheduledBillRuleDao::getAll().size(), 3);
            // Stored switched on; gone again, so that the list below is the one it shows.
            for (const auto &stored : ScheduledBillRuleDao::getAll()) {
                // Both rules saved in the loop have amount 18; each must have been stored enabled,
                // and both are then deleted, leaving only the 3500 rule.
                if (stored.amount == 18) {
                    QVERIFY(stored.enabled);
                    ScheduledBillRuleDao::deleteById(*stored.id);
                }
            }
            QTRY_VERIFY(!listModel->property("loading").toBool());

            // A list: enabled, disabled and without a next due time.
            const qint64 travel = accounting.createAccountBook(QStringLiteral("旅行基金账本，名字很长很长很长很长")).id;
            // Four more rules: enabled and due about five days from now, enabled in a second book
            // with the largest amount and due tomorrow, enabled custom weekly with no next due,
            // and disabled once with no next due.
            rule(book, -1, 12345.6, true, ScheduledBillRepeatMode::daily, true, at(3, 7, 8, 5));
            rule(travel, -26, 100000000, false, ScheduledBillRepeatMode::doubleRestWorkdays, true, at(3, 3, 8, 30));
            rule(book, -10, 6, true, ScheduledBillRepeatMode::customWeekly, true, std::nullopt);
            rule(book, -12, 2800, true, ScheduledBillRepeatMode::once, false, std::nullopt);
            // The model is refreshed explicitly after these direct inserts; the spy's count is
            // reused later, reaching 1 here and 2 after the next refresh.
            QSignalSpy refreshed(listModel, SIGNAL(refreshFinished()));
            QMetaObject::invokeMethod(listModel, "refresh");
            QTRY_COMPARE(refreshed.count(), 1);
            picture(QStringLiteral("list"));

            // A card opens the editor with its rule.
            const QVariant first = evaluate(list, QStringLiteral("listModel.rules.ruleAt(0)"));
            // ruleAt(0) is whichever rule the model puts first; its amount is compared with two
            // decimals, e.g. 12345.6 would read 12345.60.
            evaluate(list, QStringLiteral("openEditor(listModel.rules.ruleAt(0))"));
            QTRY_COMPARE(stack->property("depth").toInt(), 3);
            QTRY_COMPARE(stack->property("busy").toBool(), false);
            editor = current();
            form = editor->property("editModel").value<QObject *>();
            QTRY_VERIFY(!form->property("loading").toBool());
            QCOMPARE(editor->property("title").toString(), QStringLiteral("编辑定时记账"));
            QCOMPARE(form->property("amountText").toString(),
                     QString::number(first.value<ScheduledBillRule>().amount, 'f', 2));
            picture(QStringLiteral("editor_edit"));
            QMetaObject::invokeMethod(editor, "close", Q_ARG(QVariant, QVariant()));
            QTRY_COMPARE(stack->property("depth").toInt(), 2);

            // Both answers of the delete dialog.
            const qint64 firstId = first.value<ScheduledBillRule>().id.value_or(0);
            // false comes first so the cancel must leave the rule stored, then true removes it;
            // only the first dialog is photographed.
            for (const bool confirm : {false, true}) {
                QMetaObject::invokeMethod(listModel, "deleteRule", Q_ARG(qint64, firstId));
                QObject *dialog = nullptr;
                QTRY_VERIFY((dialog = findDialog(list, "ConfirmDialog")) != nullptr);
                QCOMPARE(dialog->property("title").toString(), QStringLiteral("删除定时记账"));
                if (!confirm)
                    picture(QStringLiteral("delete_dialog"));
                QMetaObject::invokeMethod(dialog, "answer", Q_ARG(QVariant, confirm));
                QTRY_COMPARE(ScheduledBillRuleDao::getById(firstId).has_value(), !confirm);
            }
            QTRY_VERIFY(!listModel->property("loading").toBool());
            // Five rules were listed, one is deleted, and four remain.
            QCOMPARE(evaluate(list, QStringLiteral("listModel.rules.count")).toInt(), 4);

            // A rule eleven days behind: its card links to its waiting runs, which are
            // confirmed all at once.
            const qint64 behind = *rule(book, -1, 11, true, ScheduledBillRepeatMode::daily, true, at(2, 20, 8, 30)).id;
            // Next due is 20 February 08:30 and now is 2 March 09:00, so daily runs on 20–28
            // February (nine, since 2026 is not a leap year) plus 1 and 2 March make the eleven
            // counted below.
            QMetaObject::invokeMethod(listModel, "refresh");
            QTRY_COMPARE(refreshed.count(), 2);
            QTRY_VERIFY(findNamed(list, QStringLiteral("waitingLink")) &&
                        findNamed(list, QStringLiteral("waitingLink"))->isVisible());
            picture(QStringLiteral("list_waiting"));
            // The waiting page is opened through the list's own function, using the id of the
            // behind rule.
            evaluate(list, QStringLiteral("openWaiting(%1)").arg(behind));
            QTRY_COMPARE(stack->property("depth").toInt(), 3);
            QTRY_COMPARE(stack->property("busy").toBool(), false);
            QQuickItem *pending = current();
            QObject *pendingModel = pending->property("pageModel").value<QObject *>();
            QVERIFY(pendingModel);
            QCOMPARE(evaluate(pending, QStringLiteral("pageModel.runs.count")).toInt(), 11);
            QCOMPARE(findNamed(pending, QStringLiteral("pendingCount"))->property("text").toString(),
                     QStringLiteral("11 笔待确认"));
            picture(QStringLiteral("pending"));
            // The count label must retranslate on a live language change, without reopening the
            // page.
            composition.language()->setLanguageByName(QStringLiteral("english"));
            QTRY_COMPARE(findNamed(pending, QStringLiteral("pendingCount"))->property("text").toString(),
                         QStringLiteral("11 to confirm"));
            picture(QStringLiteral("pending_english"));
            composition.language()->setLanguageByName(QStringLiteral("simplifiedChinese"));
            QMetaObject::invokeMethod(findNamed(pending, QStringLiteral("confirmAllButton")), "clicked");
            QTRY_COMPARE(evaluate(pending, QStringLiteral("pageModel.runs.count")).toInt(), 0);
            QTRY_VERIFY(!pendingModel->property("busy").toBool());
            // Eleven records in category -1 show that each confirmed run was written as one bill.
            QCOMPARE(accounting.getAllBillRecordsByCategory(-1).size(), 11);
            picture(QStringLiteral("pending_done"));
            QMetaObject::invokeMethod(pending, "close", Q_ARG(QVariant, QVariant()));
            QTRY_COMPARE(stack->property("depth").toInt(), 2);
            QTRY_COMPARE(stack->property("busy").toBool(), false);

            // Without any book the editor says so and Save stays off.
            for (const auto &each : accounting.getAccountBooks())
                accounting.deleteAccountBook(each.id);
            // With every account book deleted, the new editor must show its notice and keep Save
            // disabled.
            QMetaObject::invokeMethod(findNamed(list, QStringLiteral("addRuleButton")), "clicked");
            QTRY_COMPARE(stack->property("depth").toInt(), 3);
            QTRY_COMPARE(stack->property("busy").toBool(), false);
            editor = current();
            form = editor->property("editModel").value<QObject *>();
            QTRY_VERIFY(!form->property("loading").toBool());
            QVERIFY(findNamed(editor, QStringLiteral("noBooksNotice"))->isVisible());
            QVERIFY(!findNamed(editor, QStringLiteral("saveButton"))->isEnabled());
            picture(QStringLiteral("editor_no_books"));
            // Back to the root page at depth 1 before the scope ends and the window is torn down.
            QMetaObject::invokeMethod(stack, "popToRoot");
            QTRY_COMPARE(stack->property("depth").toInt(), 1);
        }
        // Restored only after the engine's scope has closed, so teardown warnings were collected
        // too.
        qInstallMessageHandler(previous);
        // Cleared so the flow keeps no pointer to the local permission services once this function
        // returns.
        NotificationPermissionFlow::setPermissionService(nullptr);
        // On failure, the message prints every collected warning, one per line.
        QVERIFY2(screenMessages.isEmpty(), qPrintable(screenMessages.join(QLatin1Char('\n'))));
    }
};

// Creates the application object that the QML engine and window need, then runs the private slots
// in order.
QTEST_MAIN(TestScheduledAccountingWindow)
#include "tst_scheduled_accounting_window.moc"
