/*
 * Counts each entry's quick failures in a row and, once they reach the rules' runs, stamps a
 * set-aside deadline that isSetAside compares with the clock.
 */
#include "run/CrashLoopGuard.h"

bool CrashLoopGuard::noteOutcome(const QString &entry, LaunchOutcome outcome,
                                 std::chrono::milliseconds ran)
{
    const bool quickFailure = m_rules.quickFail > std::chrono::milliseconds::zero() &&
                              (outcome == LaunchOutcome::NotStarted ||
                               (outcome == LaunchOutcome::Failed && ran < m_rules.quickFail));
    if (!quickFailure) {
        m_records.remove(entry);
        return false;
    }
    Record &record = m_records[entry];
    // Capped at runs, so after the set-aside time a single further quick failure sets it aside
    // again at once.
    record.quickFailures = std::min(record.quickFailures + 1, m_rules.runs);
    if (record.quickFailures < m_rules.runs)
        return false;
    record.until = m_clock() + m_rules.setAside;
    return true;
}

bool CrashLoopGuard::isSetAside(const QString &entry) const
{
    const auto record = m_records.constFind(entry);
    return record != m_records.cend() && record->until && m_clock() < *record->until;
}
