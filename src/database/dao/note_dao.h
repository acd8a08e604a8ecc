#pragma once

#include "core/models/note_record.h"
#include "core/sql_row.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

namespace tarnu {

class AppDatabase;

// A note the full-text index found for a query: the note without its content, whether
// its title holds the query, and the snippet around the query's first place in its
// plain text (NotePlainText::snippetAroundMatch), none when only the title holds it.
struct NoteMatch
{
    NoteRecord note;
    bool titleMatched = false;
    std::optional<QString> snippet;
};

// A note as the assistant lists it: its title and when it last changed.
struct NoteHeadline
{
    QString title;
    qint64 updatedAt = 0;
};

// The notes tables note_records and note_groups: reads, writes, soft and permanent
// deletes of notes and whole group subtrees, and the pieces the note service builds
// moving, restoring and search from. Stateless.
//
// "Now" is taken once per operation and written everywhere it stamps. A group's
// updated_at follows its content: creating, editing or deleting a note in it, and
// creating or deleting a child group, stamp it (active groups only).
//
// The tree walks follow stored parent links, which imported rows may have bent into
// a cycle; every walk remembers the groups it has seen and ends.
class NoteDao
{
public:
    // --- Notes --------------------------------------------------------------

    // The active notes directly in the group (none = the root), pinned first, then
    // most recently updated.
    static QList<NoteRecord> getNotes(std::optional<qint64> groupId);
    static QList<NoteRecord> getAllActiveNotes();
    // The active notes, most recently updated first, whose title holds every one of
    // the characters or whose content does; each character is given with all its
    // spellings (for a letter, its lower and upper case), any one of which counts. No
    // characters: every active note. Narrows a search before its exact match.
    static QList<NoteRecord> getActiveNotesContainingEach(const QList<QStringList> &characters);
    // The active notes, most recently updated first, whose title or content contains
    // the text with ASCII letters in either case (SQLite's LIKE; % and _ match only
    // themselves), or whose content contains the marker together with every one of
    // the characters (each in any of its spellings). No marker adds no notes.
    static QList<NoteRecord> getActiveNotesContainingText(const QString &text, const QString &marker = {},
                                                          const QList<QStringList> &characters = {});
    // The active notes, most recently updated first, whose lower-cased title contains
    // the lower-cased query or whose lower-cased plain text (NotePlainText), read as
    // search reads it (NotePlainText::searchText), contains the query read that way,
    // found through the full-text index, each without its content but with what a
    // search answers about it (NoteMatch); none when the database has no index (a
    // SQLite without FTS5).
    static std::optional<QList<NoteMatch>> getActiveNotesMatching(const QString &loweredQuery);
    // Soft-deleted notes, newest deletion first.
    static QList<NoteRecord> getDeletedNotes();
    // The note when it is active.
    static std::optional<NoteRecord> getNote(qint64 noteId);
    // The note in any state.
    static std::optional<NoteRecord> getNoteById(qint64 noteId);
    // The note's group (any state); none at the root or when the note is absent.
    static std::optional<qint64> getNoteGroupId(qint64 noteId);
    // Active notes directly in the group.
    static qint64 getGroupNoteCount(qint64 groupId);
    // The same numbers for many groups in one query; a group without notes is absent.
    static QHash<qint64, qint64> getGroupNoteCounts(const QList<qint64> &groupIds);
    // getNotes() without the content (empty): the rows of a list, which show titles only.
    static QList<NoteRecord> getNoteSummaries(std::optional<qint64> groupId);
    // Whether an active note of the group (or the root) has exactly this title.
    static bool hasSameTitle(std::optional<qint64> groupId, const QString &title);
    // The newest active notes of the groups (none for no groups), latest change first.
    static QList<NoteHeadline> getLatestHeadlines(const QList<qint64> &groupIds, int limit);

    // --- Groups -------------------------------------------------------------

