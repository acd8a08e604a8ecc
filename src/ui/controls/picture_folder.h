#pragma once

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace tarnu {

// The folder the app's picture dialogs open in; in QML the singleton `PictureFolder`.
// Qt's own file dialog would open in the working directory, which is wherever the app
// happened to be started from: instead the folder a picture was last taken from in this
// session, else the user's pictures folder, else home.
class PictureFolder : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QUrl folder READ folder NOTIFY folderChanged)

public:
    explicit PictureFolder(QObject *parent = nullptr);

    QUrl folder() const;
    // The user's pictures folder when it exists, else home.
    static QUrl startFolder();

    // The user took `file` (a local file URL): its folder is the next start.
    Q_INVOKABLE void remember(const QUrl &file);

signals:
    void folderChanged();

private:
    QString m_last;
};

} // namespace tarnu
