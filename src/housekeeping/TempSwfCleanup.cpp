#include "housekeeping/TempSwfCleanup.h"

#include "platform/DirectoryWalk.h"
#include "platform/FileNames.h"

#include <QElapsedTimer>

namespace {
// Longest stretch of walking between two rounds of event processing: short
// enough that the window answers without a noticeable lag, long enough that
// processing events costs next to nothing beside the deletions.
constexpr qint64 EventIntervalMs = 5;

bool hasSwfExtension(const QString &fileName)
{
    return fileExtension(fileName).startsWith(QLatin1String(".swf"), Qt::CaseInsensitive);
}
} // namespace

void deleteTempSwfFiles(const QString &folder, const std::function<void()> &processEvents)
{
    QElapsedTimer sinceEvents;
    sinceEvents.start();
    removeFilesInTree(folder, hasSwfExtension, [&] {
        if (!sinceEvents.hasExpired(EventIntervalMs))
            return;
        processEvents();
        sinceEvents.start();
    });
}
