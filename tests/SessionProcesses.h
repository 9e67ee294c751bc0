#pragma once

#include "platform/ProcessRunner.h"
#include "platform/ProcessTree_linux.h"

#include <csignal>

#include <sys/wait.h>

// The live processes of `session`, read from the whole of /proc: the
// reference that tests check launches and closes against.
inline QList<qint64> sessionProcesses(qint64 session)
{
    return scanSession(session).value_or(ProcessSet{}).processes;
}

// A program started as every entry is: in a session of its own. Whatever is
// left of it at the end of the test is killed and reaped.
class SessionLaunch
{
public:
    explicit SessionLaunch(const QString &program) : m_pid(spawnInOwnSession(program).pid) {}
    ~SessionLaunch()
    {
        ::kill(-m_pid, SIGKILL);
        for (qint64 pid : sessionProcesses(m_pid))
            ::kill(pid_t(pid), SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    SessionLaunch(const SessionLaunch &) = delete;
    SessionLaunch &operator=(const SessionLaunch &) = delete;

    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid;
};
