#include "housekeeping/TempSwfCleanup.h"

#include "platform/DirectoryWalk.h"
#include "platform/FileNames.h"

#include <QCoreApplication>
#include <QThread>

#include <utility>

namespace {
bool hasSwfExtension(const QString &fileName)
{
    return fileExtension(fileName).startsWith(QLatin1String(".swf"), Qt::CaseInsensitive);
}
} // namespace

void deleteTempSwfFiles(const QString &folder)
{
    removeFilesInTree(folder, hasSwfExtension);
}

TempSwfCleanup::TempSwfCleanup(QObject *parent) : QObject(parent) {}

TempSwfCleanup::~TempSwfCleanup()
{
    if (m_worker)
        m_worker->wait();
    if (m_next)
        deleteTempSwfFiles(*m_next);
}

void TempSwfCleanup::start(const QString &folder)
{
    if (m_worker) {
        m_next = folder;
        return;
    }
    m_worker.reset(QThread::create(deleteTempSwfFiles, folder));
    // Named, so that a look at the process's threads shows when a walk runs.
    m_worker->setObjectName(QStringLiteral("swf cleanup"));
    connect(m_worker.get(), &QThread::finished, this, &TempSwfCleanup::walkEnded);
    m_worker->start();
}

void TempSwfCleanup::walkEnded()
{
    // Told from the worker's last moments: let it end before it goes.
    m_worker->wait();
    m_worker.reset();
    if (m_next)
        start(*std::exchange(m_next, std::nullopt));
    else
        Q_EMIT finished();
}

void TempSwfCleanup::waitForFinished()
{
    // Not a nested QEventLoop: once the application has been told to quit, such
    // a loop would end at once, and the walk must still be waited for.
    while (isRunning())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}
