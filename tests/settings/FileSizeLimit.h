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

#include "platform/RegularFile.h"

#include <sys/resource.h>

// While it lives, no file of this process may grow beyond `bytes`: a write past
// that fails like on a full disk, also for root, as it does in the program.
class FileSizeLimit
{
public:
    static constexpr bool IsAvailable = true;

    explicit FileSizeLimit(rlim_t bytes)
    {
        failWritesPastFileSizeLimit();
        getrlimit(RLIMIT_FSIZE, &m_old);
        const rlimit limit{bytes, m_old.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_old); }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_old{};
};

#endif
