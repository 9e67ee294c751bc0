#include "run/ItemLauncher.h"

#include "platform/AppError.h"
#include "platform/HangWatch.h"
#include "platform/LaunchCloser.h"
#include "platform/LaunchWatch.h"
#include "platform/ProcessRunner.h"
#include "platform/ShellOpen.h"
#include "platform/ShortcutReader.h"
#include "platform/SystemError.h"
#include "platform/WindowPlacer.h"
#include "run/EntryKind.h"
#include "run/RunFlags.h"
#include "run/UserMessages.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

namespace {
const QString CannotStart = QStringLiteral("プログラムが起動できませんでした");

RunEvent entryEvent(RunEvent::Type type, const RunEntry &entry, std::optional<LaunchRoute> route,
                    qint64 pid = -1)
{
    RunEvent event;
    event.type = type;
    event.entry = entry.index;
    event.path = entry.path;
    event.route = route;
    event.pid = pid;
    return event;
}

// The end of what `launched` told of.
RunEvent endEvent(const RunEvent &launched, std::optional<ProcessExit> exit, qint64 ranMs)
{
    RunEvent event = launched;
    event.type = RunEvent::Type::End;
    event.time = QDateTime::currentDateTime();
    event.exit = exit;
    event.ranMs = ranMs;
    return event;
}

RunEvent failureEvent(const RunEntry &entry, std::optional<LaunchRoute> route,
                      const QString &reason)
{
    RunEvent event = entryEvent(RunEvent::Type::Failure, entry, route);
    event.reason = reason;
    return event;
}

} // namespace

// The wait for one launched entry, on the event loop. It goes in pauses counted
// from the launch on a monotonic clock, so that a long wait does not drift, and
// looks at the end of each pause whether the program has ended; with
// RunFlags::seamless it notices the end as it comes. A time limit or Skip ends
// the entry politely, a hang without asking its windows, and the wait is over
// as soon as nothing of it runs.
class ItemLauncher::Wait : public QObject
{
public:
    // launched: as its launch was told (or its adoption, with how long it had
    // run); since: from just before the launch or the adoption.
    Wait(ItemLauncher &launcher, const RunEvent &launched, const QElapsedTimer &since,
         LaunchDone done)
        : m_launcher(launcher), m_launched(launched), m_since(since), m_done(std::move(done)),
          m_nextPauseEnd(launcher.m_pauseMs)
    {
        // A coarse timer may end a 2000 ms pause, or a limit, up to 5 % early.
        m_pause.setTimerType(Qt::PreciseTimer);
        m_pause.setSingleShot(true);
        connect(&m_pause, &QTimer::timeout, this, [this] { m_leaving ? finish() : pauseOver(); });
        m_limit.setTimerType(Qt::PreciseTimer);
        m_limit.setSingleShot(true);
        connect(&m_limit, &QTimer::timeout, this, [this] { end(RunEvent::Type::Limit); });
    }

    // The direct route looks at a stop request at its checkpoints; the program
    // then runs on, and the wait is over.
    void setCheckpoints(bool on) { m_checkpoints = on; }
    // What tells the launch's end, for as long as the wait lasts.
    void keep(std::unique_ptr<LaunchWatch> watch) { m_watch = std::move(watch); }

    // `sender` tells with `ended` (ProcessExit) that the entry has ended.
    template <typename Sender, typename Signal>
    void start(const Sender *sender, Signal ended, std::chrono::milliseconds timeLimit)
    {
        connect(sender, ended, this, &Wait::programEnded);
        if (timeLimit > std::chrono::milliseconds::zero())
            startLimit(timeLimit);
        if (const std::chrono::milliseconds hungAfter = m_launcher.m_hungAfter;
            hungAfter > std::chrono::milliseconds::zero()) {
            m_hangWatch = std::make_unique<HangWatch>(m_launched.pid, hungAfter);
            connect(m_hangWatch.get(), &HangWatch::hung, this,
                    [this] { end(RunEvent::Type::Hung); });
        }
        nextPause();
    }

    // Starts the close; false when the program has ended or is being ended.
    // cause: RunEvent::Type::Limit, Skip or Hung, as it will be told. A hung
    // window cannot answer a close request: a hang starts at the terminate step.
    bool end(RunEvent::Type cause)
    {
        if (m_exit || m_cause || m_leaving)
            return false;
        m_cause = cause;
        m_launcher.m_closer->close(m_launched.pid, m_launcher.m_closeGrace,
                                   cause == RunEvent::Type::Hung ? CloseStep::Terminated
                                                                 : CloseStep::Closed);
        return true;
    }

