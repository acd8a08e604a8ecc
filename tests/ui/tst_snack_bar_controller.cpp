#include "ui/controls/snack_bar_controller.h"

#include <QElapsedTimer>
#include <QJSEngine>
#include <QSignalSpy>
#include <QTest>

#include <limits>

using namespace tarnu;

// The snack bar: one message at a time, each for its duration; a new one replaces it.
class TestSnackBarController : public QObject
{
    Q_OBJECT

private slots:
    // The shown message leaves at once for the new one, which follows after the
    // changeover; a message that was still waiting is dropped for the newest.
    void aNewMessageReplacesTheShownAndTheWaitingOne()
    {
        SnackBarController bar(nullptr);
        QStringList seen;
        connect(&bar, &SnackBarController::currentChanged, this, [&] { seen << bar.message(); });
        QVERIFY(bar.show(QStringLiteral("one"), 4000) > 0);
        QVERIFY(bar.shown());
        QCOMPARE(bar.message(), QStringLiteral("one"));
        QCOMPARE(bar.pendingCount(), 0);

        QVERIFY(bar.show(QStringLiteral("two"), 4000) > 0);
        QVERIFY(!bar.shown());
        QCOMPARE(bar.message(), QStringLiteral("one")); // leaving, still drawn
        QCOMPARE(bar.pendingCount(), 1);
        QVERIFY(bar.show(QStringLiteral("three"), 500) > 0);
        QCOMPARE(bar.pendingCount(), 1);

        QTRY_VERIFY(bar.shown());
        QCOMPARE(bar.message(), QStringLiteral("three"));
        QCOMPARE(bar.pendingCount(), 0);
        QTRY_VERIFY(!bar.shown());
        QCOMPARE(seen, (QStringList{QStringLiteral("one"), QStringLiteral("three")}));
    }

    // A message may bring its own background; the next one without falls back.
    void backgroundTravelsWithItsMessage()
    {
        SnackBarController bar(nullptr);
        bar.show(QStringLiteral("created"), 500, QString(), QJSValue(), QColor(0x10, 0xB9, 0x81));
        bar.show(QStringLiteral("plain"), 500);
        QVERIFY(bar.hasBackground());
        QCOMPARE(bar.background(), QColor(0x10, 0xB9, 0x81));
        QTRY_VERIFY_WITH_TIMEOUT(bar.message() == QStringLiteral("plain") && bar.shown(), 3000);
        QVERIFY(!bar.hasBackground());
    }

    void theSameMessageTwiceShowsTwice()
    {
        SnackBarController bar(nullptr);
        bar.show(QStringLiteral("copied"), 500);
        bar.show(QStringLiteral("copied"), 500);
        QSignalSpy current(&bar, &SnackBarController::currentChanged);
        bar.dismiss();
        QTRY_COMPARE(current.size(), 1);
        QVERIFY(bar.shown());
        QCOMPARE(bar.message(), QStringLiteral("copied"));
    }

    void blankMessagesAreNotShown()
    {
        SnackBarController bar(nullptr);
        QCOMPARE(bar.show(QStringLiteral("  ")), 0);
        QCOMPARE(bar.show(QString()), 0);
        QVERIFY(!bar.shown());
        QCOMPARE(bar.pendingCount(), 0);
    }

    void durationStaysWithinWhatATimerCanWait()
    {
        SnackBarController bar(nullptr);
        bar.show(QStringLiteral("long"), std::numeric_limits<int>::max());
        QVERIFY(bar.shown());
        bar.show(QStringLiteral("short"), -5);
        bar.dismiss();
        QTRY_COMPARE(bar.message(), QStringLiteral("short"));
        QElapsedTimer shownFor;
        shownFor.start();
        QVERIFY(bar.shown());
        // Clamped to half a second, not zero: a timer never fires early.
        QTRY_VERIFY_WITH_TIMEOUT(!bar.shown(), 10000);
        QVERIFY2(shownFor.elapsed() >= 400, qPrintable(QString::number(shownFor.elapsed())));
    }

    void actionRunsItsCallbackOnceAndHides()
    {
        QJSEngine engine;
        engine.evaluate(QStringLiteral("var runs = 0;"));
        const QJSValue callback = engine.evaluate(QStringLiteral("(function () { runs += 1; })"));
        SnackBarController bar(nullptr);
        QSignalSpy triggered(&bar, &SnackBarController::actionTriggered);
        const int id = bar.show(QStringLiteral("deleted"), 4000, QStringLiteral("undo"), callback);
        QCOMPARE(bar.actionLabel(), QStringLiteral("undo"));
        bar.triggerAction();
        bar.triggerAction(); // already hidden
        QCOMPARE(engine.evaluate(QStringLiteral("runs")).toInt(), 1);
        QCOMPARE(triggered.size(), 1);
        QCOMPARE(triggered.first().first().toInt(), id);
        QVERIFY(!bar.shown());
    }

    void clearDropsEverything()
    {
        SnackBarController bar(nullptr);
        bar.show(QStringLiteral("a"));
        bar.show(QStringLiteral("b"));
        bar.clear();
        QVERIFY(!bar.shown());
        QCOMPARE(bar.pendingCount(), 0);
        // A marker: a second bar that starts a changeover now has ended it, so any
        // changeover of the first would have ended too.
        SnackBarController marker(nullptr);
        marker.show(QStringLiteral("a"));
        marker.show(QStringLiteral("b"));
        QTRY_COMPARE(marker.message(), QStringLiteral("b"));
        QTRY_VERIFY(marker.shown());
        QVERIFY(!bar.shown());
    }
};

QTEST_GUILESS_MAIN(TestSnackBarController)
#include "tst_snack_bar_controller.moc"
