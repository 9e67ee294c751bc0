// What waiting for a launched program costs: CPU time used by Lantora while a
// program sleeps for 10 s, and the delay from the program's exit to the end of
// the wait beyond the documented pause.
#include "run/ItemLauncher.h"
#include "run/RunFlags.h"
#include "run/UserMessages.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <sys/resource.h>

#include <cmath>
#include <cstdio>

namespace {
class PrintedMessages : public UserMessages
{
public:
    void showMessage(const QString &text) override
    {
        std::printf("message: %s\n", qPrintable(text));
    }
};

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString exitStamp = dir.filePath(QStringLiteral("exit"));
    const QString program = dir.filePath(QStringLiteral("sleeper.exe"));
    QFile script(program);
    if (!script.open(QIODevice::WriteOnly))
        return 1;
    QTextStream(&script) << "#!/bin/sh\nsleep 10\ndate +%s%3N > '" << exitStamp << "'\n";
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    RunFlags flags;
    flags.RunEnabled = 1;
    PrintedMessages messages;
    ItemLauncher launcher(flags, messages, [] { return 0; });

    const double cpuBefore = cpuSeconds();
    const qint64 launchedAt = nowMs();
    launcher.RunItem(program);
    const qint64 returnedAt = nowMs();
    const double cpuUsed = cpuSeconds() - cpuBefore;

    QFile stamp(exitStamp);
    if (!stamp.open(QIODevice::ReadOnly))
        return 1;
    const qint64 exitedAt = stamp.readAll().trimmed().toLongLong();
    // The wait ends at the end of the pause in which the program ended.
    const qint64 pause = ItemLauncher::DefaultPauseMs;
    const qint64 documented =
        qint64(std::ceil(double(exitedAt - launchedAt) / double(pause))) * pause;
    const qint64 waited = returnedAt - launchedAt;

    std::printf("wait of %lld ms for a program that slept 10 s\n", static_cast<long long>(waited));
    std::printf("CPU time while waiting: %.1f ms = %.3f %% of one core (goal <= 0.5 %%)\n",
                cpuUsed * 1000, 100.0 * cpuUsed * 1000 / double(waited));
    std::printf("delay beyond the documented pause: %lld ms (goal <= 10 ms)\n",
                static_cast<long long>(waited - documented));
    return 0;
}
