#include "settings/PrivateProfile.h"

#include "platform/LegacyCodePage.h"
#include "settings/TextLines.h"

#include <QStringDecoder>

#include <algorithm>
#include <climits>
#include <optional>
#include <ranges>
#include <vector>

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

// The position a list key spells after its prefix: decimal digits, without a
// leading zero, as writeNumbered() writes them; -1 for anything else.
qsizetype positionIn(QStringView digits)
{
    if (digits.isEmpty() || digits.size() > 18 || (digits.size() > 1 && digits.front() == u'0'))
        return -1;
    qsizetype position = 0;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return -1;
        position = position * 10 + (c.unicode() - u'0');
    }
    return position;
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

// Whether `text` begins with `name`, without regard to case. ASCII letters,
// as the program's own names have, are folded here; anything else goes to
// Qt's comparison.
bool startsWithName(QStringView text, QStringView name)
{
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t a = text[i].unicode();
        const char16_t b = name[i].unicode();
        if (a >= 0x80 || b >= 0x80)
            return text.first(name.size()).compare(name, Qt::CaseInsensitive) == 0;
        if (a != b && (a | 0x20) != (b | 0x20))
            return false;
        // Letters only: '@' and '`', '[' and '{' differ by the same bit.
        if (a != b && ((a | 0x20) < u'a' || (a | 0x20) > u'z'))
            return false;
    }
    return true;
}

// The position in a line "`prefix`<digits>=...", spaces around the key
// allowed: what positionIn() makes of the digits; -1 for any other line. Read
// in one pass, as every line of a long list goes through here.
qsizetype listPosition(QStringView line, QStringView prefix)
{
    qsizetype at = 0;
    while (at < line.size() && line[at].isSpace())
        ++at;
    if (line.size() - at < prefix.size() || !startsWithName(line.sliced(at), prefix))
        return -1;
    at += prefix.size();
    const qsizetype digits = at;
    while (at < line.size() && line[at] >= u'0' && line[at] <= u'9')
        ++at;
    const qsizetype digitsEnd = at;
    while (at < line.size() && line[at].isSpace())
        ++at;
    if (at == line.size() || line[at] != u'=')
        return -1;
    return positionIn(line.sliced(digits, digitsEnd - digits));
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
    m_text.clear();
    m_bytes.clear();
    m_replaced = 0;
    m_bytesMarked = false;

    // The file's text is the store as it stands: the lines point into it.
    const auto keepLines = [this](QString text) {
        m_text = std::move(text);
        const QStringView all(m_text);
        for (const QStringView line : splitLines(all))
            appendLine({{quint32(line.data() - all.data()), quint32(line.size())}, {}});
    };
    const bool littleEndian = bytes.startsWith(Utf16LeMark);
    if (littleEndian || bytes.startsWith(Utf16BeMark)) {
        m_encoding = littleEndian ? Encoding::Utf16Le : Encoding::Utf16Be;
        // The mark (two bytes either way) is handled here; a second one is text.
        QStringDecoder decoder(littleEndian ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                               QStringConverter::Flag::ConvertInitialBom);
        keepLines(decoder.decode(QByteArrayView(bytes).sliced(Utf16LeMark.size())));
        return;
    }

    const bool marked = bytes.startsWith(Utf8Mark);
    const QByteArrayView body = QByteArrayView(bytes).sliced(marked ? Utf8Mark.size() : 0);
    // Plain ASCII, a new file's nothing included, is the code page's as much as
    // UTF-8's: where the system's own INI files are in the code page, it goes on
    // in the code page, as the system's profile functions read it.
    const bool systemFile = !marked && systemTextIsLegacyCodePage() && isAscii(body);
    if (std::optional<QString> text = systemFile ? std::nullopt : decodeUtf8(body)) {
        m_encoding = marked ? Encoding::Utf8WithMark : Encoding::Utf8;
        keepLines(std::move(*text));
        return;
    }

    // Not UTF-8 (or the system's ASCII): every line keeps its bytes. A UTF-8
    // mark says the file is meant as UTF-8, so only an unmarked one is tried in
    // the code page.
    std::optional<QString> text = marked ? std::nullopt : decodeLegacyCodePage(body);
    m_encoding = text ? Encoding::LegacyCodePage : Encoding::Bytes;
    m_bytesMarked = marked;
    m_bytes = body.toByteArray();
    const QList<QByteArrayView> byteLines = splitLines(QByteArrayView(m_bytes));
    const auto bytesSpan = [this](QByteArrayView line) {
        return Span{quint32(line.data() - m_bytes.constData()), quint32(line.size())};
    };
    if (text) {
        // Line breaks are the same bytes in the code page and never part of a
        // character there, so its text has the same lines.
        m_text = std::move(*text);
        const QStringView all(m_text);
        const QList<QStringView> textLines = splitLines(all);
        Q_ASSERT(textLines.size() == byteLines.size());
        for (qsizetype i = 0; i < byteLines.size(); ++i)
            appendLine({{quint32(textLines[i].data() - all.data()), quint32(textLines[i].size())},
                        bytesSpan(byteLines[i])});
        return;
    }
    for (const QByteArrayView lineBytes : byteLines) {
        const std::optional<QString> utf8 = decodeUtf8(lineBytes);
        const Span textSpan{quint32(m_text.size()), 0};
        m_text.append(utf8 ? *utf8 : QString::fromLatin1(lineBytes));
        appendLine(
            {{textSpan.start, quint32(m_text.size() - textSpan.start)}, bytesSpan(lineBytes)});
    }
}

