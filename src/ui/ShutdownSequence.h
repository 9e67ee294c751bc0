#pragma once

#include <functional>

// How the program ends. Every way goes through here: the window's close (its
// close button, Quit, `lantora --quit`) and the end of the desktop session
// (the session manager's quit, SIGTERM, SIGHUP), in this order:
//   1. the temporary-file cleanup is finished, while the window keeps answering;
//   2. the settings are written. Should that fail, a close asks whether to end
//      without saving, and No keeps the program running (a later close tries
//      again); at the end of the session nobody is there to answer, and the
//      failure goes to standard error;
//   3. "quit" goes to the run log;
//   4. the event loop ends.
// From the start of a close until the end, later starts are told that this
// instance is closing. From step 3 on (from step 1 at the session's end), a
// run launches nothing more.
class ShutdownSequence
{
public:
    struct Steps
    {
        // The show launches nothing more, and its run ends at its next step.
        std::function<void()> endShow;
        std::function<void()> finishCleanup;
        // Throws AppError when the settings cannot be written.
        std::function<void()> writeSettings;
        std::function<void()> logQuit;
    };

    explicit ShutdownSequence(Steps steps);

    // The window is asked to close. True when it may go: the program is ending.
    bool close();
    // The desktop session asks whether it may end: the cleanup runs, as at a close.
    void querySessionEnd();
    // The desktop session is ending: the program ends, as a close ends it,
    // without asking anything.
    void endSession();

    bool isClosing() const { return m_closing || isEnding(); }
    bool isEnding() const { return m_ending; }

private:
    // What is left of the settings when the program ends.
    enum class Settings
    {
        ToWrite,
        Handled,
        // A close under way writes them and then ends the program itself.
        LeftToTheClose,
    };
    // The one way out.
    void end(Settings settings);
    // True when the program may end.
    bool writeSettingsOrAskToQuit();

    Steps m_steps;
    bool m_closing = false;
    bool m_ending = false;
};
