/*
 * Drives the kit's ReorderableList with real mouse events on a shown window and checks the (from,
 * gap) pairs its moveRequested signal reports. The harness records these pairs in window.moves and
 * applies them to its ListModel. One engine and window, built in initTestCase, serve the first two
 * tests, so their order matters: the second starts from the rows the first leaves, 2,1,3. Any
 * warning, critical or fatal message gathered during the run fails cleanupTestCase. The scrolling
 * test loads a separate harness in its own engine.
 */
#include "support/event_loop_marker.h"
#include "ui/ui_module.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

using namespace tarnu;

namespace {

// Filled by collectMessages for the whole run, including messages from the scrolling test's own
// engine, and required to be empty in cleanupTestCase.
QStringList qmlMessages;

// Keeps warnings, criticals and fatals only. Debug and info messages are neither stored nor passed
// on.
void collectMessages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg)
        qmlMessages.append(message);
}

// Three rows 1, 2, 3 of 50 px with 10 px between them; the third has no handle.
const char *harness = R"(
import QtQuick
import Tarnu.Ui

Window {
    id: window
    width: 400
    height: 400
    visible: true
    property alias list: list
    property var moves: []

    ListModel {
        id: rows
        ListElement { label: "1"; grip: true }
        ListElement { label: "2"; grip: true }
        ListElement { label: "3"; grip: false }
    }
    ReorderableList {
        id: list
        anchors.fill: parent
        rowHeight: 50
        spacing: 10
        model: rows
        onMoveRequested: (from, gap) => {
            window.moves.push(from + ">" + gap);
            const to = from < gap ? gap - 1 : gap;
            if (to !== from)
                rows.move(from, to, 1);
        }
        delegate: ReorderableRow {
            id: row
            required property int index
            required property string label
            required property bool grip
            objectName: "row" + label
            rowIndex: index
            width: list.width
            height: list.rowHeight
            AppText { text: row.label }
            ReorderHandle {
                objectName: "handle" + row.label
                anchors.right: parent.right
                visible: row.grip
                row: row
            }
        }
    }
}
)";

// Twenty rows of 50 px in a list as tall as its rows, inside a 200 px scroll view (the
// category screen's arrangement).
const char *scrollingHarness = R"(
import QtQuick
import Tarnu.Ui

Window {
    id: window
    width: 300
    height: 200
    visible: true
    property alias list: list
    property alias view: view
    property var moves: []

    ListModel {
        id: rows
        Component.onCompleted: {
            for (let i = 0; i < 20; ++i)
                append({label: String(i)});
        }
    }
    Flickable {
        id: view
        anchors.fill: parent
        contentHeight: list.height
        clip: true
        ReorderableList {
            id: list
            width: view.width
            height: count * rowHeight
            interactive: false
            rowHeight: 50
            model: rows
            onMoveRequested: (from, gap) => window.moves.push(from + ">" + gap)
            delegate: ReorderableRow {
                id: row
                required property int index
                required property string label
                objectName: "row" + label
                rowIndex: index
                width: list.width
                height: list.rowHeight
                AppText { text: row.label }
                ReorderHandle {
                    objectName: "handle" + row.label
                    anchors.right: parent.right
                    row: row
                }
            }
        }
    }
}
)";

} // namespace

// The kit's reorderable list: a handle drag reports the dragged index and the gap
// counted before the row is taken out.
class TestReorderableList : public QObject
{
    Q_OBJECT

    QQmlApplicationEngine *m_engine = nullptr;
    QQuickWindow *m_window = nullptr;
    // The handler in force before initTestCase, put back in cleanupTestCase.
    QtMessageHandler m_previous = nullptr;

