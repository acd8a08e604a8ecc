/*
 * Converts the three accounting records between SQL rows and structs, and hashes them. Each
 * fromJson looks the row's columns up by name through a per-thread lookup, then reads each field
 * through a RecordFields reader. Each toJson writes every column back, with booleans as 1 or 0 and
 * optional members through toVariant. The qHash overloads cover every member the defaulted
 * equality compares.
 */
#include "core/models/accounting_record.h"

#include "core/models/record_fields.h"

namespace tarnu {

using namespace RecordFields;

namespace {

// The stored flag is true exactly when it is the integer 1.
bool flagIsOne(const QVariant &value)
{
    // A deletion flag stored as anything other than the integer 1, such as 2, text or null, reads
    // as not deleted instead of failing the record.
    return isInteger(value) && value.toLongLong() == 1;
}

bool requireFlag(const QVariant &value, const char *record, const char *column)
{
    // Unlike flagIsOne, this goes through requireInt, so a value that requireInt rejects fails the
    // whole record, while an accepted value other than 1, such as 2, reads as false.
    return requireInt(value, record, column) == 1;
}

qint64 flagValue(bool flag)
{
    return flag ? 1 : 0;
}

} // namespace

AccountBook AccountBook::fromJson(const SqlRow &map)
{
    constexpr const char *record = "AccountBook";
    // thread_local keeps one lookup per thread, built on its first call there. The indices below
    // follow this list's order, so adding a column means changing the count, the list and every
    // index together.
    thread_local ColumnLookup<7> lookup({QLatin1String("id"), QLatin1String("name"), QLatin1String("description"),
                                         QLatin1String("created_at"), QLatin1String("updated_at"),
                                         QLatin1String("is_deleted"), QLatin1String("deleted_at")});
    const auto v = lookup.of(map);
    AccountBook book;
    book.id = requireInt(v[0], record, "id");
    book.name = requireText(v[1], record, "name");
    // description and deleted_at use the optional readers; every other column goes through a
    // require reader.
    book.description = optionalText(v[2], record, "description");
    book.createdAt = requireInt(v[3], record, "created_at");
    book.updatedAt = requireInt(v[4], record, "updated_at");
    // is_deleted is read leniently, so this column never refuses the row.
    book.isDeleted = flagIsOne(v[5]);
    book.deletedAt = optionalInt(v[6], record, "deleted_at");
    return book;
}

SqlRow AccountBook::toJson() const
{
    // The keys are the same column names fromJson looks up.
    return {{QStringLiteral("id"), id},
            {QStringLiteral("name"), name},
            {QStringLiteral("description"), RecordFields::toVariant(description)},
            {QStringLiteral("created_at"), createdAt},
            {QStringLiteral("updated_at"), updatedAt},
            {QStringLiteral("is_deleted"), flagValue(isDeleted)},
            {QStringLiteral("deleted_at"), RecordFields::toVariant(deletedAt)}};
}

QVariant AccountBook::descriptionValue() const
{
    // Exposed as a QVariant so that an unset description reaches QML as null rather than as a
    // string.
    return RecordFields::toVariant(description);
}

QVariant AccountBook::deletedAtValue() const
{
    return RecordFields::toVariant(deletedAt);
}

BillCategory BillCategory::fromJson(const SqlRow &map)
{
    constexpr const char *record = "BillCategory";
    thread_local ColumnLookup<8> lookup({QLatin1String("id"), QLatin1String("name"), QLatin1String("icon"),
                                         QLatin1String("is_expense"), QLatin1String("sort_order"),
                                         QLatin1String("created_at"), QLatin1String("is_deleted"),
                                         QLatin1String("deleted_at")});
    const auto v = lookup.of(map);
    BillCategory category;
    category.id = requireInt(v[0], record, "id");
    category.name = requireText(v[1], record, "name");
    category.icon = requireText(v[2], record, "icon");
    // is_expense is read strictly, unlike is_deleted two columns further on.
    category.isExpense = requireFlag(v[3], record, "is_expense");
    // An unset sort_order reads as 0, and toJson then writes it back as 0 rather than null.
    category.sortOrder = optionalInt(v[4], record, "sort_order").value_or(0);
    category.createdAt = requireInt(v[5], record, "created_at");
    category.isDeleted = flagIsOne(v[6]);
    category.deletedAt = optionalInt(v[7], record, "deleted_at");
    return category;
}

SqlRow BillCategory::toJson() const
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("name"), name},
            {QStringLiteral("icon"), icon},
            {QStringLiteral("is_expense"), flagValue(isExpense)},
            {QStringLiteral("sort_order"), sortOrder},
            {QStringLiteral("created_at"), createdAt},
            {QStringLiteral("is_deleted"), flagValue(isDeleted)},
            {QStringLiteral("deleted_at"), RecordFields::toVariant(deletedAt)}};
}

