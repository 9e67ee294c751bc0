// What launching, waiting for and ending an entry cost on the window's
// thread, beside the number of other processes on the machine. Each round
// measures the same cycles twice, in turn with 200 and with 20,000 other
// processes (a crowd of sleeping processes that bench_crowd starts):
//  - launch: the call that starts the entry and its window placement;
//  - close: from Skip until the wait is over (the close's looks at the entry,
//    its signals, the end of the wait);
//  - own end: from the exit of an entry that ends by itself after 0.3 s until
//    the wait is over ("next at once" on), and the thread's processor time
//    over that whole wait.
// The entries are launched "maximized", so that on a display with a window
// manager the window placer follows them too. Prints each round's medians
// and the ratio of the crowded run to the quiet one, then the min/median/max
// of the ratios.
//   bench_launch_cost [ROUNDS] [CYCLES]
#include "LaunchBench.h"
#include "run/ItemLauncher.h"
#include "run/RunFlags.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <optional>
#include <vector>

namespace {
constexpr int QuietCrowd = 200;
constexpr int BusyCrowd = 20000;

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

qint64 nowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

int processCount()
{
    return int(
        QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs).size());
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// `size` sleeping processes for as long as it lives.
class Crowd
{
public:
    explicit Crowd(int size)
    {
        m_process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/bench_crowd"),
                        {QString::number(size)});
        m_process.waitForReadyRead(120000);
    }
    ~Crowd()
    {
        m_process.closeWriteChannel();
        m_process.waitForFinished(120000);
    }
    bool isReady() { return m_process.peek(5) == "ready"; }

private:
    QProcess m_process;
};

// Elapsed and thread processor milliseconds.
struct Cost
{
    double ms = 0;
    double cpuMs = 0;
};

// Measures from its construction to take().
class Stopwatch
{
public:
    Stopwatch() : m_cpu(threadCpuMs()) { m_elapsed.start(); }
    Cost take() const { return {double(m_elapsed.nsecsElapsed()) / 1e6, threadCpuMs() - m_cpu}; }

private:
    QElapsedTimer m_elapsed;
    double m_cpu;
};

struct Cycle
{
    Cost launch;
    Cost close;
    Cost ownEnd;
};

// The entries each cycle launches.
struct Entries
{
    QString runsOn;
    QString endsBySelf;
    QString exitStamp; // where the second writes the moment of its exit
};

// Launches `entry`; `whileRunning` follows once it has had a moment to start;
// returns once the wait for it is over.
void launchAndWait(ItemLauncher &launcher, const QString &entry, Cost *launch,
                   const std::function<void()> &whileRunning)
{
    QEventLoop loop;
    bool done = false;
    const Stopwatch stopwatch;
    launcher.launch({0, entry}, [&](LaunchOutcome, std::chrono::milliseconds) {
        done = true;
        loop.quit();
    });
    *launch = stopwatch.take();
    spin(100);
    whileRunning();
    if (!done)
        loop.exec();
}

// An entry that runs on until Skip ends it, then one that ends by itself.
Cycle measureCycle(ItemLauncher &launcher, const Entries &entries)
{
    Cycle cycle;
    std::optional<Stopwatch> close;
    launchAndWait(launcher, entries.runsOn, &cycle.launch, [&] {
        close.emplace();
        launcher.endCurrentEntry();
    });
    cycle.close = close->take();

    QFile::remove(entries.exitStamp);
    const Stopwatch wait;
    Cost launch;
    launchAndWait(launcher, entries.endsBySelf, &launch, [] {});
    const qint64 waitOverUs = nowUs();
    QFile stamp(entries.exitStamp);
    const qint64 exitedUs =
        stamp.open(QIODevice::ReadOnly) ? stamp.readAll().trimmed().toLongLong() : 0;
    cycle.ownEnd = {double(waitOverUs - exitedUs) / 1e3, wait.take().cpuMs};
    return cycle;
}

