// Times the start-up read and the close write of a 10,000-entry list with its
// check marks, the INI file and the list file together. The write is split
// into processor time and the time spent syncing, and set beside its physical
// floor: the same bytes written to temporary files beside the real ones,
// synced, renamed over them, and the folder synced. So the figures mean the
// same on any disk.

#include "settings/SettingsLocation.h"
#include "settings/SettingsStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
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

// Time spent in the system's sync calls so far, whoever made them.
double syncingMs = 0;

template <typename Call> int timedSync(Call call)
{
    const double start = clockMs(CLOCK_MONOTONIC);
    const int result = call();
    syncingMs += clockMs(CLOCK_MONOTONIC) - start;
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

StoredSettings readAtStartUp(const SettingsLocation &location)
{
    SettingsStore store(location);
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

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One timed piece of work: elapsed, processor time, and of the elapsed time the
// part spent syncing.
struct Cost
{
    double ms = 0;
    double processorMs = 0;
    double syncingMs = 0;
};

template <typename Work> Cost measure(Work work)
{
    const double start = clockMs(CLOCK_MONOTONIC);
    const double processorStart = clockMs(CLOCK_PROCESS_CPUTIME_ID);
    const double syncingStart = syncingMs;
    work();
    return {clockMs(CLOCK_MONOTONIC) - start, clockMs(CLOCK_PROCESS_CPUTIME_ID) - processorStart,
            syncingMs - syncingStart};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Medians
{
    std::vector<double> ms, processorMs, syncingMs;

    void add(const Cost &cost)
    {
        ms.push_back(cost.ms);
        processorMs.push_back(cost.processorMs);
        syncingMs.push_back(cost.syncingMs);
    }
    void print(const char *what) const
    {
        std::printf("  %-6s %9.2f %11.2f %9.2f\n", what, median(ms), median(processorMs),
                    median(syncingMs));
    }
};

} // namespace

int main()
{
    QTemporaryDir folder;
    const SettingsLocation location =
        chooseSettingsLocation(folder.path() + u'/', QStringLiteral("lantora"), {}, {});
    StoredSettings stored = sampleSettings();
    SettingsStore(location).save(stored, SettingsStore::StartUp::Completed);
    const QStringList paths{location.iniFilePath, location.listFilePath};

    Medians loads, saves, floors;
    std::vector<double> ratios;
    for (int round = 0; round < Rounds; ++round) {
        StoredSettings read;
        loads.add(measure([&] { read = readAtStartUp(location); }));
        if (read.entries != stored.entries || read.checkMarks != stored.checkMarks) {
            std::fprintf(stderr, "read back differs from what was saved\n");
            return 1;
        }
        // Every check mark changes, so that every check value is written anew.
        for (bool &mark : read.checkMarks)
            mark = !mark;
        const Cost save =
            measure([&] { SettingsStore(location).save(read, SettingsStore::StartUp::Completed); });
        saves.add(save);
        const QList<QByteArray> written{contentOf(paths.at(0)), contentOf(paths.at(1))};
        const Cost floor = measure([&] { writeFloor(paths, written); });
        floors.add(floor);
        ratios.push_back(save.ms / floor.ms);
        stored = std::move(read);
    }
    std::printf("bench_settings: %d entries with check marks, median of %d rounds\n", EntryCount,
                Rounds);
    std::printf("  %-6s %9s %11s %9s\n", "", "ms", "processor", "syncing");
    loads.print("load");
    saves.print("save");
    floors.print("floor");
    std::printf("  save / floor %.2f (goal <= 1.30); load and save together %.2f ms\n",
                median(ratios), median(loads.ms) + median(saves.ms));
    return 0;
}
