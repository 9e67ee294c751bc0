#include "settings/PrivateProfile.h"

#include "platform/AppError.h"
#include "settings/AtomicFile.h"
#include "settings/TextLines.h"

#include <QFile>
#include <QStringDecoder>

#include <climits>
#include <optional>

namespace {

constexpr qsizetype MaxStringLength = 2047;
const QByteArray Utf16LeMark("\xFF\xFE");

// The name in a "[name]" line; nothing for any other line.
std::optional<QStringView> sectionName(QStringView line)
{
    line = line.trimmed();
    if (!line.startsWith(u'['))
        return std::nullopt;
    const qsizetype close = line.lastIndexOf(u']');
    if (close < 0)
        return std::nullopt;
    return line.sliced(1, close - 1).trimmed();
}

QString keyLine(QStringView key, QStringView value)
{
    QString line;
    line.reserve(key.size() + 1 + value.size());
    line.append(key).append(u'=').append(value);
    return line;
}

int digitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return 16;
}

std::optional<int> parseInteger(QStringView text)
{
    while (text.startsWith(u' '))
        text = text.sliced(1);
    bool negative = false;
    if (text.startsWith(u'+') || text.startsWith(u'-')) {
        negative = text.front() == u'-';
        text = text.sliced(1);
    }
    int base = 10;
    if (text.startsWith(u"0x") || text.startsWith(u"0X")) {
        base = 16;
        text = text.sliced(2);
    } else if (text.startsWith(u'$') || text.startsWith(u'x') || text.startsWith(u'X')) {
        base = 16;
        text = text.sliced(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    const quint64 limit = base == 16 ? 0xFFFFFFFFu : quint64(INT_MAX) + (negative ? 1 : 0);
    quint64 magnitude = 0;
    for (const QChar c : text) {
        const int digit = digitValue(c);
        if (digit >= base)
            return std::nullopt;
        magnitude = magnitude * base + digit;
        if (magnitude > limit)
            return std::nullopt;
    }
    // Hexadecimal spells the number's 32 bits; the sign then negates them.
    const quint32 bits = negative ? 0u - quint32(magnitude) : quint32(magnitude);
    return int(bits);
}

} // namespace

// Folds code points the way the case-blind comparison does, so that names
// that compare equal hash alike.
size_t PrivateProfile::Name::hash(QStringView text)
{
    size_t hash = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (c < 0x80) {
            // The names this program writes: spare the table look-up.
            if (c >= u'A' && c <= u'Z')
                c += u'a' - u'A';
        } else {
            if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
                c = QChar::surrogateToUcs4(char16_t(c), text[++i].unicode());
            c = QChar::toCaseFolded(c);
        }
        hash = hash * 31 + c;
    }
    return hash;
}

PrivateProfile::PrivateProfile(QString filePath) : m_filePath(std::move(filePath))
{
    setContent({});
}

bool PrivateProfile::load()
{
    QFile file(m_filePath);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    const bool unreadable = file.error() != QFileDevice::NoError && file.exists();
    setContent(unreadable ? QByteArray() : bytes);
    m_unreadable = unreadable;
    return !unreadable;
}

void PrivateProfile::save() const
{
    QString reason;
    if (!isSavable() || !writeFileAtomically(m_filePath, content(), &reason))
        throw cannotWrite(m_filePath);
}

AppError PrivateProfile::cannotWrite(const QString &path)
{
    return AppError(QStringLiteral("%1 に書き込めません").arg(path));
}

