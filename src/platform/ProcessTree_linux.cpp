#include "platform/ProcessTree_linux.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {
// Launcher chains are short; the bound also keeps a corrupt chain from looping.
constexpr int MaxAncestry = 64;

// The whole of a small /proc file; false with errno set when it cannot be read.
bool readProcFile(const char *path, QByteArray *text)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    text->clear();
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            const int error = got < 0 ? errno : 0;
            ::close(fd);
            errno = error;
            return got == 0;
        }
        text->append(buffer, got);
    }
}

bool isGone(int error)
{
    return error == ENOENT || error == ESRCH;
}

// The numbers of the entries of a /proc folder; false with errno set when it
// cannot be listed.
bool listNumbers(const char *path, QList<qint64> *numbers)
{
    DIR *folder = ::opendir(path);
    if (!folder)
        return false;
    while (const dirent *entry = ::readdir(folder)) {
        char *end = nullptr;
        const long long number = std::strtoll(entry->d_name, &end, 10);
        if (end != entry->d_name && *end == '\0')
            numbers->append(number);
    }
    ::closedir(folder);
    return true;
}
} // namespace

// "/proc/<pid>/stat" reads "pid (name) state ppid pgrp session ..."; the name may hold
// spaces and parentheses, so the fields are counted from the last ')'.
std::optional<ProcessStatus> readProcessStatus(qint64 pid, int *error)
{
    QByteArray text;
    if (!readProcFile(QByteArray("/proc/" + QByteArray::number(pid) + "/stat").constData(),
                      &text)) {
        if (error)
            *error = errno;
        return std::nullopt;
    }
    if (error)
        *error = 0;
    const qsizetype nameEnd = text.lastIndexOf(')');
    if (nameEnd < 0)
        return std::nullopt;
    const QList<QByteArray> fields = text.mid(nameEnd + 2).split(' ');
    if (fields.size() < 4 || fields.at(0).isEmpty())
        return std::nullopt;
    bool parentOk = false;
    bool groupOk = false;
    bool sessionOk = false;
    const ProcessStatus status{fields.at(0).at(0), fields.at(1).toLongLong(&parentOk),
                               fields.at(2).toLongLong(&groupOk),
                               fields.at(3).toLongLong(&sessionOk)};
    if (!parentOk || !groupOk || !sessionOk)
        return std::nullopt;
    return status;
}

bool isLive(const std::optional<ProcessStatus> &status)
{
    return status && status->state != 'Z' && status->state != 'X';
}

bool isRunning(qint64 pid)
{
    return isLive(readProcessStatus(pid));
}

std::optional<ProcessSet> scanSession(qint64 session)
{
    QList<qint64> pids;
    if (!listNumbers("/proc", &pids))
        return std::nullopt;
    ProcessSet members;
    for (qint64 pid : std::as_const(pids)) {
        int error = 0;
        const auto status = readProcessStatus(pid, &error);
        // One that cannot be read may belong to the session: not knowing is no "none".
        if (!status && !isGone(error))
            return std::nullopt;
        if (isLive(status) && status->session == session)
            members.add(pid, *status);
    }
    return members;
}

bool isInSession(qint64 pid, qint64 session)
{
    const auto status = readProcessStatus(pid);
    return status && status->session == session;
}

bool readChildren(qint64 pid, QList<qint64> *children)
{
    const QByteArray tasks = "/proc/" + QByteArray::number(pid) + "/task";
    QList<qint64> threads;
    if (!listNumbers(tasks.constData(), &threads))
        return isGone(errno);
    QByteArray text;
    for (qint64 thread : std::as_const(threads)) {
        if (!readProcFile(
                QByteArray(tasks + '/' + QByteArray::number(thread) + "/children").constData(),
                &text)) {
            // A thread that ended meanwhile had no children left; anything else is not knowing.
            if (isGone(errno))
                continue;
            return false;
        }
        for (const QByteArray &number : text.split(' ')) {
            bool ok = false;
            const qint64 child = number.trimmed().toLongLong(&ok);
            if (ok)
                children->append(child);
        }
    }
    return true;
}

bool descendsFrom(qint64 pid, const QSet<qint64> &ancestors)
{
    for (int depth = 0; pid > 1 && depth < MaxAncestry; ++depth) {
        if (ancestors.contains(pid))
            return true;
        const auto status = readProcessStatus(pid);
        if (!status)
            return false;
        pid = status->parent;
    }
    return false;
}
