/*
 * Ties the playlist, the run sequence, the launcher, the scheduler, the screen keeper and the
 * input hold together, and is the single observer of the launcher's and the run's events. Commands
 * arrive tagged with who asked. The scheduler's start and end signals are queued back into start()
 * and stop(), while its opening reaches the screen keeper at once. Every run event except Resume
 * passes through runEvent(), which updates the running entry and the saved position before the run
 * log, then the hold, the playlist's marks and the signals. resume() reads that position back
 * through planResume() to go on where an earlier instance stood.
 */
#include "show/ShowController.h"

#include "platform/DisplayPower.h"
#include "platform/InputActivity.h"
#include "platform/ProcessIdentity.h"
#include "platform/ScreenAwake.h"
#include "platform/WallClock.h"
#include "run/ItemLauncher.h"
#include "run/RunLog.h"
#include "run/RunSequence.h"
#include "settings/SettingsStore.h"
#include "show/HoldOnInput.h"
#include "show/Playlist.h"
#include "show/ScreenKeeper.h"

// Each factory builds the real system object. The launcher's factory is handed the controller's
// own run flags and messages, so the launcher works on the same flags as the run.
ShowController::Parts ShowController::Parts::system()
{
    Parts parts;
    parts.launcher = [](RunFlags &flags, UserMessages &messages) -> std::unique_ptr<Launcher> {
        return std::make_unique<ItemLauncher>(flags, messages);
    };
    parts.clock = [] { return std::make_unique<SystemWallClock>(); };
    parts.screenAwake = [] { return std::make_unique<SystemScreenAwake>(); };
    parts.displayPower = [] { return std::make_unique<SystemDisplayPower>(); };
    parts.inputActivity = [] { return std::make_unique<SystemInputActivity>(); };
    parts.runLogPath = RunLog::defaultPath();
    parts.positionPath = ShowPositionFile::defaultPath();
    return parts;
}

