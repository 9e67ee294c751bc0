#include "run/RunSequence.h"

#include "platform/AppError.h"
#include "run/EntryKind.h"
#include "run/EntryList.h"
#include "run/Launcher.h"
#include "run/RunEvent.h"
#include "run/RunFlags.h"

namespace {
// An entry that ran for less than this, with "next at once", is followed after a pause.
constexpr std::chrono::milliseconds QuickEntry{1000};
} // namespace

RunSequence::RunSequence(EntryList &list, Launcher &launcher, RunFlags &flags,
                         CrashLoopGuard::Clock clock, QObject *parent)
    : QObject(parent), m_list(list), m_launcher(launcher), m_flags(flags), m_guard(std::move(clock))
{}

std::chrono::milliseconds RunSequence::steadyClock()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

void RunSequence::start()
{
    setStartEnabled(false);
    // Start while a run is stopping takes the stop back: the run goes on, and no
    // second run begins beside it.
    if (isRunning()) {
        m_flags.runEnabled = true;
        return;
    }
    // The count is taken once: entries added later lie outside this run.
    m_count = m_list.count();
    m_pass = 1;
    m_position = 0;
    m_thisPass = {};
    setRunning(true);
    advance();
}

void RunSequence::resume(int pass, int position, const std::optional<AdoptedLaunch> &adopted)
{
    setStartEnabled(false);
    m_count = m_list.count();
    m_pass = pass;
    m_position = position;
    m_thisPass = {.launched = adopted.has_value(), .started = adopted.has_value()};
    setRunning(true);
    if (!adopted) {
        advance();
        return;
    }
    m_launchedText = m_list.text(position);
    m_launcher.adopt(
        {position, adopted->path, m_list.timeLimit(position)}, *adopted,
        [this](LaunchOutcome outcome, std::chrono::milliseconds ran) { entryDone(outcome, ran); });
}

void RunSequence::advance()
{
    try {
        for (;;) {
            for (; m_position < m_count; ++m_position) {
                if (m_flags.terminating) {
                    finish();
                    return;
                }
                // Read when the run gets there: the list may have been edited meanwhile.
                const QString text = m_list.text(m_position);
                // A shortcut goes with its target, so that a launch that fails
                // names both; one that cannot be read leaves nothing to launch.
                const bool isShortcut = classifyEntry(text) == EntryKind::Shortcut;
                const QString target =
                    isShortcut ? m_launcher.resolveShortcut(text).value_or(QString()) : text;
                // One that is set aside is passed over as if it were not ticked.
                const bool setAside = m_list.isTicked(m_position) && m_guard.isSetAside(text);
                m_thisPass.passedOverSetAside = m_thisPass.passedOverSetAside || setAside;
                if (m_list.isTicked(m_position) && !setAside) {
                    m_thisPass.launched = true;
                    m_launchedText = text;
                    m_launcher.launch({m_position, target, m_list.timeLimit(m_position),
                                       isShortcut ? text : QString()},
                                      [this](LaunchOutcome outcome, std::chrono::milliseconds ran) {
                                          entryDone(outcome, ran);
                                      });
                    return;
                }
                if (!goesOnAfter(m_position))
                    return;
            }
            if (!nextPassFollowsAtOnce())
                return;
            beginPass();
        }
    } catch (const AppError &error) {
        // The run ends where it is, without finishing: Start stays disabled.
        setRunning(false);
        Q_EMIT failed(error.message());
    }
}

void RunSequence::entryDone(LaunchOutcome outcome, std::chrono::milliseconds ran)
{
    const bool started = outcome != LaunchOutcome::NotStarted;
    m_thisPass.started = m_thisPass.started || started;
    if (m_guard.noteOutcome(m_launchedText, outcome, ran))
        reportSetAside(m_position, m_launchedText);
    if (!goesOnAfter(m_position))
        return;
    // With "next at once", an entry that ends as soon as it starts (a program
    // that cannot run, a handler that hands the file on) would have the run
    // launch hundreds of programs a second: the pause keeps a floor.
    if (started && m_flags.seamless && ran < QuickEntry) {
        m_launcher.pause([this] {
            // A stop chosen during the pause takes effect after this entry.
            if (goesOnAfter(m_position))
                nextPosition();
        });
        return;
    }
    nextPosition();
}

