#include "platform/LaunchCloser.h"

#include "platform/EwmhDesktop_linux.h"
#include "platform/Pidfd.h"
#include "platform/ProcessTree_linux.h"

#include <QSet>
#include <QSocketNotifier>
#include <QTimer>

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <csignal>
#include <cstdlib>
#include <unordered_map>

#include <unistd.h>

namespace {
// Only used where the system gives no pidfd to watch a process by.
constexpr int PollIntervalMs = 250;

// Asks the window manager to close every top-level window that one of
// `owners` made, as its close button would. Returns how many it asked for:
// none without X11 or an EWMH window manager.
int askWindowsToClose(const QSet<qint64> &owners)
{
    if (!isX11Session())
        return 0;
    int screen = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screen);
    xcb_ewmh_connection_t ewmh{};
    int asked = 0;
    if (!xcb_connection_has_error(connection) &&
        xcb_ewmh_init_atoms_replies(&ewmh, xcb_ewmh_init_atoms(connection, &ewmh), nullptr)) {
        if (screen < ewmh.nb_screens &&
            ewmhWindowManagerSupports(&ewmh, screen,
                                      {ewmh._NET_CLIENT_LIST, ewmh._NET_CLOSE_WINDOW})) {
            const QList<xcb_window_t> clients = clientList(&ewmh, screen);
            const QHash<xcb_window_t, qint64> makers =
                windowProcesses(&ewmh, clients, serverKnowsWindowProcesses(connection));
            for (xcb_window_t window : clients) {
                if (!owners.contains(makers.value(window)))
                    continue;
                // Sent for the user, as a task bar would: the window manager
                // hands the program WM_DELETE_WINDOW.
                xcb_ewmh_request_close_window(&ewmh, screen, window, XCB_CURRENT_TIME,
                                              XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
                ++asked;
            }
            // A round trip rather than a flush: a connection closed right after
            // its last request can lose it in the server (close requests went
            // missing that way), and the entry would wait for the next step.
            free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        }
        xcb_ewmh_connection_wipe(&ewmh);
    }
    xcb_disconnect(connection);
    return asked;
}

// One process of the launch, watched through a pidfd where the system gives
// one. Signals go through the pidfd, so they never reach a later process that
// was given the same pid.
class Member
{
public:
    Member(qint64 pid, int pidfd) : m_pid(pid), m_pidfd(pidfd) {}
    ~Member()
    {
        // The notifier must let go of the pidfd before the pidfd is closed.
        delete m_notifier;
        if (m_pidfd >= 0)
            ::close(m_pidfd);
    }
    Member(const Member &) = delete;
    Member &operator=(const Member &) = delete;

    bool hasPidfd() const { return m_pidfd >= 0; }

    // Calls `ended` once, from the event loop, when the process has ended.
    template <typename Handler> void watch(QObject *context, Handler ended)
    {
        m_notifier = new QSocketNotifier(m_pidfd, QSocketNotifier::Read);
        QObject::connect(m_notifier, &QSocketNotifier::activated, context, [this, ended] {
            // The pidfd stays readable: one notice is all we want.
            m_notifier->setEnabled(false);
            ended();
        });
    }

    void signal(int number, qint64 session) const
    {
        if (m_pidfd >= 0) {
            sendSignal(m_pidfd, number);
            return;
        }
        // Without a pidfd the pid could have passed on: look once more just before.
        const auto status = readProcessStatus(m_pid);
        if (isLive(status) && status->session == session)
            ::kill(pid_t(m_pid), number);
    }

private:
    qint64 m_pid;
    int m_pidfd;
    QSocketNotifier *m_notifier = nullptr;
};
} // namespace

// The launch is its session: every launch starts one of its own, led by the
// launched program, so the session's id is the program's pid.
class LaunchCloser::Private
{
public:
    enum class Stage
    {
        Idle,
        Closing,
        Terminating,
        Killing
    };

    explicit Private(LaunchCloser *owner);

    void start(qint64 session, std::chrono::milliseconds grace);
    Stage stage() const { return m_stage; }

private:
    // Looks at the session again: forgets the processes that ended and takes
    // on (and signals, past the first step) those that came. False when
    // nothing of the launch runs any more.
    bool takeStock();
    // takeStock(), and the end of the close once nothing is left.
    void rescan();
    void adopt(qint64 pid);
    void signalAll() const;
    void signalForStage(const Member &member) const;
    void graceOver();
    void finish();

    LaunchCloser *m_owner;
    Stage m_stage = Stage::Idle;
    qint64 m_session = 0;
    std::chrono::milliseconds m_grace{};
    std::unordered_map<qint64, std::unique_ptr<Member>> m_members;
    QTimer m_graceTimer;
    // Coalesces the notices of processes that ended into one look at the session.
    QTimer m_rescanTimer;
    QTimer m_pollTimer;
};

