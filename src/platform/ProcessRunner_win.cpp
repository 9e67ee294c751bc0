#include "platform/ProcessRunner.h"

#include "platform/AppError.h"
#include "platform/ProcessHandles_win.h"
#include "platform/ProcessWatch.h"

#include <QDir>

#include <string>

namespace {
// Starts `program` with the quoted path as its whole command line (no
// arguments, a path with blanks never split), our environment and current
// folder, no inherited handles, and `showWindow` for its first window.
// Returns the process handle; throws AppError with the system's reason.
HANDLE createProcess(const QString &program, int showWindow)
{
    // CreateProcessW may write to the command line: it gets a buffer of its own.
    std::wstring commandLine = L'"' + QDir::toNativeSeparators(program).toStdWString() + L'"';
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = WORD(showWindow);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE,
                        NORMAL_PRIORITY_CLASS | CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr,
                        &startup, &process))
        throw AppError(qt_error_string(int(GetLastError())));
    CloseHandle(process.hThread);
    return process.hProcess;
}
} // namespace

pid_t spawnInOwnSession(const QString &program)
{
    const HANDLE process = createProcess(program, SW_SHOWNORMAL);
    const pid_t pid = pid_t(GetProcessId(process));
    CloseHandle(process);
    return pid;
}

ProcessRunner::ProcessRunner(QObject *parent) : QObject(parent) {}

// A program still running is left running.
ProcessRunner::~ProcessRunner() = default;

ProcessRunner::State ProcessRunner::state() const
{
    return m_watch ? psWaiting : psReady;
}

pid_t ProcessRunner::run(const QString &program)
{
    if (m_watch)
        throw AppError(QStringLiteral("The previous program is still running."));
    const HANDLE process = createProcess(program, m_showWindow);
    const pid_t pid = pid_t(GetProcessId(process));
    keepProcessHandle(process);
    m_watch = new ProcessWatch(pid, this);
    connect(m_watch, &ProcessWatch::ended, this, [this](int exitCode) {
        // Ready again before anyone hears of the end, so a handler may run the next one.
        m_watch->deleteLater();
        m_watch = nullptr;
        Q_EMIT terminated(exitCode);
    });
    return pid;
}
