#include "platform/ParentConsole.h"

#include <qt_windows.h>

#include <cstdio>

namespace {
// A handle the caller gave us: redirected output, or an inherited console.
bool isUsable(DWORD which)
{
    const HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           GetFileType(handle) != FILE_TYPE_UNKNOWN;
}
} // namespace

ParentConsole::ParentConsole()
{
    const bool output = isUsable(STD_OUTPUT_HANDLE);
    const bool error = isUsable(STD_ERROR_HANDLE);
    if ((output && error) || !AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    m_attached = true;
    // The C library took its streams from the handles at start-up; those the
    // caller left unset now write to the console.
    if (!output)
        std::freopen("CONOUT$", "w", stdout);
    if (!error)
        std::freopen("CONOUT$", "w", stderr);
}

ParentConsole::~ParentConsole()
{
    if (!m_attached)
        return;
    std::fflush(stdout);
    std::fflush(stderr);
    // Attached, the console's closing would end this process too.
    FreeConsole();
}
