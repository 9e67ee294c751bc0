#pragma once

#include "platform/AppError.h"

#include <QString>

#include <exception>
#include <utility>

// Qt lets no exception leave a slot or an event handler. So an error that a
// handler raises for the user ends where the handler was called: runHandler()
// catches it there and hands it to the application object, which shows it.
class ErrorReporter
{
public:
    virtual void reportError(const QString &message) = 0;

protected:
    ~ErrorReporter() = default;
};

// Hands the message to the application object. An application of another kind
// (a test's own) gets it on standard error.
void reportHandlerError(const QString &message);

// Runs a handler and reports the error it raises. False when it raised one.
template <typename Handler> bool runHandler(Handler &&handler)
{
    try {
        std::forward<Handler>(handler)();
        return true;
    } catch (const AppError &error) {
        reportHandlerError(error.message());
    } catch (const std::exception &error) {
        reportHandlerError(QString::fromLocal8Bit(error.what()));
    }
    return false;
}
