/*
 * Tests AccountingService outside the recycle bin: the fixed built-in category table, how category
 * lists are built and ordered, whole-day date ranges, and book and bill calls passed through to
 * storage. A category list joins the built-ins of one kind with the user's rows and follows a
 * saved order, kept as a JSON array of ids under a preference key per kind; an unreadable saved
 * order falls back to the natural order. Date queries turn two date-times into a half-open
 * millisecond span from the local midnight of the first day to the local midnight after the last.
 * Helpers build local timestamps, id lists and rows written straight into bill_categories.
 */
#include "core/clock.h"
#include "database/dao/preferences_dao.h"
#include "database/database_error.h"
#include "domain/accounting/accounting_service.h"
#include "domain/accounting/built_in_categories.h"
#include "support/temp_database.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QTest>

#include <optional>
#include <stdexcept>

using namespace tarnu;
using tarnu::test::TempDatabase;

namespace {

// The expected values are computed in local time as well, so the checks hold in whatever zone the
// tests run.
qint64 localMs(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int ms = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms), Qt::LocalTime).toMSecsSinceEpoch();
}

// Noon by default keeps the date clear of midnight; rows pass 0 or 23 to show that the hour plays
// no part.
QDateTime localDay(int year, int month, int day, int hour = 12)
{
    return QDateTime(QDate(year, month, day), QTime(hour, 0), Qt::LocalTime);
}

QList<qint64> idsOf(const QList<BillCategory> &categories)
{
    QList<qint64> ids;
    for (const BillCategory &category : categories)
        ids.append(category.id);
    return ids;
}

// Counts down, since built-in ids are negative: idRange(-1, -3) gives -1, -2, -3; from below to
// gives an empty list.
QList<qint64> idRange(qint64 from, qint64 to)
{
    QList<qint64> ids;
    for (qint64 id = from; id >= to; --id)
        ids.append(id);
    return ids;
}

// Expense built-ins as listed: -1 to -25, then "其他" at -32.
QList<qint64> builtInExpenseIds()
{
    return idRange(-1, -25) << -32;
}

// Income built-ins as listed: -26 to -30, then "其他" at -31. Neither list holds -98 or -99.
QList<qint64> builtInIncomeIds()
{
    return idRange(-26, -30) << -31;
}

// A user category stored as an import would write it, with any sort order.
qint64 insertCategory(AppDatabase &db, const QString &name, bool isExpense, qint64 sortOrder, qint64 createdAt)
{
    // Returns the new row's id; savedOrder relies on these being handed out in sequence.
    return db.insert(QStringLiteral("bill_categories"), {{QStringLiteral("name"), name},
                                                         {QStringLiteral("icon"), QStringLiteral("📝")},
                                                         {QStringLiteral("is_expense"), isExpense ? 1 : 0},
                                                         {QStringLiteral("sort_order"), sortOrder},
                                                         {QStringLiteral("created_at"), createdAt},
                                                         {QStringLiteral("is_deleted"), 0}});
}

// The clock makes the bill's createdAt equal at; every bill booked here uses built-in -1.
BillRecord bookAt(AccountingService &service, qint64 bookId, qint64 at, double amount, bool isExpense = true)
{
    ScopedClock clock(at);
    return service.createBillRecord(bookId, -1, QStringLiteral("餐饮美食"), QStringLiteral("🍽️"), amount,
                                    isExpense);
}

} // namespace

