#pragma once

#include "platform/AppError.h"
#include "schedule/OpeningHours.h"
#include "settings/FleetSettings.h"
#include "settings/PrivateProfile.h"
#include "settings/SettingsLocation.h"
#include "settings/WindowBounds.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

// What the close stores.
struct StoredSettings
{
    WindowBounds windowBounds;
    QString dataPath;
    int itemIndex = 0; // the display mode: -1 none, 0 normal, 1 maximized
    bool loop = false;
    bool backdrop = false;
    bool seamless = false;
    bool unattended = false; // launch failures do not hold the run up
    bool keepAwake = true;   // the screen is held awake while a run is active
    // Input holds the running entry for this long; 0: never.
    std::chrono::seconds holdOnInput{0};
    QStringList entries;
    QList<bool> checkMarks;                 // one per entry; a missing one counts as unchecked
    QList<std::chrono::seconds> timeLimits; // one per entry; a missing one is none
    ScheduleTexts schedule;
};

// The settings kept from one run to the next: the window bounds, the display
// mode, Loop, the backdrop, "next at once" and Unattended options, the
// add-dialog folder, the entries' check marks and time limits and the opening
// hours in the INI file, the entries themselves in the list file. Read once at
// start-up, written once at close.
class SettingsStore
{
public:
    static constexpr std::chrono::seconds NoTimeLimit{0};
    static constexpr std::chrono::seconds MaxTimeLimit = std::chrono::hours(24);
    static constexpr std::chrono::seconds DefaultCloseGrace{5};
    static constexpr std::chrono::seconds MaxCloseGrace = std::chrono::hours(1);
    static constexpr std::chrono::seconds DefaultWatchTimeout{15};
    static constexpr std::chrono::seconds MaxWatchTimeout = std::chrono::hours(1);
    // The room of the run log with its older files, in MiB: by default a week
    // of a busy show.
    static constexpr int DefaultRunLogSize = 128;
    static constexpr int MinRunLogSize = 1;
    static constexpr int MaxRunLogSize = 65536;
    static constexpr qint64 MiB = 1024 * 1024;
    // Hung and crashing entries: how long a window may go without answering
    // (0: never judged), and the row of quick failures that sets an entry
    // aside (a QuickFail of 0: never) and for how long.
    static constexpr std::chrono::seconds DefaultHungAfter{30};
    static constexpr std::chrono::seconds MaxHungAfter = std::chrono::hours(1);
    static constexpr std::chrono::seconds DefaultQuickFail{2};
    static constexpr std::chrono::seconds MaxQuickFail = std::chrono::hours(1);
    static constexpr int DefaultQuickFailRuns = 3;
    static constexpr int MaxQuickFailRuns = 100;
    static constexpr std::chrono::minutes DefaultSetAside{10};
    static constexpr std::chrono::minutes MaxSetAside = std::chrono::hours(24);
    static constexpr std::chrono::seconds MaxHoldOnInput = std::chrono::hours(1);

    // How far the start-up got. One that failed (the list file could not be
    // read, or the start-up stopped part-way) left the window without the
    // stored list and without what is read after it; the close keeps those as
    // stored rather than lose them.
    enum class StartUp
    {
        Completed,
        Failed
    };

    // Touches no file.
    explicit SettingsStore(SettingsLocation location);

    const SettingsLocation &location() const { return m_location; }

    // Start-up, in this order: readIniFile() first, then the values one by one,
    // each applied to the window before the next is read.

