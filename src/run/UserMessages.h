#pragma once

#include <QString>

#include <functional>

// Where the launcher shows its fixed messages ("Error", a failed shell open).
class UserMessages
{
public:
    virtual ~UserMessages() = default;
    // A box that the user closes; `closed` is called then, and the run waits
    // for it.
    virtual void showAndWait(const QString &text, std::function<void()> closed) = 0;
    // A notice that holds nothing up, for a machine nobody watches.
    virtual void notify(const QString &text) = 0;
};
