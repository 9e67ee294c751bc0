#pragma once

#include <QString>

// Where the launcher shows its fixed messages ("Error", a failed shell open).
class UserMessages
{
public:
    virtual ~UserMessages() = default;
    // Modal: returns once the user has closed the message.
    virtual void showMessage(const QString &text) = 0;
};