void PrivateProfile::setContent(const QByteArray &bytes)
{
    m_unreadable = false;
    QByteArrayView body = bytes;
    QStringConverter::Encoding codec = QStringConverter::Utf8;
    m_encoding = Encoding::Utf8;
    if (body.startsWith(Utf16LeMark)) {
        m_encoding = Encoding::Utf16Le;
        codec = QStringConverter::Utf16LE;
        body = body.sliced(Utf16LeMark.size());
    } else if (body.startsWith(Utf8Mark)) {
        m_encoding = Encoding::Utf8WithMark;
        body = body.sliced(Utf8Mark.size());
    }
    // The mark is handled above; a second one is text.
    QStringDecoder decoder(codec, QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(body);
    if (decoder.hasError() && m_encoding == Encoding::Utf8) {
        // Decoding it as UTF-8 would replace its other characters for good.
        m_encoding = Encoding::Bytes;
        text = QString::fromLatin1(body);
    }

    m_sections = {Section()};
    m_sectionIndex.clear();
    for (const QStringView piece : splitLines(QStringView(text))) {
        const QString line = piece.toString();
        if (const auto name = sectionName(line)) {
            addName(m_sectionIndex, Name(line, *name), m_sections.size());
            m_sections.append(Section{{line}, {}});
        } else {
            addLine(m_sections.back(), line);
        }
    }
}

QByteArray PrivateProfile::content() const
{
    QStringList lines;
    for (const Section &section : m_sections)
        lines += section.lines;
    switch (m_encoding) {
    case Encoding::Utf16Le:
        return joinLines(Utf16LeMark, lines, QStringConverter::Utf16LE);
    case Encoding::Utf8WithMark:
        return joinLines(Utf8Mark, lines, QStringConverter::Utf8);
    case Encoding::Bytes:
        return joinLines({}, lines, QStringConverter::Latin1);
    case Encoding::Utf8:
        break;
    }
    return joinLines({}, lines, QStringConverter::Utf8);
}

void PrivateProfile::addName(NameIndex &names, const Name &name, qsizetype place)
{
    // A name that repeats keeps pointing at its first place. One look-up: a
    // new name grows the index.
    const qsizetype known = names.size();
    qsizetype &slot = names[name];
    if (names.size() != known)
        slot = place;
}

void PrivateProfile::addLine(Section &section, const QString &line)
{
    const qsizetype equals = line.indexOf(u'=');
    if (equals >= 0)
        addName(section.keys, Name(line, QStringView(line).first(equals).trimmed()),
                section.lines.size());
    section.lines.append(line);
}

std::optional<QStringView> PrivateProfile::findValue(const QString &section,
                                                     const QString &key) const
{
    const auto sectionAt = m_sectionIndex.constFind(Name(section));
    if (sectionAt == m_sectionIndex.cend())
        return std::nullopt;
    const Section &found = m_sections[*sectionAt];
    const auto keyAt = found.keys.constFind(Name(key));
    if (keyAt == found.keys.cend())
        return std::nullopt;
    const QString &line = found.lines[*keyAt];
    QStringView value = QStringView(line).sliced(line.indexOf(u'=') + 1).trimmed();
    if (value.size() >= 2 && value.front() == value.back() &&
        (value.front() == u'"' || value.front() == u'\''))
        value = value.sliced(1, value.size() - 2);
    return value.first(qMin(value.size(), MaxStringLength));
}

QString PrivateProfile::readString(const QString &section, const QString &key,
                                   const QString &defaultValue) const
{
    const std::optional<QStringView> value = findValue(section, key);
    return value ? value->toString() : defaultValue;
}

int PrivateProfile::readInteger(const QString &section, const QString &key, int defaultValue) const
{
    return parseInteger(findValue(section, key).value_or(QStringView())).value_or(defaultValue);
}

bool PrivateProfile::readBool(const QString &section, const QString &key, bool defaultValue) const
{
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void PrivateProfile::writeString(const QString &section, const QString &key, const QString &value)
{
    const auto sectionAt = m_sectionIndex.constFind(Name(section));
    if (sectionAt == m_sectionIndex.cend()) {
        addName(m_sectionIndex, Name(section), m_sections.size());
        m_sections.append(Section{{u'[' + section + u']'}, {}});
        addLine(m_sections.back(), keyLine(key, value));
        return;
    }
    Section &found = m_sections[*sectionAt];
    const auto keyAt = found.keys.constFind(Name(key));
    if (keyAt != found.keys.cend()) {
        // A line whose value stays the same stays as it is; a changed one keeps
        // the key's spelling.
        QString &line = found.lines[*keyAt];
        const qsizetype equals = line.indexOf(u'=');
        if (QStringView(line).sliced(equals + 1).trimmed() != value)
            line = keyLine(QStringView(line).first(equals).trimmed(), value);
        return;
    }
    // After the section's last line that holds something, so that blank lines
    // before the next section stay where they are.
    qsizetype at = found.lines.size();
    while (at > 1 && QStringView(found.lines[at - 1]).trimmed().isEmpty())
        --at;
    found.lines.insert(at, keyLine(key, value));
    addName(found.keys, Name(key), at);
}

void PrivateProfile::writeInteger(const QString &section, const QString &key, int value)
{
    writeString(section, key, QString::number(value));
}

void PrivateProfile::writeBool(const QString &section, const QString &key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}
