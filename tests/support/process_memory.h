#pragma once

// The test process's resident memory, read from /proc, for tests that bound what a
// hostile peer can make us hold.

#include <QByteArray>
#include <QFile>

namespace tarnu::test {

// A figure of /proc/self/status in bytes ("VmRSS", "VmHWM"); -1 when unreadable.
inline qint64 memoryFigure(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// Starts the peak resident memory (VmHWM) afresh from the current figure; false where
// the kernel doesn't allow it.
inline bool resetPeakMemory()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

// AddressSanitizer's allocator keeps what is freed (its quarantine and size-class caches)
// and adds its shadow: the resident figure then tells nothing of what the code holds.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool residentMemoryIsMeaningful = false;
#else
constexpr bool residentMemoryIsMeaningful = true;
#endif

// How far the resident memory rises above its current figure while `work` runs; -1, with
// the work done all the same, where that can't be measured.
template<typename Work> qint64 peakGrowthDuring(Work &&work)
{
    if (!residentMemoryIsMeaningful || !resetPeakMemory()) {
        work();
        return -1;
    }
    const qint64 before = memoryFigure("VmRSS");
    work();
    return memoryFigure("VmHWM") - before;
}

} // namespace tarnu::test
