/*
 * Declares the concrete IAccountingService, overriding every operation of the interface. Marking
 * each one override makes the compiler reject any signature that drifts from the interface. The
 * only instance state is one AccountingDao held by value. The two static order keys and dayRange
 * are class-level helpers that need no instance.
 */
#pragma once

#include "database/dao/accounting_dao.h"
#include "domain/accounting/i_accounting_service.h"

namespace tarnu {

// Bookkeeping over AccountingDao. Owns the built-in categories and merges them with
// the user's in the saved order; everything else reads through to the store. Keeps
// no cache: every call reads the database.
class AccountingService : public IAccountingService
{
public:
    // Preference keys of the saved display order of each kind.
    static inline const QString expenseOrderKey = QStringLiteral("accounting.category_order.expense");
    // Expense and income orders live under separate keys, so saving one kind's order never touches
    // the other's. As static inline members, each key is a single QString shared by every
    // instance.
    static inline const QString incomeOrderKey = QStringLiteral("accounting.category_order.income");

    // Local midnight of the first day to local midnight after the last day.
    // Invalid date-times throw std::invalid_argument.
    static TimeRange dayRange(const QDateTime &firstDay, const QDateTime &lastDay);

    // isExpense picks the kind: true for expense, false for income. This matches the isExpense
    // field that BuiltInCategories sets on each built-in entry.
    QList<BillCategory> getAllCategories(bool isExpense) override;
    void saveCategoryOrder(bool isExpense, const QList<BillCategory> &categories) override;
    BillCategory createCategory(bool isExpense, const QString &name) override;
    // Takes a raw id. Built-in entries carry negative ids (-1 to -32, -98 and -99), so the sign of
    // an id tells a built-in entry from a stored one.
    void deleteCategory(qint64 id) override;
    void deleteCategoryWithBills(qint64 categoryId, const QList<qint64> &billIds) override;
    // from and moved are plain ids, but target is a whole BillCategory. A built-in entry taken
    // from BuiltInCategories::all or byId can therefore be passed directly.
    void moveBillsAndDeleteCategory(qint64 from, const QList<qint64> &moved, const BillCategory &target) override;

    QList<AccountBook> getAccountBooks() override;
    std::optional<AccountBook> getAccountBook(qint64 id) override;
    AccountBook createAccountBook(const QString &name) override;
    void updateAccountBook(qint64 id, const QString &name) override;
    void deleteAccountBook(qint64 id) override;

    // The category name and icon travel alongside categoryId, so each bill receives them at
    // booking. updateBillRecordsCategory later takes a new name and id but no icon.
    BillRecord createBillRecord(qint64 accountBookId, qint64 categoryId, const QString &categoryName,
                                const QString &categoryIcon, double amount, bool isExpense,
                                const std::optional<QString> &note = std::nullopt) override;
    // Needs the bill's account book id as well as its own id, unlike deleteBillRecordsByIds, which
    // takes ids alone.
    void deleteBillRecord(qint64 id, qint64 accountBookId) override;
    void deleteBillRecordsByIds(const QList<qint64> &ids) override;
    void updateBillRecordsCategory(const QList<qint64> &ids, const QString &categoryName, qint64 categoryId) override;
    QList<BillRecord> getBillRecordsByMonth(qint64 accountBookId, int year, int month) override;
    ExpenseIncomeTotals getMonthSummary(qint64 accountBookId, int year, int month) override;
    QList<BillRecord> getAllBillRecordsByCategory(qint64 categoryId) override;
    QList<qint64> getBillRecordIdsByCategory(qint64 categoryId) override;
    QList<BillRecord> getBillRecordsByDateRange(qint64 accountBookId, const QDateTime &firstDay,
                                                const QDateTime &lastDay) override;
    ExpenseIncomeTotals getSummaryByDateRange(qint64 accountBookId, const QDateTime &firstDay,
                                              const QDateTime &lastDay) override;

    QList<BillRecord> getBillRecordsFiltered(const std::optional<QList<qint64>> &accountBookIds, qint64 start,
                                             qint64 end) override;
    double getTotalAmountByDateRange(const std::optional<QList<qint64>> &accountBookIds, qint64 start, qint64 end,
                                     bool isExpense) override;
    qint64 getBillRecordCountByRange(const std::optional<QList<qint64>> &accountBookIds, qint64 start, qint64 end,
                                     bool isExpense) override;
    // isExpense is std::optional<bool> here, unlike the plain bool of the totals and counts.
    // Leaving it empty is a third choice beside expense and income.
    AccountingStats getStatsByCategory(const std::optional<QList<qint64>> &accountBookIds, qint64 start, qint64 end,
                                       const std::optional<bool> &isExpense) override;
    AccountingStats getStatsByDateRange(const std::optional<QList<qint64>> &accountBookIds, qint64 start, qint64 end,
                                        const QString &granularity, const std::optional<bool> &isExpense) override;

    // The three restore and three permanent-delete calls each take only an id, one pair per record
    // kind. These match the three kinds a DeletedAccountingItem can hold.
    QList<DeletedAccountingItem> getDeletedAccountingItems() override;
    void restoreAccountBook(qint64 id) override;
    void restoreCategory(qint64 id) override;
    void restoreBillRecord(qint64 id) override;
    void permanentlyDeleteAccountBook(qint64 id) override;
    void permanentlyDeleteBillRecord(qint64 id) override;
    void permanentlyDeleteCategory(qint64 id) override;
    void emptyDeletedAccounting() override;

private:
    // Held by value, so the DAO object lives and dies with the service.
    AccountingDao m_dao;
};

} // namespace tarnu
