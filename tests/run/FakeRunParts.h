#pragma once

#include "platform/AppError.h"
#include "run/EntryList.h"
#include "run/Launcher.h"
#include "run/RunEvent.h"

#include <QList>
#include <QMap>
#include <QStringList>

#include <functional>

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

// A launcher whose "program" is whatever the test does while it runs.
class FakeLauncher : public Launcher
{
public:
    QStringList launched;
    QList<std::chrono::seconds> timeLimits; // of each launch
    QStringList resolved;
    int pauses = 0;
    QMap<QString, std::function<void()>> whileRunning;
    std::function<void()> duringPause;

    std::optional<QString> resolveShortcut(const QString &path) override
    {
        resolved << path;
        return path + QStringLiteral("->target");
    }
    QStringList failing;

    bool launch(const RunEntry &entry) override
    {
        launched << entry.path;
        timeLimits << entry.timeLimit;
        if (const auto action = whileRunning.value(entry.path))
            action();
        return !failing.contains(entry.path);
    }
    void pause() override
    {
        ++pauses;
        if (duringPause)
            duringPause();
    }
};

// Keeps every event it is told of.
class RecordingObserver : public RunObserver
{
public:
    QList<RunEvent> events;
    void runEvent(const RunEvent &event) override { events << event; }
};
