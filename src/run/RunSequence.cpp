#include "run/RunSequence.h"

#include "run/EntryKind.h"
#include "run/EntryList.h"
#include "run/Launcher.h"
#include "run/RunEvent.h"
#include "run/RunFlags.h"

#include <QScopeGuard>

namespace {
// Counts an active run for as long as it lasts, also when an error ends it.
class ActiveRun
{
public:
    explicit ActiveRun(int &count) : m_count(++count) {}
    ~ActiveRun() { --m_count; }
    ActiveRun(const ActiveRun &) = delete;
    ActiveRun &operator=(const ActiveRun &) = delete;

private:
    int &m_count;
};
} // namespace

RunSequence::RunSequence(EntryList &list, Launcher &launcher, RunFlags &flags, QObject *parent)
    : QObject(parent), m_list(list), m_launcher(launcher), m_flags(flags)
{}

void RunSequence::start()
{
    setStartEnabled(false);
    // Start while a run is stopping takes the stop back: the run goes on, and no
    // second run is nested inside it.
    if (isRunning()) {
        m_flags.runEnabled = true;
        return;
    }

    // Told once the run no longer counts as running, whichever way it ends.
    const auto ended = qScopeGuard([this] { Q_EMIT runningChanged(false); });
    const ActiveRun active(m_activeRuns);
    Q_EMIT runningChanged(true);
    // The count is taken once: entries added later lie outside this run.
    const int count = m_list.count();
    for (int pass = 1;; ++pass) {
        if (pass > 1) {
            RunEvent event;
            event.type = RunEvent::Type::NewPass;
            event.pass = pass;
            report(event);
        }
        const bool started = runPass(count);
        if (!m_flags.runEnabled || !m_flags.loop || m_flags.terminating)
            break;
        // A pass that started nothing (nothing ticked, or every launch failed)
        // would otherwise loop without a pause: the window would stop answering,
        // or show one error box after another. Give Stop and Loop a pause.
        if (!started) {
            m_launcher.pause();
            if (m_flags.terminating)
                break;
            if (!m_flags.runEnabled) {
                reportStop(-1);
                break;
            }
        }
    }
    finish();
}

bool RunSequence::runPass(int count)
{
    bool started = false;
    for (int i = 0; i < count && !m_flags.terminating; ++i) {
        // Read when the run gets there: the list may have been edited meanwhile.
        QString text = m_list.text(i);
        // A shortcut that cannot be read leaves nothing to launch; the launch then
        // fails and names the shortcut.
        if (classifyEntry(text) == EntryKind::Shortcut)
            text = m_launcher.resolveShortcut(text).value_or(QString());
        if (m_list.isTicked(i) && m_launcher.launch({i, text, m_list.timeLimit(i)}))
            started = true;
        // A stop takes effect after the position the run is at, ticked or not.
        // Once the program is ending, that is what ends the run.
        if (!m_flags.runEnabled) {
            if (!m_flags.terminating)
                reportStop(i);
            break;
        }
    }
    return started;
}

void RunSequence::reportStop(int position) const
{
    RunEvent event;
    event.type = RunEvent::Type::Stop;
    event.entry = position;
    report(event);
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
