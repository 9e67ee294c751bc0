#include "platform/ProcessRunner.h"

#include "platform/LaunchSession_linux.h"
#include "platform/LaunchWatch.h"
#include "platform/SystemError.h"

#include <QFile>

#include <csignal>
#include <spawn.h>

extern char **environ;

ProcessStart spawnInOwnSession(const QString &program)
{
    const QByteArray path = QFile::encodeName(program);
    char *const argv[] = {const_cast<char *>(path.constData()), nullptr};

    // The program starts with a clean signal state whatever ours is: no blocked
    // signals, every disposition at its default.
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);

    adoptOrphans();
    pid_t pid = -1;
    // posix_spawn, not posix_spawnp: the path is the file itself, never looked up.
    const int error = posix_spawn(&pid, path.constData(), nullptr, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    if (error != 0)
        return {-1, systemErrorText(error), error};
    return {qint64(pid), {}};
}

ProcessRunner::ProcessRunner(QObject *parent) : QObject(parent) {}

// A program still running is left running; its watch hands it to a reaper.
ProcessRunner::~ProcessRunner() = default;

ProcessRunner::State ProcessRunner::state() const
{
    return m_watch ? State::Waiting : State::Ready;
}

ProcessStart ProcessRunner::run(const QString &program, ShowMode /*show*/)
{
    if (m_watch)
        return {-1, QStringLiteral("the previous program is still running")};
    const ProcessStart start = spawnInOwnSession(program);
    if (!start.started())
        return start;
    m_watch = new LaunchWatch(start.pid, this);
    connect(m_watch, &LaunchWatch::ended, this, [this](const ProcessExit &exit) {
        // Ready again before anyone hears of the end, so a handler may run the next one.
        m_watch->deleteLater();
        m_watch = nullptr;
        Q_EMIT terminated(exit);
    });
    return start;
}
