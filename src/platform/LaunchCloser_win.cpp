#include "platform/LaunchCloser.h"

#include "platform/LaunchJob_win.h"
#include "platform/ProcessHandles_win.h"

#include <QHash>
#include <QSet>
#include <QTimer>

#include <qt_windows.h>
#include <tlhelp32.h>

#include <optional>

namespace {
constexpr int PollIntervalMs = 250;

std::optional<quint64> creationTime(DWORD pid)
{
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process)
        return std::nullopt;
    FILETIME created{}, exited{}, kernel{}, user{};
    const bool known = GetProcessTimes(process, &created, &exited, &kernel, &user);
    CloseHandle(process);
    if (!known)
        return std::nullopt;
    return (quint64(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

// The launched program and everything it started, by the parent links of a
// process snapshot. A parent link may name an id that Windows has given to a
// later process since: a process counts only when it started after its parent.
QSet<DWORD> launchProcesses(DWORD root, std::optional<quint64> rootCreated)
{
    QHash<DWORD, QList<DWORD>> children;
    QSet<DWORD> running;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return {};
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (bool more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry)) {
        running.insert(entry.th32ProcessID);
        children[entry.th32ParentProcessID].append(entry.th32ProcessID);
    }
    CloseHandle(snapshot);

    QSet<DWORD> launch;
    if (running.contains(root))
        launch.insert(root);
    QList<std::pair<DWORD, std::optional<quint64>>> parents{{root, rootCreated}};
    while (!parents.isEmpty()) {
        const auto [parent, parentCreated] = parents.takeLast();
        for (DWORD child : children.value(parent)) {
            const std::optional<quint64> created = creationTime(child);
            if (launch.contains(child) || (created && parentCreated && *created < *parentCreated))
                continue;
            launch.insert(child);
            parents.append({child, created});
        }
    }
    return launch;
}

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
            if (launch().isEmpty())
                finish();
        });
    }

    ~Private() { closeJob(); }

    void start(DWORD root, std::chrono::milliseconds grace)
    {
        m_root = root;
        m_rootCreated = creationTime(root);
        m_job = openLaunchJob(root);
        m_grace = grace;
        m_stage = Stage::Closing;
        const QSet<DWORD> processes = launch();
        // Nothing left, or nothing to ask: the poll or the kill follows at once.
        if (!processes.isEmpty() && askWindowsToClose(processes) == 0) {
            m_stage = Stage::Killing;
            kill(processes);
        }
        m_graceTimer.start(m_grace);
        m_pollTimer.start();
    }

    Stage stage() const { return m_stage; }

private:
    QSet<DWORD> launch() const
    {
        if (m_job) {
            if (const std::optional<QList<DWORD>> processes = jobProcesses(m_job))
                return QSet<DWORD>(processes->cbegin(), processes->cend());
        }
        return launchProcesses(m_root, m_rootCreated);
    }

    void kill(const QSet<DWORD> &processes) const
    {
        // The job ends every process in it at once, also one started just now.
        if (!m_job || !TerminateJobObject(m_job, 1))
            terminateAll(processes);
    }

    void graceOver()
    {
        const QSet<DWORD> processes = launch();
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
        closeJob();
        Q_EMIT m_owner->finished(step, survivors);
    }

    void closeJob()
    {
        if (m_job)
            CloseHandle(m_job);
        m_job = nullptr;
    }

    LaunchCloser *m_owner;
    Stage m_stage = Stage::Idle;
    DWORD m_root = 0;
    std::optional<quint64> m_rootCreated;
    HANDLE m_job = nullptr;
    std::chrono::milliseconds m_grace{};
    QTimer m_graceTimer;
    QTimer m_pollTimer;
};

LaunchCloser::LaunchCloser(QObject *parent) : QObject(parent), d(std::make_unique<Private>(this)) {}

LaunchCloser::~LaunchCloser() = default;

void LaunchCloser::close(qint64 pid, std::chrono::milliseconds grace)
{
    if (isClosing() || pid <= 0)
        return;
    d->start(DWORD(pid), grace);
}

bool LaunchCloser::isClosing() const
{
    return d->stage() != Private::Stage::Idle;
}
