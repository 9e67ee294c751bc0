#include "app/DefaultErrorBox.h"

#include <QMessageBox>

QString defaultErrorBoxText(const QString &message)
{
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void showDefaultErrorBox(const QString &message)
{
    QMessageBox::critical(nullptr, QStringLiteral("Lantora"), defaultErrorBoxText(message));
}
