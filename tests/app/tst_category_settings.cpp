/*
 * Tests the category settings screen and its two follow-up pages, migrate and target select, over
 * a temporary database with two account books and a clock fixed at now. The settings model loads
 * categories asynchronously, so openSettings waits for loading to end. Reordering stores an order
 * preference, while adding and deleting go through AccountingService and bump
 * AccountingEvents::changes. Deleting runs a request sequence: a confirmation when the category
 * has no bills, otherwise a warning offering to delete the bills or migrate them first. The
 * migrate page groups a category's bills by day and tracks ticked ids; the target page moves
 * ticked bills, deletes the rest and the category in one step.
 */
#include "app/pages/category_settings/accounting_category_migrate_model.h"
#include "app/pages/category_settings/accounting_category_select_target_model.h"
#include "app/pages/category_settings/accounting_category_settings_model.h"
#include "core/clock.h"
#include "core/error_reporting.h"
#include "database/dao/accounting_dao.h"
#include "database/dao/preferences_dao.h"
#include "domain/accounting/accounting_service.h"
#include "domain/accounting/built_in_categories.h"
#include "infrastructure/async/read_thread.h"
#include "infrastructure/scheduled/change_counters.h"
#include "support/event_loop_marker.h"
#include "support/temp_database.h"
#include "ui/l10n/language_controller.h"
#include "ui/l10n/text_catalogue.h"

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace tarnu;

namespace {

// Builds a timestamp in the machine's local time, so a bill at 23:59 and one at 00:01 fall on
// different local days wherever the tests run.
qint64 at(int year, int month, int day, int hour, int minute = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::LocalTime).toMSecsSinceEpoch();
}

// Thursday 5 March 2026, 10:00.
const qint64 now = at(2026, 3, 5, 10);

// Built from a callback that reports no stored value and one that discards what it is given, so
// the chosen language lives only in memory.
LanguageService memoryLanguage()
{
    return LanguageService({[] { return std::optional<QString>(); }, [](const QString &) {}});
}

// The ids in the order the list shows them.
QList<qint64> idsOf(const CategoryListModel &model)
{
    QList<qint64> ids;
    for (const auto &category : model.categories())
        ids.append(category.id);
    return ids;
}

// Polls up to 3 seconds for the first load to end; a timeout only warns, so the test continues and
// fails on its own checks.
std::unique_ptr<AccountingCategorySettingsModel> openSettings()
{
    auto screen = std::make_unique<AccountingCategorySettingsModel>();
    if (!QTest::qWaitFor([&] { return !screen->loading(); }, 3000))
        qWarning("the categories did not load");
    return screen;
}

// A bill of the category booked at `when`.
qint64 bill(qint64 book, const BillCategory &category, double amount, qint64 when)
{
    // Creates the bill through the DAO, then overwrites created_at with a direct update, which is
    // what places the bill at a chosen time.
    const qint64 id =
        AccountingDao()
            .createBillRecord(book, category.id, category.name, category.icon, amount, category.isExpense, {})
            .id;
    DatabaseHelper::database().update(QStringLiteral("bill_records"), {{QStringLiteral("created_at"), when}},
                                      QStringLiteral("id = ?"), {id});
    return id;
}

// Used after deletions too, since the tests read the isDeleted flag of deleted bills.
std::optional<BillRecord> billById(qint64 id)
{
    return AccountingDao().getBillRecordAny(id);
}

// rows.first() assumes the row is still there: a deleted category keeps its row with is_deleted
// set to 1.
bool categoryDeleted(qint64 id)
{
    const auto rows = DatabaseHelper::database().query(
        QStringLiteral("bill_categories"), {.where = QStringLiteral("id = ?"), .whereArgs = {id}, .limit = 1});
    return rows.first().value(QStringLiteral("is_deleted")).toInt() == 1;
}

} // namespace

// Every test starts from a fresh database holding two new account books, under a clock fixed at
// now.
class TestCategorySettings : public QObject
{
    Q_OBJECT