    // Reads the INI file; a missing or unreadable file gives the defaults. A
    // save that a kill or a power cut cut off between its renames is completed
    // first, and the files a save cut off earlier left behind are removed.
    void readIniFile();
    // Left, top, width and height; 100, 100, 300, 200 by default.
    WindowBounds windowBounds() const;
    // The add-dialog folder; applicationPath when none is stored.
    QString dataPath(const QString &applicationPath) const;
    // The display mode as stored (0 by default); the selector clamps it.
    int itemIndex() const;
    // The list file's entries; none when the file is missing. Throws AppError
    // when it exists but cannot be read or decoded.
    QStringList loadEntries() const;
    bool loop() const;
    // Whether a run covers the screens with its backdrop; off by default.
    bool backdrop() const;
    // The backdrop's picture; empty (plain black) by default. Only read: the
    // user sets it in the INI file.
    QString backdropImage() const;
    // Whether the next entry follows as soon as a program ends; off by default.
    bool seamless() const;
    bool unattended() const;
    // Whether a run holds the screen awake; on by default.
    bool keepAwake() const;
    // How long input holds the running entry: "HoldOnInput" seconds, kept
    // between 0 (never, the default) and MaxHoldOnInput.
    std::chrono::seconds holdOnInput() const;
    // One check mark per entry: those stored for the first entries, up to the
    // number stored; the others unchecked.
    QList<bool> checkMarks(qsizetype entryCount) const;
    // One time limit per entry, stored beside its check mark in the same way;
    // none where none is stored. Kept between none and MaxTimeLimit.
    QList<std::chrono::seconds> timeLimits(qsizetype entryCount) const;
    // How long each step of ending an entry waits before the next, stronger
    // one; DefaultCloseGrace when none is stored, kept up to MaxCloseGrace.
    // Only read: the user sets it in the INI file.
    std::chrono::seconds closeGrace() const;
    // How long the watcher (lantora --watch) lets Lantora go without an answer
    // before it ends and restarts it: `WatchTimeout` seconds, DefaultWatchTimeout
    // when none is stored, kept between 1 second and MaxWatchTimeout. Only read.
    std::chrono::seconds watchTimeout() const;
    // The room of the run log with its older files, in bytes: DefaultRunLogSize
    // MiB when none is stored, kept between MinRunLogSize and MaxRunLogSize
    // MiB. Only read: the user sets it in the INI file.
    qint64 runLogSize() const;
    // "HungAfter", "QuickFail", "QuickFailRuns" and "SetAside": the defaults
    // above when none is stored, kept between 0 (1 for the runs and the
    // set-aside) and the largest above. Only read: the user sets them in the
    // INI file.
    std::chrono::seconds hungAfter() const;
    std::chrono::seconds quickFail() const;
    int quickFailRuns() const;
    std::chrono::minutes setAside() const;
    // The opening hours' switch and weekday texts, as stored; off and empty by default.
    ScheduleTexts schedule() const;
    // Whether the display is switched off when the opening hours end the show,
    // and on at the next opening; off by default. Only read: the user sets it
    // in the INI file.
    bool displayOff() const;
    // The [Fleet] section; the keep-alive kept between FleetSettings'
    // MinKeepAlive and MaxKeepAlive.
    FleetSettings fleet() const;

    // Close: writes the settings into the INI file as read, so that keys no
    // longer written stay, and saves it, then saves the list file. Each file is
    // replaced atomically. An INI file changed since this store last read or
    // wrote it (edited by hand while Lantora runs) is read again first, and so
    // is one after a failed save. After a failed start-up the list file, the
    // check marks, the time limits, Loop and the backdrop, "next at once",
    // Unattended, Keep awake and hold on input options stay as stored. Throws AppError when a
    // file cannot be written, or when the INI file cannot be read (writing over
    // it would drop the keys it holds); then neither file changes.
    void save(StoredSettings settings, StartUp startUp);

private:
    // What can go wrong with the files; failure() words it for the user.
    enum class Failure
    {
        ListNotRead,
        ListNotUtf8,
        IniNotWritten,
        ListNotWritten
    };
    AppError failure(Failure failure, const QString &reason) const;
    // The integer under `key` in "WBCondition", `fallback` when none is stored,
    // kept between `low` and `high`.
    int readLimited(const QString &key, int fallback, int low, int high) const;
    // How many of the first entries have stored values: "ItemNum", at most entryCount.
    qsizetype storedEntryCount(qsizetype entryCount) const;
    static ScheduleTexts readSchedule(const PrivateProfile &profile);
    // The note of a save's renames while they are under way.
    QString renameLogPath() const;

    // What the INI file looked like when last read or written: a save compares
    // it with the file instead of reading the file again.
    struct FileStamp
    {
        qint64 size = -1; // -1: no such file
        QDateTime modified;
        QDateTime metadataChanged;
        friend bool operator==(const FileStamp &, const FileStamp &) = default;
    };
    FileStamp iniFileStamp() const;
    // Reads the INI file into m_profile.
    void readIni();

    SettingsLocation m_location;
    PrivateProfile m_profile;
    QString m_iniReadError;              // QFile's words when the INI file could not be read
    std::optional<FileStamp> m_iniStamp; // none: m_profile may differ from the file
};
