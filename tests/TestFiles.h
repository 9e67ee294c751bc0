#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryFile>

// Writes `content` to `path` with the given permissions; a test cannot go on
// without its files, so a failure ends it.
inline void writeTestFile(const QString &path, const QByteArray &content,
                          QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(content) != content.size() || !file.setPermissions(permissions))
        qFatal("cannot write %s", qPrintable(path));
}

// An executable shell script running `body`.
inline void writeTestScript(const QString &path, const QByteArray &body)
{
    writeTestFile(path, "#!/bin/sh\n" + body,
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The file's bytes; a null array when it cannot be read.
inline QByteArray readTestFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Permission bits do not stop root, nor a Windows program that Wine runs as
// root: a file without write permission that still opens for writing says so.
inline bool runningAsRoot()
{
    QTemporaryFile probe;
    if (!probe.open())
        return false;
    probe.close();
    QFile::setPermissions(probe.fileName(), QFile::ReadOwner);
    QFile file(probe.fileName());
    const bool writable = file.open(QIODevice::WriteOnly | QIODevice::Append);
    file.close();
    QFile::setPermissions(probe.fileName(), QFile::ReadOwner | QFile::WriteOwner);
    return writable;
}

// Whether a file without write permission refuses to be written: Windows' own
// read-only attribute does, whoever asks; permission bits do not stop root.
inline bool readOnlyFileRefusesWrites()
{
#ifdef Q_OS_WIN
    return true;
#else
    return !runningAsRoot();
#endif
}
