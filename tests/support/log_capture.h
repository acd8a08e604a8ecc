/*
 * Records every Qt log message while an instance lives and passes it on to the handler that was
 * installed before. A single static pointer routes messages to the current capture. A mutex guards
 * the lines because messages may arrive from any thread.
 */
#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace tarnu::test {

// Collects every log line while it lives (and still prints them).
class LogCapture
{
public:
    LogCapture()
    {
        // The pointer is set before the handler is installed, so no message arrives while it is
        // still unset.
        current() = this;
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        current() = nullptr;
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList lines() const
    {
        QMutexLocker lock(&m_mutex);
        // A copy is returned so callers, such as contains(), can walk it without holding the lock.
        return m_lines;
    }
    bool contains(const QString &text) const
    {
        for (const auto &line : lines()) {
            if (line.contains(text))
                return true;
        }
        return false;
    }
    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_lines.clear();
    }

private:
    static LogCapture *&current()
    {
        static LogCapture *capture = nullptr;
        return capture;
    }
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (LogCapture *capture = current()) {
            {
                QMutexLocker lock(&capture->m_mutex);
                // The lock is released before forwarding, so the previous handler runs outside the
                // lock.
                capture->m_lines.append(message);
            }
            if (capture->m_previous)
                capture->m_previous(type, context, message);
        }
    }

    mutable QMutex m_mutex;
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
};

} // namespace tarnu::test
