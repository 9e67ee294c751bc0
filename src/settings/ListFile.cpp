#include "settings/ListFile.h"

#include "platform/AppError.h"
#include "settings/AtomicFile.h"
#include "settings/TextLines.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>

namespace {


QString fullPath(const QString &path)
{
    return QFileInfo(path).absoluteFilePath();
}

AppError cannotOpen(const QString &path, const QString &reason)
{
    return AppError(QStringLiteral("ファイル %1 は開けません。 %2 ").arg(fullPath(path), reason));
}

} // namespace

namespace ListFile {

std::optional<QStringList> read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (!file.exists())
            return std::nullopt;
        throw cannotOpen(path, file.errorString());
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw cannotOpen(path, file.errorString());
    std::optional<QStringList> entries = decode(bytes);
    if (!entries)
        throw cannotOpen(path,
                         QStringLiteral("Unicode 文字のマッピングがターゲットのマルチバイト コード "
                                        "ページに存在しません"));
    return entries;
}

AppError cannotCreate(const QString &path, const QString &reason)
{
    const QString file = fullPath(path);
    return AppError(
        failureText(QStringLiteral("ファイル \"%1\" を作成できません。").arg(file), file, reason));
}

bool holdsLineBreak(const QString &entry)
{
    return entry.contains(u'\r') || entry.contains(u'\n');
}

void write(const QString &path, const QStringList &entries)
{
    checkEntries(path, entries);
    QString reason;
    if (!writeFileAtomically(path, encode(entries), &reason))
        throw cannotCreate(path, reason);
}

void checkEntries(const QString &path, const QStringList &entries)
{
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (holdsLineBreak(entries[i]))
            throw cannotCreate(path, QStringLiteral("項目 %1 に改行が含まれています").arg(i));
    }
}

std::optional<QStringList> decode(const QByteArray &bytes)
{
    QByteArrayView body = bytes;
    if (body.startsWith(Utf8Mark))
        body = body.sliced(Utf8Mark.size());
    // Line by line: a long list makes no second copy of itself. Stateless: a
    // sequence cut off at a break or at the end is an error. The mark is
    // skipped above; any other one is text.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                       QStringConverter::Flag::ConvertInitialBom);
    const QList<QByteArrayView> lines = splitLines(body);
    QStringList entries;
    entries.reserve(lines.size());
    for (const QByteArrayView line : lines)
        entries.append(decoder.decode(line));
    if (decoder.hasError())
        return std::nullopt;
    return entries;
}

QByteArray encode(const QStringList &entries)
{
    Q_ASSERT(std::none_of(entries.cbegin(), entries.cend(), holdsLineBreak));
    return joinLines(Utf8Mark, entries, QStringConverter::Utf8);
}

} // namespace ListFile
