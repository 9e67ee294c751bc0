#include "platform/ShortcutReader.h"

#include <QFile>
#include <QFileInfo>

#include <liblnk.h>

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
} // namespace

QString shortcutTargetPath(const QString &linkFile)
{
    LinkFile link(linkFile);
    if (!link.isOpen())
        return {};
    const QString local =
        link.text(liblnk_file_get_utf8_local_path_size, liblnk_file_get_utf8_local_path);
    if (!local.isEmpty())
        return local;
    return link.text(liblnk_file_get_utf8_network_path_size, liblnk_file_get_utf8_network_path);
}
