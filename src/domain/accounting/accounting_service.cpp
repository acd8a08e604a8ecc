/*
 * Bookkeeping operations over m_dao: most methods pass straight through, while a few add logic of
 * their own. Category lists merge built-ins with user categories and follow a display order saved
 * in preferences as a JSON array of ids, falling back to sortOrder when none is readable.
 * Date-range reads turn local calendar days into millisecond bounds through dayRange. Statistics
 * rank category totals by sum, or fold local day totals into year, month or day buckets. Steps
 * that must land together, such as deleting a category with its bills or restoring a bill, run
 * inside one database transaction.
 */
#include "domain/accounting/accounting_service.h"

#include "core/logging.h"
#include "core/utils/ordered_json.h"
#include "database/app_database.h"
#include "database/dao/preferences_dao.h"
#include "database/database_helper.h"
#include "domain/accounting/built_in_categories.h"
#include "domain/restore_naming.h"

#include <QDebug>
#include <QHash>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace tarnu {

namespace {

// Returns a reference to one of the two static key strings, chosen by kind.
const QString &orderKey(bool isExpense)
{
    return isExpense ? AccountingService::expenseOrderKey : AccountingService::incomeOrderKey;
}

// The saved display order of the kind, or none when there is none to follow. A value
// that is not a JSON array of integers (an import can bring anything) is ignored, so
// the lists fall back to their natural order instead of failing every screen.
std::optional<QList<qint64>> savedOrder(bool isExpense)
{
    // A missing preference means no saved order; a stored "[]" is an order that places nothing, so
    // getAllCategories then keeps pool order instead of sorting by sortOrder.
    const std::optional<QString> stored = PreferencesDao::getString(orderKey(isExpense));
    if (!stored)
        return std::nullopt;
    try {
        // A malformed text throws OrderedJsonError from fromJson and is caught below, the same as
        // the shape checks.
        const OrderedJsonValue document = OrderedJsonValue::fromJson(stored->toUtf8());
        if (!document.isArray())
            throw OrderedJsonError("not an array");
        QList<qint64> ids;
        for (const OrderedJsonValue &element : document.toArray()) {
            // One element such as 3.5 or "3" discards the whole saved order, not just that
            // element.
            if (!element.isInteger())
                throw OrderedJsonError("an element is not an integer");
            ids.append(element.toInteger());
        }
        return ids;
    } catch (const OrderedJsonError &error) {
        qCWarning(lcDomain).noquote() << QStringLiteral("[AccountingService] Ignoring the saved category order %1: %2")
                                             .arg(orderKey(isExpense), QString::fromUtf8(error.what()));
        return std::nullopt;
    }
}

qint64 localStartOfDay(QDate date)
{
    // startOfDay also copes with a day whose midnight a clock change skips.
    const QDateTime start = date.startOfDay(Qt::LocalTime);
    // A date outside QDateTime's range gives an invalid start; this throws instead of returning a
    // meaningless epoch value.
    if (!start.isValid())
        throw std::invalid_argument("day outside the calendar");
    return start.toMSecsSinceEpoch();
}

// Largest first; a NaN sum ranks below every number so the order stays strict.
double rankOf(double sum)
{
    // Comparing with NaN is always false, which would break the sort's ordering; e.g. sums 10,
    // NaN, 5 rank as 10, -inf, 5 and sort to 10, 5, NaN.
    return std::isnan(sum) ? -std::numeric_limits<double>::infinity() : sum;
}

QString yearKey(const QDate &day)
{
    // Pads the year to four digits, e.g. 987 becomes "0987", so keys of different years compare
    // correctly as strings.
    return QStringLiteral("%1").arg(day.year(), 4, 10, QLatin1Char('0'));
}

// "year" gives e.g. "0987", "month" gives "0987-03", and any other granularity, "day" included,
// gives "0987-03-05"; zero padding makes string order match date order.
QString periodKey(const QDate &day, const QString &granularity)
{
    if (granularity == QLatin1String("year"))
        return yearKey(day);
    const QString month = QStringLiteral("%1-%2").arg(yearKey(day)).arg(day.month(), 2, 10, QLatin1Char('0'));
    if (granularity == QLatin1String("month"))
        return month;
    return QStringLiteral("%1-%2").arg(month).arg(day.day(), 2, 10, QLatin1Char('0'));
}

} // namespace

TimeRange AccountingService::dayRange(const QDateTime &firstDay, const QDateTime &lastDay)
{
    if (!firstDay.isValid() || !lastDay.isValid())
        throw std::invalid_argument("a day of the range is not a valid date-time");
    // The end is the start of the day after lastDay, so the whole last day is inside; a one-day
    // range spans one local midnight to the next, which is 23 or 25 hours across a clock change.
    return {localStartOfDay(firstDay.date()), localStartOfDay(lastDay.date().addDays(1))};
}