LaunchCloser::Private::Private(LaunchCloser *owner) : m_owner(owner)
{
    m_graceTimer.setSingleShot(true);
    m_rescanTimer.setSingleShot(true);
    m_rescanTimer.setInterval(0);
    m_pollTimer.setInterval(PollIntervalMs);
    QObject::connect(&m_graceTimer, &QTimer::timeout, owner, [this] { graceOver(); });
    QObject::connect(&m_rescanTimer, &QTimer::timeout, owner, [this] { rescan(); });
    QObject::connect(&m_pollTimer, &QTimer::timeout, owner, [this] { rescan(); });
}

void LaunchCloser::Private::start(qint64 session, std::chrono::milliseconds grace)
{
    m_session = session;
    m_grace = grace;
    m_stage = Stage::Closing;
    if (!takeStock()) {
        // Told from the event loop, as every other end of a close.
        m_rescanTimer.start();
        return;
    }
    QSet<qint64> owners;
    for (const auto &[pid, member] : m_members)
        owners.insert(pid);
    if (askWindowsToClose(owners) == 0) {
        // Nothing to ask politely: straight to the next step.
        m_stage = Stage::Terminating;
        signalAll();
    }
    m_graceTimer.start(m_grace);
}

void LaunchCloser::Private::rescan()
{
    if (m_stage != Stage::Idle && !takeStock())
        finish();
}

bool LaunchCloser::Private::takeStock()
{
    const QList<qint64> live = sessionProcesses(m_session);
    const QSet<qint64> liveSet(live.cbegin(), live.cend());
    std::erase_if(m_members,
                  [&liveSet](const auto &entry) { return !liveSet.contains(entry.first); });
    for (qint64 pid : live) {
        if (!m_members.contains(pid))
            adopt(pid);
    }
    const bool needsPolling =
        std::any_of(m_members.cbegin(), m_members.cend(),
                    [](const auto &entry) { return !entry.second->hasPidfd(); });
    if (needsPolling && !m_pollTimer.isActive())
        m_pollTimer.start();
    else if (!needsPolling)
        m_pollTimer.stop();
    return !live.isEmpty();
}

void LaunchCloser::Private::adopt(qint64 pid)
{
    int pidfd = openPidfd(pid);
    if (pidfd >= 0) {
        // The pid may have passed to another process between the look and the
        // open; with the pidfd held it can no longer change.
        const auto status = readProcessStatus(pid);
        if (!isLive(status) || status->session != m_session) {
            ::close(pidfd);
            return;
        }
    }
    auto member = std::make_unique<Member>(pid, pidfd);
    if (member->hasPidfd())
        member->watch(m_owner, [this] { m_rescanTimer.start(); });
    signalForStage(*member);
    m_members.emplace(pid, std::move(member));
}

void LaunchCloser::Private::signalForStage(const Member &member) const
{
    switch (m_stage) {
    case Stage::Terminating:
        member.signal(SIGTERM, m_session);
        // A stopped process sees the TERM only once it goes on.
        member.signal(SIGCONT, m_session);
        break;
    case Stage::Killing:
        member.signal(SIGKILL, m_session);
        break;
    case Stage::Idle:
    case Stage::Closing:
        break;
    }
}

void LaunchCloser::Private::signalAll() const
{
    for (const auto &[pid, member] : m_members)
        signalForStage(*member);
}

void LaunchCloser::Private::graceOver()
{
    // Whatever came or went during the grace period counts.
    if (!takeStock()) {
        finish();
        return;
    }
    switch (m_stage) {
    case Stage::Closing:
        m_stage = Stage::Terminating;
        break;
    case Stage::Terminating:
        m_stage = Stage::Killing;
        break;
    case Stage::Killing:
    case Stage::Idle:
        // What even a kill did not end (stuck in the kernel) is given up on.
        finish();
        return;
    }
    signalAll();
    m_graceTimer.start(m_grace);
}

void LaunchCloser::Private::finish()
{
    const CloseStep step = m_stage == Stage::Killing       ? CloseStep::Killed
                           : m_stage == Stage::Terminating ? CloseStep::Terminated
                                                           : CloseStep::Closed;
    m_stage = Stage::Idle;
    m_graceTimer.stop();
    m_rescanTimer.stop();
    m_pollTimer.stop();
    m_members.clear();
    Q_EMIT m_owner->finished(step);
}

LaunchCloser::LaunchCloser(QObject *parent) : QObject(parent), d(std::make_unique<Private>(this)) {}

LaunchCloser::~LaunchCloser() = default;

void LaunchCloser::close(qint64 pid, std::chrono::milliseconds grace)
{
    if (isClosing() || pid <= 0)
        return;
    d->start(pid, grace);
}

bool LaunchCloser::isClosing() const
{
    return d->stage() != Private::Stage::Idle;
}
