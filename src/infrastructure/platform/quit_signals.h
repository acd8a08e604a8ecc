#pragma once

#include <QList>
#include <QObject>

#include <memory>

class QSocketNotifier;

namespace tarnu {

// SIGTERM (log-out, shutdown), SIGINT and SIGHUP as a request to quit, delivered on the
// event loop instead of ending the process at once: the handler only writes the signal's
// number into a socket pair, which is all a handler may safely do; the loop reads it and
// emits quitRequested. One object at a time; its end puts the previous handling back.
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
    struct Previous;
    std::unique_ptr<Previous> m_previous;
};

} // namespace tarnu