// The initialisers follow the header's declaration order: the playlist and launcher exist before
// the run sequence that is built on them. The run log starts at the default size, and load() later
// sets the stored one.
ShowController::ShowController(UserMessages &messages, const Parts &parts, QObject *parent)
    : QObject(parent), m_playlist(new Playlist(this)),
      m_runLog(std::make_unique<RunLog>(parts.runLogPath,
                                        SettingsStore::DefaultRunLogSize * SettingsStore::MiB)),
      m_launcher(parts.launcher(m_flags, messages)),
      m_run(std::make_unique<RunSequence>(*m_playlist, *m_launcher, m_flags)),
      m_clock(parts.clock()),
      m_screen(std::make_unique<ScreenKeeper>(parts.screenAwake(), parts.displayPower())),
      m_hold(std::make_unique<HoldOnInput>(parts.inputActivity(), RunSequence::steadyClock))
{
    // From start-up on, a run may go on.
    m_flags.runEnabled = true;
    // Reported in status() as upSince.
    m_upSince = m_clock->now();
    // A run with a stop pending counts as ending: the next opening takes it back.
    m_scheduler = std::make_unique<Scheduler>(
        *m_clock, [this] { return m_run->isRunning() && m_flags.runEnabled; });
    // The observers are set only after the scheduler exists, because runEvent() writes positions
    // that ask the scheduler whether the show is held by hand.
    m_launcher->setObserver(this);
    m_run->setObserver(this);

    // From the event loop: the hours' own work is done first (start-up, the dialog).
    connect(
        m_scheduler.get(), &Scheduler::startShow, this, [this] { start(By::Schedule); },
        Qt::QueuedConnection);
    // The stop comes first, so hoursEnded() learns whether the run is still stopping, for example
    // while a hold keeps the entry going.
    connect(
        m_scheduler.get(), &Scheduler::endShow, this,
        [this] {
            stop(By::Schedule);
            m_screen->hoursEnded(isRunning());
        },
        Qt::QueuedConnection);
    // At once: the display is on before the opening's start comes round.
    connect(m_scheduler.get(), &Scheduler::opened, this,
            [this] { m_screen->hoursOpened(isRunning()); });
    connect(m_scheduler.get(), &Scheduler::changed, this, &ShowController::statusChanged);
    // Without a path there is no position file: savePosition() writes nothing, logQuit() stops
    // after the log, and resume() plans from nothing, which starts as a login does.
    if (!parts.positionPath.isEmpty())
        m_positionFile = std::make_unique<ShowPositionFile>(parts.positionPath);
    // The screen keeper hears of the change before the position is saved and before the views do.
    connect(m_run.get(), &RunSequence::runningChanged, this, [this](bool running) {
        m_screen->runningChanged(running);
        savePosition();
        Q_EMIT runningChanged(running);
        Q_EMIT statusChanged();
    });
    connect(m_run.get(), &RunSequence::startEnabledChanged, this, [this](bool enabled) {
        // A stop is taken or taken back.
        savePosition();
        Q_EMIT startEnabledChanged(enabled);
        Q_EMIT statusChanged();
    });
    connect(m_run.get(), &RunSequence::failed, this, &ShowController::runFailed);
    connect(m_playlist, &Playlist::edited, this, &ShowController::settingsChanged);
    // Nothing of the run changes: to the run log alone.
    connect(m_screen.get(), &ScreenKeeper::happened, this,
            [this](const RunEvent &event) { m_runLog->runEvent(event); });
    connect(m_screen.get(), &ScreenKeeper::statusChanged, this, &ShowController::statusChanged);
    // An edit drops the cached list identity, so writePosition() hashes the new texts.
    connect(m_playlist, &Playlist::edited, this, [this] { m_listIdentity.clear(); });
    // While input holds the entry, the launcher's time limit is paused; it resumes with the time
    // that was left.
    connect(m_hold.get(), &HoldOnInput::limitPaused, this, [this] { m_launcher->pauseLimit(); });
    connect(m_hold.get(), &HoldOnInput::limitResumed, this,
            [this](std::chrono::milliseconds left) { m_launcher->resumeLimit(left); });
    // std::exchange clears the flag, so the entry is ended by only one release after the hours
    // ended the show, and not by later ones.
    connect(m_hold.get(), &HoldOnInput::released, this, [this] {
        if (std::exchange(m_endAfterHold, false))
            skip(By::Schedule);
    });
    connect(m_hold.get(), &HoldOnInput::happened, this,
            [this](const RunEvent &event) { m_runLog->runEvent(event); });
    connect(m_hold.get(), &HoldOnInput::statusChanged, this, &ShowController::statusChanged);
    // An option change is also a settings change, so the store hears of every option.
    connect(this, &ShowController::optionsChanged, this, &ShowController::settingsChanged);
}

ShowController::~ShowController() = default;

// Only Login asks the scheduler first. Hand and Script, and a Login it admits, mark the show as
// started by hand. Every case then reaches m_run->start().
void ShowController::start(By by)
{
    switch (by) {
    case By::Login:
        // Outside the opening hours the next opening starts the show.
        if (!m_scheduler->admitsLoginStart())
            return;
        // A login start admitted inside the hours is then treated like one by hand.
        [[fallthrough]];
    case By::Hand:
    case By::Script:
        m_scheduler->startedByHand();
        break;
    case By::Schedule:
        // A Stop chosen while nothing ran would end this run after its first entry.
        if (!m_run->isRunning())
            m_flags.runEnabled = true;
        break;
    }
    // Called while a run goes on as well: there it takes back a pending stop.
    m_run->start();
}

// The context compares the saved list with the playlist's current texts and the saved boot with
// this boot. launchRunsOn tells whether the saved process is still the one that was launched.
void ShowController::resume()
{
    ResumeContext context{listIdentity(m_playlist->texts()), bootIdentity(),
                          QDateTime::currentDateTime(), launchRunsOn};
    const ResumePlan plan =
        planResume(m_positionFile ? m_positionFile->read() : std::nullopt, context);
    RunEvent resumed;
    resumed.type = RunEvent::Type::Resume;
    // A Resume event is logged only when a show ran but cannot go on, for example after the list
    // changed; a missing position starts silently. The login start may still decline outside the
    // hours.
    if (plan.fromTop) {
        if (!plan.reason.isEmpty()) {
            resumed.reason = plan.reason;
            runEvent(resumed);
        }
        start(By::Login);
        return;
    }
    // A show started by hand outside the opening hours goes on until they end;
    // any other follows them, as a login start does.
    if (!plan.heldByHand && !m_scheduler->admitsLoginStart())
        return;
    // A resumed show takes the scheduler's hold by hand, whether it was held by hand before or is
    // admitted by the hours.
    m_scheduler->startedByHand();
    resumed.entry = plan.position;
    resumed.pass = plan.pass;
    runEvent(resumed);
    m_run->resume(plan.pass, plan.position, plan.adopted);
    // A stop that was pending before stays pending: it is taken again right after the run resumes.
    if (plan.stopPending)
        m_run->stop();
}

