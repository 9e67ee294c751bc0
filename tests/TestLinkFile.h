#pragma once

#include <QByteArray>
#include <QString>
#include <QtEndian>

// A shell link (.lnk) file built from the public layout of the format: a
// 0x4C-byte header, an optional LinkInfo (a volume with its label and a local
// base path, or a network share and a path suffix), the StringData entries in
// their fixed order, an optional environment-variable block and the terminal
// block. Only the parts that are set are written.
struct TestLink
{
    QByteArray localPath = {};     // ANSI local base path, e.g. "C:\\Apps\\Viewer.exe"
    QString unicodeLocalPath = {}; // the optional Unicode copy of the local base path
    QByteArray volumeLabel = {};   // label of the volume that holds the local path
    QByteArray networkShare = {};  // e.g. "\\\\server\\share"
    QByteArray networkSuffix = {}; // the path below the share
    QString relativePath = {};     // e.g. ".\\app\\demo.exe"
    QString workingFolder = {};
    QString arguments = {};
    QString environmentTarget = {}; // e.g. "%windir%\\system32\\demo.exe"

    QByteArray bytes() const
    {
        quint32 flags = IsUnicode;
        QByteArray body;
        if (!localPath.isEmpty() || !networkShare.isEmpty()) {
            flags |= HasLinkInfo;
            body += localPath.isEmpty() ? networkLinkInfo() : localLinkInfo();
        }
        const std::pair<quint32, QString> strings[] = {
            {HasRelativePath, relativePath},
            {HasWorkingDir, workingFolder},
            {HasArguments, arguments},
        };
        for (const auto &[flag, text] : strings) {
            if (text.isEmpty())
                continue;
            flags |= flag;
            appendU16(body, quint16(text.size()));
            appendUtf16(body, text);
        }
        if (!environmentTarget.isEmpty()) {
            flags |= HasExpString;
            body += environmentBlock();
        }
        body += QByteArray(4, '\0'); // terminal block
        return header(flags) + body;
    }

private:
    enum LinkFlag : quint32
    {
        HasLinkInfo = 0x02,
        HasRelativePath = 0x08,
        HasWorkingDir = 0x10,
        HasArguments = 0x20,
        IsUnicode = 0x80,
        HasExpString = 0x200,
    };

    static void appendU16(QByteArray &bytes, quint16 value)
    {
        value = qToLittleEndian(value);
        bytes.append(reinterpret_cast<const char *>(&value), 2);
    }

    static void appendU32(QByteArray &bytes, quint32 value)
    {
        value = qToLittleEndian(value);
        bytes.append(reinterpret_cast<const char *>(&value), 4);
    }

    static void appendUtf16(QByteArray &bytes, const QString &text)
    {
        for (const QChar c : text)
            appendU16(bytes, c.unicode());
    }

    static QByteArray header(quint32 flags)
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

    // With a Unicode path, its copies follow the ANSI ones (a 0x24-byte LinkInfo header).
    QByteArray localLinkInfo() const
    {
        const bool unicode = !unicodeLocalPath.isEmpty();
        const quint32 headerSize = unicode ? 0x24 : 0x1C;
        QByteArray strings;
        appendU32(strings, quint32(0x10 + volumeLabel.size() + 1)); // VolumeIDSize
        appendU32(strings, 3);                                      // DriveType: fixed
        appendU32(strings, 0x1234abcd);                             // DriveSerialNumber
        appendU32(strings, 0x10);                                   // VolumeLabelOffset
        strings.append(volumeLabel).append('\0');

        const quint32 localBasePathOffset = headerSize + quint32(strings.size());
        strings.append(localPath).append('\0');
        const quint32 suffixOffset = headerSize + quint32(strings.size());
        strings.append('\0');
        quint32 unicodePathOffset = 0;
        quint32 unicodeSuffixOffset = 0;
        if (unicode) {
            unicodePathOffset = headerSize + quint32(strings.size());
            appendUtf16(strings, unicodeLocalPath);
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

    QByteArray networkLinkInfo() const
    {
        constexpr quint32 headerSize = 0x1C;
        QByteArray network;
        appendU32(network,
                  quint32(0x14 + networkShare.size() + 1)); // CommonNetworkRelativeLinkSize
        appendU32(network, 0);                              // no device name, no provider
        appendU32(network, 0x14);                           // NetNameOffset
        appendU32(network, 0);                              // DeviceNameOffset
        appendU32(network, 0);                              // NetworkProviderType
        network.append(networkShare).append('\0');

        QByteArray info;
        appendU32(info, headerSize + quint32(network.size() + networkSuffix.size() + 1));
        appendU32(info, headerSize);
        appendU32(info, 0x2); // CommonNetworkRelativeLinkAndPathSuffix
        appendU32(info, 0);   // no VolumeID
        appendU32(info, 0);   // no LocalBasePath
        appendU32(info, headerSize);
        appendU32(info, headerSize + quint32(network.size()));
        return info + network + networkSuffix + '\0';
    }

    // EnvironmentVariableDataBlock: the target in ANSI (260 bytes) and UTF-16 (520 bytes).
    QByteArray environmentBlock() const
    {
        QByteArray block;
        appendU32(block, 0x314);
        appendU32(block, 0xA0000001);
        block.append(environmentTarget.toLatin1().leftJustified(260, '\0', true));
        QByteArray unicode;
        appendUtf16(unicode, environmentTarget);
        block.append(unicode.leftJustified(520, '\0', true));
        return block;
    }
};
