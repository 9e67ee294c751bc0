#pragma once

#include <QString>

#include <chrono>

// The list a run goes through, read by position when the run reaches it.
class EntryList
{
public:
    virtual ~EntryList() = default;

    virtual int count() const = 0;
    // Throws AppError(listIndexErrorText(index)) for a position that no longer exists.
    virtual QString text(int index) const = 0;
    virtual bool isTicked(int index) const = 0;
    // How long the entry may run; zero: no limit.
    virtual std::chrono::seconds timeLimit(int index) const = 0;
};

// The list's error for a position beyond its end.
QString listIndexErrorText(int index);
