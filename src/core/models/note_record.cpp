/*
 * Converts note and note-group rows between their structs and the snake_case column maps used for
 * storage, and hashes them. Each fromJson fetches its columns through a per-thread lookup table
 * whose name order fixes the indexes into v, then reads each column strictly with the RecordFields
 * helpers; toJson writes the same column names back. Flags go out as the integers 1 or 0 and come
 * back set only by exactly 1.
 */
#include "core/models/note_record.h"

namespace tarnu {

using namespace RecordFields;

namespace {

// Flags must hold an integer or NULL; only exactly 1 sets them.
bool flagIsOne(const QVariant &value, const char *record, const char *column)
{
    // optionalInt yields an empty optional for NULL, which never equals 1, so NULL, 0 and 2 all
    // read as false.
    return optionalInt(value, record, column) == 1;
}

// Written as a 64-bit integer so that flagIsOne reads it back as the same flag.
QVariant flag(bool value)
{
    return qint64(value ? 1 : 0);
}

} // namespace

NoteRecord NoteRecord::fromJson(const SqlRow &map)
{
    constexpr const char *type = "NoteRecord";
    // Built once per thread and reused; v[i] is the column at position i of this list, so adding a
    // column means adding its name here and renumbering the reads below.
    thread_local ColumnLookup<10> lookup(
        {QLatin1String("id"), QLatin1String("group_id"), QLatin1String("title"), QLatin1String("content"),
         QLatin1String("content_format"), QLatin1String("created_at"), QLatin1String("updated_at"),
         QLatin1String("is_pinned"), QLatin1String("is_deleted"), QLatin1String("deleted_at")});
    const auto v = lookup.of(map);
    NoteRecord record;
    record.id = requireInt(v[0], type, "id");
    record.groupId = optionalInt(v[1], type, "group_id");
    record.title = requireText(v[2], type, "title");
    // A NULL content becomes an empty string, so toJson later writes "" rather than NULL.
    record.content = optionalText(v[3], type, "content").value_or(QString());
    // Must be text or NULL; whatever it says, the app knows one format.
    optionalText(v[4], type, "content_format");
    record.contentFormat = markdown;
    record.createdAt = requireInt(v[5], type, "created_at");
    record.updatedAt = requireInt(v[6], type, "updated_at");
    record.isPinned = flagIsOne(v[7], type, "is_pinned");
    record.isDeleted = flagIsOne(v[8], type, "is_deleted");
    record.deletedAt = optionalInt(v[9], type, "deleted_at");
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

// Folds in all ten members, the same ones operator== compares, so equal notes hash alike; the
// optionals go through hashOptional in turn so the seed chains from one to the next.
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
    thread_local ColumnLookup<9> lookup({QLatin1String("id"), QLatin1String("name"), QLatin1String("parent_group_id"),
                                         QLatin1String("sort_order"), QLatin1String("created_at"),
                                         QLatin1String("updated_at"), QLatin1String("is_pinned"),
                                         QLatin1String("is_deleted"), QLatin1String("deleted_at")});
    const auto v = lookup.of(map);
    NoteGroup group;
    group.id = requireInt(v[0], type, "id");
    group.name = requireText(v[1], type, "name");
    group.parentGroupId = optionalInt(v[2], type, "parent_group_id");
    // A NULL sort_order reads as 0, and toJson then writes 0 back rather than NULL.
    group.sortIndex = optionalInt(v[3], type, "sort_order").value_or(0);
    group.createdAt = requireInt(v[4], type, "created_at");
    group.updatedAt = requireInt(v[5], type, "updated_at");
    group.isPinned = flagIsOne(v[6], type, "is_pinned");
    group.isDeleted = flagIsOne(v[7], type, "is_deleted");
    group.deletedAt = optionalInt(v[8], type, "deleted_at");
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
