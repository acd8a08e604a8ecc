#pragma once

#include "core/sql_row.h"

#include <QMetaType>
#include <QString>
#include <QVariant>

#include <optional>

namespace tarnu {

// An account book, as stored in `account_books`.
struct AccountBook
{
    Q_GADGET
    Q_PROPERTY(qint64 id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QVariant description READ descriptionValue)
    Q_PROPERTY(qint64 createdAt MEMBER createdAt)
    Q_PROPERTY(qint64 updatedAt MEMBER updatedAt)
    Q_PROPERTY(bool isDeleted MEMBER isDeleted)
    Q_PROPERTY(QVariant deletedAt READ deletedAtValue)

public:
    qint64 id = 0;
    QString name;
    std::optional<QString> description;
    qint64 createdAt = 0;
    qint64 updatedAt = 0;
    bool isDeleted = false;
    std::optional<qint64> deletedAt;

    // Strict: ids and times must be integers and the name text, else RecordTypeError.
    static AccountBook fromJson(const SqlRow &map);
    // Every column, id first; booleans as 1 or 0, missing values as null.
    SqlRow toJson() const;

    QVariant descriptionValue() const;
    QVariant deletedAtValue() const;

    bool operator==(const AccountBook &other) const = default;
};

// A user-made category of bills, as stored in `bill_categories`. Built-in
// categories carry negative ids and never have a row.
struct BillCategory
{
    Q_GADGET
    Q_PROPERTY(qint64 id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString icon MEMBER icon)
    Q_PROPERTY(bool isExpense MEMBER isExpense)
    Q_PROPERTY(qint64 sortOrder MEMBER sortOrder)
    Q_PROPERTY(qint64 createdAt MEMBER createdAt)
    Q_PROPERTY(bool isDeleted MEMBER isDeleted)
    Q_PROPERTY(QVariant deletedAt READ deletedAtValue)

public:
    qint64 id = 0;
    QString name;
    QString icon;
    bool isExpense = true;
    qint64 sortOrder = 0;
    qint64 createdAt = 0;
    bool isDeleted = false;
    std::optional<qint64> deletedAt;

    static BillCategory fromJson(const SqlRow &map);
    SqlRow toJson() const;

    QVariant deletedAtValue() const;

    bool operator==(const BillCategory &other) const = default;
};

// One bill, as stored in `bill_records`. It keeps the name and icon its category had
// when it was booked.
struct BillRecord
{
    Q_GADGET
    Q_PROPERTY(qint64 id MEMBER id)
    Q_PROPERTY(qint64 accountBookId MEMBER accountBookId)
    Q_PROPERTY(qint64 categoryId MEMBER categoryId)
    Q_PROPERTY(QString categoryName MEMBER categoryName)
    Q_PROPERTY(QString categoryIcon MEMBER categoryIcon)
    Q_PROPERTY(double amount MEMBER amount)
    Q_PROPERTY(bool isExpense MEMBER isExpense)
    Q_PROPERTY(QVariant note READ noteValue)
    Q_PROPERTY(qint64 createdAt MEMBER createdAt)
    Q_PROPERTY(bool isDeleted MEMBER isDeleted)
    Q_PROPERTY(QVariant deletedAt READ deletedAtValue)

public:
    qint64 id = 0;
    qint64 accountBookId = 0;
    qint64 categoryId = 0;
    QString categoryName;
    QString categoryIcon;
    double amount = 0.0;
    bool isExpense = true;
    std::optional<QString> note;
    qint64 createdAt = 0;
    bool isDeleted = false;
    std::optional<qint64> deletedAt;

    // `amount` may be stored as an integer or a real; it always reads as a real.
    static BillRecord fromJson(const SqlRow &map);
    SqlRow toJson() const;

    QVariant noteValue() const;
    QVariant deletedAtValue() const;

    // Amounts compare as reals: a NaN amount equals nothing.
    bool operator==(const BillRecord &other) const = default;
};

size_t qHash(const AccountBook &book, size_t seed = 0);
size_t qHash(const BillCategory &category, size_t seed = 0);
size_t qHash(const BillRecord &bill, size_t seed = 0);

} // namespace tarnu

Q_DECLARE_METATYPE(tarnu::AccountBook)
Q_DECLARE_METATYPE(tarnu::BillCategory)
Q_DECLARE_METATYPE(tarnu::BillRecord)
