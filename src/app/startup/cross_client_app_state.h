#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>

namespace tarnu {

class AppInitializer;

// The root's start-up state: launching, ready, or failed after the third failed attempt
// in a row. A failed attempt is tried again after a pause; the error page's retry starts
// a fresh series.
class CrossClientAppState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool ready READ ready NOTIFY stateChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY stateChanged)
    Q_PROPERTY(QString errorDetail READ errorDetail NOTIFY stateChanged)

public:
    static constexpr int maxAttempts = 3;
    static constexpr std::chrono::milliseconds defaultRetryDelay{1000};

    explicit CrossClientAppState(AppInitializer *initializer, std::chrono::milliseconds retryDelay = defaultRetryDelay,
                                 QObject *parent = nullptr);

    // Starts the first attempt (without waiting for it).
    void start();

    bool ready() const { return m_ready; }
    bool failed() const { return !m_error.isEmpty(); }
    // The start-up log when there is one, else the error's text.
    QString errorDetail() const;
    int attempts() const { return m_attempts; }

    Q_INVOKABLE void retry();

Q_SIGNALS:
    void stateChanged();

private:
    QCoro::Task<> initAll();

    AppInitializer *m_initializer;
    std::chrono::milliseconds m_retryDelay;
    bool m_ready = false;
    QString m_error;
    int m_attempts = 0;
};

} // namespace tarnu
