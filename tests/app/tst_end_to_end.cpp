#include "TestFiles.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The real program on a real X server with a window manager: a prepared list,
// Start pressed in the window, the window closed, the settings written back.
class TestEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void runsTickedProgramsInOrderAndWritesSettingsBack();

private:
    static QString xdotool(const QStringList &arguments);
};

QString TestEndToEnd::xdotool(const QStringList &arguments)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!tool.waitForFinished(30000))
        return {};
    return QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed();
}

void TestEndToEnd::runsTickedProgramsInOrderAndWritesSettingsBack()
{
    QTemporaryDir home;
    const QString settings = home.filePath(QStringLiteral("config/Pelmora/Lantora"));
    QVERIFY(QDir().mkpath(settings));
    const QString log = home.filePath(QStringLiteral("programs.log"));
    QStringList programs;
    for (const char *name : {"first", "second", "third"}) {
        programs << home.filePath(QLatin1String(name) + QStringLiteral(".exe"));
        writeTestScript(programs.last(),
                        "echo " + QByteArray(name) + " >> '" + log.toUtf8() + "'\n");
    }
    const QByteArray list =
        "\xEF\xBB\xBF" + programs.join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
    writeTestFile(settings + QStringLiteral("/lantora.ini"),
                  "[WBCondition]\r\nItemNum=3\r\nPrgPath0=1\r\nPrgPath1=0\r\nPrgPath2=1\r\n");
    writeTestFile(settings + QStringLiteral("/$Demo_List.Txt"), list);

    QProcess lantora;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    env.insert(QStringLiteral("TMPDIR"), home.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    lantora.setProcessEnvironment(env);
    lantora.start(QStringLiteral(LANTORA_BINARY), {});
    QVERIFY(lantora.waitForStarted());

    const QString window = xdotool({"search", "--sync", "--onlyvisible", "--name", "^Lantora$"});
    QVERIFY2(!window.isEmpty(), "the window did not show");
    // The Start button, at the top left of the window.
    xdotool({"mousemove", "--window", window, "28", "20", "click", "1"});

    QTRY_COMPARE_WITH_TIMEOUT(readTestFile(log), QByteArray("first\nthird\n"), 30000);
    // The run ends one pause after the last program.
    QTest::qWait(3000);
    QCOMPARE(readTestFile(log), QByteArray("first\nthird\n"));

    xdotool({"windowactivate", "--sync", window, "key", "--clearmodifiers", "alt+F4"});
    QVERIFY(lantora.waitForFinished(20000));
    QCOMPARE(lantora.exitCode(), 0);

    QCOMPARE(readTestFile(settings + QStringLiteral("/$Demo_List.Txt")), list);
    const QByteArray ini = readTestFile(settings + QStringLiteral("/lantora.ini"));
    QVERIFY2(ini.contains("ItemNum=3\r\nPrgPath0=1\r\nPrgPath1=0\r\nPrgPath2=1\r\n"),
             ini.constData());
    QVERIFY2(ini.contains("[Window]\r\nLeft="), ini.constData());
}

QTEST_GUILESS_MAIN(TestEndToEnd)
#include "tst_end_to_end.moc"
