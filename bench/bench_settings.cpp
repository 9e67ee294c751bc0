// Times the start-up read and the close write of a 10,000-entry list with its
// check marks, the INI file and the list file together. The write is split
// into processor time, the time spent in sync calls (summed over the threads
// that make them) and the sync and rename calls, and set beside its physical
// floor: the same bytes written to temporary files in the same folder, synced,
// renamed over copies of the real files (which the store, as in the program,
// alone writes), and the folder synced. So the figures mean the same on any
// disk. The save and its floor take turns at going first, and their ratio is
// taken within each round.

#include "settings/SettingsLocation.h"
#include "settings/SettingsStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr int EntryCount = 10000;
constexpr int Rounds = 25;

double clockMs(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Time spent in the system's sync calls so far, whoever made them, and the
// sync and rename calls made.
double syncingMs = 0;
int syncCalls = 0;
int renameCalls = 0;

template <typename Call> int timedSync(Call call)
{
    const double start = clockMs(CLOCK_MONOTONIC);
    const int result = call();
    syncingMs += clockMs(CLOCK_MONOTONIC) - start;
    ++syncCalls;
    return result;
}

} // namespace

// These take the C library's place for every caller in the process, Qt's file
// classes included, and go to the kernel themselves.
extern "C" int fsync(int fd)
{
    return timedSync([fd] { return int(syscall(SYS_fsync, fd)); });
}

extern "C" int fdatasync(int fd)
{
    return timedSync([fd] { return int(syscall(SYS_fdatasync, fd)); });
}

extern "C" int rename(const char *from, const char *to)
{
    ++renameCalls;
    return int(syscall(SYS_renameat, AT_FDCWD, from, AT_FDCWD, to));
}

