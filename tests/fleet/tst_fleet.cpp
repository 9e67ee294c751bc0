/*
 * Runs a real Lantora against a real mosquitto broker and checks what it publishes, what it does
 * with commands sent over MQTT, and what it writes to its run log. Machine gives Lantora a home of
 * its own with one looping entry, starts it, talks to it through further runs of the same binary,
 * and reads its run log. Each test makes its Broker first, then a Watcher, then the Machine, so
 * they are destroyed in reverse: Lantora is told to quit while the broker is still up.
 * retainedWhen polls the broker's retained messages against its own deadline.
 */
#include "app/ProgramProcess.h"
#include "Broker.h"
#include "TestFiles.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <signal.h>

// A real Lantora on the test's X display, reporting to a real broker.
class Machine
{
public:
    // `fleet` is the [Fleet] section's lines; each entry runs for `entrySeconds`.
    Machine(const QByteArray &fleet, int entrySeconds)
    {
        // The environment is built for this Machine's own home, and xcb puts Lantora's window on
        // the test's X display.
        m_env = programEnvironment(m_home);
        m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        const QString entry = m_home.filePath(QStringLiteral("show.exe"));
        // exec makes the sleep the launched process itself, so the pid in the run log is the one
        // that lasts entrySeconds.
        writeTestScript(entry, "exec sleep " + QByteArray::number(entrySeconds) + "\n");
        // An empty name gives the settings folder itself, which must exist before the ini and the
        // list are written into it.
        QDir().mkpath(settingsFile({}));
        writeSettings(fleet);
        // One path after a UTF-8 byte order mark, matching ItemNum=1 in the ini.
        writeTestFile(settingsFile(QStringLiteral("$Demo_List.Txt")),
                      "\xEF\xBB\xBF" + entry.toUtf8() + "\r\n");
    }
    ~Machine()
    {
        // Only a Lantora that still runs is asked to quit; one already gone would leave --quit
        // nothing to end.
        if (m_process.state() != QProcess::NotRunning)
            command({QStringLiteral("--quit")});
        killProgram(m_process);
    }

    void writeSettings(const QByteArray &fleet)
    {
        // The whole ini is rewritten each time, so a test may construct with an empty fleet and
        // set [Fleet] later, once files it names exist. `fleet` must bring its own CRLF line ends.
        writeTestFile(settingsFile(QStringLiteral("lantora.ini")),
                      "[WBCondition]\r\nItemNum=1\r\nPrgPath0=1\r\nLoop=1\r\n"
                      // Short entries are no failures here.
                      "QuickFail=0\r\n[Fleet]\r\n" +
                          fleet);
    }
    QString file(const QString &name) const { return m_home.filePath(name); }
    bool start(const QStringList &arguments = {})
    {
        // The result of startProgram, unchanged.
        return startProgram(m_process, m_env, arguments);
    }
    void quit()
    {
        command({QStringLiteral("--quit")});
        // The wait's result is not checked; tests that need the exit look for it through the
        // broker or --status.
        m_process.waitForFinished(20000);
    }
    qint64 pid() const { return m_process.processId(); }
    // A second run of the binary with the same environment reaches the Lantora already running.
    // Gives -1 when it does not finish within 20 seconds, else its exit code; stateAndCommands
    // expects 3 from --status --json once nothing runs.
    int command(const QStringList &arguments, QByteArray *output = nullptr) const
    {
        QProcess process;
        process.setProcessEnvironment(m_env);
        process.start(QStringLiteral(LANTORA_BINARY), arguments);
        if (!process.waitForFinished(20000))
            return -1;
        if (output)
            *output = process.readAllStandardOutput();
        return process.exitCode();
    }
    // The run log's lines of one event ("launch", "fleet"; all for none), those
    // with `text` in them.
    QList<QByteArray> logged(const QByteArray &event, const QByteArray &text = {}) const
    {
        QList<QByteArray> lines;
        const QByteArray log =
            readTestFile(m_home.filePath(QStringLiteral("state/Pelmora/Lantora/run.log")));
        for (const QByteArray &line : log.split('\n')) {
            // Field 1 of a tab-split line is the event; an empty `text` is contained in every
            // line.
            if ((event.isEmpty() || line.split('\t').value(1) == event) && line.contains(text))
                lines << line;
        }
        return lines;
    }

private:
    QString settingsFile(const QString &name) const
    {
        return m_home.filePath(QStringLiteral("config/Pelmora/Lantora/") + name);
    }

