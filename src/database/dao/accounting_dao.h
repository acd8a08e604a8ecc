#pragma once

#include "core/models/accounting_record.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace tarnu {

// The two totals of a summary: money spent and money received.
struct ExpenseIncomeTotals
{
    double expense = 0.0;
    double income = 0.0;

    bool operator==(const ExpenseIncomeTotals &other) const = default;
};

// A half-open span of booking times: start included, end excluded (epoch ms).
struct TimeRange
{
    qint64 start = 0;
    qint64 end = 0;

    bool operator==(const TimeRange &other) const = default;
};

// The sum of the bills that bear one category name, and when the newest was booked.
struct CategoryTotal
{
    QString categoryName;
    double total = 0.0;
    qint64 latestCreatedAt = 0;

    bool operator==(const CategoryTotal &other) const = default;
};

// The sum of the bills booked on one local calendar day.
struct DayTotal
{
    QDate day;
    double total = 0.0;

    bool operator==(const DayTotal &other) const = default;
};

// Data access of the bookkeeping tables: account_books, bill_categories and
// bill_records. Holds no state; any number of instances may exist. Every public
// operation logs "[AccountingDao.<operation>] Failed: <error>" and throws on.
//
// Categories with negative ids are built in: they have no row, and the operations
// on one category by id return at once for them, without opening the database.
class AccountingDao
{
public:
    // Local midnight of the month's first day to local midnight of the next month's.
    // A month outside 1 to 12 carries into the year.
    static TimeRange monthRange(int year, int month);
    // Local midnight today to local midnight tomorrow.
    static TimeRange todayRange();

    // Account books
    QList<AccountBook> getAccountBooks() const;
    std::optional<AccountBook> getAccountBook(qint64 id) const;
    std::optional<AccountBook> getAccountBookAny(qint64 id) const;
    QList<AccountBook> getDeletedAccountBooks() const;
    AccountBook createAccountBook(const QString &name) const;
    // Renames an active book; a deleted or absent one is left alone.
    void updateAccountBook(qint64 id, const QString &name) const;
    bool accountBookNameExists(const QString &name) const;
    bool activeAccountBookExists(qint64 id) const;
    // The oldest active book, or a new "恢复账本" when there is none.
    qint64 ensureRestoreAccountBook() const;

    // Categories (user-made only)
    QList<BillCategory> getCustomCategories() const;
    QList<BillCategory> getDeletedCategories() const;
    std::optional<BillCategory> getCategoryAny(qint64 id) const;
    BillCategory createCategory(bool isExpense, const QString &name) const;
    void deleteCategory(qint64 id) const;
    void restoreCategory(qint64 id, const QString &name) const;
    void permanentlyDeleteCategory(qint64 id) const;
    bool activeCategoryExists(qint64 id) const;
    bool categoryNameExists(const QString &name, bool isExpense) const;

    // A book together with its bills, and the whole recycle bin
    void deleteAccountBook(qint64 id) const;
    void restoreAccountBook(qint64 id, const QString &name) const;
    void permanentlyDeleteAccountBook(qint64 id) const;
    void emptyDeletedAccounting() const;
    // Removes bills, books and categories deleted longer ago than the retention period.
    void purgeExpiredDeletedAccounting() const;

    // Bill reads, newest booking first
    QList<BillRecord> getBillRecordsByMonth(qint64 accountBookId, int year, int month) const;
    QList<BillRecord> getBillRecordsByDateRange(qint64 accountBookId, qint64 start, qint64 end) const;
    // Active bills of the listed books (all books when none or empty) in the range,
    // of one kind when given.
    QList<BillRecord> getBillRecordsFiltered(const std::optional<QList<qint64>> &accountBookIds, qint64 start,
                                             qint64 end, const std::optional<bool> &isExpense) const;
    QList<BillRecord> getBillRecordsByCategory(qint64 categoryId) const;
    QList<BillRecord> getAllBillRecordsByCategory(qint64 categoryId) const;
    // The ids of the category's active bills in every book, in ascending order.
    QList<qint64> getBillRecordIdsByCategory(qint64 categoryId) const;
    std::optional<BillRecord> getBillRecordAny(qint64 id) const;
    QList<BillRecord> getDeletedBillRecords() const;

    // Bill writes
    BillRecord createBillRecord(qint64 accountBookId, qint64 categoryId, const QString &categoryName,
                                const QString &categoryIcon, double amount, bool isExpense,
                                const std::optional<QString> &note) const;
    void deleteBillRecord(qint64 id, qint64 accountBookId) const;
    void deleteBillRecordsByIds(const QList<qint64> &ids) const;
    // Moves active bills to another category; they keep the icon they were booked with.
    void updateBillRecordsCategory(const QList<qint64> &ids, const QString &categoryName, qint64 categoryId) const;
    void restoreBillRecord(qint64 id, qint64 accountBookId, qint64 categoryId, const QString &categoryName,
                           const QString &categoryIcon) const;
    void permanentlyDeleteBillRecord(qint64 id) const;

    // Totals and counts
    // The book's balance: income minus expense over its active bills.
    double getTotalAmount(qint64 accountBookId) const;
    double getTotalAmountByDateRange(const std::optional<QList<qint64>> &accountBookIds, qint64 start, qint64 end,
                                     bool isExpense) const;
    qint64 getBillRecordCountByRange(const std::optional<QList<qint64>> &accountBookIds, qint64 start, qint64 end,
                                     bool isExpense) const;
    ExpenseIncomeTotals getMonthSummary(qint64 accountBookId, int year, int month) const;
    ExpenseIncomeTotals getSummaryByDateRange(qint64 accountBookId, qint64 start, qint64 end) const;
    ExpenseIncomeTotals getTodaySummary(qint64 accountBookId) const;

    // Groupings of the bills getBillRecordsFiltered selects, summed by SQLite so that
    // no bill is loaded.
    // Per stored category name; the name whose newest bill is the newest comes first
    // (names whose newest bills share a booking time in name order).
    QList<CategoryTotal> getCategoryTotals(const std::optional<QList<qint64>> &accountBookIds, qint64 start, qint64 end,
                                           const std::optional<bool> &isExpense) const;
    // Per local calendar day of booking, earliest first; clock changes of the local
    // time zone inside the range are honoured.
    QList<DayTotal> getLocalDayTotals(const std::optional<QList<qint64>> &accountBookIds, qint64 start, qint64 end,
                                      const std::optional<bool> &isExpense) const;
};

} // namespace tarnu
