#pragma once

#include "database/database_helper.h"

#include <QCoroTask>
#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <coroutine>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace tarnu {

// The workers that run screen loads. Each of its threads reads through a read-only
// connection of its own (see DatabaseHelper), so there are never more read
// connections than threads here.
QThreadPool &readThreadPool();

namespace detail {

// What a read produced, carried back as a value so the exception reaches the caller
// unchanged (a QFuture would wrap anything that isn't a QException).
template<typename T> struct ReadOutcome
{
    std::optional<T> value;
    std::exception_ptr error;
};
template<> struct ReadOutcome<void>
{
    std::exception_ptr error;
};

} // namespace detail

namespace detail {

// Waits for a worker's future and always resumes from the event loop, never inside the
// call that started the work: a read that ends at once (a quick failure) must not
// apply before its caller has returned.
template<typename T> class FutureResume
{
public:
    explicit FutureResume(QFuture<T> future)
        : m_future(std::move(future))
    {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> awaiting)
    {
        auto *watcher = new QFutureWatcher<T>();
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, awaiting] {
            watcher->deleteLater();
            awaiting.resume();
        });
        watcher->setFuture(m_future);
    }
    T await_resume() { return m_future.result(); }

private:
    QFuture<T> m_future;
};

// Runs fn on a worker inside a database scope of the thread and resumes the awaiting
// coroutine on its own thread with fn's result, or rethrows what fn threw.
template<typename Scope, typename F> QCoro::Task<std::invoke_result_t<F>> onWorker(F fn)
{
    using T = std::invoke_result_t<F>;
    using Outcome = detail::ReadOutcome<T>;
    auto future = QtConcurrent::run(&readThreadPool(), [fn = std::move(fn)]() mutable -> Outcome {
        Outcome outcome;
        try {
            const Scope scope;
            if constexpr (std::is_void_v<T>)
                fn();
            else
                outcome.value.emplace(fn());
        } catch (...) {
            outcome.error = std::current_exception();
        }
        return outcome;
    });
    Outcome outcome = co_await FutureResume<Outcome>(std::move(future));
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    if constexpr (!std::is_void_v<T>)
        co_return std::move(*outcome.value);
}

} // namespace detail

// Runs fn on a read worker. Inside fn, DatabaseHelper::database() answers the worker's
// read-only connection: data-access objects work unchanged, a service is constructed
// inside fn (its caches are per thread), and anything from the UI thread (clock, texts,
// theme) comes in as a captured value. After the co_await the caller checks that it
// still lives and that its load is still the newest (LoadSequence).
//
// Inside a coroutine, a lambda that captures anything with a destructor (texts, lists)
// goes in a named local, passed with std::move: g++ 12 destroys a temporary written
// inside a co_await expression twice.
template<typename F> QCoro::Task<std::invoke_result_t<F>> onReadThread(F fn)
{
    return detail::onWorker<DatabaseHelper::ReadScope>(std::move(fn));
}

// The same with write access (DatabaseHelper::WriteScope): for the one write planned off
// the UI thread, a snapshot import behind a modal screen. The change counters are for the
// caller to raise, on the UI thread, once this returns.
template<typename F> QCoro::Task<std::invoke_result_t<F>> onWriteThread(F fn)
{
    return detail::onWorker<DatabaseHelper::WriteScope>(std::move(fn));
}

// Loads that overlap (a refresh while the previous one runs) all finish; only the one
// started last may apply its result.
class LoadSequence
{
public:
    quint64 start() { return ++m_newest; }
    bool isNewest(quint64 ticket) const { return ticket == m_newest; }
    // Makes every running load stale (the screen leaves, or a write replaces the rows).
    void invalidate() { ++m_newest; }

private:
    quint64 m_newest = 0;
};

} // namespace tarnu
