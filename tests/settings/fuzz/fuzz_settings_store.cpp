// Any bytes as the INI file, read through the settings store as a start-up
// reads it: every value stays in its documented range, the opening hours
// answer sensibly around the nights the clocks change, and what a close saves
// reads back the same at the next start.

#include "platform/AppError.h"
#include "schedule/OpeningHours.h"
#include "settings/ListFile.h"
#include "settings/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QTimeZone>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using std::chrono::seconds;

// Passed to dataPath() at each start-up; the checks only compare the results before and after a
// save.
const QString ApplicationPath = QStringLiteral("/opt/lantora/");
// Names as a show holds them, odd ones included.
const QStringList Entries{
    QStringLiteral("/srv/show/intro.mp4"),   QStringLiteral("/srv/show/a b.exe"),
    QStringLiteral("/srv/デモ/紹介.pdf"),    QStringLiteral(R"(C:\show\app.lnk)"),
    QStringLiteral("/srv/show/\x1b[1m.mp4"), QString(),
};

// Prints the failed expression so that the fuzzer's crash report names the broken rule, then
// aborts.
void check(bool condition, const char *what)
{
    if (condition)
        return;
    std::fprintf(stderr, "failed: %s\n", what);
    std::abort();
}

// #condition turns the checked expression into the message text.
#define CHECK(condition) check(condition, #condition)

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    // Truncate keeps a shorter input from leaving bytes of the previous input behind.
    CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
          file.write(content) == content.size());
}

const SettingsLocation &location()
{
    // Static, so one temporary folder serves every input in the process; each input overwrites
    // both files in it.
    static const QTemporaryDir folder;
    static const SettingsLocation location{folder.path(),
                                           folder.filePath(QStringLiteral("lantora.ini")),
                                           folder.filePath(QStringLiteral("$Demo_List.Txt"))};
    return location;
}

// What a start-up reads, in its order.
StoredSettings readAtStartUp(const SettingsStore &store)
{
    StoredSettings settings;
    settings.windowBounds = store.windowBounds();
    settings.dataPath = store.dataPath(ApplicationPath);
    settings.itemIndex = store.itemIndex();
    settings.entries = store.loadEntries();
    settings.loop = store.loop();
    settings.backdrop = store.backdrop();
    settings.seamless = store.seamless();
    settings.unattended = store.unattended();
    // checkMarks and timeLimits are sized by the entry count, so the entries must be loaded before
    // them.
    settings.checkMarks = store.checkMarks(settings.entries.size());
    settings.timeLimits = store.timeLimits(settings.entries.size());
    settings.schedule = store.schedule();
    return settings;
}

