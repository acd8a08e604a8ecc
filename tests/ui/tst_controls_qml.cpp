/*
 * Drives the Tarnu.Ui controls in one live offscreen window built from the QML harness, using
 * synthetic key and mouse events on dialogs, the snack bar, the pull-to-refresh list and the
 * swipeable row. initTestCase installs collectMessages before the engine loads anything, so
 * warnings from compiling, running and tearing down the QML all land in qmlMessages, and
 * cleanupTestCase fails the run if any arrived. Dialog results come back through the harness's
 * answers array, where its ask function pushes each settled promise value as JSON text, or "none"
 * for null. All tests share the single window and its counters, so init first waits for earlier
 * popups to close.
 */
#include "support/event_loop_marker.h"
#include "ui/controls/icon_font.h"
#include "ui/controls/slidable_list_item_state.h"
#include "ui/controls/snack_bar_controller.h"
#include "ui/ui_module.h"

#include <QDirIterator>
#include <QFile>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>

using namespace tarnu;

namespace {

// Filled by collectMessages for the whole run; it is a global because a Qt message handler is a
// free function with no context pointer.
QStringList qmlMessages;

// Debug and info messages are dropped, and nothing is passed on to the previous handler, so only
// warnings, criticals and fatals are kept.
void collectMessages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg)
        qmlMessages.append(message);
}

// A window with the controls, driven from the tests through its functions.
const char *harness = R"(
import QtQuick
import QtQuick.Controls
import Tarnu.Ui

ApplicationWindow {
    id: window
    width: 900
    height: 640
    visible: true
    property var answers: []
    property int contentTaps: 0
    property int deleteRuns: 0
    property int refreshes: 0
    property alias row: row
    property alias refreshList: refreshList

    function ask(kind, options) {
        const pending = kind === "input" ? Dialogs.input(window.contentItem, options)
                      : kind === "confirm" ? Dialogs.confirm(window.contentItem, options)
                      : kind === "date" ? Dialogs.pickDate(window.contentItem, options)
                      : Dialogs.pickTime(window.contentItem, options);
        pending.then(answer => window.answers.push(answer === null ? "none" : JSON.stringify(answer)));
    }

    Column {
        width: parent.width
        SlidableListItem {
            id: row
            width: parent.width
            height: 72
            actions: [
                SwipeAction { icon: "push_pin"; label: "Pin"; color: "#FFAB40" },
                SwipeAction { icon: "delete"; label: "Delete"; color: "#E5484D"; onTriggered: window.deleteRuns++ }
            ]
            Rectangle {
                width: row.width
                height: 72
                color: "white"
                MouseArea { anchors.fill: parent; onClicked: window.contentTaps++ }
            }
        }
        SegmentedSwitch { model: ["One", "Two"] }
        AppSwitch {}
        AppTextField {}
        PullToRefreshList {
            id: refreshList
            width: 300
            height: 240
            model: 3
            delegate: AppText { text: "Row " + modelData }
            onRefreshRequested: window.refreshes++
        }
    }
    SnackBarHost { anchors.fill: parent }
}
)";

// Every Material Icons name a QML file of the module draws with `name: "..."` or
// `icon: "..."`.
QStringList iconNamesInModule()
{
    QStringList names;
    // Captures the quoted value after name:, icon: or backIcon:, limited to lowercase letters,
    // digits and underscores, so a binding to an expression or variable is not collected; icon:
    // "push_pin" yields push_pin.
    static const QRegularExpression pattern(QStringLiteral(R"re((?:name|icon|backIcon):\s*"([a-z0-9_]+)")re"));
    // Only the top level of the :/Tarnu/Ui resource directory is walked, since no Subdirectories
    // flag is passed; a file that fails to open is skipped without a message.
    QDirIterator files(QStringLiteral(":/Tarnu/Ui"), {QStringLiteral("*.qml")}, QDir::Files);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        auto matches = pattern.globalMatch(text);
        while (matches.hasNext())
            names.append(matches.next().captured(1));
    }
    // An icon used in several files is checked once.
    names.removeDuplicates();
    return names;
}

} // namespace

// The common controls in a real window, offscreen: the dialogs answer once through
// Dialogs, the swipeable row follows the pointer, and nothing logs a QML warning.
class TestControlsQml : public QObject
{
    Q_OBJECT

private:
    // Created with this test object as parent but deleted explicitly in cleanupTestCase; m_window
    // is its only root object and is valid only while it lives.
    QQmlApplicationEngine *m_engine = nullptr;
    QQuickWindow *m_window = nullptr;
    // The handler in place before collectMessages, restored at the end of the run.
    QtMessageHandler m_previous = nullptr;

