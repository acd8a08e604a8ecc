/*
 * Sets where picture dialogs start: the last folder remembered this session while it still exists,
 * else the writable pictures location, else the home directory. remember() updates that folder and
 * signals only on a real change.
 */
#include "ui/controls/picture_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace tarnu {

PictureFolder::PictureFolder(QObject *parent)
    : QObject(parent)
{}

QUrl PictureFolder::folder() const
{
    // A folder removed meanwhile is no start.
    if (!m_last.isEmpty() && QFileInfo(m_last).isDir())
        return QUrl::fromLocalFile(m_last);
    return startFolder();
}

QUrl PictureFolder::startFolder()
{
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir())
        return QUrl::fromLocalFile(pictures);
    return QUrl::fromLocalFile(QDir::homePath());
}

void PictureFolder::remember(const QUrl &file)
{
    if (!file.isLocalFile())
        return;
    const QString folder = QFileInfo(file.toLocalFile()).absolutePath();
    // A second file from the same folder changes nothing, so no signal fires.
    if (folder == m_last)
        return;
    m_last = folder;
    emit folderChanged();
}

} // namespace tarnu
