/*
 * Drives the WheelColumn QML item with real mouse clicks, mouse-wheel events and key presses, and
 * checks which entry ends up current. initTestCase loads a window holding a wrapping 24-entry
 * hours wheel and a non-wrapping 12-entry months wheel. It also installs a handler that keeps only
 * screen warnings, and cleanupTestCase fails if any were collected. Each data row gives the wheel,
 * a start index set through showIndex, the gesture and its amount, and the index expected once the
 * wheel stops moving.
 */
#include "support/screen_warnings.h"
#include "ui/ui_module.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>
#include <QWheelEvent>
#include <QtQuickTest/quicktest.h>

using namespace tarnu;

namespace {

// Screen warnings gathered over the whole run and checked once in cleanupTestCase, so a warning
// raised during any row fails the test case.
QStringList qmlMessages;

// Replaces the default handler and does not forward, so only messages isScreenWarning accepts are
// kept and other log output is dropped.
void collectMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (tarnu::test::isScreenWarning(type, context))
        qmlMessages.append(message);
}

// A wrapping wheel of 24 hours and a list wheel of 12 months, as the pickers use them.
const char *harness = R"(
import QtQuick
import Tarnu.Ui

Window {
    width: 400
    height: 400
    visible: true
    property alias hours: hours
    property alias months: months
    Row {
        anchors.centerIn: parent
        spacing: 20
        WheelColumn {
            id: hours
            height: 5 * 40
            itemHeight: 40
            model: Array.from({length: 24}, (unused, i) => String(i).padStart(2, "0"))
        }
        WheelColumn {
            id: months
            height: 5 * 44
            wrap: false
            model: Array.from({length: 12}, (unused, i) => String(i + 1))
        }
    }
}
)";

} // namespace

// The drum wheels under the mouse and the keyboard: a click on an entry turns the wheel
// to it, each mouse-wheel notch and Up/Down turn it by one, Page Up/Down by a page; a
// wrapping wheel goes round its end, a list wheel stops there.
class TestWheelColumn : public QObject
{
    Q_OBJECT

private:
    // Parented to the test object and deleted explicitly in cleanupTestCase, before the collected
    // messages are checked.
    QQmlApplicationEngine *m_engine = nullptr;
    // Root window of the harness; the wheels are reached through its alias properties.
    QQuickWindow *m_window = nullptr;

    // Reads the hours or months alias off the window; a name that is no such property yields a
    // null pointer, which the test then rejects.
    QQuickItem *wheel(const QString &name) const { return m_window->property(qPrintable(name)).value<QQuickItem *>(); }

    // A mouse-wheel turn of `notches` (positive: towards the user, down the list).
    void turnMouseWheel(QQuickItem *target, int notches)
    {
        // Aims at the wheel's centre in scene coordinates; the event goes to the window, which
        // delivers it to the item under that point.
        const QPointF at = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        // One notch is 120 angle units, and a negative y delta means towards the user, so notches
        // = 3 gives angleDelta (0, -360).
        QWheelEvent event(at, m_window->mapToGlobal(at), QPoint(), QPoint(0, -120 * notches), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QGuiApplication::sendEvent(m_window, &event);
    }

private slots:
    void initTestCase()
    {
        // Set before any QML is loaded, as QQuickStyle requires, so controls use the Basic style
        // whatever the platform.
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        // Installed before loading so warnings raised while the harness is created are collected
        // too.
        qInstallMessageHandler(collectMessages);
        m_engine = new QQmlApplicationEngine(this);
        initUiModule(*m_engine);
        m_engine->loadData(harness);
        // The harness has a single Window root; any other count means it failed to load.
        QCOMPARE(m_engine->rootObjects().size(), 1);
        m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().first());
        QVERIFY(m_window);
        // The window must be exposed before mouse and key events can reach it.
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }

    void cleanupTestCase()
    {
        // The engine is deleted before the check, so warnings raised during teardown are collected
        // too.
        delete m_engine;
        qInstallMessageHandler(nullptr);
        QVERIFY2(qmlMessages.isEmpty(), qPrintable(qmlMessages.join(QLatin1Char('\n'))));
    }

