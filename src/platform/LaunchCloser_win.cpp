#include "platform/LaunchCloser.h"

#include "platform/LaunchJob_win.h"

#include <QSet>
#include <QTimer>

#include <qt_windows.h>

#include <optional>

namespace {
constexpr int PollIntervalMs = 250;

// Asks every visible top-level window of `owners` to close, as its close button
// would. Returns how many it asked.
int askWindowsToClose(const QSet<DWORD> &owners)
{
    struct Search
    {
        const QSet<DWORD> *owners;
        int asked = 0;
    } search{&owners};
    EnumWindows(
        [](HWND window, LPARAM context) -> BOOL {
            auto *search = reinterpret_cast<Search *>(context);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (search->owners->contains(owner) && IsWindowVisible(window) &&
                !GetWindow(window, GW_OWNER)) {
                PostMessageW(window, WM_CLOSE, 0, 0);
                ++search->asked;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.asked;
}

void terminateAll(const QSet<DWORD> &processes)
{
    for (DWORD pid : processes) {
        if (const HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, pid)) {
            TerminateProcess(process, 1);
            CloseHandle(process);
        }
    }
}
} // namespace

// Windows has no polite way to tell a program to end other than through its
// windows: what outlives the close request is terminated, which is the kill.
// The launch is its job object where it has one (every launch that Lantora
// starts), else the program and what it started, by the parent links.
class LaunchCloser::Private
{
public:
    enum class Stage
    {
        Idle,
        Closing,
        Killing
    };

    explicit Private(LaunchCloser *owner) : m_owner(owner)
    {
        m_graceTimer.setSingleShot(true);
        m_pollTimer.setInterval(PollIntervalMs);
        QObject::connect(&m_graceTimer, &QTimer::timeout, owner, [this] { graceOver(); });
        QObject::connect(&m_pollTimer, &QTimer::timeout, owner, [this] {
            if (m_launch->processes().isEmpty())
                finish();
        });
    }

    void start(DWORD program, std::chrono::milliseconds grace, CloseStep from)
    {
        m_launch = std::make_unique<LaunchMembers>(program);
        m_grace = grace;
        m_stage = Stage::Closing;
        const QSet<DWORD> processes = m_launch->processes();
        // Nothing left, or nothing to ask (or no asking wanted): the poll or
        // the kill follows at once.
        if (!processes.isEmpty() &&
            (from != CloseStep::Closed || askWindowsToClose(processes) == 0)) {
            m_stage = Stage::Killing;
            kill(processes);
        }
        m_graceTimer.start(m_grace);
        m_pollTimer.start();
    }

    Stage stage() const { return m_stage; }

private:
    void kill(const QSet<DWORD> &processes) const
    {
        // The job ends every process in it at once, also one started just now.
        if (!m_launch->job() || !TerminateJobObject(m_launch->job(), 1))
            terminateAll(processes);
    }

    void graceOver()
    {
        const QSet<DWORD> processes = m_launch->processes();
        if (processes.isEmpty()) {
            finish();
            return;
        }
        if (m_stage == Stage::Killing) {
            // What even a kill did not end is given up on.
            finish(int(processes.size()));
            return;
        }
        m_stage = Stage::Killing;
        kill(processes);
        m_graceTimer.start(m_grace);
    }

    // survivors: how many processes of the launch still run.
    void finish(int survivors = 0)
    {
        const CloseStep step = m_stage == Stage::Killing ? CloseStep::Killed : CloseStep::Closed;
        m_stage = Stage::Idle;
        m_graceTimer.stop();
        m_pollTimer.stop();
        m_launch.reset();
        Q_EMIT m_owner->finished(step, survivors);
    }

    LaunchCloser *m_owner;
    Stage m_stage = Stage::Idle;
    std::unique_ptr<LaunchMembers> m_launch;
    std::chrono::milliseconds m_grace{};
    QTimer m_graceTimer;
    QTimer m_pollTimer;
};

LaunchCloser::LaunchCloser(QObject *parent) : QObject(parent), d(std::make_unique<Private>(this)) {}

LaunchCloser::~LaunchCloser() = default;

void LaunchCloser::close(qint64 pid, std::chrono::milliseconds grace, CloseStep from)
{
    if (isClosing() || pid <= 0)
        return;
    d->start(DWORD(pid), grace, from);
}

bool LaunchCloser::isClosing() const
{
    return d->stage() != Private::Stage::Idle;
}
