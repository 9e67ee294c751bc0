/*
 * Opens a user-named file with CreateFileW, refuses anything that is not a disk file, and wraps
 * the handle as a runtime descriptor for QFile. Writing opens or creates the file; reading needs
 * it to exist. Others may read, write or delete it meanwhile.
 */
#include "platform/RegularFile.h"

#include "platform/SystemError.h"

#include <QDir>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

bool openRegularFile(QFile &file, const QString &path, QIODevice::OpenMode mode, QString *reason)
{
    const bool writes = mode & QIODevice::WriteOnly;
    const HANDLE handle =
        CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()),
                    writes ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    writes ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        *reason = systemErrorText(int(GetLastError()));
        return false;
    }
    // A pipe or a console device would hold up the first read or write.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        *reason = QStringLiteral("not a regular file but a device");
        CloseHandle(handle);
        return false;
    }
    // Once this succeeds the descriptor owns the handle: closing fd closes the handle too.
    const int fd = _open_osfhandle(intptr_t(handle), writes ? _O_RDWR | _O_APPEND : _O_RDONLY);
    if (fd < 0) {
        *reason = systemErrorText(int(GetLastError()));
        CloseHandle(handle);
        return false;
    }
    if (!file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        *reason = file.errorString();
        // _close alone, as the handle now belongs to fd.
        _close(fd);
        return false;
    }
    return true;
}

// Windows has no limit on the size of a process's files.
void failWritesPastFileSizeLimit() {}