    // The active child groups of the parent (none = the root): pinned first, then
    // sort order, then creation time.
    static QList<NoteGroup> getGroups(std::optional<qint64> parentGroupId);
    // Soft-deleted groups, newest deletion first.
    static QList<NoteGroup> getDeletedNoteGroups();
    // The groups with these ids in any state, in no particular order; an empty list
    // touches nothing.
    static QList<NoteGroup> getGroupsByIds(const QList<qint64> &groupIds);
    // The active chain from the topmost ancestor down to the group itself. A deleted
    // or missing group ends the chain, so a deleted group has an empty chain.
    static QList<NoteGroup> getGroupAncestors(qint64 groupId);

    // The operations that take an executor run on it (the connection or an open
    // transaction) and leave logging to their caller.
    static bool activeGroupExists(AppDatabase &db, std::optional<qint64> groupId);
    static bool activeGroupNameExists(AppDatabase &db, const QString &name, std::optional<qint64> parentGroupId);
    // Appends the ids of all descendants (active ones only unless includeDeleted),
    // depth first, parents before children. The caller puts the group itself first.
    static void collectDescendantGroupIds(AppDatabase &db, qint64 groupId, QList<qint64> &ids, bool includeDeleted);
    // updated_at = time on the group when it is active.
    static void updateGroupTime(AppDatabase &db, qint64 groupId, qint64 time);

    // --- Writes -------------------------------------------------------------

    // An empty markdown note; stamps its group.
    static NoteRecord createNote(const QString &title, std::optional<qint64> groupId);
    // Stamps the parent.
    static NoteGroup createGroup(const QString &name, std::optional<qint64> parentGroupId);
    // Content (and the title when given) of an active note; a given content format is
    // written as "markdown", the app's only format. Stamps the note's group. Answers
    // whether the note was written: false when it is deleted or gone.
    static bool updateNote(qint64 noteId, const QString &content, const std::optional<QString> &title = std::nullopt,
                           const std::optional<QString> &contentFormat = std::nullopt);
    // Column maps written as they are, whatever the row's state.
    static void updateNoteFields(qint64 noteId, const SqlRow &fields);
    static void updateGroupFields(qint64 groupId, const SqlRow &fields);
    static void updateNotesWhere(const SqlRow &fields, const QString &where, const QVariantList &whereArgs);
    // Moves an active note; no group is stamped.
    static void moveNote(qint64 noteId, std::optional<qint64> targetGroupId);
    // Moves an active group. No cycle check here: the note service refuses moves
    // into the group's own subtree.
    static void moveGroup(qint64 groupId, std::optional<qint64> newParentGroupId);
    // Pinning leaves updated_at alone.
    static void pinNote(qint64 noteId, bool pinned);
    static void pinGroup(qint64 groupId, bool pinned);
    static void renameGroup(qint64 groupId, const QString &name);

    // --- Deletes ------------------------------------------------------------

    // Soft delete in any state (a second delete refreshes the time); stamps the group.
    static void deleteNote(qint64 noteId);
    // One transaction: the group and its active descendants, with every note in them
    // (those already in the recycle bin get the new time too); stamps the parent.
    // Descendants deleted earlier keep their own deletion time.
    static void deleteGroup(qint64 groupId);
    static void permanentlyDeleteNote(qint64 noteId);
    // One transaction: the group and every descendant in any state, notes first.
    static void permanentlyDeleteGroup(qint64 groupId);
    // One transaction: every soft-deleted note, then every soft-deleted group.
    static void emptyDeletedNotes();
    // One transaction: notes and groups soft-deleted longer than the retention period.
    static void purgeExpiredDeletedNotes();

    NoteDao() = delete;

private:
    static void collectDescendantGroupIdsInTxn(AppDatabase &db, qint64 groupId, QList<qint64> &ids,
                                               bool includeDeleted = false);
    static std::optional<qint64> getParentGroupIdInTxn(AppDatabase &db, qint64 groupId);
};

} // namespace tarnu
