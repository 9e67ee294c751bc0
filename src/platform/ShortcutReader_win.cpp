#include "platform/ShortcutReader.h"

#include "platform/ComInit_win.h"

#include <QDir>

#include <qt_windows.h>

#include <objidl.h>
#include <shlobj.h>

#include <memory>
#include <string>

namespace {
struct ComRelease
{
    void operator()(IUnknown *object) const { object->Release(); }
};
// Released on every way out.
template <typename Interface> using ComPtr = std::unique_ptr<Interface, ComRelease>;

// GetPath may fill MAX_PATH characters; one more keeps the text terminated.
constexpr int TargetBufferSize = MAX_PATH + 1;

// The link file itself, never what it leads to: Qt's file information follows
// a "*.lnk" to its target, so a link whose target is missing or a folder would
// look like no file at all. A folder or a device named *.lnk is not opened.
bool isPlainFile(const std::wstring &path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}
} // namespace

std::optional<ShortcutTarget> readShortcut(const QString &linkFile, const QStringList &)
{
    const std::wstring path = QDir::toNativeSeparators(linkFile).toStdWString();
    if (!isPlainFile(path))
        return std::nullopt;
    ensureComInitialised();

    IShellLinkW *rawLink = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void **>(&rawLink))))
        return std::nullopt;
    const ComPtr<IShellLinkW> link(rawLink);
    IPersistFile *rawFile = nullptr;
    if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&rawFile))))
        return std::nullopt;
    const ComPtr<IPersistFile> file(rawFile);
    if (FAILED(file->Load(path.c_str(), STGM_READ)))
        return std::nullopt;

    // Only the stored target path is read, as it is: the link is never resolved,
    // and a link without a file-system target leaves the buffer empty.
    wchar_t target[TargetBufferSize] = {};
    WIN32_FIND_DATAW findData;
    link->GetPath(target, MAX_PATH, &findData, SLGP_UNCPRIORITY);
    return ShortcutTarget{QString::fromWCharArray(target), {}};
}
