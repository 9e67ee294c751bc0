#include "platform/DirectoryWalk.h"

#include <QDir>

#include <qt_windows.h>

#include <memory>
#include <string>
#include <vector>

namespace {
// Each level holds one open folder and one search: a tree deeper than this is
// not followed further down. Paths longer than the system's limit cannot be
// listed anyway, which ends the descent earlier in most trees.
constexpr std::size_t MaxDepth = 256;

struct SearchCloser
{
    void operator()(HANDLE search) const { FindClose(search); }
};
struct HandleCloser
{
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
// Closed on every way out, also when a callback throws.
using Search = std::unique_ptr<void, SearchCloser>;
using Handle = std::unique_ptr<void, HandleCloser>;

// One folder being listed: its path with a trailing separator, the search and
// its current entry, and (below the start) the folder itself held open.
struct Level
{
    std::wstring base;
    Handle pin;
    Search search;
    WIN32_FIND_DATAW entry = {};
};

// Starts listing the folder `base` (with its trailing separator); false when it
// cannot be listed.
bool startSearch(Level &level)
{
    const std::wstring pattern = level.base + L'*';
    const HANDLE search =
        FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &level.entry, FindExSearchNameMatch,
                         nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    level.search.reset(search);
    return true;
}

// Opens a subfolder that the listing showed as a plain folder. It is held open
// without leave to delete, so it cannot be renamed, removed or swapped for a
// link while it is walked; a folder that has become a link (a junction, a
// symbolic link, a mount point) meanwhile is refused.
std::unique_ptr<Level> openSubfolder(const std::wstring &path)
{
    const HANDLE folder = CreateFileW(
        path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (folder == INVALID_HANDLE_VALUE)
        return {};
    auto level = std::make_unique<Level>();
    level->pin.reset(folder);
    BY_HANDLE_FILE_INFORMATION info = {};
    if (!GetFileInformationByHandle(folder, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
        !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return {};
    level->base = path + L'\\';
    if (!startSearch(*level))
        return {};
    return level;
}

bool isDotOrDotDot(const wchar_t *name)
{
    return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}
} // namespace

void removeFilesInTree(const QString &folder,
                       const std::function<bool(const QString &fileName)> &isUnwanted)
{
    auto root = std::make_unique<Level>();
    root->base = QDir::toNativeSeparators(folder).toStdWString();
    if (root->base.empty())
        return;
    if (root->base.back() != L'\\')
        root->base += L'\\';
    if (!startSearch(*root))
        return;

    // The folders being listed, outermost first: one search per level, no recursion.
    std::vector<std::unique_ptr<Level>> levels;
    levels.push_back(std::move(root));
    bool haveEntry = true;
    while (!levels.empty()) {
        Level &level = *levels.back();
        if (!haveEntry) {
            if (FindNextFileW(level.search.get(), &level.entry)) {
                haveEntry = true;
            } else {
                levels.pop_back();
                continue;
            }
        }
        haveEntry = false;
        const WIN32_FIND_DATAW &entry = level.entry;
        if (isDotOrDotDot(entry.cFileName))
            continue;
        const std::wstring path = level.base + entry.cFileName;
        const bool isFolder = entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
        const bool isLink = entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
        if (isFolder && !isLink) {
            std::unique_ptr<Level> subfolder;
            if (levels.size() < MaxDepth)
                subfolder = openSubfolder(path);
            if (subfolder) {
                levels.push_back(std::move(subfolder));
                haveEntry = true;
                continue;
            }
        } else if (isUnwanted(QString::fromWCharArray(entry.cFileName))) {
            // A link is removed itself, never what it points to; a link to a
            // folder goes the way of a folder, which for a link removes only the link.
            if (isFolder)
                RemoveDirectoryW(path.c_str());
            else
                DeleteFileW(path.c_str());
        }
    }
}
