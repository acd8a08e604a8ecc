/*
 * Tests for AccountingDao against a fresh temporary database in each test. The DAO takes its time
 * stamps from the clock, so ScopedClock fixes the created, updated and deleted times that each
 * write records. Helpers create books and bills at chosen times, and others read or alter rows
 * directly through db(), bypassing the DAO to set up states it would not write itself. The tests
 * pin soft deletion and its cascade from books to bills, restore and purge, list ordering,
 * half-open local-time ranges, sums and counts, and error handling. On failure the DAO logs under
 * "[AccountingDao.<method>] Failed:" and rethrows; in the cases tested with triggers, the data is
 * left as it was.
 */
#include "core/clock.h"
#include "core/models/record_type_error.h"
#include "database/dao/accounting_dao.h"
#include "database/database_error.h"
#include "database/recycle_bin.h"
#include "support/temp_database.h"

#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace tarnu;

namespace {

// Converts a local wall-clock time to epoch milliseconds, so expectations follow the process time
// zone. The DAO's day and month ranges are compared against these values.
qint64 localMs(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime).toMSecsSinceEpoch();
}

// One day in milliseconds: 24 × 60 × 60 × 1000.
constexpr qint64 day = 86'400'000;

} // namespace

class TestAccountingDao : public QObject
{
    Q_OBJECT

private:
    // Recreated by init before each test and destroyed by cleanup, so no rows carry over from one
    // test to the next.
    std::unique_ptr<test::TempDatabase> m_temp;
    // Constructed once for the whole class while the database under it is replaced for each test.
    // The tests read back through db() what it writes.
    AccountingDao dao;

    AppDatabase &db() { return m_temp->db(); }

    // Returns the new book's id. The clock pinned to at becomes the book's createdAt and
    // updatedAt, which the ordering tests rely on.
    qint64 bookAt(const QString &name, qint64 at)
    {
        ScopedClock clock(at);
        return dao.createAccountBook(name).id;
    }

    // at becomes the bill's createdAt, which the range, month and day reads filter on. Category −1
    // with its name is the default built-in category most tests use.
    qint64 billAt(qint64 book, qint64 at, double amount = 10, bool isExpense = true, qint64 category = -1,
                  const QString &name = QStringLiteral("餐饮美食"))
    {
        ScopedClock clock(at);
        return dao.createBillRecord(book, category, name, QStringLiteral("🍜"), amount, isExpense, std::nullopt).id;
    }

    void setColumn(const QString &table, qint64 id, const QString &column, const QVariant &value)
    {
        // Writes one column straight through db(). This lets tests store values the DAO would not
        // write, such as text in amount or 2 in is_expense.
        db().update(table, {{column, value}}, QStringLiteral("id = ?"), {id});
    }

    SqlRow rowOf(const QString &table, qint64 id)
    {
        // Yields an empty row when no row has the id.
        const auto rows = db().query(table, {.where = QStringLiteral("id = ?"), .whereArgs = {id}});
        return rows.isEmpty() ? SqlRow() : rows.first();
    }

    qint64 count(const QString &table, const QString &where = QStringLiteral("1"))
    {
        // The where clause is pasted into the SQL text; the default "1" counts every row.
        return db()
            .rawQuery(QStringLiteral("SELECT COUNT(*) AS n FROM %1 WHERE %2").arg(table, where))
            .first()
            .value(QStringLiteral("n"))
            .toLongLong();
    }

    // Reduces bills to their ids so that lists can be compared in order.
    static QList<qint64> idsOf(const QList<BillRecord> &bills)
    {
        QList<qint64> ids;
        for (const auto &bill : bills)
            ids.append(bill.id);
        return ids;
    }