    void pauseLimit()
    {
        if (!m_limit.isActive())
            return;
        m_limit.stop();
        m_limitPaused = true;
    }

    void resumeLimit(std::chrono::milliseconds left)
    {
        if (!std::exchange(m_limitPaused, false) || m_exit || m_cause || m_leaving)
            return;
        startLimit(left);
    }

    // Nothing of the entry runs any more, or even the kill left some of it
    // running: told with the step that ended it (and what survived), and the
    // wait is over without waiting for the pause's end.
    void closed(CloseStep step, int survivors)
    {
        if (!m_cause || m_closed)
            return;
        m_closed = true;
        RunEvent ended = m_launched;
        ended.type = *m_cause;
        ended.time = QDateTime::currentDateTime();
        ended.closeStep = step;
        ended.survivors = survivors;
        m_launcher.report(ended);
        pauseOver();
    }

private:
    void startLimit(std::chrono::milliseconds left)
    {
        // A timer holds no more than this; no limit comes near it.
        const std::chrono::milliseconds longest(std::numeric_limits<int>::max());
        m_limit.start(std::min<std::chrono::milliseconds>(left, longest));
    }

    void nextPause()
    {
        m_pause.start(int(std::max<qint64>(0, m_nextPauseEnd - m_since.elapsed())));
    }

    void pauseOver()
    {
        m_pause.stop();
        ++m_pauses;
        const qint64 pauseMs = m_launcher.m_pauseMs;
        const qint64 now = m_since.elapsed();
        m_nextPauseEnd = std::max(m_nextPauseEnd + pauseMs, (now / pauseMs + 1) * pauseMs);
        const RunFlags &flags = m_launcher.m_flags;
        // While the program runs, or, once it is being ended, until nothing of it runs.
        const bool keepsWaiting = m_cause ? !m_closed : !m_exit;
        // A stop takes effect at a checkpoint even while the program keeps
        // running; a close under way is seen through.
        const bool stopAtCheckpoint =
            m_checkpoints && m_pauses % PausesPerCheckpoint == 0 && !flags.runEnabled && !m_cause;
        if (!keepsWaiting || flags.terminating || stopAtCheckpoint)
            leave();
        else
            nextPause();
    }

    void programEnded(const ProcessExit &exit)
    {
        if (m_exit)
            return;
        m_exit = exit;
        // An adopted entry ran before this wait began.
        m_ranMs = m_since.elapsed() + std::max<qint64>(0, m_launched.ranMs);
        m_limit.stop();
        m_hangWatch.reset();
        if (m_leaving)
            finish();
        else if (m_launcher.m_flags.seamless)
            pauseOver();
    }

    void leave()
    {
        m_leaving = true;
        m_limit.stop();
        m_hangWatch.reset();
        // The end that the close has just seen come is heard here too, so the
        // next launch finds the runner ready and the end is told with its exit.
        if (m_closed && !m_exit)
            m_pause.start(m_launcher.m_pauseMs);
        else
            finish();
    }

    void finish()
    {
        if (!m_done)
            return;
        m_pause.stop();
        // Left at a checkpoint or as Lantora quits, the program runs on: no end to tell.
        if (m_exit)
            m_launcher.report(endEvent(m_launched, m_exit, m_ranMs));
        const qint64 ranMs = m_exit ? m_ranMs : m_since.elapsed();
        m_launcher.waitOver(std::exchange(m_done, nullptr), outcome(),
                            std::chrono::milliseconds(ranMs));
    }

    LaunchOutcome outcome() const
    {
        if (m_cause)
            return LaunchOutcome::EndedByUs;
        const bool failed = m_exit && (m_exit->kind == ProcessExit::Kind::Signalled ||
                                       (m_exit->kind == ProcessExit::Kind::Exited && m_exit->code));
        return failed ? LaunchOutcome::Failed : LaunchOutcome::Ended;
    }

    ItemLauncher &m_launcher;
    const RunEvent m_launched;
    QElapsedTimer m_since;
    LaunchDone m_done;
    std::unique_ptr<LaunchWatch> m_watch;
    std::unique_ptr<HangWatch> m_hangWatch;
    bool m_checkpoints = false;
    qint64 m_nextPauseEnd;
    int m_pauses = 0;
    QTimer m_pause;
    QTimer m_limit;
    bool m_limitPaused = false;
    std::optional<RunEvent::Type> m_cause;
    std::optional<ProcessExit> m_exit;
    qint64 m_ranMs = -1;
    bool m_closed = false;
    bool m_leaving = false;
};

