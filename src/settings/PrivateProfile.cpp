#include "settings/PrivateProfile.h"

#include "platform/LegacyCodePage.h"
#include "settings/TextLines.h"

#include <QStringDecoder>

#include <algorithm>
#include <climits>
#include <optional>
#include <ranges>

namespace {

constexpr qsizetype MaxStringLength = 2047;
constexpr QByteArrayView Utf16LeMark("\xFF\xFE");
constexpr QByteArrayView Utf16BeMark("\xFE\xFF");

// The text of valid UTF-8; nothing for bytes that are not. A mark at the start
// is text: the caller has taken off the file's own.
std::optional<QString> decodeUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                       QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

bool isAscii(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; });
}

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

PrivateProfile::PrivateProfile()
{
    setContent({});
}

PrivateProfile::PrivateProfile(const QByteArray &content)
{
    setContent(content);
}

void PrivateProfile::setContent(const QByteArray &bytes)
{
    m_sections = {Section()};
    m_sectionIndex.clear();

    const bool littleEndian = bytes.startsWith(Utf16LeMark);
    if (littleEndian || bytes.startsWith(Utf16BeMark)) {
        m_encoding = littleEndian ? Encoding::Utf16Le : Encoding::Utf16Be;
        // The mark (two bytes either way) is handled here; a second one is text.
        QStringDecoder decoder(littleEndian ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                               QStringConverter::Flag::ConvertInitialBom);
        const QString text = decoder.decode(QByteArrayView(bytes).sliced(Utf16LeMark.size()));
        for (const QStringView line : splitLines(QStringView(text)))
            appendLine({line.toString(), {}});
        return;
    }

    const bool marked = bytes.startsWith(Utf8Mark);
    const QByteArrayView body = QByteArrayView(bytes).sliced(marked ? Utf8Mark.size() : 0);
    // Plain ASCII, a new file's nothing included, is the code page's as much as
    // UTF-8's: where the system's own INI files are in the code page, it goes on
    // in the code page, as the system's profile functions read it.
    const bool systemFile = !marked && systemTextIsLegacyCodePage() && isAscii(body);
    if (const std::optional<QString> text = systemFile ? std::nullopt : decodeUtf8(body)) {
        m_encoding = marked ? Encoding::Utf8WithMark : Encoding::Utf8;
        for (const QStringView line : splitLines(QStringView(*text)))
            appendLine({line.toString(), {}});
        return;
    }

    // Not UTF-8 (or the system's ASCII): every line keeps its bytes. A UTF-8
    // mark says the file is meant as UTF-8, so only an unmarked one is tried in
    // the code page.
    const std::optional<QString> text = marked ? std::nullopt : decodeLegacyCodePage(body);
    m_encoding = text ? Encoding::LegacyCodePage : Encoding::Bytes;
    const QList<QByteArrayView> byteLines = splitLines(body);
    // Line breaks are the same bytes in the code page and never part of a
    // character there, so its text has the same lines.
    const QList<QStringView> textLines =
        text ? splitLines(QStringView(*text)) : QList<QStringView>();
    Q_ASSERT(!text || textLines.size() == byteLines.size());
    for (qsizetype i = 0; i < byteLines.size(); ++i) {
        const QByteArrayView lineBytes = byteLines[i];
        Line line;
        if (text) {
            line.text = textLines[i].toString();
        } else if (std::optional<QString> utf8 = decodeUtf8(lineBytes)) {
            line.text = std::move(*utf8);
        } else {
            line.text = QString::fromLatin1(lineBytes);
        }
        if (i == 0 && marked)
            line.bytes = Utf8Mark.toByteArray();
        line.bytes.append(lineBytes);
        appendLine(std::move(line));
    }
}