// Categories

QList<BillCategory> AccountingService::getAllCategories(bool isExpense)
{
    const QList<BillCategory> userCategories = m_dao.getCustomCategories();

    // Built-ins first, then the user's, as the map of the natural order is filled.
    QList<BillCategory> pool;
    for (const BillCategory &category : BuiltInCategories::all()) {
        // The built-in named BuiltInCategories::settingsName is left out of both kinds, as
        // saveCategoryOrder leaves it out of the order.
        if (category.isExpense == isExpense && category.name != BuiltInCategories::settingsName)
            pool.append(category);
    }
    for (const BillCategory &category : userCategories) {
        if (category.isExpense == isExpense)
            pool.append(category);
    }

    const std::optional<QList<qint64>> order = savedOrder(isExpense);
    if (!order) {
        // Stable, so on equal sortOrder the built-ins stay ahead of the user's categories.
        std::stable_sort(pool.begin(), pool.end(),
                         [](const BillCategory &a, const BillCategory &b) { return a.sortOrder < b.sortOrder; });
        return pool;
    }

    // Should two pool entries share an id, the later insert wins: only that one is placed by the
    // order and the other joins the tail.
    QHash<qint64, qsizetype> indexById;
    for (qsizetype i = 0; i < pool.size(); ++i)
        indexById.insert(pool.at(i).id, i);
    // Flags stop an id repeated in the saved order from adding its category twice.
    QList<bool> placed(pool.size(), false);
    QList<BillCategory> result;
    result.reserve(pool.size());
    // E.g. order [7, 3, 7, 99] over pool ids 3, 5, 7 places 7 then 3, skips the repeat and the
    // unknown 99, and leaves 5 for the tail.
    for (qint64 id : *order) {
        const auto found = indexById.constFind(id);
        if (found == indexById.cend() || placed.at(*found))
            continue; // deleted, of the other kind, "设置", unknown or repeated
        placed[*found] = true;
        result.append(pool.at(*found));
    }
    // Categories the saved order does not name, such as ones created since, follow in pool order
    // (built-ins, then the user's), not sorted by sortOrder.
    for (qsizetype i = 0; i < pool.size(); ++i) {
        if (!placed.at(i))
            result.append(pool.at(i));
    }
    return result;
}

void AccountingService::saveCategoryOrder(bool isExpense, const QList<BillCategory> &categories)
{
    QStringList ids;
    for (const BillCategory &category : categories) {
        if (category.name != BuiltInCategories::settingsName)
            ids.append(QString::number(category.id));
    }
    // Written as bare JSON, e.g. ids 4 and 9 give "[4,9]", the array savedOrder reads back.
    PreferencesDao::setString(orderKey(isExpense), QLatin1Char('[') + ids.join(QLatin1Char(',')) + QLatin1Char(']'));
}

BillCategory AccountingService::createCategory(bool isExpense, const QString &name)
{
    return m_dao.createCategory(isExpense, name);
}

void AccountingService::deleteCategory(qint64 id)
{
    m_dao.deleteCategory(id);
}

void AccountingService::deleteCategoryWithBills(qint64 categoryId, const QList<qint64> &billIds)
{
    // The bills and then the category are deleted inside one transaction.
    DatabaseHelper::database().transaction([&](AppDatabase &) {
        m_dao.deleteBillRecordsByIds(billIds);
        m_dao.deleteCategory(categoryId);
    });
}

void AccountingService::moveBillsAndDeleteCategory(qint64 from, const QList<qint64> &moved, const BillCategory &target)
{
    DatabaseHelper::database().transaction([&](AppDatabase &) {
        // Moving first means the read below finds only the bills that were not moved, so those are
        // deleted and the moved ones survive.
        m_dao.updateBillRecordsCategory(moved, target.name, target.id);
        // Whatever is left in the category now (read inside the commit) goes with it.
        const QList<qint64> rest = m_dao.getBillRecordIdsByCategory(from);
        m_dao.deleteBillRecordsByIds(rest);
        m_dao.deleteCategory(from);
    });
}

// Account books

QList<AccountBook> AccountingService::getAccountBooks()
{
    return m_dao.getAccountBooks();
}

std::optional<AccountBook> AccountingService::getAccountBook(qint64 id)
{
    return m_dao.getAccountBook(id);
}

AccountBook AccountingService::createAccountBook(const QString &name)
{
    return m_dao.createAccountBook(name);
}

void AccountingService::updateAccountBook(qint64 id, const QString &name)
{
    m_dao.updateAccountBook(id, name);
}

void AccountingService::deleteAccountBook(qint64 id)
{
    m_dao.deleteAccountBook(id);
}

// Bills

