#include "domain/note/note_service.h"

#include "core/clock.h"
#include "core/text/note_plain_text.h"
#include "database/app_database.h"
#include "database/dao/note_dao.h"
#include "database/database_helper.h"
#include "domain/restore_naming.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace tarnu {

NoteRecord NoteService::createNote(const QString &title, std::optional<qint64> groupId)
{
    return NoteDao::createNote(title, groupId);
}

NoteGroup NoteService::createGroup(const QString &name, std::optional<qint64> parentGroupId)
{
    return NoteDao::createGroup(name, parentGroupId);
}

bool NoteService::updateNote(qint64 noteId, const QString &content, const std::optional<QString> &title,
                             const std::optional<QString> &contentFormat)
{
    return NoteDao::updateNote(noteId, content, title, contentFormat);
}

QList<GroupWithDepth> NoteService::getAllGroupsWithDepth()
{
    // Pre-order without recursion, so an imported tree of any depth cannot exhaust
    // the stack; each level keeps its children in the order NoteDao::getGroups gives.
    struct Level
    {
        QList<NoteGroup> children;
        qsizetype next = 0;
        qint64 depth = 0;
    };
    QList<GroupWithDepth> result;
    QSet<qint64> seen;
    QList<Level> stack{{NoteDao::getGroups(std::nullopt), 0, 0}};
    while (!stack.isEmpty()) {
        Level &level = stack.last();
        if (level.next == level.children.size()) {
            stack.removeLast();
            continue;
        }
        const NoteGroup group = level.children.at(level.next++);
        const qint64 depth = level.depth;
        if (seen.contains(group.id))
            continue;
        seen.insert(group.id);
        result.append({group, depth});
        stack.append({NoteDao::getGroups(group.id), 0, depth + 1}); // invalidates `level`
    }
    return result;
}

void NoteService::moveGroup(qint64 groupId, std::optional<qint64> newParentGroupId)
{
    if (newParentGroupId) {
        const QList<NoteGroup> chain = NoteDao::getGroupAncestors(*newParentGroupId);
        // An empty chain: the new parent is deleted or missing.
        if (chain.isEmpty())
            return;
        for (const auto &group : chain) {
            if (group.id == groupId)
                return;
        }
        // The active chain ends at a deleted ancestor only when the tree is already
        // bent (a group left under a deleted one); follow the stored links on in any
        // state so that no cycle can be closed through it.
        std::optional<qint64> next = chain.first().parentGroupId;
        QSet<qint64> seen;
        for (const auto &group : chain)
            seen.insert(group.id);
        while (next && !seen.contains(*next)) {
            if (*next == groupId)
                return;
            seen.insert(*next);
            const QList<NoteGroup> rows = NoteDao::getGroupsByIds({*next});
            if (rows.isEmpty())
                break;
            next = rows.first().parentGroupId;
        }
    }
    NoteDao::moveGroup(groupId, newParentGroupId);
}

QList<NoteRecord> NoteService::scannedCandidates(const QString &loweredQuery, const QString &contentQuery)
{
    // A query of marks alone can only be in a title, which holds each of its characters.
    if (contentQuery.isEmpty())
        return NoteDao::getActiveNotesContainingEach(NotePlainText::necessaryCharacters(loweredQuery));
    // The content query's characters are the query's without its marks, so a title
    // that holds the query holds them too; and the content query lies within the query
    // whenever it is narrowed by its whole text (a mark inside would be a space in it).
    const QList<QStringList> characters = NotePlainText::necessaryCharacters(contentQuery);
    return NotePlainText::isNarrowedByWholeText(contentQuery)
               ? NoteDao::getActiveNotesContainingText(contentQuery, QStringLiteral("]("), characters)
               : NoteDao::getActiveNotesContainingEach(characters);
}

