// Times the start-up read and the close write of a 10,000-entry list with its
// check marks: the INI file and the list file together.

#include "settings/SettingsLocation.h"
#include "settings/SettingsStore.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

constexpr int EntryCount = 10000;
constexpr int Rounds = 25;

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

// On a busy machine the wall clock also counts the time spent waiting for a
// processor; the process's own processor time does not.
double processorMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main()
{
    QTemporaryDir folder;
    const SettingsLocation location =
        chooseSettingsLocation(folder.path() + u'/', QStringLiteral("lantora"), {}, {});
    StoredSettings stored = sampleSettings();
    SettingsStore(location).save(stored, SettingsStore::StoredList::Replace);

    std::vector<double> loads, saves, both, processor;
    for (int round = 0; round < Rounds; ++round) {
        const double processorStart = processorMs();
        QElapsedTimer timer;
        timer.start();
        StoredSettings read = readAtStartUp(location);
        const qint64 loaded = timer.nsecsElapsed();
        if (read.entries != stored.entries || read.checkMarks != stored.checkMarks) {
            std::fprintf(stderr, "read back differs from what was saved\n");
            return 1;
        }
        // Every check mark changes, so that every check value is written anew.
        for (bool &mark : read.checkMarks)
            mark = !mark;
        timer.restart();
        SettingsStore(location).save(read, SettingsStore::StoredList::Replace);
        const qint64 saved = timer.nsecsElapsed();
        processor.push_back(processorMs() - processorStart);
        stored = std::move(read);
        loads.push_back(loaded / 1e6);
        saves.push_back(saved / 1e6);
        both.push_back((loaded + saved) / 1e6);
    }
    std::printf("bench_settings: %d entries with check marks, median of %d rounds\n", EntryCount,
                Rounds);
    std::printf("  load %.2f ms, save %.2f ms, together %.2f ms (goal <= 20 ms)\n", median(loads),
                median(saves), median(both));
    std::printf("  processor time together %.2f ms\n", median(processor));
    return 0;
}