BillRecord AccountingService::createBillRecord(qint64 accountBookId, qint64 categoryId, const QString &categoryName,
                                               const QString &categoryIcon, double amount, bool isExpense,
                                               const std::optional<QString> &note)
{
    return m_dao.createBillRecord(accountBookId, categoryId, categoryName, categoryIcon, amount, isExpense, note);
}

void AccountingService::deleteBillRecord(qint64 id, qint64 accountBookId)
{
    m_dao.deleteBillRecord(id, accountBookId);
}

void AccountingService::deleteBillRecordsByIds(const QList<qint64> &ids)
{
    m_dao.deleteBillRecordsByIds(ids);
}

void AccountingService::updateBillRecordsCategory(const QList<qint64> &ids, const QString &categoryName,
                                                  qint64 categoryId)
{
    m_dao.updateBillRecordsCategory(ids, categoryName, categoryId);
}

QList<BillRecord> AccountingService::getBillRecordsByMonth(qint64 accountBookId, int year, int month)
{
    return m_dao.getBillRecordsByMonth(accountBookId, year, month);
}

ExpenseIncomeTotals AccountingService::getMonthSummary(qint64 accountBookId, int year, int month)
{
    return m_dao.getMonthSummary(accountBookId, year, month);
}

QList<BillRecord> AccountingService::getAllBillRecordsByCategory(qint64 categoryId)
{
    return m_dao.getAllBillRecordsByCategory(categoryId);
}

QList<qint64> AccountingService::getBillRecordIdsByCategory(qint64 categoryId)
{
    return m_dao.getBillRecordIdsByCategory(categoryId);
}

QList<BillRecord> AccountingService::getBillRecordsByDateRange(qint64 accountBookId, const QDateTime &firstDay,
                                                               const QDateTime &lastDay)
{
    // Invalid date-times throw std::invalid_argument here, before any query runs.
    const TimeRange range = dayRange(firstDay, lastDay);
    return m_dao.getBillRecordsByDateRange(accountBookId, range.start, range.end);
}

ExpenseIncomeTotals AccountingService::getSummaryByDateRange(qint64 accountBookId, const QDateTime &firstDay,
                                                             const QDateTime &lastDay)
{
    const TimeRange range = dayRange(firstDay, lastDay);
    return m_dao.getSummaryByDateRange(accountBookId, range.start, range.end);
}

// Statistics

QList<BillRecord> AccountingService::getBillRecordsFiltered(const std::optional<QList<qint64>> &accountBookIds,
                                                            qint64 start, qint64 end)
{
    return m_dao.getBillRecordsFiltered(accountBookIds, start, end, std::nullopt);
}

double AccountingService::getTotalAmountByDateRange(const std::optional<QList<qint64>> &accountBookIds, qint64 start,
                                                    qint64 end, bool isExpense)
{
    return m_dao.getTotalAmountByDateRange(accountBookIds, start, end, isExpense);
}

qint64 AccountingService::getBillRecordCountByRange(const std::optional<QList<qint64>> &accountBookIds, qint64 start,
                                                    qint64 end, bool isExpense)
{
    return m_dao.getBillRecordCountByRange(accountBookIds, start, end, isExpense);
}

AccountingStats AccountingService::getStatsByCategory(const std::optional<QList<qint64>> &accountBookIds, qint64 start,
                                                      qint64 end, const std::optional<bool> &isExpense)
{
    // The store hands the names over in order of first appearance among the bills,
    // newest first; the stable sort keeps that order among equal sums.
    QList<CategoryTotal> totals = m_dao.getCategoryTotals(accountBookIds, start, end, isExpense);
    // Descending by rankOf; e.g. totals A 5, B 12, C 5 come out B, A, C, keeping A before C as the
    // store gave them.
    std::stable_sort(totals.begin(), totals.end(),
                     [](const CategoryTotal &a, const CategoryTotal &b) { return rankOf(a.total) > rankOf(b.total); });
    AccountingStats stats;
    stats.reserve(totals.size());
    for (const CategoryTotal &total : totals)
        stats.append({total.categoryName, total.total});
    return stats;
}

AccountingStats AccountingService::getStatsByDateRange(const std::optional<QList<qint64>> &accountBookIds, qint64 start,
                                                       qint64 end, const QString &granularity,
                                                       const std::optional<bool> &isExpense)
{
    AccountingStats stats;
    QHash<QString, qsizetype> indexByKey;
    // Several days can share a period key: the first day seen fixes the entry's slot in stats and
    // later days add their totals to it through indexByKey.
    for (const DayTotal &day : m_dao.getLocalDayTotals(accountBookIds, start, end, isExpense)) {
        const QString key = periodKey(day.day, granularity);
        const auto found = indexByKey.constFind(key);
        if (found != indexByKey.cend()) {
            stats[*found].amount += day.total;
        } else {
            indexByKey.insert(key, stats.size());
            stats.append({key, day.total});
        }
    }
    // Keys are unique after folding and zero-padded, so this string sort puts the periods in
    // chronological order.
    std::stable_sort(stats.begin(), stats.end(),
                     [](const AccountingStatsEntry &a, const AccountingStatsEntry &b) { return a.key < b.key; });
    return stats;
}

