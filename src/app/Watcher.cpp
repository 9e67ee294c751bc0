/*
 * Keeps a child instance of the program alive. startLantora launches it with --start --resume, and
 * a repeating poll sends a status request over the single-instance channel. Silence past the
 * timeout ends the child with terminate, then kill after the grace period. Every unplanned end
 * goes through restartLater, whose delay comes from RestartPolicy, and the restart timer starts a
 * new child with the restart count in its environment. A normal exit with code 0 ends the watcher,
 * unless another instance then holds the lock; the watcher then follows that foreign instance
 * until it goes. m_ending, m_foreign and m_lastAnswer are shared by these paths and decide what
 * poll and lantoraEnded do.
 */
#include "app/Watcher.h"

#include "app/ControlProtocol.h"
#include "app/WatchLog.h"
#include "platform/ProgramFile.h"
#include "platform/SingleInstance.h"
#include "platform/StoppedProcess.h"
#include "platform/TerminationSignal.h"
#include "run/RunEvent.h"
#include "settings/SettingsStore.h"
#include "show/ShowPosition.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

namespace {
// How long one status request may take: a Lantora that is busy answers within it.
constexpr int RequestTimeoutMs = 1000;
// The exit code of a watcher that finds another one watching.
constexpr int AlreadyWatching = 6;

// Seconds with one decimal: 1500 ms gives "1.5s" and 12340 ms gives "12.3s".
QString seconds(std::chrono::milliseconds duration)
{
    return QString::number(double(duration.count()) / 1000, 'f', 1) + QLatin1Char('s');
}
} // namespace

const char Watcher::RestartsVariable[] = "LANTORA_RESTARTS";
const char Watcher::LastRestartVariable[] = "LANTORA_LAST_RESTART";

Watcher::Watcher(SingleInstance &lantora, WatchLog &log, Options options, QObject *parent)
    : QObject(parent), m_lantora(lantora), m_log(log), m_options(std::move(options))
{
    // now() counts from here, so m_lastAnswer and the restart policy use milliseconds since
    // construction, not the wall clock.
    m_clock.start();
    // Lantora's own messages go where the watcher's go.
    m_process->setProcessChannelMode(QProcess::ForwardedChannels);
    connect(m_process, &QProcess::finished, this, &Watcher::lantoraEnded);
    // Only a failed start is handled here. A process that never started emits no finished, so
    // without this it would never be restarted; other errors reach lantoraEnded through finished.
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        m_log.write(QStringLiteral("failure"),
                    m_options.program + QStringLiteral(": ") + m_process->errorString());
        restartLater();
    });
    m_pollTimer.setInterval(m_options.pollInterval);
    connect(&m_pollTimer, &QTimer::timeout, this, &Watcher::poll);
    m_restartTimer.setSingleShot(true);
    // The delay has passed: the policy counts the restart and its time is kept for the child's
    // environment before the start.
    connect(&m_restartTimer, &QTimer::timeout, this, [this] {
        m_policy.restarted(now());
        m_lastRestart = QDateTime::currentDateTime();
        startLantora();
    });
    m_killTimer.setSingleShot(true);
    // Fires only when the child outlives closeGrace after terminate; lantoraEnded stops it when
    // the child ends first.
    connect(&m_killTimer, &QTimer::timeout, this, [this] {
        m_log.write(QStringLiteral("kill"), QStringLiteral("pid=%1").arg(m_process->processId()));
        m_process->kill();
    });
}

Watcher::~Watcher()
{
    // Lantora outlives its watcher, and deleting its QProcess would kill it:
    // the process object is left to the watcher's own end.
    if (m_process->state() == QProcess::NotRunning)
        delete m_process;
    else
        m_process->disconnect(this);
}

void Watcher::start()
{
    // Polling runs in both cases; poll itself skips while nothing is being watched.
    m_pollTimer.start();
    // A child started now would only hand over to the running instance, so the watcher follows
    // that one instead.
    if (anotherLantoraRuns()) {
        watchForeignLantora();
        return;
    }
    startLantora();
}

