/*
 * Checks SlidableListItemState, the logic behind a row that slides left to uncover action buttons.
 * Tests drive it with dragStart, dragUpdate deltas and dragEnd or release, then read back offset,
 * isOpen and trackedVelocity. Most tests pin the state's clock to m_now through setTimeSource, so
 * velocity comes from timestamps the test chooses. Tests that wait for a snap use QTRY and real
 * time. The expected numbers follow from a 74 px panel per action, a half-panel open line and a
 * 300 px/s fling line.
 */
#include "support/event_loop_marker.h"
#include "ui/controls/slidable_list_item_state.h"

#include <QSignalSpy>
#include <QTest>

using namespace tarnu;

namespace {

// A drag made of moves `stepPx` apart every `stepMs`, on a pinned clock.
struct Drag
{
    // The state under test and the test's clock, both held by reference, so each step moves the
    // same clock the state reads.
    SlidableListItemState &state;
    qint64 &now;

    // Splits total into equal deltas and advances the clock by stepMs before each one, so every
    // update carries a fresh time. For example, move(-12, 2, 10) is two -6 px updates, at 1010 and
    // 1020.
    void move(double total, int steps, qint64 stepMs)
    {
        state.dragStart();
        for (int i = 0; i < steps; ++i) {
            now += stepMs;
            state.dragUpdate(total / steps);
        }
    }
};

} // namespace

// The swipeable row's drag, velocity and snapping rules.
class TestSlidableListItemState : public QObject
{
    Q_OBJECT

private:
    qint64 m_now = 0;

    void pinClock(SlidableListItemState &state)
    {
        m_now = 1000;
        // The lambda reads m_now on every call, so time stands still until a test adds to it.
        state.setTimeSource([this] { return m_now; });
    }

private slots:
    void panelIsSeventyFourPixelsPerAction_data()
    {
        QTest::addColumn<int>("actions");
        QTest::addColumn<double>("panel");
        QTest::addColumn<double>("furthest");
        QTest::newRow("none") << 0 << 0.0 << 0.0;
        // The furthest offset is 1.2 × the panel: 74 × 1.2 = 88.8 and 148 × 1.2 = 177.6.
        QTest::newRow("one") << 1 << 74.0 << -88.8;
        QTest::newRow("two") << 2 << 148.0 << -177.6;
        QTest::newRow("three") << 3 << 222.0 << -266.4;
    }
    void panelIsSeventyFourPixelsPerAction()
    {
        QFETCH(int, actions);
        QFETCH(double, panel);
        QFETCH(double, furthest);
        SlidableListItemState state;
        pinClock(state);
        state.setActionCount(actions);
        QCOMPARE(state.panelWidth(), panel);
        // A long drag to the left stops at 1.2 × the panel.
        Drag{state, m_now}.move(-1000, 10, 50);
        // qFuzzyCompare does not work against zero, so both sides are shifted by 1 for the "none"
        // row's 0.0.
        QVERIFY(qFuzzyCompare(state.offset() + 1, furthest + 1));
    }

    void slowReleaseDecidesByHalfThePanel_data()
    {
        QTest::addColumn<double>("dragTo");
        QTest::addColumn<bool>("opens");
        QTest::newRow("past-half") << -80.0 << true;
        QTest::newRow("short-of-half") << -60.0 << false;
        // Two actions give a 148 px panel, so half is 74. Exactly 74 stays closed: the row opens
        // only strictly past half.
        QTest::newRow("exactly-half-closes") << -74.0 << false;
        QTest::newRow("just-past-half") << -74.5 << true;
    }
    void slowReleaseDecidesByHalfThePanel()
    {
        QFETCH(double, dragTo);
        QFETCH(bool, opens);
        SlidableListItemState state;
        pinClock(state);
        state.setActionCount(2);
        state.dragStart();
        state.dragUpdate(dragTo);
        // A velocity of 0 makes this a slow release, decided by distance alone.
        state.dragEnd(0);
        QCOMPARE(state.isOpen(), opens);
        QTRY_VERIFY(!state.isAnimating());
        // The row settles at the full panel, -148, or back at 0.
        QCOMPARE(state.offset(), opens ? -148.0 : 0.0);
    }

    void flingDecidesByDirection_data()
    {
        QTest::addColumn<double>("startOffset");
        QTest::addColumn<double>("velocity");
        QTest::addColumn<bool>("opens");
        // -301 px/s is a fling, so the row opens after only 5 px, far short of the half line.
        QTest::newRow("left-flick-after-few-pixels") << -5.0 << -301.0 << true;
        QTest::newRow("right-flick-from-far-left") << -170.0 << 301.0 << false;
        // A speed of exactly 300 is not a fling, so position decides. At -5 the row is short of 74
        // and closes; in the next row, -100 is past it and opens.
        QTest::newRow("exactly-300-left-is-slow") << -5.0 << -300.0 << false;
        QTest::newRow("exactly-300-right-is-slow") << -100.0 << 300.0 << true;
    }
    void flingDecidesByDirection()
    {
        QFETCH(double, startOffset);
        QFETCH(double, velocity);
        QFETCH(bool, opens);
        SlidableListItemState state;
        pinClock(state);
        state.setActionCount(2);
        state.dragStart();
        state.dragUpdate(startOffset);
        state.dragEnd(velocity);
        QCOMPARE(state.isOpen(), opens);
    }

