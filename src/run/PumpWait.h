#pragma once

class QEventLoop;

// Waits `ms` milliseconds while the UI thread goes on handling its events: every
// handler of the window can run inside the wait. Sleeps between events instead of
// polling, processes pending events at least once, and returns early only when
// the application is quitting.
void PumpWait(int ms);

// A PumpWait that a handler running inside it may end before its time.
class InterruptiblePause
{
public:
    InterruptiblePause() = default;
    InterruptiblePause(const InterruptiblePause &) = delete;
    InterruptiblePause &operator=(const InterruptiblePause &) = delete;

    // Waits as PumpWait(ms) does, unless interrupt() ends the wait first.
    void wait(int ms);
    // Ends the wait under way once the event being handled is done (a modal
    // box open inside the wait holds it until the box closes). Outside a wait
    // it does nothing.
    void interrupt();

private:
    QEventLoop *m_loop = nullptr;
};
