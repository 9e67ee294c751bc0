#pragma once

#include "ui/MainWindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

// A home of the test's own for the main window: its settings, its run log and
// the temporary folder it cleans up all point into a temporary folder.
class WindowTestHome
{
public:
    // Points the program's folders into this home; once, from initTestCase().
    bool setUp() const
    {
        if (!m_dir.isValid())
            return false;
        qputenv("XDG_CONFIG_HOME", filePath(QStringLiteral("config")).toLocal8Bit());
        qputenv("XDG_STATE_HOME", filePath(QStringLiteral("state")).toLocal8Bit());
        qputenv("TMPDIR", m_dir.path().toLocal8Bit());
        return true;
    }

    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    QString settingsFolder() const { return filePath(QStringLiteral("config/Pelmora/Lantora")); }
    // Named after the test program, as the program's own is after the program.
    QString iniFile() const
    {
        return settingsFolder() + u'/' +
               QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() +
               QStringLiteral(".ini");
    }
    QString listFile() const { return settingsFolder() + QStringLiteral("/$Demo_List.Txt"); }
    QString runLog() const { return filePath(QStringLiteral("state/Pelmora/Lantora/run.log")); }

    // An empty settings folder, as on a first start.
    bool clearSettings() const
    {
        QDir settings(settingsFolder());
        settings.removeRecursively();
        return settings.mkpath(QStringLiteral("."));
    }

    // A window started as the program starts it.
    static MainWindow *startWindow()
    {
        auto *window = new MainWindow;
        window->startUp();
        return window;
    }

    static void endWindow(MainWindow *window)
    {
        delete window;
        // A window that ended the program told the event loop to quit, which
        // every later modal box would obey at once; the application's own loop
        // takes that back.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    }

private:
    QTemporaryDir m_dir;
};