    QTemporaryDir m_home;
    QProcessEnvironment m_env;
    QProcess m_process;
};

namespace {
QByteArray fleetSection(const Broker &broker, const QByteArray &more = {})
{
    // `more` is appended as it stands, so each of its lines must end in CRLF.
    return "Broker=" + broker.url().toUtf8() + "\r\nName=screen1\r\n" + more;
}

// Topics under the name screen1 that fleetSection sets.
const QString Availability = QStringLiteral("lantora/screen1/availability");
const QString State = QStringLiteral("lantora/screen1/state");
const QString Command = QStringLiteral("lantora/screen1/cmd");

// The retained messages under `filter` once `done` holds of them, or as the
// last look found them after `timeoutMs`. A look takes a second, which QTRY
// would not count against its timeout.
QList<QByteArray> retainedWhen(const Broker &broker, const QString &filter,
                               const std::function<bool(const QList<QByteArray> &)> &done,
                               int timeoutMs = 10000)
{
    // The loop looks at least once, even after the deadline, and each look costs the second that
    // retained's -W 1 waits.
    const QDeadlineTimer deadline(timeoutMs);
    QList<QByteArray> lines;
    do {
        lines = broker.retained(filter);
        // The split in retained leaves an empty last line after the final newline.
        lines.removeAll(QByteArray());
    } while (!done(lines) && !deadline.hasExpired());
    return lines;
}

// For waits where any retained message at all will do.
bool hasAny(const QList<QByteArray> &lines)
{
    return !lines.isEmpty();
}

// The moments of the run log's lines, in milliseconds since the epoch.
qint64 loggedAt(const QByteArray &line)
{
    // The first field, parsed as an ISO time with milliseconds.
    return QDateTime::fromString(QString::fromUtf8(line.split('\t').value(0)), Qt::ISODateWithMs)
        .toMSecsSinceEpoch();
}
} // namespace

// Every test makes its own broker on a fresh port and its own Machine, so nothing carries over
// from one test to the next.
class TestFleet : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void stateAndCommands();
    void commandsOff();
    void lastWill_data();
    void lastWill();
    void reconnectsWithoutHoldingTheShow();
    void refusedLogin_data();
    void refusedLogin();
    void tls_data();
    void tls();
    void discovery();
    void earlierAnnouncementCleared_data();
    void earlierAnnouncementCleared();
};

