/*
 * Joins the input watcher and a single-shot timer to the InputHold rule. Each input goes to the
 * rule, and the timer wakes look() when the hold would end, so a hold ends without polling.
 * Starting and ending an entry set the path for the log, and watching runs only while an entry
 * runs with a hold time above zero. Each stretch that ends, by timeout or with its entry, becomes
 * an Input run event through tell().
 */
#include "show/HoldOnInput.h"

#include "platform/InputActivity.h"
#include "run/RunEvent.h"
#include "run/RunStatus.h"

#include <algorithm>

using std::chrono::milliseconds;

HoldOnInput::HoldOnInput(std::unique_ptr<InputActivity> input, InputHold::Clock clock,
                         QObject *parent)
    : QObject(parent), m_input(std::move(input)), m_clock(clock), m_rule(std::move(clock))
{
    // Precise: the hold ends to the millisecond after the last input.
    m_holdEnd.setTimerType(Qt::PreciseTimer);
    m_holdEnd.setSingleShot(true);
    connect(&m_holdEnd, &QTimer::timeout, this, &HoldOnInput::look);
    connect(m_input.get(), &InputActivity::inputSeen, this, &HoldOnInput::inputSeen);
}

HoldOnInput::~HoldOnInput() = default;

void HoldOnInput::setHoldFor(std::chrono::seconds holdFor)
{
    m_rule.setHoldFor(holdFor);
    followEntry();
    // Turning the hold to zero makes the stretch's end its last input, already past, so look()
    // ends it at once; a new length also resets the timer.
    look();
}

QString HoldOnInput::unavailableReason() const
{
    return m_input->unavailableReason();
}

void HoldOnInput::entryStarted(const RunEvent &launched, std::chrono::seconds limit)
{
    m_path = launched.path;
    // Only an adopted entry has already run; a fresh launch counts its limit from zero.
    const milliseconds ran(launched.type == RunEvent::Type::Adopt ? launched.ranMs : 0);
    m_rule.entryStarted(launched.entry, limit, ran);
    followEntry();
}

void HoldOnInput::entryEnded()
{
    // Read before entryEnded() clears the stretch, after which isHeld() is always false.
    const bool wasHeld = m_rule.isHeld();
    if (const auto stretch = m_rule.entryEnded())
        tell(*stretch);
    m_path.clear();
    m_holdEnd.stop();
    followEntry();
    if (wasHeld)
        Q_EMIT statusChanged();
}

void HoldOnInput::inputSeen()
{
    if (m_rule.inputSeen()) {
        Q_EMIT limitPaused();
        Q_EMIT statusChanged();
    }
    // Moved on by each input; the timer looks when the last one's time is over.
    if (const auto ends = m_rule.holdEnds())
        m_holdEnd.start(std::max(*ends - m_clock(), milliseconds::zero()));
}

void HoldOnInput::look()
{
    const auto stretch = m_rule.update();
    // Still held: the end may have moved since the timer was set, so it is set again.
    if (!stretch) {
        if (const auto ends = m_rule.holdEnds())
            m_holdEnd.start(std::max(*ends - m_clock(), milliseconds::zero()));
        return;
    }
    m_holdEnd.stop();
    tell(*stretch);
    // Nothing is sent for an entry without a limit.
    if (const auto left = m_rule.limitLeft())
        Q_EMIT limitResumed(*left);
    Q_EMIT released();
    Q_EMIT statusChanged();
}

void HoldOnInput::tell(const InputHold::Stretch &stretch)
{
    RunEvent event;
    event.type = RunEvent::Type::Input;
    event.entry = stretch.entry;
    event.path = m_path;
    // Moves the event's time back by how long ago the first input was; first input 12 s ago gives
    // began = time − 12000 ms.
    event.began = event.time.addMSecs(-(m_clock() - stretch.firstInput).count());
    event.ranMs = stretch.length.count();
    Q_EMIT happened(event);
}

void HoldOnInput::followEntry()
{
    // Watches only while an entry runs and the hold time is above zero.
    m_input->watch(!m_path.isEmpty() && m_rule.holdFor() > std::chrono::seconds::zero());
}

void HoldOnInput::describe(RunStatus &status) const
{
    if (m_rule.holdFor() == std::chrono::seconds::zero())
        return;
    // A reason means input cannot be watched here, so "held" reads "none".
    status.heldReason = unavailableReason();
    if (!status.heldReason.isEmpty())
        status.held = QStringLiteral("none");
    else
        status.held = m_rule.isHeld() ? QStringLiteral("yes") : QStringLiteral("no");
}