    LanguageController m_language{memoryLanguage()};
    // Lives for the whole run and is installed as the global catalogue that resolves the texts
    // compared below.
    std::unique_ptr<TextCatalogue> m_catalogue;
    // Per-test clock and database, created in init and destroyed in cleanup, database first.
    std::unique_ptr<ScopedClock> m_clock;
    std::unique_ptr<test::TempDatabase> m_temp;
    // Ids of the two books init creates, used as the books of test bills.
    qint64 m_home = 0;
    qint64 m_travel = 0;

private slots:
    void initTestCase()
    {
        m_catalogue = std::make_unique<TextCatalogue>(&m_language);
        // Installed before any test so models can resolve their texts.
        TextCatalogue::setInstance(m_catalogue.get());
    }
    void cleanupTestCase()
    {
        // Cleared before the catalogue is destroyed so the global instance never points at a
        // deleted object.
        TextCatalogue::setInstance(nullptr);
        m_catalogue.reset();
    }
    void init()
    {
        // The clock comes before the database so anything stamped during setup uses now.
        m_clock = std::make_unique<ScopedClock>(now);
        m_temp = std::make_unique<test::TempDatabase>();
        // Cleared so the failure checks of each test see only their own entries.
        StartupLog::clear();
        AccountingService accounting;
        m_home = accounting.createAccountBook(QStringLiteral("家庭")).id;
        m_travel = accounting.createAccountBook(QStringLiteral("旅行")).id;
    }
    void cleanup()
    {
        m_temp.reset();
        m_clock.reset();
    }

    void bothKindsListTheirCategories()
    {
        AccountingService accounting;
        const auto coffee = accounting.createCategory(true, QStringLiteral("咖啡"));
        const auto settingsNamed = accounting.createCategory(true, QStringLiteral("设置"));
        const auto bonus = accounting.createCategory(false, QStringLiteral("奖金"));
        auto screen = openSettings();
        CategoryListModel &model = *screen->categories();
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(screen->isExpense());
        QVERIFY(!screen->changed());
        // The expense list opens with the first built-in category.
        QCOMPARE(model.categories().first().name, QStringLiteral("餐饮美食"));
        QVERIFY(idsOf(model).contains(coffee.id));
        QVERIFY(!idsOf(model).contains(bonus.id));
        QVERIFY(!idsOf(model).contains(-99)); // the built-in "设置"
        // Maps an id to its current row index.
        const auto row = [&](qint64 id) { return model.index(model.indexOfId(id)); };
        // Built-in -1 can be dragged but not deleted.
        QVERIFY(!model.data(row(-1), CategoryListModel::DeletableRole).toBool());
        QVERIFY(model.data(row(-1), CategoryListModel::DraggableRole).toBool());
        QCOMPARE(model.data(row(-1), CategoryListModel::IconRole).toString(), QStringLiteral("restaurant"));
        QVERIFY(model.data(row(coffee.id), CategoryListModel::DeletableRole).toBool());
        // The row key is built from the category id.
        QCOMPARE(model.data(row(coffee.id), CategoryListModel::RowKeyRole).toString(),
                 QStringLiteral("category_%1").arg(coffee.id));
        // A user category named "设置" cannot be dragged but can be deleted.
        QVERIFY(!model.data(row(settingsNamed.id), CategoryListModel::DraggableRole).toBool());
        QVERIFY(model.data(row(settingsNamed.id), CategoryListModel::DeletableRole).toBool());

        // Switching to income swaps the list but saves nothing, so changed stays false.
        screen->showKind(false);
        QVERIFY(!screen->isExpense());
        QCOMPARE(model.categories().first().name, QStringLiteral("收入"));
        QVERIFY(idsOf(model).contains(bonus.id));
        QVERIFY(!idsOf(model).contains(coffee.id));
        QVERIFY(!screen->changed());

        // Names follow the language as it changes; Chinese is restored so later tests compare
        // Chinese texts.
        m_language.setLanguage(AppLanguage::english);
        QCOMPARE(model.data(model.index(0), CategoryListModel::NameRole).toString(), QStringLiteral("Income"));
        m_language.setLanguage(AppLanguage::simplifiedChinese);
    }

