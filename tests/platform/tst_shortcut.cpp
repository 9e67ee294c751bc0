#include "platform/ShortcutReader.h"

#include "TestFiles.h"

#include <QTemporaryDir>
#include <QtEndian>
#include <QTest>

#include <sys/stat.h>

namespace {
// Shell link files built from the public layout of the format: a 0x4C-byte
// header, an optional LinkInfo (volume + local base path, or a network share
// + path suffix), optional StringData, and the terminal block.
enum LinkFlag : quint32
{
    HasLinkInfo = 0x02,
    HasWorkingDir = 0x10,
    HasArguments = 0x20,
    IsUnicode = 0x80,
};

void appendU16(QByteArray &bytes, quint16 value)
{
    value = qToLittleEndian(value);
    bytes.append(reinterpret_cast<const char *>(&value), 2);
}

void appendU32(QByteArray &bytes, quint32 value)
{
    value = qToLittleEndian(value);
    bytes.append(reinterpret_cast<const char *>(&value), 4);
}

QByteArray header(quint32 flags)
{
    QByteArray bytes;
    appendU32(bytes, 0x4C);
    // LinkCLSID 00021401-0000-0000-C000-000000000046
    bytes.append(QByteArray::fromHex("0114020000000000c000000000000046"));
    appendU32(bytes, flags);
    appendU32(bytes, 0x20);            // FileAttributes: archive
    bytes.append(3 * 8, '\0');         // creation, access, write times
    appendU32(bytes, 0);               // FileSize
    appendU32(bytes, 0);               // IconIndex
    appendU32(bytes, 1);               // ShowCommand: normal
    bytes.append(2 + 2 + 4 + 4, '\0'); // HotKey, reserved
    return bytes;
}

// LinkInfo for a file on a local volume. With `unicodePath` the optional
// Unicode copies of the path follow the ANSI ones (a 0x24-byte LinkInfo header).
QByteArray localLinkInfo(const QByteArray &ansiPath, const QString &unicodePath = {})
{
    const bool unicode = !unicodePath.isEmpty();
    const quint32 headerSize = unicode ? 0x24 : 0x1C;
    QByteArray volume;
    appendU32(volume, 0x11); // VolumeIDSize
    appendU32(volume, 3);    // DriveType: fixed
    appendU32(volume, 0x1234abcd);
    appendU32(volume, 0x10); // VolumeLabelOffset
    volume.append('\0');     // empty label

    QByteArray strings = volume;
    const quint32 localBasePathOffset = headerSize + quint32(strings.size());
    strings.append(ansiPath).append('\0');
    const quint32 suffixOffset = headerSize + quint32(strings.size());
    strings.append('\0');
    quint32 unicodePathOffset = 0;
    quint32 unicodeSuffixOffset = 0;
    if (unicode) {
        unicodePathOffset = headerSize + quint32(strings.size());
        for (const QChar c : unicodePath)
            appendU16(strings, c.unicode());
        appendU16(strings, 0);
        unicodeSuffixOffset = headerSize + quint32(strings.size());
        appendU16(strings, 0);
    }

    QByteArray info;
    appendU32(info, headerSize + quint32(strings.size()));
    appendU32(info, headerSize);
    appendU32(info, 0x1);        // VolumeIDAndLocalBasePath
    appendU32(info, headerSize); // VolumeIDOffset
    appendU32(info, localBasePathOffset);
    appendU32(info, 0); // no CommonNetworkRelativeLink
    appendU32(info, suffixOffset);
    if (unicode) {
        appendU32(info, unicodePathOffset);
        appendU32(info, unicodeSuffixOffset);
    }
    return info + strings;
}

// LinkInfo for a file on a network share: the share's name plus a path suffix.
QByteArray networkLinkInfo(const QByteArray &share, const QByteArray &suffix)
{
    constexpr quint32 headerSize = 0x1C;
    QByteArray network;
    appendU32(network, quint32(0x14 + share.size() + 1)); // CommonNetworkRelativeLinkSize
    appendU32(network, 0);                                // no device name, no provider
    appendU32(network, 0x14);                             // NetNameOffset
    appendU32(network, 0);                                // DeviceNameOffset
    appendU32(network, 0);                                // NetworkProviderType
    network.append(share).append('\0');

    QByteArray info;
    appendU32(info, headerSize + quint32(network.size() + suffix.size() + 1));
    appendU32(info, headerSize);
    appendU32(info, 0x2); // CommonNetworkRelativeLinkAndPathSuffix
    appendU32(info, 0);   // no VolumeID
    appendU32(info, 0);   // no LocalBasePath
    appendU32(info, headerSize);
    appendU32(info, headerSize + quint32(network.size()));
    return info + network + suffix + '\0';
}

// One StringData entry: a count of characters, then UTF-16 text.
QByteArray stringData(const QString &text)
{
    QByteArray bytes;
    appendU16(bytes, quint16(text.size()));
    for (const QChar c : text)
        appendU16(bytes, c.unicode());
    return bytes;
}

QByteArray terminalBlock()
{
    return QByteArray(4, '\0');
}
} // namespace

