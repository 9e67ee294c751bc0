// Any bytes as an INI file: reading never fails, a write changes only its key,
// and what is written reads back the same.

#include "settings/PrivateProfile.h"

#include <cstdint>
#include <cstdlib>

namespace {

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString window = QStringLiteral("Window");
    const QString condition = QStringLiteral("WBCondition");
    const QString left = QStringLiteral("Left");
    const QString dataPath = QStringLiteral("DataPath");

    PrivateProfile profile =
        parsed(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    const QString oldPath = profile.readString(condition, dataPath, QString());
    check(oldPath.size() <= 2047);
    profile.readInteger(window, QStringLiteral("Width"), 300);
    const bool oldLoop = profile.readBool(condition, QStringLiteral("Loop"), false);
    const int count = profile.readInteger(condition, QStringLiteral("ItemNum"), 0);
    for (int i = 0; i < qMin(count, 64); ++i)
        profile.readBool(condition, QStringLiteral("PrgPath%1").arg(i), false);

    // The file as the program leaves it reads back as it was written.
    const QByteArray content = profile.content();
    check(parsed(content).content() == content);

    profile.writeInteger(window, left, -5);
    profile.writeString(QStringLiteral("New"), QStringLiteral("Key"), QStringLiteral("/srv/デモ"));
    const PrivateProfile written = parsed(profile.content());
    check(written.encoding() == profile.encoding());
    check(written.readInteger(window, left, 0) == -5);
    check(written.readString(QStringLiteral("NEW"), QStringLiteral("key"), QString()) ==
          QStringLiteral("/srv/デモ"));
    // Keys not written stay.
    check(written.readString(condition, dataPath, QString()) == oldPath);
    check(written.readBool(condition, QStringLiteral("Loop"), false) == oldLoop);
    return 0;
}