QByteArray PrivateProfile::content() const
{
    QByteArray bytes;
    writeContent([&bytes](QByteArrayView piece) {
        bytes.append(piece);
        return true;
    });
    return bytes;
}

bool PrivateProfile::writeContent(const std::function<bool(QByteArrayView)> &write) const
{
    const auto lines = m_sections |
                       std::views::transform([](const Section &section) -> const QList<Line> & {
                           return section.lines;
                       }) |
                       std::views::join;
    // Every line's text in order, encoded as it goes.
    const auto texts =
        lines | std::views::transform([this](const Line &line) { return text(line); });
    switch (m_encoding) {
    case Encoding::Utf8:
        return writeLines({}, texts, QStringConverter::Utf8, write);
    case Encoding::Utf8WithMark:
        return writeLines(Utf8Mark, texts, QStringConverter::Utf8, write);
    case Encoding::Utf16Le:
        return writeLines(Utf16LeMark, texts, QStringConverter::Utf16LE, write);
    case Encoding::Utf16Be:
        return writeLines(Utf16BeMark, texts, QStringConverter::Utf16BE, write);
    case Encoding::LegacyCodePage:
    case Encoding::Bytes:
        break;
    }
    QByteArray bytes;
    if (m_bytesMarked)
        bytes.append(Utf8Mark);
    for (const Line &line : lines)
        bytes.append(QByteArrayView(m_bytes).sliced(line.bytes.start, line.bytes.size))
            .append("\r\n");
    // The lines written may have taken away all that kept a file in no known
    // encoding from reading in the code page, where the lines it keeps would
    // read otherwise: the UTF-8 mark keeps the next start reading it as this one.
    if (m_encoding == Encoding::Bytes && !bytes.startsWith(Utf8Mark) && !decodeUtf8(bytes) &&
        decodeLegacyCodePage(bytes))
        bytes.prepend(Utf8Mark.toByteArray());
    return write(bytes);
}

bool PrivateProfile::keepsBytes() const
{
    return m_encoding == Encoding::LegacyCodePage || m_encoding == Encoding::Bytes;
}

QStringView PrivateProfile::text(const Line &line) const
{
    return QStringView(m_text).sliced(line.text.start, line.text.size);
}

std::optional<QStringView> PrivateProfile::keyOf(QStringView line)
{
    const qsizetype equals = line.indexOf(u'=');
    if (equals < 0)
        return std::nullopt;
    return line.first(equals).trimmed();
}

bool PrivateProfile::isListKey(QStringView key)
{
    return !key.isEmpty() && key.back() >= u'0' && key.back() <= u'9';
}

