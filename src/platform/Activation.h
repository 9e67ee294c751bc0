#pragma once

#include <QByteArray>

#include <functional>

// Letting our window take the focus when a later start asks it to come
// forward. The desktop gives each start a token for that (Wayland's
// XDG_ACTIVATION_TOKEN, or X11's DESKTOP_STARTUP_ID), which the later start
// sends along. Windows has no token: there the later start allows the running
// instance to come forward (allowPeerToComeForward()).

// The token this start was given; empty when none.
QByteArray startupActivationToken();

// Our own start-up token is used up once the window is shown: the programs we
// launch must not inherit it.
void forgetStartupActivationToken();

// Runs `activate`, which activates our window, with the token a later start sent.
void activateWithToken(const QByteArray &token, const std::function<void()> &activate);