void TestFleet::stateAndCommands()
{
    Broker broker(Broker::Kind::Anonymous);
    // Subscribed before Lantora starts, so the first "online" is not missed.
    Watcher watcher(broker, QStringLiteral("lantora/#"));
    Machine machine(fleetSection(broker), 60);
    QVERIFY(machine.start());
    QTRY_VERIFY_WITH_TIMEOUT(watcher.saw(Availability, "online"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(watcher.saw(State, R"("state":"idle")"), 1000);

    // Start from the command line: the retained state follows within a second.
    QCOMPARE(machine.command({QStringLiteral("--start")}), 0);
    QTRY_VERIFY_WITH_TIMEOUT(watcher.saw(State, R"("state":"running")"), 1000);
    // The `+` filter takes the topics one level under screen1 only.
    const QList<QByteArray> retained = broker.retained(QStringLiteral("lantora/screen1/+"));
    QVERIFY(retained.contains(Availability.toUtf8() + " online"));
    const auto retainedState =
        std::find_if(retained.begin(), retained.end(),
                     [](const QByteArray &l) { return l.startsWith(State.toUtf8() + ' '); });
    QVERIFY(retainedState != retained.end());
    QVERIFY(retainedState->contains(R"("state":"running")"));

    // --status --json prints what the broker got (but for the uptime).
    QByteArray output;
    QCOMPARE(machine.command({QStringLiteral("--status"), QStringLiteral("--json")}, &output), 0);
    QJsonObject local = QJsonDocument::fromJson(output).object();
    // State is ASCII, so its length in characters is its length in bytes; the extra one skips the
    // space before the payload.
    QJsonObject remote = QJsonDocument::fromJson(retainedState->mid(State.size() + 1)).object();
    QVERIFY(!local.isEmpty());
    // Uptime moves between the two readings, so it is left out of the comparison.
    local.remove(QStringLiteral("uptime"));
    remote.remove(QStringLiteral("uptime"));
    QCOMPARE(local, remote);

    // skip ends the running entry within a second; status answers on state;
    // other words are logged and ignored.
    broker.publish(Command, "skip");
    QTRY_COMPARE_WITH_TIMEOUT(machine.logged("skip").size(), 1, 1000);
    QTRY_VERIFY_WITH_TIMEOUT(
        watcher.saw(QStringLiteral("lantora/screen1/event"), R"("event":"skip")"), 1000);
    // The state messages that follow the skip settle first, so only the answer to "status" can
    // raise the count.
    QTest::qWait(200);
    const qsizetype states = watcher.count(State);
    broker.publish(Command, "status");
    QTRY_VERIFY_WITH_TIMEOUT(watcher.count(State) > states, 1000);
    broker.publish(Command, "reboot\x1b");
    QTRY_VERIFY_WITH_TIMEOUT(
        !machine.logged("fleet", R"(unknown command "reboot\u001b")").isEmpty(), 2000);

    broker.publish(Command, "stop");
    QTRY_VERIFY_WITH_TIMEOUT(watcher.saw(State, R"("state":"stopping")"), 1000);

    // A quit says "offline" itself.
    machine.quit();
    QTRY_VERIFY_WITH_TIMEOUT(watcher.saw(Availability, "offline"), 1000);
    QByteArray notRunning;
    // Exit code 3 with a state-only JSON when no Lantora runs.
    QCOMPARE(machine.command({QStringLiteral("--status"), QStringLiteral("--json")}, &notRunning),
             3);
    QCOMPARE(notRunning.trimmed(), QByteArray(R"({"state":"not-running"})"));
}

void TestFleet::commandsOff()
{
    Broker broker(Broker::Kind::Anonymous);
    Watcher watcher(broker, QStringLiteral("lantora/#"));
    Machine machine(fleetSection(broker, "Commands=0\r\n"), 60);
    QVERIFY(machine.start());
    QTRY_VERIFY_WITH_TIMEOUT(watcher.saw(Availability, "online"), 10000);
    broker.publish(Command, "start");
    QTRY_VERIFY_WITH_TIMEOUT(!machine.logged("fleet", "ignored: Commands=0").isEmpty(), 2000);
    // No launch at all shows that the published "start" was not obeyed.
    QVERIFY(machine.logged("launch").isEmpty());
    QVERIFY(!watcher.saw(State, R"("state":"running")"));
}

void TestFleet::lastWill_data()
{
    QTest::addColumn<int>("signal");
    // Killed, its socket closes; frozen (a hang, a pulled cable) it stays open.
    QTest::newRow("killed") << SIGKILL;
    QTest::newRow("frozen") << SIGSTOP;
}

void TestFleet::lastWill()
{
    QFETCH(int, signal);
    Broker broker(Broker::Kind::Anonymous);
    Watcher watcher(broker, QStringLiteral("lantora/#"));
    // The shortest keep-alive: the broker gives up on us after 1.5 times it.
    Machine machine(fleetSection(broker, "KeepAlive=5\r\n"), 60);
    QVERIFY(machine.start({QStringLiteral("--start")}));
    QTRY_VERIFY_WITH_TIMEOUT(watcher.saw(Availability, "online"), 10000);
    QTRY_COMPARE(machine.logged("launch").size(), 1);
    // Field 5 of a run log line is the entry's pid.
    const qint64 entryPid = machine.logged("launch").first().split('\t').value(5).toLongLong();
    // Taken now: once the process has gone, QProcess says 0, the whole group.
    const pid_t lantora = pid_t(machine.pid());
    QVERIFY(lantora > 0 && entryPid > 0);
    ::kill(lantora, signal);
    // The broker gives up 1.5 keep-alives after the last packet, and looks
    // for such sessions every few seconds.
    QTRY_VERIFY_WITH_TIMEOUT(watcher.saw(Availability, "offline"), 7500 + 5000);
    ::kill(lantora, SIGKILL);
    ::kill(pid_t(entryPid), SIGKILL);
}

void TestFleet::reconnectsWithoutHoldingTheShow()
{
    Broker broker(Broker::Kind::Anonymous);
    // Short entries (the wait looks at them every two seconds): every launch
    // follows the end before it at once.
    Machine machine(fleetSection(broker), 1);
    {
        // This Watcher's subscriber is ended before the broker stops; a new one subscribes once
        // the broker is back on the same port.
        Watcher watcher(broker, QStringLiteral("lantora/#"));
        QVERIFY(machine.start({QStringLiteral("--start")}));
        QTRY_VERIFY_WITH_TIMEOUT(watcher.saw(Availability, "online"), 10000);
    }
    broker.stop();
    // Four seconds without a broker lets several reconnect attempts fail.
    QTest::qWait(4000);
    broker.start();
    Watcher watcher(broker, QStringLiteral("lantora/#"));
    // The back-off has reached a few seconds by now.
    QTRY_VERIFY_WITH_TIMEOUT(watcher.saw(Availability, "online"), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(watcher.saw(State, R"("state":"running")"), 2000);

    // The loss was noted once, and the show went on as before.
    QCOMPARE(machine.logged("fleet", "no link").size(), 1);
    const QList<QByteArray> ends = machine.logged("end");
    const QList<QByteArray> launches = machine.logged("launch");
    QVERIFY2(ends.size() >= 3, machine.logged({}).join('\n'));
    // End i is paired with launch i+1; an end at 5000 ms and the next launch at 5120 ms give 120,
    // within the 500 ms allowed.
    for (qsizetype i = 0; i < ends.size() && i + 1 < launches.size(); ++i)
        QVERIFY2(loggedAt(launches.at(i + 1)) - loggedAt(ends.at(i)) < 500,
                 ends.at(i) + " / " + launches.at(i + 1));
}

void TestFleet::refusedLogin_data()
{
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<int>("permissions");
    QTest::addColumn<QByteArray>("logged");
    // Read and write for the owner alone, as mode 0600.
    const int own = QFile::ReadOwner | QFile::WriteOwner;
    QTest::newRow("wrong password") << QByteArray("guess\n") << own << QByteArray("not authorised");
    QTest::newRow("password file others may read")
        << QByteArray("secret\n") << (own | QFile::ReadGroup | QFile::ReadOther)
        << QByteArray("may be read by others");
}

void TestFleet::refusedLogin()
{
    QFETCH(QByteArray, password);
    QFETCH(int, permissions);
    QFETCH(QByteArray, logged);
    Broker broker(Broker::Kind::Password);
    // The password file lives in the Machine's home, so the settings naming it are written only
    // after the file exists.
    Machine machine({}, 1);
    const QString passwordFile = machine.file(QStringLiteral("password"));
    writeTestFile(passwordFile, password, QFile::Permissions::fromInt(permissions));
    machine.writeSettings(
        fleetSection(broker, "User=screen\r\nPasswordFile=" + passwordFile.toUtf8() + "\r\n"));
    QVERIFY(machine.start({QStringLiteral("--start")}));
    // Long enough for three attempts.
    QTest::qWait(8000);
    const QList<QByteArray> notes = machine.logged("fleet");
    // However often it retries, the refusal is noted once, the entries keep launching, and no
    // failure is logged.
    QCOMPARE(notes.size(), 1);
    QVERIFY2(notes.first().contains(logged), notes.first());
    QVERIFY(machine.logged("launch").size() >= 3);
    QVERIFY(machine.logged("failure").isEmpty());
}

void TestFleet::tls_data()
{
    QTest::addColumn<bool>("brokersAuthority");
    QTest::newRow("the broker's authority") << true;
    QTest::newRow("another authority") << false;
}

void TestFleet::tls()
{
    QFETCH(bool, brokersAuthority);
    Broker broker(Broker::Kind::Tls);
    Watcher watcher(broker, QStringLiteral("lantora/#"));
    Machine machine({}, 60);
    QString authority = broker.caFile();
    if (!brokersAuthority) {
        // A fresh self-signed authority that did not sign the broker's certificate, so the
        // handshake must fail.
        authority = machine.file(QStringLiteral("other-ca.pem"));
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                       "/CN=Another CA", "-keyout", machine.file("other-ca.key"), "-out",
                       authority});
        QVERIFY(openssl.waitForFinished(20000) && openssl.exitCode() == 0);
    }
    machine.writeSettings(fleetSection(broker, "CAFile=" + authority.toUtf8() + "\r\n"));
    QVERIFY(machine.start());
    if (brokersAuthority) {
        QTRY_VERIFY_WITH_TIMEOUT(watcher.saw(Availability, "online"), 10000);
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(machine.logged("fleet").size(), 1, 10000);
    QTest::qWait(3000);
    // Three seconds later still one note: retries against a rejected certificate are not logged
    // again.
    QCOMPARE(machine.logged("fleet").size(), 1);
    QVERIFY(!watcher.saw(Availability, "online"));
}

void TestFleet::discovery()
{
    Broker broker(Broker::Kind::Anonymous);
    Machine machine(fleetSection(broker), 60);
    QVERIFY(machine.start());
    const QList<QByteArray> configs =
        retainedWhen(broker, QStringLiteral("homeassistant/#"),
                     [](const QList<QByteArray> &lines) { return lines.size() == 7; });

    // What Home Assistant's MQTT discovery asks of each kind.
    const QRegularExpression topicForm(
        QStringLiteral("^homeassistant/(button|sensor|binary_sensor)/screen1/([a-z_]+)/config$"));
    QStringList objects;
    for (const QByteArray &line : configs) {
        const QString topic = QString::fromUtf8(line.left(line.indexOf(' ')));
        const QRegularExpressionMatch match = topicForm.match(topic);
        QVERIFY2(match.hasMatch(), qPrintable(topic));
        objects << match.captured(1) + u'/' + match.captured(2);
        const QJsonObject config = QJsonDocument::fromJson(line.mid(topic.size() + 1)).object();
        QStringList required{"name",
                             "unique_id",
                             "availability_topic",
                             "payload_available",
                             "payload_not_available",
                             "device"};
        // Buttons send to a command topic; sensors read from the state topic.
        if (match.captured(1) == QLatin1String("button"))
            required << "command_topic"
                     << "payload_press";
        else
            required << "state_topic"
                     << "value_template";
        for (const QString &key : std::as_const(required))
            QVERIFY2(config.contains(key), qPrintable(topic + u' ' + key));
        QCOMPARE(config.value("availability_topic").toString(), Availability);
        QCOMPARE(config.value("payload_not_available").toString(), QStringLiteral("offline"));
        QVERIFY(!config.value("device").toObject().value("identifiers").toArray().isEmpty());
        if (match.captured(1) == QLatin1String("button"))
            QCOMPARE(config.value("command_topic").toString(), Command);
        else
            QCOMPARE(config.value("state_topic").toString(), State);
    }
    // Sorted, so the order in which the broker hands back retained messages does not matter.
    objects.sort();
    QCOMPARE(objects, QStringList({"binary_sensor/running", "button/skip", "button/start",
                                   "button/stop", "sensor/entry", "sensor/since", "sensor/state"}));
}

void TestFleet::earlierAnnouncementCleared_data()
{
    QTest::addColumn<QByteArray>("fleet");
    QTest::addColumn<int>("retainedAfter");
    // Without Broker= nothing retained may remain on the broker at all.
    QTest::newRow("Broker= removed") << QByteArray() << 0;
    // The new name's configs, availability and state.
    QTest::newRow("renamed") << QByteArray("Name=screen2\r\n") << 9;
}

void TestFleet::earlierAnnouncementCleared()
{
    QFETCH(QByteArray, fleet);
    QFETCH(int, retainedAfter);
    Broker broker(Broker::Kind::Anonymous);
    Machine machine(fleetSection(broker), 60);
    QVERIFY(machine.start());
    QVERIFY(!retainedWhen(broker, QStringLiteral("homeassistant/#"), hasAny).isEmpty());
    // Lantora reads the new settings only when it starts again.
    machine.quit();

    // The renamed row keeps the same broker; the other writes an empty [Fleet] section.
    if (!fleet.isEmpty())
        fleet = "Broker=" + broker.url().toUtf8() + "\r\n" + fleet;
    machine.writeSettings(fleet);
    QVERIFY(machine.start());
    QTRY_VERIFY(!machine.logged("fleet", "cleared what screen1 had announced").isEmpty());
    const QList<QByteArray> retained =
        retainedWhen(broker, QStringLiteral("#"),
                     [&](const QList<QByteArray> &lines) { return lines.size() == retainedAfter; });
    QVERIFY2(retained.size() == retainedAfter, retained.join('\n'));
    // Whatever is left must belong to screen2, not to the earlier name.
    for (const QByteArray &line : std::as_const(retained))
        QVERIFY2(!line.contains("screen1"), line);
}

// The tests themselves need no GUI; Lantora runs as its own process on the X display.
QTEST_GUILESS_MAIN(TestFleet)
#include "tst_fleet.moc"