class TestAccountingService : public QObject
{
    Q_OBJECT

private slots:
    // 34 entries: -1 to -31 are 31, plus -98, -32 and -99, in that order. Built-ins all have
    // createdAt 0 and no deletion.
    void builtInListHoldsThirtyFourEntriesInOrder()
    {
        const QList<BillCategory> &all = BuiltInCategories::all();
        QCOMPARE(all.size(), 34);
        QList<qint64> expectedIds = idRange(-1, -31);
        expectedIds << -98 << -32 << -99;
        QCOMPARE(idsOf(all), expectedIds);
        for (const BillCategory &category : all) {
            QCOMPARE(category.createdAt, 0);
            QVERIFY(!category.isDeleted);
            QVERIFY(!category.deletedAt.has_value());
        }

        const auto food = BuiltInCategories::byId(-1);
        QVERIFY(food);
        QCOMPARE(food->name, QStringLiteral("餐饮美食"));
        QCOMPARE(food->icon, QString::fromUcs4(U"\U0001F37D\uFE0F"));
        QVERIFY(food->isExpense);
        QCOMPARE(food->sortOrder, 1);

        const auto family = BuiltInCategories::byId(-28);
        QVERIFY(family);
        QCOMPARE(family->name, QStringLiteral("亲友代付"));
        QCOMPARE(family->icon, QString::fromUcs4(U"\U0001F468\u200D\U0001F469\u200D\U0001F467"));
        QVERIFY(!family->isExpense);
        QCOMPARE(family->sortOrder, 3);

        const auto otherExpense = BuiltInCategories::byId(-32);
        QCOMPARE(otherExpense->name, QStringLiteral("其他"));
        QCOMPARE(otherExpense->icon, QStringLiteral("📝"));
        QCOMPARE(otherExpense->sortOrder, 99);
        QVERIFY(otherExpense->isExpense);
        const auto settings = BuiltInCategories::byId(-98);
        QCOMPARE(settings->name, QStringLiteral("设置"));
        QCOMPARE(settings->icon, QString::fromUcs4(U"\u2699\uFE0F"));
        QCOMPARE(settings->sortOrder, 100);
        QVERIFY(!settings->isExpense);
        QCOMPARE(BuiltInCategories::byId(-25)->name, QStringLiteral("充值缴费"));
        QCOMPARE(BuiltInCategories::byId(-30)->icon, QString::fromUcs4(U"\u21A9\uFE0F"));
        // Ids past -32 with no entry, and positive ids, have no built-in.
        QVERIFY(!BuiltInCategories::byId(-33));
        QVERIFY(!BuiltInCategories::byId(1));

        // These are the fallback ids the recycle tests expect when a bill's category is gone.
        QCOMPARE(BuiltInCategories::fallbackFor(true).id, -32);
        QCOMPARE(BuiltInCategories::fallbackFor(false).id, -31);
    }

    // With no user rows and no saved order, each list is exactly its kind's built-ins, and the
    // "设置" entry never shows.
    void categoriesWithoutUserDataOrSavedOrder()
    {
        TempDatabase temp;
        AccountingService service;
        QCOMPARE(idsOf(service.getAllCategories(true)), builtInExpenseIds());
        QCOMPARE(idsOf(service.getAllCategories(false)), builtInIncomeIds());
        for (const bool kind : {true, false}) {
            for (const BillCategory &category : service.getAllCategories(kind)) {
                QCOMPARE(category.isExpense, kind);
                QVERIFY(category.name != QStringLiteral("设置"));
            }
        }
    }

