#pragma once

#include <QMessageBox>

// The program's message boxes: caption "Lantora", at the default screen
// position, and wide enough that the window manager can show the caption
// beside its title-bar buttons, however short the message. Modal; returns the
// button chosen.
QMessageBox::StandardButton
showMessageBox(QMessageBox::Icon icon, const QString &text,
               QMessageBox::StandardButtons buttons = QMessageBox::Ok,
               QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
