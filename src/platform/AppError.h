#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// An error whose text is meant for the user. It travels up to the application's
// default error box, which shows it and lets the program go on.
class AppError : public std::exception
{
public:
    explicit AppError(QString message);

    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// A failure as the user is told of it: the fixed text, then on a second line
// what failed (a path, as the system writes paths) and the system's reason.
QString failureText(const QString &text, const QString &path, const QString &reason);
