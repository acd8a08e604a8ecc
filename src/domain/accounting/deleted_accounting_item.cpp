/*
 * Implements the recycle-bin entry. Each named constructor sets the type and fills only the
 * matching optional. The accessors read that optional and return 0 or an empty QVariant when it is
 * absent.
 */
#include "domain/accounting/deleted_accounting_item.h"

#include <QMetaEnum>

namespace tarnu {

QString toString(DeletedAccountingItemType type)
{
    const QMetaEnum meta = QMetaEnum::fromType<DeletedAccountingItemType>();
    // valueToKey returns the enumerator's name from the Q_ENUM_NS metadata. For example,
    // billRecord yields "DeletedAccountingItemType.billRecord", and a value outside the enum adds
    // nothing after the dot.
    return QStringLiteral("DeletedAccountingItemType.") + QLatin1String(meta.valueToKey(int(type)));
}

DeletedAccountingItem DeletedAccountingItem::accountBook(const AccountBook &book)
{
    DeletedAccountingItem item;
    item.m_type = DeletedAccountingItemType::accountBook;
    item.m_accountBook = book;
    return item;
}

DeletedAccountingItem DeletedAccountingItem::billRecord(const BillRecord &bill)
{
    DeletedAccountingItem item;
    item.m_type = DeletedAccountingItemType::billRecord;
    item.m_billRecord = bill;
    return item;
}

DeletedAccountingItem DeletedAccountingItem::category(const BillCategory &record)
{
    DeletedAccountingItem item;
    item.m_type = DeletedAccountingItemType::category;
    item.m_category = record;
    return item;
}

// Switches on the type rather than testing each optional, so only the record of that type counts.
// An absent record or an unset deletedAt both give 0.
qint64 DeletedAccountingItem::deletedAt() const
{
    switch (m_type) {
    case DeletedAccountingItemType::accountBook:
        return m_accountBook ? m_accountBook->deletedAt.value_or(0) : 0;
    case DeletedAccountingItemType::billRecord:
        return m_billRecord ? m_billRecord->deletedAt.value_or(0) : 0;
    case DeletedAccountingItemType::category:
        return m_category ? m_category->deletedAt.value_or(0) : 0;
    }
    // Reached only for a value outside the three enumerators.
    return 0;
}

QVariant DeletedAccountingItem::accountBookValue() const
{
    // Returns an empty QVariant when no book is held, so property readers can tell an absent
    // record from a present one.
    return m_accountBook ? QVariant::fromValue(*m_accountBook) : QVariant();
}

QVariant DeletedAccountingItem::billRecordValue() const
{
    return m_billRecord ? QVariant::fromValue(*m_billRecord) : QVariant();
}

QVariant DeletedAccountingItem::categoryValue() const
{
    return m_category ? QVariant::fromValue(*m_category) : QVariant();
}

} // namespace tarnu