    // start and expected are model indices. amount is rows from the middle for a click, notches
    // for the mouse wheel, or a Qt::Key for a key. A page is four entries: hours Page Down from 8
    // gives 12, while months Page Down from 9 stops at the last index, 11.
    void turnsUnderMouseAndKeys_data()
    {
        QTest::addColumn<QString>("wheel");
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("gesture");
        QTest::addColumn<int>("amount");
        QTest::addColumn<int>("expected");

        QTest::newRow("hours: a click one below the middle")
            << QStringLiteral("hours") << 8 << QStringLiteral("click") << 1 << 9;
        QTest::newRow("hours: a click two above, round the start")
            << QStringLiteral("hours") << 1 << QStringLiteral("click") << -2 << 23;
        QTest::newRow("hours: a click on the middle")
            << QStringLiteral("hours") << 8 << QStringLiteral("click") << 0 << 8;
        QTest::newRow("months: a click two below")
            << QStringLiteral("months") << 2 << QStringLiteral("click") << 2 << 4;
        QTest::newRow("months: a click one above")
            << QStringLiteral("months") << 5 << QStringLiteral("click") << -1 << 4;
        QTest::newRow("hours: a notch down") << QStringLiteral("hours") << 8 << QStringLiteral("mouseWheel") << 1 << 9;
        // 1 - 3 = -2, which wraps to 22 on a 24-entry wheel.
        QTest::newRow("hours: three notches up, round the start")
            << QStringLiteral("hours") << 1 << QStringLiteral("mouseWheel") << -3 << 22;
        QTest::newRow("months: a notch down")
            << QStringLiteral("months") << 3 << QStringLiteral("mouseWheel") << 1 << 4;
        QTest::newRow("months: notches up stop at the first")
            << QStringLiteral("months") << 1 << QStringLiteral("mouseWheel") << -3 << 0;
        QTest::newRow("hours: Down round the end")
            << QStringLiteral("hours") << 23 << QStringLiteral("key") << int(Qt::Key_Down) << 0;
        QTest::newRow("hours: Up") << QStringLiteral("hours") << 8 << QStringLiteral("key") << int(Qt::Key_Up) << 7;
        QTest::newRow("hours: Page Down")
            << QStringLiteral("hours") << 8 << QStringLiteral("key") << int(Qt::Key_PageDown) << 12;
        // 2 - 4 = -2, which wraps to 22.
        QTest::newRow("hours: Page Up round the start")
            << QStringLiteral("hours") << 2 << QStringLiteral("key") << int(Qt::Key_PageUp) << 22;
        QTest::newRow("months: Down") << QStringLiteral("months") << 3 << QStringLiteral("key") << int(Qt::Key_Down)
                                      << 4;
        QTest::newRow("months: Up stops at the first")
            << QStringLiteral("months") << 0 << QStringLiteral("key") << int(Qt::Key_Up) << 0;
        QTest::newRow("months: Page Down stops at the last")
            << QStringLiteral("months") << 9 << QStringLiteral("key") << int(Qt::Key_PageDown) << 11;
    }

    void turnsUnderMouseAndKeys()
    {
        QFETCH(QString, wheel);
        QFETCH(int, start);
        QFETCH(QString, gesture);
        QFETCH(int, amount);
        QFETCH(int, expected);

        QQuickItem *target = this->wheel(wheel);
        QVERIFY(target);
        // showIndex takes a QVariant; the row then waits for the wheel to stop so the gesture
        // starts from rest on start.
        QVERIFY(QMetaObject::invokeMethod(target, "showIndex", Q_ARG(QVariant, start)));
        QTRY_VERIFY(!target->property("moving").toBool());
        QCOMPARE(target->property("currentIndex").toInt(), start);
        // Waits for pending polish so geometry and pitch are current before positions are
        // computed.
        QVERIFY(QQuickTest::qWaitForPolish(m_window));

        if (gesture == QStringLiteral("click")) {
            // pitch is the distance between entries, so amount -2 clicks 2 * pitch above the
            // centre, on the entry two before the current one.
            const double pitch = target->property("pitch").toDouble();
            const QPointF at = target->mapToScene(QPointF(target->width() / 2, target->height() / 2 + amount * pitch));
            QTest::mouseClick(m_window, Qt::LeftButton, {}, at.toPoint());
        } else if (gesture == QStringLiteral("mouseWheel")) {
            turnMouseWheel(target, amount);
        } else {
            // Keys go to the focused item, so the wheel takes focus before the key is sent to the
            // window.
            target->forceActiveFocus();
            QVERIFY(target->hasActiveFocus());
            QTest::keyClick(m_window, Qt::Key(amount));
        }
        // Polled while the wheel turns, then checked again after it has stopped, so the entry it
        // comes to rest on is the one expected.
        QTRY_COMPARE(target->property("currentIndex").toInt(), expected);
        // A clicked wheel takes the keyboard.
        if (gesture == QStringLiteral("click"))
            QVERIFY(target->hasActiveFocus());
        // The wheel comes to rest with that entry in the middle.
        QTRY_VERIFY(!target->property("moving").toBool());
        QCOMPARE(target->property("currentIndex").toInt(), expected);
    }
};

// Creates the application object Qt Test needs and runs every slot; the moc include supplies the
// meta-object of a class declared in this .cpp.
QTEST_MAIN(TestWheelColumn)
#include "tst_wheel_column.moc"