void Watcher::startLantora()
{
    m_foreign = false;
    // The child inherits the watcher's environment plus the restart count, 0 on the first start;
    // the last-restart time is added only once the restart timer has fired.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(RestartsVariable), QString::number(m_policy.restarts()));
    if (m_lastRestart.isValid())
        environment.insert(QString::fromLatin1(LastRestartVariable), isoTime(m_lastRestart));
    m_process->setProcessEnvironment(environment);
    m_process->start(m_options.program, {QStringLiteral("--start"), QStringLiteral("--resume")});
    // The timeout counts from the start: start-up answers nobody.
    m_lastAnswer = now();
    // Blocks until the child runs or fails. A failure is logged and rescheduled by the
    // errorOccurred handler, so nothing is logged here.
    if (m_process->waitForStarted())
        m_log.write(m_policy.restarts() ? QStringLiteral("restart") : QStringLiteral("start"),
                    QStringLiteral("pid=%1 restarts=%2")
                        .arg(m_process->processId())
                        .arg(m_policy.restarts()));
}

void Watcher::lantoraEnded(int exitCode, QProcess::ExitStatus status)
{
    m_killTimer.stop();
    const QString how = status == QProcess::CrashExit ? QStringLiteral("crashed (%1)").arg(exitCode)
                                                      : QStringLiteral("exit=%1").arg(exitCode);
    // An end the watcher asked for is restarted whatever its exit code. The flag is cleared so the
    // next end is judged afresh.
    if (std::exchange(m_ending, false)) {
        m_log.write(QStringLiteral("ended"), how);
        restartLater();
        return;
    }
    // Only a normal exit with code 0 counts as a deliberate quit; a crash or any other code is
    // taken as the child having gone.
    if (status == QProcess::NormalExit && exitCode == 0) {
        // A start that found a Lantora running handed its show over and ended.
        if (anotherLantoraRuns()) {
            watchForeignLantora();
            return;
        }
        finish();
        return;
    }
    m_log.write(QStringLiteral("gone"), how);
    restartLater();
}

void Watcher::poll()
{
    // Nothing is asked while the restart timer waits or while an unanswering child is being ended.
    const bool watching = m_process->state() == QProcess::Running || m_foreign;
    if (!watching || m_ending)
        return;
    // The foreign instance has let go of the lock. Its position file tells whether it quit, which
    // ends the watcher, or vanished, which starts a child of our own.
    if (m_foreign && !anotherLantoraRuns()) {
        if (foreignLantoraQuit()) {
            finish();
            return;
        }
        m_log.write(QStringLiteral("gone"), QStringLiteral("Lantora is no longer running"));
        m_foreign = false;
        restartLater();
        return;
    }
    // The request goes through the shared single-instance channel, so it reaches whichever
    // instance listens, the own child or a foreign one.
    const SingleInstance::Exchange exchange = m_lantora.sendRequest(
        encodeRequest({ControlCommand::Status, {}}), RequestTimeoutMs, RequestTimeoutMs);
    if (exchange.outcome == SingleInstance::Exchange::Outcome::Answered) {
        m_lastAnswer = now();
        m_foreignUnansweringTold = false;
    } else if (now() - m_lastAnswer >= m_options.timeout) {
        endUnanswering();
    }
}

void Watcher::endUnanswering()
{
    const QString silence = QStringLiteral("no answer for ") + seconds(now() - m_lastAnswer);
    // For a foreign instance the silence is logged once; poll clears the flag when an answer
    // comes, so a later silence is logged again.
    if (m_foreign) {
        // Only the Lantora it started is the watcher's to end.
        if (!std::exchange(m_foreignUnansweringTold, true))
            m_log.write(QStringLiteral("unanswering"),
                        silence + QStringLiteral("; not started by this watcher, left alone"));
        return;
    }
    m_log.write(QStringLiteral("unanswering"),
                silence + QStringLiteral("; ending pid=%1").arg(m_process->processId()));
    // Set before terminate, so that poll stops asking and lantoraEnded takes the coming end as
    // expected and restarts.
    m_ending = true;
    m_process->terminate();
    // One that was stopped ends at once: it hears the request as it goes on.
    letStoppedProcessGoOn(m_process->processId());
    m_killTimer.start(m_options.closeGrace);
}

void Watcher::restartLater()
{
    // The policy picks the delay from its record of recent restarts; backOff marks a crash loop
    // and is logged with the policy's limits and the longer delay.
    const RestartPolicy::Decision decision = m_policy.nextRestart(now());
    if (decision.backOff)
        m_log.write(
            QStringLiteral("back-off"),
            QStringLiteral("%1 restarts within %2 minutes; next start in %3 minutes")
                .arg(RestartPolicy::MaxQuickRestarts)
                .arg(
                    std::chrono::duration_cast<std::chrono::minutes>(RestartPolicy::CrashLoopWindow)
                        .count())
                .arg(std::chrono::duration_cast<std::chrono::minutes>(decision.delay).count()));
    // Starting the timer again replaces a pending restart, so two ends in a row start one child.
    m_restartTimer.start(decision.delay);
}

