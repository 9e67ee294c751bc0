#include "platform/DesktopModuleParts_linux.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gio/gunixmounts.h>
#include <liblnk.h>

#include <algorithm>
#include <optional>

#include <pwd.h>
#include <unistd.h>

namespace {
using SizeGetter = int (*)(liblnk_file_t *, size_t *, liblnk_error_t **);
using TextGetter = int (*)(liblnk_file_t *, uint8_t *, size_t, liblnk_error_t **);

// One open link file, closed and freed on every way out.
class LinkFile
{
public:
    explicit LinkFile(const QString &path)
    {
        // Only a plain file: opening a pipe or a device named *.lnk would block.
        if (!QFileInfo(path).isFile())
            return;
        if (liblnk_file_initialize(&m_file, &m_error) == 1)
            m_open = liblnk_file_open(m_file, QFile::encodeName(path).constData(), LIBLNK_OPEN_READ,
                                      &m_error) == 1;
    }
    ~LinkFile()
    {
        if (m_open)
            liblnk_file_close(m_file, &m_error);
        if (m_file)
            liblnk_file_free(&m_file, &m_error);
        liblnk_error_free(&m_error);
    }
    LinkFile(const LinkFile &) = delete;
    LinkFile &operator=(const LinkFile &) = delete;

    bool isOpen() const { return m_open; }

    // A text the link may hold; empty when it holds none or cannot give it.
    QString text(SizeGetter sizeOf, TextGetter get)
    {
        size_t size = 0;
        if (sizeOf(m_file, &size, &m_error) != 1 || size == 0)
            return {};
        QByteArray utf8(qsizetype(size), '\0');
        if (get(m_file, reinterpret_cast<uint8_t *>(utf8.data()), size, &m_error) != 1)
            return {};
        return QString::fromUtf8(utf8.constData()); // stops at the terminating NUL
    }

private:
    liblnk_file_t *m_file = nullptr;
    liblnk_error_t *m_error = nullptr;
    bool m_open = false;
};

// What a link holds about its target.
struct StoredLink
{
    QString target; // the local path, else the network path
    QString relativePath;
    QString volumeLabel;
    QString environmentTarget;
};

std::optional<StoredLink> readStoredLink(const QString &linkFile)
{
    LinkFile link(linkFile);
    if (!link.isOpen())
        return std::nullopt;
    StoredLink stored;
    stored.target =
        link.text(liblnk_file_get_utf8_local_path_size, liblnk_file_get_utf8_local_path);
    if (stored.target.isEmpty())
        stored.target =
            link.text(liblnk_file_get_utf8_network_path_size, liblnk_file_get_utf8_network_path);
    stored.relativePath =
        link.text(liblnk_file_get_utf8_relative_path_size, liblnk_file_get_utf8_relative_path);
    stored.volumeLabel =
        link.text(liblnk_file_get_utf8_volume_label_size, liblnk_file_get_utf8_volume_label);
    stored.environmentTarget = link.text(liblnk_file_get_utf8_environment_variables_location_size,
                                         liblnk_file_get_utf8_environment_variables_location);
    return stored;
}

bool hasDriveLetter(const QString &path)
{
    return path.size() >= 2 && path.at(1) == QLatin1Char(':') && path.at(0).isLetter() &&
           path.at(0).unicode() < 0x80;
}

bool isWindowsPath(const QString &path)
{
    return hasDriveLetter(path) || path.startsWith(QLatin1String("\\\\"));
}

// `base` followed by the folder names of `path`, "\" read as "/": "." stays
// where it is, ".." goes back one folder and stays at the top, as on Windows.
QStringList appendComponents(QStringList base, QString path)
{
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    for (const QString &name : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (name == QLatin1String("..")) {
            if (!base.isEmpty())
                base.removeLast();
        } else if (name != QLatin1String(".")) {
            base << name;
        }
    }
    return base;
}

// `names` below `folder` ("" for the root), each taken as it is or else, when
// no entry has that exact name, an entry whose name differs only in letter case.
std::optional<QString> findBelow(const QString &folder, const QStringList &names)
{
    const QString exact = folder + QLatin1Char('/') + names.join(QLatin1Char('/'));
    if (QFileInfo::exists(exact))
        return exact;
    QString path = folder;
    for (const QString &name : names) {
        const QString next = path + QLatin1Char('/') + name;
        if (QFileInfo::exists(next)) {
            path = next;
            continue;
        }
        const QStringList entries =
            QDir(path.isEmpty() ? QStringLiteral("/") : path)
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        const auto match =
            std::find_if(entries.cbegin(), entries.cend(), [&](const QString &entry) {
                return entry.compare(name, Qt::CaseInsensitive) == 0;
            });
        if (match == entries.cend())
            return std::nullopt;
        path += QLatin1Char('/') + *match;
    }
    return path;
}

QString folderPath(const QString &path)
{
    const QString clean = QDir::cleanPath(path);
    return clean == QLatin1String("/") ? QString() : clean;
}

// Where desktops mount removable volumes, each in a folder named after its label.
QStringList systemVolumeRoots()
{
    const passwd *account = getpwuid(geteuid());
    const QString user = account ? QFile::decodeName(account->pw_name) : QString();
    QStringList roots;
    if (!user.isEmpty())
        roots << QStringLiteral("/media/") + user << QStringLiteral("/run/media/") + user;
    roots << QStringLiteral("/media");
    return roots;
}

// udev names the links in /dev/disk/by-label after the label, with the bytes
// it does not keep in a file name written as \xNN.
QString decodeLabelLinkName(const QString &name)
{
    QByteArray bytes = QFile::encodeName(name);
    QByteArray decoded;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        bool isHex = false;
        if (bytes.at(i) == '\\' && i + 3 < bytes.size() && bytes.at(i + 1) == 'x') {
            const char value = char(bytes.mid(i + 2, 2).toUInt(&isHex, 16));
            if (isHex) {
                decoded += value;
                i += 3;
            }
        }
        if (!isHex)
            decoded += bytes.at(i);
    }
    return QString::fromUtf8(decoded);
}