class TestShortcut : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void targetPath_data();
    void targetPath();
    void missingFile();

private:
    QTemporaryDir m_dir;
};

void TestShortcut::targetPath_data()
{
    QTest::addColumn<QByteArray>("link");
    QTest::addColumn<QString>("target");

    QTest::newRow("linux path") << header(HasLinkInfo) + localLinkInfo("/srv/demo/show.mp4") +
                                       terminalBlock()
                                << "/srv/demo/show.mp4";
    QTest::newRow("windows path as stored")
        << header(HasLinkInfo) + localLinkInfo("C:\\Apps\\Viewer.exe") + terminalBlock()
        << "C:\\Apps\\Viewer.exe";
    QTest::newRow("arguments and working folder left out")
        << header(HasLinkInfo | HasWorkingDir | HasArguments | IsUnicode) +
               localLinkInfo("/opt/demo/run") + stringData("/opt/demo") +
               stringData("--fullscreen --loop") + terminalBlock()
        << "/opt/demo/run";
    QTest::newRow("unicode path") << header(HasLinkInfo | IsUnicode) +
                                         localLinkInfo("/srv/_/_.mp4",
                                                       QStringLiteral("/srv/デモ/紹介.mp4")) +
                                         terminalBlock()
                                  << "/srv/デモ/紹介.mp4";
    QTest::newRow("network path") << header(HasLinkInfo) +
                                         networkLinkInfo("\\\\server\\share", "demo\\show.mp4") +
                                         terminalBlock()
                                  << "\\\\server\\share\\demo\\show.mp4";
    QTest::newRow("no file-system target") << header(0) + terminalBlock() << "";
    QTest::newRow("cut short") << header(HasLinkInfo).left(40) << "";
    QTest::newRow("garbage") << QByteArray("this is not a shortcut at all, just text\n") << "";
    QTest::newRow("empty file") << QByteArray() << "";
}

void TestShortcut::targetPath()
{
    QFETCH(QByteArray, link);
    QFETCH(QString, target);
    const QString path = m_dir.filePath(QStringLiteral("Show.LnK"));
    writeTestFile(path, link);
    QCOMPARE(shortcutTargetPath(path), target);
}

void TestShortcut::missingFile()
{
    QCOMPARE(shortcutTargetPath(m_dir.filePath(QStringLiteral("missing.lnk"))), QString());
    QCOMPARE(shortcutTargetPath(m_dir.path()), QString());
    // A pipe would block whoever opens it.
    const QString pipe = m_dir.filePath(QStringLiteral("pipe.lnk"));
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QCOMPARE(shortcutTargetPath(pipe), QString());
}

QTEST_GUILESS_MAIN(TestShortcut)
#include "tst_shortcut.moc"
