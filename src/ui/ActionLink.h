#pragma once

class QAbstractButton;
class QAction;
class QString;

// A button or menu item that runs an action and always shows the action's
// enabled state. A button also takes the action's caption, and its hint (kept
// as the action's status tip) as the button's tool tip; a menu item keeps its
// own caption when it has one.
void linkButtonToAction(QAbstractButton *button, QAction *action);
void linkMenuItemToAction(QAction *item, QAction *action);
