// A small Windows program the tests launch. It appends one line to the file
// that LANTORA_TEST_LOG names: its own file name without the extension, the
// show value it was started with, and its whole command line, separated by
// "|". Then it waits LANTORA_TEST_SLEEP_MS milliseconds and ends with the exit
// code LANTORA_TEST_EXIT_CODE (0 when unset). With LANTORA_TEST_HAND_OVER_MS it
// hands over instead, as a launcher does: it starts a copy of itself that
// waits that many milliseconds, and ends at once. With
// LANTORA_TEST_EXIT_WITH_ERROR_MODE set, its exit code is the error mode it
// started with. With LANTORA_TEST_WINDOW_MS it shows a window that takes its messages for that
// many milliseconds and then stops taking them, as a program that hangs. With
// LANTORA_TEST_IGNORE_CLOSE it starts a copy of itself that runs on without a
// window, and shows a window that takes its messages but will not close.
#include <windows.h>

#include <string>

namespace {
std::wstring environmentValue(const wchar_t *name)
{
    wchar_t value[1024] = {};
    const DWORD size = GetEnvironmentVariableW(name, value, 1024);
    return size > 0 && size < 1024 ? std::wstring(value, size) : std::wstring();
}

std::string utf8(const std::wstring &text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string bytes(size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), bytes.data(), size, nullptr,
                        nullptr);
    return bytes;
}

// A copy of this program that waits `sleepMs` milliseconds and ends.
bool startCopy(const std::wstring &sleepMs)
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    SetEnvironmentVariableW(L"LANTORA_TEST_HAND_OVER_MS", nullptr);
    SetEnvironmentVariableW(L"LANTORA_TEST_IGNORE_CLOSE", nullptr);
    SetEnvironmentVariableW(L"LANTORA_TEST_SLEEP_MS", sleepMs.c_str());
    STARTUPINFOW copyStartup = {};
    copyStartup.cb = sizeof copyStartup;
    PROCESS_INFORMATION copy = {};
    if (!CreateProcessW(path, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &copyStartup,
                        &copy))
        return false;
    CloseHandle(copy.hThread);
    CloseHandle(copy.hProcess);
    return true;
}

LRESULT CALLBACK refuseToClose(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return message == WM_CLOSE ? 0 : DefWindowProcW(window, message, wParam, lParam);
}

std::wstring ownName()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring name(path);
    name = name.substr(name.find_last_of(L"\\/") + 1);
    return name.substr(0, name.find_last_of(L'.'));
}
} // namespace

int main()
{
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    GetStartupInfoW(&startup);
    const int show = (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : -1;

    const std::wstring log = environmentValue(L"LANTORA_TEST_LOG");
    if (!log.empty()) {
        const std::string line =
            utf8(ownName()) + '|' + std::to_string(show) + '|' + utf8(GetCommandLineW()) + '\n';
        const HANDLE file =
            CreateFileW(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            WriteFile(file, line.data(), DWORD(line.size()), &written, nullptr);
            CloseHandle(file);
        }
    }
    const std::wstring handOverMs = environmentValue(L"LANTORA_TEST_HAND_OVER_MS");
    if (!handOverMs.empty())
        return startCopy(handOverMs) ? 0 : 1;
    if (!environmentValue(L"LANTORA_TEST_IGNORE_CLOSE").empty()) {
        if (!startCopy(L"600000"))
            return 1;
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = refuseToClose;
        windowClass.lpszClassName = L"LantoraTestStubborn";
        RegisterClassW(&windowClass);
        const HWND window =
            CreateWindowExW(0, windowClass.lpszClassName, L"will not close", WS_OVERLAPPEDWINDOW, 0,
                            0, 320, 240, nullptr, nullptr, nullptr, nullptr);
        ShowWindow(window, SW_SHOWNORMAL);
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0)
            DispatchMessageW(&message);
        return 0;
    }
    if (!environmentValue(L"LANTORA_TEST_EXIT_WITH_ERROR_MODE").empty())
        return int(GetErrorMode());
    const std::wstring windowMs = environmentValue(L"LANTORA_TEST_WINDOW_MS");
    if (!windowMs.empty()) {
        const HWND window = CreateWindowExW(0, L"STATIC", L"test window", WS_OVERLAPPEDWINDOW, 0, 0,
                                            320, 240, nullptr, nullptr, nullptr, nullptr);
        ShowWindow(window, SW_SHOWNORMAL);
        const ULONGLONG until = GetTickCount64() + std::stoul(windowMs);
        while (GetTickCount64() < until) {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&message);
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        }
        Sleep(INFINITE);
    }
    const std::wstring sleepMs = environmentValue(L"LANTORA_TEST_SLEEP_MS");
    if (!sleepMs.empty())
        Sleep(DWORD(std::stoul(sleepMs)));
    const std::wstring exitCode = environmentValue(L"LANTORA_TEST_EXIT_CODE");
    return exitCode.empty() ? 0 : int(std::stoul(exitCode));
}
