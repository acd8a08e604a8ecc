#include "core/models/note_record.h"

namespace tarnu {

using namespace RecordFields;

namespace {

// Flags must hold an integer or NULL; only exactly 1 sets them.
bool flagIsOne(const QVariant &value, const char *record, const char *column)
{
    return optionalInt(value, record, column) == 1;
}

QVariant flag(bool value)
{
    return qint64(value ? 1 : 0);
}

} // namespace

NoteRecord NoteRecord::fromJson(const SqlRow &map)
{
    constexpr const char *type = "NoteRecord";
    NoteRecord record;
    record.id = requireInt(map.value(QStringLiteral("id")), type, "id");
    record.groupId = optionalInt(map.value(QStringLiteral("group_id")), type, "group_id");
    record.title = requireText(map.value(QStringLiteral("title")), type, "title");
    record.content = optionalText(map.value(QStringLiteral("content")), type, "content").value_or(QString());
    // Must be text or NULL; whatever it says, the app knows one format.
    optionalText(map.value(QStringLiteral("content_format")), type, "content_format");
    record.contentFormat = markdown;
    record.createdAt = requireInt(map.value(QStringLiteral("created_at")), type, "created_at");
    record.updatedAt = requireInt(map.value(QStringLiteral("updated_at")), type, "updated_at");
    record.isPinned = flagIsOne(map.value(QStringLiteral("is_pinned")), type, "is_pinned");
    record.isDeleted = flagIsOne(map.value(QStringLiteral("is_deleted")), type, "is_deleted");
    record.deletedAt = optionalInt(map.value(QStringLiteral("deleted_at")), type, "deleted_at");
    return record;
}

SqlRow NoteRecord::toJson() const
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("group_id"), toVariant(groupId)},
            {QStringLiteral("title"), title},
            {QStringLiteral("content"), content},
            {QStringLiteral("content_format"), contentFormat},
            {QStringLiteral("created_at"), createdAt},
            {QStringLiteral("updated_at"), updatedAt},
            {QStringLiteral("is_pinned"), flag(isPinned)},
            {QStringLiteral("is_deleted"), flag(isDeleted)},
            {QStringLiteral("deleted_at"), toVariant(deletedAt)}};
}

size_t qHash(const NoteRecord &r, size_t seed)
{
    seed = qHashMulti(seed, r.id);
    seed = hashOptional(r.groupId, seed);
    seed = qHashMulti(seed, r.title, r.content, r.contentFormat, r.createdAt, r.updatedAt, r.isPinned, r.isDeleted);
    return hashOptional(r.deletedAt, seed);
}

NoteGroup NoteGroup::fromJson(const SqlRow &map)
{
    constexpr const char *type = "NoteGroup";
    NoteGroup group;
    group.id = requireInt(map.value(QStringLiteral("id")), type, "id");
    group.name = requireText(map.value(QStringLiteral("name")), type, "name");
    group.parentGroupId = optionalInt(map.value(QStringLiteral("parent_group_id")), type, "parent_group_id");
    group.sortIndex = optionalInt(map.value(QStringLiteral("sort_order")), type, "sort_order").value_or(0);
    group.createdAt = requireInt(map.value(QStringLiteral("created_at")), type, "created_at");
    group.updatedAt = requireInt(map.value(QStringLiteral("updated_at")), type, "updated_at");
    group.isPinned = flagIsOne(map.value(QStringLiteral("is_pinned")), type, "is_pinned");
    group.isDeleted = flagIsOne(map.value(QStringLiteral("is_deleted")), type, "is_deleted");
    group.deletedAt = optionalInt(map.value(QStringLiteral("deleted_at")), type, "deleted_at");
    return group;
}

SqlRow NoteGroup::toJson() const
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("name"), name},
            {QStringLiteral("parent_group_id"), toVariant(parentGroupId)},
            {QStringLiteral("sort_order"), sortIndex},
            {QStringLiteral("created_at"), createdAt},
            {QStringLiteral("updated_at"), updatedAt},
            {QStringLiteral("is_pinned"), flag(isPinned)},
            {QStringLiteral("is_deleted"), flag(isDeleted)},
            {QStringLiteral("deleted_at"), toVariant(deletedAt)}};
}

size_t qHash(const NoteGroup &g, size_t seed)
{
    seed = qHashMulti(seed, g.id, g.name);
    seed = hashOptional(g.parentGroupId, seed);
    seed = qHashMulti(seed, g.sortIndex, g.createdAt, g.updatedAt, g.isPinned, g.isDeleted);
    return hashOptional(g.deletedAt, seed);
}

} // namespace tarnu
