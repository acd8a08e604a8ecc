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

// [0] is written by the handler, [1] read by the event loop. -1 while no object lives.
std::array<int, 2> pipeEnds{-1, -1};
std::atomic<int> writeEnd{-1};

extern "C" void onQuitSignal(int signalNumber)
{
    const int saved = errno;
    const int end = writeEnd.load(std::memory_order_relaxed);
    if (end >= 0) {
        const unsigned char byte = static_cast<unsigned char>(signalNumber);
        // Non-blocking: when the pair is full, requests are already waiting to be read.
        [[maybe_unused]] const ssize_t written = ::write(end, &byte, 1);
    }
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

} // namespace

struct QuitSignals::Previous
{
    QList<std::pair<int, struct sigaction>> actions;
};

const QList<int> &QuitSignals::handledSignals()
{
    static const QList<int> numbers{SIGTERM, SIGINT, SIGHUP};
    return numbers;
}

QuitSignals::QuitSignals(QObject *parent)
    : QObject(parent)
    , m_previous(std::make_unique<Previous>())
{
    if (writeEnd.load() >= 0) {
        qCWarning(lcPlatform).noquote() << QStringLiteral("[QuitSignals] already handled by another object");
        return;
    }
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) != 0) {
        qCWarning(lcPlatform).noquote() << QStringLiteral("[QuitSignals] no socket pair (%1): the signals end the "
                                                          "process as before")
                                               .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    pipeEnds = {ends[0], ends[1]};
    writeEnd.store(ends[0]);
    m_notifier = new QSocketNotifier(ends[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::readRequests);

    struct sigaction action
    {
    };
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    for (const int number : handledSignals())
        sigaddset(&action.sa_mask, number);
    // System calls the signal interrupts go on, so no other code sees EINTR for it.
    action.sa_flags = SA_RESTART;
    for (const int number : handledSignals()) {
        struct sigaction previous
        {
        };
        if (::sigaction(number, &action, &previous) == 0)
            m_previous->actions.append({number, previous});
    }
}

QuitSignals::~QuitSignals()
{
    if (!m_notifier)
        return;
    // The handlers go first: none may write into a closed descriptor.
    for (const auto &[number, previous] : std::as_const(m_previous->actions))
        ::sigaction(number, &previous, nullptr);
    writeEnd.store(-1);
    delete m_notifier;
    m_notifier = nullptr;
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    pipeEnds = {-1, -1};
}

void QuitSignals::readRequests()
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
        break;
    }
    if (last == 0)
        return;
    qCInfo(lcPlatform).noquote() << QStringLiteral("[QuitSignals] %1 received: quitting as when the window is closed")
                                        .arg(QLatin1String(signalName(last)));
    emit quitRequested(last);
}

} // namespace tarnu
