/*
 * Does the Windows side of staged saving. writeStagedFile() refuses a folder or read-only target,
 * creates a new file beside it under a random name, writes the content and deletes the file on
 * failure. syncFile() flushes a reopened handle, and renameOver() replaces the target with
 * write-through, which leaves syncFolder() nothing to do.
 */
#include "platform/FileCommit.h"

#include "platform/SystemError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <windows.h>

#include <string>

namespace {

std::wstring nativePath(const QString &path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

QString lastError()
{
    return systemErrorText(int(GetLastError()));
}

// A file of its own: CREATE_NEW, so an existing file or link is never written through.
HANDLE createBeside(const QString &target, QString *path)
{
    // Tries up to 100 random names. Only ERROR_FILE_EXISTS starts another try; any other failure
    // returns at once with the error still set.
    for (int attempt = 0; attempt < 100; ++attempt) {
        *path = target + QLatin1String(StagedFileMark) +
                QString::number(QRandomGenerator::global()->generate(), 36);
        // Share mode 0 keeps other opens out while the staged file is being written.
        const HANDLE file = CreateFileW(nativePath(*path).c_str(), GENERIC_WRITE, 0, nullptr,
                                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS)
            return file;
    }
    return INVALID_HANDLE_VALUE;
}

bool writeAll(HANDLE file, QByteArrayView content)
{
    const char *data = content.constData();
    qsizetype left = content.size();
    while (left > 0) {
        DWORD written = 0;
        // Each call writes at most 1 GiB so the count fits a DWORD; for example, 3 GiB takes three
        // calls.
        if (!WriteFile(file, data, DWORD(qMin<qsizetype>(left, 1 << 30)), &written, nullptr))
            return false;
        data += written;
        left -= written;
    }
    return true;
}

} // namespace

StagedFile writeStagedFile(const QString &target, const ContentSource &produce)
{
    const QFileInfo old(target);
    if (old.isDir())
        return {{}, systemErrorText(ERROR_ACCESS_DENIED)};
    // The read-only attribute stands in for the POSIX write-access check, and a read-only target
    // is refused as access denied.
    if (old.exists() && (GetFileAttributesW(nativePath(target).c_str()) & FILE_ATTRIBUTE_READONLY))
        return {{}, systemErrorText(ERROR_ACCESS_DENIED)};

    QString path;
    const HANDLE file = createBeside(target, &path);
    if (file == INVALID_HANDLE_VALUE)
        return {{}, lastError()};
    bool written = produce([file](QByteArrayView piece) { return writeAll(file, piece); });
    // GetLastError() is read before CloseHandle() can overwrite it.
    const QString error = written ? QString() : lastError();
    CloseHandle(file);
    if (!written) {
        DeleteFileW(nativePath(path).c_str());
        return {{}, error};
    }
    return {path, {}};
}

bool syncFile(const QString &path, QString *error)
{
    // FlushFileBuffers needs write access. Sharing read and write lets the handle open even while
    // the file is open elsewhere.
    const HANDLE file =
        CreateFileW(nativePath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    const bool synced = file != INVALID_HANDLE_VALUE && FlushFileBuffers(file);
    if (!synced)
        *error = lastError();
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    return synced;
}

bool renameOver(const QString &staged, const QString &target, QString *error)
{
    // MOVEFILE_REPLACE_EXISTING lets the rename overwrite the target, and MOVEFILE_WRITE_THROUGH
    // returns only once the move is on the disk.
    if (MoveFileExW(nativePath(staged).c_str(), nativePath(target).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    *error = lastError();
    return false;
}

bool syncFolder(const QString &)
{
    // MOVEFILE_WRITE_THROUGH has already put each rename on the disk.
    return true;
}
