// What waiting for a launched program costs: CPU time used by Lantora while a
// program sleeps for 10 s, and the delay from the program's exit to the end of
// the wait beyond the documented pause. Then, with "next at once" on and the run
// log written as in the real program, the time from a program's exit to the
// next program's start, and how often a looping run launches an entry that
// exits at once.
#include "LaunchBench.h"
#include "run/EntryList.h"
#include "run/ItemLauncher.h"
#include "run/RunFlags.h"
#include "run/RunLog.h"
#include "run/RunSequence.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {
constexpr int SeamlessRounds = 20;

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

qint64 nowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// bash's clock in microseconds, written without starting another program.
QByteArray stampInto(const QString &file)
{
    return "echo \"${EPOCHREALTIME/./}\" > '" + QFile::encodeName(file) + "'\n";
}

qint64 readStamp(const QString &file)
{
    QFile stamp(file);
    return stamp.open(QIODevice::ReadOnly) ? stamp.readAll().trimmed().toLongLong() : 0;
}

// The entries of a run; notes when the run reaches the second, that is when
// the wait for the first has ended.
class Entries : public EntryList
{
public:
    QStringList paths;
    mutable qint64 reachedSecondUs = 0;

    int count() const override { return int(paths.size()); }
    QString text(int index) const override
    {
        if (index == 1)
            reachedSecondUs = nowUs();
        return paths.at(index);
    }
    bool isTicked(int) const override { return true; }
    std::chrono::seconds timeLimit(int) const override { return {}; }
};

double median(std::vector<qint64> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? double(values[middle])
                             : double(values[middle - 1] + values[middle]) / 2.0;
}

// "min/median/max" of microseconds, in milliseconds.
std::string spreadMs(const std::vector<qint64> &us)
{
    const auto [least, most] = std::minmax_element(us.begin(), us.end());
    char text[64];
    std::snprintf(text, sizeof text, "%.2f/%.2f/%.2f", double(*least) / 1000.0, median(us) / 1000.0,
                  double(*most) / 1000.0);
    return text;
}

int measureLongWait(const QTemporaryDir &dir)
{
    const QString exitStamp = dir.filePath(QStringLiteral("exit"));
    const QString program = dir.filePath(QStringLiteral("sleeper.exe"));
    if (!writeScript(program,
                     "#!/bin/sh\nsleep 10\ndate +%s%3N > '" + QFile::encodeName(exitStamp) + "'\n"))
        return 1;

    RunFlags flags;
    flags.runEnabled = true;
    PrintedMessages messages;
    ItemLauncher launcher(flags, messages);

    QEventLoop loop;
    const double cpuBefore = cpuSeconds();
    const qint64 launchedAt = nowMs();
    launcher.launch({0, program},
                    [&loop](LaunchOutcome, std::chrono::milliseconds) { loop.quit(); });
    loop.exec();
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

// A program that runs 1.2 s (one that ends within a second is followed after a
// pause), then the next entry, with "next at once" on and the run log written:
// from the first one's exit to the next program's first command, split into
// the part up to the run launching it and the part after (the system's process
// start and the program's own start-up). `suffix` chooses the route: ".exe"
// direct, none through the desktop.
int measureNextAtOnce(const QTemporaryDir &dir, const char *route, const QString &suffix)
{
    const QString exitStamp = dir.filePath(QStringLiteral("first-exit"));
    const QString startStamp = dir.filePath(QStringLiteral("second-start"));
    Entries list;
    list.paths = {dir.filePath(QStringLiteral("first") + suffix),
                  dir.filePath(QStringLiteral("second") + suffix)};
    if (!writeScript(list.paths[0], "#!/bin/bash\nsleep 1.2\n" + stampInto(exitStamp)) ||
        !writeScript(list.paths[1], "#!/bin/bash\n" + stampInto(startStamp)))
        return 1;

    RunFlags flags;
    flags.runEnabled = true;
    flags.seamless = true;
    PrintedMessages messages;
    ItemLauncher launcher(flags, messages);
    RunSequence run(list, launcher, flags);
    // The default room of the run log, 128 MiB.
    RunLog runLog(dir.filePath(QStringLiteral("run.log")), qint64(128) << 20);
    launcher.setObserver(&runLog);
    run.setObserver(&runLog);
    QEventLoop loop;
    QObject::connect(&run, &RunSequence::runningChanged, &loop, [&loop](bool running) {
        if (!running)
            loop.quit();
    });

    std::vector<qint64> toStart;
    std::vector<qint64> toLaunch;
    std::vector<qint64> toRunning;
    for (int round = 0; round < SeamlessRounds; ++round) {
        QFile::remove(exitStamp);
        QFile::remove(startStamp);
        run.start();
        loop.exec();
        const qint64 exitedUs = readStamp(exitStamp);
        const qint64 startedUs = readStamp(startStamp);
        if (exitedUs == 0 || startedUs == 0)
            return 1;
        toStart.push_back(startedUs - exitedUs);
        toLaunch.push_back(list.reachedSecondUs - exitedUs);
        toRunning.push_back(startedUs - list.reachedSecondUs);
    }
    std::printf("next at once, %s, run log on, %d rounds, min/median/max ms: exit to the next "
                "program's start %s (goal <= 20 ms), of which exit to its launch %s and launch "
                "to its first command %s\n",
                route, SeamlessRounds, spreadMs(toStart).c_str(), spreadMs(toLaunch).c_str(),
                spreadMs(toRunning).c_str());
    return 0;
}
// Counts the launches of a run.
class LaunchCount : public RunObserver
{
public:
    int launches = 0;
    void runEvent(const RunEvent &event) override
    {
        launches += event.type == RunEvent::Type::Launch;
    }
};

// A looping run of one entry that exits at once, with "next at once" on.
int measureQuickEntryLoop(const QTemporaryDir &dir)
{
    constexpr int RunMs = 10000;
    Entries list;
    list.paths = {dir.filePath(QStringLiteral("at-once.exe"))};
    if (!writeScript(list.paths[0], "#!/bin/sh\nexit 0\n"))
        return 1;
    RunFlags flags;
    flags.runEnabled = true;
    flags.seamless = true;
    flags.loop = true;
    PrintedMessages messages;
    ItemLauncher launcher(flags, messages);
    LaunchCount count;
    launcher.setObserver(&count);
    RunSequence run(list, launcher, flags);
    QEventLoop loop;
    QObject::connect(&run, &RunSequence::runningChanged, &loop, [&loop](bool running) {
        if (!running)
            loop.quit();
    });
    run.start();
    QTimer::singleShot(RunMs, &run, &RunSequence::stop);
    loop.exec();
    std::printf("next at once, looping over an entry that exits at once: %d launches in %d s "
                "(%.1f a second)\n",
                count.launches, RunMs / 1000, count.launches * 1000.0 / RunMs);
    return 0;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (measureLongWait(dir) != 0)
        return 1;
    if (measureNextAtOnce(dir, "direct", QStringLiteral(".exe")) != 0)
        return 1;
    if (measureNextAtOnce(dir, "through the desktop", QString()) != 0)
        return 1;
    return measureQuickEntryLoop(dir);
}
