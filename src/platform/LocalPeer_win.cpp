#include "platform/LocalPeer.h"

#include <QByteArray>
#include <QLocalSocket>

#include <qt_windows.h>

#include <optional>

namespace {
// The process at the other end of a pipe, whichever end we hold.
std::optional<DWORD> peerProcessId(const QLocalSocket &socket)
{
    const HANDLE pipe = HANDLE(socket.socketDescriptor());
    DWORD flags = 0;
    if (!GetNamedPipeInfo(pipe, &flags, nullptr, nullptr, nullptr))
        return std::nullopt;
    ULONG pid = 0;
    const BOOL found = (flags & PIPE_SERVER_END) ? GetNamedPipeClientProcessId(pipe, &pid)
                                                 : GetNamedPipeServerProcessId(pipe, &pid);
    if (!found)
        return std::nullopt;
    return DWORD(pid);
}

// The security identifier of the user a process runs as; empty when it cannot be read.
QByteArray processUser(DWORD pid)
{
    QByteArray user;
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process)
        return user;
    HANDLE token = nullptr;
    if (OpenProcessToken(process, TOKEN_QUERY, &token)) {
        DWORD size = 0;
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        QByteArray buffer(qsizetype(size), '\0');
        if (size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
            const PSID sid = reinterpret_cast<const TOKEN_USER *>(buffer.constData())->User.Sid;
            user = QByteArray(static_cast<const char *>(sid), qsizetype(GetLengthSid(sid)));
        }
        CloseHandle(token);
    }
    CloseHandle(process);
    return user;
}
} // namespace

// The pipe only lets our own user connect; the check on both ends also keeps a
// later start from speaking to a pipe that another user made first.
bool peerIsSameUser(const QLocalSocket &socket)
{
    const std::optional<DWORD> peer = peerProcessId(socket);
    if (!peer)
        return false;
    const QByteArray peerUser = processUser(*peer);
    return !peerUser.isEmpty() && peerUser == processUser(GetCurrentProcessId());
}

void allowPeerToComeForward(const QLocalSocket &socket)
{
    if (const std::optional<DWORD> peer = peerProcessId(socket))
        AllowSetForegroundWindow(*peer);
}
