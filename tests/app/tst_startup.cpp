#include "app/startup/app_initializer.h"
#include "app/startup/cross_client_app_state.h"
#include "core/error_reporting.h"
#include "support/event_loop_marker.h"

#include <QCoroTimer>
#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <stdexcept>

using namespace std::chrono_literals;
using namespace tarnu;

namespace {

AppInitializer::Task succeeding(int *calls = nullptr)
{
    return [calls]() -> QCoro::Task<> {
        co_await QCoro::sleepFor(1ms);
        if (calls)
            ++*calls;
    };
}

AppInitializer::Task failing(const char *message, int *calls = nullptr)
{
    return [message, calls]() -> QCoro::Task<> {
        if (calls)
            ++*calls;
        co_await QCoro::sleepFor(1ms);
        throw std::runtime_error(message);
    };
}

// Outlasts every time limit the tests use; the tests wait for it (`ended`) before they
// end.
constexpr auto neverMs = 300ms;
AppInitializer::Task never(bool *ended)
{
    return [ended]() -> QCoro::Task<> {
        co_await QCoro::sleepFor(neverMs);
        *ended = true;
    };
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void init() { StartupLog::clear(); }

    void allTasksSucceed()
    {
        int a = 0, b = 0;
        bool after = false;
        AppInitializer initializer({succeeding(&a), succeeding(&b)});
        initializer.setAfterTasks([&] { after = true; });
        CrossClientAppState state(&initializer, 5ms);
        state.start();
        QTRY_VERIFY(state.ready());
        QCOMPARE(a, 1);
        QCOMPARE(b, 1);
        QVERIFY(after);
        QVERIFY(!state.failed());
    }

    void timeLimitLetsStartUpGoOn()
    {
        // A task that never ends lets start-up finish at the limit, as if the wait had
        // succeeded: even a failure within the limit no longer counts then.
        bool neverEnded = false;
        AppInitializer initializer({succeeding(), never(&neverEnded), failing("early")}, 30ms);
        CrossClientAppState state(&initializer, 5ms);
        QTest::ignoreMessage(QtDebugMsg, "[AppInitializer] 初始化超时（30s），部分服务可能未就绪");
        state.start();
        QTRY_VERIFY(state.ready());
        QVERIFY(!state.failed());
        QVERIFY(StartupLog::isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(neverEnded, 10000); // the unfinished task ends on its own
    }

    void threeFailuresShowTheErrorPage()
    {
        int calls = 0;
        StartupLog::append(QStringLiteral("hooked earlier\n"));
        AppInitializer initializer({succeeding(), failing("no database", &calls)});
        CrossClientAppState state(&initializer, 20ms);
        state.start();
        QTRY_VERIFY(state.failed());
        QCOMPARE(calls, 3);
        QVERIFY(!state.ready());
        QCOMPARE(StartupLog::text(),
                 QStringLiteral("hooked earlier\n[1] no database\n[2] no database\n[3] no database\n"));
        QCOMPARE(state.errorDetail(), StartupLog::text());

        // Retry starts a fresh series with an empty log and attempt numbers from 1.
        state.retry();
        QVERIFY(!state.failed());
        QTRY_VERIFY(state.failed());
        QCOMPARE(calls, 6);
        QCOMPARE(StartupLog::text(), QStringLiteral("[1] no database\n[2] no database\n[3] no database\n"));
    }

    void failureThenSuccessShowsTheApp()
    {
        int calls = 0;
        AppInitializer::Task flaky = [&calls]() -> QCoro::Task<> {
            co_await QCoro::sleepFor(1ms);
            if (++calls == 1)
                throw std::runtime_error("first try");
        };
        AppInitializer initializer({flaky});
        CrossClientAppState state(&initializer, 5ms);
        state.start();
        QTRY_VERIFY(state.ready());
        QVERIFY(!state.failed());
        QCOMPARE(StartupLog::text(), QStringLiteral("[1] first try\n"));
    }

    void disposedStateStartsNoFurtherAttempt()
    {
        int calls = 0;
        AppInitializer initializer({failing("x", &calls)});
        auto *state = new CrossClientAppState(&initializer, 30ms);
        state->start();
        QTRY_COMPARE(calls, 1);
        QVERIFY(test::waitForQueuedEvents(3));
        delete state; // while waiting between attempts
        // A marker: a state started now with the same pause has tried again once that
        // pause is over, so the deleted one would have by then.
        int markerCalls = 0;
        AppInitializer markerInitializer({failing("marker", &markerCalls)});
        CrossClientAppState marker(&markerInitializer, 30ms);
        marker.start();
        QTRY_VERIFY(markerCalls >= 2);
        QCOMPARE(calls, 1);
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
