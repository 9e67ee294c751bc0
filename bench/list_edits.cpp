// Times filling the entry list and single edits on a long list, as the window
// does them: the edit itself plus the layout and painting it causes.
//
// bench_list_edits [entries for the edits]

#include "show/Playlist.h"
#include "ui/CheckListBox.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace {
constexpr int Rounds = 15;

// Reads the processor time this thread alone has used, so work done by other threads or processes
// does not count.
double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

QStringList sampleTexts(int count)
{
    QStringList texts;
    texts.reserve(count);
    for (int i = 0; i < count; ++i)
        texts << QStringLiteral("/srv/demo/programs/デモ-%1/start.exe")
                     .arg(i, 6, 10, QLatin1Char('0'));
    return texts;
}

// Everything the window does after an edit: the delayed layout and the repaint.
void settle()
{
    // Three passes let the window's delayed layout and the repaint it asks for both run before
    // anything is timed.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

struct Cost
{
    double wallMs;
    double cpuMs;
};

Cost measure(const std::function<void()> &work)
{
    // Settles first so that leftover work from the previous step is not counted in this one.
    settle();
    const double cpuStart = threadCpuMs();
    QElapsedTimer clock;
    clock.start();
    work();
    settle();
    return {clock.nsecsElapsed() / 1e6, threadCpuMs() - cpuStart};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    // For an even count this takes the upper of the two middle values, e.g. the third of four
    // sorted values.
    return values[values.size() / 2];
}

void report(const char *what, const std::vector<Cost> &costs)
{
    std::vector<double> wall, cpu;
    for (const Cost &cost : costs) {
        wall.push_back(cost.wallMs);
        cpu.push_back(cost.cpuMs);
    }
    // Prints processor time before elapsed time, in the order of the column headings printed in
    // main.
    std::printf("  %-24s %9.2f ms %9.2f ms\n", what, median(cpu), median(wall));
}
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int editEntries = argc > 1 ? std::atoi(argv[1]) : 20000;

    Playlist entries;
    CheckListBox list;
    list.setPlaylist(&entries);
    list.resize(274, 400);
    list.show();
    settle();

    std::printf("bench_list_edits: median of %d rounds, the window's thread\n", Rounds);
    std::printf("  %-24s %12s %12s\n", "", "processor", "elapsed");
    for (int count : {1000, 10000, 100000}) {
        const QStringList texts = sampleTexts(count);
        std::vector<Cost> costs;
        // A list of 100000 entries gets 3 rounds instead of Rounds, to keep the run short.
        for (int round = 0; round < (count > 10000 ? 3 : Rounds); ++round) {
            // Clearing happens outside the timing, so each round fills the list from empty.
            entries.clear();
            settle();
            // As at start-up: the entries, then their ticks, two in three ticked.
            costs.push_back(measure([&] {
                entries.setTexts(texts);
                for (int i = 0; i < count; ++i)
                    entries.setTicked(i, i % 3 != 0);
            }));
        }
        report(qPrintable(QStringLiteral("fill %1 entries").arg(count)), costs);
    }

    const QStringList texts = sampleTexts(editEntries);
    std::vector<Cost> del, up, down, tick, clear;
    for (int round = 0; round < Rounds; ++round) {
        entries.setTexts(texts);
        // Puts the current entry in the middle, so UP and DOWN swap it with real neighbours rather
        // than at either end.
        list.setCurrentIndex(list.model()->index(editEntries / 2, 0));
        settle();
        up.push_back(measure([&] {
            const int index = list.selectedOrFirst();
            list.exchange(index, index - 1);
        }));
        down.push_back(measure([&] {
            const int index = list.selectedOrFirst();
            list.exchange(index, index + 1);
        }));
        // Odd rounds untick and even rounds tick, so every call changes the entry's state.
        tick.push_back(measure([&] { entries.setTicked(editEntries / 2, round % 2 == 0); }));
        del.push_back(measure([&] { list.deleteEntry(list.selectedOrFirst()); }));
        // Clearing is timed last; the next round refills the list with setTexts.
        clear.push_back(measure([&] { entries.clear(); }));
    }
    std::printf("  on %d entries:\n", editEntries);
    report("UP", up);
    report("DOWN", down);
    report("tick", tick);
    report("Del", del);
    report("All Clr", clear);
    return 0;
}