void RunSequence::nextPosition()
{
    ++m_position;
    advance();
}

bool RunSequence::goesOnAfter(int position)
{
    // A stop takes effect after the position the run is at, ticked or not.
    // Once the program is ending, that is what ends the run.
    if (m_flags.runEnabled && !m_flags.terminating)
        return true;
    if (!m_flags.terminating)
        reportStop(position);
    finish();
    return false;
}

bool RunSequence::nextPassFollowsAtOnce()
{
    if (!m_flags.runEnabled || !m_flags.loop || m_flags.terminating) {
        finish();
        return false;
    }
    if (m_thisPass.started)
        return true;
    // A pass that started nothing (nothing ticked, or every launch failed)
    // would otherwise follow the last one at once: error boxes one after
    // another. Stop and Loop get a pause. One that only passed over entries
    // set aside goes over the list again without counting a new pass, so that
    // the run log stays quiet until one of them is back.
    const bool waitsForSetAside = !m_thisPass.launched && m_thisPass.passedOverSetAside;
    m_launcher.pause([this, waitsForSetAside] {
        if (m_flags.terminating) {
            finish();
        } else if (!m_flags.runEnabled) {
            reportStop(-1);
            finish();
        } else if (waitsForSetAside) {
            m_position = 0;
            m_thisPass = {};
            advance();
        } else {
            beginPass();
            advance();
        }
    });
    return false;
}

void RunSequence::beginPass()
{
    ++m_pass;
    RunEvent event;
    event.type = RunEvent::Type::NewPass;
    event.pass = m_pass;
    report(event);
    m_position = 0;
    m_thisPass = {};
}

void RunSequence::reportStop(int position) const
{
    RunEvent event;
    event.type = RunEvent::Type::Stop;
    event.entry = position;
    report(event);
}

void RunSequence::reportSetAside(int position, const QString &text) const
{
    const CrashLoopGuard::Rules &rules = m_guard.rules();
    RunEvent event;
    event.type = RunEvent::Type::SetAside;
    event.entry = position;
    event.path = text;
    const auto seconds = [](std::chrono::milliseconds time) {
        return QString::number(double(time.count()) / 1000, 'g', 6);
    };
    event.reason =
        QStringLiteral("failed within %1 s of its start %2 times in a row; next try after %3")
            .arg(seconds(rules.quickFail))
            .arg(rules.runs)
            .arg(isoTime(event.time.addMSecs(rules.setAside.count())));
    report(event);
}

QList<int> RunSequence::setAsideEntries() const
{
    QList<int> positions;
    for (int position = 0; position < m_list.count(); ++position) {
        if (m_guard.isSetAside(m_list.text(position)))
            positions << position;
    }
    return positions;
}

void RunSequence::report(const RunEvent &event) const
{
    if (m_observer)
        m_observer->runEvent(event);
}

RunState RunSequence::state() const
{
    if (!isRunning())
        return RunState::Idle;
    return m_flags.runEnabled ? RunState::Running : RunState::Stopping;
}

void RunSequence::finish()
{
    m_flags.runEnabled = true;
    setStartEnabled(true);
    setRunning(false);
}

void RunSequence::stop()
{
    m_flags.runEnabled = false;
    setStartEnabled(true);
}

void RunSequence::setLoop(bool on)
{
    m_flags.loop = on;
}

void RunSequence::setStartEnabled(bool enabled)
{
    if (m_startEnabled == enabled)
        return;
    m_startEnabled = enabled;
    Q_EMIT startEnabledChanged(enabled);
}

void RunSequence::setRunning(bool running)
{
    m_running = running;
    Q_EMIT runningChanged(running);
}
