#include "core/models/accounting_record.h"

#include "core/models/record_fields.h"

namespace tarnu {

using namespace RecordFields;

namespace {

// The stored flag is true exactly when it is the integer 1.
bool flagIsOne(const QVariant &value)
{
    return isInteger(value) && value.toLongLong() == 1;
}

bool requireFlag(const QVariant &value, const char *record, const char *column)
{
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
    AccountBook book;
    book.id = requireInt(map.value(QStringLiteral("id")), record, "id");
    book.name = requireText(map.value(QStringLiteral("name")), record, "name");
    book.description = optionalText(map.value(QStringLiteral("description")), record, "description");
    book.createdAt = requireInt(map.value(QStringLiteral("created_at")), record, "created_at");
    book.updatedAt = requireInt(map.value(QStringLiteral("updated_at")), record, "updated_at");
    book.isDeleted = flagIsOne(map.value(QStringLiteral("is_deleted")));
    book.deletedAt = optionalInt(map.value(QStringLiteral("deleted_at")), record, "deleted_at");
    return book;
}

SqlRow AccountBook::toJson() const
{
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
    return RecordFields::toVariant(description);
}

QVariant AccountBook::deletedAtValue() const
{
    return RecordFields::toVariant(deletedAt);
}

BillCategory BillCategory::fromJson(const SqlRow &map)
{
    constexpr const char *record = "BillCategory";
    BillCategory category;
    category.id = requireInt(map.value(QStringLiteral("id")), record, "id");
    category.name = requireText(map.value(QStringLiteral("name")), record, "name");
    category.icon = requireText(map.value(QStringLiteral("icon")), record, "icon");
    category.isExpense = requireFlag(map.value(QStringLiteral("is_expense")), record, "is_expense");
    category.sortOrder = optionalInt(map.value(QStringLiteral("sort_order")), record, "sort_order").value_or(0);
    category.createdAt = requireInt(map.value(QStringLiteral("created_at")), record, "created_at");
    category.isDeleted = flagIsOne(map.value(QStringLiteral("is_deleted")));
    category.deletedAt = optionalInt(map.value(QStringLiteral("deleted_at")), record, "deleted_at");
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
    BillRecord bill;
    bill.id = requireInt(map.value(QStringLiteral("id")), record, "id");
    bill.accountBookId = requireInt(map.value(QStringLiteral("account_book_id")), record, "account_book_id");
    bill.categoryId = requireInt(map.value(QStringLiteral("category_id")), record, "category_id");
    bill.categoryName = requireText(map.value(QStringLiteral("category_name")), record, "category_name");
    bill.categoryIcon = requireText(map.value(QStringLiteral("category_icon")), record, "category_icon");
    bill.amount = requireNumber(map.value(QStringLiteral("amount")), record, "amount");
    bill.isExpense = requireFlag(map.value(QStringLiteral("is_expense")), record, "is_expense");
    bill.note = optionalText(map.value(QStringLiteral("note")), record, "note");
    bill.createdAt = requireInt(map.value(QStringLiteral("created_at")), record, "created_at");
    bill.isDeleted = flagIsOne(map.value(QStringLiteral("is_deleted")));
    bill.deletedAt = optionalInt(map.value(QStringLiteral("deleted_at")), record, "deleted_at");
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
