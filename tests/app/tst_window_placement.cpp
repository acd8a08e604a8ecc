/*
 * Checks the rectangle and minimum size that WindowPlacement::place picks for the main window,
 * given a list of screen rectangles and an optional remembered geometry. Each data row pairs one
 * input with the expected geometry and minimum. place() runs every row against the library's
 * preferredSize and smallestLayout values. Across the rows, a remembered rectangle is kept when it
 * lies on a current screen, is moved or clipped to fit, is grown to the minimum, or is dropped for
 * a centred default.
 */
#include "app/shell/window_placement.h"

#include <QTest>

using namespace tarnu;

using Screens = QList<QRect>;
using Remembered = std::optional<QRect>;

// Where the main window opens for a given set of screens and a remembered geometry.
class TestWindowPlacement : public QObject
{
    Q_OBJECT

private slots:
    void place_data()
    {
        QTest::addColumn<Screens>("screens");
        QTest::addColumn<Remembered>("remembered");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QSize>("minimum");

        const QRect fullHd(0, 0, 1920, 1080);
        const QRect second(1920, 0, 1280, 1024);
        // With nothing remembered, the window is centred: (1920 - 1280) / 2 = 320 and (1080 - 820)
        // / 2 = 130.
        QTest::newRow("large-screen-centred")
            << Screens{fullHd} << Remembered() << QRect(320, 130, 1280, 820) << QSize(800, 600);
        QTest::newRow("1280x800-clipped")
            << Screens{QRect(0, 0, 1280, 800)} << Remembered() << QRect(0, 0, 1280, 800) << QSize(800, 600);
        // Here the expected minimum height drops to the 573 pixels the screen offers, below the
        // 600 used in the other rows.
        QTest::newRow("800x600-under-a-panel")
            << Screens{QRect(0, 27, 800, 573)} << Remembered() << QRect(0, 27, 800, 573) << QSize(800, 573);
        QTest::newRow("remembered-kept") << Screens{fullHd} << Remembered(QRect(100, 90, 1000, 700))
                                         << QRect(100, 90, 1000, 700) << QSize(800, 600);
        // A remembered rectangle that touches no listed screen is dropped, and the window opens
        // centred as if nothing were remembered.
        QTest::newRow("remembered-off-every-screen") << Screens{fullHd} << Remembered(QRect(3000, 100, 1000, 700))
                                                     << QRect(320, 130, 1280, 820) << QSize(800, 600);
        QTest::newRow("remembered-on-a-second-screen")
            << Screens{fullHd, second} << Remembered(QRect(2000, 50, 900, 700)) << QRect(2000, 50, 900, 700)
            << QSize(800, 600);
        QTest::newRow("remembered-on-a-screen-now-gone") << Screens{fullHd} << Remembered(QRect(2000, 50, 900, 700))
                                                         << QRect(320, 130, 1280, 820) << QSize(800, 600);
        // The rectangle overlaps only the second screen, so it is clipped to that screen's full
        // 1280x1024 area.
        QTest::newRow("remembered-larger-than-its-screen")
            << Screens{fullHd, second} << Remembered(QRect(1950, 10, 1600, 1200)) << QRect(1920, 0, 1280, 1024)
            << QSize(800, 600);
        // The size is kept and the rectangle is moved back inside: x = 1920 - 1000 = 920 and y =
        // 1080 - 700 = 380.
        QTest::newRow("remembered-hanging-over-the-edge") << Screens{fullHd} << Remembered(QRect(1200, 500, 1000, 700))
                                                          << QRect(920, 380, 1000, 700) << QSize(800, 600);
        // The size grows to the minimum while the top-left corner stays at 10, 10.
        QTest::newRow("remembered-below-the-minimum")
            << Screens{fullHd} << Remembered(QRect(10, 10, 400, 300)) << QRect(10, 10, 800, 600) << QSize(800, 600);
        // An invalid QRect counts as no remembered geometry, so the centred default is used.
        QTest::newRow("remembered-invalid")
            << Screens{fullHd} << Remembered(QRect()) << QRect(320, 130, 1280, 820) << QSize(800, 600);
    }
    void place()
    {
        QFETCH(Screens, screens);
        QFETCH(Remembered, remembered);
        QFETCH(QRect, geometry);
        QFETCH(QSize, minimum);
        const auto placement = WindowPlacement::place(WindowPlacement::preferredSize, WindowPlacement::smallestLayout,
                                                      screens, remembered);
        QCOMPARE(placement.geometry, geometry);
        QCOMPARE(placement.minimum, minimum);
    }
};

QTEST_GUILESS_MAIN(TestWindowPlacement)
#include "tst_window_placement.moc"
