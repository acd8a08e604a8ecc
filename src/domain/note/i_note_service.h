#pragma once

#include "domain/note/note_types.h"

#include <QList>
#include <QString>

#include <optional>

namespace tarnu {

// Notes and note groups beyond single statements: the group tree, cycle-free group
// moves, search with a snippet, and the notes part of the recycle bin.
class INoteService
{
public:
    virtual ~INoteService() = default;

    // An empty markdown note in the group (none = the root).
    virtual NoteRecord createNote(const QString &title, std::optional<qint64> groupId) = 0;
    virtual NoteGroup createGroup(const QString &name, std::optional<qint64> parentGroupId) = 0;
    // Answers whether the note was written (false: it is deleted or gone).
    virtual bool updateNote(qint64 noteId, const QString &content, const std::optional<QString> &title = std::nullopt,
                            const std::optional<QString> &contentFormat = std::nullopt) = 0;

    // Every active group reachable from the root, each directly followed by its subtree.
    virtual QList<GroupWithDepth> getAllGroupsWithDepth() = 0;
    // Moves the group under the new parent (none = the root); a move that would put
    // the group inside its own subtree is refused silently.
    virtual void moveGroup(qint64 groupId, std::optional<qint64> newParentGroupId) = 0;
    virtual QList<NoteSearchResult> searchNotes(const QString &query) = 0;

    virtual void restoreNote(qint64 noteId) = 0;
    // The group with its whole subtree and every note in it.
    virtual void restoreGroup(qint64 groupId) = 0;
    virtual DeletedNotesAndGroups getDeletedNotesAndGroups() = 0;
    // Removes every soft-deleted note and group for good.
    virtual void emptyDeletedNotes() = 0;
};

} // namespace tarnu