// Any stop that is not by the hours records a stop by hand and lets the running program finish. A
// stop by the hours works only on a running show, and also ends the entry, at once or when the
// hold lets go.
void ShowController::stop(By by)
{
    if (by != By::Schedule) {
        m_scheduler->stoppedByHand();
        m_run->stop();
        return;
    }
    if (!m_run->isRunning())
        return;
    // The show ends now: the running entry is ended as Skip ends it, once
    // nobody uses it any more.
    m_run->stop();
    if (m_hold->isHeld())
        m_endAfterHold = true;
    else
        skip(by);
}

// The caller is ignored: every skip only asks the launcher to end the current entry.
void ShowController::skip(By /*by: a skip ends the entry whoever asks*/)
{
    m_launcher->endCurrentEntry();
}

// Only the flag changes, and no signal is sent.
void ShowController::setDisplayMode(ShowMode mode)
{
    m_flags.showMode = mode;
}

// Nothing happens when the value is unchanged. The run sequence applies the change, and status is
// signalled as well, since it reports Loop.
void ShowController::setLoop(bool on)
{
    if (m_flags.loop == on)
        return;
    m_run->setLoop(on);
    Q_EMIT optionsChanged();
    Q_EMIT statusChanged();
}

// Not part of status(), so only the options change is signalled.
void ShowController::setNextAtOnce(bool on)
{
    if (m_flags.seamless == on)
        return;
    m_flags.seamless = on;
    Q_EMIT optionsChanged();
}

void ShowController::setUnattended(bool on)
{
    if (m_flags.unattended == on)
        return;
    m_flags.unattended = on;
    Q_EMIT optionsChanged();
}

// The screen keeper holds this option, so the setting and the unchanged-value check both go
// through it.
void ShowController::setKeepAwake(bool on)
{
    if (m_screen->keepAwake() == on)
        return;
    m_screen->setKeepAwake(on);
    Q_EMIT optionsChanged();
    Q_EMIT statusChanged();
}

bool ShowController::keepAwake() const
{
    return m_screen->keepAwake();
}

// Zero turns the hold off; status changes too, because the hold describes itself there.
void ShowController::setHoldOnInput(std::chrono::seconds holdFor)
{
    if (m_hold->holdFor() == holdFor)
        return;
    m_hold->setHoldFor(holdFor);
    Q_EMIT optionsChanged();
    Q_EMIT statusChanged();
}

std::chrono::seconds ShowController::holdOnInput() const
{
    return m_hold->holdFor();
}

QString ShowController::holdOnInputUnavailable() const
{
    return m_hold->unavailableReason();
}

// Unlike load(), this follows the new hours at once.
void ShowController::setSchedule(const ScheduleTexts &texts)
{
    m_schedule = texts;
    followSchedule();
    Q_EMIT settingsChanged();
}

// Disabled hours give the scheduler no hours at all; enabled ones are parsed from their texts.
void ShowController::followSchedule()
{
    m_scheduler->setHours(m_schedule.enabled ? std::optional(OpeningHours::fromTexts(m_schedule))
                                             : std::nullopt);
}

QString ShowController::runLogPath() const
{
    return m_runLog->path();
}

// The terminating flag also stops savePosition(), so positions written while quitting do not
// overwrite the last one taken during the run.
void ShowController::endForQuit()
{
    m_flags.terminating = true;
}

void ShowController::logBackdropProblem(const QString &picture, const QString &reason)
{
    RunEvent problem;
    problem.type = RunEvent::Type::Backdrop;
    problem.path = picture;
    problem.reason = reason;
    // Nothing of the run changes: to the run log alone.
    m_runLog->runEvent(problem);
}

