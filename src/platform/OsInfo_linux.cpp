#include "platform/OsInfo_linux.h"
#include "platform/OsInfo.h"

#include <QFile>
#include <QRegularExpression>

#include <optional>

#include <sys/utsname.h>

namespace {

// The value of `key` in an os-release text: KEY=value lines in shell syntax, where
// a value may be quoted with "" (in which \ escapes $ " \ `) or '' (taken as is),
// or unquoted (in which \ escapes any character). Comments, blank lines and lines
// that are not assignments are skipped; the last assignment of a key wins.
QString osReleaseValue(const QByteArray &text, QByteArrayView key)
{
    std::optional<QByteArray> found;
    for (const QByteArray &rawLine : text.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        const qsizetype equals = line.indexOf('=');
        if (line.startsWith('#') || equals <= 0 || QByteArrayView(line).first(equals) != key)
            continue;
        QByteArray value;
        char quote = 0;
        bool complete = true;
        for (qsizetype i = equals + 1; i < line.size(); ++i) {
            const char c = line.at(i);
            if (quote == '\'') {
                if (c == '\'')
                    quote = 0;
                else
                    value += c;
            } else if (quote == '"') {
                if (c == '"')
                    quote = 0;
                else if (c == '\\' && i + 1 < line.size() &&
                         QByteArrayView("$\"\\`").contains(line.at(i + 1)))
                    value += line.at(++i);
                else
                    value += c;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '\\') {
                complete = i + 1 < line.size();
                if (complete)
                    value += line.at(++i);
            } else if (c == ' ' || c == '\t') {
                break; // an unquoted blank ends the value
            } else {
                value += c;
            }
        }
        if (complete && quote == 0)
            found = value;
    }
    return found ? QString::fromUtf8(*found) : QString();
}

QByteArray readOsRelease()
{
    for (const char *path : {"/etc/os-release", "/usr/lib/os-release"}) {
        QFile file(QString::fromLatin1(path));
        if (file.open(QIODevice::ReadOnly))
            return file.readAll();
    }
    return {};
}

QString kernelRelease()
{
    utsname names{};
    return uname(&names) == 0 ? QString::fromUtf8(names.release) : QString();
}

} // namespace

QString osDescriptionOf(const QByteArray &osRelease, const QString &kernelRelease)
{
    // The leading numbers of the release; "6.1.0-28-amd64" gives 6, 1 and 0.
    static const QRegularExpression numbers(
        QStringLiteral("^([0-9]+)(?:\\.([0-9]+))?(?:\\.([0-9]+))?"));
    const QRegularExpressionMatch match = numbers.match(kernelRelease);
    const QString build = QStringLiteral("Build %1.%2.%3")
                              .arg(match.captured(1).toInt())
                              .arg(match.captured(2).toInt())
                              .arg(match.captured(3).toInt());
    // CR LF, which a label shows as one line break.
    return osReleaseValue(osRelease, "PRETTY_NAME") + QStringLiteral("\r\n") + build;
}

QString osDescription()
{
    return osDescriptionOf(readOsRelease(), kernelRelease());
}
