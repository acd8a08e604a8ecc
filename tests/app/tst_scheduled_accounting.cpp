/*
 * Tests the scheduled-accounting screens end to end: the list page model and its rule list, the
 * rule editor, and the confirmation texts. Each test gets a fresh temporary database, a clock
 * pinned at Monday 09:00 that tests move by assigning m_now, a test notification server on a
 * private session bus, and FakePermissions plugged into NotificationPermissionFlow through
 * AppPermissionService. Rules are written straight through ScheduledBillRuleDao. Screens are
 * opened and waited on until loading ends, and their rows are read by role. Expected texts are in
 * Simplified Chinese, the language init() switches back to.
 */
#include "app/pages/scheduled_accounting/scheduled_accounting_confirmation_text.h"
#include "app/pages/scheduled_accounting/scheduled_accounting_edit_model.h"
#include "app/pages/scheduled_accounting/scheduled_accounting_page_model.h"
#include "app/permission_flows/notification_permission_flow.h"
#include "core/clock.h"
#include "core/error_reporting.h"
#include "database/dao/scheduled_bill_rule_dao.h"
#include "domain/accounting/accounting_service.h"
#include "infrastructure/notification/notification_service.h"
#include "infrastructure/permissions/app_permission_service.h"
#include "infrastructure/platform/linux_runtime_permissions.h"
#include "infrastructure/scheduled/change_counters.h"
#include "support/event_loop_marker.h"
#include "support/temp_database.h"
#include "support/test_notification_server.h"
#include "ui/l10n/language_controller.h"
#include "ui/l10n/text_catalogue.h"

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace tarnu;
using tarnu::test::TestNotificationServer;

// AppLanguage is a column type in confirmationTextInEachLanguage_data, which needs the metatype
// declaration.
Q_DECLARE_METATYPE(tarnu::AppLanguage)

namespace {

// Local time of 2026 in the pinned zone (Asia/Shanghai).
qint64 at(int month, int day, int hour, int minute = 0)
{
    // Qt::LocalTime makes the result depend on the process time zone. For example, at(3, 3, 8) is
    // 08:00 on Tuesday 3 March, the first 08:00 after monday0900.
    return QDateTime(QDate(2026, month, day), QTime(hour, minute), Qt::LocalTime).toMSecsSinceEpoch();
}

// Monday 2 March 2026, 09:00.
const qint64 monday0900 = at(3, 2, 9);

// The reader always finds no stored language and the writer drops what it is given, so the tests
// neither read nor keep a language setting.
LanguageService memoryLanguage()
{
    return LanguageService({[] { return std::optional<QString>(); }, [](const QString &) {}});
}

using Role = ScheduledRuleListModel::Role;

// The desktop's answer about notifications, and how often it was asked.
class FakePermissions : public IRuntimePermissions
{
public:
    // What status() reports for the notification permission; other permissions get no answer.
    std::optional<PermissionStatus> notification = PermissionStatus::granted;
    // The status that request() sets notification to, so a test can make the desktop grant or
    // refuse when asked.
    std::optional<PermissionStatus> answer = PermissionStatus::granted;
    // Counts request() calls for any permission, so tests can prove that no dialog was shown.
    int requests = 0;

    QCoro::Task<std::optional<PermissionStatus>> status(RuntimePermission permission) override
    {
        co_return permission == RuntimePermission::notification ? notification : std::nullopt;
    }
    // For a permission other than notification, the count still grows but the current notification
    // status is returned unchanged.
    QCoro::Task<std::optional<PermissionStatus>> request(RuntimePermission permission) override
    {
        ++requests;
        if (permission == RuntimePermission::notification)
            notification = answer;
        co_return notification;
    }
    QCoro::Task<bool> openAppSettings() override { co_return false; }
};

// What a form change does before Save is tapped.
using FormSetup = std::function<void(ScheduledAccountingEditModel &)>;

// Reads one role of one row through a one-column list index.
QVariant cell(const ScheduledRuleListModel &model, int row, Role role)
{
    return model.data(model.index(row), role);
}

} // namespace

class TestScheduledAccounting : public QObject
{
    Q_OBJECT

    test::PrivateSessionBus m_bus;
    // Created in initTestCase only after the session bus is valid, and kept running across tests;
    // init() clears only its records.
    std::unique_ptr<TestNotificationServer> m_server;
    LanguageController m_language{memoryLanguage()};
    std::unique_ptr<TextCatalogue> m_catalogue;
    // Read by the ScopedClock lambda on every call, so a test moves time by assigning it; init()
    // resets it to Monday 09:00.
    qint64 m_now = monday0900;
    std::unique_ptr<ScopedClock> m_clock;
    std::unique_ptr<test::TempDatabase> m_temp;
    // The book "日常" created in init(); storedRule() files rules under it.
    qint64 m_book = 0;

    // A daily 08:00 expense in 日常 / 餐饮美食, stored as given.
    ScheduledBillRule storedRule(std::function<void(ScheduledBillRule &)> change = {})
    {
        // The defaults describe a daily 08:00 expense in category -1, whose name the tests read as
        // 餐饮美食. nextDueAt is 3 March 08:00, the next 08:00 after Monday 09:00. The change callback
        // runs last, so callers can override any field. The returned rule carries the id the DAO
        // assigned, which the tests dereference.
        ScheduledBillRule rule;
        rule.accountBookId = m_book;
        rule.categoryId = -1;
        rule.amount = 25.5;
        rule.isExpense = true;
        rule.repeatMode = ScheduledBillRepeatMode::daily;
        rule.hour = 8;
        rule.minute = 0;
        rule.enabled = true;
        rule.nextDueAt = at(3, 3, 8);
        rule.createdAt = at(3, 1, 12);
        rule.updatedAt = at(3, 1, 12);
        if (change)
            change(rule);
        return ScheduledBillRuleDao::insert(rule);
    }

    // Waits up to five seconds for the first load. A time-out only warns, leaving the caller's own
    // checks to fail.
    std::unique_ptr<ScheduledAccountingPageModel> openList()
    {
        auto screen = std::make_unique<ScheduledAccountingPageModel>();
        if (!QTest::qWaitFor([&] { return !screen->loading(); }, 5000))
            qWarning("the list did not load");
        return screen;
    }