    void velocityIsMeasuredFromRecentMoves()
    {
        SlidableListItemState state;
        pinClock(state);
        state.setActionCount(2);
        // 12 px to the left in 20 ms: a flick of -600 px/s, past only a few pixels.
        Drag{state, m_now}.move(-12, 2, 10);
        // Two -6 px moves 10 ms apart: -12 px over 20 ms is -600 px/s.
        QCOMPARE(state.trackedVelocity(), -600.0);
        // release() ends the drag with the tracked velocity. -600 is a left fling, so the row
        // opens from only 12 px.
        state.release();
        QVERIFY(state.isOpen());
    }

    void aPauseBeforeLettingGoIsASlowRelease()
    {
        SlidableListItemState state;
        pinClock(state);
        state.setActionCount(2);
        Drag{state, m_now}.move(-60, 3, 10);
        // 150 ms with no move lets the tracked velocity fall to zero.
        m_now += 150; // resting on the row before letting go
        QCOMPARE(state.trackedVelocity(), 0.0);
        state.release();
        QVERIFY(!state.isOpen()); // -60 is short of half the panel
    }

    void draggingRightOnAClosedRowStaysAtZero()
    {
        SlidableListItemState state;
        pinClock(state);
        state.setActionCount(2);
        QSignalSpy offsetSpy(&state, &SlidableListItemState::offsetChanged);
        state.dragStart();
        state.dragUpdate(40);
        state.dragUpdate(25);
        QCOMPARE(state.offset(), 0.0);
        // A right drag on a closed row clamps at zero and emits no offsetChanged at all.
        QCOMPARE(offsetSpy.size(), 0);
    }

    void aRowWithoutActionsNeverMovesOrOpens()
    {
        SlidableListItemState state;
        pinClock(state);
        state.dragStart();
        // With no actions the panel is 0 wide, so even -200 px leaves offset 0, and neither a
        // -2000 fling nor open() opens the row.
        state.dragUpdate(-200);
        QCOMPARE(state.offset(), 0.0);
        state.dragEnd(-2000);
        QVERIFY(!state.isOpen());
        state.open();
        QVERIFY(!state.isOpen());
        QCOMPARE(state.offset(), 0.0);
    }

    void losingItsActionsClosesAnOpenRow()
    {
        SlidableListItemState state;
        state.setActionCount(1);
        state.open();
        QTRY_VERIFY(!state.isAnimating());
        QCOMPARE(state.offset(), -74.0);
        // Dropping to zero actions closes at once: isOpen and offset read false and 0 straight
        // after the call, with no wait.
        state.setActionCount(0);
        QVERIFY(!state.isOpen());
        QCOMPARE(state.offset(), 0.0);
    }

    void dragStartStopsASnapWhereItIs()
    {
        SlidableListItemState state;
        pinClock(state);
        state.setActionCount(2);
        state.open();
        QVERIFY(state.isAnimating());
        QTRY_VERIFY(state.offset() < 0);
        // dragStart freezes the snap where it has got to, somewhere between 0 and -148.
        state.dragStart();
        QVERIFY(!state.isAnimating());
        const double heldAt = state.offset();
        QVERIFY(heldAt < 0 && heldAt > -148);
        // Three rounds of queued events pass without the offset moving, so the stopped snap does
        // not resume.
        QVERIFY(tarnu::test::waitForQueuedEvents(3));
        QCOMPARE(state.offset(), heldAt);
        // A drag may start from the middle and go on from there.
        state.dragUpdate(-10);
        // The delta is added to the held offset, not to 0 or -148.
        QCOMPARE(state.offset(), heldAt - 10);
    }

    void openFlagIsSetWhenTheSnapStarts()
    {
        SlidableListItemState state;
        state.setActionCount(2);
        state.open();
        QVERIFY(state.isOpen());
        QVERIFY(state.offset() > -148); // still travelling
        QTRY_COMPARE(state.offset(), -148.0);
        state.close();
        QVERIFY(!state.isOpen());
        QTRY_COMPARE(state.offset(), 0.0);
    }

    void snapTakesTwoHundredMilliseconds()
    {
        SlidableListItemState state;
        state.setActionCount(2);
        QElapsedTimer timer;
        timer.start();
        state.open();
        QTRY_VERIFY(!state.isAnimating());
        // The snap may finish up to 20 ms before animationMs and still pass.
        QVERIFY(timer.elapsed() >= SlidableListItemState::animationMs - 20);
    }

    void tapOnAnOpenRowOnlyCloses()
    {
        SlidableListItemState state;
        state.setActionCount(2);
        QVERIFY(!state.handleContentTap()); // closed: the content takes the tap
        QVERIFY(!state.handleActionTap());  // closed: the buttons take none
        state.open();
        QVERIFY(state.handleContentTap()); // open: the tap only closes
        QVERIFY(!state.isOpen());
    }

    void actionTapClosesFirst()
    {
        SlidableListItemState state;
        state.setActionCount(2);
        state.open();
        QTRY_VERIFY(!state.isAnimating());
        bool closedWhenRun = false;
        int runs = 0;
        // A true return lets the action run. By then the row is already closing: no longer open,
        // and animating.
        if (state.handleActionTap()) {
            closedWhenRun = !state.isOpen() && state.isAnimating();
            ++runs;
        }
        QCOMPARE(runs, 1);
        QVERIFY(closedWhenRun);
        // A second tap while it closes reaches no button.
        QVERIFY(!state.handleActionTap());
    }
};

QTEST_GUILESS_MAIN(TestSlidableListItemState)
#include "tst_slidable_list_item_state.moc"
