#include "run/ItemLauncher.h"

#include "platform/AppError.h"
#include "platform/LaunchCloser.h"
#include "platform/ProcessRunner.h"
#include "platform/ProcessWatch.h"
#include "platform/ShellOpen.h"
#include "platform/ShortcutReader.h"
#include "platform/WindowPlacer.h"
#include "run/EntryKind.h"
#include "run/PumpWait.h"
#include "run/RunFlags.h"
#include "run/UserMessages.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

namespace {
// The pauses of a wait, counted from the launch: the time spent handling events
// in one pause is not added to the next, so a long wait does not drift. A pause
// held up by a modal box ends with it, as one pause.
class PauseClock
{
public:
    // seamless: read when the program ends, so a change made during the wait counts.
    PauseClock(int pauseMs, const bool &seamless)
        : m_pauseMs(pauseMs), m_nextEnd(pauseMs), m_seamless(seamless)
    {
        m_start.start();
    }

    void waitForNextPause()
    {
        m_pause.wait(int(std::max<qint64>(0, m_nextEnd - m_start.elapsed())));
        const qint64 now = m_start.elapsed();
        m_nextEnd = std::max(m_nextEnd + m_pauseMs, (now / m_pauseMs + 1) * m_pauseMs);
    }

    // Ends the pause under way, whatever the options.
    void endPause() { m_pause.interrupt(); }

    // Ends the pause under way when `sender` reports the program's end and
    // the wait is to notice an end as it happens. For as long as the clock lives.
    template <typename Sender, typename Signal>
    void endPauseOn(const Sender *sender, Signal programEnded)
    {
        QObject::connect(sender, programEnded, &m_connections, [this] {
            if (m_seamless)
                m_pause.interrupt();
        });
    }

private:
    qint64 m_pauseMs;
    qint64 m_nextEnd;
    QElapsedTimer m_start;
    const bool &m_seamless;
    InterruptiblePause m_pause;
    // Its end cuts the connections made for this wait.
    QObject m_connections;
};

RunEvent entryEvent(RunEvent::Type type, const RunEntry &entry, LaunchRoute route, qint64 pid = -1)
{
    RunEvent event;
    event.type = type;
    event.entry = entry.index;
    event.path = entry.path;
    event.route = route;
    event.pid = pid;
    return event;
}

RunEvent endEvent(const RunEntry &entry, LaunchRoute route, qint64 pid,
                  std::optional<ProcessExit> exit, qint64 ranMs)
{
    RunEvent event = entryEvent(RunEvent::Type::End, entry, route, pid);
    event.exit = exit;
    event.ranMs = ranMs;
    return event;
}

RunEvent failureEvent(const RunEntry &entry, LaunchRoute route, const QString &reason)
{
    RunEvent event = entryEvent(RunEvent::Type::Failure, entry, route);
    event.reason = reason;
    return event;
}

// Waits, with the window responsive, until `sender` sends `signal`, at most `ms`.
template <typename Sender, typename Signal>
void waitFor(const Sender *sender, Signal signal, int ms)
{
    InterruptiblePause pause;
    QObject context;
    QObject::connect(sender, signal, &context, [&pause] { pause.interrupt(); });
    pause.wait(ms);
}
} // namespace

// The entry being waited for, as its time limit and Skip see it: from the
// launch until the wait for it is over.
class ItemLauncher::CurrentEntry
{
public:
    // launched: as its launch was told. ended: the signal with which `program`
    // tells that the launched process ended.
    template <typename Sender, typename Signal>
    CurrentEntry(ItemLauncher &launcher, const RunEvent &launched, std::chrono::seconds timeLimit,
                 PauseClock &clock, const Sender *program, Signal ended)
        : m_launcher(launcher), m_previous(std::exchange(launcher.m_current, this)),
          m_launched(launched), m_clock(clock)
    {
        QObject::connect(program, ended, &m_context, [this] {
            m_programEnded = true;
            m_limit.stop();
        });
        if (timeLimit > std::chrono::seconds::zero()) {
            // A timer holds no more than this; no limit comes near it.
            const std::chrono::milliseconds longest(std::numeric_limits<int>::max());
            m_limit.setSingleShot(true);
            // A coarse timer may end a limit up to 5 % early.
            m_limit.setTimerType(Qt::PreciseTimer);
            QObject::connect(&m_limit, &QTimer::timeout, &m_context,
                             [this] { end(RunEvent::Type::Limit); });
            m_limit.start(std::min<std::chrono::milliseconds>(timeLimit, longest));
        }
    }
    ~CurrentEntry() { m_launcher.m_current = m_previous; }
    CurrentEntry(const CurrentEntry &) = delete;
    CurrentEntry &operator=(const CurrentEntry &) = delete;

