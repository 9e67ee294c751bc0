#include "platform/DirectoryWalk.h"

#include <QFile>

#include <memory>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Each level holds one open folder: a tree deeper than this (someone else's
// prank in a shared temp folder) is not followed further down, so the walk
// never runs the process out of file handles.
constexpr std::size_t MaxDepth = 256;

struct FolderCloser
{
    void operator()(DIR *dir) const { closedir(dir); }
};
// Closed on every way out, also when a callback throws.
using OpenFolder = std::unique_ptr<DIR, FolderCloser>;

OpenFolder listingOf(int fd)
{
    if (fd < 0)
        return {};
    DIR *dir = fdopendir(fd);
    if (!dir)
        ::close(fd);
    return OpenFolder(dir);
}

dev_t deviceOf(int fd)
{
    struct stat status = {};
    return fstat(fd, &status) == 0 ? status.st_dev : dev_t(-1);
}

// O_NOFOLLOW: a subfolder swapped for a link after it was listed is refused, not
// entered. A folder on another file system (a mount under the temp folder, which
// may be slow or hang) is not entered either.
OpenFolder openSubfolder(int parentFd, const char *name, dev_t device)
{
    const int fd = openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0 && deviceOf(fd) != device) {
        ::close(fd);
        return {};
    }
    return listingOf(fd);
}

bool isDotOrDotDot(const char *name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Most file systems tell the kind in the listing; the others need a look at the
// entry itself, never through a link.
bool isFolder(int parentFd, const dirent &entry)
{
    if (entry.d_type != DT_UNKNOWN)
        return entry.d_type == DT_DIR;
    struct stat status;
    return fstatat(parentFd, entry.d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISDIR(status.st_mode);
}

// The entry itself, never through a link: the user's, and not made read-only by its owner.
bool isOwnedAndWritable(int parentFd, const char *name, uid_t user)
{
    struct stat status;
    return fstatat(parentFd, name, &status, AT_SYMLINK_NOFOLLOW) == 0 && status.st_uid == user &&
           (status.st_mode & S_IWUSR);
}
} // namespace

void removeFilesInTree(const QString &folder,
                       const std::function<bool(const QString &fileName)> &isUnwanted)
{
    OpenFolder root = listingOf(
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root)
        return;
    const dev_t device = deviceOf(dirfd(root.get()));
    const uid_t user = geteuid();

    // The folders being listed, outermost first: one open listing per level, no recursion.
    std::vector<OpenFolder> levels;
    levels.push_back(std::move(root));
    while (!levels.empty()) {
        DIR *dir = levels.back().get();
        const int fd = dirfd(dir);
        const dirent *entry = readdir(dir);
        if (!entry) {
            levels.pop_back();
            continue;
        }
        if (isDotOrDotDot(entry->d_name))
            continue;
        if (isFolder(fd, *entry)) {
            OpenFolder subfolder;
            if (levels.size() < MaxDepth)
                subfolder = openSubfolder(fd, entry->d_name, device);
            if (subfolder) {
                levels.push_back(std::move(subfolder));
                continue;
            }
        } else if (isUnwanted(QFile::decodeName(entry->d_name)) &&
                   isOwnedAndWritable(fd, entry->d_name, user)) {
            // Never AT_REMOVEDIR: an entry that has become a folder meanwhile stays.
            unlinkat(fd, entry->d_name, 0);
        }
    }
}
