#include "app/pages/scheduled_accounting/scheduled_accounting_confirmation_text.h"
#include "app/pages/scheduled_accounting/scheduled_accounting_page_model.h"
#include "core/clock.h"
#include "core/error_reporting.h"
#include "database/dao/scheduled_bill_rule_dao.h"
#include "domain/accounting/accounting_service.h"
#include "infrastructure/scheduled/change_counters.h"
#include "support/temp_database.h"
#include "support/test_notification_server.h"
#include "ui/l10n/language_controller.h"
#include "ui/l10n/text_catalogue.h"

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace tarnu;
using tarnu::test::TestNotificationServer;

Q_DECLARE_METATYPE(tarnu::AppLanguage)

namespace {

// Local time of 2026 in the pinned zone (Asia/Shanghai).
qint64 at(int month, int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2026, month, day), QTime(hour, minute), Qt::LocalTime).toMSecsSinceEpoch();
}

// Monday 2 March 2026, 09:00.
const qint64 monday0900 = at(3, 2, 9);

LanguageService memoryLanguage()
{
    return LanguageService({[] { return std::optional<QString>(); }, [](const QString &) {}});
}

using Role = ScheduledRuleListModel::Role;

QVariant cell(const ScheduledRuleListModel &model, int row, Role role)
{
    return model.data(model.index(row), role);
}

} // namespace

class TestScheduledAccounting : public QObject
{
    Q_OBJECT

    test::PrivateSessionBus m_bus;
    std::unique_ptr<TestNotificationServer> m_server;
    LanguageController m_language{memoryLanguage()};
    std::unique_ptr<TextCatalogue> m_catalogue;
    qint64 m_now = monday0900;
    std::unique_ptr<ScopedClock> m_clock;
    std::unique_ptr<test::TempDatabase> m_temp;
    qint64 m_book = 0;

