/*
 * Checks how userRuntimeFolder chooses a folder. A set XDG_RUNTIME_DIR is returned as it is, even
 * when the given root does not exist. Otherwise the result is the folder named after the user's
 * uid under the root, but only when it is a real folder with mode 0700. Each case saves the
 * variable and restores it right after its one call, so later cases see it unchanged.
 */
#include "platform/RuntimeFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

// Where a command finds the runtime folder when the environment does not say.
class TestRuntimeFolder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fromEnvironment();
    void underUsersRoot_data();
    void underUsersRoot();
};

void TestRuntimeFolder::fromEnvironment()
{
    const QByteArray old = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", "/somewhere/else");
    // The root does not exist, so the result can only come from the environment.
    const QString folder = userRuntimeFolder(QStringLiteral("/nonexistent"));
    qputenv("XDG_RUNTIME_DIR", old);
    QCOMPARE(folder, QStringLiteral("/somewhere/else"));
}

void TestRuntimeFolder::underUsersRoot_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("found");
    QTest::newRow("own, 0700") << "folder" << 0700 << true;
    QTest::newRow("others may enter") << "folder" << 0755 << false;
    QTest::newRow("group may write") << "folder" << 0770 << false;
    QTest::newRow("missing") << "none" << 0 << false;
    // The target gets mode 0700, so only the link itself can make this case fail.
    QTest::newRow("a link to an own folder") << "link" << 0700 << false;
    QTest::newRow("a file") << "file" << 0700 << false;
}

void TestRuntimeFolder::underUsersRoot()
{
    QFETCH(QString, kind);
    QFETCH(int, mode);
    QFETCH(bool, found);
    const QTemporaryDir root;
    const QString folder = root.filePath(QString::number(getuid()));
    const QString target = root.filePath(QStringLiteral("target"));
    if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkdir(folder));
    else if (kind == QLatin1String("link"))
        QVERIFY(QDir().mkdir(target) && QFile::link(target, folder));
    else if (kind == QLatin1String("file"))
        QVERIFY(QFile(folder).open(QIODevice::WriteOnly));
    if (kind != QLatin1String("none"))
        QCOMPARE(
            ::chmod(QFile::encodeName(kind == QLatin1String("link") ? target : folder).constData(),
                    mode_t(mode)),
            0);

    const QByteArray old = qgetenv("XDG_RUNTIME_DIR");
    // Unset, so the lookup has to fall back to the given root.
    qunsetenv("XDG_RUNTIME_DIR");
    const QString runtime = userRuntimeFolder(root.path());
    qputenv("XDG_RUNTIME_DIR", old);
    QCOMPARE(runtime, found ? folder : QString());
}

QTEST_GUILESS_MAIN(TestRuntimeFolder)
#include "tst_runtime_folder.moc"
