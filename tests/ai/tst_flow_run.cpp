/*
 * Checks FlowRun's delivery contract. Events pushed before or after listen() arrive later, from
 * the event loop, in push order. A single terminal event ends the run, and anything pushed after
 * it is dropped. A queued event is still delivered after the last shared_ptr to the run is gone.
 * stopListening() and endSilently() deliver nothing further. Each test builds its own runs, so no
 * state is shared between them.
 */
#include "ai/agent/flow_run.h"
#include "support/event_loop_marker.h"

#include <QSignalSpy>
#include <QTest>

using namespace tarnu;

class TestFlowRun : public QObject
{
    Q_OBJECT

private slots:
    void eventsKeepTheirOrderAndEndOnce()
    {
        auto run = std::make_shared<FlowRun>();
        run->pushChunk(QStringLiteral("a"));
        run->pushChunk(QStringLiteral("b"));
        run->finish({LlmMessage::model(QStringLiteral("ab"))});
        // Nothing after the terminal event is delivered.
        run->fail(QStringLiteral("late"));
        run->pushChunk(QStringLiteral("late"));
        QVERIFY(run->isEnded());

        QList<FlowRunEvent> events;
        QSignalSpy ended(run.get(), &FlowRun::ended);
        run->listen([&](const FlowRunEvent &event) { events.append(event); });
        QVERIFY(events.isEmpty()); // never inside listen()
        // QTRY_COMPARE spins the event loop until the two chunks and the Finished event arrive;
        // the late fail and chunk are not among them.
        QTRY_COMPARE(events.size(), 3);
        QCOMPARE(events.at(0).text, QStringLiteral("a"));
        QCOMPARE(events.at(1).text, QStringLiteral("b"));
        QCOMPARE(int(events.at(2).kind), int(FlowRunEvent::Kind::Finished));
        QCOMPARE(ended.size(), 1);
        // After more queued rounds have run, the count must still be 3, so no second terminal
        // event or late chunk was merely delayed.
        QVERIFY(tarnu::test::waitForQueuedEvents(3));
        QCOMPARE(events.size(), 3);
    }

    void aRunNobodyHoldsStillDelivers()
    {
        QList<FlowRunEvent> events;
        {
            auto run = std::make_shared<FlowRun>();
            run->listen([&](const FlowRunEvent &event) { events.append(event); });
            // The run leaves scope right after this call, yet the test expects the queued
            // interrupt to reach the listener.
            run->interrupt({QStringLiteral("q"), QStringLiteral("note"), {}});
        }
        QTRY_COMPARE(events.size(), 1);
        QCOMPARE(events.first().interrupt.message, QStringLiteral("q"));
    }

    void stoppingDropsWhatIsQueued()
    {
        auto run = std::make_shared<FlowRun>();
        QList<FlowRunEvent> events;
        run->listen([&](const FlowRunEvent &event) { events.append(event); });
        run->pushChunk(QStringLiteral("a"));
        // Both the chunk already queued and the finish pushed afterwards must be dropped.
        run->stopListening();
        run->finish({});
        QVERIFY(tarnu::test::waitForQueuedEvents(3));
        QVERIFY(events.isEmpty());

        auto silent = std::make_shared<FlowRun>();
        QSignalSpy ended(silent.get(), &FlowRun::ended);
        // endSilently() ends a run that has no listener and still emits ended exactly once.
        silent->endSilently();
        QVERIFY(silent->isEnded());
        QCOMPARE(ended.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestFlowRun)
#include "tst_flow_run.moc"
