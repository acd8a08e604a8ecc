#pragma once

#include <QCoreApplication>
#include <QTest>
#include <QTimer>

#include <memory>

namespace tarnu::test {

// Waits until what is already queued on this thread's event loop has run: a marker
// posted behind it, then one behind the zero-time timers, must come round. Tests that
// check that nothing (more) happens look after the marker, never after a fixed time.
// `rounds` covers work that queues a follow-up of its own.
inline bool waitForQueuedEvents(int rounds = 1, int timeoutMs = 10000)
{
    for (int round = 0; round < rounds; ++round) {
        const auto posted = std::make_shared<bool>(false);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [posted] { *posted = true; }, Qt::QueuedConnection);
        if (!QTest::qWaitFor([&] { return *posted; }, timeoutMs))
            return false;
        const auto timed = std::make_shared<bool>(false);
        QTimer::singleShot(0, QCoreApplication::instance(), [timed] { *timed = true; });
        if (!QTest::qWaitFor([&] { return *timed; }, timeoutMs))
            return false;
    }
    return true;
}

} // namespace tarnu::test
