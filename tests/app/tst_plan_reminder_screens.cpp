/*
 * Drives the plan reminder screens' view models (the rule editor and the rules page) against a
 * temporary database, a pinned clock and a test notification server, then checks both what ends up
 * stored and which notification requests the platform still holds pending. Helpers in the
 * anonymous namespace insert plan rows directly, build and store rules, open a model and wait out
 * its asynchronous load, and run a save to its end while collecting what it says. Each case makes
 * its own TempDatabase and ScopedClock. init restarts the server if a case stopped it, and cleanup
 * cancels every pending request, so the exact pending-id sets later cases compare start empty. The
 * text catalogue installed in initTestCase supplies expected messages from the same localizations
 * the screens use.
 */
#include "app/pages/plan_reminders/notification_page_model.h"
#include "app/pages/plan_reminders/plan_reminder_edit_page_model.h"
#include "app/pages/plan_reminders/plan_reminder_list_model.h"
#include "app/permission_flows/notification_permission_flow.h"
#include "app/shell/app_shell_controller.h"
#include "app/shell/shell_background_work.h"
#include "core/clock.h"
#include "database/dao/plan_reminder_dao.h"
#include "domain/training/training_plan_events.h"
#include "domain/training/training_plan_service.h"
#include "infrastructure/async/read_thread.h"
#include "infrastructure/migration/data_snapshot_service.h"
#include "infrastructure/notification/i_local_notifications.h"
#include "infrastructure/notification/notification_service.h"
#include "infrastructure/permissions/app_permission_service.h"
#include "infrastructure/plan_reminder/plan_reminder_service.h"
#include "infrastructure/tst_snapshot_rows.h"
#include "support/event_loop_marker.h"
#include "support/temp_database.h"
#include "support/test_notification_server.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/language_controller.h"
#include "ui/l10n/text_catalogue.h"

#include <QAbstractItemModelTester>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <set>

using namespace tarnu;

