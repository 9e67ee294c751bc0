/*
 * Sends the message to the application object when it is an ErrorReporter; otherwise logs it as
 * critical.
 */
#include "ui/ErrorReporter.h"

#include <QCoreApplication>

void reportHandlerError(const QString &message)
{
    if (auto *reporter = dynamic_cast<ErrorReporter *>(QCoreApplication::instance()))
        reporter->reportError(message);
    else
        qCritical("%s", qUtf8Printable(message));
}
