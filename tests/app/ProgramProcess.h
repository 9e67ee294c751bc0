#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>

#include <unistd.h>

// The real program's environment with its runtime, settings and temporary
// folders in `home`, without a display of its own.
inline QProcessEnvironment programEnvironment(const QTemporaryDir &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath(QStringLiteral("state")));
    env.insert(QStringLiteral("TMPDIR"), home.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral(LANTORA_OFFSCREEN_PLATFORM));
    return env;
}

inline bool startProgram(QProcess &process, const QProcessEnvironment &env,
                         const QStringList &arguments = {})
{
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(LANTORA_BINARY), arguments);
    return process.waitForStarted();
}

inline bool waitForFile(const QString &path, int timeoutMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!QFile::exists(path)) {
        if (timer.hasExpired(timeoutMs))
            return false;
        QTest::qWait(20);
    }
    return true;
}

// Ends a program the test started, whatever state it is in.
inline void killProgram(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.kill();
    process.waitForFinished();
}

// A copy of the program in `folder` under `home`, named by the bytes given
// (which need not be text), and an ASCII link to it that a test can start.
inline QString programInFolder(const QTemporaryDir &home, const QByteArray &folder)
{
    namespace fs = std::filesystem;
    const fs::path copy =
        fs::path(QFile::encodeName(home.path()).toStdString()) / folder.toStdString() / "lantora";
    fs::create_directories(copy.parent_path());
    fs::copy_file(LANTORA_BINARY, copy, fs::copy_options::overwrite_existing);
    const QString link = home.filePath(QStringLiteral("lantora-link"));
    QFile::remove(link);
    if (::symlink(copy.c_str(), QFile::encodeName(link).constData()) != 0)
        return {};
    return link;
}
