/*
 * Writes one tab-separated line per event to standard error and appends it to the log file,
 * keeping a single older copy. If the file cannot be written, standard error says so once for each
 * WatchLog; later failures stay silent.
 */
#include "app/WatchLog.h"

#include "platform/SystemFolders.h"
#include "run/RunEvent.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {
constexpr qint64 MaxLogBytes = 1024 * 1024;
} // namespace

QString WatchLog::defaultPath()
{
    return QDir(userStateFolder()).filePath(QStringLiteral("Pelmora/Lantora/watch.log"));
}

void WatchLog::write(const QString &event, const QString &detail)
{
    const QByteArray line = (isoTime(QDateTime::currentDateTime(), true) + QLatin1Char('\t') +
                             event + QLatin1Char('\t') + escapedText(detail))
                                .toUtf8() +
                            '\n';
    std::fprintf(stderr, "lantora --watch: %s", line.constData());
    // The size is checked before appending, so the file can end a little past the limit. A file of
    // 1,048,577 bytes is renamed to .1, replacing any older copy, and the line starts a new file.
    if (QFileInfo(m_path).size() > MaxLogBytes) {
        const QString older = m_path + QStringLiteral(".1");
        QFile::remove(older);
        QFile::rename(m_path, older);
    }
    QDir().mkpath(QFileInfo(m_path).path());
    QFile file(m_path);
    if (file.open(QIODevice::Append) && file.write(line) == line.size())
        return;
    if (m_warned)
        return;
    m_warned = true;
    std::fprintf(stderr, "lantora --watch: %s cannot be written: %s\n", qUtf8Printable(m_path),
                 qUtf8Printable(file.errorString()));
}
