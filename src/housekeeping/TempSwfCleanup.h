#pragma once

#include <QString>

#include <functional>

// Deletes every file whose extension (from the last "." of its name, dot
// included) begins with ".swf" in any letter case from `folder` and all folders
// below it: a.swf, B.SWF, c.Swf, d.swfx and .swf go; e.aswf, f.sw, g.swf.txt
// and swf stay. Hidden files count like any other. Folders are never deleted,
// whatever their name, and symbolic links are never followed: a link with a
// matching name is removed itself, its target is left alone.
//
// Nothing is reported and nothing stops the walk: a folder that cannot be
// listed and a file that cannot be deleted are passed over. A missing `folder`,
// or one that is not a folder, does nothing. `folder` may end in a separator.
//
// `processEvents` is called during the walk whenever a few milliseconds of work
// have passed since its last call (a short walk may not call it at all), so that
// a window stays responsive while a large folder is walked; calling it after
// every entry would cost several times the walk itself. From the main window:
// `deleteTempSwfFiles(QDir::tempPath(), [] { QCoreApplication::processEvents(); })`.
// A handler that runs from it may start another cleanup: that one is a
// separate walk with its own state.
void deleteTempSwfFiles(const QString &folder, const std::function<void()> &processEvents);
