#include "platform/ShellOpen.h"

#include "platform/ComInit_win.h"
#include "platform/CrashDialogsOff_win.h"
#include "platform/LaunchJob_win.h"
#include "platform/ProcessHandles_win.h"
#include "platform/ShowMode_win.h"
#include "platform/SystemError.h"

#include <QDir>

#include <shellapi.h>

#include <string>

ShellLaunch shellOpen(const QString &path, ShowMode show)
{
    // Some handlers the shell runs are COM objects.
    ensureComInitialised();
    const std::wstring file = QDir::toNativeSeparators(path).toStdWString();
    // The file type's default verb, no parameters, our current folder. No
    // SEE_MASK_FLAG_NO_UI: the shell may tell the user itself why it failed.
    SHELLEXECUTEINFOW request = {};
    request.cbSize = sizeof request;
    request.fMask = SEE_MASK_NOCLOSEPROCESS;
    request.lpFile = file.c_str();
    request.nShow = showCommandOf(show);
    // The program the shell starts for the file inherits it too.
    const CrashDialogsOff crashDialogsOff;
    if (!ShellExecuteExW(&request)) {
        ShellLaunch failed;
        failed.systemError = int(GetLastError());
        failed.error = systemErrorText(failed.systemError);
        return failed;
    }
    // A document handed to a program that is already running, a folder shown in
    // an open window: the shell started nothing of ours to wait for.
    if (!request.hProcess)
        return {ShellLaunch::StartedWithoutProcess, -1, {}};
    const qint64 pid = GetProcessId(request.hProcess);
    // The shell gives the process once it runs: what it started before this
    // is not in the job, what it starts from now on is.
    keepProcessHandle(request.hProcess, putInNewJob(request.hProcess));
    return {ShellLaunch::Started, pid, {}};
}

// The shell needs nothing prepared or read ahead.
void prepareShellOpen() {}

void warmShellOpen() {}
