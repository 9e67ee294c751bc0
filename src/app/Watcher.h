#pragma once

#include "app/RestartPolicy.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QTimer>

#include <chrono>

class SingleInstance;
class WatchLog;

// Keeps Lantora running (lantora --watch): starts it with its show, asks it
// for its status every few seconds, and starts it again with --start --resume
// once it has gone without a quit, or has not answered for the watch timeout,
// in which case it is ended first: told to end (a stopped one let go on, so
// that it hears it), then killed after the grace period. A Lantora that ends by itself with exit
// code 0 (Quit, --quit, the end of the session) ends the watcher too. When a Lantora that the
// watcher did not start runs already, the watcher waits for it to go instead, and ends with it
// when it quit.
class Watcher : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        QString program;
        std::chrono::milliseconds timeout;
        std::chrono::milliseconds closeGrace;
        std::chrono::milliseconds pollInterval{2000};
    };

    // The names of the environment variables that tell Lantora how often the
    // watcher has started it again, and when it last did.
    static const char RestartsVariable[];
    static const char LastRestartVariable[];

    Watcher(SingleInstance &lantora, WatchLog &log, Options options, QObject *parent = nullptr);
    ~Watcher() override;

    void start();

Q_SIGNALS:
    // Lantora quit: the watcher's work is done.
    void finished();

private:
    void startLantora();
    void lantoraEnded(int exitCode, QProcess::ExitStatus status);
    void poll();
    void endUnanswering();
    void restartLater();
    // Whether a Lantora that this watcher did not start holds the single-instance lock.
    bool anotherLantoraRuns() const;
    void watchForeignLantora();
    // Whether the Lantora that this watcher did not start quit on purpose:
    // not its child, its exit code is not ours to see; its show's position says.
    bool foreignLantoraQuit() const;
    void finish();
    std::chrono::milliseconds now() const;

    SingleInstance &m_lantora;
    WatchLog &m_log;
    Options m_options;
    QProcess *m_process = new QProcess;
    QElapsedTimer m_clock;
    RestartPolicy m_policy;
    QTimer m_pollTimer;
    QTimer m_restartTimer;
    QTimer m_killTimer;
    std::chrono::milliseconds m_lastAnswer{0};
    QDateTime m_lastRestart;
    // The watcher is ending the Lantora it started, which did not answer.
    bool m_ending = false;
    // Waiting for a Lantora that this watcher did not start, since when.
    bool m_foreign = false;
    QDateTime m_foreignSince;
    bool m_foreignUnansweringTold = false;
};

// In a Lantora that the watcher started: "restarts=2 last-restart=<time>"
// for its status line ("restarts=0" before any restart); empty otherwise.
// What the watcher handed over is taken, so the entries do not inherit it.
QByteArray takeWatcherStatus();

// Runs the watcher until Lantora quits or the watcher is told to end.
// Returns the exit code.
int watchLantora(SingleInstance &lantora);
