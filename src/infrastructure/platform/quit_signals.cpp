#include "infrastructure/platform/quit_signals.h"

#include "core/logging.h"

#include <QDebug>
#include <QSocketNotifier>

#include <array>
#include <atomic>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace tarnu {

namespace {

// [0] is written by the handler, [1] read by the event loop. Made by the first object and
// kept until the process exits: a handler running on another thread while an object ends
// never writes into a descriptor that was closed (or reused for another file).
std::array<int, 2> pipeEnds{-1, -1};
// Whether an object lives to hear the requests; the handler drops them otherwise.
std::atomic<bool> delivering{false};

extern "C" void onQuitSignal(int signalNumber)
{
    if (!delivering.load())
        return;
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // Non-blocking: when the pair is full, requests are already waiting to be read.
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[0], &byte, 1);
    errno = saved;
}

const char *signalName(int signalNumber)
{
    switch (signalNumber) {
    case SIGTERM:
        return "SIGTERM";
    case SIGINT:
        return "SIGINT";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "signal";
    }
}

// Reads what is waiting in the pair; the last request, or 0 when none was.
int takeRequests()
{
    unsigned char bytes[16];
    int last = 0;
    for (;;) {
        const ssize_t got = ::read(pipeEnds[1], bytes, sizeof bytes);
        if (got > 0) {
            last = bytes[got - 1];
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        return last;
    }
}

bool makePair()
{
    if (pipeEnds[0] >= 0)
        return true;
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) != 0) {
        qCWarning(lcPlatform).noquote() << QStringLiteral("[QuitSignals] no socket pair (%1): the signals end the "
                                                          "process as before")
                                               .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    pipeEnds = {ends[0], ends[1]};
    return true;
}

} // namespace

const QList<int> &QuitSignals::handledSignals()
{
    static const QList<int> numbers{SIGTERM, SIGINT, SIGHUP};
    return numbers;
}

QuitSignals::QuitSignals(QObject *parent)
    : QObject(parent)
{
    if (delivering.load()) {
        qCWarning(lcPlatform).noquote() << QStringLiteral("[QuitSignals] already handled by another object");
        return;
    }
    if (!makePair())
        return;
    // A request that slipped in while the previous object ended is not this one's.
    takeRequests();
    m_notifier = new QSocketNotifier(pipeEnds[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::readRequests);
    delivering.store(true);

    struct sigaction action
    {
    };
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    for (const int number : handledSignals())
        sigaddset(&action.sa_mask, number);
    // System calls the signal interrupts go on, so no other code sees EINTR for it.
    action.sa_flags = SA_RESTART;
    for (const int number : handledSignals())
        ::sigaction(number, &action, nullptr);
}

QuitSignals::~QuitSignals()
{
    if (!m_notifier)
        return;
    // The handlers stay: the app ends this object as it winds down after a quit, and a
    // signal repeated from then until the process exits (destructors, static
    // destruction) would otherwise end it by the signal, not by the quit underway.
    delivering.store(false);
    delete m_notifier;
    m_notifier = nullptr;
}

void QuitSignals::readRequests()
{
    const int last = takeRequests();
    if (last == 0)
        return;
    qCInfo(lcPlatform).noquote() << QStringLiteral("[QuitSignals] %1 received: quitting as when the window is closed")
                                        .arg(QLatin1String(signalName(last)));
    emit quitRequested(last);
}

} // namespace tarnu
