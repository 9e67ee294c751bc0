#include "platform/Activation.h"

// Windows lets a window take the focus when the later start has allowed it
// (allowPeerToComeForward()); there is no token to pass or to keep from
// launched programs.

QByteArray startupActivationToken()
{
    return {};
}

QByteArray activationTokenToSend()
{
    return {};
}

void forgetStartupActivationToken() {}

void activateWithToken(const QByteArray &, const std::function<void()> &activate)
{
    activate();
}
