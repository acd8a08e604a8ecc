/*
 * Checks PullToRefreshState as a state machine. pull() sets a distance, and armed() and progress()
 * are read from it against the threshold. release() reports whether a refresh began. A begun
 * refresh emits refreshRequested once and keeps refreshing() true until finish(); until then
 * neither a new pull nor trigger() starts another.
 */
#include "ui/controls/pull_to_refresh_state.h"

#include <QSignalSpy>
#include <QTest>

#include <limits>

using namespace tarnu;

// The pull-to-refresh gesture: armed at the threshold, one refresh per release, none
// while one is going on.
class TestPullToRefreshState : public QObject
{
    Q_OBJECT

private slots:
    // The rows pin the default threshold between 71.9 (not armed) and 72 (armed), so reaching it
    // exactly counts; an upward push and NaN never arm.
    void releaseRefreshesOnlyPastTheThreshold_data()
    {
        QTest::addColumn<double>("pulled");
        QTest::addColumn<bool>("refreshes");
        QTest::newRow("short") << 40.0 << false;
        QTest::newRow("just-short") << 71.9 << false;
        QTest::newRow("at-threshold") << 72.0 << true;
        QTest::newRow("far") << 300.0 << true;
        QTest::newRow("pushed-up") << -30.0 << false;
        QTest::newRow("not-a-number") << std::numeric_limits<double>::quiet_NaN() << false;
    }
    void releaseRefreshesOnlyPastTheThreshold()
    {
        QFETCH(double, pulled);
        QFETCH(bool, refreshes);
        PullToRefreshState pull;
        QSignalSpy requested(&pull, &PullToRefreshState::refreshRequested);
        pull.pull(pulled);
        QCOMPARE(pull.armed(), refreshes);
        // One flag from the table drives the return value, the signal count and refreshing(). A
        // release drops the pull back to zero in every row, refresh or not.
        QCOMPARE(pull.release(), refreshes);
        QCOMPARE(requested.size(), refreshes ? 1 : 0);
        QCOMPARE(pull.refreshing(), refreshes);
        QCOMPARE(pull.pullDistance(), 0.0);
    }

    void progressRisesToOne()
    {
        PullToRefreshState pull;
        pull.setThreshold(100);
        pull.pull(25);
        // progress is the pull over the threshold, 25 / 100 = 0.25; 250 / 100 would be 2.5 and is
        // capped at 1.
        QCOMPARE(pull.progress(), 0.25);
        pull.pull(250);
        QCOMPARE(pull.progress(), 1.0);
    }

    void noSecondRefreshWhileOneIsGoingOn()
    {
        PullToRefreshState pull;
        QSignalSpy requested(&pull, &PullToRefreshState::refreshRequested);
        pull.pull(100);
        QVERIFY(pull.release());
        // During the refresh a full pull no longer arms, and release() and trigger() both refuse,
        // so refreshRequested stays at one.
        pull.pull(100);
        QVERIFY(!pull.armed());
        QVERIFY(!pull.release());
        QVERIFY(!pull.trigger());
        QCOMPARE(requested.size(), 1);
        pull.finish();
        QVERIFY(!pull.refreshing());
        QVERIFY(pull.trigger());
        QCOMPARE(requested.size(), 2);
    }

    void thresholdStaysUsable()
    {
        PullToRefreshState pull;
        // Neither zero nor infinity is kept as a threshold; both read back as 1.
        pull.setThreshold(0);
        QCOMPARE(pull.threshold(), 1.0);
        pull.setThreshold(std::numeric_limits<double>::infinity());
        QCOMPARE(pull.threshold(), 1.0);
    }
};

QTEST_GUILESS_MAIN(TestPullToRefreshState)
#include "tst_pull_to_refresh_state.moc"