// The medians of `cycles` cycles.
Cycle measure(ItemLauncher &launcher, const Entries &entries, int cycles)
{
    std::vector<Cycle> all;
    for (int i = 0; i < cycles; ++i)
        all.push_back(measureCycle(launcher, entries));
    const auto medianOf = [&all](Cost Cycle::*part) {
        std::vector<double> ms, cpuMs;
        for (const Cycle &cycle : all) {
            ms.push_back((cycle.*part).ms);
            cpuMs.push_back((cycle.*part).cpuMs);
        }
        return Cost{median(ms), median(cpuMs)};
    };
    return {medianOf(&Cycle::launch), medianOf(&Cycle::close), medianOf(&Cycle::ownEnd)};
}

// Per round, the crowded figure over the quiet one.
struct Ratios
{
    std::vector<double> ms;
    std::vector<double> cpuMs;

    void add(const Cost &crowded, const Cost &quiet)
    {
        ms.push_back(crowded.ms / quiet.ms);
        cpuMs.push_back(crowded.cpuMs / quiet.cpuMs);
    }
};

void printSpread(const char *what, const std::vector<double> &ratios)
{
    std::printf("  %-20s min %6.2f  median %6.2f  max %6.2f  (goal <= 2)\n", what,
                *std::min_element(ratios.begin(), ratios.end()), median(ratios),
                *std::max_element(ratios.begin(), ratios.end()));
}

void printCosts(const char *label, int processes, const Cycle &cycle)
{
    std::printf("  %-8s %6d processes  launch %6.2f / %5.2f  close %8.2f / %8.2f  "
                "own end %8.2f / %8.2f\n",
                label, processes, cycle.launch.ms, cycle.launch.cpuMs, cycle.close.ms,
                cycle.close.cpuMs, cycle.ownEnd.ms, cycle.ownEnd.cpuMs);
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 7;
    const int cycles = argc > 2 ? std::atoi(argv[2]) : 5;
    QTemporaryDir dir;
    const Entries entries{dir.filePath(QStringLiteral("runs-on.exe")),
                          dir.filePath(QStringLiteral("ends-by-itself.exe")),
                          dir.filePath(QStringLiteral("exit-stamp"))};
    if (!writeScript(entries.runsOn, "#!/bin/sh\nsleep 600 &\nexec sleep 600\n") ||
        !writeScript(entries.endsBySelf,
                     "#!/bin/bash\nsleep 0.3\necho \"${EPOCHREALTIME/./}\" > '" +
                         QFile::encodeName(entries.exitStamp) + "'\n"))
        return 1;

    RunFlags flags;
    flags.runEnabled = true;
    flags.seamless = true;
    flags.showMode = ShowMode::Maximized;
    PrintedMessages messages;
    ItemLauncher launcher(flags, messages);
    std::printf("display: %s\n", qEnvironmentVariableIsSet("DISPLAY")
                                     ? qPrintable(qEnvironmentVariable("DISPLAY"))
                                     : "none (no window placement)");
    std::printf("%d rounds, medians of %d cycles each: elapsed ms / thread processor ms\n", rounds,
                cycles);
    Ratios launch, close, ownEnd;
    for (int round = 1; round <= rounds; ++round) {
        Cycle figures[2];
        int counts[2] = {};
        // The quiet and the crowded runs take turns at going first.
        for (int turn = 0; turn < 2; ++turn) {
            const int which = (turn + round) % 2;
            Crowd crowd(which == 0 ? QuietCrowd : BusyCrowd);
            if (!crowd.isReady()) {
                std::printf("the crowd of processes did not start\n");
                return 1;
            }
            counts[which] = processCount();
            measureCycle(launcher, entries); // warms up
            figures[which] = measure(launcher, entries, cycles);
        }
        std::printf("round %d\n", round);
        printCosts("quiet", counts[0], figures[0]);
        printCosts("crowded", counts[1], figures[1]);
        launch.add(figures[1].launch, figures[0].launch);
        close.add(figures[1].close, figures[0].close);
        ownEnd.add(figures[1].ownEnd, figures[0].ownEnd);
        std::fflush(stdout);
    }
    std::printf("crowded / quiet, per round:\n");
    printSpread("launch, elapsed", launch.ms);
    printSpread("launch, processor", launch.cpuMs);
    printSpread("close, elapsed", close.ms);
    printSpread("close, processor", close.cpuMs);
    printSpread("own end, elapsed", ownEnd.ms);
    printSpread("own end, processor", ownEnd.cpuMs);
    return 0;
}
