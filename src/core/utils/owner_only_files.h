#pragma once

#include <QString>
#include <QStringList>

namespace tarnu {

// The data folder holds the user's accounts, notes, conversations and the install key:
// only its owner may read it. Others on the machine get nothing, whatever the umask.
namespace OwnerOnly {

// Creates the folder and every missing parent 0700, and takes the group's and
// others' rights from the folder itself when it already exists. False (with the
// reason in `error`) when it cannot. `changed` gets "<path> (<old mode>)" of what
// was narrowed.
bool ensureDirectory(const QString &path, QString *error = nullptr, QStringList *changed = nullptr);

// Takes the group's and others' rights from an existing file or folder (a file ends
// 0600 or narrower, a folder 0700 or narrower); nothing when it is missing. False
// (with the reason in `error`) when it cannot.
bool restrictToOwner(const QString &path, QString *error = nullptr, QStringList *changed = nullptr);

// restrictToOwner() on every entry directly inside the folder (not deeper).
bool restrictEntries(const QString &folder, QString *error = nullptr, QStringList *changed = nullptr);

} // namespace OwnerOnly

} // namespace tarnu
