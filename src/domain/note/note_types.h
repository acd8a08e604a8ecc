#pragma once

#include "core/models/note_record.h"

#include <QList>
#include <QMetaType>
#include <QString>

namespace tarnu {

// A note group with its depth in the tree: 0 at the root, 1 for its children, …
struct GroupWithDepth
{
    Q_GADGET
    Q_PROPERTY(tarnu::NoteGroup group MEMBER group CONSTANT)
    Q_PROPERTY(qint64 depth MEMBER depth CONSTANT)

public:
    NoteGroup group;
    qint64 depth = 0;

    bool operator==(const GroupWithDepth &other) const = default;
};

// One search hit: the snippet is an excerpt of the plain text around the first
// content hit, or the title as stored when only the title matched. The note comes
// without its content: the results show title, snippet and time, and opening a hit
// reads the note afresh, so a hit costs neither loading nor reducing its markdown.
struct NoteSearchResult
{
    Q_GADGET
    Q_PROPERTY(tarnu::NoteRecord note MEMBER note CONSTANT)
    Q_PROPERTY(QString snippet MEMBER snippet CONSTANT)
    Q_PROPERTY(bool matchedTitle MEMBER matchedTitle CONSTANT)

public:
    NoteRecord note;
    QString snippet;
    bool matchedTitle = false;

    bool operator==(const NoteSearchResult &other) const = default;
};

// What the notes part of the recycle bin holds, newest deletion first.
struct DeletedNotesAndGroups
{
    Q_GADGET
    Q_PROPERTY(bool isEmpty READ isEmpty CONSTANT)

public:
    QList<NoteGroup> groups;
    QList<NoteRecord> notes;

    bool isEmpty() const { return groups.isEmpty() && notes.isEmpty(); }

    bool operator==(const DeletedNotesAndGroups &other) const = default;
};

} // namespace tarnu

Q_DECLARE_METATYPE(tarnu::GroupWithDepth)
Q_DECLARE_METATYPE(tarnu::NoteSearchResult)
Q_DECLARE_METATYPE(tarnu::DeletedNotesAndGroups)
