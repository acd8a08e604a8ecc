#pragma once

#include "core/models/record_fields.h"
#include "core/sql_row.h"

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <optional>

namespace tarnu {

// One row of note_records. A note whose group is none lives at the root.
struct NoteRecord
{
    Q_GADGET
    Q_PROPERTY(qint64 id MEMBER id CONSTANT)
    Q_PROPERTY(QVariant groupId READ groupIdValue CONSTANT)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString content MEMBER content CONSTANT)
    Q_PROPERTY(QString contentFormat MEMBER contentFormat CONSTANT)
    Q_PROPERTY(qint64 createdAt MEMBER createdAt CONSTANT)
    Q_PROPERTY(qint64 updatedAt MEMBER updatedAt CONSTANT)
    Q_PROPERTY(bool isPinned MEMBER isPinned CONSTANT)
    Q_PROPERTY(bool isDeleted MEMBER isDeleted CONSTANT)
    Q_PROPERTY(QVariant deletedAt READ deletedAtValue CONSTANT)

public:
    static inline const QString markdown = QStringLiteral("markdown");

    qint64 id = 0;
    std::optional<qint64> groupId;
    QString title;
    QString content;
    QString contentFormat = markdown; // the only format the app writes
    qint64 createdAt = 0;
    qint64 updatedAt = 0; // last edit, move or restore; pinning and deleting leave it
    bool isPinned = false;
    bool isDeleted = false;
    std::optional<qint64> deletedAt;

    // Reads a column map strictly: a value of another storage class throws
    // RecordTypeError. A NULL content reads as "", any content format as "markdown",
    // and a flag is set only by exactly the integer 1.
    static NoteRecord fromJson(const SqlRow &map);

    // The column map in row order; flags as 1 or 0, none as NULL.
    SqlRow toJson() const;

    QVariant groupIdValue() const { return RecordFields::toVariant(groupId); }
    QVariant deletedAtValue() const { return RecordFields::toVariant(deletedAt); }

    bool operator==(const NoteRecord &other) const = default;
};

size_t qHash(const NoteRecord &record, size_t seed = 0);

// One row of note_groups. A group whose parent is none lives at the root.
struct NoteGroup
{
    Q_GADGET
    Q_PROPERTY(qint64 id MEMBER id CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(QVariant parentGroupId READ parentGroupIdValue CONSTANT)
    Q_PROPERTY(qint64 sortIndex MEMBER sortIndex CONSTANT)
    Q_PROPERTY(qint64 createdAt MEMBER createdAt CONSTANT)
    Q_PROPERTY(qint64 updatedAt MEMBER updatedAt CONSTANT)
    Q_PROPERTY(bool isPinned MEMBER isPinned CONSTANT)
    Q_PROPERTY(bool isDeleted MEMBER isDeleted CONSTANT)
    Q_PROPERTY(QVariant deletedAt READ deletedAtValue CONSTANT)

public:
    qint64 id = 0;
    QString name;
    std::optional<qint64> parentGroupId;
    qint64 sortIndex = 0; // column sort_order
    qint64 createdAt = 0;
    qint64 updatedAt = 0; // also stamped when its notes or child groups change
    bool isPinned = false;
    bool isDeleted = false;
    std::optional<qint64> deletedAt;

    // Strict like NoteRecord::fromJson; a NULL sort_order reads as 0.
    static NoteGroup fromJson(const SqlRow &map);

    SqlRow toJson() const;

    QVariant parentGroupIdValue() const { return RecordFields::toVariant(parentGroupId); }
    QVariant deletedAtValue() const { return RecordFields::toVariant(deletedAt); }

    bool operator==(const NoteGroup &other) const = default;
};

size_t qHash(const NoteGroup &group, size_t seed = 0);

} // namespace tarnu

Q_DECLARE_METATYPE(tarnu::NoteRecord)
Q_DECLARE_METATYPE(tarnu::NoteGroup)
