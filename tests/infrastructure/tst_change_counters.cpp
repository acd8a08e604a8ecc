/*
 * Tests the process-wide ChangeCounter objects reached through the event namespaces. Each notify
 * function raises its own counter by one and calls that counter's listeners in the order they were
 * added, before it returns. The tests check that counters are independent, that adding or removing
 * listeners during an announcement takes effect as described, that context listeners end with
 * their object, that a throwing listener is logged and skipped, and that there is a valueChanged
 * signal and a value property. Every test removes the listeners it added, because the counters
 * outlive each test.
 */
#include "infrastructure/scheduled/change_counters.h"

#include <QSignalSpy>
#include <QTest>

#include <stdexcept>

using namespace tarnu;

namespace {

using CounterFn = ChangeCounter &(*)();
using NotifyFn = void (*)();

// Pairs a counter's accessor with the function that raises it, so one data-driven test covers
// every counter.
struct CounterCase
{
    CounterFn counter;
    NotifyFn notify;
};

} // namespace

// Needed so CounterCase can be a QTest data column.
Q_DECLARE_METATYPE(CounterCase)

class TestChangeCounters : public QObject
{
    Q_OBJECT

private slots:
    void eachCounter_data()
    {
        QTest::addColumn<CounterCase>("counterCase");
        QTest::newRow("AccountingEvents.changes")
            << CounterCase{&AccountingEvents::changes, &AccountingEvents::notifyChanged};
        QTest::newRow("ScheduledAccountingEvents.ruleChanges")
            << CounterCase{&ScheduledAccountingEvents::ruleChanges, &ScheduledAccountingEvents::notifyRulesChanged};
        QTest::newRow("PlanReminderEvents.ruleChanges")
            << CounterCase{&PlanReminderEvents::ruleChanges, &PlanReminderEvents::notifyRulesChanged};
        QTest::newRow("PlanEvents.changes") << CounterCase{&PlanEvents::changes, &PlanEvents::notifyChanged};
        QTest::newRow("SavingsPlanEvents.changes")
            << CounterCase{&SavingsPlanEvents::changes, &SavingsPlanEvents::notifyChanged};
        QTest::newRow("NoteEvents.changes") << CounterCase{&NoteEvents::changes, &NoteEvents::notifyChanged};
    }

    // Every counter is one process-wide object that grows by one per change and tells
    // its listeners, in the order they were added, before the call returns.
    void eachCounter()
    {
        QFETCH(CounterCase, counterCase);
        ChangeCounter &counter = counterCase.counter();
        // The accessor returns the same object each time it is called.
        QCOMPARE(&counterCase.counter(), &counter);

        // Counters keep their values across tests, so the checks compare against the value read
        // here.
        const qint64 before = counter.value();
        QStringList calls;
        const auto first = counter.addListener([&] { calls << QStringLiteral("first"); });
        const auto second = counter.addListener([&] { calls << QStringLiteral("second"); });
        const auto third = counter.addListener([&] { calls << QStringLiteral("third"); });

        counterCase.notify();
        QCOMPARE(calls, (QStringList{"first", "second", "third"}));
        QCOMPARE(counter.value(), before + 1);

        // Two increments in a row call each listener twice.
        calls.clear();
        counterCase.notify();
        counterCase.notify();
        QCOMPARE(calls, (QStringList{"first", "second", "third", "first", "second", "third"}));
        QCOMPARE(counter.value(), before + 3);

        // A removed listener is not called any more.
        QVERIFY(ChangeCounter::removeListener(second));
        calls.clear();
        counterCase.notify();
        QCOMPARE(calls, (QStringList{"first", "third"}));

        QVERIFY(ChangeCounter::removeListener(first));
        QVERIFY(ChangeCounter::removeListener(third));
        calls.clear();
        counterCase.notify();
        QVERIFY(calls.isEmpty());
        // Five notifies in all (one, two, one, one) give before + 5.
        QCOMPARE(counter.value(), before + 5);
    }

