/*
 * Keeps one replaceable time source in a function-local static and answers nowMs from it, falling
 * back to the system clock while it is empty.
 */
#include "core/clock.h"

#include <QDateTime>

namespace tarnu {

namespace {
Clock::NowFn &nowFunction()
{
    static Clock::NowFn fn;
    return fn;
}
} // namespace

qint64 Clock::nowMs()
{
    const auto &fn = nowFunction();
    return fn ? fn() : QDateTime::currentMSecsSinceEpoch();
}

void Clock::setNowFunction(NowFn fn)
{
    nowFunction() = std::move(fn);
}

} // namespace tarnu
