#pragma once

#include <QString>

// The text the default error box shows: the message, with a "." appended when
// its last character sorts above ".".
QString defaultErrorBoxText(const QString &message);

// Shows an error that no handler caught: caption "Lantora", error icon, OK.
void showDefaultErrorBox(const QString &message);
