/*
 * Exercises the accounting recycle bin through AccountingService: soft deletion of books, bills
 * and categories, listing what was deleted, restoring it, and deleting it for good. Most tests
 * open a fresh TempDatabase and a service, build rows, then pin the current time with ScopedClock
 * so deletion and update stamps can be compared exactly. The helpers create bills, read a bill
 * whether deleted or not through AccountingDao, count raw table rows, and reduce deleted items to
 * short "kind:value" strings so a whole list's order fits in one comparison. Each data-driven test
 * pairs a _data slot with the slot of the same name, as QtTest requires.
 */
#include "core/clock.h"
#include "database/database_error.h"
#include "domain/accounting/accounting_service.h"
#include "support/temp_database.h"

#include <QRegularExpression>
#include <QTest>

#include <optional>

using namespace tarnu;
using tarnu::test::TempDatabase;

namespace {

// Puts name and icon before kind and amount, then forwards to createBillRecord; the defaults make
// an expense of 1.0.
BillRecord book(AccountingService &service, qint64 bookId, qint64 categoryId, const QString &name, const QString &icon,
                bool isExpense = true, double amount = 1.0)
{
    return service.createBillRecord(bookId, categoryId, name, icon, amount, isExpense);
}

// Reads through the DAO rather than the service, so a deleted bill still comes back and its
// isDeleted flag can be checked. qFatal aborts the whole run rather than failing one test, so call
// this only for ids that still have a row.
BillRecord billAny(qint64 id)
{
    const auto bill = AccountingDao().getBillRecordAny(id);
    if (!bill)
        qFatal("bill %lld is gone", id);
    return *bill;
}

// Raw SQL bypasses the service, so every row counts, deleted or not; COUNT(*) always yields one
// row, which makes first() sound.
qint64 rowCount(AppDatabase &db, const QString &table)
{
    return db.rawQuery(QStringLiteral("SELECT COUNT(*) AS n FROM ") + table)
        .first()
        .value(QStringLiteral("n"))
        .toLongLong();
}

// A bill's amount goes through QString::arg, so 300.0 prints as "bill:300" and 30.0 as "bill:30".
// The final empty return is only reached for a type value outside the three cases.
QString describe(const DeletedAccountingItem &item)
{
    switch (item.type()) {
    case DeletedAccountingItemType::accountBook:
        return QStringLiteral("book:") + item.accountBook()->name;
    case DeletedAccountingItemType::billRecord:
        return QStringLiteral("bill:%1").arg(item.billRecord()->amount);
    case DeletedAccountingItemType::category:
        return QStringLiteral("category:") + item.category()->name;
    }
    return {};
}

// Keeps the input order, so comparing the result checks the service's ordering as well as its
// content.
QStringList describe(const QList<DeletedAccountingItem> &items)
{
    QStringList lines;
    for (const DeletedAccountingItem &item : items)
        lines.append(describe(item));
    return lines;
}

} // namespace

class TestAccountingRecycle : public QObject
{
    Q_OBJECT

private slots:
    // An item built for one kind holds only that record: the optional accessors of the other kinds
    // are empty, the QVariant accessor of another kind is invalid, and deletedAt is read from the
    // record's own deletedAt.
    void itemHoldsExactlyItsRecord()
    {
        AccountBook travel;
        travel.name = QStringLiteral("旅行");
        travel.deletedAt = 42;
        const DeletedAccountingItem item = DeletedAccountingItem::accountBook(travel);
        QCOMPARE(item.type(), DeletedAccountingItemType::accountBook);
        QCOMPARE(item.accountBook(), std::optional<AccountBook>(travel));
        QVERIFY(!item.billRecord());
        QVERIFY(!item.category());
        QCOMPARE(item.deletedAt(), 42);
        QCOMPARE(item.accountBookValue().value<AccountBook>(), travel);
        QVERIFY(!item.categoryValue().isValid());

        BillCategory coffee;
        const DeletedAccountingItem category = DeletedAccountingItem::category(coffee);
        QCOMPARE(category.type(), DeletedAccountingItemType::category);
        QCOMPARE(category.deletedAt(), 0); // no deletion time reads as 0
        QVERIFY(!category.accountBook());

        // The string form of the enum is the value qualified by the enum's type name.
        QCOMPARE(toString(DeletedAccountingItemType::billRecord),
                 QStringLiteral("DeletedAccountingItemType.billRecord"));
        QCOMPARE(DeletedAccountingItem::billRecord(BillRecord{}).type(), DeletedAccountingItemType::billRecord);
    }