// The moments around both changes of the clock in 2026, and one the input picks.
QList<QDateTime> momentsAround(const QTimeZone &zone, quint32 seed)
{
    QList<QDateTime> moments;
    QDateTime from(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    for (int night = 0; night < 2; ++night) {
        const QDateTime change = zone.nextTransition(from).atUtc;
        CHECK(change.isValid());
        // For each change of the clock there are nine moments, from 61 minutes before it to 90
        // minutes after.
        for (const int minutes : {-61, -1, 0, 1, 29, 30, 31, 60, 90})
            moments << change.addSecs(minutes * 60);
        // The seed picks a minute within four days on either side: seed % 11520 minutes minus 5760
        // minutes. For example, seed 0 gives four days before the change.
        moments << change.addSecs(qint64(seed % (8 * 24 * 60)) * 60 - 4 * 24 * 3600);
        // Starting one second after this change makes nextTransition find the following one.
        from = change.addSecs(1);
    }
    return moments;
}

void checkHours(const OpeningHours &hours, bool anyRange, quint32 seed)
{
    // Two shifts of an hour, the northern and the southern way, and one of half an hour.
    static const QList<QTimeZone> zones{QTimeZone("Europe/Berlin"), QTimeZone("America/New_York"),
                                        QTimeZone("Australia/Lord_Howe")};
    for (const QTimeZone &zone : zones) {
        CHECK(zone.isValid());
        for (const QDateTime &moment : momentsAround(zone, seed)) {
            const HoursAt at = hours.at(moment, zone);
            // An opening without a start means the hours are open all week. That needs at least
            // one range, and leaves no end and no next opening.
            if (at.current && !at.current->start.isValid()) {
                // Open at every hour of the week.
                CHECK(!at.current->end.isValid() && !at.next && anyRange);
                continue;
            }
            // Openings are half-open: the start is inside, the end is not.
            if (at.current)
                CHECK(at.current->start <= moment && moment < at.current->end);
            else if (at.lastEnd.isValid())
                CHECK(at.lastEnd <= moment);
            // Hours with a range open again within the week.
            CHECK(at.next.has_value() == anyRange);
            if (!at.next)
                continue;
            CHECK(moment < at.next->start && at.next->start < at.next->end);
            if (at.current)
                CHECK(at.current->end < at.next->start);
            // Open from the moment the next opening starts.
            const HoursAt then = hours.at(at.next->start, zone);
            // Asking at the next start must find that same opening current, so a start never falls
            // into a gap the look-up skips.
            CHECK(then.current && then.current->start == at.next->start);
        }
    }
}

// Changes the input decides, so that the save writes what the file did not hold.
void change(StoredSettings &settings, const OpeningHours &hours, quint32 seed)
{
    for (qsizetype i = 0; i < settings.entries.size(); ++i) {
        // Bits 0-7 flip the check marks and bits 8-15 set time limits. Six entries use bits 0-5
        // and 8-13, and each limit is 0 to 86400 seconds, inside the range checked after reading.
        if (seed & (1u << i))
            settings.checkMarks[i] = !settings.checkMarks[i];
        if (seed & (1u << (i + 8)))
            settings.timeLimits[i] = seconds((seed >> 3) % 86401);
    }
    // Bits 16-19 flip the four switches.
    settings.loop ^= bool(seed & (1u << 16));
    settings.backdrop ^= bool(seed & (1u << 17));
    settings.seamless ^= bool(seed & (1u << 18));
    settings.unattended ^= bool(seed & (1u << 19));
    // Bit 20 toggles the schedule, and bits 21 to 27 each pick a day for rewriting.
    if (seed & (1u << 20)) {
        settings.schedule.enabled = !settings.schedule.enabled;
        for (int day = 0; day < OpeningHours::DayCount; ++day) {
            if (seed & (1u << (21 + day)))
                settings.schedule.days.at(day) = OpeningHours::formatDay(hours.day(day));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const SettingsLocation &files = location();
    // The input becomes the INI file, while the list file always holds the fixed Entries; this
    // lets the entries be compared exactly.
    writeFile(files.iniFilePath, bytes);
    writeFile(files.listFilePath, ListFile::encode(Entries));

    try {
        // An AppError from any step is caught below and counted as a failure.
        SettingsStore store(files);
        store.readIniFile();
        StoredSettings settings = readAtStartUp(store);
        CHECK(settings.entries == Entries);
        CHECK(settings.checkMarks.size() == Entries.size() &&
              settings.timeLimits.size() == Entries.size());
        for (const seconds limit : settings.timeLimits)
            CHECK(limit >= seconds(0) && limit <= seconds(24 * 3600));
        CHECK(store.closeGrace() >= seconds(0) && store.closeGrace() <= seconds(3600));
        CHECK(store.runLogSize() >= SettingsStore::MiB &&
              store.runLogSize() <= 65536 * SettingsStore::MiB);

        QList<int> ignoredDays;
        // ignoredDays receives the days whose text was set aside; the loop checks that these are
        // exactly the days parseDay rejects.
        const OpeningHours hours = OpeningHours::fromTexts(settings.schedule, &ignoredDays);
        bool anyRange = false;
        for (int day = 0; day < OpeningHours::DayCount; ++day) {
            anyRange = anyRange || !hours.day(day).isEmpty();
            CHECK(OpeningHours::parseDay(settings.schedule.days.at(day)).has_value() !=
                  ignoredDays.contains(day));
        }
        // The seed comes from the input's hash, so each input replays the same changes and
        // moments.
        const quint32 seed = quint32(qHash(bytes));
        checkHours(hours, anyRange, seed);

        change(settings, hours, seed);
        store.save(settings, SettingsStore::StartUp::Completed);
        // A second store reads the saved file as the next start would.
        SettingsStore next(files);
        next.readIniFile();
        const StoredSettings again = readAtStartUp(next);
        CHECK(again.windowBounds == settings.windowBounds);
        CHECK(again.dataPath == settings.dataPath);
        CHECK(again.itemIndex == settings.itemIndex);
        CHECK(again.entries == settings.entries);
        CHECK(again.checkMarks == settings.checkMarks);
        CHECK(again.timeLimits == settings.timeLimits);
        CHECK(again.loop == settings.loop && again.backdrop == settings.backdrop &&
              again.seamless == settings.seamless && again.unattended == settings.unattended);
        // Before the check aborts, each day's text is printed percent-encoded, so control
        // characters and stray bytes show up readably.
        if (again.schedule != settings.schedule) {
            for (int day = 0; day < OpeningHours::DayCount; ++day)
                std::fprintf(
                    stderr, "%d: saved [%s], read [%s]\n", day,
                    settings.schedule.days.at(day).toUtf8().toPercentEncoding().constData(),
                    again.schedule.days.at(day).toUtf8().toPercentEncoding().constData());
        }
        CHECK(again.schedule == settings.schedule);
        // What only the user writes stays as it was.
        CHECK(next.closeGrace() == store.closeGrace());
        CHECK(next.runLogSize() == store.runLogSize());
        CHECK(next.backdropImage() == store.backdropImage());
    } catch (const AppError &error) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(error.message()));
        // A negated string literal is always false, so this aborts with the text as its reason.
        CHECK(!"the settings were read and saved");
    }
    return 0;
}
