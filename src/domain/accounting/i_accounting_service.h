#pragma once

#include "core/models/accounting_record.h"
#include "database/dao/accounting_dao.h"
#include "domain/accounting/accounting_stats_entry.h"
#include "domain/accounting/deleted_accounting_item.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace tarnu {

// Bookkeeping as the screens, the assistant and the recurring-bill engine see it:
// account books, built-in and user categories in the saved order, bills, statistics
// and the bookkeeping side of the recycle bin. Calls are synchronous; errors of the
// store pass through unchanged. No operation here touches a change counter: whoever
// changes books or categories announces it.
class IAccountingService
{
public:
    virtual ~IAccountingService() = default;

    // Categories

    // The active categories of the kind (true: expense), built-in and user-made, in
    // display order; never the "设置" entries.
    virtual QList<BillCategory> getAllCategories(bool isExpense) = 0;
    // Stores the ids of the given categories, in the given order, as the display order
    // of the kind; "设置" entries are left out.
    virtual void saveCategoryOrder(bool isExpense, const QList<BillCategory> &categories) = 0;
    virtual BillCategory createCategory(bool isExpense, const QString &name) = 0;
    // Soft delete; built-in (negative) ids are ignored.
    virtual void deleteCategory(qint64 id) = 0;
    // Soft-deletes the listed bills and the user category in one commit: either all
    // of it is done or nothing is.
    virtual void deleteCategoryWithBills(qint64 categoryId, const QList<qint64> &billIds) = 0;
    // Moves the listed active bills of the user category `from` to `target`,
    // soft-deletes its other active bills and the category itself, in one commit.
    virtual void moveBillsAndDeleteCategory(qint64 from, const QList<qint64> &moved, const BillCategory &target) = 0;

    // Account books

    virtual QList<AccountBook> getAccountBooks() = 0;
    virtual std::optional<AccountBook> getAccountBook(qint64 id) = 0;
    virtual AccountBook createAccountBook(const QString &name) = 0;
    virtual void updateAccountBook(qint64 id, const QString &name) = 0;
    // Soft-deletes the book together with all its bills.
    virtual void deleteAccountBook(qint64 id) = 0;

    // Bills

    virtual BillRecord createBillRecord(qint64 accountBookId, qint64 categoryId, const QString &categoryName,
                                        const QString &categoryIcon, double amount, bool isExpense,
                                        const std::optional<QString> &note = std::nullopt) = 0;
    virtual void deleteBillRecord(qint64 id, qint64 accountBookId) = 0;
    virtual void deleteBillRecordsByIds(const QList<qint64> &ids) = 0;
    // Moves active bills to the category; they keep the icon they were booked with.
    virtual void updateBillRecordsCategory(const QList<qint64> &ids, const QString &categoryName,
                                           qint64 categoryId) = 0;
    virtual QList<BillRecord> getBillRecordsByMonth(qint64 accountBookId, int year, int month) = 0;
    virtual ExpenseIncomeTotals getMonthSummary(qint64 accountBookId, int year, int month) = 0;
    virtual QList<BillRecord> getAllBillRecordsByCategory(qint64 categoryId) = 0;
    // Only the ids of the category's active bills (every book), ascending: what a delete needs.
    virtual QList<qint64> getBillRecordIdsByCategory(qint64 categoryId) = 0;
    // The book's active bills from local midnight of the first day to local midnight
    // after the last day, newest first. Invalid date-times throw std::invalid_argument.
    virtual QList<BillRecord> getBillRecordsByDateRange(qint64 accountBookId, const QDateTime &firstDay,
                                                        const QDateTime &lastDay) = 0;
    virtual ExpenseIncomeTotals getSummaryByDateRange(qint64 accountBookId, const QDateTime &firstDay,
                                                      const QDateTime &lastDay) = 0;

    // Statistics over the listed books (all books when none or empty) and the
    // half-open range [start, end) of booking times.

    // Active bills of both kinds, newest first.
    virtual QList<BillRecord> getBillRecordsFiltered(const std::optional<QList<qint64>> &accountBookIds, qint64 start,
                                                     qint64 end) = 0;
    virtual double getTotalAmountByDateRange(const std::optional<QList<qint64>> &accountBookIds, qint64 start,
                                             qint64 end, bool isExpense) = 0;
    virtual qint64 getBillRecordCountByRange(const std::optional<QList<qint64>> &accountBookIds, qint64 start,
                                             qint64 end, bool isExpense) = 0;
    // Sum per stored category name, largest first; equal sums keep the order in which
    // the names first appear among the bills, newest first.
    virtual AccountingStats getStatsByCategory(const std::optional<QList<qint64>> &accountBookIds, qint64 start,
                                               qint64 end, const std::optional<bool> &isExpense) = 0;
    // Sum per local period in ascending key order: "year" gives yyyy, "month" gives
    // yyyy-MM, any other granularity yyyy-MM-dd. Periods without bills have no entry.
    virtual AccountingStats getStatsByDateRange(const std::optional<QList<qint64>> &accountBookIds, qint64 start,
                                                qint64 end, const QString &granularity,
                                                const std::optional<bool> &isExpense) = 0;

    // Recycle bin

    // Deleted books, bills and categories, newest deletion first; a book comes before
    // the bills deleted with it.
    virtual QList<DeletedAccountingItem> getDeletedAccountingItems() = 0;
    // Brings back the book under a free name together with all its deleted bills.
    virtual void restoreAccountBook(qint64 id) = 0;
    // Brings back a user category under a name free among categories of its kind.
    virtual void restoreCategory(qint64 id) = 0;
    // Brings back one bill into an active book and an existing category.
    virtual void restoreBillRecord(qint64 id) = 0;
    virtual void permanentlyDeleteAccountBook(qint64 id) = 0;
    virtual void permanentlyDeleteBillRecord(qint64 id) = 0;
    virtual void permanentlyDeleteCategory(qint64 id) = 0;
    virtual void emptyDeletedAccounting() = 0;
};

} // namespace tarnu
