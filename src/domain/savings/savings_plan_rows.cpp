/*
 * Converts between stored rows and savings plan records and entries. The readers go through
 * lenient helpers, so a missing or odd column becomes 0, an empty name, false or none instead of
 * an error. The writers put in every field but leave out id when it is not positive, so an insert
 * can assign a new one.
 */
#include "domain/savings/savings_plan_rows.h"

#include "core/models/record_fields.h"

namespace tarnu {

namespace {

QString textOf(const QVariant &value)
{
    // Text stored as bytes is decoded as UTF-8 rather than left to QVariant's own conversion.
    if (value.typeId() == QMetaType::QByteArray)
        return QString::fromUtf8(value.toByteArray());
    return value.toString();
}

std::optional<QString> optionalTextOf(const QVariant &value)
{
    // NULL stays none, so an optional note or entry type keeps its absence; recordFromRow turns a
    // NULL name into an empty string.
    if (RecordFields::isNull(value))
        return std::nullopt;
    return textOf(value);
}

} // namespace

std::optional<qint64> SavingsPlanRows::intValue(const QVariant &value)
{
    return RecordFields::lenientInt(value);
}

double SavingsPlanRows::doubleValue(const QVariant &value)
{
    // A value that lenientDouble rejects reads as 0.0, so a corrupt amount adds nothing to a
    // balance.
    return RecordFields::lenientDouble(value).value_or(0.0);
}

bool SavingsPlanRows::boolValue(const QVariant &value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (RecordFields::isNumber(value))
        return value.toDouble() != 0.0;
    if (RecordFields::isText(value)) {
        const QString text = textOf(value);
        // Example: the text "TRUE" gives true, while the texts "yes" and "2" give false; the
        // number 2 would give true.
        return text == QStringLiteral("1") || text.toLower() == QStringLiteral("true");
    }
    return false;
}

SavingsPlanRecord SavingsPlanRows::recordFromRow(const SqlRow &row)
{
    SavingsPlanRecord record;
    // A missing or unreadable id reads as 0.
    record.id = intValue(row.value(QStringLiteral("id"))).value_or(0);
    record.name = optionalTextOf(row.value(QStringLiteral("name"))).value_or(QString());
    record.targetAmount = doubleValue(row.value(QStringLiteral("target_amount")));
    record.createdAt = intValue(row.value(QStringLiteral("created_at"))).value_or(0);
    record.updatedAt = intValue(row.value(QStringLiteral("updated_at"))).value_or(0);
    record.isPinned = boolValue(row.value(QStringLiteral("is_pinned")));
    record.isDeleted = boolValue(row.value(QStringLiteral("is_deleted")));
    // Kept optional, unlike the other times, which fall back to 0.
    record.deletedAt = intValue(row.value(QStringLiteral("deleted_at")));
    return record;
}

SavingsPlanEntry SavingsPlanRows::entryFromRow(const SqlRow &row)
{
    SavingsPlanEntry entry;
    entry.id = intValue(row.value(QStringLiteral("id"))).value_or(0);
    entry.savingsPlanId = intValue(row.value(QStringLiteral("plan_id"))).value_or(0);
    entry.entryType = SavingsEntryTypeX::fromName(optionalTextOf(row.value(QStringLiteral("entry_type"))));
    entry.amount = doubleValue(row.value(QStringLiteral("amount")));
    entry.note = optionalTextOf(row.value(QStringLiteral("note")));
    // The column happened_at holds occurredAt.
    entry.occurredAt = intValue(row.value(QStringLiteral("happened_at"))).value_or(0);
    entry.createdAt = intValue(row.value(QStringLiteral("created_at"))).value_or(0);
    entry.updatedAt = intValue(row.value(QStringLiteral("updated_at"))).value_or(0);
    return entry;
}

SqlRow SavingsPlanRows::recordToRow(const SavingsPlanRecord &record)
{
    SqlRow row;
    if (record.id > 0)
        row.insert(QStringLiteral("id"), record.id);
    row.insert(QStringLiteral("name"), record.name);
    row.insert(QStringLiteral("target_amount"), record.targetAmount);
    row.insert(QStringLiteral("created_at"), record.createdAt);
    row.insert(QStringLiteral("updated_at"), record.updatedAt);
    // Flags are written as the integers 1 and 0, which boolValue reads back.
    row.insert(QStringLiteral("is_pinned"), qint64(record.isPinned ? 1 : 0));
    row.insert(QStringLiteral("is_deleted"), qint64(record.isDeleted ? 1 : 0));
    row.insert(QStringLiteral("deleted_at"), RecordFields::toVariant(record.deletedAt));
    return row;
}

SqlRow SavingsPlanRows::entryToRow(const SavingsPlanEntry &entry)
{
    SqlRow row;
    if (entry.id > 0)
        row.insert(QStringLiteral("id"), entry.id);
    row.insert(QStringLiteral("plan_id"), entry.savingsPlanId);
    row.insert(QStringLiteral("entry_type"), SavingsEntryTypeX::name(entry.entryType));
    row.insert(QStringLiteral("amount"), entry.amount);
    row.insert(QStringLiteral("note"), RecordFields::toVariant(entry.note));
    row.insert(QStringLiteral("happened_at"), entry.occurredAt);
    row.insert(QStringLiteral("created_at"), entry.createdAt);
    row.insert(QStringLiteral("updated_at"), entry.updatedAt);
    return row;
}

} // namespace tarnu
