#pragma once

class QLocalSocket;

// The other end of a connected local socket, as the single-instance protocol
// needs it.

// True when the process at the other end runs as our own user.
bool peerIsSameUser(const QLocalSocket &socket);

// Lets the instance at the other end take the focus when it comes forward.
// Windows grants that only to a process the user's own start has named;
// elsewhere the desktop's activation token, sent along, does it.
void allowPeerToComeForward(const QLocalSocket &socket);
