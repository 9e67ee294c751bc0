#include "platform/SystemFolders.h"

#include <QTest>

// The XDG configuration folders, as the environment gives them.
class TestSystemFolders : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void configFolders_data();
    void configFolders();

private:
    QByteArray m_oldEnvironment[3];
};

namespace {
const char *const EnvironmentNames[] = {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "HOME"};
} // namespace

void TestSystemFolders::init()
{
    for (int i = 0; i < 3; ++i)
        m_oldEnvironment[i] = qgetenv(EnvironmentNames[i]);
}

void TestSystemFolders::cleanup()
{
    for (int i = 0; i < 3; ++i)
        qputenv(EnvironmentNames[i], m_oldEnvironment[i]);
}

void TestSystemFolders::configFolders_data()
{
    QTest::addColumn<QByteArray>("configHome");
    QTest::addColumn<QByteArray>("configDirs");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("common");
    QTest::newRow("set") << QByteArray("/x/cfg/") << QByteArray("/a/b/:/c") << "/x/cfg"
                         << "/a/b";
    QTest::newRow("unset") << QByteArray() << QByteArray() << "/home/u/.config"
                           << "/etc/xdg";
    QTest::newRow("relative paths are ignored")
        << QByteArray("cfg") << QByteArray("rel:/c") << "/home/u/.config"
        << "/c";
}

void TestSystemFolders::configFolders()
{
    QFETCH(QByteArray, configHome);
    QFETCH(QByteArray, configDirs);
    QFETCH(QString, user);
    QFETCH(QString, common);
    qputenv("HOME", "/home/u/");
    qputenv("XDG_CONFIG_HOME", configHome);
    qputenv("XDG_CONFIG_DIRS", configDirs);
    QCOMPARE(userConfigFolder(), user);
    QCOMPARE(commonConfigFolder(), common);
}

QTEST_GUILESS_MAIN(TestSystemFolders)
#include "tst_systemfolders.moc"