// Mount points of the mounted volumes whose label is `label`, wherever they are mounted.
QStringList mountPointsWithLabel(const QString &label)
{
    QStringList devices;
    const QDir byLabel(QStringLiteral("/dev/disk/by-label"));
    for (const QString &name : byLabel.entryList(QDir::AllEntries | QDir::System)) {
        const QString device = QFileInfo(byLabel.filePath(name)).canonicalFilePath();
        if (!device.isEmpty() && decodeLabelLinkName(name).compare(label, Qt::CaseInsensitive) == 0)
            devices << device;
    }
    if (devices.isEmpty())
        return {};

    QStringList mountPoints;
    GList *mounts = g_unix_mounts_get(nullptr);
    for (const GList *item = mounts; item; item = item->next) {
        auto *mount = static_cast<GUnixMountEntry *>(item->data);
        const QString device =
            QFileInfo(QFile::decodeName(g_unix_mount_get_device_path(mount))).canonicalFilePath();
        if (devices.contains(device))
            mountPoints << QFile::decodeName(g_unix_mount_get_mount_path(mount));
    }
    g_list_free_full(mounts, reinterpret_cast<GDestroyNotify>(g_unix_mount_free));
    return mountPoints;
}

// The target's path after its drive letter, on a mounted volume with its label.
std::optional<QString> findOnVolume(const StoredLink &stored, const QStringList &volumeRoots)
{
    const QString &label = stored.volumeLabel;
    if (label.isEmpty() || !hasDriveLetter(stored.target) || label.contains(QLatin1Char('/')) ||
        label == QLatin1String(".") || label == QLatin1String(".."))
        return std::nullopt;
    const QStringList names = appendComponents({}, stored.target.mid(2));
    for (const QString &root : volumeRoots.isEmpty() ? systemVolumeRoots() : volumeRoots) {
        if (auto found = findBelow(folderPath(root), QStringList{label} + names))
            return found;
    }
    if (!volumeRoots.isEmpty())
        return std::nullopt;
    for (const QString &mountPoint : mountPointsWithLabel(label)) {
        if (auto found = findBelow(folderPath(mountPoint), names))
            return found;
    }
    return std::nullopt;
}
} // namespace

std::optional<ShortcutTarget> readLinkTarget(const QString &linkFile,
                                             const QStringList &volumeRoots)
{
    const std::optional<StoredLink> stored = readStoredLink(linkFile);
    if (!stored)
        return std::nullopt;
    if (!stored->target.isEmpty() && !isWindowsPath(stored->target))
        return ShortcutTarget{stored->target, {}};

    // A link made on another machine: its relative path first, so that a stick
    // carrying the links beside the programs works wherever it is mounted.
    if (!stored->relativePath.isEmpty()) {
        const QStringList linkFolder = QDir::cleanPath(QFileInfo(linkFile).absolutePath())
                                           .split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (auto found = findBelow({}, appendComponents(linkFolder, stored->relativePath)))
            return ShortcutTarget{*found, {}};
    }
    if (auto found = findOnVolume(*stored, volumeRoots))
        return ShortcutTarget{*found, {}};

    // Name what the link points to in its own terms, for the failure message.
    QString missing = stored->target;
    if (missing.isEmpty())
        missing = stored->environmentTarget;
    if (missing.isEmpty())
        missing = stored->relativePath;
    return ShortcutTarget{stored->target, missing};
}