    // Starts the close; false when the program has ended or is being ended.
    // cause: RunEvent::Type::Limit or RunEvent::Type::Skip, as it will be told.
    bool end(RunEvent::Type cause)
    {
        if (m_programEnded || m_cause)
            return false;
        m_cause = cause;
        m_launcher.m_closer->close(m_launched.pid, m_launcher.m_closeGrace);
        return true;
    }

    // Nothing of the entry runs any more: the wait is over. Told with the step
    // that ended it.
    void closed(CloseStep step)
    {
        m_closed = true;
        m_clock.endPause();
        RunEvent ended = m_launched;
        ended.type = *m_cause;
        ended.time = QDateTime::currentDateTime();
        ended.closeStep = step;
        m_launcher.report(ended);
    }

    // Whether the wait goes on: while the program runs, or, once it is being
    // ended, until nothing of it runs any more.
    bool keepsWaiting(bool programRuns) const { return m_cause ? !m_closed : programRuns; }
    bool isBeingEnded() const { return m_cause.has_value(); }
    bool isClosed() const { return m_closed; }

private:
    ItemLauncher &m_launcher;
    CurrentEntry *m_previous;
    const RunEvent m_launched;
    PauseClock &m_clock;
    QTimer m_limit;
    std::optional<RunEvent::Type> m_cause;
    bool m_programEnded = false;
    bool m_closed = false;
    // Its end cuts the connections made for this entry.
    QObject m_context;
};

