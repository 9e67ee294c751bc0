/*
 * Turns signals into an event-loop callback through a self-pipe. The handler only writes one byte
 * into a process-wide, non-blocking pipe, made by the first instance. A read notifier on the pipe
 * wakes the event loop, which drains the pipe and emits received(). The handlers in place before
 * are saved at construction and put back by the destructor.
 */
#include "platform/TerminationSignal.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>

namespace {
int s_pipe[2] = {-1, -1};
constexpr int HandledSignals[] = {SIGTERM, SIGHUP};
struct sigaction s_previous[std::size(HandledSignals)];

void writeToPipe(int)
{
    // The handler can interrupt code that is about to read errno, so errno is restored. A failed
    // write on a full pipe does no harm, because the unread bytes already wake the notifier.
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(s_pipe[1], &byte, 1);
    errno = savedErrno;
}
} // namespace

TerminationSignal::TerminationSignal(QObject *parent) : QObject(parent)
{
    if (s_pipe[0] < 0 && ::pipe2(s_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = new QSocketNotifier(s_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char buffer[16];
        // The pipe does not block, so the loop ends once the pipe is empty: several signals since
        // the last wake-up give a single received().
        while (::read(s_pipe[0], buffer, sizeof buffer) > 0) {
        }
        Q_EMIT received();
    });
    struct sigaction action = {};
    action.sa_handler = writeToPipe;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(HandledSignals); ++i) {
        sigaction(HandledSignals[i], nullptr, &s_previous[i]);
        // A signal ignored by whoever started us (nohup) stays ignored.
        if (s_previous[i].sa_handler != SIG_IGN)
            sigaction(HandledSignals[i], &action, nullptr);
    }
}

TerminationSignal::~TerminationSignal()
{
    if (!m_notifier)
        return;
    for (std::size_t i = 0; i < std::size(HandledSignals); ++i)
        sigaction(HandledSignals[i], &s_previous[i], nullptr);
}