ItemLauncher::ItemLauncher(RunFlags &flags, UserMessages &messages, int pauseMs, QObject *parent)
    : QObject(parent), m_flags(flags), m_messages(messages), m_pauseMs(pauseMs),
      m_runner(new ProcessRunner(this)), m_windowPlacer(new WindowPlacer(this)),
      m_closer(new LaunchCloser(this))
{
    connect(m_runner, &ProcessRunner::terminated, this, [this] { m_flags.programRunning = false; });
    connect(m_closer, &LaunchCloser::finished, this, [this](CloseStep step, int survivors) {
        if (m_wait)
            m_wait->closed(step, survivors);
    });
}

ItemLauncher::~ItemLauncher() = default;

std::optional<QString> ItemLauncher::resolveShortcut(const QString &path)
{
    m_lastShortcut = {path, readShortcut(path)};
    if (!m_lastShortcut.target)
        return std::nullopt;
    return m_lastShortcut.target->path;
}

std::optional<ItemLauncher::FailureCause> ItemLauncher::shortcutFault(const RunEntry &entry)
{
    const ResolvedShortcut last = std::exchange(m_lastShortcut, {});
    if (entry.shortcut.isEmpty())
        return std::nullopt;
    const std::optional<ShortcutTarget> target =
        last.link == entry.shortcut ? last.target : readShortcut(entry.shortcut);
    if (!target) {
        // A file that is gone says so; one that is there is no shortcut.
        if (const int error = readErrorNumber(entry.shortcut))
            return FailureCause{entry.shortcut, {}, systemErrorText(error), error};
        return FailureCause{entry.shortcut, {}, QStringLiteral("the shortcut cannot be read")};
    }
    if (!target->missingTarget.isEmpty())
        return FailureCause{entry.shortcut, target->missingTarget,
                            QStringLiteral("not on this machine")};
    if (target->path.isEmpty())
        return FailureCause{entry.shortcut, {}, QStringLiteral("the shortcut names no file")};
    return std::nullopt;
}

ItemLauncher::FailureCause ItemLauncher::causeOf(const RunEntry &entry, const QString &reason,
                                                 int systemError)
{
    if (entry.shortcut.isEmpty())
        return {entry.path, {}, reason, systemError};
    return {entry.shortcut, entry.path, reason, systemError};
}

void ItemLauncher::launchFailed(const RunEntry &entry, std::optional<LaunchRoute> route,
                                const QString &text, const FailureCause &cause, LaunchDone done)
{
    // A shortcut's failure names the shortcut, with the target it looked for
    // ahead of the reason, whichever way the target went or did not go.
    const bool viaShortcut = !entry.shortcut.isEmpty();
    const QString targetPrefix =
        cause.target.isEmpty() ? QString() : cause.target + QLatin1String(": ");
    RunEvent event =
        failureEvent(entry, viaShortcut ? std::nullopt : route, targetPrefix + cause.reason);
    event.path = cause.path;
    report(event);
    const QString what =
        cause.target.isEmpty() ? cause.path : cause.path + QStringLiteral(" → ") + cause.target;
    // The log keeps the English; the box says it in its own language where it can.
    const QString message =
        failureText(viaShortcut ? CannotStart : text, what,
                    cause.systemError ? shownErrorText(cause.systemError) : cause.reason);
    const auto next = [this, done = std::move(done)] {
        later(0, [done] { done(LaunchOutcome::NotStarted, {}); });
    };
    if (m_flags.unattended) {
        m_messages.notify(message);
        next();
    } else {
        m_messages.showAndWait(message, next);
    }
}

bool ItemLauncher::endCurrentEntry()
{
    return m_wait && m_wait->end(RunEvent::Type::Skip);
}

void ItemLauncher::pauseLimit()
{
    if (m_wait)
        m_wait->pauseLimit();
}

void ItemLauncher::resumeLimit(std::chrono::milliseconds left)
{
    if (m_wait)
        m_wait->resumeLimit(left);
}

void ItemLauncher::launch(const RunEntry &entry, LaunchDone done)
{
    if (const std::optional<FailureCause> fault = shortcutFault(entry)) {
        launchFailed(entry, std::nullopt, CannotStart, *fault, std::move(done));
        return;
    }
    const ShowMode chosen = m_flags.showMode;
    if (chosen != ShowMode::NotChosen)
        m_lastChosenShow = chosen;
    if (classifyEntry(entry.path) == EntryKind::Program)
        launchDirectly(entry, std::move(done));
    else
        openThroughShell(entry, chosen, std::move(done));
}