    // gap counts the slots between rows, 0 above the first: row 0 dropped at gap 3 lands after the
    // third row, giving −2, −3, −1. Gaps 1 and 2 border row 1 itself, so nothing moves.
    void reorder_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("gap");
        QTest::addColumn<QList<qint64>>("firstThree");
        QTest::addColumn<bool>("moved");
        QTest::newRow("first below the third") << 0 << 3 << QList<qint64>{-2, -3, -1} << true;
        QTest::newRow("third above the first") << 2 << 0 << QList<qint64>{-3, -1, -2} << true;
        QTest::newRow("in place, gap above") << 1 << 1 << QList<qint64>{-1, -2, -3} << false;
        QTest::newRow("in place, gap below") << 1 << 2 << QList<qint64>{-1, -2, -3} << false;
    }
    void reorder()
    {
        QFETCH(int, from);
        QFETCH(int, gap);
        QFETCH(QList<qint64>, firstThree);
        QFETCH(bool, moved);
        AccountingService accounting;
        // Stores the income order reversed and keeps the stored value, to check that reordering
        // expenses leaves it alone.
        const QList<BillCategory> income = accounting.getAllCategories(false);
        std::vector<BillCategory> reversed(income.crbegin(), income.crend());
        accounting.saveCategoryOrder(false, QList<BillCategory>(reversed.begin(), reversed.end()));
        const auto incomeOrder = PreferencesDao::getString(AccountingService::incomeOrderKey);

        auto screen = openSettings();
        CategoryListModel &model = *screen->categories();
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);
        QSignalSpy events(&AccountingEvents::changes(), &ChangeCounter::valueChanged);
        screen->moveCategory(from, gap);
        // rowsMoved fires only when the position really changes.
        QCOMPARE(moves.count(), moved ? 1 : 0);
        QCOMPARE(idsOf(model).mid(0, 3), firstThree);
        QVERIFY(screen->changed());
        // Reordering sets changed but emits no accounting change event.
        QCOMPARE(events.count(), 0);
        // The order is stored: a new screen shows it; the other kind's order is untouched.
        QCOMPARE(idsOf(*openSettings()->categories()), idsOf(model));
        QVERIFY(PreferencesDao::getString(AccountingService::expenseOrderKey).has_value());
        QCOMPARE(PreferencesDao::getString(AccountingService::incomeOrderKey), incomeOrder);
    }

    void aFailedOrderSaveShowsWhatIsStored()
    {
        auto screen = openSettings();
        const QList<qint64> before = idsOf(*screen->categories());
        // The trigger aborts every insert into preferences, so saving the order fails.
        m_temp->db().execute(QStringLiteral("CREATE TRIGGER refuse_pref BEFORE INSERT ON preferences "
                                            "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        screen->moveCategory(0, 3);
        // After the failed save the list shows the stored order, not the attempted one.
        QCOMPARE(idsOf(*screen->categories()), before);
        QVERIFY(!StartupLog::isEmpty());
        // changed is still set after the failed save.
        QVERIFY(screen->changed());
    }

    void aFailedLoadKeepsTheSpinnerAndReportsIt()
    {
        auto screen = openSettings();
        // Without the table, loading the income list fails: the spinner stays and the failure is
        // logged.
        m_temp->db().execute(QStringLiteral("DROP TABLE bill_categories"));
        screen->showKind(false);
        QVERIFY(screen->loading());
        QVERIFY(!StartupLog::isEmpty());
        screen->addCategory(QStringLiteral("咖啡")); // fails the same way, through the hook
        // The failed add leaves changed false.
        QVERIFY(!screen->changed());
    }

    void addingACategory()
    {
        auto screen = openSettings();
        QSignalSpy events(&AccountingEvents::changes(), &ChangeCounter::valueChanged);
        // A blank name adds nothing: no event, no change.
        screen->addCategory(QStringLiteral("   "));
        QCOMPARE(events.count(), 0);
        QVERIFY(!screen->changed());
        // The name is trimmed and the category appended at the end.
        screen->addCategory(QStringLiteral(" 咖啡 "));
        QCOMPARE(events.count(), 1);
        QVERIFY(screen->changed());
        const BillCategory added = screen->categories()->categories().last();
        QCOMPARE(added.name, QStringLiteral("咖啡"));
        // User categories get ids of 0 and up; the built-ins in this file use negative ids.
        QVERIFY(added.id >= 0);
        // Names are not compared.
        screen->addCategory(QStringLiteral("咖啡"));
        QCOMPARE(screen->categories()->categories().last().name, QStringLiteral("咖啡"));
        QCOMPARE(events.count(), 2);
    }

    // answer is the reply to the confirmation: only true deletes, false and a null QVariant for a
    // dismissed question keep the category.
    void deletingACategoryWithoutBills_data()
    {
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("delete anyway") << QVariant(true) << true;
        QTest::newRow("cancel") << QVariant(false) << false;
        QTest::newRow("dismissed") << QVariant() << false;
    }
    void deletingACategoryWithoutBills()
    {
        QFETCH(QVariant, answer);
        QFETCH(bool, deleted);
        const auto coffee = AccountingService().createCategory(true, QStringLiteral("咖啡"));
        auto screen = openSettings();
        QSignalSpy asked(screen.get(), &AccountingCategorySettingsModel::confirmationRequested);
        QSignalSpy warned(screen.get(), &AccountingCategorySettingsModel::warningRequested);
        QSignalSpy events(&AccountingEvents::changes(), &ChangeCounter::valueChanged);
        screen->deleteCategory(-1); // built-in: nothing
        // With no bills a confirmation is asked, not a warning; it arrives asynchronously, hence
        // the polling.
        screen->deleteCategory(coffee.id);
        QTRY_COMPARE(asked.count(), 1);
        QCOMPARE(warned.count(), 0);
        QCOMPARE(screen->questionTitle(), QStringLiteral("删除分类"));
        QCOMPARE(screen->questionMessage(), QStringLiteral("确定删除分类「咖啡」吗？删除后可在回收箱恢复。"));
        screen->answerConfirmation(answer);
        QTRY_COMPARE(screen->changed(), deleted);
        // Lets queued work run so a late deletion would show before the checks below.
        QVERIFY(test::waitForQueuedEvents(3));
        QCOMPARE(categoryDeleted(coffee.id), deleted);
        QCOMPARE(events.count(), deleted ? 1 : 0);
        QCOMPARE(screen->changed(), deleted);
        // indexOfId is negative once the category has left the list.
        QCOMPARE(screen->categories()->indexOfId(coffee.id) < 0, deleted);
    }

    // An empty choice stands for a cancelled sheet: no confirmation is asked at all.
    void deletingACategoryWithItsBills_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QVariant>("confirm");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("delete the bills") << QStringLiteral("delete") << QVariant(true) << true;
        QTest::newRow("delete, then cancel") << QStringLiteral("delete") << QVariant(false) << false;
        QTest::newRow("sheet cancelled") << QString() << QVariant() << false;
    }
    void deletingACategoryWithItsBills()
    {
        QFETCH(QString, choice);
        QFETCH(QVariant, confirm);
        QFETCH(bool, deleted);
        const auto coffee = AccountingService().createCategory(true, QStringLiteral("咖啡"));
        // Three bills across both books, all counted in the warning.
        const QList<qint64> bills{bill(m_home, coffee, 12, now - 1000), bill(m_travel, coffee, 30, now - 2000),
                                  bill(m_home, coffee, 8, now - 3000)};
        auto screen = openSettings();
        QSignalSpy asked(screen.get(), &AccountingCategorySettingsModel::confirmationRequested);
        QSignalSpy warned(screen.get(), &AccountingCategorySettingsModel::warningRequested);
        QSignalSpy migrate(screen.get(), &AccountingCategorySettingsModel::migrateRequested);
        QSignalSpy events(&AccountingEvents::changes(), &ChangeCounter::valueChanged);
        screen->deleteCategory(coffee.id);
        QTRY_COMPARE(warned.count(), 1);
        QCOMPARE(screen->warningName(), QStringLiteral("咖啡"));
        // The count covers both books.
        QCOMPARE(screen->warningCount(), 3);
        screen->answerWarning(choice);
        if (choice == QLatin1String("delete")) {
            QTRY_COMPARE(asked.count(), 1);
            QCOMPARE(screen->questionTitle(), QStringLiteral("删除分类及其账单"));
            QCOMPARE(screen->questionMessage(),
                     QStringLiteral("分类「咖啡」下还有 3 笔账单，将与分类一起删除。删除后可在回收箱恢复。"));
            screen->answerConfirmation(confirm);
        }
        QTRY_COMPARE(screen->changed(), deleted);
        QVERIFY(test::waitForQueuedEvents(3));
        // Deleting with the bills never asks to migrate.
        QCOMPARE(migrate.count(), 0);
        QCOMPARE(categoryDeleted(coffee.id), deleted);
        for (const qint64 id : bills)
            QCOMPARE(billById(id)->isDeleted, deleted);
        QCOMPARE(events.count(), deleted ? 1 : 0);
        QCOMPARE(screen->changed(), deleted);
    }

    // The bills and their category go in one step: a category that cannot be deleted
    // keeps its bills, and the failure is reported.
    void aFailedDeleteWithBillsKeepsTheBills()
    {
        const auto coffee = AccountingService().createCategory(true, QStringLiteral("咖啡"));
        const QList<qint64> bills{bill(m_home, coffee, 12, now - 1000), bill(m_travel, coffee, 30, now - 2000)};
        // The trigger aborts every update on bill_categories, so the category's deletion fails.
        m_temp->db().execute(QStringLiteral("CREATE TRIGGER refuse_delete BEFORE UPDATE ON bill_categories "
                                            "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        auto screen = openSettings();
        QSignalSpy asked(screen.get(), &AccountingCategorySettingsModel::confirmationRequested);
        QSignalSpy warned(screen.get(), &AccountingCategorySettingsModel::warningRequested);
        QSignalSpy events(&AccountingEvents::changes(), &ChangeCounter::valueChanged);
        screen->deleteCategory(coffee.id);
        QTRY_COMPARE(warned.count(), 1);
        screen->answerWarning(QStringLiteral("delete"));
        QTRY_COMPARE(asked.count(), 1);
        screen->answerConfirmation(true);
        // The failure is logged, carrying the trigger's message.
        QTRY_VERIFY(!StartupLog::isEmpty());
        QVERIFY(StartupLog::text().contains(QStringLiteral("refused")));
        QVERIFY(!categoryDeleted(coffee.id));
        // No bill was deleted either, though the bills' deletion comes with the category's in the
        // same step.
        for (const qint64 id : bills)
            QVERIFY(!billById(id)->isDeleted);
        QCOMPARE(events.count(), 0);
        QVERIFY(!screen->changed());
    }

    void movingTheBillsFirst()
    {
        const auto coffee = AccountingService().createCategory(true, QStringLiteral("咖啡"));
        bill(m_home, coffee, 12, now - 1000);
        auto screen = openSettings();
        QSignalSpy warned(screen.get(), &AccountingCategorySettingsModel::warningRequested);
        QSignalSpy migrate(screen.get(), &AccountingCategorySettingsModel::migrateRequested);
        QSignalSpy events(&AccountingEvents::changes(), &ChangeCounter::valueChanged);
        screen->deleteCategory(coffee.id);
        QTRY_COMPARE(warned.count(), 1);
        // Choosing migrate asks for the migrate page with the category.
        screen->answerWarning(QStringLiteral("migrate"));
        QTRY_COMPARE(migrate.count(), 1);
        QCOMPARE(migrate.first().first().value<BillCategory>().id, coffee.id);
        // Going back from the migration changes nothing.
        screen->migrationFinished(QVariant());
        // Null and false both count as going back; only true below counts as done, with one change
        // event.
        screen->migrationFinished(false);
        QCOMPARE(events.count(), 0);
        QVERIFY(!screen->changed());
        screen->migrationFinished(true);
        QCOMPARE(events.count(), 1);
        QVERIFY(screen->changed());
    }

    void leavingDuringTheConfirmationDeletesNothing()
    {
        const auto coffee = AccountingService().createCategory(true, QStringLiteral("咖啡"));
        auto screen = openSettings();
        QSignalSpy asked(screen.get(), &AccountingCategorySettingsModel::confirmationRequested);
        screen->deleteCategory(coffee.id);
        QTRY_COMPARE(asked.count(), 1);
        // Destroys the screen while the confirmation is still open.
        screen.reset();
        // Waits for background reads so any late work finishes before the checks.
        readThreadPool().waitForDone();
        QVERIFY(test::waitForQueuedEvents(3));
        QVERIFY(!categoryDeleted(coffee.id));
        // Leaving logs no error either.
        QVERIFY(StartupLog::isEmpty());
    }

    // The migrate page

    void dayLabels_data()
    {
        // Today and yesterday relative to now get words; older days show month.day, even years
        // back.
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QString>("label");
        QTest::newRow("today") << QDate(2026, 3, 5) << QStringLiteral("今天");
        QTest::newRow("yesterday") << QDate(2026, 3, 4) << QStringLiteral("昨天");
        QTest::newRow("earlier") << QDate(2026, 3, 3) << QStringLiteral("03.03");
        QTest::newRow("new year's eve") << QDate(2019, 12, 31) << QStringLiteral("12.31");
    }
    void dayLabels()
    {
        QFETCH(QDate, day);
        QFETCH(QString, label);
        QCOMPARE(AccountingCategoryMigrateModel::formatDayLabel(day, now), label);
        // Yesterday of the first of a month is the last day of the month before.
        QCOMPARE(AccountingCategoryMigrateModel::formatDayLabel(QDate(2026, 2, 28), at(2026, 3, 1, 0, 5)),
                 QStringLiteral("昨天"));
    }

    void theMigratePageGroupsByDayAndTicks()
    {
        AccountingService accounting;
        const auto coffee = accounting.createCategory(true, QStringLiteral("咖啡"));
        // Two minutes apart but on adjacent days, so in two day groups.
        const qint64 late = bill(m_home, coffee, 10, at(2026, 3, 3, 23, 59));
        const qint64 early = bill(m_travel, coffee, 20, at(2026, 3, 4, 0, 1));
        const qint64 todayA = bill(m_home, coffee, 12345, at(2026, 3, 5, 8));
        const qint64 todayB = bill(m_home, coffee, 5, at(2026, 3, 5, 9));
        const qint64 old = bill(m_home, coffee, 1, at(2019, 12, 31, 12));
        // A bill in another category, which the page leaves out.
        bill(m_home, BuiltInCategories::byId(-1).value(), 99, at(2026, 3, 5, 9)); // another category
        const qint64 gone = bill(m_home, coffee, 7, at(2026, 3, 5, 9));
        // A deleted bill, also left out.
        AccountingDao().deleteBillRecord(gone, m_home);

        AccountingCategoryMigrateModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setCategory(QVariant::fromValue(coffee));
        QTRY_VERIFY(!model.loading());
        // Five rows: the five live bills of the category.
        QCOMPARE(model.rowCount(), 5);
        QList<qint64> order;
        QStringList days;
        for (int row = 0; row < model.rowCount(); ++row) {
            order.append(model.data(model.index(row), AccountingCategoryMigrateModel::BillIdRole).toLongLong());
            days.append(model.data(model.index(row), AccountingCategoryMigrateModel::DayRole).toString());
        }
        // Newest first within and across days, so the 9:00 bill precedes the 8:00 one.
        QCOMPARE(order, (QList<qint64>{todayB, todayA, early, late, old}));
        QCOMPARE(days, (QStringList{"2026-03-05", "2026-03-05", "2026-03-04", "2026-03-03", "2019-12-31"}));
        QCOMPARE(model.dayLabel(QStringLiteral("2026-03-05")), QStringLiteral("今天"));
        // The day's two rows are 12345 and 5, summing to 12350.
        QCOMPARE(model.dayExpenseText(QStringLiteral("2026-03-05")), QStringLiteral("支出 ¥1.24万"));
        // No income that day gives an empty text.
        QCOMPARE(model.dayIncomeText(QStringLiteral("2026-03-05")), QString());
        // Row 1 is the 12345 bill; an expense is shown with a minus sign.
        QCOMPARE(model.data(model.index(1), AccountingCategoryMigrateModel::AmountTextRole).toString(),
                 QStringLiteral("-1.23万"));

        QVERIFY(!model.allSelected());
        model.toggle(old);
        model.toggle(todayA);
        model.toggle(early);
        QCOMPARE(model.selectedCount(), 3);
        QList<qint64> ascending{old, todayA, early};
        std::sort(ascending.begin(), ascending.end());
        // The selection comes back sorted by id, whatever the tick order.
        QCOMPARE(model.sortedSelection(), ascending);
        QCOMPARE(model.selectedIds(), (QVariantList{ascending[0], ascending[1], ascending[2]}));
        // Row 1 is a ticked bill.
        QVERIFY(model.data(model.index(1), AccountingCategoryMigrateModel::SelectedRole).toBool());
        // Toggling a ticked bill unticks it.
        model.toggle(early);
        QCOMPARE(model.selectedCount(), 2);
        // Some ticked: select all ticks all; again unticks all.
        model.setAllSelected(!model.allSelected());
        QVERIFY(model.allSelected());
        QCOMPARE(model.selectedCount(), 5);
        model.setAllSelected(!model.allSelected());
        QCOMPARE(model.selectedCount(), 0);
    }

    // The target page

    void candidatesAreTheOtherCategoriesOfTheKind()
    {
        AccountingService accounting;
        const auto coffee = accounting.createCategory(true, QStringLiteral("咖啡"));
        const auto tea = accounting.createCategory(true, QStringLiteral("茶"));
        accounting.createCategory(true, QStringLiteral("设置"));
        accounting.createCategory(false, QStringLiteral("奖金"));
        AccountingCategorySelectTargetModel model;
        // Takes the category and the ticked bill ids, then loads the candidates asynchronously.
        model.setArguments(coffee, {});
        QTRY_VERIFY(!model.loading());
        const QList<qint64> ids = idsOf(*model.candidates());
        QVERIFY(!ids.contains(coffee.id));
        QVERIFY(ids.contains(tea.id));
        QCOMPARE(ids.size(), 27); // the 26 built-in expense categories and 茶
        for (const auto &category : model.candidates()->categories()) {
            QVERIFY(category.isExpense);
            // No candidate carries that name, the user-made one included.
            QVERIFY(category.name != QStringLiteral("设置"));
        }
    }

    void migrating_data()
    {
        // Indexes into the three bills, picking which are ticked.
        QTest::addColumn<QList<int>>("ticked");
        QTest::newRow("one of three") << QList<int>{1};
        QTest::newRow("all three") << QList<int>{0, 1, 2};
    }
    void migrating()
    {
        QFETCH(QList<int>, ticked);
        AccountingService accounting;
        const auto coffee = accounting.createCategory(true, QStringLiteral("咖啡"));
        const QList<qint64> bills{bill(m_home, coffee, 12, now - 1000), bill(m_travel, coffee, 30, now - 2000),
                                  bill(m_travel, coffee, 8, now - 3000)};
        QList<qint64> selected;
        for (const int index : ticked)
            selected.append(bills.at(index));
        AccountingCategorySelectTargetModel model;
        model.setArguments(coffee, selected);
        QTRY_VERIFY(!model.loading());
        // Built-in -2 is the target.
        const int target = model.candidates()->indexOfId(-2);
        QSignalSpy migrated(&model, &AccountingCategorySelectTargetModel::migrated);
        // beginMigration returns true and sets migrating; a second call while migrating returns
        // false.
        QVERIFY(model.beginMigration(target));
        QVERIFY(model.migrating());
        QVERIFY(!model.beginMigration(target)); // a second tap does nothing
        model.runMigration();
        // runMigration finishes the work before returning, clearing migrating and emitting
        // migrated.
        QVERIFY(!model.migrating());
        QCOMPARE(migrated.count(), 1);
        // The message names the moved count and the target.
        QCOMPARE(migrated.first().first().toString(),
                 QStringLiteral("已将 %1 笔账单迁移到「服饰装扮」").arg(selected.size()));
        for (const qint64 id : bills) {
            const BillRecord record = *billById(id);
            // Ticked bills move and take the target's name; unticked bills are deleted but keep
            // the old category id.
            if (selected.contains(id)) {
                QVERIFY(!record.isDeleted);
                QCOMPARE(record.categoryId, -2);
                QCOMPARE(record.categoryName, QStringLiteral("服饰装扮"));
            } else {
                QVERIFY(record.isDeleted);
                QCOMPARE(record.categoryId, coffee.id);
            }
        }
        // The category itself is deleted in the same step.
        QVERIFY(categoryDeleted(coffee.id));
    }

    // Moving, deleting the rest and deleting the category are one step: when the
    // category cannot be deleted, no bill has moved or gone.
    void aFailedCategoryDeleteUndoesTheMove()
    {
        AccountingService accounting;
        const auto coffee = accounting.createCategory(true, QStringLiteral("咖啡"));
        const qint64 kept = bill(m_home, coffee, 12, now - 1000);
        const qint64 dropped = bill(m_travel, coffee, 30, now - 2000);
        // The trigger aborts every update on bill_categories, so the category's deletion fails.
        m_temp->db().execute(QStringLiteral("CREATE TRIGGER refuse_delete BEFORE UPDATE ON bill_categories "
                                            "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        AccountingCategorySelectTargetModel model;
        model.setArguments(coffee, {kept});
        QTRY_VERIFY(!model.loading());
        QSignalSpy migrated(&model, &AccountingCategorySelectTargetModel::migrated);
        QSignalSpy failed(&model, &AccountingCategorySelectTargetModel::migrationFailed);
        QVERIFY(model.beginMigration(0));
        model.runMigration();
        // The failure is emitted instead of migrated, with a prefix followed by the store's
        // message.
        QCOMPARE(migrated.count(), 0);
        QCOMPARE(failed.count(), 1);
        QVERIFY(failed.first().first().toString().startsWith(QStringLiteral("迁移失败：")));
        QVERIFY(failed.first().first().toString().contains(QStringLiteral("refused")));
        QVERIFY(!model.migrating());
        // Both bills are exactly as before: the move and the deletions were undone with the failed
        // category delete.
        QCOMPARE(billById(kept)->categoryId, coffee.id);
        QVERIFY(!billById(kept)->isDeleted);
        QCOMPARE(billById(dropped)->categoryId, coffee.id);
        QVERIFY(!billById(dropped)->isDeleted);
        QVERIFY(!categoryDeleted(coffee.id));

        // Running it again once the store takes it completes it.
        m_temp->db().execute(QStringLiteral("DROP TRIGGER refuse_delete"));
        // A failed run clears migrating, so the page can begin again.
        QVERIFY(model.beginMigration(0));
        model.runMigration();
        QCOMPARE(migrated.count(), 1);
        // Candidate 0 is the built-in category with id -1.
        QCOMPARE(billById(kept)->categoryId, -1);
        QVERIFY(billById(dropped)->isDeleted);
        QVERIFY(categoryDeleted(coffee.id));
    }
};

QTEST_MAIN(TestCategorySettings)
#include "tst_category_settings.moc"
