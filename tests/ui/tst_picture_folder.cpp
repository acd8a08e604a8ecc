/*
 * Tests PictureFolder, which supplies a starting folder: the user's pictures folder when it
 * exists, else home, and after remember() the folder of that local file while the folder still
 * exists.
 */
#include "ui/controls/picture_folder.h"

#include <QDir>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace tarnu;

class TestPictureFolder : public QObject
{
    Q_OBJECT

private slots:
    // First the user's pictures when that folder exists, else home.
    void startsInPicturesOrHome()
    {
        const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        const QString expected = !pictures.isEmpty() && QDir(pictures).exists() ? pictures : QDir::homePath();
        PictureFolder folder;
        QCOMPARE(folder.folder(), QUrl::fromLocalFile(expected));
        QCOMPARE(PictureFolder::startFolder(), QUrl::fromLocalFile(expected));
    }

    // Then the folder of the last picture taken, while that folder is there.
    void keepsTheLastFolder()
    {
        // Held in a unique_ptr so the directory can be deleted mid-test to show the fallback.
        auto taken = std::make_unique<QTemporaryDir>();
        QVERIFY(taken->isValid());
        const QString path = taken->path();
        PictureFolder folder;
        QSignalSpy changed(&folder, &PictureFolder::folderChanged);
        folder.remember(QUrl::fromLocalFile(path + QStringLiteral("/photo.png")));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(folder.folder(), QUrl::fromLocalFile(path));
        folder.remember(QUrl::fromLocalFile(path + QStringLiteral("/other.png")));
        // Another file in the same folder changes nothing and emits no signal.
        QCOMPARE(changed.size(), 1);
        taken.reset();
        // Once the remembered folder is gone, folder() falls back to the start folder.
        QCOMPARE(folder.folder(), PictureFolder::startFolder());
    }

    // Only local files have a folder to go back to.
    void ignoresOtherAddresses_data()
    {
        QTest::addColumn<QUrl>("file");
        QTest::newRow("remote") << QUrl(QStringLiteral("https://example.org/photo.png"));
        QTest::newRow("resource") << QUrl(QStringLiteral("qrc:/photo.png"));
        QTest::newRow("empty") << QUrl();
    }
    void ignoresOtherAddresses()
    {
        QFETCH(QUrl, file);
        PictureFolder folder;
        QSignalSpy changed(&folder, &PictureFolder::folderChanged);
        folder.remember(file);
        // remember() leaves both the signal and the folder untouched for these.
        QCOMPARE(changed.size(), 0);
        QCOMPARE(folder.folder(), PictureFolder::startFolder());
    }
};

QTEST_GUILESS_MAIN(TestPictureFolder)
#include "tst_picture_folder.moc"
