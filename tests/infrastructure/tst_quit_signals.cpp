#include "infrastructure/platform/quit_signals.h"

#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <csignal>

using namespace tarnu;

namespace {

std::atomic<int> earlierHandlerCalls{0};

extern "C" void earlierHandler(int)
{
    earlierHandlerCalls.fetch_add(1);
}

// Puts a handler of the test's own in place of the signal's handling for one scope, and
// the handling from before back at its end.
class EarlierHandling
{
public:
    explicit EarlierHandling(int signalNumber)
        : m_signal(signalNumber)
    {
        struct sigaction action
        {
        };
        action.sa_handler = earlierHandler;
        sigemptyset(&action.sa_mask);
        m_installed = ::sigaction(m_signal, &action, &m_before) == 0;
        earlierHandlerCalls.store(0);
    }
    ~EarlierHandling()
    {
        if (m_installed)
            ::sigaction(m_signal, &m_before, nullptr);
    }
    EarlierHandling(const EarlierHandling &) = delete;
    EarlierHandling &operator=(const EarlierHandling &) = delete;

    bool installed() const { return m_installed; }

private:
    int m_signal;
    bool m_installed = false;
    struct sigaction m_before
    {
    };
};

void addSignalRows()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
}

} // namespace

class TestQuitSignals : public QObject
{
    Q_OBJECT

private slots:
    // While the object lives, a signal is a request on the event loop, each time it comes.
    void everySignalIsARequest_data() { addSignalRows(); }
    void everySignalIsARequest()
    {
        QFETCH(int, signalNumber);
        EarlierHandling earlier(signalNumber);
        QVERIFY(earlier.installed());
        QuitSignals quitSignals;
        QVERIFY(quitSignals.isActive());
        QSignalSpy requests(&quitSignals, &QuitSignals::quitRequested);
        QCOMPARE(::raise(signalNumber), 0);
        QTRY_COMPARE(requests.count(), 1);
        QCOMPARE(requests.first().first().toInt(), signalNumber);
        QCOMPARE(::raise(signalNumber), 0);
        QTRY_COMPARE(requests.count(), 2);
        QCOMPARE(earlierHandlerCalls.load(), 0);
    }

    // The app ends its object while it winds down (its objects and statics being destroyed
    // after the quit): a signal repeated then is dropped. It neither ends the process nor
    // runs the handling from before, and a later object hears nothing of it.
    void signalAfterTheEndIsDropped_data() { addSignalRows(); }
    void signalAfterTheEndIsDropped()
    {
        QFETCH(int, signalNumber);
        EarlierHandling earlier(signalNumber);
        QVERIFY(earlier.installed());
        {
            QuitSignals quitSignals;
            QVERIFY(quitSignals.isActive());
        }
        QCOMPARE(::raise(signalNumber), 0);
        QCOMPARE(earlierHandlerCalls.load(), 0);

        QuitSignals next;
        QVERIFY(next.isActive());
        QSignalSpy requests(&next, &QuitSignals::quitRequested);
        QCOMPARE(::raise(signalNumber), 0);
        QTRY_COMPARE(requests.count(), 1);
        QCOMPARE(requests.first().first().toInt(), signalNumber);
        QCoreApplication::processEvents();
        QCOMPARE(requests.count(), 1);
    }

    // One object at a time: a second one while the first lives stays inactive, and the
    // first keeps the requests.
    void secondObjectStaysInactive()
    {
        QuitSignals first;
        QVERIFY(first.isActive());
        QuitSignals second;
        QVERIFY(!second.isActive());
        QSignalSpy requests(&first, &QuitSignals::quitRequested);
        QCOMPARE(::raise(SIGTERM), 0);
        QTRY_COMPARE(requests.count(), 1);
    }
};

QTEST_GUILESS_MAIN(TestQuitSignals)
#include "tst_quit_signals.moc"
