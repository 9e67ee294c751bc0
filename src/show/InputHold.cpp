/*
 * Keeps the limit's time left as a value that stood at m_counting. With no stretch it drains with
 * the clock. During a stretch it stays frozen, and a new m_counting restarts the draining when the
 * stretch ends.
 */
#include "show/InputHold.h"

#include <algorithm>

using std::chrono::milliseconds;

void InputHold::entryStarted(int entry, milliseconds limit, milliseconds ran)
{
    m_entry = entry;
    m_stretch.reset();
    m_counting = m_clock();
    // A limit of 60 s on an entry adopted after 70 s gives 0, not a negative time.
    m_limitLeft = limit > milliseconds::zero()
                      ? std::optional(std::max(limit - ran, milliseconds::zero()))
                      : std::nullopt;
}

std::optional<InputHold::Stretch> InputHold::entryEnded()
{
    std::optional<Stretch> ended;
    if (m_stretch)
        ended = Stretch{m_entry, m_stretch->first, m_stretch->last - m_stretch->first};
    m_entry = -1;
    m_stretch.reset();
    m_limitLeft.reset();
    return ended;
}

bool InputHold::inputSeen()
{
    if (m_entry < 0 || m_holdFor <= milliseconds::zero())
        return false;
    const milliseconds now = m_clock();
    if (m_stretch) {
        m_stretch->last = now;
        return false;
    }
    // Freezes the time drained so far before the stretch begins, since limitLeft() stops draining
    // once m_stretch is set.
    m_limitLeft = limitLeft();
    m_stretch = Inputs{now, now};
    return true;
}

std::optional<InputHold::Stretch> InputHold::update()
{
    const milliseconds now = m_clock();
    // Ends only once the time after the last input has passed.
    if (!m_stretch || now < *holdEnds())
        return std::nullopt;
    const Stretch ended{m_entry, m_stretch->first, m_stretch->last - m_stretch->first};
    m_stretch.reset();
    m_counting = now;
    if (m_limitLeft)
        m_limitLeft = std::max<milliseconds>(*m_limitLeft, ResumeFloor);
    return ended;
}

std::optional<milliseconds> InputHold::holdEnds() const
{
    if (!m_stretch)
        return std::nullopt;
    return m_stretch->last + m_holdFor;
}

std::optional<milliseconds> InputHold::limitLeft() const
{
    if (!m_limitLeft || m_stretch)
        return m_limitLeft;
    return std::max(*m_limitLeft - (m_clock() - m_counting), milliseconds::zero());
}
