#pragma once

#include <QString>

// What the run makes of an entry, by its file name alone.
enum class EntryKind
{
    // Started directly, without the desktop: the extension contains ".exe"
    // (".EXE", ".exe1").
    Program,
    // A Windows shortcut, whose target is launched in its place: the extension
    // is ".lnk", in any letter case.
    Shortcut,
    // Anything else, opened as the desktop would on a double click.
    Document
};

// The one rule for the launch routes and for the shortcuts that the run and
// the window follow.
EntryKind classifyEntry(const QString &path);