    // Points the helper at a folder where no database can open.
    void makeDatabaseUnopenable(QTemporaryDir &dir)
    {
        // The blocker is a plain file, so a databases folder beneath it can never be created and
        // any database opened there fails. If the QVERIFY fails, it returns from this helper only.
        QFile blocker(dir.filePath(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        DatabaseHelper::setDatabasesDirectory(blocker.fileName() + QStringLiteral("/databases"));
    }

private slots:
    void init() { m_temp = std::make_unique<test::TempDatabase>(); }
    void cleanup() { m_temp.reset(); }

    // Account books

    void booksListInCreationOrder()
    {
        // A fresh database has no books.
        QVERIFY(dao.getAccountBooks().isEmpty());
        // Books are created out of time order on purpose. The list sorts by createdAt ascending,
        // so the book at 1000 comes before the one at 2000, and the deleted book is left out.
        const qint64 later = bookAt(QStringLiteral("旅行"), 2'000);
        const qint64 earlier = bookAt(QStringLiteral("日常"), 1'000);
        const qint64 gone = bookAt(QStringLiteral("旧账"), 500);
        dao.deleteAccountBook(gone);
        const auto books = dao.getAccountBooks();
        QCOMPARE(books.size(), 2);
        QCOMPARE(books.at(0).id, earlier);
        QCOMPARE(books.at(1).id, later);
    }

    void createdBookCarriesItsValues()
    {
        // One pinned time fills both createdAt and updatedAt.
        ScopedClock clock(42);
        const auto book = dao.createAccountBook(QStringLiteral("日常"));
        QVERIFY(book.id > 0);
        QCOMPARE(book.name, QStringLiteral("日常"));
        QCOMPARE(book.description, std::nullopt);
        QCOMPARE(book.createdAt, 42);
        QCOMPARE(book.updatedAt, 42);
        QCOMPARE(book.isDeleted, false);
        QCOMPARE(book.deletedAt, std::nullopt);
        // The returned book must equal what is read back, so every field written is also returned.
        QCOMPARE(dao.getAccountBook(book.id), std::optional(book));
    }

    void activeAndAnyReads()
    {
        const qint64 id = bookAt(QStringLiteral("日常"), 1);
        QVERIFY(dao.activeAccountBookExists(id));
        dao.deleteAccountBook(id);
        // getAccountBook and activeAccountBookExists see active books only. getAccountBookAny also
        // returns deleted books, and gives nullopt for unknown ids.
        QCOMPARE(dao.getAccountBook(id), std::nullopt);
        QVERIFY(!dao.activeAccountBookExists(id));
        const auto any = dao.getAccountBookAny(id);
        QVERIFY(any.has_value());
        QVERIFY(any->isDeleted);
        QCOMPARE(dao.getAccountBookAny(id + 100), std::nullopt);
    }

    void updateLeavesDeletedBooksAlone()
    {
        const qint64 id = bookAt(QStringLiteral("日常"), 1);
        {
            ScopedClock clock(50);
            dao.updateAccountBook(id, QStringLiteral("生活"));
        }
        QCOMPARE(dao.getAccountBook(id)->name, QStringLiteral("生活"));
        QCOMPARE(dao.getAccountBook(id)->updatedAt, 50);
        {
            // Deletion stamps updatedAt as well as deletedAt.
            ScopedClock clock(60);
            dao.deleteAccountBook(id);
        }
        {
            ScopedClock clock(70);
            // Updating a deleted book throws nothing and changes nothing: the name stays, and
            // updatedAt stays at the deletion time 60 rather than 70.
            dao.updateAccountBook(id, QStringLiteral("别的"));
        }
        const auto book = dao.getAccountBookAny(id);
        QCOMPARE(book->name, QStringLiteral("生活"));
        QCOMPARE(book->updatedAt, 60);
    }

    void nameExistsIsExactAndActiveOnly()
    {
        const qint64 id = bookAt(QStringLiteral("Daily"), 1);
        // The match is exact: case and trailing spaces matter, and deleted books do not match.
        QVERIFY(dao.accountBookNameExists(QStringLiteral("Daily")));
        QVERIFY(!dao.accountBookNameExists(QStringLiteral("daily")));
        QVERIFY(!dao.accountBookNameExists(QStringLiteral("Daily ")));
        dao.deleteAccountBook(id);
        QVERIFY(!dao.accountBookNameExists(QStringLiteral("Daily")));
    }

    void deletedBooksNewestDeletionFirst()
    {
        const qint64 a = bookAt(QStringLiteral("a"), 1);
        const qint64 b = bookAt(QStringLiteral("b"), 2);
        {
            // The books are deleted in reverse order of creation. The list sorts by deletedAt
            // descending, so a (200) comes before b (100).
            ScopedClock clock(200);
            dao.deleteAccountBook(a);
        }
        {
            ScopedClock clock(100);
            dao.deleteAccountBook(b);
        }
        const auto deleted = dao.getDeletedAccountBooks();
        QCOMPARE(deleted.size(), 2);
        QCOMPARE(deleted.at(0).id, a);
        QCOMPARE(deleted.at(1).id, b);
    }

    void ensureRestoreBookTakesTheOldestOrCreatesOne()
    {
        // With no books, ensureRestoreAccountBook creates one at the pinned time. A second call
        // returns the same id instead of adding another book.
        ScopedClock clock(500);
        const qint64 created = dao.ensureRestoreAccountBook();
        QCOMPARE(dao.getAccountBook(created)->name, QStringLiteral("恢复账本"));
        QCOMPARE(dao.getAccountBook(created)->createdAt, 500);
        QCOMPARE(dao.ensureRestoreAccountBook(), created);
        QCOMPARE(count(QStringLiteral("account_books")), 1);

        // Starts over on an empty database, with the outer ScopedClock still in force.
        init();
        const qint64 younger = bookAt(QStringLiteral("b"), 20);
        const qint64 older = bookAt(QStringLiteral("a"), 10);
        // With active books present, it picks the oldest by createdAt (10) whatever the insertion
        // order, and skips that book once it is deleted.
        QCOMPARE(dao.ensureRestoreAccountBook(), older);
        dao.deleteAccountBook(older);
        QCOMPARE(dao.ensureRestoreAccountBook(), younger);
    }

    // Book and bills together

    void deletingABookTakesAllItsBillsAndRestoringBringsThemBack()
    {
        const qint64 now = localMs(2025, 6, 10, 12, 0);
        const qint64 book = bookAt(QStringLiteral("日常"), now - 30 * day);
        const qint64 other = bookAt(QStringLiteral("其他"), now - 30 * day);
        const qint64 kept = billAt(book, now - 20 * day);
        // Both bills have the same time; earlier is soft-deleted on its own a week before its
        // book.
        const qint64 earlier = billAt(book, now - 20 * day);
        const qint64 elsewhere = billAt(other, now - 20 * day);
        {
            ScopedClock clock(now - 7 * day);
            dao.deleteBillRecord(earlier, book);
        }
        {
            ScopedClock clock(now);
            // Deleting the book marks all of its bills. It also rewrites the deletedAt of the bill
            // that was already deleted, so both bills show the book's deletion time.
            dao.deleteAccountBook(book);
        }
        for (qint64 bill : {kept, earlier}) {
            const auto record = dao.getBillRecordAny(bill);
            QVERIFY(record->isDeleted);
            QCOMPARE(record->deletedAt, std::optional(now));
        }
        const auto deletedBook = dao.getAccountBookAny(book);
        QCOMPARE(deletedBook->deletedAt, std::optional(now));
        QCOMPARE(deletedBook->updatedAt, now);
        // Bills of other books keep their state.
        QVERIFY(!dao.getBillRecordAny(elsewhere)->isDeleted);

        {
            ScopedClock clock(now + day);
            // Restoring sets a new name and clears the deletion of the book and of both bills,
            // including the one first deleted on its own, whose time the book deletion had
            // rewritten.
            dao.restoreAccountBook(book, QStringLiteral("日常 (1)"));
        }
        const auto restored = dao.getAccountBook(book);
        QVERIFY(restored.has_value());
        QCOMPARE(restored->name, QStringLiteral("日常 (1)"));
        QCOMPARE(restored->updatedAt, now + day);
        QCOMPARE(restored->deletedAt, std::nullopt);
        for (qint64 bill : {kept, earlier}) {
            const auto record = dao.getBillRecordAny(bill);
            QVERIFY(!record->isDeleted);
            QCOMPARE(record->deletedAt, std::nullopt);
        }
    }

    void failedBookDeletionChangesNothing()
    {
        const qint64 book = bookAt(QStringLiteral("日常"), 1);
        const qint64 bill = billAt(book, 2);
        // The trigger makes every update of account_books fail, so the deletion fails partway.
        db().execute(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON account_books "
                                    "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        // ignoreMessage also requires the warning: QTest fails the test if the message is never
        // emitted.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^\\[AccountingDao\\.deleteAccountBook\\] Failed: ")));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, dao.deleteAccountBook(book));
        // Neither the bill nor the book may show deletion afterwards, so no bill marking survives
        // a failed book update.
        QVERIFY(!dao.getBillRecordAny(bill)->isDeleted);
        QVERIFY(!dao.getAccountBookAny(book)->isDeleted);
    }

    void permanentDeletionRemovesBookAndBillsInAnyState()
    {
        const qint64 book = bookAt(QStringLiteral("日常"), 1);
        const qint64 other = bookAt(QStringLiteral("其他"), 1);
        billAt(book, 2);
        const qint64 deletedBill = billAt(book, 3);
        dao.deleteBillRecord(deletedBill, book);
        const qint64 otherBill = billAt(other, 4);
        // Removes the book row and its bills, active and soft-deleted alike; the other book and
        // its bill are untouched.
        dao.permanentlyDeleteAccountBook(book);
        QCOMPARE(dao.getAccountBookAny(book), std::nullopt);
        // Counts raw rows, so soft-deleted bills would still show up here.
        QCOMPARE(count(QStringLiteral("bill_records"), QStringLiteral("account_book_id = %1").arg(book)), 0);
        QVERIFY(dao.getBillRecordAny(otherBill).has_value());
        QVERIFY(dao.getAccountBook(other).has_value());
    }

    void emptyingTheRecycleBinKeepsActiveRows()
    {
        const qint64 keptBook = bookAt(QStringLiteral("留"), 1);
        const qint64 goneBook = bookAt(QStringLiteral("删"), 1);
        const qint64 keptBill = billAt(keptBook, 2);
        const qint64 goneBill = billAt(keptBook, 3);
        // This bill is soft-deleted together with its book below.
        billAt(goneBook, 3);
        const auto keptCategory = dao.createCategory(true, QStringLiteral("咖啡"));
        const auto goneCategory = dao.createCategory(false, QStringLiteral("奖金"));
        dao.deleteBillRecord(goneBill, keptBook);
        dao.deleteAccountBook(goneBook);
        dao.deleteCategory(goneCategory.id);
        // Removes every soft-deleted bill, book and category, whatever its deletion time, and
        // keeps the active rows.
        dao.emptyDeletedAccounting();
        QCOMPARE(count(QStringLiteral("bill_records"), QStringLiteral("is_deleted = 1")), 0);
        QCOMPARE(count(QStringLiteral("account_books"), QStringLiteral("is_deleted = 1")), 0);
        QCOMPARE(count(QStringLiteral("bill_categories"), QStringLiteral("is_deleted = 1")), 0);
        QVERIFY(dao.getBillRecordAny(keptBill).has_value());
        QVERIFY(dao.getAccountBook(keptBook).has_value());
        QVERIFY(dao.getCategoryAny(keptCategory.id).has_value());
    }

    void purgeRemovesOnlyExpiredRows()
    {
        const qint64 now = localMs(2025, 6, 10, 12, 0);
        // Rows deleted strictly before this cutoff count as expired.
        const qint64 cutoff = RecycleBin::cutoff(now);
        const qint64 book = bookAt(QStringLiteral("日常"), 1);
        const qint64 expired = billAt(book, 1);
        const qint64 atCutoff = billAt(book, 1);
        const qint64 noTime = billAt(book, 1);
        const qint64 alive = billAt(book, 1);
        const qint64 expiredBook = bookAt(QStringLiteral("旧"), 1);
        const auto expiredCategory = dao.createCategory(true, QStringLiteral("旧类"));
        const auto freshCategory = dao.createCategory(true, QStringLiteral("新类"));
        // Marks a row deleted with a chosen deletedAt, bypassing the DAO and its clock.
        const auto setDeleted = [&](const QString &table, qint64 id, const QVariant &at) {
            db().update(table, {{QStringLiteral("is_deleted"), 1}, {QStringLiteral("deleted_at"), at}},
                        QStringLiteral("id = ?"), {id});
        };
        setDeleted(QStringLiteral("bill_records"), expired, cutoff - 1);
        // A row deleted exactly at the cutoff is not expired. A null deleted_at is not purged
        // here, even with is_deleted set.
        setDeleted(QStringLiteral("bill_records"), atCutoff, cutoff);
        setDeleted(QStringLiteral("bill_records"), noTime, QVariant());
        setDeleted(QStringLiteral("account_books"), expiredBook, cutoff - 1);
        setDeleted(QStringLiteral("bill_categories"), expiredCategory.id, cutoff - 1);
        setDeleted(QStringLiteral("bill_categories"), freshCategory.id, now);

        // The clock is pinned after the setup, because the purge derives its cutoff from this
        // time.
        ScopedClock clock(now);
        dao.purgeExpiredDeletedAccounting();
        QCOMPARE(dao.getBillRecordAny(expired), std::nullopt);
        QVERIFY(dao.getBillRecordAny(atCutoff).has_value());
        QVERIFY(dao.getBillRecordAny(noTime).has_value());
        QVERIFY(dao.getBillRecordAny(alive).has_value());
        QCOMPARE(dao.getAccountBookAny(expiredBook), std::nullopt);
        QCOMPARE(dao.getCategoryAny(expiredCategory.id), std::nullopt);
        QVERIFY(dao.getCategoryAny(freshCategory.id).has_value());
    }

    // Categories

    void createdCategoryCarriesItsValues()
    {
        ScopedClock clock(77);
        const auto category = dao.createCategory(false, QStringLiteral("奖金"));
        QVERIFY(category.id > 0);
        // A new category gets this icon and sort order 100 by default, and the kind given by the
        // first argument.
        QCOMPARE(category.icon, QStringLiteral("📝"));
        QCOMPARE(category.isExpense, false);
        QCOMPARE(category.sortOrder, 100);
        QCOMPARE(category.createdAt, 77);
        QCOMPARE(dao.getCategoryAny(category.id), std::optional(category));
    }

    void customCategoriesBySortOrderThenCreation()
    {
        const auto late = [&] {
            ScopedClock clock(20);
            return dao.createCategory(true, QStringLiteral("晚"));
        }();
        const auto early = [&] {
            ScopedClock clock(10);
            return dao.createCategory(false, QStringLiteral("早"));
        }();
        const auto first = [&] {
            ScopedClock clock(30);
            return dao.createCategory(true, QStringLiteral("先"));
        }();
        // A sort order of 5 comes before the default 100, so this newest category leads. The rest
        // fall back to createdAt ascending, mixing expense and income kinds.
        setColumn(QStringLiteral("bill_categories"), first.id, QStringLiteral("sort_order"), 5);
        const auto gone = dao.createCategory(true, QStringLiteral("删"));
        // Deleted categories are left out of the list.
        dao.deleteCategory(gone.id);
        const auto list = dao.getCustomCategories();
        QCOMPARE(list.size(), 3);
        QCOMPARE(list.at(0).id, first.id);
        QCOMPARE(list.at(1).id, early.id);
        QCOMPARE(list.at(2).id, late.id);
    }

    void categoryLifecycle()
    {
        const auto category = dao.createCategory(true, QStringLiteral("咖啡"));
        const qint64 book = bookAt(QStringLiteral("日常"), 1);
        const qint64 bill = billAt(book, 2, 10, true, category.id, QStringLiteral("咖啡"));
        QVERIFY(dao.activeCategoryExists(category.id));
        {
            ScopedClock clock(300);
            // Deleting a category leaves its bills pointing at it.
            dao.deleteCategory(category.id);
        }
        QVERIFY(!dao.activeCategoryExists(category.id));
        const auto deleted = dao.getDeletedCategories();
        QCOMPARE(deleted.size(), 1);
        QCOMPARE(deleted.first().deletedAt, std::optional<qint64>(300));
        QCOMPARE(dao.getBillRecordAny(bill)->categoryId, category.id);

        dao.restoreCategory(category.id, QStringLiteral("咖啡 (1)"));
        const auto restored = dao.getCategoryAny(category.id);
        QCOMPARE(restored->name, QStringLiteral("咖啡 (1)"));
        QVERIFY(!restored->isDeleted);
        QCOMPARE(restored->deletedAt, std::nullopt);

        // After permanent deletion, the bill keeps its own copy of the category id and name. The
        // icon is the one the bill was created with, not the category's default icon.
        dao.permanentlyDeleteCategory(category.id);
        QCOMPARE(dao.getCategoryAny(category.id), std::nullopt);
        const auto orphan = dao.getBillRecordAny(bill);
        QCOMPARE(orphan->categoryId, category.id);
        QCOMPARE(orphan->categoryName, QStringLiteral("咖啡"));
        QCOMPARE(orphan->categoryIcon, QStringLiteral("🍜"));
    }

    void categoryNameExistsPerKindAndOnlyForRows()
    {
        // Built-in names have no rows, so they are not reported, and the check depends on the
        // kind.
        QVERIFY(!dao.categoryNameExists(QStringLiteral("餐饮美食"), true));
        dao.createCategory(true, QStringLiteral("咖啡"));
        QVERIFY(dao.categoryNameExists(QStringLiteral("咖啡"), true));
        QVERIFY(!dao.categoryNameExists(QStringLiteral("咖啡"), false));
    }

    void builtInCategoryIdsNeverTouchTheDatabase()
    {
        // Negative ids are built-in categories, and empty id lists have nothing to change. Each
        // call must return without opening a database, which the unchanged openingCount shows.
        QTemporaryDir dir;
        makeDatabaseUnopenable(dir);
        const int openings = DatabaseHelper::openingCount();
        dao.deleteCategory(-3);
        dao.restoreCategory(-3, QStringLiteral("x"));
        dao.permanentlyDeleteCategory(-3);
        QVERIFY(!dao.activeCategoryExists(-3));
        dao.deleteBillRecordsByIds({});
        dao.updateBillRecordsCategory({}, QStringLiteral("x"), 1);
        QCOMPARE(DatabaseHelper::openingCount(), openings);
    }

    // Bill reads

    void monthRangeIsLocalToTheMillisecond()
    {
        // A month is [first local midnight, first local midnight of the next month).
        QCOMPARE(AccountingDao::monthRange(2025, 12), (TimeRange{localMs(2025, 12, 1), localMs(2026, 1, 1)}));
        QCOMPARE(AccountingDao::monthRange(2024, 2), (TimeRange{localMs(2024, 2, 1), localMs(2024, 3, 1)}));
        // Months outside 1..12 carry into the year.
        QCOMPARE(AccountingDao::monthRange(2025, 13), AccountingDao::monthRange(2026, 1));
        QCOMPARE(AccountingDao::monthRange(2025, 0), AccountingDao::monthRange(2024, 12));
        // Shanghai midnight is 16:00 UTC of the day before.
        QCOMPARE(AccountingDao::monthRange(2025, 12).start,
                 QDateTime(QDate(2025, 11, 30), QTime(16, 0), Qt::UTC).toMSecsSinceEpoch());
    }

    void monthReadTakesTheWholeMonthOnly()
    {
        const qint64 book = bookAt(QStringLiteral("日常"), 1);
        const qint64 other = bookAt(QStringLiteral("其他"), 1);
        // Boundary bills sit one millisecond on each side of December. Only first and last
        // qualify, listed newest first.
        billAt(book, localMs(2025, 11, 30, 23, 59, 59, 999));
        const qint64 first = billAt(book, localMs(2025, 12, 1));
        const qint64 last = billAt(book, localMs(2025, 12, 31, 23, 59, 59, 999));
        billAt(book, localMs(2026, 1, 1));
        billAt(other, localMs(2025, 12, 15));
        const qint64 deleted = billAt(book, localMs(2025, 12, 10));
        dao.deleteBillRecord(deleted, book);
        // Other books and deleted bills are excluded.
        QCOMPARE(idsOf(dao.getBillRecordsByMonth(book, 2025, 12)), (QList<qint64>{last, first}));
    }

    void rangeIsHalfOpen()
    {
        const qint64 book = bookAt(QStringLiteral("日常"), 1);
        // The start is inclusive and the end exclusive: 1000 and 1500 are in, 999 and 2000 are
        // out. The list runs newest first, and equal bounds give nothing.
        const qint64 atStart = billAt(book, 1'000);
        const qint64 inside = billAt(book, 1'500);
        billAt(book, 2'000);
        billAt(book, 999);
        QCOMPARE(idsOf(dao.getBillRecordsByDateRange(book, 1'000, 2'000)), (QList<qint64>{inside, atStart}));
        QVERIFY(dao.getBillRecordsByDateRange(book, 2'000, 2'000).isEmpty());
    }

    void filteredReadsAcrossBooks()
    {
        const qint64 a = bookAt(QStringLiteral("a"), 1);
        const qint64 b = bookAt(QStringLiteral("b"), 1);
        const qint64 c = bookAt(QStringLiteral("c"), 1);
        const qint64 aExpense = billAt(a, 100, 1, true);
        const qint64 bIncome = billAt(b, 200, 2, false);
        const qint64 cExpense = billAt(c, 300, 3, true);
        billAt(c, 400, 4, true); // outside the range
        const qint64 gone = billAt(a, 150, 5, true);
        dao.deleteBillRecord(gone, a);

        // No filter and an empty list both mean every book, and a nullopt kind means both kinds.
        // Results run newest first, and the deleted bill is missing.
        QCOMPARE(idsOf(dao.getBillRecordsFiltered(std::nullopt, 100, 400, std::nullopt)),
                 (QList<qint64>{cExpense, bIncome, aExpense}));
        QCOMPARE(idsOf(dao.getBillRecordsFiltered(QList<qint64>{}, 100, 400, std::nullopt)),
                 (QList<qint64>{cExpense, bIncome, aExpense}));
        QCOMPARE(idsOf(dao.getBillRecordsFiltered(std::nullopt, 100, 400, true)), (QList<qint64>{cExpense, aExpense}));
        QCOMPARE(idsOf(dao.getBillRecordsFiltered(std::nullopt, 100, 400, false)), (QList<qint64>{bIncome}));
        // A book list restricts the books, and the kind flag narrows the result further.
        QCOMPARE(idsOf(dao.getBillRecordsFiltered(QList<qint64>{a, c}, 100, 400, std::nullopt)),
                 (QList<qint64>{cExpense, aExpense}));
        QCOMPARE(idsOf(dao.getBillRecordsFiltered(QList<qint64>{a, b, c}, 100, 400, true)),
                 (QList<qint64>{cExpense, aExpense}));
    }

    void categoryReadsSpanBooks()
    {
        const qint64 a = bookAt(QStringLiteral("a"), 1);
        const qint64 b = bookAt(QStringLiteral("b"), 1);
        // Category −2 has bills in two books, one of them deleted, plus one bill in −3.
        const qint64 first = billAt(a, 10, 1, true, -2);
        const qint64 second = billAt(b, 20, 1, true, -2);
        billAt(b, 30, 1, true, -3);
        const qint64 gone = billAt(b, 40, 1, true, -2);
        dao.deleteBillRecord(gone, b);
        // Both category list reads span books, skip deleted bills and list newest first; a
        // category with no bills gives an empty id list.
        QCOMPARE(idsOf(dao.getBillRecordsByCategory(-2)), (QList<qint64>{second, first}));
        QCOMPARE(idsOf(dao.getAllBillRecordsByCategory(-2)), (QList<qint64>{second, first}));
        // Only the ids, for a delete: active ones of every book, ascending.
        QCOMPARE(dao.getBillRecordIdsByCategory(-2), (QList<qint64>{first, second}));
        QVERIFY(dao.getBillRecordIdsByCategory(-9).isEmpty());
    }

    void deletedBillsNewestDeletionFirst()
    {
        const qint64 a = bookAt(QStringLiteral("a"), 1);
        const qint64 b = bookAt(QStringLiteral("b"), 1);
        const qint64 single = billAt(a, 10);
        const qint64 withBook = billAt(b, 10);
        {
            ScopedClock clock(100);
            dao.deleteBillRecord(single, a);
        }
        {
            ScopedClock clock(200);
            dao.deleteAccountBook(b);
        }
        // A bill deleted with its book at 200 is listed before one deleted alone at 100, so the
        // cascade sets deletedAt just as a direct delete does.
        QCOMPARE(idsOf(dao.getDeletedBillRecords()), (QList<qint64>{withBook, single}));
    }

    void unreadableRowFailsTheRead()
    {
        const qint64 book = bookAt(QStringLiteral("a"), 1);
        const qint64 bill = billAt(book, localMs(2025, 12, 2));
        // Text in amount cannot be read as a number. The read throws RecordTypeError rather than
        // DatabaseError, and the warning names the column.
        setColumn(QStringLiteral("bill_records"), bill, QStringLiteral("amount"), QStringLiteral("abc"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                               "^\\[AccountingDao\\.getBillRecordsByMonth\\] Failed: .*amount")));
        QVERIFY_THROWS_EXCEPTION(RecordTypeError, dao.getBillRecordsByMonth(book, 2025, 12));
    }

    // Bill writes

    void createdBillCarriesItsValuesAndStampsTheBook()
    {
        const qint64 book = bookAt(QStringLiteral("a"), 1);
        ScopedClock clock(900);
        // Creating a bill stamps its book's updatedAt with the creation time.
        const auto bill = dao.createBillRecord(book, -1, QStringLiteral("餐饮美食"), QStringLiteral("🍜"), 12.5, false,
                                               QStringLiteral("午饭"));
        QCOMPARE(bill.accountBookId, book);
        QCOMPARE(bill.amount, 12.5);
        QCOMPARE(bill.isExpense, false);
        QCOMPARE(bill.note, std::optional(QStringLiteral("午饭")));
        QCOMPARE(bill.createdAt, 900);
        QCOMPARE(dao.getBillRecordAny(bill.id), std::optional(bill));
        QCOMPARE(dao.getAccountBook(book)->updatedAt, 900);
    }

    void billIntoADeletedBookLeavesTheBookAlone()
    {
        const qint64 book = bookAt(QStringLiteral("a"), 1);
        {
            ScopedClock clock(50);
            dao.deleteAccountBook(book);
        }
        // A bill can be added to a deleted book. The insert succeeds, but the book's updatedAt
        // stays at its deletion time.
        const qint64 bill = billAt(book, 100);
        QVERIFY(dao.getBillRecordAny(bill).has_value());
        QCOMPARE(dao.getAccountBookAny(book)->updatedAt, 50);
    }

    void deletingADeletedBillWritesANewTime()
    {
        const qint64 book = bookAt(QStringLiteral("a"), 1);
        const qint64 bill = billAt(book, 10);
        {
            ScopedClock clock(100);
            dao.deleteBillRecord(bill, book);
        }
        // Deleting a bill stamps its book.
        QCOMPARE(dao.getAccountBook(book)->updatedAt, 100);
        {
            ScopedClock clock(200);
            // Deleting the bill again is not refused; it overwrites deletedAt with the new time.
            dao.deleteBillRecord(bill, book);
        }
        QCOMPARE(dao.getBillRecordAny(bill)->deletedAt, std::optional<qint64>(200));
    }

    void deletingByIdsMarksEveryListedBill()
    {
        const qint64 book = bookAt(QStringLiteral("a"), 1);
        const qint64 first = billAt(book, 10);
        const qint64 second = billAt(book, 20);
        const qint64 untouched = billAt(book, 30);
        {
            ScopedClock clock(40);
            dao.deleteBillRecord(second, book);
        }
        {
            ScopedClock clock(500);
            // The already-deleted second bill gets the new time too, and the unknown id 9999 is
            // skipped without error.
            dao.deleteBillRecordsByIds({first, second, 9'999});
        }
        QCOMPARE(dao.getBillRecordAny(first)->deletedAt, std::optional<qint64>(500));
        QCOMPARE(dao.getBillRecordAny(second)->deletedAt, std::optional<qint64>(500));
        QVERIFY(!dao.getBillRecordAny(untouched)->isDeleted);
        QCOMPARE(dao.getAccountBook(book)->updatedAt, 40); // no book is stamped
    }

    void movingBillsSkipsDeletedOnesAndKeepsIcons()
    {
        const qint64 book = bookAt(QStringLiteral("a"), 1);
        const qint64 moved = billAt(book, 10, 1, true, -1);
        const qint64 deleted = billAt(book, 20, 1, true, -1);
        const qint64 unlisted = billAt(book, 30, 1, true, -1);
        dao.deleteBillRecord(deleted, book);
        // Only active listed bills move. The deleted bill keeps −1, and on the moved bill only the
        // id and name change while the icon stays.
        dao.updateBillRecordsCategory({moved, deleted}, QStringLiteral("咖啡"), 7);
        const auto movedBill = dao.getBillRecordAny(moved);
        QCOMPARE(movedBill->categoryId, 7);
        QCOMPARE(movedBill->categoryName, QStringLiteral("咖啡"));
        QCOMPARE(movedBill->categoryIcon, QStringLiteral("🍜"));
        QCOMPARE(dao.getBillRecordAny(deleted)->categoryId, -1);
        QCOMPARE(dao.getBillRecordAny(unlisted)->categoryId, -1);
    }

    void restoringABillSetsItsPlaceAndStampsTheBook()
    {
        const qint64 book = bookAt(QStringLiteral("a"), 1);
        const qint64 target = bookAt(QStringLiteral("b"), 1);
        const qint64 bill = billAt(book, 10);
        dao.deleteBillRecord(bill, book);
        {
            ScopedClock clock(50);
            dao.deleteAccountBook(target);
        }
        {
            ScopedClock clock(600);
            // The bill is restored into the other book with the category given here, even though
            // that book is deleted.
            dao.restoreBillRecord(bill, target, -2, QStringLiteral("服饰装扮"), QStringLiteral("👔"));
        }
        const auto restored = dao.getBillRecordAny(bill);
        QCOMPARE(restored->accountBookId, target);
        QCOMPARE(restored->categoryId, -2);
        QCOMPARE(restored->categoryName, QStringLiteral("服饰装扮"));
        QCOMPARE(restored->categoryIcon, QStringLiteral("👔"));
        QVERIFY(!restored->isDeleted);
        QCOMPARE(restored->deletedAt, std::nullopt);
        // Stamped whatever its state: the caller restores into the book it chose.
        QCOMPARE(dao.getAccountBookAny(target)->updatedAt, 600);

        // Permanent deletion removes the row outright.
        dao.permanentlyDeleteBillRecord(bill);
        QCOMPARE(dao.getBillRecordAny(bill), std::nullopt);
    }

    // A bill write and its book's stamp are one commit: when the stamp cannot be
    // written, the bill is as it was and the caller hears of it.
    void billWriteFailsWholeWhenTheBookStampFails_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("create") << "createBillRecord";
        QTest::newRow("delete") << "deleteBillRecord";
        QTest::newRow("restore") << "restoreBillRecord";
    }

    void billWriteFailsWholeWhenTheBookStampFails()
    {
        QFETCH(QString, operation);
        const qint64 book = bookAt(QStringLiteral("日常"), 1);
        const qint64 active = billAt(book, 10);
        const qint64 gone = billAt(book, 20);
        {
            ScopedClock clock(30);
            // Leaves one deleted bill to restore, and stamps the book at 30, the value checked at
            // the end.
            dao.deleteBillRecord(gone, book);
        }
        // Snapshot of every bill row, ordered by id so that the later comparison is positional.
        const SqlRows before = db().query(QStringLiteral("bill_records"), {.orderBy = QStringLiteral("id")});
        // Blocks every update of account_books, which each of the three bill writes needs for its
        // stamp.
        db().execute(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON account_books "
                                    "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^\\[AccountingDao\\.%1\\] Failed: ").arg(operation)));
        ScopedClock clock(500);
        // Create, delete and restore all stamp the book, so each must fail as a whole.
        const auto run = [&] {
            if (operation == QLatin1String("createBillRecord"))
                dao.createBillRecord(book, -1, QStringLiteral("餐饮美食"), QStringLiteral("🍜"), 3, true, std::nullopt);
            else if (operation == QLatin1String("deleteBillRecord"))
                dao.deleteBillRecord(active, book);
            else
                dao.restoreBillRecord(gone, book, -2, QStringLiteral("服饰装扮"), QStringLiteral("👔"));
        };
        QVERIFY_THROWS_EXCEPTION(DatabaseError, run());
        // Every bill row must match the snapshot: no insert, deletion mark or restore may remain.
        QCOMPARE(db().query(QStringLiteral("bill_records"), {.orderBy = QStringLiteral("id")}), before);
        QCOMPARE(dao.getAccountBook(book)->updatedAt, 30);
    }

    // Totals

    void balanceIsIncomeMinusExpense()
    {
        const qint64 book = bookAt(QStringLiteral("a"), 1);
        const qint64 empty = bookAt(QStringLiteral("b"), 1);
        // Income of 100 minus expense of 30 is 70. The deleted 1000 expense is excluded, and a
        // book with no bills gives 0.
        billAt(book, 10, 100, false);
        billAt(book, 20, 30, true);
        const qint64 gone = billAt(book, 30, 1'000, true);
        dao.deleteBillRecord(gone, book);
        QCOMPARE(dao.getTotalAmount(book), 70.0);
        QCOMPARE(dao.getTotalAmount(empty), 0.0);
    }

    void rangeTotalsAndCounts()
    {
        const qint64 a = bookAt(QStringLiteral("a"), 1);
        const qint64 b = bookAt(QStringLiteral("b"), 1);
        billAt(a, 100, 1.25, true);
        billAt(b, 200, 2.5, true);
        billAt(b, 300, 40, false);
        billAt(b, 400, 80, true); // end bound: outside
        // Expenses in [100, 400): 1.25 + 2.5 = 3.75. An empty list again means every book.
        QCOMPARE(dao.getTotalAmountByDateRange(std::nullopt, 100, 400, true), 3.75);
        QCOMPARE(dao.getTotalAmountByDateRange(QList<qint64>{}, 100, 400, true), 3.75);
        QCOMPARE(dao.getTotalAmountByDateRange(QList<qint64>{b}, 100, 400, true), 2.5);
        QCOMPARE(dao.getTotalAmountByDateRange(std::nullopt, 100, 400, false), 40.0);
        QCOMPARE(dao.getBillRecordCountByRange(std::nullopt, 100, 400, true), 2);
        // Raising the end to 401 brings in the bill at 400, giving three expenses.
        QCOMPARE(dao.getBillRecordCountByRange(QList<qint64>{a, b}, 100, 401, true), 3);
        // A range with no bills gives 0 for both the sum and the count.
        QCOMPARE(dao.getTotalAmountByDateRange(std::nullopt, 5'000, 6'000, true), 0.0);
        QCOMPARE(dao.getBillRecordCountByRange(std::nullopt, 5'000, 6'000, true), 0);
    }

    void summariesSplitExpenseAndIncome()
    {
        const qint64 book = bookAt(QStringLiteral("a"), 1);
        billAt(book, localMs(2025, 12, 1), 10, true);
        billAt(book, localMs(2025, 12, 31, 23, 59), 5.5, true);
        billAt(book, localMs(2025, 12, 15), 100, false);
        billAt(book, localMs(2026, 1, 1), 1'000, true);
        const qint64 odd = billAt(book, localMs(2025, 12, 16), 7, true);
        // Only the flag 1 is an expense.
        setColumn(QStringLiteral("bill_records"), odd, QStringLiteral("is_expense"), 2);
        // Expense is 10 + 5.5 = 15.5. Income is 100 plus the 7 of the bill flagged 2, giving 107.
        // The January bill is outside the month.
        QCOMPARE(dao.getMonthSummary(book, 2025, 12), (ExpenseIncomeTotals{15.5, 107}));
        // The one-day range holds only the income at December 15, 00:00; the bill at December 16,
        // 00:00 sits on the exclusive end.
        QCOMPARE(dao.getSummaryByDateRange(book, localMs(2025, 12, 15), localMs(2025, 12, 16)),
                 (ExpenseIncomeTotals{0, 100}));
        // A month with no bills gives zero totals.
        QCOMPARE(dao.getMonthSummary(book, 2025, 11), (ExpenseIncomeTotals{}));
    }

    void todayIsTheLocalCalendarDay()
    {
        const qint64 now = localMs(2025, 6, 10, 15, 0);
        const qint64 book = bookAt(QStringLiteral("a"), 1);
        billAt(book, localMs(2025, 6, 10), 1, true);
        billAt(book, localMs(2025, 6, 10, 23, 59, 59, 999), 2, false);
        billAt(book, localMs(2025, 6, 11), 4, true);
        billAt(book, localMs(2025, 6, 9, 23, 59, 59, 999), 8, true);
        // todayRange is the local day that contains the pinned time. The bills one millisecond
        // before it and at the next midnight fall outside, leaving expense 1 and income 2.
        ScopedClock clock(now);
        QCOMPARE(AccountingDao::todayRange(), (TimeRange{localMs(2025, 6, 10), localMs(2025, 6, 11)}));
        QCOMPARE(dao.getTodaySummary(book), (ExpenseIncomeTotals{1, 2}));
    }

    void sumsAndGroupingsDoNotDependOnTheTotalsIndex()
    {
        // Floating-point sums depend on the order of their terms: the reads over the
        // covering index must add the same bills in the same order as over the plain
        // (book, time) index they used before, bills of the same minute included.
        const QList<qint64> books{bookAt(QStringLiteral("a"), 1), bookAt(QStringLiteral("b"), 1),
                                  bookAt(QStringLiteral("c"), 1)};
        const QStringList names{"餐饮美食", "交通出行", "购物消费", "居家生活", "医疗健康", "工资", "理财"};
        const qint64 first = localMs(2025, 3, 1);
        // A fixed seed makes every run generate the same 3000 bills.
        QRandomGenerator random(45);
        // Rows are inserted directly in one transaction, bypassing the DAO. About one in four is
        // income, one in twenty is deleted, and one in five amounts is drawn as a whole number.
        db().transaction([&](AppDatabase &tx) {
            for (int i = 0; i < 3000; ++i) {
                // Whole hours within two months: most bills share their time with others.
                const qint64 at = first + qint64(random.bounded(24 * 61)) * 3'600'000;
                const double amount =
                    random.bounded(5) == 0 ? double(random.bounded(1, 500)) : random.bounded(1, 100'000) / 100.0;
                tx.insert(QStringLiteral("bill_records"),
                          {{QStringLiteral("account_book_id"), books.at(random.bounded(3))},
                           {QStringLiteral("category_id"), -1},
                           {QStringLiteral("category_name"), names.at(random.bounded(int(names.size())))},
                           {QStringLiteral("category_icon"), QStringLiteral("🍜")},
                           {QStringLiteral("amount"), amount},
                           {QStringLiteral("is_expense"), random.bounded(4) == 0 ? 0 : 1},
                           {QStringLiteral("note"), QVariant()},
                           {QStringLiteral("created_at"), at},
                           {QStringLiteral("is_deleted"), random.bounded(20) == 0 ? 1 : 0},
                           {QStringLiteral("deleted_at"), QVariant()}});
            }
        });
        // Requires over 100 bills that share their time with another, so ties in created_at are
        // actually exercised.
        QVERIFY(count(QStringLiteral("bill_records"), QStringLiteral("created_at IN (SELECT created_at FROM "
                                                                     "bill_records GROUP BY created_at "
                                                                     "HAVING COUNT(*) > 1)")) > 100);
        // 17 significant digits expose any difference in the last bit of a double.
        const auto exact = [](double value) { return QString::number(value, 'g', 17); };
        // Collects the output of every aggregate read, for each book filter over both ranges and
        // both kinds, plus per-book summaries and bill listings, so the two runs can be compared
        // entry by entry.
        const auto everyRead = [&] {
            QStringList out;
            // The filters cover all books, one book, and two books given out of id order.
            const QList<std::optional<QList<qint64>>> filters{books, QList<qint64>{books.at(1)},
                                                              QList<qint64>{books.at(2), books.at(0)}};
            const QList<TimeRange> ranges{{first, localMs(2025, 5, 1)}, {localMs(2025, 3, 10), localMs(2025, 3, 17)}};
            for (const auto &filter : filters) {
                for (const TimeRange &range : ranges) {
                    for (const bool expense : {true, false}) {
                        for (const CategoryTotal &total :
                             dao.getCategoryTotals(filter, range.start, range.end, expense))
                            out << total.categoryName + u' ' + exact(total.total) + u' ' +
                                       QString::number(total.latestCreatedAt);
                        for (const DayTotal &total : dao.getLocalDayTotals(filter, range.start, range.end, expense))
                            out << total.day.toString(Qt::ISODate) + u' ' + exact(total.total);
                        out << exact(dao.getTotalAmountByDateRange(filter, range.start, range.end, expense))
                            << QString::number(dao.getBillRecordCountByRange(filter, range.start, range.end, expense));
                    }
                }
            }
            for (const qint64 book : books) {
                const ExpenseIncomeTotals totals = dao.getSummaryByDateRange(book, first, localMs(2025, 5, 1));
                out << exact(totals.expense) << exact(totals.income);
                for (const BillRecord &bill : dao.getBillRecordsByDateRange(book, first, localMs(2025, 4, 1)))
                    out << QString::number(bill.id);
            }
            return out;
        };
        const QStringList withIndex = everyRead();
        // Asks SQLite how it would run a category-totals query, to confirm the first run really
        // went through the covering index. Without that, the comparison would prove nothing.
        const QString plan = db().rawQuery(QStringLiteral("EXPLAIN QUERY PLAN SELECT category_name, TOTAL(amount), "
                                                          "MAX(created_at) FROM bill_records WHERE is_deleted = 0 AND "
                                                          "account_book_id IN (1, 2) AND is_expense = 1 AND "
                                                          "created_at >= 0 AND created_at < 1 GROUP BY category_name"))
                                 .first()
                                 .value(QStringLiteral("detail"))
                                 .toString();
        QVERIFY2(plan.contains(QStringLiteral("COVERING INDEX idx_bill_records_book_totals")), qPrintable(plan));

        // Swaps in the plain (book, time) index so that the second run reads through it.
        db().execute(QStringLiteral("DROP INDEX idx_bill_records_book_totals"));
        db().execute(QStringLiteral("CREATE INDEX idx_bill_records_book_created ON bill_records "
                                    "(account_book_id, created_at)"));
        const QStringList withoutIndex = everyRead();
        QCOMPARE(withIndex.size(), withoutIndex.size());
        // Every sum, count, day total and listing must match exactly.
        QCOMPARE(withIndex, withoutIndex);

        // The data is one where the order matters: adding a book's amounts in another
        // order gives other sums.
        bool orderMatters = false;
        for (const qint64 book : books) {
            QList<double> amounts;
            // Sums each book's amounts forward and backward in time order. A difference for any
            // book shows that the data's sums depend on order.
            for (const SqlRow &row : db().rawQuery(QStringLiteral("SELECT amount FROM bill_records WHERE "
                                                                  "account_book_id = ? ORDER BY created_at, id"),
                                                   {book}))
                amounts.append(row.value(QStringLiteral("amount")).toDouble());
            double forward = 0;
            for (const double amount : std::as_const(amounts))
                forward += amount;
            double backward = 0;
            for (auto it = amounts.crbegin(); it != amounts.crend(); ++it)
                backward += *it;
            orderMatters = orderMatters || exact(forward) != exact(backward);
        }
        QVERIFY(orderMatters);
    }

    // Error convention

    void failuresAreLoggedAndThrown_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("dropped");
        QTest::newRow("getAccountBooks") << "getAccountBooks"
                                         << "account_books";
        QTest::newRow("createAccountBook") << "createAccountBook"
                                           << "account_books";
        QTest::newRow("getCustomCategories") << "getCustomCategories"
                                             << "bill_categories";
        QTest::newRow("getBillRecordsFiltered") << "getBillRecordsFiltered"
                                                << "bill_records";
        QTest::newRow("getTotalAmount") << "getTotalAmount"
                                        << "bill_records";
        QTest::newRow("getMonthSummary") << "getMonthSummary"
                                         << "bill_records";
        // Purging also deletes from bill_categories, so dropping that table makes the purge fail.
        QTest::newRow("purgeExpiredDeletedAccounting") << "purgeExpiredDeletedAccounting"
                                                       << "bill_categories";
    }

    void failuresAreLoggedAndThrown()
    {
        QFETCH(QString, operation);
        QFETCH(QString, dropped);
        // Foreign keys are turned off so that references from other tables cannot hold back the
        // drop.
        db().execute(QStringLiteral("PRAGMA foreign_keys = OFF"));
        db().execute(QStringLiteral("DROP TABLE ") + dropped);
        // Each operation must log under its own name before the exception leaves it.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^\\[AccountingDao\\.%1\\] Failed: ").arg(operation)));
        const auto run = [&] {
            if (operation == QLatin1String("getAccountBooks"))
                dao.getAccountBooks();
            else if (operation == QLatin1String("createAccountBook"))
                dao.createAccountBook(QStringLiteral("x"));
            else if (operation == QLatin1String("getCustomCategories"))
                dao.getCustomCategories();
            else if (operation == QLatin1String("getBillRecordsFiltered"))
                dao.getBillRecordsFiltered(QList<qint64>{1, 2}, 0, 1, true);
            else if (operation == QLatin1String("getTotalAmount"))
                dao.getTotalAmount(1);
            else if (operation == QLatin1String("getMonthSummary"))
                dao.getMonthSummary(1, 2025, 1);
            else
                dao.purgeExpiredDeletedAccounting();
        };
        // After logging, the failure is rethrown as DatabaseError.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, run());
    }

    void failedPurgeUndoesItsDeletions()
    {
        const qint64 now = localMs(2025, 6, 10);
        const qint64 book = bookAt(QStringLiteral("a"), 1);
        const qint64 bill = billAt(book, 1);
        // The bill was deleted at time 1, so it is expired at the pinned time.
        db().update(QStringLiteral("bill_records"),
                    {{QStringLiteral("is_deleted"), 1}, {QStringLiteral("deleted_at"), 1}}, QStringLiteral("id = ?"),
                    {bill});
        // Only deletes from categories are blocked, so the category below can still be created and
        // marked deleted.
        db().execute(QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON bill_categories "
                                    "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        const auto category = dao.createCategory(true, QStringLiteral("c"));
        db().update(QStringLiteral("bill_categories"),
                    {{QStringLiteral("is_deleted"), 1}, {QStringLiteral("deleted_at"), 1}}, QStringLiteral("id = ?"),
                    {category.id});
        ScopedClock clock(now);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                               "^\\[AccountingDao\\.purgeExpiredDeletedAccounting\\] Failed: ")));
        // The purge reaches the expired category and fails there.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, dao.purgeExpiredDeletedAccounting());
        // The expired bill must still exist after the failed purge, so its deletion is not kept on
        // its own.
        QVERIFY(dao.getBillRecordAny(bill).has_value());
    }
};

QTEST_GUILESS_MAIN(TestAccountingDao)
#include "tst_accounting_dao.moc"
