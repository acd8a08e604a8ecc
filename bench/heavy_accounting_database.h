#pragma once

// The database of a heavy bookkeeping user, shared by the bookkeeping benchmarks.
// See README.md.

#include "bench_support.h"
#include "database/app_database.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <random>

namespace tarnu::bench {

// Ten years of three books, and their last year.
constexpr int years = 10;
constexpr int bookCount = 3;
constexpr int lastYear = 2025;
inline const QString busyBookName = QStringLiteral("忙碌账本");

// How much of each the heavy user has.
struct HeavyUser
{
    int billCount;
    // Beside them a busy book of the last year alone.
    int busyBookBillCount;
    int customCategoryCount;
    int ruleCount;
    // Bills of the one large category of their own (ensureLargeCategory).
    int largeCategoryBillCount;

    int totalBillCount() const { return billCount + busyBookBillCount; }
};

// The heavy user: 100,000 bills in the three books, 10,000 (about 27 a day) in the
// busy book, 60 own categories, 50 rules; under --smoke a small one of the same shape.
inline HeavyUser heavyUser(bool smoke)
{
    return smoke ? HeavyUser{2'000, 300, 6, 5, 400} : HeavyUser{100'000, 10'000, 60, 50, 20'000};
}

inline void generate(AppDatabase &db, const HeavyUser &user)
{
    std::mt19937_64 random(20250101);
    const qint64 generatedAt = QDateTime::currentMSecsSinceEpoch();
    const qint64 start = localMs(QDate(lastYear - years + 1, 1, 1));
    const qint64 end = localMs(QDate(lastYear + 1, 1, 1));

    db.transaction([&](AppDatabase &tx) {
        for (const QString &table : {QStringLiteral("bill_records"), QStringLiteral("scheduled_bill_rules"),
                                     QStringLiteral("bill_categories"), QStringLiteral("account_books")})
            tx.deleteRows(table);
        QList<qint64> books;
        for (int i = 0; i < bookCount; ++i) {
            books.append(tx.insert(QStringLiteral("account_books"),
                                   {{QStringLiteral("name"), QStringLiteral("账本 %1").arg(i + 1)},
                                    {QStringLiteral("created_at"), start},
                                    {QStringLiteral("updated_at"), end}}));
        }
        // Every built-in category, as the app lists them, and the user's own.
        QList<BillCategory> categories = builtInBillCategories();
        for (int i = 0; i < user.customCategoryCount; ++i) {
            BillCategory category;
            category.name = QStringLiteral("自定义 %1").arg(i + 1);
            // What the app gives a category the user adds.
            category.icon = QStringLiteral("📝");
            category.isExpense = i % 3 != 0;
            category.sortOrder = 100;
            category.createdAt = start;
            category.id = tx.insert(QStringLiteral("bill_categories"),
                                    {{QStringLiteral("name"), category.name},
                                     {QStringLiteral("icon"), category.icon},
                                     {QStringLiteral("is_expense"), category.isExpense ? 1 : 0},
                                     {QStringLiteral("sort_order"), category.sortOrder},
                                     {QStringLiteral("created_at"), category.createdAt}});
            categories.append(category);
        }
        std::uniform_int_distribution<qint64> when(start, end - 1);
        std::uniform_int_distribution<int> whichBook(0, bookCount - 1);
        std::uniform_int_distribution<qsizetype> whichCategory(0, categories.size() - 1);
        std::uniform_int_distribution<int> cents(100, 200'000);
        std::uniform_int_distribution<int> percent(0, 99);
        // Bills are booked at the time they happen, so rows lie in time order.
        QList<qint64> times(user.billCount);
        for (qint64 &at : times)
            at = when(random);
        std::sort(times.begin(), times.end());
        for (int i = 0; i < user.billCount; ++i) {
            const BillCategory &category = categories.at(whichCategory(random));
            const bool deleted = percent(random) < 2;
            const qint64 at = times.at(i);
            tx.insert(QStringLiteral("bill_records"),
                      {{QStringLiteral("account_book_id"), books.at(whichBook(random))},
                       {QStringLiteral("category_id"), category.id},
                       {QStringLiteral("category_name"), category.name},
                       {QStringLiteral("category_icon"), category.icon},
                       {QStringLiteral("amount"), cents(random) / 100.0},
                       {QStringLiteral("is_expense"), category.isExpense ? 1 : 0},
                       {QStringLiteral("note"),
                        percent(random) < 30 ? QVariant(QStringLiteral("备注 %1").arg(i)) : QVariant()},
                       {QStringLiteral("created_at"), at},
                       {QStringLiteral("is_deleted"), deleted ? 1 : 0},
                       // Deleted just now, so the opening purge keeps them for the next run.
                       {QStringLiteral("deleted_at"), deleted ? QVariant(generatedAt) : QVariant()}});
        }
        const BillCategory ruleCategory = firstBuiltIn(true);
        for (int i = 0; i < user.ruleCount; ++i) {
            tx.insert(QStringLiteral("scheduled_bill_rules"),
                      {{QStringLiteral("account_book_id"), books.at(i % bookCount)},
                       {QStringLiteral("category_id"), ruleCategory.id},
                       {QStringLiteral("amount"), 10.0 + i},
                       {QStringLiteral("is_expense"), ruleCategory.isExpense ? 1 : 0},
                       {QStringLiteral("repeat_mode"), QStringLiteral("daily")},
                       {QStringLiteral("hour"), 8},
                       {QStringLiteral("minute"), i % 60},
                       {QStringLiteral("enabled"), i % 5 == 0 ? 0 : 1},
                       {QStringLiteral("next_due_at"), end + i * 60'000},
                       {QStringLiteral("created_at"), start},
                       {QStringLiteral("updated_at"), end}});
        }
        // The busy book comes last, from its own random sequence, so the rows above stay
        // as they were.
        std::mt19937_64 busyRandom(20251231);
        const qint64 yearStart = localMs(QDate(lastYear, 1, 1));
        const qint64 busyBook = tx.insert(QStringLiteral("account_books"), {{QStringLiteral("name"), busyBookName},
                                                                            {QStringLiteral("created_at"), end},
                                                                            {QStringLiteral("updated_at"), end}});
        std::uniform_int_distribution<qint64> busyWhen(yearStart, end - 1);
        QList<qint64> busyTimes(user.busyBookBillCount);
        for (qint64 &at : busyTimes)
            at = busyWhen(busyRandom);
        std::sort(busyTimes.begin(), busyTimes.end());
        for (const qint64 at : busyTimes) {
            const BillCategory &category = categories.at(whichCategory(busyRandom));
            tx.insert(
                QStringLiteral("bill_records"),
                {{QStringLiteral("account_book_id"), busyBook},
                 {QStringLiteral("category_id"), category.id},
                 {QStringLiteral("category_name"), category.name},
                 {QStringLiteral("category_icon"), category.icon},
                 {QStringLiteral("amount"), cents(busyRandom) / 100.0},
                 {QStringLiteral("is_expense"), category.isExpense ? 1 : 0},
                 {QStringLiteral("note"), percent(busyRandom) < 30 ? QVariant(QStringLiteral("备注")) : QVariant()},
                 {QStringLiteral("created_at"), at},
                 {QStringLiteral("is_deleted"), 0}});
        }
    });
    db.execute(QStringLiteral("ANALYZE"));
}

// The three books of the ten-year history, oldest first (the busy book is not among them).
inline QList<qint64> bookIds(AppDatabase &db)
{
    QList<qint64> books;
    for (const SqlRow &row :
         db.rawQuery(QStringLiteral("SELECT id FROM account_books ORDER BY id LIMIT ?"), {bookCount}))
        books.append(row.value(QStringLiteral("id")).toLongLong());
    return books;
}

// The busy book of the last year.
inline qint64 busyBookId(AppDatabase &db)
{
    return db.rawQuery(QStringLiteral("SELECT id FROM account_books WHERE name = ?"), {busyBookName})
        .first()
        .value(QStringLiteral("id"))
        .toLongLong();
}

// The heavy user's one large category of their own: 20,000 expense bills of the last
// year across the three books of the history, added beside the generated rows (which
// stay as they are) by the benchmarks that need it. Returns its id; a second call finds
// it. A database that holds it counts more bills than totalBillCount(), so the other
// benchmarks regenerate a folder shared through --dir.
inline const QString largeCategoryName = QStringLiteral("大额自定义");

inline qint64 ensureLargeCategory(AppDatabase &db, const HeavyUser &user)
{
    const SqlRows found = db.rawQuery(
        QStringLiteral("SELECT id FROM bill_categories WHERE name = ? AND is_deleted = 0"), {largeCategoryName});
    if (!found.isEmpty())
        return found.first().value(QStringLiteral("id")).toLongLong();
    std::mt19937_64 random(20250202);
    const qint64 start = localMs(QDate(lastYear, 1, 1));
    const qint64 end = localMs(QDate(lastYear + 1, 1, 1));
    const QList<qint64> books = bookIds(db);
    qint64 id = 0;
    db.transaction([&](AppDatabase &tx) {
        id = tx.insert(QStringLiteral("bill_categories"), {{QStringLiteral("name"), largeCategoryName},
                                                           {QStringLiteral("icon"), QStringLiteral("📝")},
                                                           {QStringLiteral("is_expense"), 1},
                                                           {QStringLiteral("sort_order"), 100},
                                                           {QStringLiteral("created_at"), start}});
        std::uniform_int_distribution<qint64> when(start, end - 1);
        std::uniform_int_distribution<int> cents(100, 50'000);
        for (int i = 0; i < user.largeCategoryBillCount; ++i) {
            tx.insert(QStringLiteral("bill_records"), {{QStringLiteral("account_book_id"), books.at(i % books.size())},
                                                       {QStringLiteral("category_id"), id},
                                                       {QStringLiteral("category_name"), largeCategoryName},
                                                       {QStringLiteral("category_icon"), QStringLiteral("📝")},
                                                       {QStringLiteral("amount"), cents(random) / 100.0},
                                                       {QStringLiteral("is_expense"), 1},
                                                       {QStringLiteral("created_at"), when(random)},
                                                       {QStringLiteral("is_deleted"), 0}});
        }
    });
    db.execute(QStringLiteral("ANALYZE"));
    return id;
}

} // namespace tarnu::bench
