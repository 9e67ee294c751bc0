#include "platform/ProcessRunner.h"

#include "platform/CrashDialogsOff_win.h"
#include "platform/LaunchJob_win.h"
#include "platform/LaunchWatch.h"
#include "platform/ProcessHandles_win.h"
#include "platform/ShowMode_win.h"
#include "platform/SystemError.h"

#include <QDir>

#include <string>

namespace {
// Starts `program` with the quoted path as its whole command line (no
// arguments, a path with blanks never split), our environment and current
// folder, no inherited handles, no crash dialog (see CrashDialogsOff), and
// `show` for its first window. With `job`, the program is put in a new job
// object before it runs (*job: nullptr when the system refuses one), so
// everything it starts is in the job too.
// Returns the process handle, or null with the system's error number in *error.
HANDLE createProcess(const QString &program, ShowMode show, int *error, HANDLE *job = nullptr)
{
    // CreateProcessW may write to the command line: it gets a buffer of its own.
    std::wstring commandLine = L'"' + QDir::toNativeSeparators(program).toStdWString() + L'"';
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = WORD(showCommandOf(show));
    PROCESS_INFORMATION process = {};
    const DWORD suspended = job ? CREATE_SUSPENDED : 0;
    const CrashDialogsOff crashDialogsOff;
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE,
                        NORMAL_PRIORITY_CLASS | CREATE_UNICODE_ENVIRONMENT | suspended, nullptr,
                        nullptr, &startup, &process)) {
        *error = int(GetLastError());
        return nullptr;
    }
    if (job) {
        *job = putInNewJob(process.hProcess);
        ResumeThread(process.hThread);
    }
    CloseHandle(process.hThread);
    return process.hProcess;
}
} // namespace

ProcessStart spawnInOwnSession(const QString &program)
{
    int error = 0;
    const HANDLE process = createProcess(program, ShowMode::Normal, &error);
    if (!process)
        return {-1, systemErrorText(error), error};
    const qint64 pid = GetProcessId(process);
    CloseHandle(process);
    return {pid, {}};
}

ProcessRunner::ProcessRunner(QObject *parent) : QObject(parent) {}

// A program still running is left running.
ProcessRunner::~ProcessRunner() = default;

ProcessRunner::State ProcessRunner::state() const
{
    return m_watch ? State::Waiting : State::Ready;
}

ProcessStart ProcessRunner::run(const QString &program, ShowMode show)
{
    if (m_watch)
        return {-1, QStringLiteral("the previous program is still running")};
    int error = 0;
    HANDLE job = nullptr;
    const HANDLE process = createProcess(program, show, &error, &job);
    if (!process)
        return {-1, systemErrorText(error), error};
    const qint64 pid = GetProcessId(process);
    keepProcessHandle(process, job);
    m_watch = new LaunchWatch(pid, this);
    connect(m_watch, &LaunchWatch::ended, this, [this](const ProcessExit &exit) {
        // Ready again before anyone hears of the end, so a handler may run the next one.
        m_watch->deleteLater();
        m_watch = nullptr;
        Q_EMIT terminated(exit);
    });
    return {pid, {}};
}
