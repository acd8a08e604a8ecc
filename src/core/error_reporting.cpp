/*
 * Keeps the start-up log as one mutex-guarded string shared by the whole process and feeds it from
 * the two error hooks, which also print each error. errorText turns caught exceptions into text
 * for these hooks.
 */
#include "core/error_reporting.h"

#include <QDebug>
#include <QMutex>

namespace tarnu {

namespace {
struct LogState
{
    QMutex mutex;
    QString text;
};

LogState &state()
{
    // Created on first call, so the log is usable from whichever hook fires first, regardless of
    // static initialisation order.
    static LogState instance;
    return instance;
}
} // namespace

QString StartupLog::text()
{
    QMutexLocker lock(&state().mutex);
    return state().text;
}

bool StartupLog::isEmpty()
{
    QMutexLocker lock(&state().mutex);
    return state().text.isEmpty();
}

void StartupLog::append(const QString &line)
{
    QMutexLocker lock(&state().mutex);
    // Lines are appended as given; each hook adds its own newline.
    state().text += line;
}

void StartupLog::clear()
{
    QMutexLocker lock(&state().mutex);
    state().text.clear();
}

void reportUnhandledError(const QString &error, const QString &trace)
{
    qDebug().noquote() << QStringLiteral("Unhandled error: %1\n%2").arg(error, trace);
    // Only the error text goes into the log; the trace is printed but not kept.
    StartupLog::append(error + QLatin1Char('\n'));
}

QString errorText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

QString errorText(const std::exception_ptr &failure)
{
    try {
        // Rethrowing is how the stored exception is inspected: std::exception types give what(),
        // anything else the fixed text.
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        return errorText(error);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

void reportToolkitError(const QString &error)
{
    qWarning().noquote() << error;
    StartupLog::append(error + QLatin1Char('\n'));
}

} // namespace tarnu
