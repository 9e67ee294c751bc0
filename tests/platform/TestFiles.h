#pragma once

#include <QFile>
#include <QString>
#include <QTest>

// Writes `content` to `path` with the given permissions (an executable script
// takes ExeOwner and a shebang line).
inline void writeTestFile(const QString &path, const QByteArray &content,
                          QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(content), content.size());
    file.close();
    QVERIFY(file.setPermissions(permissions));
}

inline void writeTestScript(const QString &path, const QByteArray &body)
{
    writeTestFile(path, "#!/bin/sh\n" + body,
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

inline QByteArray readTestFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