void ItemLauncher::launchDirectly(const RunEntry &entry, LaunchDone done)
{
    QElapsedTimer since;
    since.start();
    const ProcessStart start = m_runner->run(entry.path, m_lastChosenShow);
    if (!start.started()) {
        launchFailed(entry, LaunchRoute::Direct, QStringLiteral("Error"),
                     causeOf(entry, start.error, start.systemError), std::move(done));
        return;
    }
    m_flags.programRunning = true;
    const RunEvent launched =
        entryEvent(RunEvent::Type::Launch, entry, LaunchRoute::Direct, start.pid);
    report(launched);
    m_windowPlacer->place(start.pid, m_lastChosenShow);
    m_wait = std::make_unique<Wait>(*this, launched, since, std::move(done));
    m_wait->setCheckpoints(true);
    m_wait->start(m_runner, &ProcessRunner::terminated, entry.timeLimit);
}

void ItemLauncher::openThroughShell(const RunEntry &entry, ShowMode show, LaunchDone done)
{
    QElapsedTimer since;
    since.start();
    const ShellLaunch opened = shellOpen(entry.path, show);
    switch (opened.outcome) {
    case ShellLaunch::Failed:
        launchFailed(entry, LaunchRoute::Shell, CannotStart,
                     causeOf(entry, opened.error, opened.systemError), std::move(done));
        return;
    case ShellLaunch::StartedWithoutProcess: {
        // Nothing of ours to wait for (the desktop handed the file to a running
        // program): one pause, counted from the launch.
        const RunEvent launched = entryEvent(RunEvent::Type::Launch, entry, LaunchRoute::Shell);
        report(launched);
        later(int(std::max<qint64>(0, m_pauseMs - since.elapsed())),
              [this, launched, since, done = std::move(done)] {
                  report(endEvent(launched, std::nullopt, since.elapsed()));
                  done(LaunchOutcome::Ended, std::chrono::milliseconds(since.elapsed()));
              });
        return;
    }
    case ShellLaunch::Started:
        break;
    }
    auto watch = std::make_unique<LaunchWatch>(opened.pid);
    const LaunchWatch *launch = watch.get();
    const RunEvent launched =
        entryEvent(RunEvent::Type::Launch, entry, LaunchRoute::Shell, opened.pid);
    report(launched);
    m_windowPlacer->place(opened.pid, show);
    m_wait = std::make_unique<Wait>(*this, launched, since, std::move(done));
    m_wait->keep(std::move(watch));
    m_wait->start(launch, &LaunchWatch::ended, entry.timeLimit);
}

void ItemLauncher::adopt(const RunEntry &entry, const AdoptedLaunch &launch, LaunchDone done)
{
    QElapsedTimer since;
    since.start();
    // Not our child: the launch is followed as one opened through the desktop is.
    auto watch = std::make_unique<LaunchWatch>(launch.pid);
    const LaunchWatch *watched = watch.get();
    RunEvent adopted = entryEvent(RunEvent::Type::Adopt, entry, launch.route, launch.pid);
    adopted.ranMs = launch.ran.count();
    report(adopted);
    // Counted from its real start; one already past its limit is ended at once.
    std::chrono::milliseconds limit = entry.timeLimit;
    if (limit > std::chrono::milliseconds::zero())
        limit = std::max(limit - launch.ran, std::chrono::milliseconds(1));
    m_wait = std::make_unique<Wait>(*this, adopted, since, std::move(done));
    m_wait->setCheckpoints(launch.route == LaunchRoute::Direct);
    m_wait->keep(std::move(watch));
    m_wait->start(watched, &LaunchWatch::ended, limit);
}

void ItemLauncher::waitOver(LaunchDone done, LaunchOutcome outcome, std::chrono::milliseconds ran)
{
    // Gone once the signal that ended it is over.
    m_wait.release()->deleteLater();
    later(0, [done = std::move(done), outcome, ran] { done(outcome, ran); });
}

void ItemLauncher::pause(std::function<void()> done)
{
    later(m_pauseMs, std::move(done));
}

void ItemLauncher::later(int ms, std::function<void()> callback)
{
    // Precise: a coarse timer may end a 2000 ms pause up to 5 % early.
    QTimer::singleShot(ms, Qt::PreciseTimer, &m_callbacks, std::move(callback));
}