    // Points at the FakePermissions owned by m_permissionService; it is set and cleared together
    // with that service in init() and cleanup().
    FakePermissions *m_permissions = nullptr;
    std::unique_ptr<AppPermissionService> m_permissionService;

    // The rule is set before waiting, so the load fills the form from it; without a rule the
    // editor opens for a new one.
    std::unique_ptr<ScheduledAccountingEditModel> openEditor(const std::optional<ScheduledBillRule> &rule = {})
    {
        auto editor = std::make_unique<ScheduledAccountingEditModel>();
        if (rule)
            editor->setRule(QVariant::fromValue(*rule));
        if (!QTest::qWaitFor([&] { return !editor->loading(); }, 5000))
            qWarning("the editor did not load");
        return editor;
    }

    // Linear search by rule id; -1 when no row holds that id.
    int rowOf(const ScheduledRuleListModel &model, qint64 id)
    {
        for (int row = 0; row < model.rowCount(); ++row) {
            if (cell(model, row, Role::RuleIdRole).toLongLong() == id)
                return row;
        }
        return -1;
    }

private slots:
    // The catalogue is installed as the global instance so that screens created later find their
    // texts; cleanupTestCase clears the instance before destroying it.
    void initTestCase()
    {
        QVERIFY(m_bus.isValid());
        m_server = std::make_unique<TestNotificationServer>();
        QVERIFY(m_server->start());
        m_catalogue = std::make_unique<TextCatalogue>(&m_language);
        TextCatalogue::setInstance(m_catalogue.get());
    }
    void cleanupTestCase()
    {
        TextCatalogue::setInstance(nullptr);
        m_catalogue.reset();
        m_server.reset();
    }
    // Each test starts at Monday 09:00 with an empty database, Simplified Chinese, no recorded
    // notifications and an empty StartupLog. The StartupLog.isEmpty() and notification-count
    // checks therefore see only the current test. Permissions start granted, with a fresh request
    // count.
    void init()
    {
        m_now = monday0900;
        m_clock = std::make_unique<ScopedClock>([this] { return m_now; });
        m_temp = std::make_unique<test::TempDatabase>();
        m_language.setLanguage(AppLanguage::simplifiedChinese);
        m_server->clearRecords();
        StartupLog::clear();
        m_book = AccountingService().createAccountBook(QStringLiteral("日常")).id;
        auto permissions = std::make_unique<FakePermissions>();
        m_permissions = permissions.get();
        m_permissionService = std::make_unique<AppPermissionService>(std::move(permissions));
        NotificationPermissionFlow::setPermissionService(m_permissionService.get());
    }
    // The permission flow is unhooked before the service it points to is destroyed. The database
    // goes before the clock, in the reverse order of init().
    void cleanup()
    {
        NotificationPermissionFlow::setPermissionService(nullptr);
        m_permissionService.reset();
        m_permissions = nullptr;
        m_temp.reset();
        m_clock.reset();
    }

    // Each row's body shows the amount 35 formatted as "35.00" and the book and category names
    // inserted as given; the English row keeps the Chinese book name, since names are not
    // translated.
    void confirmationTextInEachLanguage_data()
    {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("cancel");
        QTest::newRow("simplified") << AppLanguage::simplifiedChinese << QStringLiteral("定时记账待确认")
                                    << QStringLiteral("「家庭」有一笔餐饮美食 35.00 元待记账，点击确认后入账")
                                    << QStringLiteral("确定") << QStringLiteral("取消");
        QTest::newRow("traditional") << AppLanguage::traditionalChinese << QStringLiteral("定時記帳待確認")
                                     << QStringLiteral("「家庭」有一筆餐飲美食 35.00 元待記帳，點選確認後入帳")
                                     << QStringLiteral("確定") << QStringLiteral("取消");
        QTest::newRow("english") << AppLanguage::english << QStringLiteral("Recurring bill to confirm")
                                 << QStringLiteral(
                                        "A Food & dining bill of 35.00 in \"家庭\" is due. Confirm to book it.")
                                 << QStringLiteral("OK") << QStringLiteral("Cancel");
    }
    // Only amount is set on the rule: book and category names are passed in directly, not looked
    // up.
    void confirmationTextInEachLanguage()
    {
        QFETCH(AppLanguage, language);
        QFETCH(QString, title);
        QFETCH(QString, body);
        QFETCH(QString, confirm);
        QFETCH(QString, cancel);
        ScheduledBillRule rule;
        rule.amount = 35;
        const auto texts = AppLocalizations::load(language);
        const ScheduledAccountingConfirmationText expected{title, body, confirm, cancel};
        QCOMPARE(scheduledAccountingConfirmationText(texts, rule, QStringLiteral("家庭"), QStringLiteral("餐饮美食")),
                 expected);
        // The builder the screens and the shell hand to a pass speaks the language in force.
        m_language.setLanguage(language);
        QCOMPARE(currentScheduledAccountingConfirmationTextBuilder()(rule, QStringLiteral("家庭"),
                                                                     QStringLiteral("餐饮美食")),
                 expected);
        // A user category's name is used as typed, placeholders and all.
        QVERIFY(scheduledAccountingConfirmationText(texts, rule, QStringLiteral("b"), QStringLiteral("{amount}咖啡"))
                    .body.contains(QStringLiteral("{amount}咖啡")));
    }

    // The rule fell due at 08:00, before the current 09:00, so opening the list runs a pass. That
    // pass sends exactly one notification naming the book, then moves the rule on to the next day.
    void openingAnnouncesWhatHasFallenDue()
    {
        const auto due = storedRule([&](ScheduledBillRule &rule) { rule.nextDueAt = at(3, 2, 8); });
        auto screen = openList();
        QTRY_COMPARE(m_server->notifyCalls().size(), 1);
        QCOMPARE(m_server->notifyCalls().first().summary, QStringLiteral("定时记账待确认"));
        QVERIFY(m_server->notifyCalls().first().body.contains(QStringLiteral("日常")));
        // The list shows the due time the pass moved on to.
        const int row = rowOf(*screen->rules(), *due.id);
        QCOMPARE(cell(*screen->rules(), row, Role::NextDueRole).toString(), QStringLiteral("下次执行: 03-03 08:00"));
    }

    // With no rules, the list finishes loading with zero rows.
    void emptyList()
    {
        auto screen = openList();
        QVERIFY(!screen->loading());
        QCOMPARE(screen->rules()->rowCount(), 0);
    }

