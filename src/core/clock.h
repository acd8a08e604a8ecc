#pragma once

#include <QtGlobal>

#include <functional>

namespace tarnu {

// The one source of "now" for everything that writes or compares times.
// Tests pin it; production reads the system clock.
class Clock
{
public:
    using NowFn = std::function<qint64()>;

    // Milliseconds since the epoch.
    static qint64 nowMs();

    // Replaces the clock; an empty function restores the system clock.
    static void setNowFunction(NowFn fn);
};

// Restores the system clock when it leaves scope (tests).
class ScopedClock
{
public:
    explicit ScopedClock(Clock::NowFn fn) { Clock::setNowFunction(std::move(fn)); }
    explicit ScopedClock(qint64 fixedMs)
        : ScopedClock([fixedMs] { return fixedMs; })
    {}
    ~ScopedClock() { Clock::setNowFunction({}); }
    ScopedClock(const ScopedClock &) = delete;
    ScopedClock &operator=(const ScopedClock &) = delete;
};

} // namespace tarnu
