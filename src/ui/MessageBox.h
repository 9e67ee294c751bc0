#pragma once

#include <QMessageBox>

#include <functional>

// The program's message boxes: caption "Lantora", at the default screen
// position, and wide enough that the window manager can show the caption
// beside its title-bar buttons, however short the message.

// Modal; returns the button chosen.
QMessageBox::StandardButton
showMessageBox(QMessageBox::Icon icon, const QString &text,
               QMessageBox::StandardButtons buttons = QMessageBox::Ok,
               QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

// Modal to the whole program, but returns at once; `closed` is called once the
// user has closed the box, which then goes.
void openMessageBox(QMessageBox::Icon icon, const QString &text, std::function<void()> closed);