void PrivateProfile::appendLine(Line line)
{
    const QStringView lineText = text(line);
    if (sectionName(lineText)) {
        m_sections.append(Section{{line}, {}});
        return;
    }
    Section &section = m_sections.back();
    if (const auto key = keyOf(lineText); key && !isListKey(*key))
        section.namedKeys.append(section.lines.size());
    section.lines.append(line);
}

const PrivateProfile::Section *PrivateProfile::findSection(QStringView name) const
{
    for (qsizetype i = 1; i < m_sections.size(); ++i) {
        if (sectionName(text(m_sections[i].lines.first()))->compare(name, Qt::CaseInsensitive) == 0)
            return &m_sections[i];
    }
    return nullptr;
}

qsizetype PrivateProfile::findKey(const Section &section, QStringView key) const
{
    const auto matches = [&](qsizetype place) {
        const std::optional<QStringView> found = keyOf(text(section.lines[place]));
        return found && found->compare(key, Qt::CaseInsensitive) == 0;
    };
    if (!isListKey(key)) {
        const auto found =
            std::find_if(section.namedKeys.cbegin(), section.namedKeys.cend(), matches);
        return found == section.namedKeys.cend() ? -1 : *found;
    }
    // Line 0 is the section's name.
    for (qsizetype place = 1; place < section.lines.size(); ++place) {
        if (matches(place))
            return place;
    }
    return -1;
}

template <typename Found>
void PrivateProfile::forEachNumbered(const Section &section, QStringView prefix, qsizetype count,
                                     Found found) const
{
    std::vector<bool> seen(count, false);
    for (qsizetype place = 1; place < section.lines.size(); ++place) {
        const qsizetype position = listPosition(text(section.lines[place]), prefix);
        if (position < 0 || position >= count || seen[position])
            continue;
        seen[position] = true;
        found(position, place);
    }
}

QStringView PrivateProfile::valueOf(QStringView line)
{
    QStringView value = line.sliced(line.indexOf(u'=') + 1).trimmed();
    if (value.size() >= 2 && value.front() == value.back() &&
        (value.front() == u'"' || value.front() == u'\''))
        value = value.sliced(1, value.size() - 2);
    return value.first(qMin(value.size(), MaxStringLength));
}