    // Depth-first search over childItems that returns the first item whose objectName matches, or
    // nullptr when none does. It is static so the scrolling test can search its own window with
    // it.
    static QQuickItem *find(QQuickItem *item, const QString &name)
    {
        if (item->objectName() == name)
            return item;
        for (QQuickItem *child : item->childItems()) {
            if (QQuickItem *found = find(child, name))
                return found;
        }
        return nullptr;
    }
    QQuickItem *named(const QString &name) { return find(m_window->contentItem(), name); }
    // Reads the visible order by asking the list's invokable itemAt which row lies at x 10 and y
    // 25, 85 and 145. These are the centres of the three 60 px slots (50 px row plus 10 px
    // spacing). A point with no row gives "?".
    QString order()
    {
        QStringList labels;
        auto *list = m_window->property("list").value<QQuickItem *>();
        for (int y = 25; y < 180; y += 60) {
            QQuickItem *row = nullptr;
            QMetaObject::invokeMethod(list, "itemAt", Q_RETURN_ARG(QQuickItem *, row), Q_ARG(qreal, 10),
                                      Q_ARG(qreal, y));
            labels << (row ? row->property("label").toString() : QStringLiteral("?"));
        }
        return labels.join(QLatin1Char(','));
    }
    // True only when rows 1, 2 and 3 all exist and each sits at a multiple of the 60 px pitch, so
    // no row is left between slots.
    bool rowsAtRest()
    {
        for (const QString &label : {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}) {
            const QQuickItem *row = named(QStringLiteral("row") + label);
            if (!row || std::fmod(row->y(), 60.0) != 0.0)
                return false;
        }
        return true;
    }
    // Drags the row by its handle `rows` rows down (negative: up).
    void drag(const QString &label, double rows)
    {
        QQuickItem *handle = named(QStringLiteral("handle") + label);
        QVERIFY(handle);
        const QPoint start = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2)).toPoint();
        // One row is 60 px of travel, so 2 rows gives 120 px and 0.4 gives 24 px, under half a
        // slot.
        const int distance = int(rows * 60);
        QTest::mousePress(m_window, Qt::LeftButton, {}, start);
        // Five intermediate moves at distance × step / 5 in integer arithmetic (for 24 px: 4, 9,
        // 14, 19, 24), so the list sees a gradual drag rather than a jump.
        for (int step = 1; step <= 5; ++step)
            QTest::mouseMove(m_window, start + QPoint(0, distance * step / 5));
        QTest::mouseRelease(m_window, Qt::LeftButton, {}, start + QPoint(0, distance));
        // The rows come to rest on their slots.
        QTRY_VERIFY(rowsAtRest());
    }