QList<NoteSearchResult> NoteService::searchNotes(const QString &query)
{
    const QString q = NotePlainText::toLower(NotePlainText::trimmed(query));
    if (q.isEmpty())
        return {};

    // The full-text index hands over exactly the notes that match, each with its
    // snippet and without its content. Without it (a SQLite without FTS5) the notes
    // that cannot match are left in the database, which tells them apart far faster
    // than loading and reducing them here would: those without the whole query (when
    // the query allows it, see isNarrowedByWholeText) or else without one of the
    // characters every hit must hold. Link text joins its neighbours, so a note with a
    // link needs only the characters.
    QList<NoteSearchResult> results;
    if (std::optional<QList<NoteMatch>> matches = NoteDao::getActiveNotesMatching(q)) {
        results.reserve(matches->size());
        for (auto &match : *matches) {
            QString snippet = match.snippet ? std::move(*match.snippet) : match.note.title;
            results.append({std::move(match.note), std::move(snippet), match.titleMatched});
        }
        return results;
    }
    // The content is matched as search reads it: the marks the plain text turns into
    // spaces are spaces in the query too, and the marks it kept as characters spaces in
    // the text; the snippet is cut from the plain text as it is.
    const QString contentQuery = NotePlainText::searchText(q);
    for (auto note : scannedCandidates(q, contentQuery)) {
        const bool titleHit = NotePlainText::toLower(note.title).contains(q);
        std::optional<QString> snippet;
        if (!contentQuery.isEmpty()) {
            const QString plain = NotePlainText::fromMarkdown(note.content);
            const QString lowered = NotePlainText::toLower(plain);
            const qsizetype position = NotePlainText::searchText(lowered).indexOf(contentQuery);
            if (position >= 0) {
                const auto [start, length] = NotePlainText::textSpan(lowered, position, contentQuery.size());
                snippet = NotePlainText::snippetAroundMatch(plain, start, length);
            }
        }
        if (!titleHit && !snippet)
            continue;
        // The same answer as the index gives: the screen shows no content.
        note.content.clear();
        QString shown = snippet ? std::move(*snippet) : note.title;
        results.append({std::move(note), std::move(shown), titleHit});
    }
    return results;
}

void NoteService::restoreNote(qint64 noteId)
{
    auto &db = DatabaseHelper::database();
    const std::optional<NoteRecord> note = NoteDao::getNoteById(noteId);
    // An active note would find its own title taken and be renamed: a second tap on a
    // stale recycle-bin row must change nothing.
    if (!note || !note->isDeleted)
        return;

    const std::optional<qint64> target =
        NoteDao::activeGroupExists(db, note->groupId) ? note->groupId : std::optional<qint64>();
    const qint64 now = Clock::nowMs();
    const QString title = RestoreNaming::resolve(
        note->title, [&](const QString &candidate) { return NoteDao::hasSameTitle(target, candidate); });

    // The note and its group's stamp stand or fall together.
    db.transaction([&](AppDatabase &tx) {
        NoteDao::updateNoteFields(noteId, {{QStringLiteral("group_id"), RecordFields::toVariant(target)},
                                           {QStringLiteral("title"), title},
                                           {QStringLiteral("updated_at"), now},
                                           {QStringLiteral("is_deleted"), qint64(0)},
                                           {QStringLiteral("deleted_at"), QVariant()}});
        if (target)
            NoteDao::updateGroupTime(tx, *target, now);
    });
}

