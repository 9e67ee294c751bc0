#pragma once

#include "run/UserMessages.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdio>
#include <functional>

// What the launch benchmarks share.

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

// An executable script at `path`.
inline bool writeScript(const QString &path, const QByteArray &body)
{
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly))
        return false;
    script.write(body);
    script.close();
    return script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}
