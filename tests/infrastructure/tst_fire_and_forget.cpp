/*
 * Checks fireAndForget's error reporting. A task that throws after its first suspension must log
 * "<label>: <message>" to StartupLog, and a task that completes must log nothing. init clears the
 * log, so each test reads only its own lines.
 */
#include "core/error_reporting.h"
#include "infrastructure/async/fire_and_forget.h"

#include <QCoroTimer>
#include <QTest>

#include <chrono>
#include <stdexcept>

using namespace std::chrono_literals;
using namespace tarnu;

namespace {

// Coroutine state lives in parameters: a capturing lambda would be gone after its first wait.
QCoro::Task<> failLater(bool *resumed)
{
    co_await QCoro::sleepFor(5ms);
    *resumed = true;
    throw std::runtime_error("disk full");
}

QCoro::Task<int> succeedLater(bool *done)
{
    co_await QCoro::sleepFor(1ms);
    *done = true;
    co_return 1;
}

} // namespace

class TestFireAndForget : public QObject
{
    Q_OBJECT

private slots:
    void init() { StartupLog::clear(); }

    void failureReachesTheErrorHook()
    {
        bool resumed = false;
        fireAndForget(failLater(&resumed), "reload");
        QVERIFY(StartupLog::isEmpty()); // nothing reported before the task resumes
        QTRY_VERIFY(resumed);
        QTRY_COMPARE(StartupLog::text(), QStringLiteral("reload: disk full\n"));
    }

    void successReportsNothing()
    {
        bool done = false;
        // Called without a label; a completed task must leave the log empty either way.
        fireAndForget(succeedLater(&done));
        QTRY_VERIFY(done);
        QVERIFY(StartupLog::isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestFireAndForget)
#include "tst_fire_and_forget.moc"