// Recycle bin

QList<DeletedAccountingItem> AccountingService::getDeletedAccountingItems()
{
    const QList<AccountBook> books = m_dao.getDeletedAccountBooks();
    const QList<BillRecord> bills = m_dao.getDeletedBillRecords();
    const QList<BillCategory> categories = m_dao.getDeletedCategories();

    QList<DeletedAccountingItem> items;
    // Books, bills and categories come from three reads and are merged into one list.
    items.reserve(books.size() + bills.size() + categories.size());
    for (const AccountBook &book : books)
        items.append(DeletedAccountingItem::accountBook(book));
    for (const BillRecord &bill : bills)
        items.append(DeletedAccountingItem::billRecord(bill));
    for (const BillCategory &category : categories)
        items.append(DeletedAccountingItem::category(category));
    // Stable, so a book stays ahead of the bills deleted with it.
    std::stable_sort(items.begin(), items.end(), [](const DeletedAccountingItem &a, const DeletedAccountingItem &b) {
        // Newest deletion first.
        return a.deletedAt() > b.deletedAt();
    });
    return items;
}

void AccountingService::restoreAccountBook(qint64 id)
{
    const std::optional<AccountBook> book = m_dao.getAccountBookAny(id);
    // An active book is not in the recycle bin: restoring it again must not rename it
    // (its own name would count as taken).
    if (!book || !book->isDeleted)
        return;
    // RestoreNaming::resolve picks the name to restore under, with accountBookNameExists as its
    // test of whether a candidate is taken.
    const QString name = RestoreNaming::resolve(
        book->name, [&](const QString &candidate) { return m_dao.accountBookNameExists(candidate); });
    m_dao.restoreAccountBook(id, name);
}

void AccountingService::restoreCategory(qint64 id)
{
    // Negative ids are the ones restoreBillRecord looks up among BuiltInCategories, so there is
    // nothing here to restore.
    if (id < 0)
        return;
    const std::optional<BillCategory> category = m_dao.getCategoryAny(id);
    if (!category || !category->isDeleted)
        return;
    const QString name = RestoreNaming::resolve(category->name, [&](const QString &candidate) {
        // Names are tested within the same kind only, so an expense and an income category may
        // share one.
        return m_dao.categoryNameExists(candidate, category->isExpense);
    });
    m_dao.restoreCategory(id, name);
}

void AccountingService::restoreBillRecord(qint64 id)
{
    const std::optional<BillRecord> bill = m_dao.getBillRecordAny(id);
    // An active bill stays where it is: "restoring" it could move it to another book
    // or category.
    if (!bill || !bill->isDeleted)
        return;

    // A book made to take the bill must not outlive a failed restore.
    DatabaseHelper::database().transaction([&](AppDatabase &) {
        // The bill goes back to its own book when that is still active, otherwise to the book
        // ensureRestoreAccountBook gives.
        const qint64 bookId =
            m_dao.activeAccountBookExists(bill->accountBookId) ? bill->accountBookId : m_dao.ensureRestoreAccountBook();
        // A negative id must be a known built-in; any other must be an active stored category.
        const bool categoryPresent = bill->categoryId < 0 ? BuiltInCategories::byId(bill->categoryId).has_value()
                                                          : m_dao.activeCategoryExists(bill->categoryId);
        if (categoryPresent) {
            m_dao.restoreBillRecord(id, bookId, bill->categoryId, bill->categoryName, bill->categoryIcon);
            return;
        }
        // With its category gone, the bill takes the id, name and icon of its kind's fallback
        // built-in.
        const BillCategory fallback = BuiltInCategories::fallbackFor(bill->isExpense);
        m_dao.restoreBillRecord(id, bookId, fallback.id, fallback.name, fallback.icon);
    });
}

void AccountingService::permanentlyDeleteAccountBook(qint64 id)
{
    m_dao.permanentlyDeleteAccountBook(id);
}

void AccountingService::permanentlyDeleteBillRecord(qint64 id)
{
    m_dao.permanentlyDeleteBillRecord(id);
}

void AccountingService::permanentlyDeleteCategory(qint64 id)
{
    m_dao.permanentlyDeleteCategory(id);
}

void AccountingService::emptyDeletedAccounting()
{
    m_dao.emptyDeletedAccounting();
}

} // namespace tarnu
