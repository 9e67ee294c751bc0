#pragma once

#include "platform/ShowMode.h"
#include "run/RunEvent.h"
#include "run/RunFlags.h"
#include "run/RunStatus.h"
#include "schedule/OpeningHours.h"
#include "schedule/Scheduler.h"
#include "show/ShowPosition.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class DisplayPower;
class HoldOnInput;
class InputActivity;
class Launcher;
class Playlist;
class ScreenAwake;
class ScreenKeeper;
class RunLog;
class RunSequence;
class SettingsStore;
struct StoredSettings;
class UserMessages;
class WallClock;

// The show: the list, the run over it, the opening hours that start and end
// it, and the run log. Every driver (the window, the tray menu, scripts, the
// opening hours) calls its commands, saying who asked; every view follows its
// signals. It is the single observer of the run's events: each goes to the run
// log first, then out to the views.
class ShowController : public QObject, private RunObserver
{
    Q_OBJECT

public:
    // Who asked for a command. A person and a script win over the opening
    // hours until their next boundary; a start at login follows them.
    enum class By
    {
        Hand,
        Script,
        Schedule,
        Login
    };

    // The parts that meet the system, made by the controller: tests make fakes.
    struct Parts
    {
        std::function<std::unique_ptr<Launcher>(RunFlags &, UserMessages &)> launcher;
        std::function<std::unique_ptr<WallClock>()> clock;
        std::function<std::unique_ptr<ScreenAwake>()> screenAwake;
        std::function<std::unique_ptr<DisplayPower>()> displayPower;
        std::function<std::unique_ptr<InputActivity>()> inputActivity;
        QString runLogPath;
        // Where the show's position is kept for --resume; empty: nowhere.
        QString positionPath;

        // The launcher of programs and files, the system's clock, its screen,
        // display and input, the user's run log.
        static Parts system();
    };

    // The entry that runs: its path and since when. Where it stands in the list
    // is the playlist's mark, which moves with it.
    struct NowPlaying
    {
        QString path;
        QDateTime since;
    };

    ShowController(UserMessages &messages, const Parts &parts, QObject *parent = nullptr);
    ~ShowController() override;

    Playlist &playlist() { return *m_playlist; }
    const Playlist &playlist() const { return *m_playlist; }

    // Start does nothing while a run goes on, but takes back a pending stop.
    // Stop takes effect after the running program; by the opening hours it
    // ends that program too, once no input holds it. Skip ends the running
    // entry politely.
    void start(By by);
    // Goes on where the show stood when the last Lantora ended without a quit
    // (a crash, a kill, a hang): adopts the entry that still runs from then.
    // Without such a show, or with another list, starts as a login does.
    void resume();
    void stop(By by);
    void skip(By by);

    void setDisplayMode(ShowMode mode);
    void setLoop(bool on);
    bool loop() const { return m_flags.loop; }
    void setNextAtOnce(bool on);
    bool nextAtOnce() const { return m_flags.seamless; }
    void setUnattended(bool on);
    bool unattended() const { return m_flags.unattended; }
    // Hold the screen awake while a run is active.
    void setKeepAwake(bool on);
    bool keepAwake() const;
    // Input holds the running entry for this long after it (see InputHold); zero: never.
    void setHoldOnInput(std::chrono::seconds holdFor);
    std::chrono::seconds holdOnInput() const;
    // Why input cannot hold the show on this desktop; empty where it can.
    QString holdOnInputUnavailable() const;
    // New opening hours, followed at once: inside them the show starts.
    void setSchedule(const ScheduleTexts &texts);
    const ScheduleTexts &schedule() const { return m_schedule; }
    // Follows the opening hours read with the settings (once start-up is over).
    void followSchedule();

    // The program is ending: nothing more is launched, and the run ends at its
    // next step.
    void endForQuit();
    // "quit" to the run log, and to the show's position, where a watcher
    // that did not start this Lantora sees that it quit on purpose.
    void logQuit();
    // Why the backdrop's picture cannot be shown, to the run log.
    void logBackdropProblem(const QString &picture, const QString &reason);
    // What became of the link to the fleet's broker, to the run log.
    void logFleetNote(const QString &note);
    QString runLogPath() const;

    const RunFlags &flags() const { return m_flags; }
    bool isRunning() const;
    bool isStartEnabled() const;
    RunStatus status() const;
    std::optional<NowPlaying> nowPlaying() const { return m_nowPlaying; }
    // What the opening hours will next do to the show.
    std::optional<Scheduler::NextChange> nextChange() const;

    // The show's part of the settings: the entries with their ticks and time
    // limits, Loop, "next at once", Unattended, Keep awake, the hold on input,
    // the opening hours (not yet followed) with their display switch, the
    // close's grace and the run log's room. Throws AppError when the list cannot be
    // read; what comes after it is then left as it was.
    void load(const SettingsStore &store);
    void store(StoredSettings &settings) const;

Q_SIGNALS:
    // Every event of a run, once the run log has it.
    void runEventLogged(const RunEvent &event);
    void runningChanged(bool running);
    void startEnabledChanged(bool enabled);
    // Loop, "next at once", Unattended, Keep awake or the hold on input changed.
    void optionsChanged();
    // Something the settings store changed: the list, an option, the hours.
    void settingsChanged();
    // What status(), nowPlaying() or nextChange() tell may have changed.
    void statusChanged();
    // An error ended the run.
    void runFailed(const QString &message);

private:
    void runEvent(const RunEvent &event) override;
    // Keeps the show's position on the disk, as it is now.
    void savePosition();
    void writePosition();

    RunFlags m_flags;
    ScheduleTexts m_schedule;
    std::optional<NowPlaying> m_nowPlaying;
    Playlist *m_playlist;
    std::unique_ptr<RunLog> m_runLog;
    std::unique_ptr<Launcher> m_launcher;
    std::unique_ptr<RunSequence> m_run;
    std::unique_ptr<WallClock> m_clock;
    std::unique_ptr<Scheduler> m_scheduler;
    std::unique_ptr<ScreenKeeper> m_screen;
    std::unique_ptr<HoldOnInput> m_hold;
    // The opening hours ended the show during a hold: the entry ends with the hold.
    bool m_endAfterHold = false;
    // Entries ended as hung since start-up.
    int m_hungCount = 0;
    std::optional<RunStatus::Failure> m_lastFailure;
    QDateTime m_upSince;
    std::unique_ptr<ShowPositionFile> m_positionFile;
    // The entry that runs, as the position keeps it; the list's identity,
    // while the list is as it was when it was taken.
    ShowPosition m_position;
    QByteArray m_listIdentity;
};