void NoteService::restoreGroup(qint64 groupId)
{
    auto &db = DatabaseHelper::database();
    QList<qint64> ids{groupId};
    NoteDao::collectDescendantGroupIds(db, groupId, ids, true);

    QHash<qint64, NoteGroup> groups;
    for (const auto &group : NoteDao::getGroupsByIds(ids))
        groups.insert(group.id, group);
    const QSet<qint64> restoring(ids.cbegin(), ids.cend());
    const qint64 now = Clock::nowMs();

    // The whole subtree comes back in one commit, or none of it does.
    db.transaction([&](AppDatabase &) {
        for (const qint64 id : std::as_const(ids)) {
            const auto found = groups.constFind(id);
            if (found == groups.cend())
                continue;
            const NoteGroup &group = *found;
            std::optional<qint64> parent = group.parentGroupId;
            if (parent && !restoring.contains(*parent) && !NoteDao::activeGroupExists(db, parent))
                parent.reset();
            // A group that is already active holds its name itself; checking it against
            // the names in use would rename it after itself.
            const QString name =
                group.isDeleted
                    ? RestoreNaming::resolve(group.name,
                                             [&](const QString &candidate) {
                                                 return NoteDao::activeGroupNameExists(db, candidate, parent);
                                             })
                    : group.name;
            NoteDao::updateGroupFields(id, {{QStringLiteral("name"), name},
                                            {QStringLiteral("parent_group_id"), RecordFields::toVariant(parent)},
                                            {QStringLiteral("updated_at"), now},
                                            {QStringLiteral("is_deleted"), qint64(0)},
                                            {QStringLiteral("deleted_at"), QVariant()}});
        }

        // One statement for the notes of the whole subtree; a very large subtree goes in
        // slices, since SQLite caps the number of bound values.
        constexpr qsizetype idsPerStatement = 500;
        for (qsizetype from = 0; from < ids.size(); from += idsPerStatement) {
            const qsizetype count = std::min(idsPerStatement, ids.size() - from);
            QStringList placeholders;
            QVariantList args;
            for (qsizetype i = from; i < from + count; ++i) {
                placeholders.append(QStringLiteral("?"));
                args.append(ids.at(i));
            }
            args.append(qint64(1));
            NoteDao::updateNotesWhere(
                {{QStringLiteral("updated_at"), now},
                 {QStringLiteral("is_deleted"), qint64(0)},
                 {QStringLiteral("deleted_at"), QVariant()}},
                QStringLiteral("group_id IN (%1) AND is_deleted = ?").arg(placeholders.join(u',')), args);
        }
    });
}

DeletedNotesAndGroups NoteService::getDeletedNotesAndGroups()
{
    DeletedNotesAndGroups deleted;
    deleted.groups = NoteDao::getDeletedNoteGroups();
    deleted.notes = NoteDao::getDeletedNotes();
    return deleted;
}

void NoteService::emptyDeletedNotes()
{
    NoteDao::emptyDeletedNotes();
}

QList<NoteGroup> NoteService::getGroupAncestors(qint64 groupId)
{
    return NoteDao::getGroupAncestors(groupId);
}

QList<NoteGroup> NoteService::getGroups(std::optional<qint64> parentGroupId)
{
    return NoteDao::getGroups(parentGroupId);
}

QList<NoteRecord> NoteService::getNoteSummaries(std::optional<qint64> groupId)
{
    return NoteDao::getNoteSummaries(groupId);
}

QHash<qint64, qint64> NoteService::getGroupNoteCounts(const QList<qint64> &groupIds)
{
    return NoteDao::getGroupNoteCounts(groupIds);
}

bool NoteService::hasSameTitle(std::optional<qint64> groupId, const QString &title)
{
    return NoteDao::hasSameTitle(groupId, title);
}

QList<NoteHeadline> NoteService::getLatestHeadlines(const QList<qint64> &groupIds, int limit)
{
    return NoteDao::getLatestHeadlines(groupIds, limit);
}

void NoteService::pinNote(qint64 noteId, bool pinned)
{
    NoteDao::pinNote(noteId, pinned);
}

void NoteService::pinGroup(qint64 groupId, bool pinned)
{
    NoteDao::pinGroup(groupId, pinned);
}

void NoteService::renameGroup(qint64 groupId, const QString &name)
{
    NoteDao::renameGroup(groupId, name);
}

void NoteService::moveNote(qint64 noteId, std::optional<qint64> targetGroupId)
{
    NoteDao::moveNote(noteId, targetGroupId);
}

void NoteService::deleteNote(qint64 noteId)
{
    NoteDao::deleteNote(noteId);
}

void NoteService::deleteGroup(qint64 groupId)
{
    NoteDao::deleteGroup(groupId);
}

void NoteService::permanentlyDeleteNote(qint64 noteId)
{
    NoteDao::permanentlyDeleteNote(noteId);
}

void NoteService::permanentlyDeleteGroup(qint64 groupId)
{
    NoteDao::permanentlyDeleteGroup(groupId);
}

void NoteService::purgeExpiredDeletedNotes()
{
    NoteDao::purgeExpiredDeletedNotes();
}

} // namespace tarnu