void ShowController::logFleetNote(const QString &note)
{
    RunEvent fleet;
    fleet.type = RunEvent::Type::Fleet;
    fleet.reason = note;
    m_runLog->runEvent(fleet);
}

// The hold is ended first, so its stretch of input is logged before the quit.
void ShowController::logQuit()
{
    // The stretch of input under way ends with this Lantora.
    m_hold->entryEnded();
    RunEvent quit;
    quit.type = RunEvent::Type::Quit;
    runEvent(quit);
    if (!m_positionFile)
        return;
    // noteQuit() stamps the quit into the last written or stored position. When there is none, the
    // current position is written with the quit time, which writePosition() does even while
    // terminating.
    const QDateTime now = m_clock->now();
    if (!m_positionFile->noteQuit(now)) {
        // No show ever ran here: the quit goes with where the show stands.
        m_position.quitAt = now;
        writePosition();
    }
}

bool ShowController::isRunning() const
{
    return m_run->isRunning();
}

bool ShowController::isStartEnabled() const
{
    return m_run->isStartEnabled();
}

// Each part fills in its own fields; the pass is reported only when the run is not idle.
RunStatus ShowController::status() const
{
    RunStatus status;
    status.state = m_run->state();
    status.loop = m_flags.loop;
    status.schedule = m_scheduler->statusText();
    m_screen->describe(status);
    m_hold->describe(status);
    status.hungCount = m_hungCount;
    status.setAsideEntries = m_run->setAsideEntries();
    if (status.state != RunState::Idle)
        status.pass = m_run->pass();
    if (const auto next = m_scheduler->nextChange()) {
        status.nextChange = next->when;
        status.nextChangeStarts = next->change == Scheduler::Change::Start;
    }
    status.lastFailure = m_lastFailure;
    status.upSince = m_upSince;
    // The entry index comes from the playlist's playing mark, while the path and start time come
    // from the controller's own record.
    if (m_nowPlaying) {
        status.entry = m_playlist->playingEntry();
        status.path = m_nowPlaying->path;
        status.since = m_nowPlaying->since;
    }
    return status;
}

std::optional<Scheduler::NextChange> ShowController::nextChange() const
{
    return m_scheduler->nextChange();
}

// The options go through their setters, so each one signals only when it changes. The schedule is
// kept but not followed until followSchedule() is called.
void ShowController::load(const SettingsStore &store)
{
    // The run log goes on whatever becomes of the list.
    m_runLog->setCapacity(store.runLogSize());
    m_schedule = store.schedule();
    m_playlist->setTexts(store.loadEntries());
    setLoop(store.loop());
    setNextAtOnce(store.seamless());
    setUnattended(store.unattended());
    setKeepAwake(store.keepAwake());
    setHoldOnInput(store.holdOnInput());
    m_screen->setDisplayOff(store.displayOff());
    // Ticks and limits are applied only up to the length of the list returned, so any later
    // entries keep their defaults.
    const QList<bool> checkMarks = store.checkMarks(m_playlist->count());
    for (int i = 0; i < checkMarks.size(); ++i)
        m_playlist->setTicked(i, checkMarks.at(i));
    const QList<std::chrono::seconds> timeLimits = store.timeLimits(m_playlist->count());
    for (int i = 0; i < timeLimits.size(); ++i)
        m_playlist->setTimeLimit(i, timeLimits.at(i));
    m_launcher->setCloseGrace(store.closeGrace());
    m_launcher->setHungAfter(store.hungAfter());
    m_run->setCrashLoopRules({store.quickFail(), store.quickFailRuns(), store.setAside()});
}

// The ticks and limits are written one per entry, in list order, alongside the entries' texts.
void ShowController::store(StoredSettings &settings) const
{
    settings.loop = m_flags.loop;
    settings.seamless = m_flags.seamless;
    settings.unattended = m_flags.unattended;
    settings.keepAwake = m_screen->keepAwake();
    settings.holdOnInput = m_hold->holdFor();
    settings.entries = m_playlist->texts();
    for (int i = 0; i < m_playlist->count(); ++i) {
        settings.checkMarks << m_playlist->isTicked(i);
        settings.timeLimits << m_playlist->timeLimit(i);
    }
    settings.schedule = m_schedule;
}

