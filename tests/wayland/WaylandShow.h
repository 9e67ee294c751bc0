#pragma once

#include "SessionProcesses.h"
#include "TestFiles.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include <csignal>

// The real program in the Wayland session that tests/wayland/sway-session.sh
// made: Qt left to pick its platform, as a user's desktop start does, with the
// settings, run log and runtime folder in a folder of the test's own.
class WaylandShow
{
public:
    WaylandShow() = default;
    // Whatever the show's entries left running goes with it.
    ~WaylandShow()
    {
        quit();
        for (const QByteArray &launch : readTestFile(launchesFile()).split('\n')) {
            if (const qint64 session = launch.toLongLong(); session > 0) {
                for (qint64 pid : sessionProcesses(session))
                    ::kill(pid_t(pid), SIGKILL);
            }
        }
    }

    // An entry named `name` that runs `command`; each of its launches is noted.
    QString entry(const QString &name, const QByteArray &command) const
    {
        const QString script = path(name);
        writeTestScript(script,
                        "echo $$ >> '" + launchesFile().toUtf8() + "'\nexec " + command + "\n");
        return script;
    }

    QString path(const QString &name) const { return m_home.filePath(name); }
    QString settingsFolder() const { return path(QStringLiteral("config/Pelmora/Lantora")); }
    QString iniFile() const { return settingsFolder() + QStringLiteral("/lantora.ini"); }

    // The INI file and a list of `entries`, all ticked where `ini` says so.
    void writeSettings(const QByteArray &ini, const QStringList &entries) const
    {
        QDir().mkpath(settingsFolder());
        writeTestFile(iniFile(), ini);
        writeTestFile(settingsFolder() + QStringLiteral("/$Demo_List.Txt"),
                      "\xEF\xBB\xBF" + entries.join(QStringLiteral("\r\n")).toUtf8() + "\r\n");
    }

    // Runs `lantora arguments`; the first start stays as the program.
    bool run(const QStringList &arguments)
    {
        QProcess &process = m_program.state() == QProcess::NotRunning ? m_program : m_command;
        process.setProcessEnvironment(environment());
        process.start(QStringLiteral(LANTORA_BINARY), arguments);
        if (&process == &m_program)
            return process.waitForStarted();
        return process.waitForFinished(30000) && process.exitCode() == 0;
    }

    // Quits the program as its Quit does; false if it did not end cleanly.
    bool quit()
    {
        if (m_program.state() == QProcess::NotRunning)
            return true;
        run({QStringLiteral("--quit")});
        if (!m_program.waitForFinished(20000)) {
            m_program.kill();
            m_program.waitForFinished();
            return false;
        }
        return m_program.exitStatus() == QProcess::NormalExit && m_program.exitCode() == 0;
    }

    QString errorOutput() { return QString::fromLocal8Bit(m_program.readAllStandardError()); }

    // The run log's lines, each split into its tab-separated columns.
    QList<QList<QByteArray>> runLog() const
    {
        QList<QList<QByteArray>> lines;
        const QByteArray log = readTestFile(path(QStringLiteral("state/Pelmora/Lantora/run.log")));
        for (const QByteArray &line : log.split('\n')) {
            if (!line.isEmpty())
                lines << line.split('\t');
        }
        return lines;
    }

    // Runs `command` as the one entry, with a time limit of 2 seconds and a
    // grace of 3 per step, until the limit has ended it: how ("closed",
    // "terminated", "killed"), empty if it was not ended in time.
    QString stepAtTheLimit(const QByteArray &command)
    {
        writeSettings("[WBCondition]\r\nCloseGrace=3\r\nItemNum=1\r\nPrgPath0=1\r\nPrgTime0=2\r\n",
                      {entry(QStringLiteral("entry.exe"), command)});
        if (!run({QStringLiteral("--start")}) ||
            !QTest::qWaitFor([this] { return !limitSteps().isEmpty(); }, 30000))
            return {};
        return limitSteps().value(0).section(u' ', 1);
    }

    // "entry step" of each entry that its time limit ended, in order.
    QStringList limitSteps() const
    {
        QStringList steps;
        for (const QList<QByteArray> &columns : runLog()) {
            if (columns.value(1) == "limit")
                steps << QString::fromUtf8(columns.value(2) + ' ' + columns.value(6));
        }
        return steps;
    }

private:
    QString launchesFile() const { return path(QStringLiteral("launches")); }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), path(QStringLiteral("state")));
        env.insert(QStringLiteral("TMPDIR"), m_home.path());
        return env;
    }

    QTemporaryDir m_home;
    QProcess m_program;
    QProcess m_command;
};

// The compositor's tree of outputs, workspaces and windows.
inline QJsonObject swayTree()
{
    QProcess swaymsg;
    swaymsg.start(QStringLiteral("swaymsg"), {QStringLiteral("-t"), QStringLiteral("get_tree")});
    swaymsg.waitForFinished(10000);
    return QJsonDocument::fromJson(swaymsg.readAllStandardOutput()).object();
}

// Every window in `tree` that `match` accepts, depth first.
inline QList<QJsonObject> swayWindows(const QJsonObject &tree,
                                      const std::function<bool(const QJsonObject &)> &match)
{
    QList<QJsonObject> found;
    for (const char *children : {"nodes", "floating_nodes"}) {
        for (const QJsonValue &child : tree.value(QLatin1String(children)).toArray())
            found += swayWindows(child.toObject(), match);
    }
    if (tree.contains(QLatin1String("pid")) && match(tree))
        found << tree;
    return found;
}
