/*
 * Reads and writes account books, bill categories and bill records through the shared AppDatabase,
 * each public method wrapped in daoGuard under its own name. Rows are soft-deleted: ordinary reads
 * take only rows with is_deleted 0, deleting sets is_deleted and deleted_at, restoring clears
 * them, and only permanent or expired removal deletes rows. Writes that touch a bill and its book
 * run in one transaction, so either both change or neither does. Time ranges are half-open
 * millisecond spans; per-day totals map times to local days through a UTC-offset step function
 * sampled from Qt's local time and passed to SQLite as a CASE expression.
 */
#include "database/dao/accounting_dao.h"

#include "core/clock.h"
#include "core/models/record_fields.h"
#include "database/app_database.h"
#include "database/dao_guard.h"
#include "database/database_helper.h"
#include "database/recycle_bin.h"

#include <QDate>
#include <QDateTime>

#include <algorithm>

namespace tarnu {

namespace {

const QString booksTable = QStringLiteral("account_books");
const QString categoriesTable = QStringLiteral("bill_categories");
const QString billsTable = QStringLiteral("bill_records");

// Values of the is_deleted column in all three tables.
constexpr qint64 active = 0;
constexpr qint64 deleted = 1;

// Booleans are stored as the integers 1 and 0 in is_expense and is_deleted.
qint64 flag(bool value)
{
    return value ? 1 : 0;
}

// "?,?,?": one placeholder per value, the values bound in list order.
QString placeholders(qsizetype count)
{
    // A count of 0 gives an empty string; every caller either skips the IN clause or returns early
    // for an empty list.
    QStringList marks;
    marks.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        marks.append(QStringLiteral("?"));
    return marks.join(QLatin1Char(','));
}

// Appended in list order, so the i-th placeholder made by placeholders() binds the i-th id.
void appendIds(QVariantList &args, const QList<qint64> &ids)
{
    for (qint64 id : ids)
        args.append(id);
}

// The local midnight that opens the date, in milliseconds since the epoch; month and day ranges
// are built from two of these.
qint64 localStartOfDay(QDate date)
{
    // startOfDay also copes with a day whose midnight a clock change skips.
    return date.startOfDay(Qt::LocalTime).toMSecsSinceEpoch();
}

// Converts each row with Record::fromJson, keeping the row order of the query.
template<typename Record> QList<Record> toRecords(const SqlRows &rows)
{
    QList<Record> records;
    records.reserve(rows.size());
    for (const SqlRow &row : rows)
        records.append(Record::fromJson(row));
    return records;
}

// Only the first row is read; the callers ask for limit 1.
template<typename Record> std::optional<Record> firstRecord(const SqlRows &rows)
{
    if (rows.isEmpty())
        return std::nullopt;
    return Record::fromJson(rows.first());
}

// NULL, as SUM, TOTAL or MAX give over no rows, reads as 0.0; any other value goes through
// RecordFields::requireNumber, tagged with the column name.
double numberOrZero(const QVariant &value, const char *column)
{
    if (RecordFields::isNull(value))
        return 0.0;
    return RecordFields::requireNumber(value, "AccountingDao", column);
}

// Condition shared by the range total and count.
std::pair<QString, QVariantList> rangeTotalCondition(const std::optional<QList<qint64>> &bookIds, qint64 start,
                                                     qint64 end, bool isExpense)
{
    // Placeholders and args are built side by side, so each ? binds the value at the same position
    // in args.
    QString where = QStringLiteral("is_deleted = ? AND created_at >= ? AND created_at < ?");
    QVariantList args{active, start, end};
    // An absent or empty list of books leaves the condition over every book.
    if (bookIds && !bookIds->isEmpty()) {
        where += QStringLiteral(" AND account_book_id IN (%1)").arg(placeholders(bookIds->size()));
        appendIds(args, *bookIds);
    }
    where += QStringLiteral(" AND is_expense = ?");
    // Unlike filteredCondition, the kind is always filtered here, since a total mixes no incomes
    // and expenses.
    args.append(flag(isExpense));
    return {where, args};
}

// Condition of the filtered reads and their groupings.
std::pair<QString, QVariantList> filteredCondition(const std::optional<QList<qint64>> &bookIds, qint64 start,
                                                   qint64 end, const std::optional<bool> &isExpense)
{
    // The book ids, then the optional kind, then the time range: args grow in exactly the order
    // the ? marks are added.
    QString where = QStringLiteral("is_deleted = ?");
    QVariantList args{active};
    if (bookIds && !bookIds->isEmpty()) {
        where += QStringLiteral(" AND account_book_id IN (%1)").arg(placeholders(bookIds->size()));
        appendIds(args, *bookIds);
    }
    // nullopt takes expenses and incomes together.
    if (isExpense) {
        where += QStringLiteral(" AND is_expense = ?");
        args.append(flag(*isExpense));
    }
    where += QStringLiteral(" AND created_at >= ? AND created_at < ?");
    args << start << end;
    return {where, args};
}

// From `fromMs` on, the local clock runs `offsetMs` ahead of UTC.
struct OffsetStep
{
    // First millisecond at which offsetMs applies; each step holds until the next step's fromMs.
    qint64 fromMs;
    qint64 offsetMs;
};

qint64 localOffsetMs(qint64 atMs)
{
    // offsetFromUtc is in seconds; e.g. UTC+8 gives 28,800 s, so 28,800,000 ms.
    return qint64(QDateTime::fromMSecsSinceEpoch(atMs, Qt::LocalTime).offsetFromUtc()) * 1000;
}

// The local UTC offset over [from, to] as a step function: the offset at `from`, then
// one step per change. Offsets are read the way local date-times are built everywhere
// else (Qt::LocalTime), by sampling once a day and narrowing each change down to the
// millisecond; QTimeZone::transitions cannot serve, as it knows no change after 2037.
// A change undone within the same day is missed; absurdly long spans are sampled more
// sparsely so that a corrupt time cannot stall the screen.
QList<OffsetStep> localOffsetSteps(qint64 from, qint64 to)
{
    constexpr quint64 day = 86'400'000;
    constexpr quint64 maxSamples = 50'000;
    // The first step is the offset at from; with to <= from it is the only one.
    QList<OffsetStep> steps{{from, localOffsetMs(from)}};
    if (to <= from)
        return steps;
    const quint64 span = quint64(to) - quint64(from); // exact even where to - from would overflow
    // Sampling once a day up to 50,000 days; beyond that the stride grows so no more than about
    // 50,000 samples are taken, e.g. a span of 365,250 days gives a stride of about 7.3 days.
    const quint64 stride = std::max(day, span / maxSamples);

    qint64 previous = from;
    qint64 previousOffset = steps.last().offsetMs;
    while (previous < to) {
        // The last sample is clamped to `to`; the distance is compared in unsigned arithmetic so
        // previous + stride never overflows near the qint64 limit.
        const qint64 next = quint64(to) - quint64(previous) <= stride ? to : qint64(quint64(previous) + stride);
        // Same offset at both ends of the stride: no change is assumed inside it.
        if (localOffsetMs(next) == previousOffset) {
            previous = next;
            continue;
        }
        // offset(lo) is the old offset, offset(hi) is not: halve until they touch.
        qint64 lo = previous;
        qint64 hi = next;
        // Holds offset(lo) == previousOffset and offset(hi) != previousOffset; a one-day stride
        // needs about 27 halvings before hi == lo + 1, making hi the first millisecond of the new
        // offset.
        while (hi - lo > 1) {
            const qint64 middle = lo + (hi - lo) / 2;
            if (localOffsetMs(middle) == previousOffset)
                lo = middle;
            else
                hi = middle;
        }
        // Scanning resumes at the change with the new offset as its baseline.
        steps.append({hi, localOffsetMs(hi)});
        previous = hi;
        previousOffset = steps.last().offsetMs;
    }
    return steps;
}

// Sums per local day of the bills in [start, end) while the offset follows `steps`
// (at most a few hundred, so the statement stays small).
QList<DayTotal> localDayTotals(AppDatabase &db, const std::optional<QList<qint64>> &bookIds, qint64 start, qint64 end,
                               const std::optional<bool> &isExpense, const QList<OffsetStep> &steps)
{
    // created_at shifted into local wall-clock milliseconds.
    QString shifted = QStringLiteral("created_at + ?");
    QVariantList shiftArgs;
    // One step: a plain constant shift, with one bound value.
    if (steps.size() == 1) {
        shiftArgs.append(steps.first().offsetMs);
    } else {
        shifted = QStringLiteral("created_at + CASE");
        // WHEN arms run in order, so the first boundary a time falls before picks the offset of
        // the step ahead of it; e.g. steps (s0, 3600000) and (t1, 7200000) give "CASE WHEN
        // created_at < t1 THEN 3600000 ELSE 7200000 END".
        for (qsizetype i = 1; i < steps.size(); ++i) {
            shifted += QStringLiteral(" WHEN created_at < ? THEN ?");
            shiftArgs << steps.at(i).fromMs << steps.at(i - 1).offsetMs;
        }
        shifted += QStringLiteral(" ELSE ? END");
        shiftArgs.append(steps.last().offsetMs);
    }
    // Days since 1970-01-01, rounded towards minus infinity (SQLite's / truncates).
    const QString day = QStringLiteral("(local_ms - ((local_ms % 86400000) + 86400000) % 86400000) / 86400000");
    const auto [where, whereArgs] = filteredCondition(bookIds, start, end, isExpense);
    // The shift values bind before the filter values because the shift sits in the inner select
    // list, ahead of WHERE in the text. The day is floored: local_ms -1 gives ((-1 % 86400000) +
    // 86400000) % 86400000 = 86399999, then (-1 - 86399999) / 86400000 = -1, i.e. 1969-12-31.
    const SqlRows rows = db.rawQuery(QStringLiteral("SELECT %1 AS day, TOTAL(amount) AS total FROM (SELECT %2 AS "
                                                    "local_ms, amount FROM bill_records WHERE %3) GROUP BY day "
                                                    "ORDER BY day")
                                         .arg(day, shifted, where),
                                     shiftArgs + whereArgs);
    // Day indexes count from this date, so index 0 is 1970-01-01 and -1 the day before.
    const QDate epochDay(1970, 1, 1);
    QList<DayTotal> totals;
    totals.reserve(rows.size());
    for (const SqlRow &row : rows) {
        const auto dayIndex = RecordFields::lenientInt(row.value(QStringLiteral("day")));
        if (!dayIndex)
            continue; // only a time beyond the calendar gets here
        // Rows arrive ordered by day, so totals are in ascending date order.
        totals.append({epochDay.addDays(*dayIndex), numberOrZero(row.value(QStringLiteral("total")), "total")});
    }
    return totals;
}

// Expense takes bills with is_expense = 1; income takes every other bill, so any value besides 1
// counts as income.
ExpenseIncomeTotals summarise(AppDatabase &db, qint64 bookId, qint64 start, qint64 end)
{
    // Summed by SQLite: a year of a busy book is thousands of rows nobody needs here.
    // TOTAL, unlike SUM, is always a real and 0.0 over no rows.
    const SqlRows rows = db.rawQuery(
        QStringLiteral("SELECT TOTAL(CASE WHEN is_expense = 1 THEN amount END) AS expense, "
                       "TOTAL(CASE WHEN is_expense = 1 THEN NULL ELSE amount END) AS income "
                       "FROM bill_records "
                       "WHERE account_book_id = ? AND created_at >= ? AND created_at < ? AND is_deleted = ?"),
        {bookId, start, end, active});
    // An aggregate without GROUP BY gives one row; an empty result falls back to default totals.
    if (rows.isEmpty())
        return {};
    return {numberOrZero(rows.first().value(QStringLiteral("expense")), "expense"),
            numberOrZero(rows.first().value(QStringLiteral("income")), "income")};
}

qint64 insertBook(AppDatabase &db, const QString &name, qint64 now)
{
    // A new active book with no description; created_at and updated_at share the same time.
    // Returns the new row id.
    return db.insert(booksTable, {{QStringLiteral("name"), name},
                                  {QStringLiteral("description"), QVariant()},
                                  {QStringLiteral("created_at"), now},
                                  {QStringLiteral("updated_at"), now},
                                  {QStringLiteral("is_deleted"), active},
                                  {QStringLiteral("deleted_at"), QVariant()}});
}

void stampActiveBook(AppDatabase &db, qint64 bookId, qint64 now)
{
    // Only an active book is stamped; for a deleted or missing id nothing changes and nothing is
    // thrown.
    db.update(booksTable, {{QStringLiteral("updated_at"), now}}, QStringLiteral("id = ? AND is_deleted = ?"),
              {bookId, active});
}

} // namespace

TimeRange AccountingDao::monthRange(int year, int month)
{
    // Carry months outside 1..12 into the year, as the calendar would.
    const qint64 monthIndex = qint64(year) * 12 + (month - 1);
    // Floor division by 12, so negative month indexes land in the right year: year 0, month 0
    // gives index -1, year -1, month 12; year 2024, month 13 gives index 24300, year 2025, month
    // 1.
    const qint64 normalisedYear = monthIndex >= 0 ? monthIndex / 12 : -((-monthIndex + 11) / 12);
    const int normalisedMonth = int(monthIndex - normalisedYear * 12) + 1;
    const QDate first(int(normalisedYear), normalisedMonth, 1);
    if (!first.isValid())
        return {}; // a year the calendar does not have (0) holds no bills
    // Half-open: from the local midnight of the 1st to the local midnight of the next month's 1st.
    return {localStartOfDay(first), localStartOfDay(first.addMonths(1))};
}

TimeRange AccountingDao::todayRange()
{
    // Today is the local date of Clock::nowMs(), so tests that set the clock see the same day.
    const QDate today = QDateTime::fromMSecsSinceEpoch(Clock::nowMs(), Qt::LocalTime).date();
    return {localStartOfDay(today), localStartOfDay(today.addDays(1))};
}

// Account books

QList<AccountBook> AccountingDao::getAccountBooks() const
{
    // Active books, oldest first.
    return daoGuard("AccountingDao.getAccountBooks", [&] {
        auto &db = DatabaseHelper::database();
        return toRecords<AccountBook>(db.query(booksTable, {.where = QStringLiteral("is_deleted = ?"),
                                                            .whereArgs = {active},
                                                            .orderBy = QStringLiteral("created_at ASC")}));
    });
}

std::optional<AccountBook> AccountingDao::getAccountBook(qint64 id) const
{
    // Only an active book; getAccountBookAny below also finds a deleted one.
    return daoGuard("AccountingDao.getAccountBook", [&] {
        auto &db = DatabaseHelper::database();
        return firstRecord<AccountBook>(db.query(
            booksTable, {.where = QStringLiteral("id = ? AND is_deleted = ?"), .whereArgs = {id, active}, .limit = 1}));
    });
}

std::optional<AccountBook> AccountingDao::getAccountBookAny(qint64 id) const
{
    return daoGuard("AccountingDao.getAccountBookAny", [&] {
        auto &db = DatabaseHelper::database();
        return firstRecord<AccountBook>(
            db.query(booksTable, {.where = QStringLiteral("id = ?"), .whereArgs = {id}, .limit = 1}));
    });
}

QList<AccountBook> AccountingDao::getDeletedAccountBooks() const
{
    // Deleted books, most recently deleted first.
    return daoGuard("AccountingDao.getDeletedAccountBooks", [&] {
        auto &db = DatabaseHelper::database();
        return toRecords<AccountBook>(db.query(booksTable, {.where = QStringLiteral("is_deleted = ?"),
                                                            .whereArgs = {deleted},
                                                            .orderBy = QStringLiteral("deleted_at DESC")}));
    });
}

AccountBook AccountingDao::createAccountBook(const QString &name) const
{
    // The returned book is filled from the values written, not read back. Name clashes are not
    // checked here; accountBookNameExists answers that separately.
    return daoGuard("AccountingDao.createAccountBook", [&] {
        auto &db = DatabaseHelper::database();
        const qint64 now = Clock::nowMs();
        AccountBook book;
        book.id = insertBook(db, name, now);
        book.name = name;
        book.createdAt = now;
        book.updatedAt = now;
        return book;
    });
}

void AccountingDao::updateAccountBook(qint64 id, const QString &name) const
{
    daoGuard("AccountingDao.updateAccountBook", [&] {
        auto &db = DatabaseHelper::database();
        // Only an active book is renamed; a deleted one keeps its name until restoreAccountBook
        // sets one.
        db.update(booksTable, {{QStringLiteral("updated_at"), Clock::nowMs()}, {QStringLiteral("name"), name}},
                  QStringLiteral("id = ? AND is_deleted = ?"), {id, active});
    });
}

bool AccountingDao::accountBookNameExists(const QString &name) const
{
    return daoGuard("AccountingDao.accountBookNameExists", [&] {
        auto &db = DatabaseHelper::database();
        // Only active books count, so a name held by a deleted book can be used again.
        return !db.query(
                      booksTable,
                      {.where = QStringLiteral("name = ? AND is_deleted = ?"), .whereArgs = {name, active}, .limit = 1})
                    .isEmpty();
    });
}

bool AccountingDao::activeAccountBookExists(qint64 id) const
{
    return daoGuard("AccountingDao.activeAccountBookExists", [&] {
        auto &db = DatabaseHelper::database();
        return !db.query(booksTable,
                         {.where = QStringLiteral("id = ? AND is_deleted = ?"), .whereArgs = {id, active}, .limit = 1})
                    .isEmpty();
    });
}

qint64 AccountingDao::ensureRestoreAccountBook() const
{
    // The oldest active book's id; when no active book exists, a new book with a fixed name is
    // created and its id returned.
    return daoGuard("AccountingDao.ensureRestoreAccountBook", [&] {
        auto &db = DatabaseHelper::database();
        const SqlRows oldest = db.query(booksTable, {.where = QStringLiteral("is_deleted = ?"),
                                                     .whereArgs = {active},
                                                     .orderBy = QStringLiteral("created_at ASC"),
                                                     .limit = 1});
        if (!oldest.isEmpty())
            return RecordFields::requireInt(oldest.first().value(QStringLiteral("id")), "AccountBook", "id");
        return insertBook(db, QStringLiteral("恢复账本"), Clock::nowMs());
    });
}

// Categories

QList<BillCategory> AccountingDao::getCustomCategories() const
{
    return daoGuard("AccountingDao.getCustomCategories", [&] {
        auto &db = DatabaseHelper::database();
        // Active categories by sort_order, ties by creation time.
        return toRecords<BillCategory>(
            db.query(categoriesTable, {.where = QStringLiteral("is_deleted = ?"),
                                       .whereArgs = {active},
                                       .orderBy = QStringLiteral("sort_order ASC, created_at ASC")}));
    });
}

QList<BillCategory> AccountingDao::getDeletedCategories() const
{
    return daoGuard("AccountingDao.getDeletedCategories", [&] {
        auto &db = DatabaseHelper::database();
        return toRecords<BillCategory>(db.query(categoriesTable, {.where = QStringLiteral("is_deleted = ?"),
                                                                  .whereArgs = {deleted},
                                                                  .orderBy = QStringLiteral("deleted_at DESC")}));
    });
}

std::optional<BillCategory> AccountingDao::getCategoryAny(qint64 id) const
{
    return daoGuard("AccountingDao.getCategoryAny", [&] {
        auto &db = DatabaseHelper::database();
        return firstRecord<BillCategory>(
            db.query(categoriesTable, {.where = QStringLiteral("id = ?"), .whereArgs = {id}, .limit = 1}));
    });
}

BillCategory AccountingDao::createCategory(bool isExpense, const QString &name) const
{
    // New categories get a fixed icon and sort order 100; the returned category is built from the
    // values written, not read back.
    return daoGuard("AccountingDao.createCategory", [&] {
        auto &db = DatabaseHelper::database();
        BillCategory category;
        category.name = name;
        category.icon = QStringLiteral("📝");
        category.isExpense = isExpense;
        category.sortOrder = 100;
        category.createdAt = Clock::nowMs();
        category.id = db.insert(categoriesTable, {{QStringLiteral("name"), category.name},
                                                  {QStringLiteral("icon"), category.icon},
                                                  {QStringLiteral("is_expense"), flag(isExpense)},
                                                  {QStringLiteral("sort_order"), category.sortOrder},
                                                  {QStringLiteral("created_at"), category.createdAt},
                                                  {QStringLiteral("is_deleted"), active},
                                                  {QStringLiteral("deleted_at"), QVariant()}});
        return category;
    });
}

// Negative ids are ignored here and in restoreCategory, permanentlyDeleteCategory and
// activeCategoryExists, which return without touching the table. Bills keep their category fields
// when their category is deleted.
void AccountingDao::deleteCategory(qint64 id) const
{
    daoGuard("AccountingDao.deleteCategory", [&] {
        if (id < 0)
            return;
        auto &db = DatabaseHelper::database();
        db.update(categoriesTable,
                  {{QStringLiteral("is_deleted"), deleted}, {QStringLiteral("deleted_at"), Clock::nowMs()}},
                  QStringLiteral("id = ?"), {id});
    });
}

// Restoring also sets the name, which the caller can use to avoid a clash with an active category.
void AccountingDao::restoreCategory(qint64 id, const QString &name) const
{
    daoGuard("AccountingDao.restoreCategory", [&] {
        if (id < 0)
            return;
        auto &db = DatabaseHelper::database();
        db.update(categoriesTable,
                  {{QStringLiteral("name"), name},
                   {QStringLiteral("is_deleted"), active},
                   {QStringLiteral("deleted_at"), QVariant()}},
                  QStringLiteral("id = ?"), {id});
    });
}

void AccountingDao::permanentlyDeleteCategory(qint64 id) const
{
    daoGuard("AccountingDao.permanentlyDeleteCategory", [&] {
        if (id < 0)
            return;
        auto &db = DatabaseHelper::database();
        db.deleteRows(categoriesTable, QStringLiteral("id = ?"), {id});
    });
}

bool AccountingDao::activeCategoryExists(qint64 id) const
{
    return daoGuard("AccountingDao.activeCategoryExists", [&] {
        if (id < 0)
            return false;
        auto &db = DatabaseHelper::database();
        return !db.query(categoriesTable,
                         {.where = QStringLiteral("id = ? AND is_deleted = ?"), .whereArgs = {id, active}, .limit = 1})
                    .isEmpty();
    });
}

bool AccountingDao::categoryNameExists(const QString &name, bool isExpense) const
{
    // The name is checked within one kind only, so the same name can exist once as an expense
    // category and once as an income category.
    return daoGuard("AccountingDao.categoryNameExists", [&] {
        auto &db = DatabaseHelper::database();
        return !db.query(categoriesTable, {.where = QStringLiteral("name = ? AND is_expense = ? AND is_deleted = ?"),
                                           .whereArgs = {name, flag(isExpense), active},
                                           .limit = 1})
                    .isEmpty();
    });
}

// A book together with its bills, and the whole recycle bin

void AccountingDao::deleteAccountBook(qint64 id) const
{
    daoGuard("AccountingDao.deleteAccountBook", [&] {
        auto &db = DatabaseHelper::database();
        const qint64 now = Clock::nowMs();
        // Bills and book change in one transaction; a throw from either update rolls both back.
        db.transaction([&](AppDatabase &tx) {
            // Bills deleted earlier take the book's deletion time too, so they come
            // back with the book and expire with it.
            tx.update(billsTable, {{QStringLiteral("is_deleted"), deleted}, {QStringLiteral("deleted_at"), now}},
                      QStringLiteral("account_book_id = ?"), {id});
            tx.update(booksTable,
                      {{QStringLiteral("updated_at"), now},
                       {QStringLiteral("is_deleted"), deleted},
                       {QStringLiteral("deleted_at"), now}},
                      QStringLiteral("id = ?"), {id});
        });
    });
}

void AccountingDao::restoreAccountBook(qint64 id, const QString &name) const
{
    daoGuard("AccountingDao.restoreAccountBook", [&] {
        auto &db = DatabaseHelper::database();
        const qint64 now = Clock::nowMs();
        db.transaction([&](AppDatabase &tx) {
            tx.update(booksTable,
                      {{QStringLiteral("name"), name},
                       {QStringLiteral("updated_at"), now},
                       {QStringLiteral("is_deleted"), active},
                       {QStringLiteral("deleted_at"), QVariant()}},
                      QStringLiteral("id = ?"), {id});
            // Only bills still marked deleted are brought back; with the stamp deleteAccountBook
            // gives them, that is every bill it deleted.
            tx.update(billsTable, {{QStringLiteral("is_deleted"), active}, {QStringLiteral("deleted_at"), QVariant()}},
                      QStringLiteral("account_book_id = ? AND is_deleted = ?"), {id, deleted});
        });
    });
}

void AccountingDao::permanentlyDeleteAccountBook(qint64 id) const
{
    daoGuard("AccountingDao.permanentlyDeleteAccountBook", [&] {
        auto &db = DatabaseHelper::database();
        // The bills go first, then the book, in any deletion state, within one transaction.
        db.transaction([&](AppDatabase &tx) {
            tx.deleteRows(billsTable, QStringLiteral("account_book_id = ?"), {id});
            tx.deleteRows(booksTable, QStringLiteral("id = ?"), {id});
        });
    });
}

void AccountingDao::emptyDeletedAccounting() const
{
    daoGuard("AccountingDao.emptyDeletedAccounting", [&] {
        auto &db = DatabaseHelper::database();
        // Every soft-deleted row of the three tables, whatever its age, removed in one
        // transaction.
        db.transaction([&](AppDatabase &tx) {
            for (const QString &table : {billsTable, booksTable, categoriesTable})
                tx.deleteRows(table, QStringLiteral("is_deleted = ?"), {deleted});
        });
    });
}

void AccountingDao::purgeExpiredDeletedAccounting() const
{
    daoGuard("AccountingDao.purgeExpiredDeletedAccounting", [&] {
        auto &db = DatabaseHelper::database();
        // Condition and arguments come from RecycleBin and are computed once before the
        // transaction; the same cutoff applies to all three tables.
        const QVariantList args = RecycleBin::expiredArgs(RecycleBin::cutoff(Clock::nowMs()));
        db.transaction([&](AppDatabase &tx) {
            for (const QString &table : {billsTable, booksTable, categoriesTable})
                tx.deleteRows(table, RecycleBin::expiredCondition(), args);
        });
    });
}

// Bill reads

QList<BillRecord> AccountingDao::getBillRecordsByMonth(qint64 accountBookId, int year, int month) const
{
    return daoGuard("AccountingDao.getBillRecordsByMonth", [&] {
        auto &db = DatabaseHelper::database();
        const TimeRange range = monthRange(year, month);
        // Active bills of the book in the local calendar month, newest first; months outside 1..12
        // carry into the year through monthRange.
        return toRecords<BillRecord>(db.query(
            billsTable,
            {.where = QStringLiteral("account_book_id = ? AND created_at >= ? AND created_at < ? AND is_deleted = ?"),
             .whereArgs = {accountBookId, range.start, range.end, active},
             .orderBy = QStringLiteral("created_at DESC")}));
    });
}

QList<BillRecord> AccountingDao::getBillRecordsByDateRange(qint64 accountBookId, qint64 start, qint64 end) const
{
    return daoGuard("AccountingDao.getBillRecordsByDateRange", [&] {
        auto &db = DatabaseHelper::database();
        return toRecords<BillRecord>(db.query(
            billsTable,
            {.where = QStringLiteral("account_book_id = ? AND created_at >= ? AND created_at < ? AND is_deleted = ?"),
             .whereArgs = {accountBookId, start, end, active},
             .orderBy = QStringLiteral("created_at DESC")}));
    });
}

QList<BillRecord> AccountingDao::getBillRecordsFiltered(const std::optional<QList<qint64>> &accountBookIds,
                                                        qint64 start, qint64 end,
                                                        const std::optional<bool> &isExpense) const
{
    return daoGuard("AccountingDao.getBillRecordsFiltered", [&] {
        auto &db = DatabaseHelper::database();
        // Condition from filteredCondition: optional books, optional kind, [start, end).
        const auto [where, args] = filteredCondition(accountBookIds, start, end, isExpense);
        return toRecords<BillRecord>(
            db.query(billsTable, {.where = where, .whereArgs = args, .orderBy = QStringLiteral("created_at DESC")}));
    });
}

QList<BillRecord> AccountingDao::getBillRecordsByCategory(qint64 categoryId) const
{
    return daoGuard("AccountingDao.getBillRecordsByCategory", [&] {
        auto &db = DatabaseHelper::database();
        return toRecords<BillRecord>(
            db.query(billsTable, {.where = QStringLiteral("category_id = ? AND is_deleted = ?"),
                                  .whereArgs = {categoryId, active},
                                  .orderBy = QStringLiteral("created_at DESC")}));
    });
}

QList<BillRecord> AccountingDao::getAllBillRecordsByCategory(qint64 categoryId) const
{
    // Same rows as getBillRecordsByCategory, active bills only.
    return getBillRecordsByCategory(categoryId);
}

QList<qint64> AccountingDao::getBillRecordIdsByCategory(qint64 categoryId) const
{
    return daoGuard("AccountingDao.getBillRecordIdsByCategory", [&] {
        auto &db = DatabaseHelper::database();
        QList<qint64> ids;
        // Only the id column is fetched, in ascending id order.
        for (const SqlRow &row : db.query(billsTable, {.columns = {QStringLiteral("id")},
                                                      .where = QStringLiteral("category_id = ? AND is_deleted = ?"),
                                                      .whereArgs = {categoryId, active},
                                                      .orderBy = QStringLiteral("id ASC")}))
            ids.append(row.value(QStringLiteral("id")).toLongLong());
        return ids;
    });
}

std::optional<BillRecord> AccountingDao::getBillRecordAny(qint64 id) const
{
    return daoGuard("AccountingDao.getBillRecordAny", [&] {
        auto &db = DatabaseHelper::database();
        return firstRecord<BillRecord>(
            db.query(billsTable, {.where = QStringLiteral("id = ?"), .whereArgs = {id}, .limit = 1}));
    });
}

QList<BillRecord> AccountingDao::getDeletedBillRecords() const
{
    return daoGuard("AccountingDao.getDeletedBillRecords", [&] {
        auto &db = DatabaseHelper::database();
        return toRecords<BillRecord>(db.query(billsTable, {.where = QStringLiteral("is_deleted = ?"),
                                                           .whereArgs = {deleted},
                                                           .orderBy = QStringLiteral("deleted_at DESC")}));
    });
}

// Bill writes

BillRecord AccountingDao::createBillRecord(qint64 accountBookId, qint64 categoryId, const QString &categoryName,
                                           const QString &categoryIcon, double amount, bool isExpense,
                                           const std::optional<QString> &note) const
{
    // The returned bill is built from the arguments; only its id comes from the insert.
    return daoGuard("AccountingDao.createBillRecord", [&] {
        auto &db = DatabaseHelper::database();
        BillRecord bill;
        bill.accountBookId = accountBookId;
        bill.categoryId = categoryId;
        bill.categoryName = categoryName;
        bill.categoryIcon = categoryIcon;
        bill.amount = amount;
        bill.isExpense = isExpense;
        bill.note = note;
        bill.createdAt = Clock::nowMs();
        // The bill and its book's stamp stand or fall together.
        db.transaction([&](AppDatabase &tx) {
            bill.id = tx.insert(billsTable, {{QStringLiteral("account_book_id"), accountBookId},
                                             {QStringLiteral("category_id"), categoryId},
                                             {QStringLiteral("category_name"), categoryName},
                                             {QStringLiteral("category_icon"), categoryIcon},
                                             {QStringLiteral("amount"), amount},
                                             {QStringLiteral("is_expense"), flag(isExpense)},
                                             {QStringLiteral("note"), RecordFields::toVariant(note)},
                                             {QStringLiteral("created_at"), bill.createdAt},
                                             {QStringLiteral("is_deleted"), active},
                                             {QStringLiteral("deleted_at"), QVariant()}});
            // The book's updated_at takes the bill's creation time, and only if the book is
            // active.
            stampActiveBook(tx, accountBookId, bill.createdAt);
        });
        return bill;
    });
}

void AccountingDao::deleteBillRecord(qint64 id, qint64 accountBookId) const
{
    daoGuard("AccountingDao.deleteBillRecord", [&] {
        auto &db = DatabaseHelper::database();
        const qint64 now = Clock::nowMs();
        db.transaction([&](AppDatabase &tx) {
            // The bill is marked deleted whatever its state, and accountBookId is stamped as
            // given, not checked against the bill's own book.
            tx.update(billsTable, {{QStringLiteral("is_deleted"), deleted}, {QStringLiteral("deleted_at"), now}},
                      QStringLiteral("id = ?"), {id});
            stampActiveBook(tx, accountBookId, now);
        });
    });
}

void AccountingDao::deleteBillRecordsByIds(const QList<qint64> &ids) const
{
    // An empty list returns before daoGuard without touching the database.
    if (ids.isEmpty())
        return;
    daoGuard("AccountingDao.deleteBillRecordsByIds", [&] {
        auto &db = DatabaseHelper::database();
        QVariantList args;
        appendIds(args, ids);
        // One statement, no transaction, and no book is stamped.
        db.update(billsTable, {{QStringLiteral("is_deleted"), deleted}, {QStringLiteral("deleted_at"), Clock::nowMs()}},
                  QStringLiteral("id IN (%1)").arg(placeholders(ids.size())), args);
    });
}

void AccountingDao::updateBillRecordsCategory(const QList<qint64> &ids, const QString &categoryName,
                                              qint64 categoryId) const
{
    if (ids.isEmpty())
        return;
    daoGuard("AccountingDao.updateBillRecordsCategory", [&] {
        auto &db = DatabaseHelper::database();
        QVariantList args;
        appendIds(args, ids);
        // active binds after the ids because "is_deleted = ?" follows the IN list in the
        // condition; only active bills are moved, and their icon is left as it was.
        args.append(active);
        db.update(billsTable,
                  {{QStringLiteral("category_name"), categoryName}, {QStringLiteral("category_id"), categoryId}},
                  QStringLiteral("id IN (%1) AND is_deleted = ?").arg(placeholders(ids.size())), args);
    });
}

void AccountingDao::restoreBillRecord(qint64 id, qint64 accountBookId, qint64 categoryId, const QString &categoryName,
                                      const QString &categoryIcon) const
{
    daoGuard("AccountingDao.restoreBillRecord", [&] {
        auto &db = DatabaseHelper::database();
        const qint64 now = Clock::nowMs();
        db.transaction([&](AppDatabase &tx) {
            // Restoring can also move the bill to another book and category.
            tx.update(billsTable,
                      {{QStringLiteral("account_book_id"), accountBookId},
                       {QStringLiteral("category_id"), categoryId},
                       {QStringLiteral("category_name"), categoryName},
                       {QStringLiteral("category_icon"), categoryIcon},
                       {QStringLiteral("is_deleted"), active},
                       {QStringLiteral("deleted_at"), QVariant()}},
                      QStringLiteral("id = ?"), {id});
            // The stamp matches id only, so a book is stamped even if it is deleted, unlike
            // stampActiveBook.
            tx.update(booksTable, {{QStringLiteral("updated_at"), now}}, QStringLiteral("id = ?"), {accountBookId});
        });
    });
}

void AccountingDao::permanentlyDeleteBillRecord(qint64 id) const
{
    daoGuard("AccountingDao.permanentlyDeleteBillRecord", [&] {
        auto &db = DatabaseHelper::database();
        // Removes the row in any deletion state.
        db.deleteRows(billsTable, QStringLiteral("id = ?"), {id});
    });
}

// Totals and counts

double AccountingDao::getTotalAmount(qint64 accountBookId) const
{
    return daoGuard("AccountingDao.getTotalAmount", [&] {
        auto &db = DatabaseHelper::database();
        // The kind is placed into the SQL as a literal "1" or "0", so bills whose is_expense is
        // neither count in no total, unlike summarise. COALESCE turns the NULL of an empty SUM
        // into 0.
        const auto total = [&](const char *kind) {
            const SqlRows rows =
                db.rawQuery(QStringLiteral("SELECT COALESCE(SUM(amount), 0) as total FROM bill_records "
                                           "WHERE account_book_id = ? AND is_expense = %1 AND is_deleted = ?")
                                .arg(QLatin1String(kind)),
                            {accountBookId, active});
            return rows.isEmpty() ? 0.0 : numberOrZero(rows.first().value(QStringLiteral("total")), "total");
        };
        const double expense = total("1");
        const double income = total("0");
        // Balance: income minus expense, e.g. 500 income and 120 expense give 380.
        return income - expense;
    });
}

double AccountingDao::getTotalAmountByDateRange(const std::optional<QList<qint64>> &accountBookIds, qint64 start,
                                                qint64 end, bool isExpense) const
{
    return daoGuard("AccountingDao.getTotalAmountByDateRange", [&] {
        auto &db = DatabaseHelper::database();
        const auto [where, args] = rangeTotalCondition(accountBookIds, start, end, isExpense);
        // SUM with COALESCE: 0 when no bill matches.
        const SqlRows rows = db.rawQuery(QStringLiteral("SELECT COALESCE(SUM(amount), 0) as total FROM ") + billsTable +
                                             QStringLiteral(" WHERE ") + where,
                                         args);
        return rows.isEmpty() ? 0.0 : numberOrZero(rows.first().value(QStringLiteral("total")), "total");
    });
}

qint64 AccountingDao::getBillRecordCountByRange(const std::optional<QList<qint64>> &accountBookIds, qint64 start,
                                                qint64 end, bool isExpense) const
{
    return daoGuard("AccountingDao.getBillRecordCountByRange", [&]() -> qint64 {
        auto &db = DatabaseHelper::database();
        const auto [where, args] = rangeTotalCondition(accountBookIds, start, end, isExpense);
        const SqlRows rows = db.rawQuery(
            QStringLiteral("SELECT COUNT(*) AS c FROM ") + billsTable + QStringLiteral(" WHERE ") + where, args);
        if (rows.isEmpty())
            return 0;
        // An unreadable count reads as 0.
        return RecordFields::optionalInt(rows.first().value(QStringLiteral("c")), "AccountingDao", "c").value_or(0);
    });
}

ExpenseIncomeTotals AccountingDao::getMonthSummary(qint64 accountBookId, int year, int month) const
{
    return daoGuard("AccountingDao.getMonthSummary", [&] {
        auto &db = DatabaseHelper::database();
        const TimeRange range = monthRange(year, month);
        // The same sums as getSummaryByDateRange, over the local calendar month.
        return summarise(db, accountBookId, range.start, range.end);
    });
}

ExpenseIncomeTotals AccountingDao::getSummaryByDateRange(qint64 accountBookId, qint64 start, qint64 end) const
{
    return daoGuard("AccountingDao.getSummaryByDateRange", [&] {
        auto &db = DatabaseHelper::database();
        return summarise(db, accountBookId, start, end);
    });
}

ExpenseIncomeTotals AccountingDao::getTodaySummary(qint64 accountBookId) const
{
    return daoGuard("AccountingDao.getTodaySummary", [&] {
        auto &db = DatabaseHelper::database();
        // Today's local day, from local midnight to the next local midnight.
        const TimeRange range = todayRange();
        return summarise(db, accountBookId, range.start, range.end);
    });
}

// Groupings

QList<CategoryTotal> AccountingDao::getCategoryTotals(const std::optional<QList<qint64>> &accountBookIds, qint64 start,
                                                      qint64 end, const std::optional<bool> &isExpense) const
{
    return daoGuard("AccountingDao.getCategoryTotals", [&] {
        auto &db = DatabaseHelper::database();
        const auto [where, args] = filteredCondition(accountBookIds, start, end, isExpense);
        // TOTAL, unlike SUM, is always a real and cannot overflow on integer amounts.
        const SqlRows rows =
            db.rawQuery(QStringLiteral("SELECT category_name, TOTAL(amount) AS total, MAX(created_at) AS latest "
                                       "FROM bill_records WHERE %1 GROUP BY category_name "
                                       "ORDER BY latest DESC, category_name ASC")
                            .arg(where),
                        args);
        QList<CategoryTotal> totals;
        totals.reserve(rows.size());
        for (const SqlRow &row : rows) {
            // A NULL or unreadable latest time reads as 0.
            totals.append({row.value(QStringLiteral("category_name")).toString(),
                           numberOrZero(row.value(QStringLiteral("total")), "total"),
                           RecordFields::lenientInt(row.value(QStringLiteral("latest"))).value_or(0)});
        }
        return totals;
    });
}

QList<DayTotal> AccountingDao::getLocalDayTotals(const std::optional<QList<qint64>> &accountBookIds, qint64 start,
                                                 qint64 end, const std::optional<bool> &isExpense) const
{
    return daoGuard("AccountingDao.getLocalDayTotals", [&] {
        auto &db = DatabaseHelper::database();
        const auto [where, args] = filteredCondition(accountBookIds, start, end, isExpense);
        // Offsets are sampled only between the first and last matching bill, not over the whole
        // requested range.
        const SqlRows bounds = db.rawQuery(
            QStringLiteral("SELECT MIN(created_at) AS first, MAX(created_at) AS last FROM bill_records WHERE ") + where,
            args);
        const auto first =
            bounds.isEmpty() ? std::nullopt : RecordFields::lenientInt(bounds.first().value(QStringLiteral("first")));
        const auto last =
            bounds.isEmpty() ? std::nullopt : RecordFields::lenientInt(bounds.first().value(QStringLiteral("last")));
        // No matching bill leaves MIN and MAX NULL, giving an empty list.
        if (!first || !last)
            return QList<DayTotal>{};

        // Offsets only change where the zone has a transition; a range with very many
        // of them (decades in a zone with summer time) is summed in slices.
        constexpr qsizetype stepsPerQuery = 128;
        const QList<OffsetStep> steps = localOffsetSteps(*first, *last);
        QList<DayTotal> totals;
        // Each slice of up to 128 steps is queried over its own span: the first slice from start,
        // each later slice from its first step, each slice up to the next slice's first step, and
        // the last up to end. E.g. 300 steps give slices of 128, 128 and 44 steps, so three
        // queries.
        for (qsizetype i = 0; i < steps.size(); i += stepsPerQuery) {
            const QList<OffsetStep> slice = steps.mid(i, stepsPerQuery);
            const qint64 sliceStart = i == 0 ? start : slice.first().fromMs;
            const bool lastSlice = i + stepsPerQuery >= steps.size();
            const qint64 sliceEnd = lastSlice ? end : steps.at(i + stepsPerQuery).fromMs;
            // Slices come back in day order and follow one another in time, so only the last total
            // can share a day with the next slice's first.
            for (const DayTotal &dayTotal :
                 localDayTotals(db, accountBookIds, sliceStart, sliceEnd, isExpense, slice)) {
                // A day cut by a slice boundary shows up at the end of one slice and the
                // start of the next.
                if (!totals.isEmpty() && totals.last().day == dayTotal.day)
                    totals.last().total += dayTotal.total;
                else
                    totals.append(dayTotal);
            }
        }
        return totals;
    });
}

} // namespace tarnu
