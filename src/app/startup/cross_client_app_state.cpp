/*
 * Runs start-up through the AppInitializer and retries it after m_retryDelay up to maxAttempts
 * times, logging each failure to StartupLog. stateChanged fires on success, on the final failure
 * and when retry resets; errorDetail prefers the accumulated log over the last error.
 */
#include "app/startup/cross_client_app_state.h"

#include "app/startup/app_initializer.h"
#include "core/error_reporting.h"
#include "core/logging.h"
#include "infrastructure/async/fire_and_forget.h"

#include <QCoroTimer>
#include <QDebug>
#include <QPointer>

namespace tarnu {

CrossClientAppState::CrossClientAppState(AppInitializer *initializer, std::chrono::milliseconds retryDelay,
                                         QObject *parent)
    : QObject(parent)
    , m_initializer(initializer)
    , m_retryDelay(retryDelay)
{}

void CrossClientAppState::start()
{
    fireAndForget(initAll(), "start-up");
}

QString CrossClientAppState::errorDetail() const
{
    const QString log = StartupLog::text();
    return log.isEmpty() ? m_error : log;
}

QCoro::Task<> CrossClientAppState::initAll()
{
    QPointer<CrossClientAppState> self(this);
    QString error;
    try {
        co_await m_initializer->initAll();
    } catch (...) {
        error = errorText(std::current_exception());
    }
    // The object may have been destroyed during start-up, and then no member is touched.
    if (!self)
        co_return;

    if (error.isEmpty()) {
        m_ready = true;
        emit stateChanged();
        co_return;
    }

    // Attempts below maxAttempts wait and start a fresh pass; the last one stores the error and
    // notifies.
    const int attempt = ++m_attempts;
    qCWarning(lcApp).noquote()
        << QStringLiteral("Startup initialization failed (attempt %1/%2): %3").arg(attempt).arg(maxAttempts).arg(error);
    StartupLog::append(QStringLiteral("[%1] %2\n").arg(attempt).arg(error));

    if (attempt < maxAttempts) {
        co_await QCoro::sleepFor(m_retryDelay);
        // Checked again because the object may be destroyed during the sleep.
        if (self)
            fireAndForget(self->initAll(), "start-up");
        co_return;
    }
    m_error = error;
    emit stateChanged();
}

void CrossClientAppState::retry()
{
    // A manual retry gets the full number of attempts and a fresh log.
    m_attempts = 0;
    StartupLog::clear();
    m_error.clear();
    m_ready = false;
    emit stateChanged();
    fireAndForget(initAll(), "start-up");
}

} // namespace tarnu