    void countersAreIndependent()
    {
        int accounting = 0;
        int rules = 0;
        int notes = 0;
        const auto a = AccountingEvents::changes().addListener([&] { ++accounting; });
        const auto r = ScheduledAccountingEvents::ruleChanges().addListener([&] { ++rules; });
        const auto n = NoteEvents::changes().addListener([&] { ++notes; });

        AccountingEvents::notifyChanged();
        QCOMPARE(accounting, 1);
        QCOMPARE(rules, 0);
        QCOMPARE(notes, 0);
        // None of these three counters is listened to, so none of the three totals moves.
        PlanEvents::notifyChanged();
        SavingsPlanEvents::notifyChanged();
        PlanReminderEvents::notifyRulesChanged();
        QCOMPARE(accounting, 1);
        QCOMPARE(rules, 0);
        QCOMPARE(notes, 0);

        ChangeCounter::removeListener(a);
        ChangeCounter::removeListener(r);
        ChangeCounter::removeListener(n);
    }

    // A listener added after an increment is not called for it; one added by another
    // listener during an announcement hears only the next one.
    void listenerAddedLaterHearsOnlyLaterChanges()
    {
        ChangeCounter &counter = PlanEvents::changes();
        int late = 0;
        PlanEvents::notifyChanged();
        // Added after the first notify, so it is not called for it.
        const auto lateConnection = counter.addListener([&] { ++late; });
        QCOMPARE(late, 0);

        int nested = 0;
        QMetaObject::Connection nestedConnection;
        const auto adder = counter.addListener([&] {
            // Guarded so only one nested listener is ever added. During the announcement that adds
            // it, that listener is not called (nested stays 0); it hears the next one.
            if (!nestedConnection)
                nestedConnection = counter.addListener([&] { ++nested; });
        });
        PlanEvents::notifyChanged();
        QCOMPARE(late, 1);
        QCOMPARE(nested, 0);
        PlanEvents::notifyChanged();
        QCOMPARE(late, 2);
        QCOMPARE(nested, 1);

        ChangeCounter::removeListener(lateConnection);
        ChangeCounter::removeListener(adder);
        ChangeCounter::removeListener(nestedConnection);
    }

    // A listener that removes a later one during an announcement keeps it from being called.
    void listenerRemovedDuringAnnouncementIsSkipped()
    {
        ChangeCounter &counter = SavingsPlanEvents::changes();
        int laterCalls = 0;
        QMetaObject::Connection later;
        // The remover runs first, so it takes the later listener out before its turn comes.
        const auto remover = counter.addListener([&] { ChangeCounter::removeListener(later); });
        later = counter.addListener([&] { ++laterCalls; });
        SavingsPlanEvents::notifyChanged();
        QCOMPARE(laterCalls, 0);
        ChangeCounter::removeListener(remover);
    }

    // A screen that listens with itself as context stops hearing when it is destroyed.
    void contextListenerEndsWithItsObject()
    {
        int calls = 0;
        {
            QObject screen;
            // Never removed explicitly; destroying screen at the end of the block ends the
            // listener.
            NoteEvents::changes().addListener(&screen, [&] { ++calls; });
            NoteEvents::notifyChanged();
            QCOMPARE(calls, 1);
        }
        NoteEvents::notifyChanged();
        QCOMPARE(calls, 1);
    }

    // A listener that fails neither aborts the announcement nor the change.
    void failingListenerDoesNotStopTheOthers()
    {
        ChangeCounter &counter = PlanReminderEvents::ruleChanges();
        const qint64 before = counter.value();
        int after = 0;
        const auto failing = counter.addListener([] { throw std::runtime_error("listener broke"); });
        const auto next = counter.addListener([&] { ++after; });
        // The failure must show up as a warning with exactly this text, while the next listener
        // still runs and the counter still grows by one.
        QTest::ignoreMessage(QtWarningMsg, "[ChangeCounter] Listener failed: listener broke");
        PlanReminderEvents::notifyRulesChanged();
        QCOMPARE(after, 1);
        QCOMPARE(counter.value(), before + 1);
        ChangeCounter::removeListener(failing);
        ChangeCounter::removeListener(next);
    }

    void valueChangedSignalForBindings()
    {
        // The spy checks that valueChanged is emitted once per change.
        QSignalSpy spy(&ScheduledAccountingEvents::ruleChanges(), &ChangeCounter::valueChanged);
        ScheduledAccountingEvents::notifyRulesChanged();
        QCOMPARE(spy.count(), 1);
        // The value property read through the meta-object matches value().
        QCOMPARE(ScheduledAccountingEvents::ruleChanges().property("value").toLongLong(),
                 ScheduledAccountingEvents::ruleChanges().value());
    }
};

QTEST_GUILESS_MAIN(TestChangeCounters)
#include "tst_change_counters.moc"
