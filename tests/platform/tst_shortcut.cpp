/*
 * Checks readShortcut, which reads a shortcut file and returns the local path it points to, or
 * nothing when the file cannot be read as one. Each row encodes a TestLink into bytes and writes
 * them to stick/show/Show.LnK in a fresh folder, together with any files the row lists. The media
 * folder is passed as the place where volumes appear under their label. The <sandbox> marker in
 * the expected path stands for that folder. missingTarget is the text kept when no file on this
 * machine matches.
 */
#include "platform/ShortcutReader.h"

#include "TestFiles.h"
#include "TestLinkFile.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {
// Stands for the folder each case builds its files in.
const QString Sandbox = QStringLiteral("<sandbox>");
// Stands for "no target: the file cannot be read as a shortcut".
const QString CannotBeRead = QStringLiteral("<cannot be read>");
} // namespace

class TestShortcut : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void target_data();
    void target();
    void unreadableFile();

private:
    QTemporaryDir m_dir;
};

// Each case reads <sandbox>/stick/show/Show.LnK, with <sandbox>/media standing
// in for the folder where volumes are mounted under their label.
void TestShortcut::target_data()
{
    QTest::addColumn<QByteArray>("link");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("missingTarget");

    // A path already in Linux form is returned as it is, even though nothing exists there.
    QTest::newRow("linux path") << TestLink{.localPath = "/srv/demo/show.mp4"}.bytes()
                                << QStringList() << "/srv/demo/show.mp4"
                                << "";
    QTest::newRow("linux path kept though its relative path exists")
        << TestLink{.localPath = "/srv/demo/show.mp4", .relativePath = ".\\app\\demo.exe"}.bytes()
        << QStringList{"stick/show/app/demo.exe"} << "/srv/demo/show.mp4"
        << "";
    QTest::newRow("arguments and working folder left out")
        << TestLink{.localPath = "/opt/demo/run",
                    .workingFolder = "/opt/demo",
                    .arguments = "--fullscreen --loop"}
               .bytes()
        << QStringList() << "/opt/demo/run"
        << "";
    // The Unicode form is returned instead of the ANSI path stored beside it.
    QTest::newRow("unicode path")
        << TestLink{.localPath = "/srv/_/_.mp4", .unicodeLocalPath = "/srv/デモ/紹介.mp4"}.bytes()
        << QStringList() << "/srv/デモ/紹介.mp4"
        << "";
    QTest::newRow("no file-system target") << TestLink{}.bytes() << QStringList() << ""
                                           << "";
    // Forty bytes are not a whole shortcut, so the read fails instead of giving a partial target.
    QTest::newRow("cut short") << TestLink{.localPath = "C:\\Apps\\Viewer.exe"}.bytes().left(40)
                               << QStringList() << CannotBeRead << "";
    QTest::newRow("garbage") << QByteArray("this is not a shortcut at all, just text\n")
                             << QStringList() << CannotBeRead << "";
    QTest::newRow("empty file") << QByteArray() << QStringList() << CannotBeRead << "";

    // Links made on another machine.
    QTest::newRow("relative path beside the link")
        << TestLink{.localPath = "C:\\Show\\app\\demo.exe", .relativePath = ".\\app\\demo.exe"}
               .bytes()
        << QStringList{"stick/show/app/demo.exe"} << Sandbox + "/stick/show/app/demo.exe"
        << "";
    // With no local path, the relative path is resolved and the environment target goes unused.
    QTest::newRow("only a relative path")
        << TestLink{.relativePath = ".\\migwiz\\migwiz.exe",
                    .environmentTarget = "%windir%\\system32\\migwiz\\migwiz.exe"}
               .bytes()
        << QStringList{"stick/show/migwiz/migwiz.exe"} << Sandbox + "/stick/show/migwiz/migwiz.exe"
        << "";
    // Starting from stick/show, ..\DEMOS\viewer.EXE leads to stick/Demos/Viewer.exe, since each
    // name is matched without regard to case and the name found on disk is returned.
    QTest::newRow("relative path up and down, letter case differs")
        << TestLink{.localPath = "D:\\Demos\\Viewer.exe", .relativePath = "..\\DEMOS\\viewer.EXE"}
               .bytes()
        << QStringList{"stick/Demos/Viewer.exe"} << Sandbox + "/stick/Demos/Viewer.exe"
        << "";
    // The exact spelling wins even though the file that differs only in case was created first.
    QTest::newRow("exact name before one that differs in case")
        << TestLink{.relativePath = ".\\app\\demo.exe"}.bytes()
        << QStringList{"stick/show/app/Demo.exe", "stick/show/app/demo.exe"}
        << Sandbox + "/stick/show/app/demo.exe"
        << "";
    // The drive letter is replaced by media/<label>, so E:\Demos\Viewer.exe becomes
    // media/SHOWSTICK/Demos/Viewer.exe.
    QTest::newRow("volume with the label")
        << TestLink{.localPath = "E:\\Demos\\Viewer.exe", .volumeLabel = "SHOWSTICK"}.bytes()
        << QStringList{"media/SHOWSTICK/Demos/Viewer.exe"}
        << Sandbox + "/media/SHOWSTICK/Demos/Viewer.exe"
        << "";
    // The relative path leads nowhere, so the volume is tried, and the label and folders match
    // regardless of case.
    QTest::newRow("volume when the relative path is gone, letter case differs")
        << TestLink{.localPath = "E:\\DEMOS\\viewer.EXE",
                    .volumeLabel = "ShowStick",
                    .relativePath = "..\\gone\\viewer.exe"}
               .bytes()
        << QStringList{"media/SHOWSTICK/Demos/Viewer.exe"}
        << Sandbox + "/media/SHOWSTICK/Demos/Viewer.exe"
        << "";
    // Both candidates exist and the relative one is returned, so it is tried before the volume.
    QTest::newRow("relative path before the volume")
        << TestLink{.localPath = "E:\\show\\demo.exe",
                    .volumeLabel = "SHOWSTICK",
                    .relativePath = ".\\demo.exe"}
               .bytes()
        << QStringList{"stick/show/demo.exe", "media/SHOWSTICK/show/demo.exe"}
        << Sandbox + "/stick/show/demo.exe"
        << "";
    // The label differs and the relative path leads to a file that is not there, so the Windows
    // path is returned as both path and missing target.
    QTest::newRow("not on this machine")
        << TestLink{.localPath = "C:\\Program Files (x86)\\Tools\\InfoTool.exe",
                    .volumeLabel = "OTHER",
                    .relativePath = "..\\..\\Program Files (x86)\\Tools\\InfoTool.exe"}
               .bytes()
        << QStringList{"media/SHOWSTICK/Program Files (x86)/Tools/InfoTool.exe"}
        << "C:\\Program Files (x86)\\Tools\\InfoTool.exe"
        << "C:\\Program Files (x86)\\Tools\\InfoTool.exe";
    // With no local path to fall back on, the path stays empty and the environment target is
    // reported as missing.
    QTest::newRow("only a relative path, not on this machine")
        << TestLink{.relativePath = ".\\migwiz\\migwiz.exe",
                    .environmentTarget = "%windir%\\system32\\migwiz\\migwiz.exe"}
               .bytes()
        << QStringList() << ""
        << "%windir%\\system32\\migwiz\\migwiz.exe";
    // The share and its suffix are joined with a backslash and returned as both path and missing
    // target.
    QTest::newRow("network path, not on this machine")
        << TestLink{.networkShare = "\\\\server\\share", .networkSuffix = "demo\\show.mp4"}.bytes()
        << QStringList() << "\\\\server\\share\\demo\\show.mp4"
        << "\\\\server\\share\\demo\\show.mp4";
}

