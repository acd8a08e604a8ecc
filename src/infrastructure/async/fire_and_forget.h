#pragma once

#include "core/error_reporting.h"

#include <QCoroTask>

#include <exception>
#include <utility>

namespace tarnu {

// Starts a coroutine nobody awaits. A task that is never awaited would drop its
// exception silently; this one reports it to the unhandled-error hook instead.
template<typename T> void fireAndForget(QCoro::Task<T> task, const char *what = "background task")
{
    [](QCoro::Task<T> inner, const char *label) -> QCoro::Task<> {
        try {
            co_await std::move(inner);
        } catch (...) {
            reportUnhandledError(
                QStringLiteral("%1: %2").arg(QLatin1String(label), errorText(std::current_exception())));
        }
    }(std::move(task), what);
}

} // namespace tarnu
