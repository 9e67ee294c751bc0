#include "ProgramProcess.h"
#include "TestFiles.h"

#include <QDateTime>
#include <QDir>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

// The real program on the test's X server, given input through XTest the way
// a visitor gives it: input holds the running entry, and the show goes on by
// itself once the input stops.
class TestHoldOnInput : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void inputKeepsTheEntryUntilItStops_data();
    void inputKeepsTheEntryUntilItStops();
    void skipByHandDuringAHoldActsAtOnce();

private:
    struct LogLine
    {
        QDateTime time;
        QString event;
        QString detail;
    };
    // Starts the show of one program that runs until it is ended, with a
    // time limit of 10 s, and `moreSettings` in the INI file; the launch's line.
    LogLine startShow(const QByteArray &moreSettings);
    QList<LogLine> logLines(const QString &event) const;
    // Waits up to `timeoutMs` for the first line of `event`.
    std::optional<LogLine> waitForLine(const QString &event, int timeoutMs) const;
    static void xdotool(const QStringList &arguments);
    // What `lantora --status` prints.
    QByteArray status() const;
    // Input of one kind or another in turn: a move of the pointer, a key.
    void giveInput();

    std::unique_ptr<QTemporaryDir> m_home;
    QProcess m_lantora;
    int m_inputs = 0;
};

namespace {
constexpr int LimitS = 10;

double secondsBetween(const QDateTime &from, const QDateTime &to)
{
    return double(from.msecsTo(to)) / 1000;
}

// "start=… duration=40.002s" of an interaction line.
std::pair<QDateTime, double> interaction(const QString &detail)
{
    static const QRegularExpression fields(QStringLiteral(R"(^start=(\S+) duration=([0-9.]+)s$)"));
    const QRegularExpressionMatch match = fields.match(detail);
    return {QDateTime::fromString(match.captured(1), Qt::ISODateWithMs),
            match.captured(2).toDouble()};
}
} // namespace

void TestHoldOnInput::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    m_inputs = 0;
}

void TestHoldOnInput::cleanup()
{
    killProgram(m_lantora);
    m_home.reset();
}

TestHoldOnInput::LogLine TestHoldOnInput::startShow(const QByteArray &moreSettings)
{
    const QString settings = m_home->filePath(QStringLiteral("config/Pelmora/Lantora"));
    QDir().mkpath(settings);
    const QString demo = m_home->filePath(QStringLiteral("demo.exe"));
    writeTestScript(demo, "exec sleep 600\n");
    writeTestFile(settings + QStringLiteral("/lantora.ini"),
                  "[WBCondition]\r\nItemNum=1\r\nPrgPath0=1\r\nPrgTime0=" +
                      QByteArray::number(LimitS) + "\r\n" + moreSettings);
    writeTestFile(settings + QStringLiteral("/$Demo_List.Txt"), demo.toUtf8() + "\r\n");
    QProcessEnvironment env = programEnvironment(*m_home);
    // A window on the test's display, whose menu has 次へ.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    if (!startProgram(m_lantora, env, {QStringLiteral("--start")}))
        return {};
    return waitForLine(QStringLiteral("launch"), 20000).value_or(LogLine{});
}

QList<TestHoldOnInput::LogLine> TestHoldOnInput::logLines(const QString &event) const
{
    const QString log = QString::fromUtf8(
        readTestFile(m_home->filePath(QStringLiteral("state/Pelmora/Lantora/run.log"))));
    QList<LogLine> lines;
    for (const QString &line : log.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(u'\t');
        if (fields.value(1) == event)
            lines.append(
                {QDateTime::fromString(fields.at(0), Qt::ISODateWithMs), event, fields.value(6)});
    }
    return lines;
}

std::optional<TestHoldOnInput::LogLine> TestHoldOnInput::waitForLine(const QString &event,
                                                                     int timeoutMs) const
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (const QList<LogLine> lines = logLines(event); !lines.isEmpty())
            return lines.first();
        if (waited.hasExpired(timeoutMs))
            return std::nullopt;
        QTest::qWait(50);
    }
}

void TestHoldOnInput::xdotool(const QStringList &arguments)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    QVERIFY(tool.waitForFinished(10000));
    QCOMPARE(tool.exitCode(), 0);
}

QByteArray TestHoldOnInput::status() const
{
    QProcess command;
    startProgram(command, programEnvironment(*m_home), {QStringLiteral("--status")});
    command.waitForFinished(10000);
    return command.readAllStandardOutput();
}

