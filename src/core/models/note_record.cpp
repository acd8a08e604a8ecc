#include "core/models/note_record.h"

namespace tarnu {

const QStringList &NoteRecord::columnNames()
{
    static const QStringList names{
        QStringLiteral("id"),         QStringLiteral("group_id"),       QStringLiteral("title"),
        QStringLiteral("content"),    QStringLiteral("content_format"), QStringLiteral("created_at"),
        QStringLiteral("updated_at"), QStringLiteral("is_pinned"),      QStringLiteral("is_deleted"),
        QStringLiteral("deleted_at"),
    };
    return names;
}

NoteRecord NoteRecord::fromColumnValues(const QVariantList &values)
{
    using namespace columns;
    NoteRecord record;
    record.id = requireInteger(values.at(0), "id");
    record.groupId = integerOrNull(values.at(1), "group_id");
    record.title = requireText(values.at(2), "title");
    record.content = textOrNull(values.at(3), "content").value_or(QString());
    textOrNull(values.at(4), "content_format"); // must be text or NULL; the format is always markdown
    record.contentFormat = markdown;
    record.createdAt = requireInteger(values.at(5), "created_at");
    record.updatedAt = requireInteger(values.at(6), "updated_at");
    record.isPinned = flagIsOne(values.at(7), "is_pinned");
    record.isDeleted = flagIsOne(values.at(8), "is_deleted");
    record.deletedAt = integerOrNull(values.at(9), "deleted_at");
    return record;
}

QVariantList NoteRecord::columnValues() const
{
    using namespace columns;
    return {id,        nullable(groupId), title,          content,         contentFormat,
            createdAt, updatedAt,         flag(isPinned), flag(isDeleted), nullable(deletedAt)};
}

size_t qHash(const NoteRecord &r, size_t seed)
{
    seed = qHashMulti(seed, r.id);
    seed = columns::hashOptional(r.groupId, seed);
    seed = qHashMulti(seed, r.title, r.content, r.contentFormat, r.createdAt, r.updatedAt, r.isPinned, r.isDeleted);
    return columns::hashOptional(r.deletedAt, seed);
}

const QStringList &NoteGroup::columnNames()
{
    static const QStringList names{
        QStringLiteral("id"),         QStringLiteral("name"),       QStringLiteral("parent_group_id"),
        QStringLiteral("sort_order"), QStringLiteral("created_at"), QStringLiteral("updated_at"),
        QStringLiteral("is_pinned"),  QStringLiteral("is_deleted"), QStringLiteral("deleted_at"),
    };
    return names;
}

NoteGroup NoteGroup::fromColumnValues(const QVariantList &values)
{
    using namespace columns;
    NoteGroup group;
    group.id = requireInteger(values.at(0), "id");
    group.name = requireText(values.at(1), "name");
    group.parentGroupId = integerOrNull(values.at(2), "parent_group_id");
    group.sortIndex = integerOrNull(values.at(3), "sort_order").value_or(0);
    group.createdAt = requireInteger(values.at(4), "created_at");
    group.updatedAt = requireInteger(values.at(5), "updated_at");
    group.isPinned = flagIsOne(values.at(6), "is_pinned");
    group.isDeleted = flagIsOne(values.at(7), "is_deleted");
    group.deletedAt = integerOrNull(values.at(8), "deleted_at");
    return group;
}

QVariantList NoteGroup::columnValues() const
{
    using namespace columns;
    return {id,        name,           nullable(parentGroupId), sortIndex,          createdAt,
            updatedAt, flag(isPinned), flag(isDeleted),         nullable(deletedAt)};
}

size_t qHash(const NoteGroup &g, size_t seed)
{
    seed = qHashMulti(seed, g.id, g.name);
    seed = columns::hashOptional(g.parentGroupId, seed);
    seed = qHashMulti(seed, g.sortIndex, g.createdAt, g.updatedAt, g.isPinned, g.isDeleted);
    return columns::hashOptional(g.deletedAt, seed);
}

} // namespace tarnu
