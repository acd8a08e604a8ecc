#pragma once

#include "domain/note/i_note_service.h"

namespace tarnu {

// The note service over NoteDao. It keeps nothing between calls: every call reads
// the database, and it raises no change counter (the notes screens do after their
// deletes).
class NoteService final : public INoteService
{
public:
    NoteRecord createNote(const QString &title, std::optional<qint64> groupId) override;
    NoteGroup createGroup(const QString &name, std::optional<qint64> parentGroupId) override;
    bool updateNote(qint64 noteId, const QString &content, const std::optional<QString> &title = std::nullopt,
                    const std::optional<QString> &contentFormat = std::nullopt) override;

    // One query per visited group plus one for the root.
    QList<GroupWithDepth> getAllGroupsWithDepth() override;
    // Also refused: a parent that is not an active group (the moved group would
    // vanish from the tree with it and go when it is purged).
    void moveGroup(qint64 groupId, std::optional<qint64> newParentGroupId) override;
    // The query trimmed and lower-cased, matched against each active note's title and
    // plain text, most recently updated first. A blank query reads nothing.
    QList<NoteSearchResult> searchNotes(const QString &query) override;

    // Back into its group when that group is active, else to the root, under a free
    // title. A note that is not in the recycle bin is left alone.
    void restoreNote(qint64 noteId) override;
    // The group and every descendant in any state, under free names, then every
    // deleted note of those groups. A group whose parent is not active comes back at
    // the root. Not a transaction: what was written before a failure stays.
    void restoreGroup(qint64 groupId) override;
    DeletedNotesAndGroups getDeletedNotesAndGroups() override;
    void emptyDeletedNotes() override;

private:
    // Without the full-text index: the active notes that may match, read by a scan.
    static QList<NoteRecord> scannedCandidates(const QString &loweredQuery);
};

} // namespace tarnu