void TestHoldOnInput::giveInput()
{
    switch (m_inputs++ % 3) {
    case 0:
        xdotool({"mousemove_relative", "--", "7", "0"});
        break;
    case 1:
        xdotool({"key", "shift"});
        break;
    default:
        xdotool({"mousemove_relative", "--", "-7", "0"});
        break;
    }
}

void TestHoldOnInput::inputKeepsTheEntryUntilItStops_data()
{
    QTest::addColumn<int>("holdForS");
    QTest::newRow("held for 5 s after the last input") << 5;
    QTest::newRow("option off") << 0;
}

void TestHoldOnInput::inputKeepsTheEntryUntilItStops()
{
    QFETCH(int, holdForS);
    const LogLine launched = startShow("HoldOnInput=" + QByteArray::number(holdForS) + "\r\n");
    QVERIFY2(launched.time.isValid(), "the entry did not start");

    // Input every 4 s from 1 s after the launch to 41 s, unless the limit ends
    // the entry first.
    QElapsedTimer sinceLaunch;
    sinceLaunch.start();
    for (int atS = 1; atS <= 41 && logLines(QStringLiteral("limit")).isEmpty(); atS += 4) {
        QTest::qWait(int(std::max<qint64>(0, atS * 1000 - sinceLaunch.elapsed())));
        giveInput();
    }
    const std::optional<LogLine> ended = waitForLine(QStringLiteral("limit"), 30000);
    QVERIFY2(ended, "the limit did not end the entry");
    const double ranS = secondsBetween(launched.time, ended->time);
    const QList<LogLine> interactions = logLines(QStringLiteral("interaction"));

    if (holdForS == 0) {
        QVERIFY2(qAbs(ranS - LimitS) <= 1, qPrintable(QString::number(ranS)));
        QVERIFY(interactions.isEmpty());
        return;
    }
    // One stretch of input, from the first input to the last.
    QCOMPARE(interactions.size(), 1);
    const auto [firstInput, durationS] = interaction(interactions.first().detail);
    QVERIFY2(qAbs(durationS - 40) <= 1, qPrintable(interactions.first().detail));
    // The limit stopped at the first input and went on once the hold was over.
    const double leftAtFirstInputS = LimitS - secondsBetween(launched.time, firstInput);
    const double afterLastInputS = secondsBetween(firstInput, ended->time) - durationS;
    QVERIFY2(qAbs(afterLastInputS - (holdForS + leftAtFirstInputS)) <= 1,
             qPrintable(QStringLiteral("ended %1 s after the last input, %2 s left at the first")
                            .arg(afterLastInputS)
                            .arg(leftAtFirstInputS)));
    QVERIFY(ranS > 41 + holdForS);
}

void TestHoldOnInput::skipByHandDuringAHoldActsAtOnce()
{
    const LogLine launched = startShow("HoldOnInput=60\r\n");
    QVERIFY2(launched.time.isValid(), "the entry did not start");
    giveInput();
    QTRY_VERIFY_WITH_TIMEOUT(status().contains(" held=yes"), 5000);

    // 次へ in the window's menu, by keyboard: Start is disabled while the show runs.
    QProcess search;
    search.start(QStringLiteral("xdotool"),
                 {"search", "--sync", "--onlyvisible", "--name", "^Lantora$"});
    QVERIFY(search.waitForFinished(20000));
    const QString window = QString::fromLatin1(search.readAllStandardOutput()).trimmed();
    QVERIFY2(!window.isEmpty(), "the window did not show");
    // The window's own background, between the buttons at its top.
    xdotool({"mousemove", "--window", window, "108", "20", "click", "3"});
    QTest::qWait(500);
    const QDateTime chosen = QDateTime::currentDateTime();
    xdotool({"key", "Down", "Down", "Down", "Return"});

    const std::optional<LogLine> skipped = waitForLine(QStringLiteral("skip"), 10000);
    QVERIFY2(skipped, "次へ did not end the entry");
    // At once, while the hold had a minute to go (a busy machine may take a moment).
    QVERIFY2(secondsBetween(chosen, skipped->time) < 2,
             qPrintable(QString::number(secondsBetween(chosen, skipped->time))));
    QVERIFY(logLines(QStringLiteral("limit")).isEmpty());
    // The stretch of input ends with the entry.
    QCOMPARE(logLines(QStringLiteral("interaction")).size(), 1);
}

QTEST_GUILESS_MAIN(TestHoldOnInput)
#include "tst_hold_on_input.moc"