    // The creation times 1000, 2000 and 3000 give the order of user categories.
    void userCategoriesFollowOtherInCreationOrder()
    {
        TempDatabase temp;
        AccountingService service;
        BillCategory coffee;
        BillCategory rent;
        BillCategory salary;
        {
            ScopedClock clock(1'000);
            coffee = service.createCategory(true, QStringLiteral("咖啡"));
        }
        {
            ScopedClock clock(2'000);
            rent = service.createCategory(true, QStringLiteral("设置")); // a user category of that name stays in
        }
        {
            ScopedClock clock(3'000);
            salary = service.createCategory(false, QStringLiteral("工资"));
        }
        QCOMPARE(coffee.icon, QStringLiteral("📝"));
        // A new user category gets icon 📝 and sort order 100, above the 99 of "其他", so it lists
        // after every built-in.
        QCOMPARE(coffee.sortOrder, 100);

        QCOMPARE(idsOf(service.getAllCategories(true)), builtInExpenseIds() << coffee.id << rent.id);
        QCOMPARE(idsOf(service.getAllCategories(false)), builtInIncomeIds() << salary.id);

        service.deleteCategory(coffee.id);
        QCOMPARE(idsOf(service.getAllCategories(true)), builtInExpenseIds() << rent.id);
        service.deleteCategory(-3); // built-in: ignored
        QVERIFY(idsOf(service.getAllCategories(true)).contains(-3));
    }

    // Sort order 0 puts early ahead of every built-in (food has 1); middle, at 3, lands between -3
    // and -4, and a stable sort keeps the equal-order built-in ahead of it.
    void naturalOrderSortsStablyBySortOrder()
    {
        TempDatabase temp;
        AccountingService service;
        // Rows that came in through an import can carry any sort order.
        const qint64 early = insertCategory(temp.db(), QStringLiteral("早"), true, 0, 5'000);
        const qint64 middle = insertCategory(temp.db(), QStringLiteral("中"), true, 3, 6'000);
        QList<qint64> expected{early, -1, -2, -3, middle};
        expected << idRange(-4, -25) << -32;
        QCOMPARE(idsOf(service.getAllCategories(true)), expected);
    }

    void savedOrder_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QList<qint64>>("expectedPrefix");

        // 7 stands for the first user expense category, 8 for a deleted one, 9 for an
        // income one; ids are replaced below once the rows exist.
        QTest::newRow("user-between-built-ins") << QStringLiteral("[-3,7,-1]") << QList<qint64>{-3, 7, -1};
        // 8 is deleted, -26 and 9 are income, -99 is never listed and 12345 has no row, so all are
        // dropped; the second -2 is a duplicate, leaving only -2.
        QTest::newRow("deleted-and-other-kind-skipped")
            << QStringLiteral("[8,-26,-2,9,-99,12345,-2]") << QList<qint64>{-2};
        QTest::newRow("empty-list") << QStringLiteral("[]") << QList<qint64>{};
    }

    void savedOrder()
    {
        QFETCH(QString, stored);
        QFETCH(QList<qint64>, expectedPrefix);

        TempDatabase temp;
        AccountingService service;
        // The placeholders 7, 8 and 9 name rows of those very ids.
        const qint64 sorted = insertCategory(temp.db(), QStringLiteral("排前"), true, 0, 1'000);
        // The fresh table hands out id 1 first.
        QCOMPARE(sorted, 1);
        // Deleted filler rows take ids 2 to 6, so the next three inserts get 7, 8 and 9.
        for (qint64 id = 2; id < 7; ++id)
            temp.db().insert(QStringLiteral("bill_categories"), {{QStringLiteral("id"), id},
                                                                 {QStringLiteral("name"), QStringLiteral("填充")},
                                                                 {QStringLiteral("icon"), QStringLiteral("📝")},
                                                                 {QStringLiteral("is_expense"), 1},
                                                                 {QStringLiteral("sort_order"), 100},
                                                                 {QStringLiteral("created_at"), 1'000 + id},
                                                                 {QStringLiteral("is_deleted"), 1}});
        QCOMPARE(insertCategory(temp.db(), QStringLiteral("咖啡"), true, 100, 2'000), 7);
        QCOMPARE(insertCategory(temp.db(), QStringLiteral("已删"), true, 100, 3'000), 8);
        // Deleted through the service, so 8 names a row that is in the bin.
        service.deleteCategory(8);
        QCOMPARE(insertCategory(temp.db(), QStringLiteral("工资"), false, 100, 4'000), 9);

        PreferencesDao::setString(AccountingService::expenseOrderKey, stored);
        const QList<qint64> ids = idsOf(service.getAllCategories(true));

        // The listed ids first, then the rest: built-ins in list order, then the
        // user's in the order read (by sort order), not re-sorted.
        QList<qint64> expected = expectedPrefix;
        // sorted has sort order 0 yet goes after the built-ins here: in a saved order, unlisted
        // entries keep their groups rather than being merged by sort order.
        const QList<qint64> rest = builtInExpenseIds() << sorted << 7;
        for (qint64 id : rest) {
            if (!expected.contains(id))
                expected.append(id);
        }
        QCOMPARE(ids, expected);
        // The income list does not follow the expense order.
        QCOMPARE(idsOf(service.getAllCategories(false)), builtInIncomeIds() << 9);
    }

    // None of these is a JSON array of integers: reals are refused even when integral, as are
    // strings, nulls, text after the array, other JSON values and empty text.
    void unreadableSavedOrderIsIgnored_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("not-json") << QStringLiteral("-3,-1");
        QTest::newRow("empty-text") << QString();
        QTest::newRow("object") << QStringLiteral("{\"order\":[-3]}");
        QTest::newRow("number") << QStringLiteral("-3");
        QTest::newRow("fraction") << QStringLiteral("[-3,1.5]");
        QTest::newRow("integral-real") << QStringLiteral("[-3,-1.0]");
        QTest::newRow("text-element") << QStringLiteral("[\"-3\"]");
        QTest::newRow("null-element") << QStringLiteral("[-3,null]");
        QTest::newRow("trailing-garbage") << QStringLiteral("[-3]x");
    }

    void unreadableSavedOrderIsIgnored()
    {
        QFETCH(QString, stored);
        TempDatabase temp;
        AccountingService service;
        const qint64 early = insertCategory(temp.db(), QStringLiteral("早"), true, 0, 5'000);
        PreferencesDao::setString(AccountingService::expenseOrderKey, stored);

        QList<qint64> expected{early};
        expected << builtInExpenseIds();
        // The fallback is the natural order, where early, at sort order 0, leads.
        QCOMPARE(idsOf(service.getAllCategories(true)), expected);
        // The stored value stays as it was.
        QCOMPARE(PreferencesDao::getString(AccountingService::expenseOrderKey), std::optional<QString>(stored));
    }

    // The saved text is a JSON array of ids; -99 and the user's category named "设置" are left out,
    // leaving [-1,5].
    void saveCategoryOrderLeavesOutSettingsEntries()
    {
        TempDatabase temp;
        AccountingService service;
        BillCategory userSettings;
        userSettings.id = 6;
        userSettings.name = QStringLiteral("设置");
        BillCategory five;
        five.id = 5;
        five.name = QStringLiteral("咖啡");
        service.saveCategoryOrder(true,
                                  {*BuiltInCategories::byId(-99), *BuiltInCategories::byId(-1), userSettings, five});
        QCOMPARE(PreferencesDao::getString(QStringLiteral("accounting.category_order.expense")),
                 std::optional<QString>(QStringLiteral("[-1,5]")));
        // Saving one kind leaves the other kind's key unwritten.
        QVERIFY(!PreferencesDao::getString(QStringLiteral("accounting.category_order.income")));

        // Kinds play no part; the income key takes what it is given.
        service.saveCategoryOrder(false, {*BuiltInCategories::byId(-31), *BuiltInCategories::byId(-2)});
        QCOMPARE(PreferencesDao::getString(QStringLiteral("accounting.category_order.income")),
                 std::optional<QString>(QStringLiteral("[-31,-2]")));

        // Saving again replaces; the saved order is then followed.
        const QList<BillCategory> reversed = [&] {
            QList<BillCategory> list = service.getAllCategories(false);
            std::reverse(list.begin(), list.end());
            return list;
        }();
        service.saveCategoryOrder(false, reversed);
        // The saved order is followed exactly, reversed built-ins included.
        QCOMPARE(service.getAllCategories(false), reversed);
        // An empty list is saved as "[]", not by removing the key.
        service.saveCategoryOrder(false, {});
        QCOMPARE(PreferencesDao::getString(AccountingService::incomeOrderKey),
                 std::optional<QString>(QStringLiteral("[]")));
    }

    void dateRangeCoversWholeLocalDays_data()
    {
        QTest::addColumn<QDateTime>("firstDay");
        QTest::addColumn<QDateTime>("lastDay");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("end");

        // One local day from 00:00 to the next midnight; the last day given at 00:00 still counts
        // in full.
        QTest::newRow("one-day") << localDay(2026, 3, 1) << localDay(2026, 3, 1, 0) << localMs(2026, 3, 1)
                                 << localMs(2026, 3, 2);
        // 23:00 on 28 February still starts at that midnight, and the span runs through 29
        // February to 2 March.
        QTest::newRow("leap-february") << localDay(2024, 2, 28, 23) << localDay(2024, 3, 1) << localMs(2024, 2, 28)
                                       << localMs(2024, 3, 2);
        QTest::newRow("end-of-january") << localDay(2026, 1, 31) << localDay(2026, 1, 31) << localMs(2026, 1, 31)
                                        << localMs(2026, 2, 1);
        QTest::newRow("end-of-year") << localDay(2025, 12, 31) << localDay(2025, 12, 31) << localMs(2025, 12, 31)
                                     << localMs(2026, 1, 1);
        // Summer time began at 02:00 on 17 April 1988 in Shanghai: a 23-hour day.
        QTest::newRow("short-day") << localDay(1988, 4, 17) << localDay(1988, 4, 17) << localMs(1988, 4, 17)
                                   << localMs(1988, 4, 18);
    }

    // Bills at start - 1 and at end fall outside the span; the bill in the other book and the
    // deleted one are left out too. What remains is first (expense 2.0) and income (40.0 at end -
    // 1).
    void dateRangeCoversWholeLocalDays()
    {
        QFETCH(QDateTime, firstDay);
        QFETCH(QDateTime, lastDay);
        QFETCH(qint64, start);
        QFETCH(qint64, end);

        const TimeRange range = AccountingService::dayRange(firstDay, lastDay);
        QCOMPARE(range.start, start);
        QCOMPARE(range.end, end);

        TempDatabase temp;
        AccountingService service;
        const AccountBook book = service.createAccountBook(QStringLiteral("日常"));
        const AccountBook other = service.createAccountBook(QStringLiteral("旅行"));
        const BillRecord before = bookAt(service, book.id, start - 1, 1.0);
        const BillRecord first = bookAt(service, book.id, start, 2.0);
        const BillRecord income = bookAt(service, book.id, end - 1, 40.0, false);
        const BillRecord after = bookAt(service, book.id, end, 8.0);
        bookAt(service, other.id, start, 16.0);
        const BillRecord deleted = bookAt(service, book.id, start + 1, 32.0);
        service.deleteBillRecord(deleted.id, book.id);

        const QList<BillRecord> bills = service.getBillRecordsByDateRange(book.id, firstDay, lastDay);
        QCOMPARE(bills.size(), 2);
        QCOMPARE(bills.at(0).id, income.id); // newest first
        QCOMPARE(bills.at(1).id, first.id);
        // These bills only need to exist to be left out.
        Q_UNUSED(before);
        Q_UNUSED(after);

        const ExpenseIncomeTotals totals = service.getSummaryByDateRange(book.id, firstDay, lastDay);
        QCOMPARE(totals.expense, 2.0);
        QCOMPARE(totals.income, 40.0);
    }

    void dateRangeUsesTheDateOfTheDateTimeAsGiven()
    {
        // A UTC date-time names its own calendar day, as its fields read.
        const QDateTime utcLate(QDate(2026, 3, 1), QTime(23, 0), Qt::UTC);
        const TimeRange range = AccountingService::dayRange(utcLate, utcLate);
        QCOMPARE(range.start, localMs(2026, 3, 1));
        QCOMPARE(range.end, localMs(2026, 3, 2));
    }

    // A default-constructed QDateTime is invalid; either bound being invalid makes the call throw
    // std::invalid_argument.
    void invalidDateTimesAreRefused()
    {
        TempDatabase temp;
        AccountingService service;
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                 service.getBillRecordsByDateRange(1, QDateTime(), localDay(2026, 1, 1)));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                 service.getSummaryByDateRange(1, localDay(2026, 1, 1), QDateTime()));
    }

    void accountBooksPassThrough()
    {
        TempDatabase temp;
        AccountingService service;
        QVERIFY(service.getAccountBooks().isEmpty());
        AccountBook daily;
        {
            ScopedClock clock(1'000);
            daily = service.createAccountBook(QStringLiteral("日常"));
        }
        AccountBook travel;
        {
            ScopedClock clock(2'000);
            travel = service.createAccountBook(QStringLiteral("旅行"));
        }
        QCOMPARE(daily.name, QStringLiteral("日常"));
        QCOMPARE(daily.createdAt, 1'000);
        // Books list in creation order.
        QCOMPARE(service.getAccountBooks(), (QList<AccountBook>{daily, travel}));

        {
            ScopedClock clock(3'000);
            service.updateAccountBook(travel.id, QStringLiteral("出差"));
        }
        const auto renamed = service.getAccountBook(travel.id);
        QVERIFY(renamed);
        QCOMPARE(renamed->name, QStringLiteral("出差"));
        QCOMPARE(renamed->updatedAt, 3'000);

        service.deleteAccountBook(travel.id);
        // A deleted book reads the same as an id with no row.
        QVERIFY(!service.getAccountBook(travel.id)); // a deleted book reads as none
        QVERIFY(!service.getAccountBook(999));
        QCOMPARE(service.getAccountBooks(), QList<AccountBook>{daily});
    }

    void billsPassThrough()
    {
        TempDatabase temp;
        AccountingService service;
        const AccountBook book = service.createAccountBook(QStringLiteral("日常"));
        BillRecord lunch;
        {
            ScopedClock clock(localMs(2026, 5, 3, 12, 0));
            lunch = service.createBillRecord(book.id, -1, QStringLiteral("餐饮美食"), QStringLiteral("🍽️"), 35.5,
                                             true, QStringLiteral("午饭"));
        }
        BillRecord pay;
        {
            ScopedClock clock(localMs(2026, 5, 31, 23, 59));
            pay = service.createBillRecord(book.id, -26, QStringLiteral("收入"), QStringLiteral("💰"), 9000.0, false);
        }
        QCOMPARE(lunch.note, std::optional<QString>(QStringLiteral("午饭")));
        QVERIFY(!pay.note.has_value());
        // Booking a bill stamps the book's updatedAt with the bill's createdAt.
        QCOMPARE(service.getAccountBook(book.id)->updatedAt, pay.createdAt);

        // Month results come newest first: pay at 31 May 23:59 before lunch on 3 May.
        QCOMPARE(service.getBillRecordsByMonth(book.id, 2026, 5), (QList<BillRecord>{pay, lunch}));
        QVERIFY(service.getBillRecordsByMonth(book.id, 2026, 6).isEmpty());
        const ExpenseIncomeTotals may = service.getMonthSummary(book.id, 2026, 5);
        QCOMPARE(may.expense, 35.5);
        QCOMPARE(may.income, 9000.0);

        // Sets the category id and name of the listed bills only.
        service.updateBillRecordsCategory({lunch.id}, QStringLiteral("咖啡"), 7);
        const QList<BillRecord> moved = service.getAllBillRecordsByCategory(7);
        QCOMPARE(moved.size(), 1);
        QCOMPARE(moved.first().categoryName, QStringLiteral("咖啡"));
        QCOMPARE(moved.first().categoryIcon, QStringLiteral("🍽️")); // the icon stays
        QVERIFY(service.getAllBillRecordsByCategory(-1).isEmpty());

        // Bills deleted in bulk or alone both leave the month list.
        service.deleteBillRecordsByIds({lunch.id});
        QCOMPARE(service.getBillRecordsByMonth(book.id, 2026, 5), QList<BillRecord>{pay});
        service.deleteBillRecord(pay.id, book.id);
        QVERIFY(service.getBillRecordsByMonth(book.id, 2026, 5).isEmpty());
    }

    void storeErrorsPassUnchanged()
    {
        TempDatabase temp;
        // A file where the databases folder should be: the database cannot open.
        const QString blocked = temp.directory() + QStringLiteral("/blocked");
        QFile file(blocked);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // Points the database at a path that is a plain file, so every later open fails.
        DatabaseHelper::setDatabasesDirectory(blocked);

        AccountingService service;
        // Each call, reads and the order save alike, lets the DatabaseError through rather than
        // catching it.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, service.getAllCategories(true));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, service.getAccountBooks());
        QVERIFY_THROWS_EXCEPTION(DatabaseError, service.saveCategoryOrder(true, {}));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, service.getStatsByCategory(std::nullopt, 0, 1, std::nullopt));
    }
};

QTEST_GUILESS_MAIN(TestAccountingService)
#include "tst_accounting_service.moc"