    // Five rules cover amount units, repeat modes, a disabled rule, a rule that can never fall
    // due, and one whose book is gone. 12345.6 is shown as "1.23万" and 100000000 as "1.00亿". Mask
    // 31 (days 1 to 5) shows as 工作日（双休）; mask 5 has bits 1 and 4 set, which is Monday and
    // Wednesday.
    void cardsShowTheirTexts()
    {
        AccountingService accounting;
        const auto food = storedRule([](ScheduledBillRule &rule) {
            rule.amount = 12345.6;
            rule.hour = 8;
            rule.minute = 5;
            rule.nextDueAt = at(3, 7, 8, 5);
        });
        const auto salary = storedRule([](ScheduledBillRule &rule) {
            rule.amount = 100000000;
            rule.isExpense = false;
            rule.categoryId = -26;
            rule.repeatMode = ScheduledBillRepeatMode::doubleRestWorkdays;
            rule.weekdaysMask = 31;
        });
        const auto off = storedRule([](ScheduledBillRule &rule) {
            rule.enabled = false;
            rule.nextDueAt.reset();
            rule.repeatMode = ScheduledBillRepeatMode::customWeekly;
            rule.weekdaysMask = 5;
        });
        const auto noDays = storedRule([](ScheduledBillRule &rule) {
            rule.repeatMode = ScheduledBillRepeatMode::customWeekly;
            rule.weekdaysMask = 0;
            rule.nextDueAt.reset();
        });
        // The book is deleted after the rule was stored, leaving the rule pointing at a missing
        // book.
        const qint64 goneBook = accounting.createAccountBook(QStringLiteral("旧账本")).id;
        const auto orphan = storedRule([&](ScheduledBillRule &rule) { rule.accountBookId = goneBook; });
        accounting.deleteAccountBook(goneBook);

        auto screen = openList();
        ScheduledRuleListModel &model = *screen->rules();
        // The tester checks the model's consistency for as long as it lives and reports problems
        // as QtTest failures.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), 5);

        const int foodRow = rowOf(model, *food.id);
        QCOMPARE(cell(model, foodRow, Role::TitleRole).toString(), QStringLiteral("餐饮美食 · 1.23万"));
        QCOMPARE(cell(model, foodRow, Role::DetailRole).toString(), QStringLiteral("日常 · 每天"));
        QCOMPARE(cell(model, foodRow, Role::NextDueRole).toString(), QStringLiteral("下次执行: 03-07 08:05"));
        // Row keys combine a fixed prefix with the rule id, so each row's key is unique.
        QCOMPARE(cell(model, foodRow, Role::RowKeyRole).toString(), QStringLiteral("scheduled_rule_%1").arg(*food.id));
        QVERIFY(cell(model, foodRow, Role::IsExpenseRole).toBool());

        const int salaryRow = rowOf(model, *salary.id);
        QCOMPARE(cell(model, salaryRow, Role::TitleRole).toString(), QStringLiteral("收入 · 1.00亿"));
        QCOMPARE(cell(model, salaryRow, Role::DetailRole).toString(), QStringLiteral("日常 · 工作日（双休）"));
        QVERIFY(!cell(model, salaryRow, Role::IsExpenseRole).toBool());

        const int offRow = rowOf(model, *off.id);
        QVERIFY(!cell(model, offRow, Role::EnabledRole).toBool());
        QCOMPARE(cell(model, offRow, Role::NextDueRole).toString(), QStringLiteral("下次执行: 已停用"));

        // Switched on, but without a weekday it never falls due.
        const int noDaysRow = rowOf(model, *noDays.id);
        QVERIFY(cell(model, noDaysRow, Role::EnabledRole).toBool());
        QVERIFY(!cell(model, noDaysRow, Role::HasNextDueRole).toBool());
        QCOMPARE(cell(model, noDaysRow, Role::NextDueRole).toString(), QStringLiteral("下次执行: 已停用"));

        // The pass switched off the rule whose book is gone.
        const int orphanRow = rowOf(model, *orphan.id);
        QVERIFY(!cell(model, orphanRow, Role::EnabledRole).toBool());
        QCOMPARE(cell(model, orphanRow, Role::DetailRole).toString(), QStringLiteral(" · 每天"));
        QCOMPARE(cell(model, orphanRow, Role::NextDueRole).toString(), QStringLiteral("下次执行: 已停用"));

        // Enabled rules before the others.
        for (int row = 0; row < model.rowCount(); ++row)
            QCOMPARE(cell(model, row, Role::EnabledRole).toBool(), row < 3);

        // The editor gets the row's rule as stored.
        const auto rule = model.ruleAt(foodRow).value<ScheduledBillRule>();
        QCOMPARE(rule.amount, 12345.6);
        QVERIFY(!model.ruleAt(model.rowCount()).isValid());

        // The texts follow the language.
        m_language.setLanguage(AppLanguage::english);
        // The category name follows the language, but the amount unit 万 stays as it is.
        QCOMPARE(cell(model, foodRow, Role::TitleRole).toString(), QStringLiteral("Food & dining · 1.23万"));
        QVERIFY(cell(model, offRow, Role::NextDueRole).toString().endsWith(QStringLiteral(": Off")));
    }

