// Any bytes as an INI file: reading never fails, a file left as it is writes
// back its own bytes, a write changes only its key, and what is written reads
// back the same, in the file's own encoding or, for a value that its code page
// cannot hold, in UTF-16.

#include "settings/PrivateProfile.h"

#include <QStringDecoder>

#include <cstdint>
#include <cstdlib>

namespace {

using Encoding = PrivateProfile::Encoding;

const QString Window = QStringLiteral("Window");
const QString Condition = QStringLiteral("WBCondition");
const QString Left = QStringLiteral("Left");
const QString DataPath = QStringLiteral("DataPath");
const QString Loop = QStringLiteral("Loop");

PrivateProfile parsed(const QByteArray &content)
{
    PrivateProfile profile;
    profile.setContent(content);
    return profile;
}

void check(bool condition)
{
    if (!condition)
        std::abort();
}

bool isUtf16(Encoding encoding)
{
    return encoding == Encoding::Utf16Le || encoding == Encoding::Utf16Be;
}

// Every line, the last one too, ends with CR LF: the breaks the profile writes.
template <typename Text> bool hasCrLfLines(const Text &text)
{
    if (!text.isEmpty() && text.back() != u'\n')
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' && (i + 1 == text.size() || text[i + 1] != u'\n'))
            return false;
        if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r'))
            return false;
    }
    return true;
}

// The file as it was read comes back byte for byte, as long as its line breaks
// are the ones written and, in UTF-16, it holds whole characters' worth of
// bytes.
bool writesBackItsBytes(const QByteArray &bytes, Encoding encoding)
{
    if (!isUtf16(encoding))
        return hasCrLfLines(bytes);
    const QByteArrayView body = QByteArrayView(bytes).sliced(2);
    if (body.size() % 2 != 0)
        return false;
    QStringDecoder decoder(encoding == Encoding::Utf16Le ? QStringConverter::Utf16LE
                                                         : QStringConverter::Utf16BE,
                           QStringConverter::Flag::ConvertInitialBom);
    return hasCrLfLines(QString(decoder.decode(body)));
}

// Writes a value into a copy of the profile and reads the result as the next
// start would.
void checkWrite(PrivateProfile profile, const QString &value)
{
    const Encoding before = profile.encoding();
    const QString oldPath = profile.readString(Condition, DataPath, QString());
    const bool oldLoop = profile.readBool(Condition, Loop, false);

    profile.writeInteger(Window, Left, -5);
    profile.writeString(QStringLiteral("New"), QStringLiteral("Key"), value);
    // Only a value that the code page cannot hold changes the encoding.
    check(profile.encoding() == before ||
          (before == Encoding::LegacyCodePage && profile.encoding() == Encoding::Utf16Le));

    const PrivateProfile written = parsed(profile.content());
    // A file whose every foreign byte was written over is plain UTF-8 now, and
    // reads the same.
    check(written.encoding() == profile.encoding() ||
          (profile.encoding() == Encoding::Bytes &&
           (written.encoding() == Encoding::Utf8 || written.encoding() == Encoding::Utf8WithMark)));
    check(written.readInteger(Window, Left, 0) == -5);
    check(written.readString(QStringLiteral("NEW"), QStringLiteral("key"), QString()) == value);
    // Keys not written stay.
    check(written.readString(Condition, DataPath, QString()) == oldPath);
    check(written.readBool(Condition, Loop, false) == oldLoop);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const PrivateProfile profile = parsed(bytes);
    check(profile.readString(Condition, DataPath, QString()).size() <= 2047);
    profile.readInteger(Window, QStringLiteral("Width"), 300);
    const int count = profile.readInteger(Condition, QStringLiteral("ItemNum"), 0);
    // The walk through a list's keys reads each as a look-up of its own does.
    const QList<int> marks = profile.readIntegers(Condition, u"PrgPath", qBound(0, count, 64), -1);
    for (int i = 0; i < marks.size(); ++i)
        check(marks[i] == profile.readInteger(Condition, QStringLiteral("PrgPath%1").arg(i), -1));

    // The file as the program leaves it reads back as it was written.
    const QByteArray content = profile.content();
    if (writesBackItsBytes(bytes, profile.encoding()))
        check(content == bytes);
    const PrivateProfile again = parsed(content);
    check(again.encoding() == profile.encoding());
    check(again.content() == content);

    // Shift-JIS holds the first value, not the second.
    checkWrite(profile, QStringLiteral("/srv/デモ"));
    checkWrite(profile, QStringLiteral("/srv/데모"));
    return 0;
}