std::optional<QStringView> PrivateProfile::findValue(const QString &section,
                                                     const QString &key) const
{
    const Section *found = findSection(section);
    const qsizetype place = found ? findKey(*found, key) : -1;
    if (place < 0)
        return std::nullopt;
    return valueOf(text(found->lines[place]));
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

QList<int> PrivateProfile::readIntegers(const QString &section, QStringView prefix, qsizetype count,
                                        int defaultValue) const
{
    QList<int> values(count, defaultValue);
    if (const Section *found = findSection(section)) {
        forEachNumbered(*found, prefix, count, [&](qsizetype position, qsizetype place) {
            values[position] =
                parseInteger(valueOf(text(found->lines[place]))).value_or(defaultValue);
        });
    }
    return values;
}

bool PrivateProfile::containsAny(const QString &section, QStringView prefix, qsizetype count) const
{
    bool any = false;
    if (const Section *found = findSection(section))
        forEachNumbered(*found, prefix, count, [&](qsizetype, qsizetype) { any = true; });
    return any;
}

PrivateProfile::Line PrivateProfile::storeLine(QStringView lineText)
{
    Line line{{quint32(m_text.size()), quint32(lineText.size())}, {}};
    m_text.append(lineText);
    if (m_encoding == Encoding::Bytes) {
        const QByteArray bytes = lineText.toUtf8();
        line.bytes = {quint32(m_bytes.size()), quint32(bytes.size())};
        m_bytes.append(bytes);
    } else if (m_encoding == Encoding::LegacyCodePage) {
        if (const std::optional<QByteArray> bytes = encodeLegacyCodePage(lineText.toString())) {
            line.bytes = {quint32(m_bytes.size()), quint32(bytes->size())};
            m_bytes.append(*bytes);
        } else {
            m_encoding = Encoding::Utf16Le;
            m_bytes.clear();
        }
    }
    return line;
}

void PrivateProfile::dropReplacedLines()
{
    if (m_replaced <= m_text.size() / 2)
        return;
    QString text;
    text.reserve(m_text.size() - m_replaced);
    QByteArray bytes;
    for (Section &section : m_sections) {
        for (Line &line : section.lines) {
            const QStringView old = this->text(line);
            line.text = {quint32(text.size()), line.text.size};
            text.append(old);
            if (keepsBytes()) {
                const QByteArrayView oldBytes =
                    QByteArrayView(m_bytes).sliced(line.bytes.start, line.bytes.size);
                line.bytes = {quint32(bytes.size()), line.bytes.size};
                bytes.append(oldBytes);
            }
        }
    }
    m_text = std::move(text);
    m_bytes = std::move(bytes);
    m_replaced = 0;
}

PrivateProfile::Section &PrivateProfile::sectionToWrite(const QString &name)
{
    if (const Section *found = findSection(name))
        return m_sections[found - m_sections.constData()];
    m_sections.append(Section{{storeLine(QString(u'[' + name + u']'))}, {}});
    return m_sections.back();
}

void PrivateProfile::replaceValue(Section &section, qsizetype place, QStringView value)
{
    // A line whose value stays the same stays as it is; a changed one keeps
    // the key's spelling.
    Line &line = section.lines[place];
    const QStringView old = text(line);
    const qsizetype equals = old.indexOf(u'=');
    if (old.sliced(equals + 1).trimmed() == value)
        return;
    const QStringView key = old.first(equals).trimmed();
    const qsizetype size = key.size() + 1 + value.size();
    if (size <= old.size() && !keepsBytes()) {
        // Where it fits, as a new check mark does, the line is written over
        // itself: the store neither grows nor moves.
        QChar *out = m_text.data() + line.text.start;
        out = std::copy(key.begin(), key.end(), out);
        *out++ = u'=';
        std::copy(value.begin(), value.end(), out);
        m_replaced += old.size() - size;
        line.text.size = quint32(size);
        return;
    }
    m_replaced += old.size();
    // Built first: the store may move as it grows.
    const QString written = keyLine(key, value);
    line = storeLine(written);
}

void PrivateProfile::appendToSection(Section &section, const QString &lineText)
{
    qsizetype at = section.lines.size();
    while (at > 1 && text(section.lines[at - 1]).trimmed().isEmpty())
        --at;
    section.lines.insert(at, storeLine(lineText));
    // The places after it move down by one.
    auto later = std::lower_bound(section.namedKeys.begin(), section.namedKeys.end(), at);
    for (auto place = later; place != section.namedKeys.end(); ++place)
        ++*place;
    if (const auto key = keyOf(lineText); key && !isListKey(*key))
        section.namedKeys.insert(later, at);
}

void PrivateProfile::writeString(const QString &section, const QString &key, const QString &value)
{
    Section &found = sectionToWrite(section);
    const qsizetype place = findKey(found, key);
    if (place >= 0)
        replaceValue(found, place, value);
    else
        appendToSection(found, keyLine(key, value));
    dropReplacedLines();
}

void PrivateProfile::writeNumbered(const QString &section, QStringView prefix,
                                   const QStringList &values)
{
    Section &found = sectionToWrite(section);
    // The keys the section holds take their values where they are; the others
    // follow at the end of the section, in order.
    std::vector<bool> present(values.size(), false);
    forEachNumbered(found, prefix, values.size(), [&](qsizetype position, qsizetype place) {
        present[position] = true;
        replaceValue(found, place, values.at(position));
    });
    QString key;
    for (qsizetype position = 0; position < values.size(); ++position) {
        if (present[position])
            continue;
        key = prefix.toString();
        key.append(QString::number(position));
        appendToSection(found, keyLine(key, values.at(position)));
    }
    dropReplacedLines();
}

void PrivateProfile::writeInteger(const QString &section, const QString &key, int value)
{
    writeString(section, key, QString::number(value));
}

void PrivateProfile::writeBool(const QString &section, const QString &key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}
