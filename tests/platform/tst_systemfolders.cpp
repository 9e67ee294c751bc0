/*
 * Checks userConfigFolder, commonConfigFolder and userStateFolder against the XDG variables and
 * HOME. Trailing slashes are dropped, and XDG_CONFIG_DIRS yields its first absolute entry. Empty
 * or relative values fall back to HOME's .config and .local/state and to /etc/xdg. init saves the
 * four variables before each row and cleanup writes the saved values back, so one row's settings
 * do not reach the next.
 */
#include "platform/SystemFolders.h"

#include <QTest>

// The XDG configuration and state folders, as the environment gives them.
class TestSystemFolders : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void configFolders_data();
    void configFolders();

private:
    // One saved value per name, at the same index as in EnvironmentNames.
    QByteArray m_oldEnvironment[4];
};

namespace {
const char *const EnvironmentNames[] = {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_STATE_HOME",
                                        "HOME"};
} // namespace

void TestSystemFolders::init()
{
    for (int i = 0; i < 4; ++i)
        m_oldEnvironment[i] = qgetenv(EnvironmentNames[i]);
}

void TestSystemFolders::cleanup()
{
    for (int i = 0; i < 4; ++i)
        qputenv(EnvironmentNames[i], m_oldEnvironment[i]);
}

void TestSystemFolders::configFolders_data()
{
    QTest::addColumn<QByteArray>("configHome");
    QTest::addColumn<QByteArray>("configDirs");
    QTest::addColumn<QByteArray>("stateHome");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("common");
    QTest::addColumn<QString>("state");
    // "/a/b/:/c" gives its first entry without the slash: "/a/b".
    QTest::newRow("set") << QByteArray("/x/cfg/") << QByteArray("/a/b/:/c") << QByteArray("/x/st/")
                         << "/x/cfg"
                         << "/a/b"
                         << "/x/st";
    QTest::newRow("unset") << QByteArray() << QByteArray() << QByteArray() << "/home/u/.config"
                           << "/etc/xdg"
                           << "/home/u/.local/state";
    // "rel" is skipped as relative, so the common folder is the next entry, "/c".
    QTest::newRow("relative paths are ignored")
        << QByteArray("cfg") << QByteArray("rel:/c") << QByteArray("st") << "/home/u/.config"
        << "/c"
        << "/home/u/.local/state";
}

void TestSystemFolders::configFolders()
{
    QFETCH(QByteArray, configHome);
    QFETCH(QByteArray, configDirs);
    QFETCH(QByteArray, stateHome);
    QFETCH(QString, user);
    QFETCH(QString, common);
    QFETCH(QString, state);
    // HOME ends in a slash, yet the expected "/home/u/.config" has no doubled slash.
    qputenv("HOME", "/home/u/");
    qputenv("XDG_CONFIG_HOME", configHome);
    qputenv("XDG_CONFIG_DIRS", configDirs);
    qputenv("XDG_STATE_HOME", stateHome);
    QCOMPARE(userConfigFolder(), user);
    QCOMPARE(commonConfigFolder(), common);
    QCOMPARE(userStateFolder(), state);
}

QTEST_GUILESS_MAIN(TestSystemFolders)
#include "tst_systemfolders.moc"
