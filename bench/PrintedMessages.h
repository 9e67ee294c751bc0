#pragma once

#include "run/UserMessages.h"

#include <QString>

#include <cstdio>
#include <functional>

// A launch's messages printed rather than shown: a benchmark has nobody to click OK.
class PrintedMessages : public UserMessages
{
public:
    void showAndWait(const QString &text, std::function<void()> closed) override
    {
        notify(text);
        closed();
    }
    void notify(const QString &text) override { std::printf("message: %s\n", qPrintable(text)); }
};