QByteArray PrivateProfile::content() const
{
    // Every line's text in order, encoded in one pass.
    const auto texts =
        m_sections | std::views::transform([](const Section &section) -> const QList<Line> & {
            return section.lines;
        }) |
        std::views::join |
        std::views::transform([](const Line &line) -> const QString & { return line.text; });
    switch (m_encoding) {
    case Encoding::Utf8:
        return joinLines({}, texts, QStringConverter::Utf8);
    case Encoding::Utf8WithMark:
        return joinLines(Utf8Mark, texts, QStringConverter::Utf8);
    case Encoding::Utf16Le:
        return joinLines(Utf16LeMark, texts, QStringConverter::Utf16LE);
    case Encoding::Utf16Be:
        return joinLines(Utf16BeMark, texts, QStringConverter::Utf16BE);
    case Encoding::LegacyCodePage:
    case Encoding::Bytes:
        break;
    }
    QByteArray bytes;
    for (const Section &section : m_sections) {
        for (const Line &line : section.lines)
            bytes.append(line.bytes).append("\r\n");
    }
    // The lines written may have taken away all that kept a file in no known
    // encoding from reading in the code page, where the lines it keeps would
    // read otherwise: the UTF-8 mark keeps the next start reading it as this one.
    if (m_encoding == Encoding::Bytes && !bytes.startsWith(Utf8Mark) && !decodeUtf8(bytes) &&
        decodeLegacyCodePage(bytes))
        bytes.prepend(Utf8Mark.toByteArray());
    return bytes;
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

void PrivateProfile::addLine(Section &section, Line line)
{
    const qsizetype equals = line.text.indexOf(u'=');
    if (equals >= 0)
        addName(section.keys, Name(line.text, QStringView(line.text).first(equals).trimmed()),
                section.lines.size());
    section.lines.append(std::move(line));
}

void PrivateProfile::appendLine(Line line)
{
    if (const auto name = sectionName(line.text)) {
        addName(m_sectionIndex, Name(line.text, *name), m_sections.size());
        m_sections.append(Section{{std::move(line)}, {}});
    } else {
        addLine(m_sections.back(), std::move(line));
    }
}

PrivateProfile::Line PrivateProfile::writtenLine(QString text)
{
    Line line{std::move(text), {}};
    if (m_encoding == Encoding::Bytes) {
        line.bytes = line.text.toUtf8();
    } else if (m_encoding == Encoding::LegacyCodePage) {
        if (std::optional<QByteArray> bytes = encodeLegacyCodePage(line.text))
            line.bytes = std::move(*bytes);
        else
            m_encoding = Encoding::Utf16Le;
    }
    return line;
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
    const QString &line = found.lines[*keyAt].text;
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

bool PrivateProfile::contains(const QString &section, const QString &key) const
{
    return findValue(section, key).has_value();
}

bool PrivateProfile::containsKeyStartingWith(const QString &section, QStringView prefix) const
{
    const auto sectionAt = m_sectionIndex.constFind(Name(section));
    if (sectionAt == m_sectionIndex.cend())
        return false;
    const NameIndex &keys = m_sections[*sectionAt].keys;
    return std::any_of(keys.keyBegin(), keys.keyEnd(), [prefix](const Name &key) {
        return key.text.startsWith(prefix, Qt::CaseInsensitive);
    });
}

PrivateProfile::Section &PrivateProfile::sectionToWrite(const QString &section)
{
    const auto sectionAt = m_sectionIndex.constFind(Name(section));
    if (sectionAt != m_sectionIndex.cend())
        return m_sections[*sectionAt];
    addName(m_sectionIndex, Name(section), m_sections.size());
    m_sections.append(Section{{writtenLine(u'[' + section + u']')}, {}});
    return m_sections.back();
}

void PrivateProfile::writeInto(Section &section, QStringView key, const QString &value)
{
    // Looked up without a copy of the key: only a new key keeps one.
    const auto keyAt = section.keys.constFind(Name(QString(), key));
    if (keyAt != section.keys.cend()) {
        // A line whose value stays the same stays as it is; a changed one keeps
        // the key's spelling.
        Line &line = section.lines[*keyAt];
        const qsizetype equals = line.text.indexOf(u'=');
        if (QStringView(line.text).sliced(equals + 1).trimmed() != value)
            line = writtenLine(keyLine(QStringView(line.text).first(equals).trimmed(), value));
        return;
    }
    // After the section's last line that holds something, so that blank lines
    // before the next section stay where they are.
    qsizetype at = section.lines.size();
    while (at > 1 && QStringView(section.lines[at - 1].text).trimmed().isEmpty())
        --at;
    section.lines.insert(at, writtenLine(keyLine(key, value)));
    addName(section.keys, Name(key.toString()), at);
}

void PrivateProfile::writeString(const QString &section, const QString &key, const QString &value)
{
    writeInto(sectionToWrite(section), key, value);
}

void PrivateProfile::writeNumbered(const QString &section, QStringView prefix,
                                   const QStringList &values)
{
    Section &found = sectionToWrite(section);
    // One buffer for every key: the prefix, then up to 19 digits.
    QString key(prefix.size() + 19, Qt::Uninitialized);
    QChar *digitsAt = std::copy(prefix.begin(), prefix.end(), key.data());
    for (qsizetype position = 0; position < values.size(); ++position) {
        char16_t digits[19];
        qsizetype count = 0;
        qsizetype rest = position;
        do {
            digits[count++] = char16_t(u'0' + rest % 10);
            rest /= 10;
        } while (rest > 0);
        std::reverse_copy(digits, digits + count, digitsAt);
        writeInto(found, QStringView(key).first(prefix.size() + count), values.at(position));
    }
}

void PrivateProfile::writeInteger(const QString &section, const QString &key, int value)
{
    writeString(section, key, QString::number(value));
}

void PrivateProfile::writeBool(const QString &section, const QString &key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}
