#include "platform/LegacyCodePage.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>

namespace {

constexpr QStringConverter::Flags ConverterFlags = QStringConverter::Flag::Stateless;

// Code page 932 by one of the names ICU gives it. Not every build maps every
// name alike (some "Shift_JIS" turns 0x5C into a yen sign, which would break
// every Windows path), so each one is tried on bytes whose meaning in code page
// 932 is known: a backslash, a tilde, a full-width tilde and a circled one.
// Nothing when the runtime has none of them.
const char *converterName()
{
    static const char *const name = []() -> const char * {
        for (const char *candidate : {"windows-31j", "cp932", "Shift_JIS"}) {
            QStringDecoder decoder(candidate, ConverterFlags);
            if (!decoder.isValid())
                continue;
            const QString probe = decoder.decode(QByteArrayView("\x5C\x7E\x81\x60\x87\x40"));
            if (!decoder.hasError() && probe == u"\\~\uFF5E\u2460")
                return candidate;
        }
        return nullptr;
    }();
    return name;
}

bool isAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

} // namespace

std::optional<QString> decodeLegacyCodePage(QByteArrayView bytes)
{
    const char *name = converterName();
    if (!name)
        return std::nullopt;
    QStringDecoder decoder(name, ConverterFlags);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<QByteArray> encodeLegacyCodePage(QStringView text)
{
    // The code page holds ASCII as it is, and most values written are numbers:
    // they need no converter.
    if (isAscii(text))
        return text.toLatin1();
    const char *name = converterName();
    if (!name)
        return std::nullopt;
    QStringEncoder encoder(name, ConverterFlags);
    QByteArray bytes = encoder.encode(text);
    // A converter may stand in a look-alike for a character it lacks; only
    // bytes that read back as the text hold it.
    if (encoder.hasError() || decodeLegacyCodePage(bytes) != text)
        return std::nullopt;
    return bytes;
}

bool systemTextIsLegacyCodePage()
{
    return false;
}