namespace {

// A desktop whose permission request puts the question to the user, who says no.
class RefusingPermissions : public IRuntimePermissions
{
public:
    // Both status and request answer denied, so while this service is installed the flow sees a
    // refusal before and after it asks.
    QCoro::Task<std::optional<PermissionStatus>> status(RuntimePermission) override
    {
        co_return PermissionStatus::denied;
    }
    QCoro::Task<std::optional<PermissionStatus>> request(RuntimePermission) override
    {
        co_return PermissionStatus::denied;
    }
    // Answering false means a detour through the settings can never turn the refusal into a grant.
    QCoro::Task<bool> openAppSettings() override { co_return false; }
};

// Saturday 7 March 2026, 09:00 in Shanghai.
QDateTime local(int month, int day, int hour, int minute = 0)
{
    // A QDateTime built from a date and a time is in the machine's local zone; the minute defaults
    // to 0, so local(3, 8, 8) is 8 March 08:00.
    return QDateTime(QDate(2026, month, day), QTime(hour, minute));
}
// The fixed "now" that nearly every case pins with ScopedClock; every expected next due time below
// is counted from it.
const qint64 saturday9 = local(3, 7, 9).toMSecsSinceEpoch();

// Writes the row straight into the table, bypassing any service; only the name varies, and the
// returned id is what rules point at. With is_deleted 0 the plan counts as existing until binPlan
// flags it.
qint64 insertCompoundPlan(AppDatabase &db, const QString &name)
{
    return db.insert(QStringLiteral("plan_records"), {{QStringLiteral("name"), name},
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

// A second plan kind, so target lists and badges can be checked across kinds.
qint64 insertSavingsPlan(AppDatabase &db, const QString &name)
{
    return db.insert(QStringLiteral("savings_plan_records"), {{QStringLiteral("name"), name},
                                                              {QStringLiteral("target_amount"), 5000.0},
                                                              {QStringLiteral("created_at"), 1},
                                                              {QStringLiteral("updated_at"), 1}});
}

// Flags the row as deleted but keeps it, so rules still hold its id; the "plan is gone" cases are
// built this way, and reschedulingSkipsRulesWhosePlanIsGone clears both columns again to bring the
// plan back.
void binPlan(AppDatabase &db, qint64 id)
{
    db.execute(QStringLiteral("UPDATE plan_records SET is_deleted = 1, deleted_at = 5 WHERE id = %1").arg(id));
}

// Builds an unsaved daily compound rule at 07:05 by default with createdAt 500; id and nextDueAt
// stay unset. The list cases pass distinct updatedAt values, and the rows they expect come in
// descending updatedAt order.
PlanReminderRule storedRule(qint64 planId, const QString &name, bool enabled, int hour = 7, int minute = 5,
                            qint64 updatedAt = 1'000)
{
    PlanReminderRule rule;
    rule.targetType = PlanReminderTargetType::compound;
    rule.planId = planId;
    rule.planName = name;
    rule.repeatMode = ScheduledBillRepeatMode::daily;
    rule.hour = hour;
    rule.minute = minute;
    rule.enabled = enabled;
    rule.createdAt = 500;
    rule.updatedAt = updatedAt;
    return rule;
}

// Stores the rule and answers it with its id.
PlanReminderRule save(const PlanReminderRule &rule)
{
    // Callers dereference the returned id at once, so the insert is expected to fill it.
    return PlanReminderDao::insert(rule);
}

// Reads every stored rule fresh and scans for the id; qFatal aborts the whole run when it is
// missing, so a check never proceeds on a default-built rule.
PlanReminderRule storedById(qint64 id)
{
    for (const auto &rule : PlanReminderDao::getAll()) {
        if (rule.id == id)
            return rule;
    }
    qFatal("no rule %lld", id);
}

// Passing a rule opens the editor on that stored rule (editing() is true afterwards); without one
// it starts a new rule. The wait spins the event loop for up to 5 s until loading clears, and a
// timeout aborts the run instead of testing a half-loaded model.
std::unique_ptr<PlanReminderEditPageModel> openEditor(const std::optional<PlanReminderRule> &rule = std::nullopt)
{
    auto editor = std::make_unique<PlanReminderEditPageModel>();
    if (rule)
        editor->setRule(QVariant::fromValue(*rule));
    if (!QTest::qWaitFor([&] { return !editor->loading(); }, 5000))
        qFatal("the editor did not load");
    return editor;
}

std::unique_ptr<NotificationPageModel> openPage()
{
    auto page = std::make_unique<NotificationPageModel>();
    // The tester is parented to the page, so it is deleted with it; it checks the list model's
    // consistency on every change and reports breaks as test failures.
    new QAbstractItemModelTester(page->rules(), QAbstractItemModelTester::FailureReportingMode::QtTest, page.get());
    if (!QTest::qWaitFor([&] { return !page->loading(); }, 5000))
        qFatal("the page did not load");
    return page;
}

// Runs the editor's save to its end: stored (true), or stopped with a message (false).
bool runSave(PlanReminderEditPageModel &editor, QStringList *messages = nullptr)
{
    // Both spies exist before the save starts, so signals emitted at any point during it are
    // recorded.
    QSignalSpy saved(&editor, &PlanReminderEditPageModel::saved);
    QSignalSpy message(&editor, &PlanReminderEditPageModel::message);
    // Runs the event loop until the save coroutine finishes, including any dialog answered from a
    // connected slot.
    QCoro::waitFor(editor.runSave());
    if (messages) {
        for (const auto &args : message)
            messages->append(args.at(0).toString());
        // What the screen shows once the editor has closed.
        for (const auto &args : saved) {
            // saved carries a text; an empty one means the editor closed with nothing to show, and
            // a non-empty one (the no-server row of newRuleAsksForThePermission) is appended after
            // any earlier messages.
            if (!args.at(0).toString().isEmpty())
                messages->append(args.at(0).toString());
        }
    }
    // Exactly one saved emission counts as stored; a stopping check or a failed store emits none.
    return saved.count() == 1;
}

} // namespace

// The plan reminder screens' view models over a real database, the desktop's
// notification permission (granted while the test notification server answers on a
// private session bus) and the process-wide notification service.
class TestPlanReminderScreens : public QObject
{
    Q_OBJECT

    // Made the session bus before anything connects to one.
    test::PrivateSessionBus m_bus;
    // Started in initTestCase; individual cases stop it to mimic a desktop without a notification
    // server.
    std::unique_ptr<test::TestNotificationServer> m_server;
    // Both live as long as the test object, since the catalogue is installed as the process-wide
    // instance and only cleared in cleanupTestCase.
    std::unique_ptr<LanguageController> m_language;
    std::unique_ptr<TextCatalogue> m_catalogue;

    // Reads the installed instance, so it gives usable texts only after initTestCase has run.
    static AppLocalizations t() { return TextCatalogue::instance()->catalogue(); }

    // Collected into a set, so comparisons ignore the order the platform reports requests in.
    std::set<NotificationKey> pendingKeys() const
    {
        std::set<NotificationKey> keys;
        for (const auto &pending : NotificationService::instance().platform()->pendingNotificationRequests())
            keys.insert(pending.request.key);
        return keys;
    }
    // Keeps only the ids, dropping the kind; a custom weekly rule contributes one id per chosen
    // weekday.
    std::set<qint64> pendingIds() const
    {
        std::set<qint64> ids;
        for (const auto &key : pendingKeys())
            ids.insert(key.id);
        return ids;
    }

private slots:
    void initTestCase()
    {
        // The private bus must exist before the server registers on it and before the notification
        // service connects.
        QVERIFY(m_bus.isValid());
        m_server = std::make_unique<test::TestNotificationServer>();
        QVERIFY(m_server->start());
        // Initialised after the server started, so the service finds it and isSupported() holds
        // for the later cases.
        QCoro::waitFor(NotificationService::instance().init());
        QVERIFY(NotificationService::instance().isSupported());
        AutoStartPermissionFlow::resetForTesting();
        // The texts of the app's default language, as the screens show them.
        m_language = std::make_unique<LanguageController>(LanguageService());
        m_catalogue = std::make_unique<TextCatalogue>(m_language.get(), AppLocalizations::defaultAssetRoot());
        TextCatalogue::setInstance(m_catalogue.get());
    }
    // Cleared before m_catalogue is destroyed with this object, so no global pointer outlives it.
    void cleanupTestCase() { TextCatalogue::setInstance(nullptr); }
    void init()
    {
        // Cases such as switchingRules and newRuleAsksForThePermission stop the server; each case
        // starts again with it answering.
        if (!m_server->isRunning())
            QVERIFY(m_server->start());
    }
    // What one case scheduled is gone before the next.
    void cleanup()
    {
        if (!m_server->isRunning())
            QVERIFY(m_server->start());
        // Every key still pending is cancelled, so the next case's exact pendingIds() comparisons
        // see only what that case scheduled.
        for (const auto &key : pendingKeys())
            QCoro::waitFor(NotificationService::instance().platform()->cancel(key));
    }

    // Next due times per mode, from Saturday 09:00 in Shanghai; each mode stores only
    // what it uses, whatever was picked in another mode first.
    void savesEachModeWithItsNextDueTime_data()
    {
        // mode is a ScheduledBillRepeatMode value; mask uses bit (weekday − 1) with weekday 1 as
        // Monday, so 31 is Monday to Friday and 64 is Sunday. A stored column of −1 means the
        // field must stay unset.
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("hour");
        QTest::addColumn<int>("minute");
        QTest::addColumn<int>("mask");
        QTest::addColumn<QDateTime>("nextDue");
        QTest::addColumn<qint64>("storedOnce");
        QTest::addColumn<qint64>("storedMask");
        const auto once = int(ScheduledBillRepeatMode::once);
        const auto daily = int(ScheduledBillRepeatMode::daily);
        const auto single = int(ScheduledBillRepeatMode::singleRestWorkdays);
        const auto twoDays = int(ScheduledBillRepeatMode::doubleRestWorkdays);
        const auto custom = int(ScheduledBillRepeatMode::customWeekly);
        const qint64 none = -1;
        // 08:00 on Saturday is already behind 09:00, so the daily reminder first fires on Sunday 8
        // March at 08:00.
        QTest::newRow("daily-08:00-is-tomorrow") << daily << 8 << 0 << 31 << local(3, 8, 8) << none << none;
        QTest::newRow("daily-10:30-is-today") << daily << 10 << 30 << 31 << local(3, 7, 10, 30) << none << none;
        // The once date 2026-03-08 picked before leaving once mode survives the switches, and the
        // stored onceAtMs equals the due time, Sunday 07:05.
        QTest::newRow("once-sunday-07:05")
            << once << 7 << 5 << 31 << local(3, 8, 7, 5) << local(3, 8, 7, 5).toMSecsSinceEpoch() << none;
        // In single-rest mode Saturday still counts as a workday, so 10:00 today is ahead and is
        // the next due time.
        QTest::newRow("single-rest-saturday-10:00") << single << 10 << 0 << 31 << local(3, 7, 10) << none << none;
        // 08:00 Saturday has passed and Sunday is the rest day, so the reminder falls to Monday 9
        // March 08:00.
        QTest::newRow("single-rest-08:00-skips-sunday") << single << 8 << 0 << 31 << local(3, 9, 8) << none << none;
        // With both weekend days as rest, even 10:00 today is skipped and Monday 9 March 10:00
        // follows.
        QTest::newRow("double-rest-10:00-skips-weekend") << twoDays << 10 << 0 << 31 << local(3, 9, 10) << none << none;
        // The untouched mask 31 (Monday to Friday) also becomes the stored mask, and its first day
        // after Saturday is Monday the 9th.
        QTest::newRow("custom-default-mask") << custom << 8 << 0 << 31 << local(3, 9, 8) << none << qint64(31);
        // Mask 64 selects only Sunday, so 08:00 on the 8th comes next and 64 is stored.
        QTest::newRow("custom-sunday") << custom << 8 << 0 << 64 << local(3, 8, 8) << none << qint64(64);
    }
    void savesEachModeWithItsNextDueTime()
    {
        QFETCH(int, mode);
        QFETCH(int, hour);
        QFETCH(int, minute);
        QFETCH(int, mask);
        QFETCH(QDateTime, nextDue);
        QFETCH(qint64, storedOnce);
        QFETCH(qint64, storedMask);
        test::TempDatabase temp;
        ScopedClock clock(saturday9);
        // The only plan, so it is target 0 and the default choice of a new rule.
        const qint64 planId = insertCompoundPlan(temp.db(), QStringLiteral("定投"));

        auto editor = openEditor();
        QCOMPARE(editor->targetIndex(), 0);
        // A new rule starts at 08:00 on today's date as read from the pinned clock.
        QCOMPARE(editor->timeText(), QStringLiteral("08:00"));
        QCOMPARE(editor->dateText(), QStringLiteral("2026-03-07"));
        // Picked in other modes first: a date and a weekday.
        editor->setRepeatIndex(int(ScheduledBillRepeatMode::once));
        editor->setOnceDate(QStringLiteral("2026-03-08"));
        editor->setRepeatIndex(int(ScheduledBillRepeatMode::customWeekly));
        for (int weekday = 1; weekday <= 7; ++weekday)
            editor->setWeekday(weekday, (mask & (1 << (weekday - 1))) != 0);
        editor->setRepeatIndex(mode);
        editor->setTime(hour, minute);

        QVERIFY(runSave(*editor));
        const QList<PlanReminderRule> rules = PlanReminderService().getRules();
        QCOMPARE(rules.size(), 1);
        const PlanReminderRule &rule = rules.first();
        QCOMPARE(rule.planId, planId);
        QCOMPARE(rule.planName, QStringLiteral("定投"));
        QCOMPARE(int(rule.repeatMode), mode);
        QCOMPARE(rule.hour, hour);
        QCOMPARE(rule.minute, minute);
        QVERIFY(rule.enabled);
        // The due time is computed at save time from the pinned clock and stored with the rule.
        QCOMPARE(rule.nextDueAt, std::optional<qint64>(nextDue.toMSecsSinceEpoch()));
        QCOMPARE(rule.onceAtMs, storedOnce < 0 ? std::nullopt : std::optional<qint64>(storedOnce));
        QCOMPARE(rule.weekdaysMask, storedMask < 0 ? std::nullopt : std::optional<qint64>(storedMask));
        // A new rule takes its creation time from the pinned clock, not from the editor.
        QCOMPARE(rule.createdAt, saturday9);
    }

    // The checks run in order and each stops the save with its message; nothing is stored.
    void saveChecksInOrder()
    {
        test::TempDatabase temp;
        ScopedClock clock(saturday9);
        {
            auto editor = openEditor();
            // With no plans there are no targets, and the first check stops the save.
            QCOMPARE(editor->targets()->rowCount(), 0);
            QStringList messages;
            QVERIFY(!runSave(*editor, &messages));
            // The scope ends this editor before a plan exists, so the next editor loads a fresh
            // target list.
            QCOMPARE(messages, QStringList{t().planReminderSelectPlan()});
        }
        insertCompoundPlan(temp.db(), QStringLiteral("定投"));
        auto editor = openEditor();
        editor->setRepeatIndex(int(ScheduledBillRepeatMode::customWeekly));
        for (int weekday = 1; weekday <= 7; ++weekday)
            editor->setWeekday(weekday, false);
        // Clearing all seven days leaves mask 0, which the custom weekly check refuses.
        QCOMPARE(editor->weekdayMask(), 0);
        // One list collects the messages of all three refused saves below, so its order is the
        // order the checks fired in.
        QStringList messages;
        QVERIFY(!runSave(*editor, &messages));
        // Today at the default 08:00 lies before 09:00; exactly now is not ahead either.
        editor->setRepeatIndex(int(ScheduledBillRepeatMode::once));
        // Switching to once drops the weekday check; the refusal now comes from the time, today
        // 08:00.
        QVERIFY(!runSave(*editor, &messages));
        editor->setTime(9, 0);
        // 09:00 equals the pinned now and is refused as well, so the check needs a time strictly
        // ahead.
        QVERIFY(!runSave(*editor, &messages));
        QCOMPARE(messages,
                 (QStringList{t().scheduledAccountingSelectWeekday(), t().scheduledAccountingSelectFutureTime(),
                              t().scheduledAccountingSelectFutureTime()}));
        QVERIFY(!editor->saving());
        QVERIFY(PlanReminderService().getRules().isEmpty());
        // One millisecond later than now is the future.
        editor->setTime(9, 1);
        QVERIFY(runSave(*editor, &messages));
        QCOMPARE(PlanReminderService().getRules().size(), 1);
    }

    // The date picker runs from today to 31 December twenty years on and opens on the
    // one-off date, or today when that lies before today.
    void datePickerRange()
    {
        test::TempDatabase temp;
        ScopedClock clock(saturday9);
        const qint64 planId = insertCompoundPlan(temp.db(), QStringLiteral("定投"));
        auto editor = openEditor();
        // The range starts at today, ends on 31 December twenty years after today's year, and
        // opens on the default date, which is today.
        QCOMPARE(editor->datePickerOptions(),
                 (QVariantMap{{QStringLiteral("firstDate"), QStringLiteral("2026-03-07")},
                              {QStringLiteral("lastDate"), QStringLiteral("2046-12-31")},
                              {QStringLiteral("initialDate"), QStringLiteral("2026-03-07")}}));
        PlanReminderRule past = storedRule(planId, QStringLiteral("定投"), true);
        past.repeatMode = ScheduledBillRepeatMode::once;
        // A one-off date of 1 February lies before the pinned Saturday.
        past.onceAtMs = local(2, 1, 8).toMSecsSinceEpoch();
        auto pastEditor = openEditor(save(past));
        // The editor shows the stored past date as it is while the picker opens on today.
        QCOMPARE(pastEditor->dateText(), QStringLiteral("2026-02-01"));
        QCOMPARE(pastEditor->datePickerOptions().value(QStringLiteral("initialDate")).toString(),
                 QStringLiteral("2026-03-07"));
        // A date ahead of today becomes the picker's opening date.
        pastEditor->setOnceDate(QStringLiteral("2026-04-02"));
        QCOMPARE(pastEditor->datePickerOptions().value(QStringLiteral("initialDate")).toString(),
                 QStringLiteral("2026-04-02"));
    }

    // A new rule asks for the permission: granted it is stored on without any dialog.
    // Without a notification server nobody could be asked: no dialog offers to enable what
    // the desktop doesn't have, and the rule is stored on with a word that reminders need a
    // server. Where the desktop puts the question to the user, cancelling or dismissing the
    // explanation refuses, and the rule is stored switched off after the message. The editor
    // closes either way. An edited rule never asks and keeps its flag.
    void newRuleAsksForThePermission_data()
    {
        QTest::addColumn<bool>("serverAnswers");
        QTest::addColumn<bool>("requestAsksUser");
        QTest::addColumn<QVariant>("explanationAnswer");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("explanations");
        QTest::addColumn<QString>("message");
        // requestAsksUser decides whether the refusing service replaces the default flow;
        // explanations is how often the explanation dialog must be requested, and message is a
        // catalogue key looked up with t().s() when it is not empty.
        QTest::newRow("granted") << true << false << QVariant() << true << 0 << QString();
        // The answer true is never used, because no explanation is requested when nobody could be
        // asked.
        QTest::newRow("no-server") << false << false << QVariant(true) << true << 0
                                   << QStringLiteral("notifyServiceUnavailable");
        QTest::newRow("refused-cancel") << true << true << QVariant(false) << false << 1
                                        << QStringLiteral("notifyPermissionDenied");
        // A null QVariant stands for a dismissed dialog and refuses like an explicit false.
        QTest::newRow("refused-dismissed")
            << true << true << QVariant() << false << 1 << QStringLiteral("notifyPermissionDenied");
    }
    void newRuleAsksForThePermission()
    {
        QFETCH(bool, serverAnswers);
        QFETCH(bool, requestAsksUser);
        QFETCH(QVariant, explanationAnswer);
        QFETCH(bool, enabled);
        QFETCH(int, explanations);
        QFETCH(QString, message);
        test::TempDatabase temp;
        ScopedClock clock(saturday9);
        insertCompoundPlan(temp.db(), QStringLiteral("定投"));
        if (!serverAnswers)
            m_server->stop();
        // Lives on this stack frame; the guard below is destroyed first, in reverse declaration
        // order, so the flow never keeps a pointer to it.
        AppPermissionService refusing(std::make_unique<RefusingPermissions>());
        if (requestAsksUser)
            NotificationPermissionFlow::setPermissionService(&refusing);
        // Runs even when a QVERIFY returns early, so later cases fall back to the default
        // permission service.
        const auto restore = qScopeGuard([] { NotificationPermissionFlow::setPermissionService(nullptr); });

        auto editor = openEditor();
        int asked = 0;
        // Answered synchronously from the signal; the editor is the context object, so the
        // connection ends with it.
        connect(editor.get(), &PlanReminderEditPageModel::notificationExplanationRequested, editor.get(), [&] {
            ++asked;
            // A QVERIFY inside the lambda only returns from the lambda, but a failure is still
            // recorded for the case.
            QVERIFY(editor->saving()); // the button says "saving" meanwhile
            editor->answerNotificationExplanation(explanationAnswer);
        });
        QStringList messages;
        // Every row stores the rule and closes the editor; only the enabled flag and the messages
        // differ.
        QVERIFY(runSave(*editor, &messages));
        QCOMPARE(asked, explanations);
        QCOMPARE(messages, message.isEmpty() ? QStringList() : QStringList{t().s(message)});
        // The only rule stored.
        QCOMPARE(PlanReminderService().getRules().first().enabled, enabled);
    }

    void editedRuleNeverAsksAndKeepsItsFlag()
    {
        test::TempDatabase temp;
        ScopedClock clock(saturday9);
        const qint64 planId = insertCompoundPlan(temp.db(), QStringLiteral("定投"));
        const PlanReminderRule off = save(storedRule(planId, QStringLiteral("定投"), false));
        // With no server the permission couldn't be granted, which shows the edit path doesn't
        // depend on it.
        m_server->stop();
        auto editor = openEditor(off);
        QVERIFY(editor->editing());
        QCOMPARE(editor->timeText(), QStringLiteral("07:05"));
        // A daily rule carries no mask, so the editor shows the default weekday mask.
        QCOMPARE(editor->weekdayMask(), PlanReminderEditPageModel::defaultWeekdayMask);
        QSignalSpy asked(editor.get(), &PlanReminderEditPageModel::notificationExplanationRequested);
        editor->setTime(21, 30);
        QVERIFY(runSave(*editor));
        QCOMPARE(asked.count(), 0);
        const auto rules = PlanReminderService().getRules();
        QCOMPARE(rules.size(), 1);
        QCOMPARE(rules.first().id, off.id);
        QVERIFY(!rules.first().enabled);
        QCOMPARE(rules.first().createdAt, off.createdAt);
        // 21:30 is still ahead of 09:00 Saturday, so the edited rule is next due today; its stored
        // off flag is kept anyway.
        QCOMPARE(rules.first().nextDueAt, std::optional<qint64>(local(3, 7, 21, 30).toMSecsSinceEpoch()));
    }

    // A rule whose plan went away keeps it as the first, chosen target and saves it
    // unchanged; the plans that exist follow.
    void editingARuleWhosePlanIsGone()
    {
        test::TempDatabase temp;
        ScopedClock clock(saturday9);
        const qint64 gone = insertCompoundPlan(temp.db(), QStringLiteral("旧计划"));
        const qint64 kept = insertSavingsPlan(temp.db(), QStringLiteral("存钱"));
        const PlanReminderRule rule = save(storedRule(gone, QStringLiteral("旧计划"), true));
        // The plan is binned after the rule was stored, so the rule now points at a plan the
        // target list would not otherwise offer.
        binPlan(temp.db(), gone);
        auto editor = openEditor(rule);
        new QAbstractItemModelTester(editor->targets(), QAbstractItemModelTester::FailureReportingMode::QtTest,
                                     editor.get());
        // Two rows: the rule's own missing plan first, then the one plan that still exists.
        QCOMPARE(editor->targets()->rowCount(), 2);
        QCOMPARE(editor->targetIndex(), 0);
        const auto label = [&](int row) {
            return editor->targets()->data(editor->targets()->index(row), PlanReminderTargetListModel::LabelRole);
        };
        // The missing plan's label is built from the rule's stored name and target type.
        QCOMPARE(label(0).toString(), QStringLiteral("旧计划 · ") + t().compoundPlan());
        QCOMPARE(label(1).toString(), QStringLiteral("存钱 · ") + t().savingsPlan());
        QVERIFY(runSave(*editor));
        const PlanReminderRule stored = PlanReminderService().getRules().first();
        // The saved rule still names the binned plan's id, type and name.
        QCOMPARE(stored.planId, gone);
        QCOMPARE(stored.targetType, PlanReminderTargetType::compound);
        QCOMPARE(stored.planName, QStringLiteral("旧计划"));
        Q_UNUSED(kept);
    }

    // A failed store: the button works again, a message says so, the choices stay and
    // the screen does not close.
    void failedSaveClearsSavingAndKeepsTheChoices()
    {
        test::TempDatabase temp;
        ScopedClock clock(saturday9);
        insertCompoundPlan(temp.db(), QStringLiteral("定投"));
        auto editor = openEditor();
        editor->setRepeatIndex(int(ScheduledBillRepeatMode::customWeekly));
        editor->setWeekday(7, true);
        editor->setTime(18, 45);
        // Dropping the rules table makes the store fail after every check has passed.
        temp.db().execute(QStringLiteral("DROP TABLE plan_reminder_rules"));
        QSignalSpy saving(editor.get(), &PlanReminderEditPageModel::savingChanged);
        QStringList messages;
        QVERIFY(!runSave(*editor, &messages));
        QCOMPARE(messages, QStringList{t().actionFailed()});
        QVERIFY(!editor->saving());
        // Two changes: saving switched on for the attempt and back off after the failure.
        QCOMPARE(saving.count(), 2);
        QCOMPARE(editor->repeatMode(), ScheduledBillRepeatMode::customWeekly);
        // The default Monday-to-Friday mask 31 with Sunday (64) added by setWeekday(7, true).
        QCOMPARE(editor->weekdayMask(), 31 | 64);
        QCOMPARE(editor->timeText(), QStringLiteral("18:45"));
    }

    // The cards: kind badge or the red "deleted" one, repeat and time, next due time, and
    // the switch on only for an enabled rule whose plan exists.
    void cardsOfTheRules()
    {
        test::TempDatabase temp;
        ScopedClock clock(saturday9);
        // Markup in the name is used to show the list hands the name back unchanged.
        const qint64 kept = insertCompoundPlan(temp.db(), QStringLiteral("<b>定投</b>"));
        const qint64 gone = insertCompoundPlan(temp.db(), QStringLiteral("旧计划"));
        const qint64 savings = insertSavingsPlan(temp.db(), QStringLiteral("存钱"));
        PlanReminderRule due = storedRule(kept, QStringLiteral("<b>定投</b>"), true, 7, 5, 3'000);
        due.nextDueAt = local(3, 7, 7, 5).toMSecsSinceEpoch();
        save(due);
        save(storedRule(gone, QStringLiteral("旧计划"), true, 9, 0, 2'000));
        PlanReminderRule saving = storedRule(savings, QStringLiteral("存钱"), false, 23, 59, 1'000);
        saving.targetType = PlanReminderTargetType::savings;
        saving.repeatMode = ScheduledBillRepeatMode::customWeekly;
        save(saving);
        binPlan(temp.db(), gone);

        auto page = openPage();
        PlanReminderListModel *rules = page->rules();
        // Rows follow descending updatedAt: 3 000, 2 000, then 1 000.
        QCOMPARE(rules->rowCount(), 3);
        const auto value = [&](int row, int role) { return rules->data(rules->index(row), role); };
        QCOMPARE(value(0, PlanReminderListModel::PlanNameRole).toString(), QStringLiteral("<b>定投</b>"));
        QCOMPARE(value(0, PlanReminderListModel::BadgeTextRole).toString(), t().compoundPlan());
        QCOMPARE(value(0, PlanReminderListModel::BadgeToneRole).toString(), QStringLiteral("primary"));
        QCOMPARE(value(0, PlanReminderListModel::DetailRole).toString(),
                 t().scheduledAccountingRepeatDaily() + QStringLiteral(" · 07:05"));
        QCOMPARE(value(0, PlanReminderListModel::NextDueRole).toString(),
                 t().scheduledAccountingNextDue() + QStringLiteral(": 2026-03-07 07:05"));
        QCOMPARE(value(0, PlanReminderListModel::SwitchOnRole).toBool(), true);
        // The icon key differs by repeat mode: daily gives "today", custom weekly gives
        // "event_repeat" below.
        QCOMPARE(value(0, PlanReminderListModel::RepeatIconRole).toString(), QStringLiteral("today"));

        QCOMPARE(value(1, PlanReminderListModel::BadgeTextRole).toString(), t().planReminderUnavailable());
        QCOMPARE(value(1, PlanReminderListModel::BadgeToneRole).toString(), QStringLiteral("error"));
        // The switch shows off for a rule whose plan is binned although the rule is stored
        // enabled, and its next due line reads no next time.
        QCOMPARE(value(1, PlanReminderListModel::SwitchOnRole).toBool(), false); // stored enabled
        QCOMPARE(value(1, PlanReminderListModel::NextDueRole).toString(), t().planReminderNoNextTime());

        // The savings plan's badge uses the accent tone where a compound plan's uses primary.
        QCOMPARE(value(2, PlanReminderListModel::BadgeToneRole).toString(), QStringLiteral("accent"));
        QCOMPARE(value(2, PlanReminderListModel::DetailRole).toString(),
                 t().scheduledAccountingRepeatCustomWeekly() + QStringLiteral(" · 23:59"));
        QCOMPARE(value(2, PlanReminderListModel::RepeatIconRole).toString(), QStringLiteral("event_repeat"));
        // No device flag was set, so the auto-start guide stays hidden.
        QVERIFY(!page->showAutoStartGuide());
    }

    // Switching: on for a rule whose plan is gone stores nothing and says why; on while
    // refused stores nothing and says nothing; off never asks. A stored change clears the
    // next due time and reschedules.
    void switchingRules()
    {
        test::TempDatabase temp;
        ScopedClock clock(saturday9);
        const qint64 kept = insertCompoundPlan(temp.db(), QStringLiteral("定投"));
        const qint64 gone = insertCompoundPlan(temp.db(), QStringLiteral("旧计划"));
        PlanReminderRule offRule = storedRule(kept, QStringLiteral("定投"), false, 7, 5, 3'000);
        offRule.nextDueAt = local(3, 8, 7, 5).toMSecsSinceEpoch();
        const PlanReminderRule off = save(offRule);
        const PlanReminderRule orphan = save(storedRule(gone, QStringLiteral("旧计划"), false, 9, 0, 2'000));
        binPlan(temp.db(), gone);
        auto page = openPage();
        QSignalSpy messages(page.get(), &NotificationPageModel::message);
        // Reads the rule from storage on each call, so every check sees what the toggle really
        // stored.
        const auto stored = [](qint64 id) { return storedById(id); };

        // summaryById answers an optional; value() assumes the rule is in the loaded list.
        QCoro::waitFor(page->runToggle(page->rules()->summaryById(*orphan.id).value(), true));
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.takeFirst().at(0).toString(), t().planReminderTargetUnavailable());
        QVERIFY(!stored(*orphan.id).enabled);

        // No notification server is no refusal: switched on, and the user learns what it means.
        m_server->stop();
        connect(page.get(), &NotificationPageModel::notificationExplanationRequested, page.get(),
                [&] { page->answerNotificationExplanation(true); });
        QCoro::waitFor(page->runToggle(page->rules()->summaryById(*off.id).value(), true));
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.takeFirst().at(0).toString(), t().notifyServiceUnavailable());
        // Stored enabled despite the missing server, with the service-unavailable message.
        QVERIFY(stored(*off.id).enabled);
        QCoro::waitFor(page->runToggle(page->rules()->summaryById(*off.id).value(), false));
        QVERIFY(!stored(*off.id).enabled);

        QVERIFY(m_server->start());
        QCoro::waitFor(page->runToggle(page->rules()->summaryById(*off.id).value(), true));
        QVERIFY(stored(*off.id).enabled);
        // Switching on clears the stored next due time, and the card shows no next time for it.
        QCOMPARE(stored(*off.id).nextDueAt, std::nullopt);
        // Row 0 is the rule just switched on.
        QCOMPARE(page->rules()->data(page->rules()->index(0), PlanReminderListModel::SwitchOnRole).toBool(), true);
        QCOMPARE(page->rules()->data(page->rules()->index(0), PlanReminderListModel::NextDueRole).toString(),
                 t().planReminderNoNextTime());
        // Polled, since the request reaches the platform asynchronously after the toggle returns.
        QTRY_VERIFY(pendingIds().count(*NotificationService::planReminderId(*off.id)) == 1);

        m_server->stop(); // switching off asks nothing, so it works without a server
        QSignalSpy asked(page.get(), &NotificationPageModel::notificationExplanationRequested);
        QCoro::waitFor(page->runToggle(page->rules()->summaryById(*off.id).value(), false));
        QVERIFY(!stored(*off.id).enabled);
        QCOMPARE(asked.count(), 0);
        QTRY_VERIFY(pendingIds().empty());
        // The last three toggles emitted nothing, and every earlier message was taken off the spy.
        QCOMPARE(messages.count(), 0);
    }

    // Deleting a training plan cancels its reminders at once: the shell follows the training
    // plans' change counter as it follows the other plan kinds'.
    void deletingATrainingPlanCancelsItsReminders()
    {
        test::TempDatabase temp;
        ScopedClock clock(saturday9);
        // The shell is built so that it follows the training plans' change counter for the length
        // of the case.
        AppShellController shell(nullptr, std::make_shared<ShellBackgroundWork>());
        TrainingPlanService training;
        const TrainingPlan plan =
            training.createPlan({.name = QStringLiteral("晨跑"), .trainingType = QStringLiteral("跑步")});
        PlanReminderRule rule = storedRule(plan.id, plan.name, true);
        rule.targetType = PlanReminderTargetType::training;
        const PlanReminderRule stored = save(rule);
        // Schedules every stored rule so the training reminder is pending before the delete.
        NotificationPageModel::rescheduleAll();
        const qint64 id = *NotificationService::planReminderId(*stored.id);
        QTRY_VERIFY(pendingIds() == std::set<qint64>{id});

        QSignalSpy changes(&TrainingPlanEvents::changes(), &ChangeCounter::valueChanged);
        training.deletePlan(plan.id);
        // One delete bumps the counter once.
        QCOMPARE(changes.count(), 1);
        QTRY_VERIFY(pendingIds().empty());
        // The notification goes but the rule itself stays stored.
        QCOMPARE(PlanReminderService().getRules().size(), 1);
    }

    // Rescheduling leaves out a rule whose plan is in the recycle bin and cancels what
    // it had; the rule stays stored and comes back with its plan.
    void reschedulingSkipsRulesWhosePlanIsGone()
    {
        test::TempDatabase temp;
        ScopedClock clock(saturday9);
        const qint64 kept = insertCompoundPlan(temp.db(), QStringLiteral("定投"));
        const qint64 gone = insertCompoundPlan(temp.db(), QStringLiteral("旧计划"));
        const PlanReminderRule keptRule = save(storedRule(kept, QStringLiteral("定投"), true, 7, 5, 3'000));
        const PlanReminderRule goneRule = save(storedRule(gone, QStringLiteral("旧计划"), true, 9, 0, 2'000));
        const qint64 keptId = *NotificationService::planReminderId(*keptRule.id);
        const qint64 goneId = *NotificationService::planReminderId(*goneRule.id);
        NotificationPageModel::rescheduleAll();
        // Both rules are scheduled while both plans exist.
        QTRY_VERIFY(pendingIds() == (std::set<qint64>{keptId, goneId}));

        binPlan(temp.db(), gone);
        auto page = openPage();
        // A true editor result reloads the page and reschedules, which now leaves out the binned
        // plan's rule.
        page->editorClosed(true);
        QTRY_VERIFY(pendingIds() == std::set<qint64>{keptId});
        // The rule of the binned plan is still stored.
        QCOMPARE(PlanReminderService().getRules().size(), 2);

        // The shell's reminder task leaves it out as well.
        const auto cancelled = pendingIds();
        QCoro::waitFor(NotificationService::instance().platform()->cancel({NotificationKind::planReminder, keptId}));
        QVERIFY(pendingIds().empty());
        ShellBackgroundWork shell;
        // The shell's own reschedule reports success and restores only the kept rule's
        // notification.
        QVERIFY(QCoro::waitFor(shell.rescheduleReminders()));
        QVERIFY(pendingIds() == cancelled);

        temp.db().execute(
            QStringLiteral("UPDATE plan_records SET is_deleted = 0, deleted_at = NULL WHERE id = %1").arg(gone));
        // With the plan restored, the next reload schedules its rule again.
        page->editorClosed(true);
        QTRY_VERIFY(pendingIds() == (std::set<qint64>{keptId, goneId}));
        // Any other editor result reloads nothing.
        QSignalSpy loading(page.get(), &NotificationPageModel::loadingChanged);
        // A null result and false start no load at all.
        page->editorClosed(QVariant());
        page->editorClosed(false);
        // Draining the read pool and several queued event rounds gives any load these calls might
        // have started the chance to show up in the spy.
        readThreadPool().waitForDone();
        QVERIFY(test::waitForQueuedEvents(3));
        QCOMPARE(loading.count(), 0);
    }

    // An import leaves the notifications of the rules it stored and no others: the shell
    // follows its announcement, the notifications of the rules an overwrite replaced go,
    // and the training reminder it kept is scheduled under the id it moved to (an
    // incoming rule took its id).
    void anImportLeavesTheNotificationsOfTheStoredRules()
    {
        test::TempDatabase temp;
        ScopedClock clock(saturday9);
        AppShellController shell(nullptr, std::make_shared<ShellBackgroundWork>());
        const TrainingPlan run =
            TrainingPlanService().createPlan({.name = QStringLiteral("跑步"), .trainingType = QStringLiteral("跑步")});
        PlanReminderRule training = storedRule(run.id, run.name, true);
        training.targetType = PlanReminderTargetType::training;
        const qint64 trainingRule = *save(training).id;
        const qint64 planId = insertCompoundPlan(temp.db(), QStringLiteral("旧计划"));
        const qint64 ownRule = *save(storedRule(planId, QStringLiteral("旧计划"), true, 9, 0)).id;
        NotificationPageModel::rescheduleAll();
        // Sets are compared as joined strings so a failed comparison prints the ids.
        const auto text = [](const std::set<qint64> &ids) {
            QStringList texts;
            for (const qint64 id : ids)
                texts.append(QString::number(id));
            return texts.join(QLatin1Char(' '));
        };
        const auto reminderId = [](qint64 rule) { return *NotificationService::planReminderId(rule); };
        // Both rules are pending before the import: the training rule made first, then the
        // compound rule.
        QTRY_COMPARE(text(pendingIds()), text({reminderId(trainingRule), reminderId(ownRule)}));

        // The sender's compound plan with a rule of the training rule's id.
        const QByteArray snapshot =
            test::snapshotDocument({{QStringLiteral("plan_records"), {test::planRow(1, QStringLiteral("定投"))}},
                                    {QStringLiteral("plan_reminder_rules"),
                                     {test::reminderRuleRow(trainingRule, QStringLiteral("compound"), 1)}}})
                .toJson();
        // Overwrite replaces the local compound rule, so its notification must go.
        DataSnapshotService().importSnapshotJson(snapshot, DataImportMode::overwrite);
        // The training rule is expected under the id one past ownRule, the highest id held before
        // the import.
        const qint64 movedTrainingRule = ownRule + 1;
        // Pending now: the imported rule under the old training rule's id, and the training
        // reminder under its new id.
        QTRY_COMPARE(text(pendingIds()), text({reminderId(trainingRule), reminderId(movedTrainingRule)}));
        // The moved rule is still the training reminder.
        QCOMPARE(storedById(movedTrainingRule).targetType, PlanReminderTargetType::training);
    }

    // Delete: a no or a dismissed dialog keeps the rule; a yes deletes it, cancels its
    // notifications at once and reloads.
    void deleteAsksThenCancelsTheNotifications_data()
    {
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<bool>("deleted");
        // A null QVariant below stands for a dismissed dialog.
        QTest::newRow("yes") << QVariant(true) << true;
        QTest::newRow("no") << QVariant(false) << false;
        QTest::newRow("dismissed") << QVariant() << false;
    }
    void deleteAsksThenCancelsTheNotifications()
    {
        QFETCH(QVariant, answer);
        QFETCH(bool, deleted);
        test::TempDatabase temp;
        ScopedClock clock(saturday9);
        const qint64 planId = insertCompoundPlan(temp.db(), QStringLiteral("定投"));
        PlanReminderRule weekly = storedRule(planId, QStringLiteral("定投"), true);
        weekly.repeatMode = ScheduledBillRepeatMode::customWeekly;
        weekly.weekdaysMask = 1 | 4; // Monday and Wednesday
        const PlanReminderRule rule = save(weekly);
        NotificationPageModel::rescheduleAll();
        // One pending request per chosen weekday, with weekday numbers 1 and 3 matching bits 1 and
        // 4 of the mask.
        const std::set<qint64> weeklyIds{*NotificationService::planReminderWeekdayId(*rule.id, 1),
                                         *NotificationService::planReminderWeekdayId(*rule.id, 3)};
        QTRY_VERIFY(pendingIds() == weeklyIds);

        auto page = openPage();
        // Answered synchronously, so runDelete proceeds with the row's answer without a real
        // dialog.
        connect(page.get(), &NotificationPageModel::deleteConfirmationRequested, page.get(),
                [&] { page->answerDeleteConfirmation(answer); });
        QCoro::waitFor(page->runDelete(rule));
        QCOMPARE(PlanReminderService().getRules().isEmpty(), deleted);
        // After a yes the page reloads and shows no row.
        QCOMPARE(page->rules()->rowCount(), deleted ? 0 : 1);
        if (deleted)
            QVERIFY(pendingIds().empty()); // cancelled before the delete returned
        else
            QVERIFY(pendingIds() == weeklyIds);
    }

    // A failed first load shows the failure instead of the empty view; retry loads. A
    // failed reload keeps the list and says so.
    void failedLoads()
    {
        test::TempDatabase temp;
        ScopedClock clock(saturday9);
        const qint64 planId = insertCompoundPlan(temp.db(), QStringLiteral("定投"));
        save(storedRule(planId, QStringLiteral("定投"), true));
        // The database file's path; the lambdas below make it unreadable and restore it again.
        const QString path = DatabaseHelper::databasePath();
        const QString moved = path + QStringLiteral(".moved");
        // Closes the connection, moves the file away and puts a directory at its path, so the next
        // open fails.
        const auto block = [&] {
            DatabaseHelper::close();
            QVERIFY(QFile::rename(path, moved));
            QVERIFY(QDir().mkpath(path));
        };
        // Reverses block; it must run before the case ends so the temporary database finds its
        // file again.
        const auto unblock = [&] {
            QVERIFY(QDir(path).removeRecursively());
            QVERIFY(QFile::rename(moved, path));
        };

        block();
        auto page = openPage();
        // A failed first load is flagged instead of showing an empty list.
        QVERIFY(page->loadFailed());
        QCOMPARE(page->rules()->rowCount(), 0);
        // The editor says it could not read the plans rather than that there are none.
        auto editor = openEditor();
        QVERIFY(editor->loadFailed());
        QCOMPARE(editor->targets()->rowCount(), 0);
        unblock();
        editor->retry();
        // retry sets loading at once and clears it when the read finishes.
        QVERIFY(editor->loading());
        QTRY_VERIFY(!editor->loading());
        QVERIFY(!editor->loadFailed());
        QCOMPARE(editor->targets()->rowCount(), 1);
        QCOMPARE(editor->targetIndex(), 0);
        page->retry();
        QVERIFY(page->loading());
        QTRY_VERIFY(!page->loading());
        QVERIFY(!page->loadFailed());
        QCOMPARE(page->rules()->rowCount(), 1);

        block();
        QSignalSpy messages(page.get(), &NotificationPageModel::message);
        QSignalSpy refreshed(page.get(), &NotificationPageModel::refreshFinished);
        // A refresh after a good load that then fails keeps the rows, leaves loadFailed unset and
        // reports through a message instead.
        page->refresh();
        QTRY_COMPARE(refreshed.count(), 1);
        QVERIFY(!page->loadFailed());
        QVERIFY(!page->loading());
        QCOMPARE(page->rules()->rowCount(), 1);
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.first().at(0).toString(), t().loadFailed());
        // Restores the file before the temporary database is torn down.
        unblock();
    }

    // The guide card stands behind the device flag, which this desktop never sets.
    void autoStartGuideFollowsTheDeviceFlag()
    {
        test::TempDatabase temp;
        auto page = openPage();
        // The flag starts unset on this desktop.
        QVERIFY(!page->huaweiDevice());
        QVERIFY(!page->showAutoStartGuide());
        // Setting the flag alone makes the guide card visible.
        page->setHuaweiDevice(true);
        QVERIFY(page->showAutoStartGuide());
        QCoro::waitFor(page->ensureAutoStart(true));
        QVERIFY(page->showAutoStartGuide()); // the desktop flow confirms nothing
        QCoro::waitFor(page->load());
        // Reloading the page does not reset the device flag.
        QVERIFY(page->huaweiDevice());
    }
};

// Creates the application object, runs every private slot as a test and returns the failure count.
QTEST_MAIN(TestPlanReminderScreens)
#include "tst_plan_reminder_screens.moc"