    // The enabled rule sits at row 0 and the disabled one below it. Switching the rule on must
    // compute nextDueAt from the clock, bump the rule-change counter once, and reload the list.
    void switchingOnCountsFromNow()
    {
        const auto other = storedRule();
        const auto rule = storedRule([](ScheduledBillRule &r) {
            r.enabled = false;
            r.nextDueAt.reset();
        });
        auto screen = openList();
        ScheduledRuleListModel &model = *screen->rules();
        QCOMPARE(rowOf(model, *rule.id), 1);

        QSignalSpy loading(screen.get(), &ScheduledAccountingPageModel::loadingChanged);
        QSignalSpy ruleChanges(&ScheduledAccountingEvents::ruleChanges(), &ChangeCounter::valueChanged);
        screen->toggleRule(*rule.id, true);
        QTRY_COMPARE(loading.count(), 2); // the spinner, then the reload
        // The change counter ticks exactly once per toggle.
        QCOMPARE(ruleChanges.count(), 1);
        // 09:00 is past today's 08:00: the next day's.
        QCOMPARE(ScheduledBillRuleDao::getById(*rule.id)->nextDueAt, at(3, 3, 8));
        QCOMPARE(cell(model, rowOf(model, *rule.id), Role::NextDueRole).toString(),
                 QStringLiteral("下次执行: 03-03 08:00"));
        QVERIFY(cell(model, rowOf(model, *rule.id), Role::EnabledRole).toBool());
        // Switched on last, it is the most recently changed one.
        QCOMPARE(rowOf(model, *rule.id), 0);

        // Off again: below every enabled rule, without a due time.
        m_now += 60000;
        screen->toggleRule(*rule.id, false);
        // The count is cumulative across both toggles: two signals per toggle.
        QTRY_COMPARE(loading.count(), 4);
        QCOMPARE(rowOf(model, *rule.id), 1);
        QCOMPARE(rowOf(model, *other.id), 0);
        QVERIFY(!ScheduledBillRuleDao::getById(*rule.id)->nextDueAt);
        // Switching off clears nextDueAt, and the row shows the disabled text.
        QCOMPARE(cell(model, 1, Role::NextDueRole).toString(), QStringLiteral("下次执行: 已停用"));
    }

    void deleteAsksFirst_data()
    {
        // An invalid QVariant stands for a dialog dismissed without an answer; only true deletes.
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("delete") << QVariant(true) << true;
        QTest::newRow("cancel") << QVariant(false) << false;
        QTest::newRow("dismissed") << QVariant() << false;
    }
    void deleteAsksFirst()
    {
        QFETCH(QVariant, answer);
        QFETCH(bool, deleted);
        const auto kept = storedRule();
        const auto rule = storedRule();
        auto screen = openList();
        QSignalSpy asked(screen.get(), &ScheduledAccountingPageModel::deleteConfirmationRequested);
        QSignalSpy loading(screen.get(), &ScheduledAccountingPageModel::loadingChanged);
        // deleteRule only asks: the signal is emitted at once, and the rule stays stored until an
        // answer arrives.
        screen->deleteRule(*rule.id);
        QCOMPARE(asked.count(), 1);
        QVERIFY(ScheduledBillRuleDao::getById(*rule.id)); // nothing before the answer
        screen->answerDeleteConfirmation(answer);
        if (deleted) {
            QTRY_COMPARE(loading.count(), 2);
            QCOMPARE(screen->rules()->rowCount(), 1);
            QCOMPARE(rowOf(*screen->rules(), *kept.id), 0);
        } else {
            // The negative cases have no signal to wait for, so queued events are given a chance
            // to run before checking that nothing reloaded or changed.
            QVERIFY(test::waitForQueuedEvents(3));
            QCOMPARE(loading.count(), 0);
            QCOMPARE(screen->rules()->rowCount(), 2);
        }
        QCOMPARE(ScheduledBillRuleDao::getById(*rule.id).has_value(), !deleted);
    }

    // Destroying the screen while its confirmation is pending must neither delete the rule nor
    // report an error.
    void leavingDuringTheDeleteDialogDeletesNothing()
    {
        const auto rule = storedRule();
        auto screen = openList();
        screen->deleteRule(*rule.id);
        screen.reset();
        QVERIFY(test::waitForQueuedEvents(3));
        QVERIFY(ScheduledBillRuleDao::getById(*rule.id));
        QVERIFY(StartupLog::isEmpty());
    }

    // Renaming the book and announcing a bookkeeping change makes the list reset its model with
    // the new name, without emitting loadingChanged and so without a spinner.
    void bookkeepingChangesElsewhereReloadWithoutTheSpinner()
    {
        storedRule();
        auto screen = openList();
        QSignalSpy loading(screen.get(), &ScheduledAccountingPageModel::loadingChanged);
        QSignalSpy reset(screen->rules(), &QAbstractItemModel::modelReset);
        AccountingService().updateAccountBook(m_book, QStringLiteral("家庭开销"));
        AccountingEvents::notifyChanged();
        QTRY_COMPARE(reset.count(), 1);
        QCOMPARE(loading.count(), 0);
        QCOMPARE(cell(*screen->rules(), 0, Role::DetailRole).toString(), QStringLiteral("家庭开销 · 每天"));
    }

    // refreshFinished is emitted whether the load succeeds or fails, so pull-to-refresh always
    // ends. Dropping the table makes the second load fail.
    void pullToRefreshEndsAlsoWhenTheLoadFails()
    {
        storedRule();
        auto screen = openList();
        QSignalSpy finished(screen.get(), &ScheduledAccountingPageModel::refreshFinished);
        screen->refresh();
        QTRY_COMPARE(finished.count(), 1);
        QVERIFY(StartupLog::isEmpty());

        m_temp->db().execute(QStringLiteral("DROP TABLE scheduled_bill_rules"));
        screen->refresh();
        QTRY_COMPARE(finished.count(), 2);
        QVERIFY(!StartupLog::isEmpty());          // the error went to the hook
        QCOMPARE(screen->rules()->rowCount(), 1); // the list keeps what it showed
        QVERIFY(!screen->loading());
    }

    // The rule editor

