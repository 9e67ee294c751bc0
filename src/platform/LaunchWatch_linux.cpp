/*
 * Waits for the launched program through a ProcessWatch and keeps its exit, then lets a
 * LaunchFollower follow the rest of its session. ended carries that kept exit, sent when the
 * follower ends or at once when follow() returns false.
 */
#include "platform/LaunchWatch.h"

#include "platform/LaunchFollower_linux.h"
#include "platform/ProcessWatch.h"

class LaunchWatch::Private
{
public:
    explicit Private(qint64 pid) : program(pid) {}

    ProcessWatch program;
    std::optional<ProcessExit> exit;
    std::unique_ptr<LaunchFollower> rest;
};

LaunchWatch::LaunchWatch(qint64 pid, QObject *parent)
    : QObject(parent), m_pid(pid), d(std::make_unique<Private>(pid))
{
    connect(&d->program, &ProcessWatch::ended, this, [this](const ProcessExit &exit) {
        // Kept for both emits below: ended reports how the program itself exited, not the rest of
        // its session.
        d->exit = exit;
        // The session the program led goes on while anything of it runs.
        d->rest = std::make_unique<LaunchFollower>(m_pid);
        connect(d->rest.get(), &LaunchFollower::ended, this, [this] { Q_EMIT ended(*d->exit); });
        if (!d->rest->follow())
            Q_EMIT ended(*d->exit);
    });
}

LaunchWatch::~LaunchWatch() = default;
