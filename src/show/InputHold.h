#pragma once

#include <chrono>
#include <functional>
#include <optional>

// The rule that holds the running entry for someone who uses it: while input
// came within the last `holdFor`, the entry's time limit waits, its clock
// stopped. Once input has stopped for that long the hold is over and the limit
// goes on from where it stood, with at least ResumeFloor left, so that nobody
// is cut off the moment they let go. Each hold is one stretch of input, from
// its first input to its last; it ends with the hold, or with the entry.
class InputHold
{
public:
    // A monotonic clock: now, since any fixed moment.
    using Clock = std::function<std::chrono::milliseconds()>;
    // The least a held limit has left when the hold is over.
    static constexpr std::chrono::seconds ResumeFloor{5};

    struct Stretch
    {
        int entry = -1;
        std::chrono::milliseconds firstInput{0}; // on the clock
        std::chrono::milliseconds length{0};     // to the last input
    };

    explicit InputHold(Clock clock) : m_clock(std::move(clock)) {}

    // Zero: input holds nothing.
    void setHoldFor(std::chrono::seconds holdFor) { m_holdFor = holdFor; }
    std::chrono::seconds holdFor() const { return m_holdFor; }

    // The entry at `entry` started `ran` ago; limit: zero for none.
    void entryStarted(int entry, std::chrono::milliseconds limit,
                      std::chrono::milliseconds ran = std::chrono::milliseconds::zero());
    // The entry is over, and so is the stretch under way, if any.
    std::optional<Stretch> entryEnded();
    // Input came now; true when it began a hold.
    bool inputSeen();
    // Ends the hold once its time is over (at once for a hold of zero); the
    // stretch that it ended.
    std::optional<Stretch> update();

    bool isHeld() const { return m_stretch.has_value(); }
    // When the hold is over unless more input comes.
    std::optional<std::chrono::milliseconds> holdEnds() const;
    // How long the entry's limit has left; nothing for an entry without one.
    std::optional<std::chrono::milliseconds> limitLeft() const;

private:
    struct Inputs
    {
        std::chrono::milliseconds first;
        std::chrono::milliseconds last;
    };

    Clock m_clock;
    std::chrono::seconds m_holdFor{0};
    int m_entry = -1;
    // The limit's time left as it stood at m_counting; frozen while held.
    std::optional<std::chrono::milliseconds> m_limitLeft;
    std::chrono::milliseconds m_counting{0};
    std::optional<Inputs> m_stretch;
};
