// Any bytes as a list file: decoded exactly when they are valid UTF-8 (after an
// optional mark), and the entries survive a write and a read unchanged.

#include "settings/ListFile.h"

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// Well-formed UTF-8 as the Unicode standard defines it: no overlong forms, no
// surrogates, nothing above U+10FFFF, no sequence cut off.
bool isWellFormedUtf8(const uint8_t *p, size_t size)
{
    size_t i = 0;
    while (i < size) {
        const uint8_t b = p[i];
        size_t length = 0;
        uint8_t low = 0x80, high = 0xBF;
        if (b < 0x80) {
            ++i;
            continue;
        }
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            if (b == 0xE0)
                low = 0xA0;
            if (b == 0xED)
                high = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            if (b == 0xF0)
                low = 0x90;
            if (b == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        if (i + length > size || p[i + 1] < low || p[i + 1] > high)
            return false;
        for (size_t k = 2; k < length; ++k) {
            if (p[i + k] < 0x80 || p[i + k] > 0xBF)
                return false;
        }
        i += length;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<QStringList> entries = ListFile::decode(bytes);
    const size_t mark = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    check(entries.has_value() == isWellFormedUtf8(data + mark, size - mark));
    if (!entries)
        return 0;

    for (const QString &entry : *entries)
        check(!entry.contains(u'\r') && !entry.contains(u'\n'));
    const QByteArray encoded = ListFile::encode(*entries);
    check(encoded.startsWith("\xEF\xBB\xBF"));
    check(ListFile::decode(encoded) == entries);
    // Nothing but the line breaks and the mark changes.
    if (!bytes.contains('\r') && bytes.endsWith('\n'))
        check(encoded.sliced(3) == bytes.sliced(mark).replace("\n", "\r\n"));
    return 0;
}
