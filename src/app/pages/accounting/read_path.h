#pragma once

// Until the shared read workers land, loads run in place with the same interface.
#if __has_include("infrastructure/async/read_thread.h")
#include "infrastructure/async/read_thread.h"
#else
#include <QCoroTask>

#include <type_traits>

namespace tarnu {
template<typename F> QCoro::Task<std::invoke_result_t<F>> onReadThread(F fn)
{
    co_return fn();
}
class LoadSequence
{
public:
    quint64 start() { return ++m_newest; }
    bool isNewest(quint64 ticket) const { return ticket == m_newest; }
    void invalidate() { ++m_newest; }

private:
    quint64 m_newest = 0;
};
} // namespace tarnu
#endif
