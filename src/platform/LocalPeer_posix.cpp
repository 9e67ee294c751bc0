#include "platform/LocalPeer.h"

#include <QLocalSocket>

#include <sys/socket.h>
#include <unistd.h>

// Only a process of our own user may ask us to come forward, and a later start
// only speaks to an instance of its own user.
bool peerIsSameUser(const QLocalSocket &socket)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    return getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials,
                      &length) == 0 &&
           credentials.uid == getuid();
}

void allowPeerToComeForward(const QLocalSocket &) {}
