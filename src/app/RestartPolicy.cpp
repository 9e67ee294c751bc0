/*
 * nextRestart drops restarts older than CrashLoopWindow, then returns RestartDelay, or BackOff and
 * a cleared list once MaxQuickRestarts remain.
 */
#include "app/RestartPolicy.h"

RestartPolicy::Decision RestartPolicy::nextRestart(std::chrono::milliseconds now)
{
    while (!m_recent.isEmpty() && now - m_recent.first() >= CrashLoopWindow)
        m_recent.removeFirst();
    if (m_recent.size() < MaxQuickRestarts)
        return {RestartDelay, false};
    m_recent.clear();
    return {BackOff, true};
}

void RestartPolicy::restarted(std::chrono::milliseconds now)
{
    m_recent.append(now);
    ++m_restarts;
}
