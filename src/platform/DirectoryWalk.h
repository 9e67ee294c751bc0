#pragma once

#include <QString>

#include <functional>

// Removes, from `folder` and every folder below it, each entry that is not a
// folder, whose name `isUnwanted` accepts, that belongs to the user the process
// runs as and that its owner may write. Other users' files in a shared folder
// (a walk run by root through the machine-wide temporary folder) stay, and so
// does a read-only file. The walk is depth first: a subfolder's whole tree is
// finished when its entry comes up in its parent's listing, and entries are
// removed while their folder is being listed.
//
// Symbolic links found on the way are never followed, so the walk never leaves
// `folder`: a link is an entry of its own, judged by its own name and owner, and
// removing it removes the link, never its target. Each subfolder is opened
// relative to its parent and refused when it has been swapped for a link in the
// meantime. `folder` itself is opened as given, so a path that leads through a
// link to a folder walks that folder. A subfolder on another file system (a
// mount), or more than 255 levels down, is not entered: one folder is held open
// per level.
//
// On Windows the links are reparse points (junctions, symbolic links, mount
// points): never entered, and one whose name is unwanted is removed itself. A
// subfolder is held open while it is walked, so it cannot be swapped for one,
// and a path longer than the system's limit is not listed. A read-only file
// stays because the system refuses to delete it; who owns a file is left to
// the system's access rules, in a temporary folder that is the user's own.
//
// Nothing is reported: a folder that cannot be opened or listed and an entry
// that cannot be removed are passed over, and the walk goes on. A missing
// `folder`, or one that is not a folder, does nothing. The walk keeps its state
// to itself: walks may run side by side on any threads.
void removeFilesInTree(const QString &folder,
                       const std::function<bool(const QString &fileName)> &isUnwanted);