private slots:
    void initTestCase()
    {
        // Set before any QML loads, as QQuickStyle requires.
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        m_previous = qInstallMessageHandler(collectMessages);
        // Parented to the test object, yet deleted explicitly in cleanupTestCase so its window is
        // gone before the handler is restored and the messages are checked.
        m_engine = new QQmlApplicationEngine(this);
        initUiModule(*m_engine);
        m_engine->loadData(harness);
        QCOMPARE(m_engine->rootObjects().size(), 1);
        m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().first());
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }
    void cleanupTestCase()
    {
        delete m_engine;
        qInstallMessageHandler(m_previous);
        QVERIFY2(qmlMessages.isEmpty(), qPrintable(qmlMessages.join(QLatin1Char('\n'))));
    }

    void dragsReportTheGap()
    {
        // QTRY because the rows may not be laid out at the first check.
        QTRY_COMPARE(order(), QStringLiteral("1,2,3"));
        // Row 1 below row 3: old 0, gap 3.
        drag(QStringLiteral("1"), 2);
        // Row 1 moves two rows down from index 0. The gap counts the row itself, so it is 3. The
        // harness turns that into to = 3 - 1 = 2, giving 2,3,1.
        QCOMPARE(m_window->property("moves").toStringList().last(), QStringLiteral("0>3"));
        QTRY_COMPARE(order(), QStringLiteral("2,3,1"));
        // Back above row 2: old 2, gap 0.
        drag(QStringLiteral("1"), -2);
        // From index 2 up two rows: gap 0, and since from > gap the target stays 0.
        QCOMPARE(m_window->property("moves").toStringList().last(), QStringLiteral("2>0"));
        QTRY_COMPARE(order(), QStringLiteral("1,2,3"));
        // Less than half a row either way: dropped in place.
        drag(QStringLiteral("2"), 0.4);
        // 24 px is under half a slot, so the gap equals the row's own index and the harness skips
        // rows.move because to equals from. A drop in place is still reported.
        QCOMPARE(m_window->property("moves").toStringList().last(), QStringLiteral("1>1"));
        drag(QStringLiteral("2"), -0.4);
        QCOMPARE(m_window->property("moves").toStringList().last(), QStringLiteral("1>1"));
        QTRY_COMPARE(order(), QStringLiteral("1,2,3"));
        // Past the ends it stops at the first and the last gap; other rows may pass the
        // row without a handle.
        drag(QStringLiteral("2"), 5);
        QCOMPARE(m_window->property("moves").toStringList().last(), QStringLiteral("1>3"));
        QTRY_COMPARE(order(), QStringLiteral("1,3,2"));
        // Row 2 is now at index 2; five rows up clamps to gap 0.
        drag(QStringLiteral("2"), -5);
        QCOMPARE(m_window->property("moves").toStringList().last(), QStringLiteral("2>0"));
        QTRY_COMPARE(order(), QStringLiteral("2,1,3"));
        // Each drag, both drops in place included, reported exactly one move: six in all.
        QCOMPARE(m_window->property("moves").toStringList().size(), 6);
    }

    void theRowWithoutHandleCannotBeDragged()
    {
        // Row 3 is at index 2 of the 2,1,3 left by the previous test.
        QVERIFY(!named(QStringLiteral("handle3"))->isVisible());
        const int before = m_window->property("moves").toStringList().size();
        QQuickItem *row = named(QStringLiteral("row3"));
        // Press 20 px in from the row's right edge, where its hidden handle is anchored, then drag
        // two rows up.
        const QPoint start = row->mapToScene(QPointF(row->width() - 20, row->height() / 2)).toPoint();
        QTest::mousePress(m_window, Qt::LeftButton, {}, start);
        QTest::mouseMove(m_window, start - QPoint(0, 120));
        QTest::mouseRelease(m_window, Qt::LeftButton, {}, start - QPoint(0, 120));
        // Lets queued events run, so a move reported late would still show up in the count below.
        QVERIFY(tarnu::test::waitForQueuedEvents(2));
        QCOMPARE(m_window->property("moves").toStringList().size(), before);
    }

    // While a row is dragged, the rows it passes step aside (the dragged row never lies
    // over another), and held at the view's edge it scrolls the view and drops far below.
    void draggingOpensAGapAndScrollsAtTheEdge()
    {
        // A local engine and window, separate from the shared ones and destroyed when this test
        // returns.
        QQmlApplicationEngine engine;
        initUiModule(engine);
        engine.loadData(scrollingHarness);
        QCOMPARE(engine.rootObjects().size(), 1);
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
        QVERIFY(QTest::qWaitForWindowExposed(window));
        auto *view = window->property("view").value<QQuickItem *>();
        // The static find, aimed at this window rather than m_window.
        const auto found = [&](const QString &name) { return find(window->contentItem(), name); };
        QQuickItem *handle = found(QStringLiteral("handle0"));
        QQuickItem *row1 = found(QStringLiteral("row1"));
        QVERIFY(handle && row1);
        const auto sceneY = [](QQuickItem *item) { return item->mapToScene(QPointF(0, 0)).y(); };
        const qreal row1Before = sceneY(row1);

        const QPoint start = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2)).toPoint();
        QTest::mousePress(window, Qt::LeftButton, {}, start);
        // After these two steps row 0, 80 px down from a slot that starts at 0, covers most of row
        // 1's 50 px slot.
        QTest::mouseMove(window, start + QPoint(0, 40));
        QTest::mouseMove(window, start + QPoint(0, 80));
        // Row 0 now lies over row 1's place: row 1 has stepped up into row 0's.
        QTRY_COMPARE(sceneY(row1), row1Before - 50);
        // The view has not scrolled, so the 50 px shift is row 1's own.
        QCOMPARE(view->property("contentY").toReal(), 0.0);

        // Held in the bottom edge zone, the view scrolls to its end by itself.
        QTest::mouseMove(window, QPoint(start.x(), 190));
        // The largest contentY: 20 rows × 50 px = 1000 px of content, minus the 200 px view, is
        // 800.
        QTRY_COMPARE(view->property("contentY").toReal(), 20 * 50.0 - 200);
        QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(start.x(), 190));
        const QStringList moves = window->property("moves").toStringList();
        QCOMPARE(moves.size(), 1);
        // From 0 to gap 20, the gap after the last of the twenty rows. This harness only records
        // the move and does not apply it.
        QCOMPARE(moves.first(), QStringLiteral("0>20"));
        // Once dropped, no row stays stepped aside.
        QCOMPARE(sceneY(row1), row1Before - view->property("contentY").toReal());
    }
};

// QTEST_MAIN, because these tests show windows and need a GUI application.
QTEST_MAIN(TestReorderableList)
#include "tst_reorderable_list.moc"
