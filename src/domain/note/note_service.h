#pragma once

#include "database/dao/note_dao.h"
#include "domain/note/note_types.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace tarnu {

// The service's interface is a name only: the public members of NoteService are its
// operations, and nothing calls them through the interface.
class INoteService
{
protected:
    ~INoteService() = default;
};

// Notes and note groups over NoteDao, with what takes more than single statements:
// the group tree, cycle-free group moves, search with a snippet, and the notes part
// of the recycle bin. It keeps nothing between calls: every call reads the database,
// and it raises no change counter (the notes screens do after their deletes).
class NoteService final : public INoteService
{
public:
    // An empty markdown note in the group (none = the root).
    NoteRecord createNote(const QString &title, std::optional<qint64> groupId);
    NoteGroup createGroup(const QString &name, std::optional<qint64> parentGroupId);
    // Answers whether the note was written (false: it is deleted or gone).
    bool updateNote(qint64 noteId, const QString &content, const std::optional<QString> &title = std::nullopt,
                    const std::optional<QString> &contentFormat = std::nullopt);

    // Every active group reachable from the root, each directly followed by its
    // subtree. One query per visited group plus one for the root.
    QList<GroupWithDepth> getAllGroupsWithDepth();
    // Moves the group under the new parent (none = the root); a move that would put
    // the group inside its own subtree is refused silently. Also refused: a parent
    // that is not an active group (the moved group would vanish from the tree with it
    // and go when it is purged).
    void moveGroup(qint64 groupId, std::optional<qint64> newParentGroupId);
    // The query trimmed and lower-cased, matched against each active note's title as
    // typed, and against its plain text as search reads both (NotePlainText::searchText:
    // marks and white space runs are one space), most recently updated first. A blank
    // query reads nothing; one of marks alone finds titles only.
    QList<NoteSearchResult> searchNotes(const QString &query);

    // Back into its group when that group is active, else to the root, under a free
    // title. A note that is not in the recycle bin is left alone.
    void restoreNote(qint64 noteId);
    // The group and every descendant in any state, under free names, then every
    // deleted note of those groups. A group whose parent is not active comes back at
    // the root. One transaction: after a failure nothing of it has changed.
    void restoreGroup(qint64 groupId);
    DeletedNotesAndGroups getDeletedNotesAndGroups();
    // Removes every soft-deleted note and group for good.
    void emptyDeletedNotes();

    // Single reads and writes, as NoteDao does them, so that screens and flows need
    // only the service.
    QList<NoteGroup> getGroupAncestors(qint64 groupId);
    QList<NoteGroup> getGroups(std::optional<qint64> parentGroupId);
    QList<NoteRecord> getNoteSummaries(std::optional<qint64> groupId);
    QHash<qint64, qint64> getGroupNoteCounts(const QList<qint64> &groupIds);
    bool hasSameTitle(std::optional<qint64> groupId, const QString &title);
    QList<NoteHeadline> getLatestHeadlines(const QList<qint64> &groupIds, int limit);
    void pinNote(qint64 noteId, bool pinned);
    void pinGroup(qint64 groupId, bool pinned);
    void renameGroup(qint64 groupId, const QString &name);
    void moveNote(qint64 noteId, std::optional<qint64> targetGroupId);
    void deleteNote(qint64 noteId);
    void deleteGroup(qint64 groupId);
    void permanentlyDeleteNote(qint64 noteId);
    void permanentlyDeleteGroup(qint64 groupId);
    void purgeExpiredDeletedNotes();

private:
    // Without the full-text index: the active notes that may match, read by a scan.
    static QList<NoteRecord> scannedCandidates(const QString &loweredQuery, const QString &contentQuery);
};

} // namespace tarnu