    void aNewRuleStartsWithItsDefaults()
    {
        // A second, newer book is created so that the default has to be the oldest book, m_book,
        // not simply the only one.
        AccountingService().createAccountBook(QStringLiteral("后来的账本"));
        auto editor = openEditor();
        QVERIFY(!editor->editing());
        QVERIFY(editor->isExpense());
        QCOMPARE(editor->chosenBookId(), std::optional<qint64>(m_book)); // the oldest book
        QCOMPARE(editor->bookIndex(), 0);
        QCOMPARE(editor->chosenCategory()->name, QStringLiteral("餐饮美食"));
        QCOMPARE(editor->categoryIndex(), 0);
        QCOMPARE(editor->repeatMode(), ScheduledBillRepeatMode::daily);
        QCOMPARE(editor->timeText(), QStringLiteral("08:00"));
        // A new rule's one-off date defaults to today under the pinned clock.
        QCOMPARE(editor->onceDateText(), QStringLiteral("2026-03-02"));
        QCOMPARE(editor->weekdaysMask(), 31);
        for (int day = 1; day <= 7; ++day)
            QCOMPARE(editor->weekdaySelected(day), day <= 5);
        // Save is enabled even with an empty amount; the amount is checked only when Save is
        // tapped.
        QVERIFY(editor->canSave());
        QVERIFY(editor->amountText().isEmpty());
        // "设置" is never offered.
        for (const auto &choice : editor->categories()->choices())
            QVERIFY(choice.name != QStringLiteral("设置"));
        // The testers check both choice models for consistency while the test runs.
        QAbstractItemModelTester books(editor->books(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester categories(editor->categories(),
                                            QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(editor->books()->labelAt(1), QStringLiteral("后来的账本"));
    }

    void aStoredRuleStartsWithItsValues()
    {
        // The rule uses the second book and income category -27, so bookIndex 1 and the 转账红包
        // choice prove that the form looked the rule's values up.
        const qint64 later = AccountingService().createAccountBook(QStringLiteral("房子")).id;
        const auto rule = storedRule([&](ScheduledBillRule &r) {
            r.accountBookId = later;
            r.amount = 12.5;
            r.isExpense = false;
            r.categoryId = -27;
            r.note = QStringLiteral("房租");
            r.repeatMode = ScheduledBillRepeatMode::singleRestWorkdays;
            r.weekdaysMask = 63;
            r.hour = 21;
            r.minute = 5;
        });
        auto editor = openEditor(rule);
        QVERIFY(editor->editing());
        // 12.5 is shown with two decimals as "12.50".
        QCOMPARE(editor->amountText(), QStringLiteral("12.50"));
        QCOMPARE(editor->noteText(), QStringLiteral("房租"));
        QVERIFY(!editor->isExpense());
        QCOMPARE(editor->chosenBookId(), std::optional<qint64>(later));
        QCOMPARE(editor->bookIndex(), 1);
        QCOMPARE(editor->chosenCategory()->name, QStringLiteral("转账红包"));
        QCOMPARE(editor->timeText(), QStringLiteral("21:05"));
        // Switched to custom weekly it starts from the stored mask: Monday to Saturday.
        editor->setRepeatModeIndex(int(ScheduledBillRepeatMode::customWeekly));
        QCOMPARE(editor->weekdaysMask(), 63);

        // A daily rule as saveRule stored it (mask 0) starts with no chip.
        const auto daily = storedRule([](ScheduledBillRule &r) { r.weekdaysMask = 0; });
        auto dailyEditor = openEditor(daily);
        dailyEditor->setRepeatModeIndex(int(ScheduledBillRepeatMode::customWeekly));
        QCOMPARE(dailyEditor->weekdaysMask(), 0);

        // A one-off rule shows its own date.
        const auto once = storedRule([](ScheduledBillRule &r) {
            r.repeatMode = ScheduledBillRepeatMode::once;
            r.onceAtMs = at(4, 9, 7, 30);
        });
        QCOMPARE(openEditor(once)->onceDateText(), QStringLiteral("2026-04-09"));
    }

    // When the stored book or category no longer exists, the editor falls back to the oldest book
    // and to category -1, the first expense category.
    void aRuleWhoseBookOrCategoryIsGoneOpensWithTheFirst()
    {
        AccountingService accounting;
        const qint64 gone = accounting.createAccountBook(QStringLiteral("旧")).id;
        const qint64 coffee = accounting.createCategory(true, QStringLiteral("咖啡")).id;
        const auto rule = storedRule([&](ScheduledBillRule &r) {
            r.accountBookId = gone;
            r.categoryId = coffee;
        });
        accounting.deleteAccountBook(gone);
        accounting.deleteCategory(coffee);
        auto editor = openEditor(rule);
        QCOMPARE(editor->chosenBookId(), std::optional<qint64>(m_book));
        QCOMPARE(editor->chosenCategory()->id, -1);
    }

    // Switching the kind resets the category to the first one of the new kind. Switching to the
    // kind already shown emits nothing, so after three calls only two loading signals per real
    // switch have been counted.
    void switchingTheKindChoosesTheFirstCategory()
    {
        auto editor = openEditor();
        editor->setCategoryIndex(3);
        QCOMPARE(editor->categoryIndex(), 3);
        QSignalSpy loading(editor.get(), &ScheduledAccountingEditModel::loadingChanged);
        editor->switchType(false);
        QCOMPARE(loading.count(), 2); // the form gives way to the spinner meanwhile
        QCOMPARE(editor->chosenCategory()->name, QStringLiteral("收入"));
        editor->switchType(true);
        QCOMPARE(editor->chosenCategory()->name, QStringLiteral("餐饮美食"));
        QCOMPARE(editor->categoryIndex(), 0);
        editor->switchType(true); // the kind shown: nothing happens
        QCOMPARE(loading.count(), 4);
    }

    // The limit is inclusive at 100000000. Surrounding spaces are ignored before parsing.
    // "Infinity" counts as over the limit, while a non-number does not, since it is rejected later
    // as an invalid amount.
    void theAmountLimitShowsWhileTyping_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<bool>("over");
        QTest::newRow("the limit") << QStringLiteral("100000000") << false;
        QTest::newRow("a cent above") << QStringLiteral("100000000.01") << true;
        QTest::newRow("infinity") << QStringLiteral("Infinity") << true;
        QTest::newRow("not a number") << QStringLiteral("abc") << false;
        QTest::newRow("spaces around") << QStringLiteral(" 200000000 ") << true;
    }
    // The flag follows each text change: typing "1" clears it again.
    void theAmountLimitShowsWhileTyping()
    {
        QFETCH(QString, amount);
        QFETCH(bool, over);
        auto editor = openEditor();
        editor->setAmountText(amount);
        QCOMPARE(editor->amountOverLimit(), over);
        editor->setAmountText(QStringLiteral("1"));
        QVERIFY(!editor->amountOverLimit());
    }

    // The rows fix the order of the checks. A missing book is reported before even an invalid
    // amount; then amount validity; then the limit, which sets only amountOverLimit without a
    // message; then the weekday choice; then a one-off time in the future.
    void theChecksRunInOrder_data()
    {
        QTest::addColumn<FormSetup>("setup");
        QTest::addColumn<bool>("withBook");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("overLimit");

        const auto amount = [](const QString &text) {
            return FormSetup([text](ScheduledAccountingEditModel &form) { form.setAmountText(text); });
        };
        QTest::newRow("no book before anything")
            << amount(QStringLiteral("abc")) << false << QStringLiteral("请选择账本") << false;
        // Empty, zero, negative, non-numeric, NaN and blank amounts all give the same message.
        for (const char *text : {"", "0", "-5", "abc", "NaN", "   "})
            QTest::addRow("invalid amount '%s'", text)
                << amount(QString::fromLatin1(text)) << true << QStringLiteral("请输入大于 0 的有效金额") << false;
        QTest::newRow("above the limit") << amount(QStringLiteral("100000000.01")) << true << QString() << true;
        QTest::newRow("infinity") << amount(QStringLiteral("Infinity")) << true << QString() << true;
        QTest::newRow("custom weekly without a day") << FormSetup([](ScheduledAccountingEditModel &form) {
            form.setAmountText(QStringLiteral("12"));
            form.setRepeatModeIndex(int(ScheduledBillRepeatMode::customWeekly));
            for (int day = 1; day <= 7; ++day)
                form.setWeekdaySelected(day, false);
        }) << true << QStringLiteral("请至少选择一天")
                                                     << false;
        // 08:59 today is already past at the pinned 09:00.
        QTest::newRow("once today, earlier minute") << FormSetup([](ScheduledAccountingEditModel &form) {
            form.setAmountText(QStringLiteral("12"));
            form.setRepeatModeIndex(int(ScheduledBillRepeatMode::once));
            form.setTime(8, 59);
        }) << true << QStringLiteral("请选择一个将来的时间")
                                                    << false;
        QTest::newRow("once yesterday") << FormSetup([](ScheduledAccountingEditModel &form) {
            form.setAmountText(QStringLiteral("12"));
            form.setRepeatModeIndex(int(ScheduledBillRepeatMode::once));
            form.setOnceDate(QStringLiteral("2026-03-01"));
            form.setTime(23, 59);
        }) << true << QStringLiteral("请选择一个将来的时间")
                                        << false;
    }
    // With no book, both hasBooks and canSave are false from the start. In every row, at most one
    // message is sent, Save becomes available again, nothing is stored, and no permission request
    // happens, because validation runs before the permission step.
    void theChecksRunInOrder()
    {
        QFETCH(FormSetup, setup);
        QFETCH(bool, withBook);
        QFETCH(QString, message);
        QFETCH(bool, overLimit);
        if (!withBook)
            AccountingService().deleteAccountBook(m_book);
        auto editor = openEditor();
        QCOMPARE(editor->hasBooks(), withBook);
        QCOMPARE(editor->canSave(), withBook);
        setup(*editor);
        QSignalSpy messages(editor.get(), &ScheduledAccountingEditModel::message);
        QSignalSpy saving(editor.get(), &ScheduledAccountingEditModel::savingChanged);
        QSignalSpy saved(editor.get(), &ScheduledAccountingEditModel::saved);
        editor->save();
        QVERIFY(test::waitForQueuedEvents(3));
        QCOMPARE(messages.count(), message.isEmpty() ? 0 : 1);
        if (!message.isEmpty())
            QCOMPARE(messages.first().first().toString(), message);
        QCOMPARE(editor->amountOverLimit(), overLimit);
        QVERIFY(!editor->saving()); // Save is available again
        QCOMPARE(saved.count(), 0);
        QVERIFY(ScheduledBillRuleDao::getAll().isEmpty());
        QCOMPARE(m_permissions->requests, 0);
    }

    // The chosen minute must come after the minute under way: 09:00 fails even at its first
    // millisecond, while 09:01 passes even at 09:00:59.999.
    void aOneOffTimeMustLieAfterTheCurrentMinute_data()
    {
        QTest::addColumn<qint64>("now");
        QTest::addColumn<int>("minute");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("the minute under way") << at(3, 2, 9) + 30000 << 0 << false;
        QTest::newRow("its first millisecond") << at(3, 2, 9) << 0 << false;
        QTest::newRow("the next minute") << at(3, 2, 9) + 59999 << 1 << true;
    }
    void aOneOffTimeMustLieAfterTheCurrentMinute()
    {
        QFETCH(qint64, now);
        QFETCH(int, minute);
        QFETCH(bool, accepted);
        m_now = now;
        auto editor = openEditor();
        editor->setAmountText(QStringLiteral("30"));
        editor->setRepeatModeIndex(int(ScheduledBillRepeatMode::once));
        editor->setTime(9, minute);
        QSignalSpy saved(editor.get(), &ScheduledAccountingEditModel::saved);
        editor->save();
        if (accepted) {
            QTRY_COMPARE(saved.count(), 1);
            const auto stored = ScheduledBillRuleDao::getAll().first();
            // A one-off rule stores the chosen minute both as its date and as its first due time.
            QCOMPARE(stored.onceAtMs, std::optional<qint64>(at(3, 2, 9, minute)));
            QCOMPARE(stored.nextDueAt, std::optional<qint64>(at(3, 2, 9, minute)));
        } else {
            QVERIFY(test::waitForQueuedEvents(3));
            QCOMPARE(saved.count(), 0);
            QVERIFY(ScheduledBillRuleDao::getAll().isEmpty());
        }
    }

    // At 00:30 on 1 March the picker starts at yesterday, 28 February, and opens on today. Text
    // that is not a date leaves the chosen date unchanged.
    void theDatePickerRunsFromYesterday()
    {
        m_now = at(3, 1, 0, 30); // the first of the month, so yesterday is in February
        auto editor = openEditor();
        const QVariantMap range = editor->datePickerRange();
        QCOMPARE(range.value(QStringLiteral("firstDate")).toString(), QStringLiteral("2026-02-28"));
        QCOMPARE(range.value(QStringLiteral("lastDate")).toString(), QStringLiteral("2036-02-27"));
        QCOMPARE(range.value(QStringLiteral("initialDate")).toString(), QStringLiteral("2026-03-01"));
        editor->setOnceDate(QStringLiteral("not a date"));
        QCOMPARE(editor->onceDateText(), QStringLiteral("2026-03-01"));
        editor->setOnceDate(QStringLiteral("2026-05-20"));
        QCOMPARE(editor->onceDateText(), QStringLiteral("2026-05-20"));
    }

    void masksAreStoredByMode_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<qint64>("stored");
        // Only custom weekly stores the chips: 31 is the default Monday-to-Friday plus 64 for
        // Sunday (day 7) selected below. Single and double rest store their fixed masks, and daily
        // and once store 0.
        QTest::newRow("daily") << int(ScheduledBillRepeatMode::daily) << qint64(0);
        QTest::newRow("single rest") << int(ScheduledBillRepeatMode::singleRestWorkdays) << qint64(63);
        QTest::newRow("double rest") << int(ScheduledBillRepeatMode::doubleRestWorkdays) << qint64(31);
        QTest::newRow("custom weekly") << int(ScheduledBillRepeatMode::customWeekly) << qint64(31 | 64);
        QTest::newRow("once") << int(ScheduledBillRepeatMode::once) << qint64(0);
    }
    void masksAreStoredByMode()
    {
        QFETCH(int, mode);
        QFETCH(qint64, stored);
        auto editor = openEditor();
        editor->setAmountText(QStringLiteral("8.8"));
        editor->setRepeatModeIndex(mode);
        editor->setWeekdaySelected(7, true);
        // The one-off date is tomorrow, so the once row passes the future-time check at the
        // default 08:00.
        editor->setOnceDate(QStringLiteral("2026-03-03"));
        QSignalSpy saved(editor.get(), &ScheduledAccountingEditModel::saved);
        editor->save();
        QTRY_COMPARE(saved.count(), 1);
        QCOMPARE(ScheduledBillRuleDao::getAll().first().weekdaysMask, std::optional<qint64>(stored));
    }

    // " 25.5 " parses after trimming, and a note of blanks only is stored as no note. The first
    // due time is tomorrow at 07:45, since 07:45 today has already passed at 09:00.
    void aNewRuleIsStoredSwitchedOn()
    {
        auto editor = openEditor();
        editor->setAmountText(QStringLiteral(" 25.5 "));
        editor->setNoteText(QStringLiteral("   "));
        editor->setCategoryIndex(2);
        editor->setTime(7, 45);
        QSignalSpy saved(editor.get(), &ScheduledAccountingEditModel::saved);
        QSignalSpy ruleChanges(&ScheduledAccountingEvents::ruleChanges(), &ChangeCounter::valueChanged);
        editor->save();
        // Right after save(), the editor is saving and Save is disabled, which blocks a second
        // store.
        QVERIFY(editor->saving());
        QVERIFY(!editor->canSave());
        QTRY_COMPARE(saved.count(), 1);
        QCOMPARE(ruleChanges.count(), 1);
        const auto rule = ScheduledBillRuleDao::getAll().first();
        QCOMPARE(rule.amount, 25.5);
        QCOMPARE(rule.note, std::nullopt); // blanks only: no note
        QCOMPARE(rule.categoryId, editor->chosenCategory()->id);
        QCOMPARE(rule.accountBookId, m_book);
        QVERIFY(rule.enabled);
        QCOMPARE(rule.createdAt, m_now);
        QCOMPARE(rule.nextDueAt, std::optional<qint64>(at(3, 3, 7, 45)));
        QCOMPARE(rule.onceAtMs, std::nullopt);
    }

    // Editing a disabled rule updates it in place. It stays disabled with no due time, and keeps
    // its creation time and its last generated time.
    void changingADisabledRuleKeepsItOff()
    {
        const auto rule = storedRule([](ScheduledBillRule &r) {
            r.enabled = false;
            r.nextDueAt.reset();
            r.lastGeneratedAt = at(2, 27, 8);
        });
        auto editor = openEditor(rule);
        editor->setAmountText(QStringLiteral("99"));
        QSignalSpy saved(editor.get(), &ScheduledAccountingEditModel::saved);
        editor->save();
        QTRY_COMPARE(saved.count(), 1);
        const auto stored = *ScheduledBillRuleDao::getById(*rule.id);
        QVERIFY(!stored.enabled);
        QCOMPARE(stored.nextDueAt, std::nullopt);
        QCOMPARE(stored.amount, 99.0);
        QCOMPARE(stored.createdAt, rule.createdAt);
        QCOMPARE(stored.lastGeneratedAt, rule.lastGeneratedAt);
        QCOMPARE(ScheduledBillRuleDao::getAll().size(), 1);
    }

    void thePermissionIsExplainedFirst_data()
    {
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<bool>("stored");
        QTest::newRow("continue") << QVariant(true) << true;
        QTest::newRow("cancel") << QVariant(false) << false;
        QTest::newRow("dismissed") << QVariant() << false;
    }
    // With the notification permission denied, Save first asks for an explanation dialog. Only a
    // "continue" answer leads to the desktop request, which the fake grants by default, and then
    // to the store. A second tap while waiting is ignored.
    void thePermissionIsExplainedFirst()
    {
        QFETCH(QVariant, answer);
        QFETCH(bool, stored);
        m_permissions->notification = PermissionStatus::denied;
        auto editor = openEditor();
        editor->setAmountText(QStringLiteral("10"));
        QSignalSpy asked(editor.get(), &ScheduledAccountingEditModel::notificationExplanationRequested);
        QSignalSpy saved(editor.get(), &ScheduledAccountingEditModel::saved);
        QSignalSpy messages(editor.get(), &ScheduledAccountingEditModel::message);
        editor->save();
        QTRY_COMPARE(asked.count(), 1);
        // A second tap while the first save waits does nothing.
        editor->save();
        QCOMPARE(asked.count(), 1);
        editor->answerNotificationExplanation(answer);
        if (stored) {
            QTRY_COMPARE(saved.count(), 1);
            QCOMPARE(m_permissions->requests, 1);
        } else {
            QTRY_VERIFY(!editor->saving());
            QCOMPARE(saved.count(), 0);
            QCOMPARE(m_permissions->requests, 0);
        }
        QCOMPARE(ScheduledBillRuleDao::getAll().size(), stored ? 1 : 0);
        // Nothing stored is never left unexplained.
        QCOMPARE(messages.count(), stored ? 0 : 1);
        if (!stored)
            QCOMPARE(messages.first().first().toString(), QStringLiteral("未保存：没有通知权限，无法按时提醒"));
    }

    // The desktop refuses the request permanently, so nothing is stored, one message explains why,
    // and Save becomes available again.
    void aRefusedPermissionStoresNothing()
    {
        m_permissions->notification = PermissionStatus::denied;
        m_permissions->answer = PermissionStatus::permanentlyDenied;
        auto editor = openEditor();
        editor->setAmountText(QStringLiteral("10"));
        QSignalSpy asked(editor.get(), &ScheduledAccountingEditModel::notificationExplanationRequested);
        QSignalSpy messages(editor.get(), &ScheduledAccountingEditModel::message);
        editor->save();
        QTRY_COMPARE(asked.count(), 1);
        editor->answerNotificationExplanation(true);
        QTRY_VERIFY(!editor->saving());
        QCOMPARE(m_permissions->requests, 1);
        QVERIFY(ScheduledBillRuleDao::getAll().isEmpty());
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.first().first().toString(), QStringLiteral("未保存：没有通知权限，无法按时提醒"));
        QVERIFY(editor->canSave());
    }