// A Resume event comes before any entry: it neither changes the running entry nor saves the
// position.
void ShowController::runEvent(const RunEvent &event)
{
    if (event.type == RunEvent::Type::Resume) {
        // The run has not come to an entry yet.
        m_runLog->runEvent(event);
        Q_EMIT runEventLogged(event);
        return;
    }
    // Every other event means that nothing runs now.
    const bool wasPlaying = m_nowPlaying.has_value();
    switch (event.type) {
    case RunEvent::Type::Launch:
        // A launch runs from the event's time. An adopted entry is dated back by its run time: an
        // event at 12:00:10 with ranMs 10000 gives 12:00:00.
        m_nowPlaying = NowPlaying{event.path, event.time};
        break;
    case RunEvent::Type::Adopt:
        m_nowPlaying = NowPlaying{event.path, event.time.addMSecs(-event.ranMs)};
        break;
    default:
        m_nowPlaying.reset();
        break;
    }
    // With nothing running, the last entry's details stay in m_position and only entryRunning
    // turns false; encode() then leaves them out.
    if (m_nowPlaying) {
        m_position.pid = event.pid;
        m_position.route = event.route.value_or(LaunchRoute::Direct);
        m_position.path = m_nowPlaying->path;
        m_position.since = m_nowPlaying->since;
        // A process start is looked up only for a real pid.
        m_position.processStart =
            event.pid > 0 ? processStartTime(event.pid) : std::optional<quint64>();
    }
    m_position.entryRunning = m_nowPlaying.has_value();
    // The position first: a kill between the two finds the launch in it.
    savePosition();
    // The entry's last stretch of input is logged ahead of its end.
    if (wasPlaying && !m_nowPlaying) {
        m_endAfterHold = false;
        m_hold->entryEnded();
    }
    m_runLog->runEvent(event);
    // The hold starts after the log, with the time limit of the entry that runs.
    if (m_nowPlaying)
        m_hold->entryStarted(event, m_playlist->timeLimit(event.entry));
    // -1 clears the playlist's playing mark.
    m_playlist->setPlaying(m_nowPlaying ? event.entry : -1);
    // A failed entry stays marked until it next starts, a set-aside one until
    // it is tried again.
    if (event.type == RunEvent::Type::Launch)
        m_playlist->setFailure(event.entry, {});
    else if (event.type == RunEvent::Type::Failure) {
        m_playlist->setFailure(event.entry, event.reason);
        m_lastFailure = RunStatus::Failure{event.time, event.entry, event.path, event.reason};
    }
    // Both a launch and a failure clear the set-aside mark; a set-aside event sets it with its
    // reason.
    if (event.type == RunEvent::Type::Launch || event.type == RunEvent::Type::Failure)
        m_playlist->setSetAside(event.entry, {});
    else if (event.type == RunEvent::Type::SetAside)
        m_playlist->setSetAside(event.entry, event.reason);
    if (event.type == RunEvent::Type::Hung)
        ++m_hungCount;
    Q_EMIT runEventLogged(event);
    Q_EMIT statusChanged();
}

// A position saved during the run is no longer a quit, so the quit time is cleared.
void ShowController::savePosition()
{
    if (!m_positionFile || m_flags.terminating)
        return;
    m_position.quitAt = {};
    writePosition();
}

// The list is hashed only when the cached identity has been cleared, either at first or after an
// edit.
void ShowController::writePosition()
{
    if (m_listIdentity.isEmpty())
        m_listIdentity = listIdentity(m_playlist->texts());
    m_position.list = m_listIdentity;
    m_position.running = m_run->isRunning();
    m_position.stopPending = m_run->state() == RunState::Stopping;
    m_position.heldByHand = m_scheduler->holdsByHand();
    m_position.pass = m_run->pass();
    m_position.position = m_run->position();
    // An entry is saved as running only while the run itself is; once the run has stopped, no
    // entry is kept as running.
    m_position.entryRunning = m_position.entryRunning && m_position.running;
    // The static boot identity is computed once per process.
    static const QByteArray boot = bootIdentity();
    m_position.boot = boot;
    m_positionFile->write(m_position);
}
