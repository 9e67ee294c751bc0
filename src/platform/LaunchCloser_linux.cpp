#include "platform/LaunchCloser.h"

#include "platform/EwmhDesktop_linux.h"
#include "platform/ForeignToplevels_linux.h"
#include "platform/LaunchFollower_linux.h"

#include <QSet>
#include <QTimer>

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <csignal>
#include <cstdlib>

namespace {
// Asks every top-level window that one of `owners` made to close, as its close
// button would: through the window manager where it offers that, else straight
// from us for the windows that take part in WM_DELETE_WINDOW (XWayland's window
// managers offer no close). Returns how many it asked: none without an X
// server or a window manager.
int askWindowsToClose(const QSet<qint64> &owners)
{
    if (!hasXServer())
        return 0;
    int screen = 0;
    xcb_connection_t *connection = nullptr;
    xcb_ewmh_connection_t ewmh{};
    int asked = 0;
    if (openEwmhConnection(connection, ewmh, screen)) {
        const QList<xcb_window_t> clients = managedWindows(connection, &ewmh, screen);
        if (!clients.isEmpty()) {
            const bool managerCloses =
                ewmhWindowManagerSupports(&ewmh, screen, {ewmh._NET_CLOSE_WINDOW});
            const xcb_atom_t protocols = internAtom(connection, "WM_PROTOCOLS");
            const xcb_atom_t deleteWindow = internAtom(connection, "WM_DELETE_WINDOW");
            const QHash<xcb_window_t, qint64> makers =
                windowProcesses(&ewmh, clients, serverKnowsWindowProcesses(connection));
            for (xcb_window_t window : clients) {
                if (!owners.contains(makers.value(window)))
                    continue;
                if (managerCloses) {
                    // Sent for the user, as a task bar would: the window manager
                    // hands the program WM_DELETE_WINDOW.
                    xcb_ewmh_request_close_window(&ewmh, screen, window, XCB_CURRENT_TIME,
                                                  XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
                } else if (windowTakesPart(connection, window, protocols, deleteWindow)) {
                    sendProtocolMessage(connection, window, protocols, deleteWindow);
                } else {
                    continue;
                }
                ++asked;
            }
            // A round trip rather than a flush: a connection closed right after
            // its last request can lose it in the server (close requests went
            // missing that way), and the entry would wait for the next step.
            free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        }
        closeEwmhConnection(connection, ewmh);
    }
    return asked;
}

} // namespace

// The launch is the session its program leads (see LaunchSession_linux.h).
// Each step signals whole process groups, so a process that forks anew and
// exits cannot slip between two signals, and no descriptor is held per
// process, so a launch of thousands of processes is ended like any other.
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

    void start(qint64 session, std::chrono::milliseconds grace, CloseStep from);
    Stage stage() const { return m_stage; }

private:
    // Keeps what the follower's last look found, when it could read the launch.
    void noteStock();
    // Signals the groups that the step has not reached yet; the kill goes to
    // every group at every look, for what was started since.
    void signalForStage();
    void graceOver();
    // survivors: how many processes of the launch still run.
    void finish(int survivors = 0);

    LaunchCloser *m_owner;
    Stage m_stage = Stage::Idle;
    std::chrono::milliseconds m_grace{};
    std::unique_ptr<LaunchFollower> m_follower;
    // Wayland-native windows, where the compositor lists them.
    std::shared_ptr<ForeignToplevels> m_toplevels = ForeignToplevels::shared();
    ProcessSet m_known;
    QSet<qint64> m_signalled;
    QTimer m_graceTimer;
};

LaunchCloser::Private::Private(LaunchCloser *owner) : m_owner(owner)
{
    m_graceTimer.setSingleShot(true);
    QObject::connect(&m_graceTimer, &QTimer::timeout, owner, [this] { graceOver(); });
}

void LaunchCloser::Private::start(qint64 session, std::chrono::milliseconds grace, CloseStep from)
{
    m_grace = grace;
    m_stage = Stage::Closing;
    m_known = {};
    m_signalled.clear();
    m_follower = std::make_unique<LaunchFollower>(session);
    QObject::connect(m_follower.get(), &LaunchFollower::lookedAgain, m_owner, [this] {
        noteStock();
        signalForStage();
    });
    QObject::connect(m_follower.get(), &LaunchFollower::ended, m_owner, [this] { finish(); });
    if (!m_follower->follow()) {
        // Told from the event loop, as every other end of a close.
        QTimer::singleShot(0, m_owner, [this] { finish(); });
        return;
    }
    noteStock();
    const QSet<qint64> owners(m_known.processes.cbegin(), m_known.processes.cend());
    if (from == CloseStep::Killed) {
        m_stage = Stage::Killing;
        signalForStage();
    } else if (from == CloseStep::Terminated ||
               askWindowsToClose(owners) + m_toplevels->askToClose(owners) == 0) {
        // Nothing to ask politely, or no use asking: straight to the next step.
        m_stage = Stage::Terminating;
        signalForStage();
    }
    m_graceTimer.start(m_grace);
}

void LaunchCloser::Private::noteStock()
{
    if (m_follower->stock())
        m_known = *m_follower->stock();
}

void LaunchCloser::Private::signalForStage()
{
    switch (m_stage) {
    case Stage::Terminating: {
        const QSet<qint64> fresh = m_known.groups - m_signalled;
        signalGroups(fresh, SIGTERM);
        // A stopped process sees the TERM only once it goes on.
        signalGroups(fresh, SIGCONT);
        m_signalled += fresh;
        break;
    }
    case Stage::Killing:
        signalGroups(m_known.groups, SIGKILL);
        break;
    case Stage::Idle:
    case Stage::Closing:
        break;
    }
}

void LaunchCloser::Private::graceOver()
{
    // Whatever came or went during the grace period counts.
    if (!m_follower->follow()) {
        finish();
        return;
    }
    noteStock();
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
        finish(int(qMax<qsizetype>(1, m_known.processes.size())));
        return;
    }
    m_signalled.clear();
    signalForStage();
    m_graceTimer.start(m_grace);
}

void LaunchCloser::Private::finish(int survivors)
{
    if (m_stage == Stage::Idle)
        return;
    const CloseStep step = m_stage == Stage::Killing       ? CloseStep::Killed
                           : m_stage == Stage::Terminating ? CloseStep::Terminated
                                                           : CloseStep::Closed;
    m_stage = Stage::Idle;
    m_graceTimer.stop();
    // This may run inside one of the follower's own signals.
    m_follower.release()->deleteLater();
    Q_EMIT m_owner->finished(step, survivors);
}

LaunchCloser::LaunchCloser(QObject *parent) : QObject(parent), d(std::make_unique<Private>(this)) {}

LaunchCloser::~LaunchCloser() = default;

void LaunchCloser::close(qint64 pid, std::chrono::milliseconds grace, CloseStep from)
{
    if (isClosing() || pid <= 0)
        return;
    d->start(pid, grace, from);
}

bool LaunchCloser::isClosing() const
{
    return d->stage() != Private::Stage::Idle;
}
