/*
 * Appends "." to a message whose last character sorts above "." ("failed" but not "done."), then
 * shows it in a critical box.
 */
#include "app/DefaultErrorBox.h"

#include "ui/MessageBox.h"

QString defaultErrorBoxText(const QString &message)
{
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void showDefaultErrorBox(const QString &message)
{
    showMessageBox(QMessageBox::Critical, defaultErrorBoxText(message));
}
