#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QThread;

// Deletes every file whose extension (from the last "." of its name, dot
// included) begins with ".swf" in any letter case from `folder` and all folders
// below it: a.swf, B.SWF, c.Swf, d.swfx and .swf go; e.aswf, f.sw, g.swf.txt
// and swf stay. Hidden files count like any other. Folders are never deleted,
// whatever their name, and symbolic links are never followed: a link with a
// matching name is removed itself, its target is left alone. Only the files of
// the user the program runs as are deleted, and a read-only file stays.
//
// Nothing is reported and nothing stops the walk: a folder that cannot be
// listed and a file that cannot be deleted are passed over. A missing `folder`,
// or one that is not a folder, does nothing. `folder` may end in a separator.
// Returns when the walk is done; it may run on any thread.
void deleteTempSwfFiles(const QString &folder);

// Runs deleteTempSwfFiles on a worker thread, so that the window answers while
// a large temporary folder is walked. A cleanup asked for while one runs
// follows it, so every request gets a whole walk that begins after it; several
// requests made during one walk share the next one.
class TempSwfCleanup : public QObject
{
    Q_OBJECT

public:
    explicit TempSwfCleanup(QObject *parent = nullptr);
    // Finishes the walks asked for: no request is dropped when the program ends.
    ~TempSwfCleanup() override;

    void start(const QString &folder);
    // Until finished() has been emitted for the walks asked for.
    bool isRunning() const { return m_worker != nullptr; }
    // Handles events, so the window keeps painting and answering, until the
    // walks asked for are done.
    void waitForFinished();

Q_SIGNALS:
    // Every walk asked for is done.
    void finished();

private:
    void walkEnded();

    std::unique_ptr<QThread> m_worker;
    std::optional<QString> m_next;
};
