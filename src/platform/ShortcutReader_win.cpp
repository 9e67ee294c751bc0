#include "platform/ShortcutReader.h"

#include "platform/ComInit_win.h"

#include <QDir>
#include <QFileInfo>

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
} // namespace

std::optional<ShortcutTarget> readShortcut(const QString &linkFile, const QStringList &)
{
    // Only a plain file: a pipe or a device named *.lnk is not opened.
    if (!QFileInfo(linkFile).isFile())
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
    const std::wstring path = QDir::toNativeSeparators(linkFile).toStdWString();
    if (FAILED(file->Load(path.c_str(), STGM_READ)))
        return std::nullopt;

    // Only the stored target path is read, as it is: the link is never resolved,
    // and a link without a file-system target leaves the buffer empty.
    wchar_t target[TargetBufferSize] = {};
    WIN32_FIND_DATAW findData;
    link->GetPath(target, MAX_PATH, &findData, SLGP_UNCPRIORITY);
    return ShortcutTarget{QString::fromWCharArray(target), {}};
}
