#include "app/DefaultErrorBox.h"

#include <QMessageBox>

QString defaultErrorBoxText(const QString &message)
{
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void showDefaultErrorBox(const QString &message, QWidget *parent)
{
    QMessageBox::critical(parent, QStringLiteral("Lantora"), defaultErrorBoxText(message));
}