void TestShortcut::target()
{
    QFETCH(QByteArray, link);
    QFETCH(QStringList, files);
    QFETCH(QString, path);
    QFETCH(QString, missingTarget);

    QTemporaryDir sandbox;
    QVERIFY(sandbox.isValid());
    const QDir root(sandbox.path());
    files << QStringLiteral("stick/show/Show.LnK");
    for (const QString &file : std::as_const(files)) {
        QVERIFY(root.mkpath(QFileInfo(file).path()));
        writeTestFile(root.filePath(file), file.endsWith(".LnK") ? link : QByteArray("demo"));
    }

    // A failed read becomes CannotBeRead, so rows can expect failure through the same path column.
    const ShortcutTarget target =
        readShortcut(root.filePath("stick/show/Show.LnK"), {root.filePath("media")})
            .value_or(ShortcutTarget{CannotBeRead, {}});
    QCOMPARE(target.path, QString(path).replace(Sandbox, root.path()));
    QCOMPARE(target.missingTarget, missingTarget);
}

void TestShortcut::unreadableFile()
{
    QVERIFY(!readShortcut(m_dir.filePath(QStringLiteral("missing.lnk"))));
    QVERIFY(!readShortcut(m_dir.path()));
    // A pipe would block whoever opens it.
    const QString pipe = m_dir.filePath(QStringLiteral("pipe.lnk"));
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // Returning at all shows that the read does not wait on a pipe that has no writer.
    QVERIFY(!readShortcut(pipe));
}

QTEST_GUILESS_MAIN(TestShortcut)
#include "tst_shortcut.moc"
