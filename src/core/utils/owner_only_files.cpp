/*
 * Narrows file and folder permissions so that only the owning user keeps any rights.
 * restrictToOwner reads a path's mode with lstat and removes the group and others bits with chmod;
 * it leaves links, missing paths and already narrow entries alone. ensureDirectory creates each
 * missing folder 0700 from the top down and then narrows the final folder. restrictEntries applies
 * restrictToOwner to each direct entry of a folder. A failure puts errno's text into the optional
 * error string, and each narrowed path is recorded with its old octal mode.
 */
#include "core/utils/owner_only_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace tarnu::OwnerOnly {

namespace {

// Every group and others permission bit; an entry with none of them set needs no change.
constexpr mode_t kOthers = S_IRWXG | S_IRWXO;

// Writes "<what> <path>: <errno text>" into error when one is given and returns false, so callers
// can return its result directly; errno must still be the failing call's.
bool failWith(QString *error, const QString &what, const QString &path)
{
    if (error)
        *error = QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(errno)));
    return false;
}

} // namespace

bool restrictToOwner(const QString &path, QString *error, QStringList *changed)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info
    {
    };
    // lstat: a link is left alone; what it points to is not ours to change.
    if (::lstat(name.constData(), &info) != 0)
        return errno == ENOENT ? true : failWith(error, QStringLiteral("cannot read the mode of"), path);
    if (S_ISLNK(info.st_mode) || (info.st_mode & kOthers) == 0)
        return true;
    // Keeps only owner bits: a folder keeps owner rwx so it can still be entered, a file keeps
    // owner read/write; e.g. folder 0775 gives 0700, file 0755 gives 0600, and any setuid, setgid
    // or sticky bit is dropped.
    const mode_t wanted = info.st_mode & (S_ISDIR(info.st_mode) ? S_IRWXU : (S_IRUSR | S_IWUSR));
    if (::chmod(name.constData(), wanted) != 0)
        return failWith(error, QStringLiteral("cannot make owner-only"), path);
    if (changed)
        changed->append(QStringLiteral("%1 (%2)").arg(path).arg(info.st_mode & 07777, 4, 8, QLatin1Char('0')));
    return true;
}

bool ensureDirectory(const QString &path, QString *error, QStringList *changed)
{
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // Every missing folder from the top down, each made 0700 as it is created (mkdir's
    // mode can only be narrowed by the umask), so none is ever open to others.
    QStringList missing;
    // Walks up through absolutePath until an existing folder or the root; prepending keeps the
    // list parent first, e.g. with /a present and /a/b/c asked for: [/a/b, /a/b/c].
    for (QString folder = absolute; !QFileInfo::exists(folder);) {
        missing.prepend(folder);
        const QString parent = QFileInfo(folder).absolutePath();
        if (parent == folder)
            break;
        folder = parent;
    }
    for (const QString &folder : std::as_const(missing)) {
        // EEXIST is tolerated, as the folder may appear between the existence check and mkdir.
        if (::mkdir(QFile::encodeName(folder).constData(), S_IRWXU) != 0 && errno != EEXIST)
            return failWith(error, QStringLiteral("cannot create the folder"), folder);
    }
    // The path can exist as a file, which mkdir never replaces.
    if (!QFileInfo(absolute).isDir()) {
        if (error)
            *error = QStringLiteral("%1 is not a folder").arg(absolute);
        return false;
    }
    return restrictToOwner(absolute, error, changed);
}

bool restrictEntries(const QString &folder, QString *error, QStringList *changed)
{
    bool ok = true;
    const QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names)
        ok = restrictToOwner(QDir(folder).filePath(name), error, changed) && ok;
    return ok;
}

} // namespace tarnu::OwnerOnly
