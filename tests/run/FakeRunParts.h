#pragma once

#include "platform/AppError.h"
#include "run/EntryList.h"
#include "run/Launcher.h"
#include "run/RunEvent.h"
#include "run/UserMessages.h"

#include <QEventLoop>
#include <QList>
#include <QMap>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

// A list the test edits freely, as the window's list would be.
class FakeEntryList : public EntryList
{
public:
    struct Entry
    {
        QString text;
        bool ticked;
        std::chrono::seconds timeLimit{0};
    };
    QList<Entry> entries;

    int count() const override { return int(entries.size()); }
    QString text(int index) const override
    {
        if (index < 0 || index >= entries.size())
            throw AppError(listIndexErrorText(index));
        return entries.at(index).text;
    }
    bool isTicked(int index) const override { return entries.at(index).ticked; }
    std::chrono::seconds timeLimit(int index) const override { return entries.at(index).timeLimit; }
};

// A launcher whose "program" is whatever the test does while it runs; each
// launch is over after runMs (at the next turn of the event loop by default),
// each pause at the next turn. Tells of each launch and end as the real one does.
class FakeLauncher : public Launcher
{
public:
    QStringList launched;
    QStringList adopted;
    QList<qint64> adoptedPids;
    QList<std::chrono::seconds> timeLimits; // of each launch
    QStringList shortcuts;                  // of each launch, empty for none
    QStringList resolved;
    QStringList failing;  // cannot be started
    QStringList crashing; // end by themselves with an error
    QStringList hanging;  // ended as hung
    // How each launch of a path goes, in turn; once they are used up, as the
    // lists above say.
    QMap<QString, QList<LaunchOutcome>> outcomes;
    // How long each launch of a path tells it ran; runMs when not listed.
    QMap<QString, std::chrono::milliseconds> ran;
    int pauses = 0;
    int skips = 0;
    // "pause", and "resume" with the time left in ms, as the limit was told.
    QStringList limitHolds;
    int runMs = 0;
    QMap<QString, std::function<void()>> whileRunning;
    std::function<void()> duringPause;

    std::optional<QString> resolveShortcut(const QString &path) override
    {
        resolved << path;
        return path + QStringLiteral("->target");
    }
    void launch(const RunEntry &entry, LaunchDone done) override
    {
        launched << entry.path;
        timeLimits << entry.timeLimit;
        shortcuts << entry.shortcut;
        const std::optional<LaunchOutcome> scripted =
            outcomes.value(entry.path).isEmpty() ? std::nullopt
                                                 : std::optional(outcomes[entry.path].takeFirst());
        const bool started =
            scripted ? *scripted != LaunchOutcome::NotStarted : !failing.contains(entry.path);
        RunEvent event;
        event.type = started ? RunEvent::Type::Launch : RunEvent::Type::Failure;
        event.entry = entry.index;
        event.path = entry.path;
        if (!started)
            event.reason = QStringLiteral("No such file or directory");
        report(event);
        if (const auto action = whileRunning.value(entry.path))
            action();
        const LaunchOutcome outcome = scripted                        ? *scripted
                                      : !started                      ? LaunchOutcome::NotStarted
                                      : hanging.contains(entry.path)  ? LaunchOutcome::EndedByUs
                                      : crashing.contains(entry.path) ? LaunchOutcome::Failed
                                                                      : LaunchOutcome::Ended;
        const std::chrono::milliseconds ranFor =
            ran.value(entry.path, std::chrono::milliseconds(runMs));
        QTimer::singleShot(runMs, &m_callbacks, [this, done, outcome, ranFor, event]() mutable {
            if (outcome == LaunchOutcome::EndedByUs) {
                event.type = RunEvent::Type::Hung;
                event.closeStep = CloseStep::Terminated;
                report(event);
            }
            if (outcome != LaunchOutcome::NotStarted) {
                event.type = RunEvent::Type::End;
                event.time = QDateTime::currentDateTime();
                report(event);
            }
            done(outcome,
                 outcome == LaunchOutcome::NotStarted ? std::chrono::milliseconds() : ranFor);
        });
    }
    void adopt(const RunEntry &entry, const AdoptedLaunch &launch, LaunchDone done) override
    {
        adopted << entry.path;
        adoptedPids << launch.pid;
        RunEvent event;
        event.type = RunEvent::Type::Adopt;
        event.entry = entry.index;
        event.path = entry.path;
        event.pid = launch.pid;
        report(event);
        QTimer::singleShot(runMs, &m_callbacks, [this, done, event]() mutable {
            event.type = RunEvent::Type::End;
            report(event);
            done(LaunchOutcome::Ended, std::chrono::milliseconds(runMs));
        });
    }
    void pause(std::function<void()> done) override
    {
        ++pauses;
        if (duringPause)
            duringPause();
        QTimer::singleShot(0, &m_callbacks, std::move(done));
    }
    bool endCurrentEntry() override
    {
        ++skips;
        return false;
    }
    void pauseLimit() override { limitHolds << QStringLiteral("pause"); }
    void resumeLimit(std::chrono::milliseconds left) override
    {
        limitHolds << QStringLiteral("resume %1").arg(left.count());
    }
    void setCloseGrace(std::chrono::milliseconds) override {}
    void setHungAfter(std::chrono::milliseconds) override {}

private:
    QObject m_callbacks;
};

// Keeps the messages; a box is closed as soon as it is shown.
class RecordedMessages : public UserMessages
{
public:
    QStringList shown;
    QStringList notified;
    void showAndWait(const QString &text, std::function<void()> closed) override
    {
        shown << text;
        closed();
    }
    void notify(const QString &text) override { notified << text; }
};

// Keeps every event it is told of.
class RecordingObserver : public RunObserver
{
public:
    QList<RunEvent> events;
    void runEvent(const RunEvent &event) override { events << event; }
};

// Launches the entry and lets the event loop run until the launcher is done
// with it: how (and in *ran how long it ran), or nothing when that took longer
// than `timeoutMs`.
inline std::optional<LaunchOutcome> launchOutcome(Launcher &launcher, const RunEntry &entry,
                                                  int timeoutMs = 60000,
                                                  std::chrono::milliseconds *ran = nullptr)
{
    QEventLoop loop;
    auto outcome = std::make_shared<std::optional<LaunchOutcome>>();
    launcher.launch(entry,
                    [outcome, ran, &loop](LaunchOutcome done, std::chrono::milliseconds ranFor) {
                        *outcome = done;
                        if (ran)
                            *ran = ranFor;
                        loop.quit();
                    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    if (!*outcome)
        loop.exec();
    return *outcome;
}

// As launchOutcome(): whether the entry started.
inline std::optional<bool> launchAndWait(Launcher &launcher, const RunEntry &entry,
                                         int timeoutMs = 60000)
{
    const std::optional<LaunchOutcome> outcome = launchOutcome(launcher, entry, timeoutMs);
    if (!outcome)
        return std::nullopt;
    return *outcome != LaunchOutcome::NotStarted;
}
