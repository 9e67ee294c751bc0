/*
 * Ties a button or menu item to an action. A follow lambda copies the action's state once now and
 * again on each QAction::changed, and a click or trigger of the widget calls QAction::trigger.
 */
#include "ui/ActionLink.h"

#include <QAbstractButton>
#include <QAction>

void linkButtonToAction(QAbstractButton *button, QAction *action)
{
    const auto follow = [button, action] {
        button->setText(action->text());
        button->setToolTip(action->statusTip());
        button->setEnabled(action->isEnabled());
    };
    // The changed signal only fires on later changes, so the current state is copied here.
    follow();
    QObject::connect(action, &QAction::changed, button, follow);
    QObject::connect(button, &QAbstractButton::clicked, action, &QAction::trigger);
}

void linkMenuItemToAction(QAction *item, QAction *action)
{
    // The caption is filled only once when empty and does not follow later changes to the action's
    // text.
    if (item->text().isEmpty())
        item->setText(action->text());
    const auto follow = [item, action] { item->setEnabled(action->isEnabled()); };
    follow();
    QObject::connect(action, &QAction::changed, item, follow);
    QObject::connect(item, &QAction::triggered, action, &QAction::trigger);
}