void Watcher::watchForeignLantora()
{
    m_foreign = true;
    // Wall-clock time in UTC, compared with the quit time in the position file, so that a quit
    // recorded before watching began is not taken for this one.
    m_foreignSince = QDateTime::currentDateTimeUtc();
    // The foreign instance gets a full timeout of silence before it is reported.
    m_lastAnswer = now();
    m_log.write(QStringLiteral("watch"), QStringLiteral("Lantora runs already"));
}

bool Watcher::foreignLantoraQuit() const
{
    const std::optional<ShowPosition> position =
        ShowPositionFile(ShowPositionFile::defaultPath()).read();
    // No file, no quit time, or a quit older than the start of watching all count as no quit, so
    // the watcher starts its own child instead of ending.
    return position && position->quitAt.isValid() && position->quitAt >= m_foreignSince;
}

void Watcher::finish()
{
    m_log.write(QStringLiteral("quit"), QStringLiteral("Lantora quit; the watcher ends"));
    Q_EMIT finished();
}

bool Watcher::anotherLantoraRuns() const
{
    // A lock of our own for a moment: the probe lets go of it as it goes.
    SingleInstance probe(QStringLiteral("Lantora_Mutex"));
    // Any result other than HeldElsewhere, including getting the lock, counts as no other
    // instance.
    return probe.tryAcquire() == SingleInstance::Lock::HeldElsewhere;
}

std::chrono::milliseconds Watcher::now() const
{
    return std::chrono::milliseconds(m_clock.elapsed());
}

QByteArray takeWatcherStatus()
{
    const QByteArray restarts = qgetenv(Watcher::RestartsVariable);
    const QByteArray lastRestart = qgetenv(Watcher::LastRestartVariable);
    // Removed at once, so processes started later do not inherit them.
    qunsetenv(Watcher::RestartsVariable);
    qunsetenv(Watcher::LastRestartVariable);
    bool ok = false;
    // A missing or non-numeric count gives an empty result. "2" with a last-restart time gives
    // "restarts=2 last-restart=<time>", and a time containing a space is left out.
    restarts.toInt(&ok);
    if (!ok)
        return {};
    QByteArray words = "restarts=" + restarts;
    if (!lastRestart.isEmpty() && !lastRestart.contains(' '))
        words += " last-restart=" + lastRestart;
    return words;
}

int watchLantora(SingleInstance &lantora)
{
    // Held for the whole run, so a second watcher exits at once with code 6.
    SingleInstance watcherLock(QStringLiteral("Lantora_Watch"));
    if (watcherLock.tryAcquire() == SingleInstance::Lock::HeldElsewhere) {
        std::fprintf(stderr, "lantora: a watcher runs already\n");
        return AlreadyWatching;
    }
    const std::optional<QString> program = programFilePath();
    const QString applicationPath =
        program ? QFileInfo(*program).path() + QLatin1Char('/') : QString();
    // Located from the program's folder and file name, with "lantora" when the path is unknown.
    // Only the watch timeout and close grace are taken from it.
    SettingsStore settings(chooseSettingsLocation(
        applicationPath, program ? QFileInfo(*program).fileName() : QStringLiteral("lantora")));
    settings.readIniFile();

    WatchLog log(WatchLog::defaultPath());
    Watcher watcher(lantora, log,
                    {program.value_or(QCoreApplication::applicationFilePath()),
                     settings.watchTimeout(), settings.closeGrace()});
    QObject::connect(&watcher, &Watcher::finished, qApp, [] { QCoreApplication::exit(0); });
    // The end of the session, or whoever runs the watcher: Lantora runs on.
    const TerminationSignal termination;
    // Exiting the loop leaves a running child alive: the Watcher's destructor does not delete its
    // process.
    QObject::connect(&termination, &TerminationSignal::received, qApp, [&log] {
        log.write(QStringLiteral("end"), QStringLiteral("told to end"));
        QCoreApplication::exit(0);
    });
    // Queued, so the first lock probe and start happen once the event loop runs.
    QTimer::singleShot(0, &watcher, &Watcher::start);
    return QCoreApplication::exec();
}