    // Each character is sent as one key click after toLatin1, which covers the ASCII strings these
    // tests type.
    void type(const QString &text)
    {
        for (const QChar c : text)
            QTest::keyClick(m_window, c.toLatin1());
    }
    // Each entry is the JSON text of an answer (a quoted string, a boolean or an object) or none
    // for a null answer.
    QStringList answers() const { return m_window->property("answers").toStringList(); }
    bool anyPopupShown() const
    {
        // Searches every descendant QObject rather than visual children, because popups are found
        // among the window's object children.
        const auto objects = m_window->findChildren<QObject *>();
        return std::any_of(objects.cbegin(), objects.cend(), [](QObject *object) {
            return object->inherits("QQuickPopup") && object->property("visible").toBool();
        });
    }
    // Opens a dialog and waits until it stands and has the keyboard.
    void ask(const QString &kind, const QVariantMap &options)
    {
        // Calls the harness's QML function ask; both arguments go as QVariant because the untyped
        // QML parameters take var.
        QMetaObject::invokeMethod(m_window, "ask", Q_ARG(QVariant, kind), Q_ARG(QVariant, options));
        QTRY_VERIFY_WITH_TIMEOUT(anyPopupShown(), 10000);
        // Guarded pointers: a popup that closes and is destroyed during the wait reads as null and
        // passes instead of being dereferenced.
        QList<QPointer<QObject>> shown;
        for (QObject *object : m_window->findChildren<QObject *>()) {
            if (object->inherits("QQuickPopup") && object->property("visible").toBool())
                shown.append(object);
        }
        // visible turns true as opening starts; waiting for opened lets key clicks land in a
        // dialog that has finished its opening.
        for (const QPointer<QObject> &popup : shown)
            QTRY_VERIFY_WITH_TIMEOUT(!popup || popup->property("opened").toBool(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(m_window->activeFocusItem(), 10000);
        // After focus arrives, queued events get two more passes before the caller starts sending
        // keys.
        QVERIFY(tarnu::test::waitForQueuedEvents(2));
    }
    // A type declared in a QML file has a generated class name that starts with its name and
    // _QMLTYPE, hence the prefix match besides the exact one. Returns the first visible match, or
    // null if none is visible.
    QObject *openPopup(const char *className)
    {
        const auto objects = m_window->findChildren<QObject *>();
        for (QObject *object : objects) {
            if (object->metaObject()->className() == QByteArray(className) ||
                QByteArray(object->metaObject()->className()).startsWith(QByteArray(className) + "_QMLTYPE"))
                if (object->property("visible").toBool())
                    return object;
        }
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        // Set before any QML loads, so the controls all use the Basic style.
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        // Installed before loadData, so warnings raised while the harness compiles are collected
        // too.
        m_previous = qInstallMessageHandler(collectMessages);
        m_engine = new QQmlApplicationEngine(this);
        initUiModule(*m_engine);
        m_engine->loadData(harness);
        // One root object means the harness loaded; a compile error leaves the list empty.
        QCOMPARE(m_engine->rootObjects().size(), 1);
        m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().first());
        QVERIFY(m_window);
        // Input events and grabWindow need an exposed window.
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }

    void cleanupTestCase()
    {
        // The engine goes first while collectMessages is still installed, so warnings from tearing
        // down the QML also fail the run, printed in the failure text.
        delete m_engine;
        qInstallMessageHandler(m_previous);
        QVERIFY2(qmlMessages.isEmpty(), qPrintable(qmlMessages.join(QLatin1Char('\n'))));
    }

    void init()
    {
        // Let the previous test's dialog finish closing: a closing modal still takes the pointer.
        QTRY_VERIFY_WITH_TIMEOUT(!anyPopupShown(), 10000);
        // Each test compares answers from empty.
        m_window->setProperty("answers", QVariantList());
    }

    void everyIconOfTheModuleIsInTheFont()
    {
        // The names come from the module's QML sources at run time, so a newly used icon without a
        // glyph fails here; names that reach controls only through expressions are not seen.
        const QStringList names = iconNamesInModule();
        // Guards against an empty scan, which would let the loop below pass with nothing checked.
        QVERIFY(names.contains(QStringLiteral("arrow_back_ios_new")));
        for (const QString &name : names)
            QVERIFY2(IconFont::hasGlyph(name), qPrintable(name));
        // A name that must be missing, so a hasGlyph that answers true for anything cannot pass.
        QVERIFY(!IconFont::hasGlyph(QStringLiteral("notifications_outlined")));
    }

    void inputDialogAnswersTheTrimmedText()
    {
        ask(QStringLiteral("input"), {{QStringLiteral("title"), QStringLiteral("New book")},
                                      {QStringLiteral("hint"), QStringLiteral("Name")},
                                      {QStringLiteral("emptyError"), QStringLiteral("Enter a name")}});
        // The field has the focus: blanks alone keep the dialog open with the error.
        type(QStringLiteral("   "));
        QTest::keyClick(m_window, Qt::Key_Return);
        QVERIFY(tarnu::test::waitForQueuedEvents(2));
        // Return on blanks pushed no answer and left the popup up.
        QVERIFY(answers().isEmpty());
        QVERIFY(anyPopupShown());
        // The field now holds three spaces followed by "Travel ", whose trimmed answer arrives as
        // the JSON string "Travel".
        type(QStringLiteral("Travel "));
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_COMPARE(answers(), QStringList{QStringLiteral("\"Travel\"")});
    }

    void inputDialogCancelledByEscapeAnswersNone()
    {
        ask(QStringLiteral("input"), {{QStringLiteral("title"), QStringLiteral("Rename")},
                                      {QStringLiteral("hint"), QStringLiteral("Name")},
                                      {QStringLiteral("emptyError"), QStringLiteral("Enter a name")},
                                      {QStringLiteral("initialValue"), QStringLiteral("Old")}});
        type(QStringLiteral("typed"));
        // Escape answers null even with an initial value and typed text in the field; the harness
        // records null as none.
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_COMPARE(answers(), QStringList{QStringLiteral("none")});
    }

    void confirmDialogAnswersOnce()
    {
        ask(QStringLiteral("confirm"), {{QStringLiteral("title"), QStringLiteral("Delete?")}});
        QTest::keyClick(m_window, Qt::Key_Escape);
        // A confirm dialog cancelled by Escape answers false rather than null.
        QTRY_COMPARE(answers(), QStringList{QStringLiteral("false")});
        // Gone, it can answer nothing more.
        QTRY_VERIFY_WITH_TIMEOUT(!anyPopupShown(), 10000);
        // With the popup gone, extra event passes give a late second answer the chance to appear
        // before counting.
        QVERIFY(tarnu::test::waitForQueuedEvents(2));
        QCOMPARE(answers().size(), 1);
    }

    void datePickerAnswersItsDay()
    {
        // initialDate lies before firstDate, so the picker starts on 2025-03-05, which the
        // answer's iso field shows.
        ask(QStringLiteral("date"), {{QStringLiteral("initialDate"), QStringLiteral("2024-01-01")},
                                     {QStringLiteral("firstDate"), QStringLiteral("2025-03-05")},
                                     {QStringLiteral("lastDate"), QStringLiteral("2025-12-31")}});
        QObject *dialog = openPopup("DatePickerDialog");
        QVERIFY(dialog);
        // confirm is called on the dialog itself, so the test does not depend on where the
        // picker's buttons sit.
        QMetaObject::invokeMethod(dialog, "confirm");
        QTRY_COMPARE(answers().size(), 1);
        // An initial day before the first starts at the first.
        QVERIFY2(answers().first().contains(QStringLiteral("\"iso\":\"2025-03-05\"")), qPrintable(answers().first()));
    }

    void timeSheetAnswersTheNormalisedTime()
    {
        // Hour 25 comes back as 1 with the minute kept, as the expected answer shows.
        ask(QStringLiteral("time"), {{QStringLiteral("hour"), 25}, {QStringLiteral("minute"), 30}});
        QObject *sheet = openPopup("TimeWheelSheet");
        QVERIFY(sheet);
        QMetaObject::invokeMethod(sheet, "confirm");
        QTRY_COMPARE(answers(), QStringList{QStringLiteral("{\"hour\":1,\"minute\":30}")});
    }

    void snackBarShowsAtTheBottom()
    {
        QVERIFY(SnackBarController::instance());
        // Shown from C++ through the singleton, for two seconds.
        SnackBarController::instance()->show(QStringLiteral("Copied"), 2000);
        // The dark bar stands 24 px above the bottom edge, centred, once it has slid in.
        const auto barColour = [this] {
            const QImage shot = m_window->grabWindow();
            // The sampled pixel is 10 px above the 24 px margin and 200 px left of the window's
            // centre; lightness under 100 out of 255 counts as the dark bar.
            return shot.pixelColor(shot.width() / 2 - 200, shot.height() - 24 - 10);
        };
        QTRY_VERIFY2_WITH_TIMEOUT(barColour().lightness() < 100, qPrintable(barColour().name()), 10000);
        // Removed so the bar does not linger into later tests.
        SnackBarController::instance()->clear();
    }

    void pullingTheListDownPastTheThresholdRefreshes()
    {
        auto *list = m_window->property("refreshList").value<QQuickItem *>();
        QVERIFY(list);
        // Presses 40 px into the list, moves in 10 px steps with 16 ms delays so the list sees a
        // drag, then releases at the full distance; pull(40) moves to 10, 20, 30 and 40.
        const auto pull = [&](int distance) {
            const QPoint start = list->mapToScene(QPointF(150, 40)).toPoint();
            QTest::mousePress(m_window, Qt::LeftButton, {}, start);
            for (int dy = 10; dy <= distance; dy += 10)
                QTest::mouseMove(m_window, start + QPoint(0, dy), 16);
            QTest::mouseRelease(m_window, Qt::LeftButton, {}, start + QPoint(0, distance), 16);
        };
        // A short pull (the list, though shorter than its view, can always be pulled).
        pull(40);
        // Waits for the list to stop moving before counting, so a refresh started by the release
        // would already show.
        QTRY_VERIFY(!list->property("moving").toBool());
        QCOMPARE(m_window->property("refreshes").toInt(), 0);
        // A long one.
        pull(260);
        // A 260 px pull passes the refresh threshold once.
        QTRY_COMPARE(m_window->property("refreshes").toInt(), 1);
        // refreshing stays true after the pull until finishRefresh is called.
        QVERIFY(list->property("refreshing").toBool());
        QTRY_VERIFY(!list->property("moving").toBool());
        // No second refresh while one is going on.
        pull(260);
        QTRY_VERIFY(!list->property("moving").toBool());
        QCOMPARE(m_window->property("refreshes").toInt(), 1);
        // Ends the refresh, which clears refreshing at once.
        QMetaObject::invokeMethod(list, "finishRefresh");
        QVERIFY(!list->property("refreshing").toBool());
    }

    void swipeableRowOpensAndClosesUnderThePointer()
    {
        auto *row = m_window->property("row").value<QQuickItem *>();
        QVERIFY(row);
        // The row's C++ slide state, read directly for its offset and open flag.
        auto *state = row->property("slideState").value<SlidableListItemState *>();
        QVERIFY(state);
        // The open offset is the negative of this width, as the checks below show.
        QCOMPARE(state->panelWidth(), 148.0);

        // Drag the content 120 px to the left.
        const QPoint start = row->mapToScene(QPointF(600, 36)).toPoint();
        QTest::mousePress(m_window, Qt::LeftButton, {}, start);
        for (int dx = 10; dx <= 120; dx += 10) {
            QTest::mouseMove(m_window, start - QPoint(dx, 0), 16);
        }
        QTest::mouseRelease(m_window, Qt::LeftButton, {}, start - QPoint(120, 0), 16);
        // A 120 px drag, shorter than the 148 px panel, still ends fully open at -148.
        QTRY_VERIFY(state->isOpen());
        QTRY_COMPARE(state->offset(), -148.0);

        // A tap on the open row's content closes it and does not reach the content.
        QTest::mouseClick(m_window, Qt::LeftButton, {}, row->mapToScene(QPointF(100, 36)).toPoint());
        QTRY_VERIFY(!state->isOpen());
        QCOMPARE(m_window->property("contentTaps").toInt(), 0);
        QTRY_COMPARE(state->offset(), 0.0);

        // Closed, the content takes taps and the buttons none.
        QTest::mouseClick(m_window, Qt::LeftButton, {}, row->mapToScene(QPointF(row->width() - 20, 36)).toPoint());
        QCOMPARE(m_window->property("contentTaps").toInt(), 1);
        QCOMPARE(m_window->property("deleteRuns").toInt(), 0);

        // Open, a button runs its action once after the row started closing.
        state->open();
        QTRY_COMPARE(state->offset(), -148.0);
        // 30 px from the right edge hits the Delete action, as deleteRuns shows.
        QTest::mouseClick(m_window, Qt::LeftButton, {}, row->mapToScene(QPointF(row->width() - 30, 36)).toPoint());
        QCOMPARE(m_window->property("deleteRuns").toInt(), 1);
        // When the click returns the action has run exactly once and the row is no longer open.
        QVERIFY(!state->isOpen());

        // A right click opens the panel and another closes it.
        QTRY_COMPARE(state->offset(), 0.0);
        // Right clicks toggle the panel without reaching the content, so contentTaps stays 1.
        QTest::mouseClick(m_window, Qt::RightButton, {}, row->mapToScene(QPointF(300, 36)).toPoint());
        QVERIFY(state->isOpen());
        QTest::mouseClick(m_window, Qt::RightButton, {}, row->mapToScene(QPointF(300, 36)).toPoint());
        QVERIFY(!state->isOpen());
        QCOMPARE(m_window->property("contentTaps").toInt(), 1);
    }
};

QTEST_MAIN(TestControlsQml)
#include "tst_controls_qml.moc"
