#pragma once

#include "show/InputHold.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <memory>

class InputActivity;
struct RunEvent;
struct RunStatus;

// What input on the machine does to the show: while an entry runs and the
// option is on, the desktop's input is watched, and the rule (see InputHold)
// says when the entry is held. The show hears when the entry's limit waits and
// when it goes on, when a hold is over (an end that the opening hours asked
// for meanwhile comes then), and each stretch of input, for the run log.
class HoldOnInput : public QObject
{
    Q_OBJECT

public:
    HoldOnInput(std::unique_ptr<InputActivity> input, InputHold::Clock clock,
                QObject *parent = nullptr);
    ~HoldOnInput() override;

    // Zero: off. A hold under way ends at once when turned off.
    void setHoldFor(std::chrono::seconds holdFor);
    std::chrono::seconds holdFor() const { return m_rule.holdFor(); }
    // Why input cannot hold the show here; empty where it can.
    QString unavailableReason() const;
    bool isHeld() const { return m_rule.isHeld(); }

    // `launched` (a launch or an adoption) started its entry, whose limit is `limit`.
    void entryStarted(const RunEvent &launched, std::chrono::seconds limit);
    // The entry is over (or left running as Lantora quits).
    void entryEnded();

    // "held": yes or no while the option is on, or none and why.
    void describe(RunStatus &status) const;

Q_SIGNALS:
    void limitPaused();
    void limitResumed(std::chrono::milliseconds left);
    void released();
    // A stretch of input during an entry is over: an interaction for the run log.
    void happened(const RunEvent &event);
    void statusChanged();

private:
    void inputSeen();
    // Ends the hold once its time is over, else looks again when it may be.
    void look();
    void tell(const InputHold::Stretch &stretch);
    // Watches the input while there is something to hold.
    void followEntry();

    std::unique_ptr<InputActivity> m_input;
    InputHold::Clock m_clock;
    InputHold m_rule;
    QTimer m_holdEnd;
    // The entry that runs, as the log names it; empty while none does.
    QString m_path;
};
