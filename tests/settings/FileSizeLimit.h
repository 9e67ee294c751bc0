#pragma once

#include <QtGlobal>

#ifdef Q_OS_WIN

// Windows has no limit on the size of a process's files: a full disk cannot be
// made up there, and the cases that need one are skipped.
using rlim_t = quint64;
constexpr rlim_t RLIM_INFINITY = ~rlim_t(0);

class FileSizeLimit
{
public:
    static constexpr bool IsAvailable = false;
    explicit FileSizeLimit(rlim_t) {}
};

#else

#include <sys/resource.h>

#include <csignal>

// While it lives, no file of this process may grow beyond `bytes`: a write past
// that fails like on a full disk, also for root.
class FileSizeLimit
{
public:
    static constexpr bool IsAvailable = true;

    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, m_old.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

#endif
