// Times the temporary-file cleanup against find(1) on two identical trees, and
// measures the longest stretch in which the calling thread's event loop did not
// run while the cleanup walked on its worker thread.
//
// bench_housekeeping [entries] [folders] [repeats] [parent folder]
// bench_housekeeping --make-tree FOLDER [entries] [folders]
//     only makes the tree the rounds walk, in FOLDER

#include "housekeeping/TempSwfCleanup.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
// Matching names that find's pattern '*.[sS][wW][fF]*' and our extension rule
// agree on; names such as g.swf.txt, which find would take and we keep, are
// left out so that both remove the same files.
const char *const MatchingExtensions[] = {".swf", ".SWF", ".Swf", ".swfx"};
const char *const OtherExtensions[] = {".txt", ".dat", ".tmp", ".log", ".sw", ".aswf"};

struct Tree
{
    int files = 0;
    int matching = 0;
};

// `folders` folders in two levels, the files spread over them round robin; one
// file in ten matches.
Tree generate(const fs::path &root, int entries, int folders)
{
    std::vector<fs::path> places;
    const int top = std::max(1, folders / 15);
    for (int i = 0; i < folders; ++i) {
        const fs::path place =
            i < top ? root / ("top" + std::to_string(i))
                    : root / ("top" + std::to_string(i % top)) / ("sub" + std::to_string(i));
        fs::create_directories(place);
        places.push_back(place);
    }
    Tree tree;
    tree.files = entries - folders;
    for (int i = 0; i < tree.files; ++i) {
        const bool matches = i % 10 == 0;
        tree.matching += matches;
        const char *extension = matches ? MatchingExtensions[(i / 10) % 4] : OtherExtensions[i % 6];
        const fs::path file = places[i % places.size()] / ("file" + std::to_string(i) + extension);
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0)
            ::close(fd);
    }
    return tree;
}

int countFiles(const fs::path &root)
{
    int files = 0;
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(root))
        files += entry.is_regular_file();
    return files;
}

// Processor time (user and system) of this process or of its waited-for children.
double cpuMs(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    const auto ms = [](const timeval &t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

struct Timing
{
    double ms = 0;
    double cpuMs = 0;
};

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct CleanupRun
{
    Timing time;
    double longestGapMs = 0;
    int ticks = 0;
};

// The cleanup as the window runs it, while this thread runs an event loop with
// a 1 ms timer: the longest time between two ticks is the longest the window
// could not have answered. It counts from the start to the first tick and from
// the last tick to the end, too.
CleanupRun runCleanup(const fs::path &root)
{
    CleanupRun run;
    TempSwfCleanup cleanup;
    QEventLoop loop;
    QObject::connect(&cleanup, &TempSwfCleanup::finished, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    qint64 lastTick = 0;
    const auto endOfGap = [&] {
        const qint64 now = clock.nsecsElapsed();
        run.longestGapMs = std::max(run.longestGapMs, (now - lastTick) / 1e6);
        lastTick = now;
    };
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        endOfGap();
        ++run.ticks;
    });

    const double cpuBefore = cpuMs(RUSAGE_SELF);
    const double tickingCpuBefore = threadCpuMs();
    clock.start();
    ticker.start(1);
    cleanup.start(QString::fromStdString(root.string()));
    loop.exec();
    endOfGap();
    const double elapsed = clock.nsecsElapsed() / 1e6;
    // The walk's processor time: the process's, less this thread's ticking.
    run.time = {elapsed, cpuMs(RUSAGE_SELF) - cpuBefore - (threadCpuMs() - tickingCpuBefore)};
    return run;
}

Timing runFind(const fs::path &root)
{
    QElapsedTimer clock;
    const double cpuBefore = cpuMs(RUSAGE_CHILDREN);
    clock.start();
    QProcess::execute(QStringLiteral("find"),
                      {QString::fromStdString(root.string()), QStringLiteral("-type"),
                       QStringLiteral("f"), QStringLiteral("-name"),
                       QStringLiteral("*.[sS][wW][fF]*"), QStringLiteral("-delete")});
    return {clock.nsecsElapsed() / 1e6, cpuMs(RUSAGE_CHILDREN) - cpuBefore};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() > 2 && args.at(1) == QLatin1String("--make-tree")) {
        const Tree tree =
            generate(args.at(2).toStdString(), args.size() > 3 ? args.at(3).toInt() : 100000,
                     args.size() > 4 ? args.at(4).toInt() : 300);
        std::printf("%d files, %d of them matching\n", tree.files, tree.matching);
        return 0;
    }
    const int entries = args.size() > 1 ? args.at(1).toInt() : 100000;
    const int folders = args.size() > 2 ? args.at(2).toInt() : 300;
    const int repeats = args.size() > 3 ? args.at(3).toInt() : 5;
    const QString parent = args.size() > 4 ? args.at(4) : QDir::tempPath();

    std::printf("%d entries (%d folders, one file in ten matching) in %s, %d rounds\n", entries,
                folders, qPrintable(parent), repeats);
    std::printf("       elapsed ms              processor ms            event loop\n"
                "round  cleanup    find  ratio   cleanup    find  ratio   longest gap ms  ticks\n");
    std::vector<double> ratios, cpuRatios, gaps;
    bool sameResult = true;
    for (int round = 0; round < repeats; ++round) {
        QTemporaryDir work(parent + QStringLiteral("/bench_housekeeping-XXXXXX"));
        const fs::path ours = fs::path(work.path().toStdString()) / "cleanup";
        const fs::path theirs = fs::path(work.path().toStdString()) / "find";
        const Tree tree = generate(ours, entries, folders);
        generate(theirs, entries, folders);
        sync();

        // Alternate who goes first, so neither always meets a warmer cache.
        CleanupRun cleanup;
        Timing find;
        if (round % 2 == 0) {
            cleanup = runCleanup(ours);
            find = runFind(theirs);
        } else {
            find = runFind(theirs);
            cleanup = runCleanup(ours);
        }
        const int left = tree.files - tree.matching;
        sameResult = sameResult && countFiles(ours) == left && countFiles(theirs) == left;

        ratios.push_back(cleanup.time.ms / find.ms);
        cpuRatios.push_back(cleanup.time.cpuMs / find.cpuMs);
        gaps.push_back(cleanup.longestGapMs);
        std::printf("%5d  %7.1f  %6.1f  %5.2f   %7.1f  %6.1f  %5.2f   %14.2f  %5d\n", round + 1,
                    cleanup.time.ms, find.ms, ratios.back(), cleanup.time.cpuMs, find.cpuMs,
                    cpuRatios.back(), cleanup.longestGapMs, cleanup.ticks);
    }
    std::printf("median ratio cleanup/find: %.2f elapsed, %.2f processor time (goal <= 1.30)\n",
                median(ratios), median(cpuRatios));
    std::printf("event loop beside the cleanup, longest gap: median %.2f ms, worst %.2f ms\n",
                median(gaps), *std::max_element(gaps.begin(), gaps.end()));
    if (!sameResult) {
        std::printf("the two trees were not left alike\n");
        return 1;
    }
    return 0;
}
