#pragma once

#include <QList>
#include <QObject>

class QSocketNotifier;

namespace tarnu {

// SIGTERM (log-out, shutdown), SIGINT and SIGHUP as a request to quit, delivered on the
// event loop instead of ending the process at once: the handler only writes the signal's
// number into a socket pair, which is all a handler may safely do; the loop reads it and
// emits quitRequested. One object at a time. Its end leaves the signals caught and
// dropped until the process exits: the app ends it while winding down after a quit, when
// a repeated signal must not end the process another way than the quit underway.
class QuitSignals : public QObject
{
    Q_OBJECT

public:
    static const QList<int> &handledSignals();

    explicit QuitSignals(QObject *parent = nullptr);
    ~QuitSignals() override;
    QuitSignals(const QuitSignals &) = delete;
    QuitSignals &operator=(const QuitSignals &) = delete;

    // Whether the handlers are in place (false when the socket pair could not be made).
    bool isActive() const { return m_notifier != nullptr; }

signals:
    void quitRequested(int signalNumber);

private:
    void readRequests();

    QSocketNotifier *m_notifier = nullptr;
};

} // namespace tarnu