    void nothingDeletedGivesAnEmptyList()
    {
        TempDatabase temp;
        AccountingService service;
        const AccountBook daily = service.createAccountBook(QStringLiteral("日常"));
        book(service, daily.id, -1, QStringLiteral("餐饮美食"), QStringLiteral("🍽️"));
        // An active bill in an active book never reaches the bin.
        QVERIFY(service.getDeletedAccountingItems().isEmpty());
    }

    // Deletion times are set out of call order (1000, 3000, 2000, 4000), so the list must come
    // back sorted by time, newest first: bonus at 4000, the book and its bills at 3000, coffee at
    // 2000, lunch at 1000. Within the 3000 group the book comes before its bills.
    void deletedItemsNewestFirstBookBeforeItsBills()
    {
        TempDatabase temp;
        AccountingService service;
        const AccountBook travel = service.createAccountBook(QStringLiteral("旅行"));
        const AccountBook daily = service.createAccountBook(QStringLiteral("日常"));
        const BillRecord hotel =
            book(service, travel.id, -13, QStringLiteral("酒店旅游"), QStringLiteral("🏨"), true, 300);
        const BillRecord train =
            book(service, travel.id, -10, QStringLiteral("交通出行"), QStringLiteral("🚗"), true, 200);
        const BillRecord lunch =
            book(service, daily.id, -1, QStringLiteral("餐饮美食"), QStringLiteral("🍽️"), true, 30);
        const BillCategory coffee = service.createCategory(true, QStringLiteral("咖啡"));
        const BillCategory bonus = service.createCategory(false, QStringLiteral("奖金"));

        {
            // The clock holds only inside these braces; each block ends before the next one sets
            // another time.
            ScopedClock clock(1'000);
            service.deleteBillRecord(lunch.id, daily.id);
        }
        {
            ScopedClock clock(3'000);
            service.deleteAccountBook(travel.id); // the book and its two bills share the time
        }
        {
            ScopedClock clock(2'000);
            service.deleteCategory(coffee.id);
        }
        {
            ScopedClock clock(4'000);
            service.deleteCategory(bonus.id);
        }

        const QList<DeletedAccountingItem> items = service.getDeletedAccountingItems();
        QCOMPARE(describe(items),
                 (QStringList{QStringLiteral("category:奖金"), QStringLiteral("book:旅行"), QStringLiteral("bill:300"),
                              QStringLiteral("bill:200"), QStringLiteral("category:咖啡"), QStringLiteral("bill:30")}));
        // The book and its first bill share the stamp set when the book was deleted.
        QCOMPARE(items.at(1).deletedAt(), 3'000);
        QCOMPARE(items.at(2).deletedAt(), 3'000);
        QVERIFY(items.at(2).billRecord()->id == hotel.id || items.at(2).billRecord()->id == train.id);
    }

    // Each row lists active book names and the name the restored book must take: the bare name if
    // free, else "(恢复)", then "(恢复2)", "(恢复3)", counting up to the first free one.
    void restoreBookUnderAFreeName_data()
    {
        QTest::addColumn<QStringList>("activeNames");
        QTest::addColumn<QString>("restoredName");

        QTest::newRow("free") << QStringList{QStringLiteral("日常")} << QStringLiteral("旅行");
        QTest::newRow("taken") << QStringList{QStringLiteral("旅行")} << QStringLiteral("旅行(恢复)");
        QTest::newRow("taken-twice") << QStringList{QStringLiteral("旅行"), QStringLiteral("旅行(恢复)")}
                                     << QStringLiteral("旅行(恢复2)");
        QTest::newRow("taken-three-times")
            << QStringList{QStringLiteral("旅行"), QStringLiteral("旅行(恢复)"), QStringLiteral("旅行(恢复2)")}
            << QStringLiteral("旅行(恢复3)");
    }

    // The book holds one bill deleted alone before the book and one deleted with it; restoring the
    // book must bring back both, not just the bills deleted in the same step.
    void restoreBookUnderAFreeName()
    {
        QFETCH(QStringList, activeNames);
        QFETCH(QString, restoredName);

        TempDatabase temp;
        AccountingService service;
        const AccountBook travel = service.createAccountBook(QStringLiteral("旅行"));
        const BillRecord early = book(service, travel.id, -1, QStringLiteral("餐饮美食"), QStringLiteral("🍽️"));
        const BillRecord late = book(service, travel.id, -2, QStringLiteral("服饰装扮"), QStringLiteral("👔"));
        {
            ScopedClock clock(1'000);
            service.deleteBillRecord(early.id, travel.id); // deleted singly before the book
        }
        {
            ScopedClock clock(2'000);
            service.deleteAccountBook(travel.id);
        }
        // These active books take the names the restored book must avoid.
        for (const QString &name : activeNames)
            service.createAccountBook(name);
        // A deleted book of the same name does not take it.
        const AccountBook deletedTwin = service.createAccountBook(restoredName);
        // Deleting the twin right away shows a deleted book's name is free; restored must still
        // get restoredName, not a further suffix.
        service.deleteAccountBook(deletedTwin.id);

        {
            ScopedClock clock(5'000);
            // The restore time becomes the book's updatedAt, checked below as 5000.
            service.restoreAccountBook(travel.id);
        }
        const auto restored = service.getAccountBook(travel.id);
        QVERIFY(restored);
        QCOMPARE(restored->name, restoredName);
        QCOMPARE(restored->updatedAt, 5'000);
        QVERIFY(!billAny(early.id).isDeleted);
        QVERIFY(!billAny(late.id).isDeleted);
    }

    void restoreCategoryUnderAFreeNameOfItsKind_data()
    {
        QTest::addColumn<bool>("isExpense");
        QTest::addColumn<QString>("restoredName");

        // An active income 咖啡 and an active expense 咖啡 exist beside the deleted one.
        QTest::newRow("expense-collides") << true << QStringLiteral("咖啡(恢复)");
        QTest::newRow("income-collides") << false << QStringLiteral("咖啡(恢复)");
    }

    // Three rounds on the same category: with no rival, with a rival of the other kind only, and
    // with a rival of its own kind. Only the last one forces the suffixed name, so the collision
    // check is per kind.
    void restoreCategoryUnderAFreeNameOfItsKind()
    {
        QFETCH(bool, isExpense);
        QFETCH(QString, restoredName);

        TempDatabase temp;
        AccountingService service;
        const BillCategory coffee = service.createCategory(isExpense, QStringLiteral("咖啡"));
        service.deleteCategory(coffee.id);
        service.restoreCategory(coffee.id);
        QCOMPARE(AccountingDao().getCategoryAny(coffee.id)->name, QStringLiteral("咖啡")); // nothing in the way

        service.deleteCategory(coffee.id);
        service.createCategory(!isExpense, QStringLiteral("咖啡"));
        service.restoreCategory(coffee.id);
        QCOMPARE(AccountingDao().getCategoryAny(coffee.id)->name, QStringLiteral("咖啡")); // other kind: free

        service.deleteCategory(coffee.id);
        service.createCategory(isExpense, QStringLiteral("咖啡"));
        service.restoreCategory(coffee.id);
        const auto restored = AccountingDao().getCategoryAny(coffee.id);
        QCOMPARE(restored->name, restoredName);
        QVERIFY(!restored->isDeleted);
        // Restoring clears the deletion time as well as the flag.
        QVERIFY(!restored->deletedAt);
    }

    // "餐饮美食" is also the name of built-in -1 (the expense list's first entry), yet the restored
    // user category keeps it, so built-in names are left out of the collision check.
    void builtInNamesNeverCountAsTaken()
    {
        TempDatabase temp;
        AccountingService service;
        const BillCategory food = service.createCategory(true, QStringLiteral("餐饮美食"));
        service.deleteCategory(food.id);
        service.restoreCategory(food.id);
        QCOMPARE(AccountingDao().getCategoryAny(food.id)->name, QStringLiteral("餐饮美食"));
    }

    void restoreBillIntoItsOwnBookAndCategory()
    {
        TempDatabase temp;
        AccountingService service;
        const AccountBook daily = service.createAccountBook(QStringLiteral("日常"));
        const BillCategory coffee = service.createCategory(true, QStringLiteral("咖啡"));
        const BillRecord latte = book(service, daily.id, coffee.id, coffee.name, coffee.icon);
        const BillRecord phone = book(service, daily.id, -5, QStringLiteral("旧名"), QStringLiteral("旧图标"));
        // Both bills go to the bin in one call.
        service.deleteBillRecordsByIds({latte.id, phone.id});

        {
            // Restoring a bill also stamps its book's updatedAt with the current time, 7000 here.
            ScopedClock clock(7'000);
            service.restoreBillRecord(latte.id);
        }
        BillRecord restored = billAny(latte.id);
        QCOMPARE(restored.accountBookId, daily.id);
        QCOMPARE(restored.categoryId, coffee.id);
        QCOMPARE(restored.categoryName, QStringLiteral("咖啡"));
        QVERIFY(!restored.isDeleted);
        QCOMPARE(service.getAccountBook(daily.id)->updatedAt, 7'000);

        // A built-in category counts as present: its stored name and icon stay.
        service.restoreBillRecord(phone.id);
        restored = billAny(phone.id);
        QCOMPARE(restored.categoryId, -5);
        QCOMPARE(restored.categoryName, QStringLiteral("旧名"));
        QCOMPARE(restored.categoryIcon, QStringLiteral("旧图标"));
    }

    // fallbackId is the built-in "其他" of the bill's kind: -31 for income, -32 for expense.
    // "unknown" books the bill under -77, an id with no built-in entry.
    void restoreBillWithoutItsCategoryTakesOther_data()
    {
        QTest::addColumn<bool>("isExpense");
        QTest::addColumn<QString>("loss"); // how the category went away
        QTest::addColumn<qint64>("fallbackId");

        QTest::newRow("income-category-deleted") << false << QStringLiteral("deleted") << qint64(-31);
        QTest::newRow("expense-category-deleted") << true << QStringLiteral("deleted") << qint64(-32);
        QTest::newRow("expense-category-gone-for-good") << true << QStringLiteral("purged") << qint64(-32);
        QTest::newRow("unknown-built-in-id") << true << QStringLiteral("unknown") << qint64(-32);
        QTest::newRow("income-unknown-built-in-id") << false << QStringLiteral("unknown") << qint64(-31);
    }

    void restoreBillWithoutItsCategoryTakesOther()
    {
        QFETCH(bool, isExpense);
        QFETCH(QString, loss);
        QFETCH(qint64, fallbackId);

        TempDatabase temp;
        AccountingService service;
        const AccountBook daily = service.createAccountBook(QStringLiteral("日常"));
        const BillCategory own = service.createCategory(isExpense, QStringLiteral("自己的"));
        // -77 replaces the user category only for the "unknown" rows; the others book under own
        // and then lose it below.
        const qint64 categoryId = loss == QLatin1String("unknown") ? -77 : own.id;
        const BillRecord bill = book(service, daily.id, categoryId, own.name, QStringLiteral("🎁"), isExpense);
        service.deleteBillRecord(bill.id, daily.id);
        // A deleted category and a purged one count the same: neither is there for the bill to
        // return to.
        if (loss == QLatin1String("deleted"))
            service.deleteCategory(own.id);
        else if (loss == QLatin1String("purged"))
            service.permanentlyDeleteCategory(own.id);

        service.restoreBillRecord(bill.id);
        const BillRecord restored = billAny(bill.id);
        QCOMPARE(restored.categoryId, fallbackId);
        QCOMPARE(restored.categoryName, QStringLiteral("其他"));
        QCOMPARE(restored.categoryIcon, QStringLiteral("📝"));
        // Only the category moves to the fallback; the bill's kind and book stay as booked.
        QCOMPARE(restored.isExpense, isExpense); // the kind never changes
        QCOMPARE(restored.accountBookId, daily.id);
    }

    void restoreBillWhoseBookIsGone()
    {
        TempDatabase temp;
        AccountingService service;
        const AccountBook travel = service.createAccountBook(QStringLiteral("旅行"));
        const BillRecord first = book(service, travel.id, -1, QStringLiteral("餐饮美食"), QStringLiteral("🍽️"));
        const BillRecord second = book(service, travel.id, -2, QStringLiteral("服饰装扮"), QStringLiteral("👔"));
        // Deleting the book takes both bills to the bin with it, so no active book remains.
        service.deleteAccountBook(travel.id);

        // No active book: a "恢复账本" is made once and then reused.
        service.restoreBillRecord(first.id);
        const QList<AccountBook> books = service.getAccountBooks();
        QCOMPARE(books.size(), 1);
        QCOMPARE(books.first().name, QStringLiteral("恢复账本"));
        QCOMPARE(billAny(first.id).accountBookId, books.first().id);
        service.restoreBillRecord(second.id);
        QCOMPARE(service.getAccountBooks().size(), 1);
        QCOMPARE(billAny(second.id).accountBookId, books.first().id);

        // A bill restored elsewhere stays there when its own book comes back.
        service.restoreAccountBook(travel.id);
        QCOMPARE(billAny(first.id).accountBookId, books.first().id);
        // The bills now belong to the recovery book, so the restored travel book lists nothing for
        // all time up to now.
        QVERIFY(
            service
                .getBillRecordsByDateRange(travel.id, QDateTime::fromMSecsSinceEpoch(0), QDateTime::currentDateTime())
                .isEmpty());
    }

    // The book made for the bill and the bill's return are one step.
    void aFailedRestoreLeavesNoBookBehind()
    {
        TempDatabase temp;
        AccountingService service;
        const AccountBook travel = service.createAccountBook(QStringLiteral("旅行"));
        const BillRecord bill = book(service, travel.id, -1, QStringLiteral("餐饮美食"), QStringLiteral("🍽️"));
        service.deleteAccountBook(travel.id);
        // The trigger aborts every update of bill_records, so the bill's return fails after the
        // recovery book would have been made.
        temp.db().execute(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON bill_records "
                                         "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        // ignoreMessage both silences the DAO's warning and fails the test if that warning is
        // never logged.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^\\[AccountingDao\\.restoreBillRecord\\] Failed: ")));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, service.restoreBillRecord(bill.id));
        // No active book and one row in account_books, the deleted travel book, so the recovery
        // book was rolled back with the failed update.
        QVERIFY(service.getAccountBooks().isEmpty());
        QCOMPARE(rowCount(temp.db(), QStringLiteral("account_books")), 1);
        QVERIFY(billAny(bill.id).isDeleted);
    }

    // older is stamped 1000 and the second book 2000; travel gets the real clock time and is then
    // deleted, so the bill must go to the book created first.
    void restoreBillIntoTheOldestActiveBook()
    {
        TempDatabase temp;
        AccountingService service;
        AccountBook older;
        {
            ScopedClock clock(1'000);
            older = service.createAccountBook(QStringLiteral("老账本"));
        }
        {
            ScopedClock clock(2'000);
            service.createAccountBook(QStringLiteral("新账本"));
        }
        const AccountBook travel = service.createAccountBook(QStringLiteral("旅行"));
        const BillRecord bill = book(service, travel.id, -1, QStringLiteral("餐饮美食"), QStringLiteral("🍽️"));
        service.deleteAccountBook(travel.id);
        service.restoreBillRecord(bill.id);
        QCOMPARE(billAny(bill.id).accountBookId, older.id);
        // Still two books: with an active book at hand, no recovery book is made.
        QCOMPARE(service.getAccountBooks().size(), 2);
    }

    // Built-in categories have no rows, so restoring or purging -5 does nothing; the one row left
    // is coffee, still active.
    void builtInCategoriesAreNotInTheBin()
    {
        TempDatabase temp;
        AccountingService service;
        const BillCategory coffee = service.createCategory(true, QStringLiteral("咖啡"));
        service.restoreCategory(-5);
        service.permanentlyDeleteCategory(-5);
        QCOMPARE(rowCount(temp.db(), QStringLiteral("bill_categories")), 1);
        QVERIFY(!AccountingDao().getCategoryAny(coffee.id)->isDeleted);
    }

    // Every row is purged first; restoring the purged ids must neither throw nor recreate rows.
    void restoringWhatIsGoneDoesNothing()
    {
        TempDatabase temp;
        AccountingService service;
        const AccountBook travel = service.createAccountBook(QStringLiteral("旅行"));
        const BillRecord bill = book(service, travel.id, -1, QStringLiteral("餐饮美食"), QStringLiteral("🍽️"));
        const BillCategory coffee = service.createCategory(true, QStringLiteral("咖啡"));
        service.deleteCategory(coffee.id);
        service.permanentlyDeleteCategory(coffee.id);
        service.deleteBillRecord(bill.id, travel.id);
        service.permanentlyDeleteBillRecord(bill.id);
        service.deleteAccountBook(travel.id);
        service.permanentlyDeleteAccountBook(travel.id);

        service.restoreAccountBook(travel.id);
        service.restoreBillRecord(bill.id);
        service.restoreCategory(coffee.id);
        for (const QString &table :
             {QStringLiteral("account_books"), QStringLiteral("bill_records"), QStringLiteral("bill_categories")})
            QCOMPARE(rowCount(temp.db(), table), 0);
    }

    // The book is stamped 1000 and the bill 2000; creating the bill sets the book's updatedAt to
    // 2000, which must still hold after the restore calls.
    void restoringWhatIsActiveChangesNothing()
    {
        TempDatabase temp;
        AccountingService service;
        AccountBook travel;
        {
            ScopedClock clock(1'000);
            travel = service.createAccountBook(QStringLiteral("旅行"));
        }
        const BillCategory coffee = service.createCategory(true, QStringLiteral("咖啡"));
        BillRecord bill;
        {
            ScopedClock clock(2'000);
            bill = book(service, travel.id, coffee.id, coffee.name, coffee.icon);
        }
        // An active bill whose category was deleted meanwhile keeps that category.
        service.deleteCategory(coffee.id);
        service.restoreAccountBook(travel.id);
        service.restoreBillRecord(bill.id);
        // coffee is deleted, so the name 咖啡 is free again; restoring this active category must not
        // rename it with a suffix.
        const BillCategory other = service.createCategory(true, QStringLiteral("咖啡"));
        service.restoreCategory(other.id);

        QCOMPARE(service.getAccountBook(travel.id)->name, QStringLiteral("旅行"));
        QCOMPARE(service.getAccountBook(travel.id)->updatedAt, 2'000);
        // The bill compares equal field by field, category included.
        QCOMPARE(billAny(bill.id), bill);
        QCOMPARE(AccountingDao().getCategoryAny(other.id)->name, QStringLiteral("咖啡"));
    }

    void permanentDeletionAndEmptying()
    {
        TempDatabase temp;
        AccountingService service;
        const AccountBook travel = service.createAccountBook(QStringLiteral("旅行"));
        const AccountBook daily = service.createAccountBook(QStringLiteral("日常"));
        const BillRecord active = book(service, travel.id, -1, QStringLiteral("餐饮美食"), QStringLiteral("🍽️"));
        book(service, daily.id, -1, QStringLiteral("餐饮美食"), QStringLiteral("🍽️"));
        const BillRecord gone = book(service, daily.id, -1, QStringLiteral("餐饮美食"), QStringLiteral("🍽️"));
        const BillCategory coffee = service.createCategory(true, QStringLiteral("咖啡"));
        const BillCategory tea = service.createCategory(true, QStringLiteral("茶"));

        // A book goes for good with every bill, active or not.
        service.permanentlyDeleteAccountBook(travel.id);
        // The DAO's Any readers see deleted rows too, so an empty result means the rows are gone.
        QVERIFY(!AccountingDao().getAccountBookAny(travel.id));
        QVERIFY(!AccountingDao().getBillRecordAny(active.id));

        service.deleteBillRecord(gone.id, daily.id);
        service.permanentlyDeleteBillRecord(gone.id);
        QVERIFY(!AccountingDao().getBillRecordAny(gone.id));

        service.deleteCategory(coffee.id);
        service.permanentlyDeleteCategory(coffee.id);
        QVERIFY(!AccountingDao().getCategoryAny(coffee.id));

        const BillRecord deletedBill = book(service, daily.id, -2, QStringLiteral("服饰装扮"), QStringLiteral("👔"));
        service.deleteBillRecord(deletedBill.id, daily.id);
        const AccountBook deletedBook = service.createAccountBook(QStringLiteral("旧账本"));
        service.deleteAccountBook(deletedBook.id);
        service.deleteCategory(tea.id);
        // Three items: the deleted bill, the deleted book and tea.
        QCOMPARE(service.getDeletedAccountingItems().size(), 3);

        // Emptying purges every deleted item; daily and its one active bill remain, and active
        // went with travel earlier.
        service.emptyDeletedAccounting();
        QVERIFY(service.getDeletedAccountingItems().isEmpty());
        QCOMPARE(service.getAccountBooks().size(), 1);
        QCOMPARE(rowCount(temp.db(), QStringLiteral("bill_records")), 1);
    }
};

// Runs the tests without a GUI application; the moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestAccountingRecycle)
#include "tst_accounting_recycle.moc"
