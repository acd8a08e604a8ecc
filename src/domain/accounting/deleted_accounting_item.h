#pragma once

#include "core/models/accounting_record.h"

#include <QMetaType>
#include <QObject>
#include <QString>

#include <optional>

namespace tarnu {

namespace DeletedAccountingItemTypes {
Q_NAMESPACE

// What a bookkeeping entry of the recycle bin holds.
enum class DeletedAccountingItemType { accountBook, billRecord, category };
Q_ENUM_NS(DeletedAccountingItemType)

} // namespace DeletedAccountingItemTypes

using DeletedAccountingItemTypes::DeletedAccountingItemType;

// "DeletedAccountingItemType." followed by the member name.
QString toString(DeletedAccountingItemType type);

// One bookkeeping entry of the recycle bin. Exactly the record that matches `type`
// is present; build it with one of the three named constructors.
class DeletedAccountingItem
{
    Q_GADGET
    Q_PROPERTY(tarnu::DeletedAccountingItemTypes::DeletedAccountingItemType type READ type)
    Q_PROPERTY(qint64 deletedAt READ deletedAt)
    Q_PROPERTY(QVariant accountBook READ accountBookValue)
    Q_PROPERTY(QVariant billRecord READ billRecordValue)
    Q_PROPERTY(QVariant category READ categoryValue)

public:
    static DeletedAccountingItem accountBook(const AccountBook &book);
    static DeletedAccountingItem billRecord(const BillRecord &bill);
    static DeletedAccountingItem category(const BillCategory &record);

    DeletedAccountingItemType type() const { return m_type; }
    const std::optional<AccountBook> &accountBook() const { return m_accountBook; }
    const std::optional<BillRecord> &billRecord() const { return m_billRecord; }
    const std::optional<BillCategory> &category() const { return m_category; }

    // The deletion time of the held record; 0 when it has none.
    qint64 deletedAt() const;

    QVariant accountBookValue() const;
    QVariant billRecordValue() const;
    QVariant categoryValue() const;

    bool operator==(const DeletedAccountingItem &other) const = default;

    // Only for containers and the meta-type system; holds an empty book.
    DeletedAccountingItem() = default;

private:
    DeletedAccountingItemType m_type = DeletedAccountingItemType::accountBook;
    std::optional<AccountBook> m_accountBook;
    std::optional<BillRecord> m_billRecord;
    std::optional<BillCategory> m_category;
};

} // namespace tarnu

Q_DECLARE_METATYPE(tarnu::DeletedAccountingItem)