QVariant BillCategory::deletedAtValue() const
{
    return RecordFields::toVariant(deletedAt);
}

BillRecord BillRecord::fromJson(const SqlRow &map)
{
    constexpr const char *record = "BillRecord";
    // Same per-thread lookup as above; the eleven names fix the indices used for v below.
    thread_local ColumnLookup<11> lookup(
        {QLatin1String("id"), QLatin1String("account_book_id"), QLatin1String("category_id"),
         QLatin1String("category_name"), QLatin1String("category_icon"), QLatin1String("amount"),
         QLatin1String("is_expense"), QLatin1String("note"), QLatin1String("created_at"), QLatin1String("is_deleted"),
         QLatin1String("deleted_at")});
    const auto v = lookup.of(map);
    BillRecord bill;
    bill.id = requireInt(v[0], record, "id");
    bill.accountBookId = requireInt(v[1], record, "account_book_id");
    bill.categoryId = requireInt(v[2], record, "category_id");
    bill.categoryName = requireText(v[3], record, "category_name");
    bill.categoryIcon = requireText(v[4], record, "category_icon");
    // requireNumber rather than requireInt, because amount is the only column read as a real.
    bill.amount = requireNumber(v[5], record, "amount");
    bill.isExpense = requireFlag(v[6], record, "is_expense");
    bill.note = optionalText(v[7], record, "note");
    bill.createdAt = requireInt(v[8], record, "created_at");
    bill.isDeleted = flagIsOne(v[9]);
    bill.deletedAt = optionalInt(v[10], record, "deleted_at");
    return bill;
}

SqlRow BillRecord::toJson() const
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("account_book_id"), accountBookId},
            {QStringLiteral("category_id"), categoryId},
            {QStringLiteral("category_name"), categoryName},
            {QStringLiteral("category_icon"), categoryIcon},
            {QStringLiteral("amount"), amount},
            {QStringLiteral("is_expense"), flagValue(isExpense)},
            {QStringLiteral("note"), RecordFields::toVariant(note)},
            {QStringLiteral("created_at"), createdAt},
            {QStringLiteral("is_deleted"), flagValue(isDeleted)},
            {QStringLiteral("deleted_at"), RecordFields::toVariant(deletedAt)}};
}

QVariant BillRecord::noteValue() const
{
    return RecordFields::toVariant(note);
}

QVariant BillRecord::deletedAtValue() const
{
    return RecordFields::toVariant(deletedAt);
}

// Every member is hashed, in declaration order, matching the members the defaulted equality
// compares.
size_t qHash(const AccountBook &book, size_t seed)
{
    return qHashMulti(seed, book.id, book.name, hashOptional(book.description), book.createdAt, book.updatedAt,
                      book.isDeleted, hashOptional(book.deletedAt));
}

size_t qHash(const BillCategory &category, size_t seed)
{
    return qHashMulti(seed, category.id, category.name, category.icon, category.isExpense, category.sortOrder,
                      category.createdAt, category.isDeleted, hashOptional(category.deletedAt));
}

size_t qHash(const BillRecord &bill, size_t seed)
{
    return qHashMulti(seed, bill.id, bill.accountBookId, bill.categoryId, bill.categoryName, bill.categoryIcon,
                      bill.amount, bill.isExpense, hashOptional(bill.note), bill.createdAt, bill.isDeleted,
                      hashOptional(bill.deletedAt));
}

} // namespace tarnu