namespace {

StoredSettings sampleSettings()
{
    StoredSettings settings;
    settings.windowBounds = {120, 80, 640, 480};
    settings.dataPath = QStringLiteral("/srv/demo");
    settings.itemIndex = 1;
    settings.loop = true;
    for (int i = 0; i < EntryCount; ++i) {
        settings.entries.append(
            QStringLiteral("/srv/demo/programs/デモ-%1/start.exe").arg(i, 5, 10, QLatin1Char('0')));
        settings.checkMarks.append(i % 3 != 0);
    }
    return settings;
}

StoredSettings readAtStartUp(SettingsStore &store)
{
    store.readIniFile();
    StoredSettings read;
    read.windowBounds = store.windowBounds();
    read.dataPath = store.dataPath(QStringLiteral("/opt/lantora/"));
    read.itemIndex = store.itemIndex();
    read.entries = store.loadEntries();
    read.loop = store.loop();
    read.checkMarks = store.checkMarks(read.entries.size());
    return read;
}

// The least any safe replacement of these files costs: each written whole to a
// file beside it and synced, both renamed over the old ones, the folder synced.
void writeFloor(const QStringList &paths, const QList<QByteArray> &contents)
{
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QByteArray temporary = QFile::encodeName(paths.at(i) + QStringLiteral(".floor"));
        const int fd =
            ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0 ||
            ::write(fd, contents.at(i).constData(), contents.at(i).size()) != contents.at(i).size())
            qFatal("cannot write %s", temporary.constData());
        fdatasync(fd);
        ::close(fd);
    }
    for (const QString &path : paths)
        ::rename(QFile::encodeName(path + QStringLiteral(".floor")).constData(),
                 QFile::encodeName(path).constData());
    const int folder = ::open(QFile::encodeName(QFileInfo(paths.first()).path()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    fsync(folder);
    ::close(folder);
}

double loadAverage()
{
    double average = 0;
    return getloadavg(&average, 1) == 1 ? average : 0;
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One timed piece of work: elapsed, processor time, and of the elapsed time the
// part spent syncing; the sync and rename calls it made.
struct Cost
{
    double ms = 0;
    double processorMs = 0;
    double syncingMs = 0;
    int syncs = 0;
    int renames = 0;
};

template <typename Work> Cost measure(Work work)
{
    const double start = clockMs(CLOCK_MONOTONIC);
    const double processorStart = clockMs(CLOCK_PROCESS_CPUTIME_ID);
    const double syncingStart = syncingMs;
    const int syncsBefore = syncCalls;
    const int renamesBefore = renameCalls;
    work();
    return {clockMs(CLOCK_MONOTONIC) - start, clockMs(CLOCK_PROCESS_CPUTIME_ID) - processorStart,
            syncingMs - syncingStart, syncCalls - syncsBefore, renameCalls - renamesBefore};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void printSpread(const char *what, std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    std::printf("  %-28s %.2f / %.2f / %.2f\n", what, values.front(), median(values),
                values.back());
}

struct Medians
{
    std::vector<double> ms, processorMs, syncingMs;
    int syncs = 0;
    int renames = 0;

    void add(const Cost &cost)
    {
        ms.push_back(cost.ms);
        processorMs.push_back(cost.processorMs);
        syncingMs.push_back(cost.syncingMs);
        syncs = cost.syncs;
        renames = cost.renames;
    }
    void print(const char *what) const
    {
        std::printf("  %-6s %9.2f %11.2f %9.2f %6d %8d\n", what, median(ms), median(processorMs),
                    median(syncingMs), syncs, renames);
    }
};

} // namespace

int main()
{
    QTemporaryDir folder;
    const SettingsLocation location =
        chooseSettingsLocation(folder.path() + u'/', QStringLiteral("lantora"), {}, {});
    StoredSettings stored = sampleSettings();
    {
        SettingsStore first(location);
        first.readIniFile();
        first.save(stored, SettingsStore::StartUp::Completed);
    }
    const QStringList paths{location.iniFilePath, location.listFilePath};
    QStringList floorPaths;
    for (const QString &path : paths) {
        floorPaths.append(path + QStringLiteral(".floor-copy"));
        QFile::copy(path, floorPaths.last());
    }

    Medians loads, saves, floors;
    std::vector<double> ratios, processorRatios;
    for (int round = 0; round < Rounds; ++round) {
        // As in the program: the store that read the files at start-up saves them.
        SettingsStore store(location);
        StoredSettings read;
        loads.add(measure([&] { read = readAtStartUp(store); }));
        if (read.entries != stored.entries || read.checkMarks != stored.checkMarks) {
            std::fprintf(stderr, "read back differs from what was saved\n");
            return 1;
        }
        // Every check mark changes, so that every check value is written anew.
        for (bool &mark : read.checkMarks)
            mark = !mark;
        const auto save = [&] {
            return measure([&] { store.save(read, SettingsStore::StartUp::Completed); });
        };
        // The floor writes the files' present bytes, which are those the save
        // writes but for the check values.
        const auto floor = [&] {
            const QList<QByteArray> written{contentOf(paths.at(0)), contentOf(paths.at(1))};
            return measure([&] { writeFloor(floorPaths, written); });
        };
        Cost saveCost, floorCost;
        if (round % 2 == 0) {
            saveCost = save();
            floorCost = floor();
        } else {
            floorCost = floor();
            saveCost = save();
        }
        saves.add(saveCost);
        floors.add(floorCost);
        ratios.push_back(saveCost.ms / floorCost.ms);
        processorRatios.push_back(saveCost.processorMs / floorCost.processorMs);
        stored = std::move(read);
    }
    std::printf("bench_settings: %d entries with check marks, %d rounds, save and floor "
                "alternated (load average %.2f)\n",
                EntryCount, Rounds, loadAverage());
    std::printf("  %-6s %9s %11s %9s %6s %8s\n", "median", "ms", "processor", "syncing", "syncs",
                "renames");
    loads.print("load");
    saves.print("save");
    floors.print("floor");
    std::printf("  per-round ratio, min / median / max:\n");
    printSpread("save / floor, elapsed", ratios);
    printSpread("save / floor, processor", processorRatios);
    std::printf("  goal: save <= 1.30x its floor; load and save together %.2f ms\n",
                median(loads.ms) + median(saves.ms));
    return 0;
}
