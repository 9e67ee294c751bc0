#include "platform/Activation.h"

#include <QtGlobal>

QByteArray startupActivationToken()
{
    QByteArray token = qgetenv("XDG_ACTIVATION_TOKEN");
    return token.isEmpty() ? qgetenv("DESKTOP_STARTUP_ID") : token;
}

void forgetStartupActivationToken()
{
    qunsetenv("XDG_ACTIVATION_TOKEN");
    qunsetenv("DESKTOP_STARTUP_ID");
}

void activateWithToken(const QByteArray &token, const std::function<void()> &activate)
{
    // On Wayland, Qt hands the compositor the token it finds in the environment
    // when the window asks for the focus. Removed at once, so launched programs
    // never inherit it.
    if (!token.isEmpty())
        qputenv("XDG_ACTIVATION_TOKEN", token);
    activate();
    qunsetenv("XDG_ACTIVATION_TOKEN");
}