    // A daily 08:00 expense in 日常 / 餐饮美食, stored as given.
    ScheduledBillRule storedRule(std::function<void(ScheduledBillRule &)> change = {})
    {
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

    std::unique_ptr<ScheduledAccountingPageModel> openList()
    {
        auto screen = std::make_unique<ScheduledAccountingPageModel>();
        if (!QTest::qWaitFor([&] { return !screen->loading(); }, 5000))
            qWarning("the list did not load");
        return screen;
    }

    int rowOf(const ScheduledRuleListModel &model, qint64 id)
    {
        for (int row = 0; row < model.rowCount(); ++row) {
            if (cell(model, row, Role::RuleIdRole).toLongLong() == id)
                return row;
        }
        return -1;
    }

private slots:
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
    void init()
    {
        m_now = monday0900;
        m_clock = std::make_unique<ScopedClock>([this] { return m_now; });
        m_temp = std::make_unique<test::TempDatabase>();
        m_language.setLanguage(AppLanguage::simplifiedChinese);
        m_server->clearRecords();
        StartupLog::clear();
        m_book = AccountingService().createAccountBook(QStringLiteral("日常")).id;
    }
    void cleanup()
    {
        m_temp.reset();
        m_clock.reset();
    }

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

    void openingAnnouncesWhatHasFallenDue()
    {
        const auto due = storedRule([&](ScheduledBillRule &rule) { rule.nextDueAt = at(3, 2, 8); });
        auto screen = openList();
        QTRY_COMPARE(m_server->notifyCalls().size(), 1);
        QCOMPARE(m_server->notifyCalls().first().summary, QStringLiteral("定时记账待确认"));
        QVERIFY(m_server->notifyCalls().first().body.contains(QStringLiteral("日常")));
        // The list shows the due time the pass moved on to.
        const int row = rowOf(*screen->rules(), *due.id);
        QCOMPARE(cell(*screen->rules(), row, Role::NextDueRole).toString(), QStringLiteral("下次记账: 03-03 08:00"));
    }

    void emptyList()
    {
        auto screen = openList();
        QVERIFY(!screen->loading());
        QCOMPARE(screen->rules()->rowCount(), 0);
    }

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
        const qint64 goneBook = accounting.createAccountBook(QStringLiteral("旧账本")).id;
        const auto orphan = storedRule([&](ScheduledBillRule &rule) { rule.accountBookId = goneBook; });
        accounting.deleteAccountBook(goneBook);

        auto screen = openList();
        ScheduledRuleListModel &model = *screen->rules();
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), 5);

        const int foodRow = rowOf(model, *food.id);
        QCOMPARE(cell(model, foodRow, Role::TitleRole).toString(), QStringLiteral("餐饮美食 · 1.23万"));
        QCOMPARE(cell(model, foodRow, Role::DetailRole).toString(), QStringLiteral("日常 · 每天"));
        QCOMPARE(cell(model, foodRow, Role::NextDueRole).toString(), QStringLiteral("下次记账: 03-07 08:05"));
        QCOMPARE(cell(model, foodRow, Role::RowKeyRole).toString(), QStringLiteral("scheduled_rule_%1").arg(*food.id));
        QVERIFY(cell(model, foodRow, Role::IsExpenseRole).toBool());

        const int salaryRow = rowOf(model, *salary.id);
        QCOMPARE(cell(model, salaryRow, Role::TitleRole).toString(), QStringLiteral("收入 · 1.00亿"));
        QCOMPARE(cell(model, salaryRow, Role::DetailRole).toString(), QStringLiteral("日常 · 工作日（双休）"));
        QVERIFY(!cell(model, salaryRow, Role::IsExpenseRole).toBool());

        const int offRow = rowOf(model, *off.id);
        QVERIFY(!cell(model, offRow, Role::EnabledRole).toBool());
        QCOMPARE(cell(model, offRow, Role::NextDueRole).toString(), QStringLiteral("下次记账: 已停用"));

        // Switched on, but without a weekday it never falls due.
        const int noDaysRow = rowOf(model, *noDays.id);
        QVERIFY(cell(model, noDaysRow, Role::EnabledRole).toBool());
        QVERIFY(!cell(model, noDaysRow, Role::HasNextDueRole).toBool());
        QCOMPARE(cell(model, noDaysRow, Role::NextDueRole).toString(), QStringLiteral("下次记账: 已停用"));

        // The pass switched off the rule whose book is gone.
        const int orphanRow = rowOf(model, *orphan.id);
        QVERIFY(!cell(model, orphanRow, Role::EnabledRole).toBool());
        QCOMPARE(cell(model, orphanRow, Role::DetailRole).toString(), QStringLiteral(" · 每天"));
        QCOMPARE(cell(model, orphanRow, Role::NextDueRole).toString(), QStringLiteral("下次记账: 已停用"));

        // Enabled rules before the others.
        for (int row = 0; row < model.rowCount(); ++row)
            QCOMPARE(cell(model, row, Role::EnabledRole).toBool(), row < 3);

        // The editor gets the row's rule as stored.
        const auto rule = model.ruleAt(foodRow).value<ScheduledBillRule>();
        QCOMPARE(rule.amount, 12345.6);
        QVERIFY(!model.ruleAt(model.rowCount()).isValid());

        // The texts follow the language.
        m_language.setLanguage(AppLanguage::english);
        QCOMPARE(cell(model, foodRow, Role::TitleRole).toString(), QStringLiteral("Food & dining · 1.23万"));
        QVERIFY(cell(model, offRow, Role::NextDueRole).toString().endsWith(QStringLiteral(": Off")));
    }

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
        QCOMPARE(ruleChanges.count(), 1);
        // 09:00 is past today's 08:00: the next day's.
        QCOMPARE(ScheduledBillRuleDao::getById(*rule.id)->nextDueAt, at(3, 3, 8));
        QCOMPARE(cell(model, rowOf(model, *rule.id), Role::NextDueRole).toString(),
                 QStringLiteral("下次记账: 03-03 08:00"));
        QVERIFY(cell(model, rowOf(model, *rule.id), Role::EnabledRole).toBool());
        // Switched on last, it is the most recently changed one.
        QCOMPARE(rowOf(model, *rule.id), 0);

        // Off again: below every enabled rule, without a due time.
        m_now += 60000;
        screen->toggleRule(*rule.id, false);
        QTRY_COMPARE(loading.count(), 4);
        QCOMPARE(rowOf(model, *rule.id), 1);
        QCOMPARE(rowOf(model, *other.id), 0);
        QVERIFY(!ScheduledBillRuleDao::getById(*rule.id)->nextDueAt);
        QCOMPARE(cell(model, 1, Role::NextDueRole).toString(), QStringLiteral("下次记账: 已停用"));
    }

    void deleteAsksFirst_data()
    {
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
        screen->deleteRule(*rule.id);
        QCOMPARE(asked.count(), 1);
        QVERIFY(ScheduledBillRuleDao::getById(*rule.id)); // nothing before the answer
        screen->answerDeleteConfirmation(answer);
        if (deleted) {
            QTRY_COMPARE(loading.count(), 2);
            QCOMPARE(screen->rules()->rowCount(), 1);
            QCOMPARE(rowOf(*screen->rules(), *kept.id), 0);
        } else {
            QTest::qWait(50);
            QCOMPARE(loading.count(), 0);
            QCOMPARE(screen->rules()->rowCount(), 2);
        }
        QCOMPARE(ScheduledBillRuleDao::getById(*rule.id).has_value(), !deleted);
    }

    void leavingDuringTheDeleteDialogDeletesNothing()
    {
        const auto rule = storedRule();
        auto screen = openList();
        screen->deleteRule(*rule.id);
        screen.reset();
        QTest::qWait(50);
        QVERIFY(ScheduledBillRuleDao::getById(*rule.id));
        QVERIFY(StartupLog::isEmpty());
    }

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
};

QTEST_MAIN(TestScheduledAccounting)
#include "tst_scheduled_accounting.moc"