ItemLauncher::ItemLauncher(RunFlags &flags, UserMessages &messages,
                           std::function<ShowMode()> showMode, int pauseMs, QObject *parent)
    : QObject(parent), m_flags(flags), m_messages(messages), m_showMode(std::move(showMode)),
      m_pauseMs(pauseMs), m_runner(new ProcessRunner(this)), m_windowPlacer(new WindowPlacer(this)),
      m_closer(new LaunchCloser(this))
{
    connect(m_runner, &ProcessRunner::terminated, this, &ItemLauncher::programEnded);
    connect(m_closer, &LaunchCloser::finished, this, [this](CloseStep step) {
        if (m_current && m_current->isBeingEnded())
            m_current->closed(step);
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

// When `path` is what the shortcut resolved last gave and the shortcut is why a
// launch of it fails: the shortcut cannot be read, or its target is on another
// machine. That cause then takes the place of the system's reason.
std::optional<ItemLauncher::FailureCause> ItemLauncher::takeShortcutCause(const QString &path)
{
    const ResolvedShortcut shortcut = std::exchange(m_lastShortcut, {});
    if (shortcut.link.isEmpty())
        return std::nullopt;
    if (!shortcut.target) {
        if (!path.isEmpty())
            return std::nullopt;
        return FailureCause{shortcut.link, QStringLiteral("the shortcut cannot be read")};
    }
    if (shortcut.target->missingTarget.isEmpty() || shortcut.target->path != path)
        return std::nullopt;
    return FailureCause{shortcut.target->missingTarget, QStringLiteral("not on this machine")};
}

void ItemLauncher::launchFailed(const RunEntry &entry, LaunchRoute route, const QString &text,
                                const FailureCause &cause)
{
    // The log names the entry already; a shortcut's cause names its own path.
    report(failureEvent(
        entry, route,
        cause.path == entry.path ? cause.reason : cause.path + QLatin1String(": ") + cause.reason));
    m_messages.showMessage(failureText(text, cause.path, cause.reason));
}

bool ItemLauncher::endCurrentEntry()
{
    return m_current && m_current->end(RunEvent::Type::Skip);
}

bool ItemLauncher::launch(const RunEntry &entry)
{
    const QString &path = entry.path;
    const std::optional<FailureCause> shortcutCause = takeShortcutCause(path);
    const ShowMode chosen = m_showMode();
    if (chosen != ShowMode::NotChosen)
        m_lastChosenShow = chosen;

    if (classifyEntry(path) != EntryKind::Program)
        return openThroughShell(entry, chosen, shortcutCause);

    PauseClock clock(m_pauseMs, m_flags.seamless);
    const ProcessStart start = m_runner->run(path, m_lastChosenShow);
    if (!start.started()) {
        launchFailed(entry, LaunchRoute::Direct, QStringLiteral("Error"),
                     shortcutCause.value_or(FailureCause{path, start.error}));
        return false;
    }
    m_flags.programRunning = true;
    QElapsedTimer ran;
    ran.start();
    std::optional<ProcessExit> exit;
    qint64 ranMs = -1;
    QObject endNotice; // its end cuts the connection below
    connect(m_runner, &ProcessRunner::terminated, &endNotice, [&](const ProcessExit &ended) {
        exit = ended;
        ranMs = ran.elapsed();
    });
    const RunEvent launched =
        entryEvent(RunEvent::Type::Launch, entry, LaunchRoute::Direct, start.pid);
    report(launched);
    m_windowPlacer->place(start.pid, m_lastChosenShow);
    clock.endPauseOn(m_runner, &ProcessRunner::terminated);
    CurrentEntry current(*this, launched, entry.timeLimit, clock, m_runner,
                         &ProcessRunner::terminated);

    const auto programRuns = [this] {
        return m_runner->state() != ProcessRunner::State::Ready && m_flags.programRunning;
    };
    for (int pauses = 1; current.keepsWaiting(programRuns()); ++pauses) {
        clock.waitForNextPause();
        if (m_flags.terminating)
            break;
        // A stop takes effect at a checkpoint even while the program keeps running;
        // the program itself is left running. A close under way is seen through.
        if (pauses % PausesPerCheckpoint == 0 && !m_flags.runEnabled && !current.isBeingEnded())
            break;
    }
    // The runner hears of the end it has just seen come, so the next launch finds it
    // ready and the end is told with how the program ended.
    if (current.isClosed() && m_runner->state() != ProcessRunner::State::Ready)
        waitFor(m_runner, &ProcessRunner::terminated, m_pauseMs);
    // Left at a checkpoint or as Lantora quits, the program runs on: no end to tell.
    if (exit)
        report(endEvent(entry, LaunchRoute::Direct, start.pid, exit, ranMs));
    return true;
}

bool ItemLauncher::openThroughShell(const RunEntry &entry, ShowMode show,
                                    const std::optional<FailureCause> &shortcutCause)
{
    PauseClock clock(m_pauseMs, m_flags.seamless);
    QElapsedTimer ran;
    ran.start();
    const ShellLaunch opened = shellOpen(entry.path, show);
    switch (opened.outcome) {
    case ShellLaunch::Failed:
        launchFailed(entry, LaunchRoute::Shell, QStringLiteral("プログラムが起動できませんでした"),
                     shortcutCause.value_or(FailureCause{entry.path, opened.error}));
        return false;
    case ShellLaunch::StartedWithoutProcess:
        // Nothing of ours to wait for (the desktop handed the file to a running program).
        report(entryEvent(RunEvent::Type::Launch, entry, LaunchRoute::Shell));
        clock.waitForNextPause();
        report(endEvent(entry, LaunchRoute::Shell, -1, std::nullopt, ran.elapsed()));
        return true;
    case ShellLaunch::Started:
        break;
    }
    ProcessWatch watch(opened.pid);
    qint64 ranMs = -1;
    connect(&watch, &ProcessWatch::ended, this, [&] { ranMs = ran.elapsed(); });
    const RunEvent launched =
        entryEvent(RunEvent::Type::Launch, entry, LaunchRoute::Shell, opened.pid);
    report(launched);
    m_windowPlacer->place(opened.pid, show);
    clock.endPauseOn(&watch, &ProcessWatch::ended);
    CurrentEntry current(*this, launched, entry.timeLimit, clock, &watch, &ProcessWatch::ended);
    do {
        clock.waitForNextPause();
    } while (current.keepsWaiting(!watch.hasEnded()) && !m_flags.terminating);
    // The watch hears of the end the close has just seen come.
    if (current.isClosed() && !watch.hasEnded())
        waitFor(&watch, &ProcessWatch::ended, m_pauseMs);
    if (watch.exit())
        report(endEvent(entry, LaunchRoute::Shell, opened.pid, watch.exit(), ranMs));
    return true;
}

void ItemLauncher::report(const RunEvent &event) const
{
    if (m_observer)
        m_observer->runEvent(event);
}

void ItemLauncher::pause()
{
    PumpWait(m_pauseMs);
}

void ItemLauncher::programEnded()
{
    m_flags.programRunning = false;
}