    // On a desktop without a notification server nobody can refuse anything: the rule is
    // stored switched on, and the user is told that reminders need a notification service.
    void withoutANotificationServerTheRuleIsStoredAndTheUserTold()
    {
        // The real notification service and LinuxRuntimePermissions replace the fake, and the test
        // notification server is stopped. The scope guard restarts it when the function returns,
        // even after a failed check, so later tests have a server again.
        QCoro::waitFor(NotificationService::instance().init());
        m_permissionService = std::make_unique<AppPermissionService>(std::make_unique<LinuxRuntimePermissions>());
        NotificationPermissionFlow::setPermissionService(m_permissionService.get());
        m_server->stop();
        const auto restartServer = qScopeGuard([this] { m_server->start(); });
        auto editor = openEditor();
        editor->setAmountText(QStringLiteral("10"));
        QSignalSpy asked(editor.get(), &ScheduledAccountingEditModel::notificationExplanationRequested);
        QSignalSpy saved(editor.get(), &ScheduledAccountingEditModel::saved);
        QSignalSpy messages(editor.get(), &ScheduledAccountingEditModel::message);
        editor->save();
        QTRY_COMPARE(asked.count(), 1);
        editor->answerNotificationExplanation(true);
        QTRY_COMPARE(saved.count(), 1);
        const auto rules = ScheduledBillRuleDao::getAll();
        QCOMPARE(rules.size(), 1);
        QVERIFY(rules.first().enabled);
        // The rule is stored switched on with its normal next due time, 3 March 08:00, even though
        // no server could show reminders.
        QCOMPARE(rules.first().nextDueAt, std::optional<qint64>(at(3, 3, 8)));
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.first().first().toString(),
                 QStringLiteral("提醒只会在通知服务运行时显示：当前没有检测到通知服务"));
    }

    // A rule that falls due while the list is shown moves on by itself: a timer waits for the
    // earliest next due time, then the list reloads.
    void theListMovesOnWhenADueTimePasses()
    {
        // Three rules are stored: one due 200 ms from now, one due on 4 March, and a disabled one
        // due even sooner. The refresh time is the earliest due time among enabled rules only.
        const qint64 soon = m_now + 200;
        const auto rule = storedRule([&](ScheduledBillRule &r) { r.nextDueAt = soon; });
        storedRule([&](ScheduledBillRule &r) { r.nextDueAt = at(3, 4, 8); });
        storedRule([&](ScheduledBillRule &r) {
            r.enabled = false;
            r.nextDueAt = m_now + 100;
        });
        auto screen = openList();
        QCOMPARE(screen->dueRefreshAtMs(), std::optional<qint64>(soon));
        const int row = rowOf(*screen->rules(), *rule.id);
        // The due time 200 ms past 09:00 shows as 09:00, since the text has minute precision.
        QCOMPARE(cell(*screen->rules(), row, Role::NextDueRole).toString(), QStringLiteral("下次执行: 03-02 09:00"));
        // Records are cleared so that the count below holds only the pass triggered by the timer.
        m_server->clearRecords();

        // Once the clock reaches the due time, the timer's pass notifies once and moves the rule
        // to 3 March 08:00, which then becomes the earliest refresh time.
        m_now = soon;
        QTRY_COMPARE(cell(*screen->rules(), rowOf(*screen->rules(), *rule.id), Role::NextDueRole).toString(),
                     QStringLiteral("下次执行: 03-03 08:00"));
        QVERIFY(!screen->loading());
        QCOMPARE(m_server->notifyCalls().size(), 1);
        QCOMPARE(screen->dueRefreshAtMs(), std::optional<qint64>(at(3, 3, 8)));
    }

    // Destroying the editor while the explanation dialog is open abandons the save: no request is
    // made, nothing is stored, and no error is reported.
    void leavingWhileTheExplanationIsOpenStoresNothing()
    {
        m_permissions->notification = PermissionStatus::denied;
        auto editor = openEditor();
        editor->setAmountText(QStringLiteral("10"));
        QSignalSpy asked(editor.get(), &ScheduledAccountingEditModel::notificationExplanationRequested);
        editor->save();
        QTRY_COMPARE(asked.count(), 1);
        editor.reset();
        QVERIFY(test::waitForQueuedEvents(3));
        QVERIFY(ScheduledBillRuleDao::getAll().isEmpty());
        QCOMPARE(m_permissions->requests, 0);
        QVERIFY(StartupLog::isEmpty());
    }

    // Dropping the table makes the store fail. The error is reported, Save becomes available
    // again, and the typed amount and note stay in the form.
    void aFailedSaveBringsSaveBackAndKeepsTheForm()
    {
        auto editor = openEditor();
        editor->setAmountText(QStringLiteral("10"));
        editor->setNoteText(QStringLiteral("午饭"));
        m_temp->db().execute(QStringLiteral("DROP TABLE scheduled_bill_rules"));
        QSignalSpy saved(editor.get(), &ScheduledAccountingEditModel::saved);
        editor->save();
        QTRY_VERIFY(!StartupLog::isEmpty()); // the error went to the hook
        QVERIFY(!editor->saving());
        QVERIFY(editor->canSave());
        QCOMPARE(saved.count(), 0);
        QCOMPARE(editor->amountText(), QStringLiteral("10"));
        QCOMPARE(editor->noteText(), QStringLiteral("午饭"));
    }
};

// The test class is declared in this .cpp file, so its moc output is included right after.
QTEST_MAIN(TestScheduledAccounting)
#include "tst_scheduled_accounting.moc"
