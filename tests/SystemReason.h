#pragma once

#include <QString>
#include <QtGlobal>

#ifdef Q_OS_WIN
#include "platform/SystemError.h"

#include <windows.h>
#endif

// The reasons the program gives for the failures the tests cause. Linux speaks
// the same English words everywhere; Windows speaks the system's language, so
// there the expected words are the system's own for the error it reports.
enum class SystemReason
{
    MissingFolder,
    FolderInPlace,
    AccessDenied
};

inline QString systemReason(SystemReason reason)
{
#ifdef Q_OS_WIN
    switch (reason) {
    case SystemReason::MissingFolder:
        return systemErrorText(ERROR_PATH_NOT_FOUND);
    case SystemReason::FolderInPlace:
    case SystemReason::AccessDenied:
        return systemErrorText(ERROR_ACCESS_DENIED);
    }
#else
    switch (reason) {
    case SystemReason::MissingFolder:
        return QStringLiteral("No such file or directory");
    case SystemReason::FolderInPlace:
        return QStringLiteral("Is a directory");
    case SystemReason::AccessDenied:
        return QStringLiteral("Permission denied");
    }
#endif
    return {};
}
