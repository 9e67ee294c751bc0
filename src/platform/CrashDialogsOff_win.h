#pragma once

#include <qt_windows.h>

// While it lives, the programs this process starts inherit an error mode in
// which the system shows no crash dialog (SEM_NOGPFAULTERRORBOX) and no
// critical-error box (SEM_FAILCRITICALERRORS): a program that crashes ends at
// once, with the exception code as its exit code, rather than staying alive
// behind a box that nobody at an unattended machine closes. Lantora's own mode
// is put back afterwards, so a fault of its own is still reported as usual.
class CrashDialogsOff
{
public:
    CrashDialogsOff() : m_previous(GetErrorMode())
    {
        SetErrorMode(m_previous | SEM_NOGPFAULTERRORBOX | SEM_FAILCRITICALERRORS);
    }
    ~CrashDialogsOff() { SetErrorMode(m_previous); }
    CrashDialogsOff(const CrashDialogsOff &) = delete;
    CrashDialogsOff &operator=(const CrashDialogsOff &) = delete;

private:
    UINT m_previous;
};
