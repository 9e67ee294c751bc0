/*
 * Holds user-facing error text, keeping a UTF-8 copy that what() returns.
 */
#include "AppError.h"

#include <QDir>

// m_message is declared first, so it is already set when m_utf8 is built from it.
AppError::AppError(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}

QString failureText(const QString &text, const QString &path, const QString &reason)
{
    return text + QLatin1Char('\n') + QDir::toNativeSeparators(path) + QLatin1String(": ") + reason;
}
