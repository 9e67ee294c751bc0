/*
 * Tests the choice of settings folder and the SettingsStore that reads and saves the INI file and
 * the list file, on real files inside a temporary home that is made fresh for each test. init
 * makes the program folder, and cleanup gives the owner full rights again before the temporary
 * tree is deleted. In a typical test, storedFiles writes the files into the chosen folder, and a
 * SettingsStore calls readIniFile before any getter. readAtStartUp then gathers values in the
 * window's order, loading the list before the values that depend on its length. The test changes a
 * StoredSettings and calls save, then checks the bytes on disk or reads them back with a new
 * store. Rows cover defaults and ranges, keys that are written only once changed, failed saves
 * that leave the files alone, and saves cut off by a kill.
 */
#include "platform/AppError.h"
#include "platform/SystemError.h"
#include "settings/AtomicFile.h"
#include "settings/FileSizeLimit.h"
#include "settings/SettingsLocation.h"
#include "settings/SettingsStore.h"
#include "SystemReason.h"
#include "TestFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <climits>
#include <memory>

using namespace std::chrono_literals;

// Lets QTest columns and QFETCH carry these types.
Q_DECLARE_METATYPE(WindowBounds)
Q_DECLARE_METATYPE(std::chrono::seconds)

class TestSettingsStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void folderOrder_data();
    void folderOrder();
    void iniFileNamedAfterProgram_data();
    void iniFileNamedAfterProgram();
    void programFolderNotWritable_data();
    void programFolderNotWritable();
    void readsAtStartUp_data();
    void readsAtStartUp();
    void firstStartAndClose();
    void shrunkListLeavesOldCheckValues();
    void timeLimitsWrittenOnceSet();
    void timeLimitsRead_data();
    void timeLimitsRead();
    void userSetNumbers_data();
    void userSetNumbers();
    void hungAndCrashLoopNumbers_data();
    void hungAndCrashLoopNumbers();
    void listWrittenBackWithMarkAndCrLf();
    void showOptions_data();
    void showOptions();
    void keepAwakeWrittenOnceChanged_data();
    void keepAwakeWrittenOnceChanged();
    void holdOnInputKeptInRangeAndWrittenOnceChanged_data();
    void holdOnInputKeptInRangeAndWrittenOnceChanged();
    void failedCloseChangesNothing_data();
    void failedCloseChangesNothing();
    void failedStartUpKeepsStoredList_data();
    void failedStartUpKeepsStoredList();
    void saveCutOffBetweenRenamesIsCompleted_data();
    void saveCutOffBetweenRenamesIsCompleted();
    void filesLeftByAKillAreRemoved();
    void scheduleRoundTrip();
    void saveStartsFromTheFile_data();
    void saveStartsFromTheFile();

private:
    // The start-up reads in their order, as the window applies them.
    static StoredSettings readAtStartUp(const SettingsStore &store, const QString &applicationPath);
    // Points the chooser at the test's temporary folders instead of the real user ones.
    SettingsLocation chooseLocation() const;
    // A settings folder holding `ini` and `list` (a null array: no such file).
    SettingsLocation storedFiles(const QByteArray &ini, const QByteArray &list) const;

    // Replaced in init and reset in cleanup, which deletes everything a test made.
    std::unique_ptr<QTemporaryDir> m_home;
    // Paths are built by appending to it directly, which is why it keeps its trailing "/".
    QString m_program; // the program's folder, with a trailing "/"
    QString m_user;    // the user's settings folder
    QString m_common;  // the shared settings folder
};

namespace {

// Has no extension, so the INI file becomes "lantora.ini".
const QString ProgramFileName = QStringLiteral("lantora");

// The baseline for a five-entry list, holding a check value and a time limit for each entry;
// failure tests compare the file to it to prove nothing changed.
const QByteArray FiveEntryIni("[Window]\r\nLeft=10\r\nTop=20\r\nWidth=640\r\nHeight=480\r\n"
                              "[WBCondition]\r\nDataPath=/srv/demo\r\nItemIdx=1\r\nLoop=1\r\n"
                              "ItemNum=5\r\nPrgPath0=1\r\nPrgPath1=0\r\nPrgPath2=1\r\n"
                              "PrgPath3=0\r\nPrgPath4=1\r\nPrgTime0=0\r\nPrgTime1=30\r\n"
                              "PrgTime2=0\r\nPrgTime3=0\r\nPrgTime4=600\r\n");
// A UTF-8 mark, then one entry per CRLF line, the form in which a save writes the list.
const QByteArray FiveEntryList("\xEF\xBB\xBF/a\r\n/b\r\n/c\r\n/d\r\n/e\r\n");

void makeFolder(const QString &path)
{
    // qFatal stops the whole run, because every later step needs the folder to exist.
    if (!QDir().mkpath(path))
        qFatal("cannot make %s", qPrintable(path));
}

void allowEverything(const QString &path)
{
    // Replaces the mode with full owner rights, undoing the read-only and write-only states that
    // tests set so that files can be read and removed.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QStringList filesIn(const QString &folder)
{
    // Hidden files are included so that leftover staged files are counted, and sorting by name
    // makes the lists comparable.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

void TestSettingsStore::init()
{
    // Only the program folder is made here; the user and common folders are bare paths until a
    // test makes them.
    m_home = std::make_unique<QTemporaryDir>();
    m_program = m_home->filePath(QStringLiteral("opt/lantora/"));
    m_user = m_home->filePath(QStringLiteral(".config"));
    m_common = m_home->filePath(QStringLiteral("etc/xdg"));
    makeFolder(m_program);
}

void TestSettingsStore::cleanup()
{
    // Must run before the reset: a program folder left read-only could not be emptied.
    allowEverything(m_program);
    m_home.reset();
}

void TestSettingsStore::folderOrder_data()
{
    QTest::addColumn<QString>("userFolder");
    QTest::addColumn<bool>("commonFolder");
    QTest::addColumn<QString>("chosen");
    // The user's folder wins when it is a folder or a link to one, the common folder comes next,
    // and the config folder beside the program is the last choice.
    QTest::newRow("both") << "folder" << true << "user";
    QTest::newRow("user only") << "folder" << false << "user";
    QTest::newRow("user's is a link to a folder") << "link" << true << "user";
    QTest::newRow("common only") << "none" << true << "common";
    QTest::newRow("user's is a file") << "file" << true << "common";
    QTest::newRow("neither") << "none" << false << "config";
}

void TestSettingsStore::folderOrder()
{
    QFETCH(QString, userFolder);
    QFETCH(bool, commonFolder);
    QFETCH(QString, chosen);
    const QString user = m_user + QStringLiteral("/Pelmora/Lantora");
    const QString common = m_common + QStringLiteral("/Pelmora/Lantora");
    const QString config = m_program + QStringLiteral("config");
    if (userFolder == QLatin1String("folder")) {
        makeFolder(user);
    } else if (userFolder == QLatin1String("link")) {
        makeFolder(m_home->filePath(QStringLiteral("elsewhere")));
        makeFolder(m_user + QStringLiteral("/Pelmora"));
        // The path becomes a symbolic link to a real folder; where links to folders do not work
        // the row is skipped.
        QVERIFY(QFile::link(m_home->filePath(QStringLiteral("elsewhere")), user));
        if (!QFileInfo(user).isDir())
            QSKIP("this system makes no symbolic links to folders");
    } else if (userFolder == QLatin1String("file")) {
        makeFolder(m_user + QStringLiteral("/Pelmora"));
        // A plain file at the user folder's path is no folder, so the common one is chosen.
        writeTestFile(user, "");
    }
    if (commonFolder)
        makeFolder(common);

    const SettingsLocation location = chooseLocation();
    const QString expected = chosen == QLatin1String("user")     ? user
                             : chosen == QLatin1String("common") ? common
                                                                 : config;
    QCOMPARE(location.folder, expected);
    // The INI file is named after the program, while the list file always has the same name.
    QCOMPARE(location.iniFilePath, expected + QStringLiteral("/lantora.ini"));
    QCOMPARE(location.listFilePath, expected + QStringLiteral("/$Demo_List.Txt"));
    // "config" is made only when chosen; the maker's folders never are.
    QCOMPARE(QFileInfo(config).isDir(), chosen == QLatin1String("config"));
    // Choosing never makes the common folder, which exists only when the row made it.
    QCOMPARE(QFileInfo(common).exists(), commonFolder);
}

void TestSettingsStore::iniFileNamedAfterProgram_data()
{
    QTest::addColumn<QString>("programFileName");
    QTest::addColumn<QString>("iniName");
    // Only the last extension is replaced by ".ini", or ".ini" is added when there is none.
    QTest::newRow("no extension") << "lantora"
                                  << "lantora.ini";
    QTest::newRow("extension replaced") << "lantora.bin"
                                        << "lantora.ini";
    QTest::newRow("last extension only") << "my.demo.exe"
                                         << "my.demo.ini";
}

void TestSettingsStore::iniFileNamedAfterProgram()
{
    QFETCH(QString, programFileName);
    QFETCH(QString, iniName);
    // This call gets no user or common folder from the test, and the row expects the config folder
    // beside the program; only the file name is under test.
    const SettingsLocation location = chooseSettingsLocation(m_program, programFileName);
    QCOMPARE(location.iniFilePath, m_program + QStringLiteral("config/") + iniName);
}

void TestSettingsStore::programFolderNotWritable_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("chosen");
    // A program folder that cannot be written sends the settings to the user folder; when the user
    // folder is unknown or cannot be made, the config path beside the program is returned anyway.
    QTest::newRow("read-only program folder") << "read-only"
                                              << "user";
    QTest::newRow("read-only config folder beside the program") << "read-only config"
                                                                << "user";
    QTest::newRow("program folder under a file") << "under a file"
                                                 << "user";
    QTest::newRow("user folder unknown") << "no user folder"
                                         << "config";
    QTest::newRow("user folder cannot be made") << "user folder under a file"
                                                << "config";
}

void TestSettingsStore::programFolderNotWritable()
{
    QFETCH(QString, kind);
    QFETCH(QString, chosen);
    QString program = m_program;
    QString userConfig = m_user;
    if (kind == QLatin1String("read-only")) {
        // Root ignores permission bits, so this row cannot fail the write and is skipped.
        if (runningAsRoot())
            QSKIP("permission bits do not stop root; the other rows cover the fallback");
        QFile::setPermissions(m_program, QFile::ReadOwner | QFile::ExeOwner);
    } else if (kind == QLatin1String("read-only config")) {
        if (runningAsRoot())
            QSKIP("permission bits do not stop root; the other rows cover the fallback");
        const QString config = m_program + QStringLiteral("config");
        QVERIFY(QDir().mkpath(config));
        QFile::setPermissions(config, QFile::ReadOwner | QFile::ExeOwner);
    } else {
        // Nothing can be made under a file, not even by root.
        const QString file = m_home->filePath(QStringLiteral("file"));
        writeTestFile(file, "");
        if (kind == QLatin1String("no user folder"))
            userConfig.clear();
        if (kind == QLatin1String("user folder under a file"))
            userConfig = file + QStringLiteral("/.config");
        // A program path under a regular file can never be written to, whoever runs the test.
        program = file + u'/';
    }

    const SettingsLocation location =
        chooseSettingsLocation(program, ProgramFileName, userConfig, m_common);
    const QString expected = chosen == QLatin1String("user")
                                 ? m_user + QStringLiteral("/Pelmora/Lantora")
                                 : program + QStringLiteral("config");
    QCOMPARE(location.folder, expected);
    // The chooser makes the user folder when it picks it; the config path under a file is returned
    // even though it can never be made.
    QCOMPARE(QFileInfo(expected).isDir(), chosen == QLatin1String("user"));
}

void TestSettingsStore::readsAtStartUp_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<WindowBounds>("bounds");
    QTest::addColumn<QString>("dataPath"); // empty: the program's folder
    QTest::addColumn<int>("itemIndex");
    QTest::addColumn<bool>("loop");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QList<bool>>("checkMarks");
    // The defaults, as firstStartAndClose shows in the file: left 100, top 100, width 300, height
    // 200.
    const WindowBounds defaultBounds;
    const QByteArray abc("/a\r\n/b\r\n/c\r\n");
    QTest::newRow("nothing stored") << QByteArray() << QByteArray() << defaultBounds << QString()
                                    << 0 << false << QStringList() << QList<bool>();
    // "0x200" gives a width of 512, while the word height and the missing Top take their defaults,
    // 200 and 100.
    QTest::newRow("hex width, word height")
        << QByteArray("[Window]\r\nLeft=-20\r\nWidth=0x200\r\nHeight=abc\r\n") << QByteArray()
        << WindowBounds{-20, 100, 512, 200} << QString() << 0 << false << QStringList()
        << QList<bool>();
    // The ends of the int range come back unchanged; bounds are not clamped.
    QTest::newRow("extreme bounds")
        << QByteArray("[Window]\r\nLeft=2147483647\r\nTop=-2147483648\r\n") << QByteArray()
        << WindowBounds{INT_MAX, INT_MIN, 300, 200} << QString() << 0 << false << QStringList()
        << QList<bool>();
    QTest::newRow("data path") << QByteArray("[WBCondition]\r\nDataPath=/srv/デモ\r\n")
                               << QByteArray() << defaultBounds << "/srv/デモ" << 0 << false
                               << QStringList() << QList<bool>();
    // ItemIdx comes back raw, even out of range or negative.
    QTest::newRow("display mode 5, raw")
        << QByteArray("[WBCondition]\r\nItemIdx=5\r\n") << QByteArray() << defaultBounds
        << QString() << 5 << false << QStringList() << QList<bool>();
    QTest::newRow("display mode -7, raw")
        << QByteArray("[WBCondition]\r\nItemIdx=-7\r\n") << QByteArray() << defaultBounds
        << QString() << -7 << false << QStringList() << QList<bool>();
    // Any non-zero number turns Loop on; a word is not read as true.
    QTest::newRow("Loop 2") << QByteArray("[WBCondition]\r\nLoop=2\r\n") << QByteArray()
                            << defaultBounds << QString() << 0 << true << QStringList()
                            << QList<bool>();
    QTest::newRow("Loop yes") << QByteArray("[WBCondition]\r\nLoop=yes\r\n") << QByteArray()
                              << defaultBounds << QString() << 0 << false << QStringList()
                              << QList<bool>();
    // Marks are read only for the three entries; "PrgPath2=2" is non-zero, so it counts as
    // checked.
    QTest::newRow("five check values, three entries")
        << QByteArray("[WBCondition]\r\nItemNum=5\r\nPrgPath0=1\r\nPrgPath1=0\r\nPrgPath2=2\r\n"
                      "PrgPath3=1\r\nPrgPath4=1\r\n")
        << abc << defaultBounds << QString() << 0 << false << QStringList{"/a", "/b", "/c"}
        << QList<bool>{true, false, true};
    // ItemNum=2 stops the read after PrgPath1, so the third entry is unchecked even though
    // PrgPath2=1.
    QTest::newRow("two check values, three entries")
        << QByteArray("[WBCondition]\r\nItemNum=2\r\nPrgPath0=1\r\nPrgPath1=1\r\nPrgPath2=1\r\n")
        << abc << defaultBounds << QString() << 0 << false << QStringList{"/a", "/b", "/c"}
        << QList<bool>{true, true, false};
    // A negative count reads no check values, so every entry is unchecked.
    QTest::newRow("negative count reads nothing")
        << QByteArray("[WBCondition]\r\nItemNum=-1\r\nPrgPath0=1\r\n") << abc << defaultBounds
        << QString() << 0 << false << QStringList{"/a", "/b", "/c"}
        << QList<bool>{false, false, false};
    // The count is held to the three entries, so PrgPath0 to PrgPath2 are read and only the first
    // is set.
    QTest::newRow("huge count") << QByteArray(
                                       "[WBCondition]\r\nItemNum=2147483647\r\nPrgPath0=1\r\n")
                                << abc << defaultBounds << QString() << 0 << false
                                << QStringList{"/a", "/b", "/c"} << QList<bool>{true, false, false};
}

void TestSettingsStore::readsAtStartUp()
{
    QFETCH(QByteArray, ini);
    QFETCH(QByteArray, list);
    QFETCH(WindowBounds, bounds);
    QFETCH(QString, dataPath);
    QFETCH(int, itemIndex);
    QFETCH(bool, loop);
    QFETCH(QStringList, entries);
    QFETCH(QList<bool>, checkMarks);
    // readIniFile must come before any getter; the getters read what it loaded.
    SettingsStore store(storedFiles(ini, list));
    store.readIniFile();
    const StoredSettings read = readAtStartUp(store, m_program);
    QCOMPARE(read.windowBounds, bounds);
    QCOMPARE(read.dataPath, dataPath.isEmpty() ? m_program : dataPath);
    QCOMPARE(read.itemIndex, itemIndex);
    QCOMPARE(read.loop, loop);
    QCOMPARE(read.entries, entries);
    QCOMPARE(read.checkMarks, checkMarks);
}

void TestSettingsStore::firstStartAndClose()
{
    const SettingsLocation location = chooseLocation();
    SettingsStore store(location);
    store.readIniFile();
    // Nothing is stored, so the save makes the config folder and writes the defaults.
    store.save(readAtStartUp(store, m_program), SettingsStore::StartUp::Completed);

    QCOMPARE(filesIn(m_program + QStringLiteral("config")),
             QStringList({"$Demo_List.Txt", "lantora.ini"}));
    // With no entries, no PrgPath keys are written, and neither are the options that are written
    // only once changed; DataPath holds the program folder as UTF-8.
    QCOMPARE(readTestFile(location.iniFilePath),
             "[Window]\r\nLeft=100\r\nTop=100\r\nWidth=300\r\nHeight=200\r\n"
             "[WBCondition]\r\nDataPath=" +
                 m_program.toUtf8() + "\r\nItemIdx=0\r\nLoop=0\r\nItemNum=0\r\n");
    // An empty list is saved as the UTF-8 mark alone.
    QCOMPARE(readTestFile(location.listFilePath), QByteArray("\xEF\xBB\xBF"));
}

void TestSettingsStore::shrunkListLeavesOldCheckValues()
{
    const SettingsLocation location = storedFiles(FiveEntryIni, FiveEntryList);
    SettingsStore store(location);
    store.readIniFile();
    StoredSettings settings = readAtStartUp(store, m_program);
    // The list shrinks from five entries to two; only the first two check values and limits are
    // written, and the later keys stay as they were.
    settings.entries = QStringList{"/d", "/e"};
    settings.checkMarks = QList<bool>{false, true};
    settings.timeLimits = QList<std::chrono::seconds>{0s, 90s};
    settings.itemIndex = -1;
    store.save(settings, SettingsStore::StartUp::Completed);

    // ItemNum=2 makes the next start read only PrgPath0 and PrgPath1, so the stale PrgPath2 to
    // PrgPath4 and PrgTime2 to PrgTime4 do no harm.
    QCOMPARE(readTestFile(location.iniFilePath),
             QByteArray("[Window]\r\nLeft=10\r\nTop=20\r\nWidth=640\r\nHeight=480\r\n"
                        "[WBCondition]\r\nDataPath=/srv/demo\r\nItemIdx=-1\r\nLoop=1\r\n"
                        "ItemNum=2\r\nPrgPath0=0\r\nPrgPath1=1\r\nPrgPath2=1\r\n"
                        "PrgPath3=0\r\nPrgPath4=1\r\nPrgTime0=0\r\nPrgTime1=90\r\n"
                        "PrgTime2=0\r\nPrgTime3=0\r\nPrgTime4=600\r\n"));
    QCOMPARE(readTestFile(location.listFilePath), QByteArray("\xEF\xBB\xBF/d\r\n/e\r\n"));

    // A new store reading the same files must see only the two saved values.
    SettingsStore next(location);
    next.readIniFile();
    const StoredSettings read = readAtStartUp(next, m_program);
    QCOMPARE(read.checkMarks, QList<bool>({false, true}));
    QCOMPARE(read.timeLimits, QList<std::chrono::seconds>({0s, 90s}));
}

// Like the other later options: a file whose user never set a limit stays as it was.
void TestSettingsStore::timeLimitsWrittenOnceSet()
{
    // ItemNum and the check values exist, but no PrgTime key does, so every limit reads as zero.
    const QByteArray ini("[WBCondition]\r\nItemNum=2\r\nPrgPath0=1\r\nPrgPath1=0\r\n");
    const SettingsLocation location = storedFiles(ini, "/a\r\n/b\r\n");
    SettingsStore store(location);
    store.readIniFile();
    StoredSettings settings = readAtStartUp(store, m_program);
    store.save(settings, SettingsStore::StartUp::Completed);
    QVERIFY(!readTestFile(location.iniFilePath).contains("PrgTime"));

    settings.timeLimits = {0s, 30s};
    store.save(settings, SettingsStore::StartUp::Completed);
    // Once a limit is set, one key is written for every entry, the zero ones included.
    QVERIFY(readTestFile(location.iniFilePath).contains("PrgTime0=0\r\nPrgTime1=30\r\n"));

    // Taken off again, the limits are written as none.
    settings.timeLimits = {0s, 0s};
    store.save(settings, SettingsStore::StartUp::Completed);
    QVERIFY(readTestFile(location.iniFilePath).contains("PrgTime0=0\r\nPrgTime1=0\r\n"));
}

void TestSettingsStore::timeLimitsRead_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QList<std::chrono::seconds>>("limits");
    // Values above it are cut to it instead of falling back.
    const std::chrono::seconds day = SettingsStore::MaxTimeLimit;
    // The limits list always has one value per list entry, three here, whatever ItemNum holds;
    // keys past ItemNum or past the list are ignored.
    QTest::newRow("an older file without limits")
        << QByteArray("[WBCondition]\r\nItemNum=3\r\nPrgPath0=1\r\n")
        << QList<std::chrono::seconds>{0s, 0s, 0s};
    QTest::newRow("beside the check marks")
        << QByteArray("[WBCondition]\r\nItemNum=3\r\nPrgTime0=90\r\nPrgTime2=5\r\n")
        << QList<std::chrono::seconds>{90s, 0s, 5s};
    QTest::newRow("beyond the stored count, ignored")
        << QByteArray("[WBCondition]\r\nItemNum=1\r\nPrgTime0=7\r\nPrgTime1=7\r\n")
        << QList<std::chrono::seconds>{7s, 0s, 0s};
    QTest::newRow("beyond the list, ignored")
        << QByteArray("[WBCondition]\r\nItemNum=4\r\nPrgTime3=7\r\n")
        << QList<std::chrono::seconds>{0s, 0s, 0s};
    // -5 and "1:30" fall back to 0, while 99999999 is cut to the maximum.
    QTest::newRow("out of range or no number")
        << QByteArray("[WBCondition]\r\nItemNum=3\r\nPrgTime0=-5\r\nPrgTime1=99999999\r\n"
                      "PrgTime2=1:30\r\n")
        << QList<std::chrono::seconds>{0s, day, 0s};
}

void TestSettingsStore::timeLimitsRead()
{
    QFETCH(QByteArray, ini);
    QFETCH(QList<std::chrono::seconds>, limits);
    SettingsStore store(storedFiles(ini, "/a\r\n/b\r\n/c\r\n"));
    store.readIniFile();
    QCOMPARE(readAtStartUp(store, m_program).timeLimits, limits);
}

// The numbers only the user writes, each kept in its range.
void TestSettingsStore::userSetNumbers_data()
{
    // RunLogSize is stored in MiB and returned in bytes: 20 gives 20×1024×1024 = 20971520.
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<std::chrono::seconds>("grace");
    QTest::addColumn<qint64>("runLogMiB");
    QTest::newRow("none stored") << QByteArray() << SettingsStore::DefaultCloseGrace
                                 << qint64(SettingsStore::DefaultRunLogSize);
    QTest::newRow("stored") << QByteArray("[WBCondition]\r\nCloseGrace=1\r\nRunLogSize=20\r\n")
                            << 1s << qint64(20);
    QTest::newRow("no number") << QByteArray(
                                      "[WBCondition]\r\nCloseGrace=soon\r\nRunLogSize=big\r\n")
                               << SettingsStore::DefaultCloseGrace
                               << qint64(SettingsStore::DefaultRunLogSize);
    // Values below the range are raised to its bottom: CloseGrace -3 gives 0, and RunLogSize 0
    // gives the minimum.
    QTest::newRow("too small") << QByteArray("[WBCondition]\r\nCloseGrace=-3\r\nRunLogSize=0\r\n")
                               << 0s << qint64(SettingsStore::MinRunLogSize);
    QTest::newRow("too large")
        << QByteArray("[WBCondition]\r\nCloseGrace=86400\r\nRunLogSize=2147483647\r\n")
        << SettingsStore::MaxCloseGrace << qint64(SettingsStore::MaxRunLogSize);
}

void TestSettingsStore::userSetNumbers()
{
    QFETCH(QByteArray, ini);
    QFETCH(std::chrono::seconds, grace);
    QFETCH(qint64, runLogMiB);
    const SettingsLocation location = storedFiles(ini, QByteArray());
    SettingsStore store(location);
    store.readIniFile();
    QCOMPARE(store.closeGrace(), grace);
    QCOMPARE(store.runLogSize(), runLogMiB * 1024 * 1024);
    // Only read: the close leaves the keys as the user wrote them.
    store.save(readAtStartUp(store, m_program), SettingsStore::StartUp::Completed);
    const QByteArray written = readTestFile(location.iniFilePath);
    // The save leaves each key absent when it was absent and present when it was present.
    QCOMPARE(written.contains("CloseGrace"), !ini.isEmpty());
    QCOMPARE(written.contains("RunLogSize"), !ini.isEmpty());
}

void TestSettingsStore::hungAndCrashLoopNumbers_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QList<int>>("numbers"); // HungAfter, QuickFail, QuickFailRuns, SetAside
    // Defaults 30, 2, 3 and 10; the rows below show ranges of 0 to 3600 for the first two, 1 to
    // 100 for QuickFailRuns and 1 to 1440 for SetAside.
    QTest::newRow("none stored") << QByteArray() << QList{30, 2, 3, 10};
    QTest::newRow("stored, hangs never judged, nothing set aside")
        << QByteArray("[WBCondition]\r\nHungAfter=0\r\nQuickFail=0\r\nQuickFailRuns=1\r\n"
                      "SetAside=60\r\n")
        << QList{0, 0, 1, 60};
    QTest::newRow("too small")
        << QByteArray("[WBCondition]\r\nHungAfter=-1\r\nQuickFail=-1\r\nQuickFailRuns=0\r\n"
                      "SetAside=0\r\n")
        << QList{0, 0, 1, 1};
    QTest::newRow("too large") << QByteArray(
                                      "[WBCondition]\r\nHungAfter=99999\r\nQuickFail=99999\r\n"
                                      "QuickFailRuns=1000\r\nSetAside=99999\r\n")
                               << QList{3600, 3600, 100, 1440};
}

void TestSettingsStore::hungAndCrashLoopNumbers()
{
    QFETCH(QByteArray, ini);
    QFETCH(QList<int>, numbers);
    SettingsStore store(storedFiles(ini, QByteArray()));
    store.readIniFile();
    QCOMPARE((QList<int>{int(store.hungAfter().count()), int(store.quickFail().count()),
                         store.quickFailRuns(), int(store.setAside().count())}),
             numbers);
}

void TestSettingsStore::listWrittenBackWithMarkAndCrLf()
{
    // LF line ends, a blank line, no mark and no final break.
    const SettingsLocation location = storedFiles(QByteArray(), "/a\n\n/b");
    SettingsStore store(location);
    store.readIniFile();
    const StoredSettings settings = readAtStartUp(store, m_program);
    // The blank line becomes an empty entry and stays in the list.
    QCOMPARE(settings.entries, QStringList({"/a", "", "/b"}));
    store.save(settings, SettingsStore::StartUp::Completed);
    // A save always writes the mark, CRLF line ends and a break after the last entry.
    QCOMPARE(readTestFile(location.listFilePath), QByteArray("\xEF\xBB\xBF/a\r\n\r\n/b\r\n"));
}

void TestSettingsStore::showOptions_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QString>("image");
    QTest::addColumn<bool>("chosen");
    QTest::addColumn<QByteArray>("written");

    // No options set means no option keys are written, so a file from before the options existed
    // stays unchanged.
    QTest::newRow("never chosen: the file stays as before")
        << QByteArray() << false << QString() << false << QByteArray();
    QTest::newRow("chosen") << QByteArray() << false << QString() << true
                            << QByteArray("Backdrop=1\r\nSeamless=1\r\nUnattended=1\r\n");
    // "Seamless=2" reads as on; BackdropImage is only read, and turning the options off rewrites
    // the three flags as 0 while leaving the image line as it was.
    QTest::newRow("chosen before, now off")
        << QByteArray("[WBCondition]\r\nBackdrop=1\r\nBackdropImage=/srv/展示.png\r\n"
                      "Seamless=2\r\nUnattended=1\r\n")
        << true << "/srv/展示.png" << false
        << QByteArray("Backdrop=0\r\nBackdropImage=/srv/展示.png\r\nSeamless=0\r\n"
                      "Unattended=0\r\n");
}

void TestSettingsStore::showOptions()
{
    QFETCH(QByteArray, ini);
    QFETCH(bool, stored);
    QFETCH(QString, image);
    QFETCH(bool, chosen);
    QFETCH(QByteArray, written);
    const SettingsLocation location = storedFiles(ini, QByteArray());
    SettingsStore store(location);
    store.readIniFile();
    StoredSettings settings = readAtStartUp(store, m_program);
    QCOMPARE(settings.backdrop, stored);
    QCOMPARE(settings.seamless, stored);
    QCOMPARE(settings.unattended, stored);
    QCOMPARE(store.backdropImage(), image);

    settings.backdrop = chosen;
    settings.seamless = chosen;
    settings.unattended = chosen;
    store.save(settings, SettingsStore::StartUp::Completed);
    const QByteArray saved = readTestFile(location.iniFilePath);
    // An empty "written" means none of the three keys may appear in the file.
    if (written.isEmpty()) {
        QVERIFY2(!saved.contains("Backdrop") && !saved.contains("Seamless") &&
                     !saved.contains("Unattended"),
                 saved.constData());
    } else {
        QVERIFY2(saved.contains(written), saved.constData());
    }

    // A fresh store proves the saved values are what the next start reads.
    SettingsStore next(location);
    next.readIniFile();
    QCOMPARE(next.backdrop(), chosen);
    QCOMPARE(next.seamless(), chosen);
    QCOMPARE(next.unattended(), chosen);
    QCOMPARE(next.backdropImage(), image);
}

// On by default, so written once it has been off.
void TestSettingsStore::keepAwakeWrittenOnceChanged_data()
{
    // KeepAwake defaults to on, so it is written only once it has been off, and from then on at
    // every save.
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<bool>("chosen");
    QTest::addColumn<QByteArray>("written"); // empty: no KeepAwake key
    QTest::newRow("never changed: the file stays as before")
        << QByteArray() << true << true << QByteArray();
    QTest::newRow("turned off") << QByteArray() << true << false << QByteArray("KeepAwake=0\r\n");
    QTest::newRow("off before, now on") << QByteArray("[WBCondition]\r\nKeepAwake=0\r\n") << false
                                        << true << QByteArray("KeepAwake=1\r\n");
}

void TestSettingsStore::keepAwakeWrittenOnceChanged()
{
    QFETCH(QByteArray, ini);
    QFETCH(bool, stored);
    QFETCH(bool, chosen);
    QFETCH(QByteArray, written);
    const SettingsLocation location = storedFiles(ini, QByteArray());
    SettingsStore store(location);
    store.readIniFile();
    StoredSettings settings = readAtStartUp(store, m_program);
    QCOMPARE(settings.keepAwake, stored);

    settings.keepAwake = chosen;
    store.save(settings, SettingsStore::StartUp::Completed);
    const QByteArray saved = readTestFile(location.iniFilePath);
    QVERIFY2(written.isEmpty() ? !saved.contains("KeepAwake") : saved.contains(written),
             saved.constData());
    SettingsStore next(location);
    next.readIniFile();
    QCOMPARE(next.keepAwake(), chosen);
}

// Off (0) by default, so written once it has been on.
void TestSettingsStore::holdOnInputKeptInRangeAndWrittenOnceChanged_data()
{
    // HoldOnInput defaults to 0 and is kept between 0 and 3600 seconds; a stored 99999 reads as
    // 3600 and -5 as 0.
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("chosen");
    QTest::addColumn<QByteArray>("written"); // empty: no HoldOnInput key
    QTest::newRow("never chosen: the file stays as before")
        << QByteArray() << 0 << 0 << QByteArray();
    QTest::newRow("turned on") << QByteArray() << 0 << 30 << QByteArray("HoldOnInput=30\r\n");
    QTest::newRow("on before, now off") << QByteArray("[WBCondition]\r\nHoldOnInput=20\r\n") << 20
                                        << 0 << QByteArray("HoldOnInput=0\r\n");
    // The clamped value is written back, replacing the 99999 the user stored.
    QTest::newRow("longer than an hour") << QByteArray("[WBCondition]\r\nHoldOnInput=99999\r\n")
                                         << 3600 << 3600 << QByteArray("HoldOnInput=3600\r\n");
    QTest::newRow("negative") << QByteArray("[WBCondition]\r\nHoldOnInput=-5\r\n") << 0 << 0
                              << QByteArray("HoldOnInput=0\r\n");
}

void TestSettingsStore::holdOnInputKeptInRangeAndWrittenOnceChanged()
{
    QFETCH(QByteArray, ini);
    QFETCH(int, stored);
    QFETCH(int, chosen);
    QFETCH(QByteArray, written);
    const SettingsLocation location = storedFiles(ini, QByteArray());
    SettingsStore store(location);
    store.readIniFile();
    // The clamp applies as soon as the file is read, before any save.
    QCOMPARE(store.holdOnInput().count(), stored);
    StoredSettings settings = readAtStartUp(store, m_program);

    settings.holdOnInput = std::chrono::seconds(chosen);
    store.save(settings, SettingsStore::StartUp::Completed);
    const QByteArray saved = readTestFile(location.iniFilePath);
    QVERIFY2(written.isEmpty() ? !saved.contains("HoldOnInput") : saved.contains(written),
             saved.constData());
    SettingsStore next(location);
    next.readIniFile();
    QCOMPARE(next.holdOnInput().count(), chosen);
}

void TestSettingsStore::failedCloseChangesNothing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("entries"); // empty: those read at start-up
    // Chooses which file the error names, and which message text goes with it.
    QTest::addColumn<bool>("listFails");      // else the INI file does
    QTest::addColumn<QString>("reason");
    const QStringList read;
    // Past the size limit in the INI file, or only in the list file.
    const QStringList manyEntries(3000, QStringLiteral("/srv/demo/program.exe"));
    // 100 entries of 47 characters make a list file of 3 + 100×49 = 4903 bytes, more than the
    // 4096-byte limit; the 3000 entries of the other row push the INI file's numbered keys past it
    // first.
    const QStringList longEntries(
        100, QStringLiteral("/srv/demo/a/rather/long/path/to/the/program.exe"));

    QTest::newRow("a folder in the INI file's place")
        << "folder for INI" << read << false << systemReason(SystemReason::FolderInPlace);
    QTest::newRow("disk full half-way through the INI file")
        << "full" << manyEntries << false << "File too large";
    QTest::newRow("read-only INI file")
        << "read-only INI" << read << false << systemReason(SystemReason::AccessDenied);
    QTest::newRow("read-only settings folder")
        << "read-only folder" << read << false << systemReason(SystemReason::AccessDenied);
    // Writing over it would drop the keys it holds.
    QTest::newRow("INI file that cannot be read")
        << "unreadable INI" << read << false << systemReason(SystemReason::AccessDenied);
    QTest::newRow("settings folder removed while running")
        << "no folder" << read << false << systemReason(SystemReason::MissingFolder);

    QTest::newRow("a folder in the list file's place")
        << "folder for list" << read << true << systemReason(SystemReason::FolderInPlace);
    QTest::newRow("disk full half-way through the list file")
        << "full" << longEntries << true << "File too large";
    QTest::newRow("read-only list file")
        << "read-only list" << read << true << systemReason(SystemReason::AccessDenied);
    // An entry holding a line break is refused before anything is written; the message gives the
    // entry's index from 0.
    QTest::newRow("entry with LF")
        << "" << QStringList{"/a", "/b\n/c"} << true << "項目 1 に改行が含まれています";
    QTest::newRow("entry with CR")
        << "" << QStringList{"/a\r"} << true << "項目 0 に改行が含まれています";
}

void TestSettingsStore::failedCloseChangesNothing()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, entries);
    QFETCH(bool, listFails);
    QFETCH(QString, reason);
    // These rows need permission bits to stop writes, which root ignores.
    if ((kind == QLatin1String("read-only INI") || kind == QLatin1String("read-only list")) &&
        !readOnlyFileRefusesWrites())
        QSKIP("permission bits do not stop root; the other rows cover the failure");
    if ((kind == QLatin1String("read-only folder") || kind == QLatin1String("unreadable INI")) &&
        runningAsRoot())
        QSKIP("no permission stops this user here (root, or Wine run by root, whose folders "
              "and files keep no access list); the other rows cover the failure");
    // The "full" rows need a size limit on files, which not every system has.
    if (kind == QLatin1String("full") && !FileSizeLimit::IsAvailable)
        QSKIP("this system cannot limit the size of a file");
    const bool folderForIni = kind == QLatin1String("folder for INI");
    // With a folder in the INI file's place there is no INI file to write first.
    const SettingsLocation location =
        storedFiles(folderForIni ? QByteArray() : FiveEntryIni, FiveEntryList);
    const QString &folder = location.folder;
    const QString &iniFile = location.iniFilePath;
    const QString &listFile = location.listFilePath;
    if (folderForIni)
        makeFolder(iniFile);
    // A write-only INI file cannot be read at start-up, so the save must refuse to write over it.
    if (kind == QLatin1String("unreadable INI"))
        QFile::setPermissions(iniFile, QFile::WriteOwner);

    SettingsStore store(location);
    store.readIniFile();
    StoredSettings settings = readAtStartUp(store, m_program);
    if (!entries.isEmpty())
        settings.entries = entries;
    // The list is swapped for a folder after the start-up read, so the load succeeded and only the
    // save meets the folder.
    if (kind == QLatin1String("folder for list")) {
        QVERIFY(QFile::remove(listFile));
        makeFolder(listFile);
    }
    if (kind == QLatin1String("read-only INI"))
        QFile::setPermissions(iniFile, QFile::ReadOwner);
    if (kind == QLatin1String("read-only list"))
        QFile::setPermissions(listFile, QFile::ReadOwner);
    if (kind == QLatin1String("read-only folder"))
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    if (kind == QLatin1String("no folder"))
        QVERIFY(QDir(folder).removeRecursively());
    // Taken after the setup, so that any staged file left by the failed save would show up as an
    // extra name.
    const QStringList filesBefore = filesIn(folder);

    try {
        // Made for every row, with RLIM_INFINITY where no size limit is wanted, and in scope only
        // around the save.
        const FileSizeLimit limit(kind == QLatin1String("full") ? 4096 : RLIM_INFINITY);
        store.save(settings, SettingsStore::StartUp::Completed);
        // Reaching this line means the save succeeded, which fails the row.
        QFAIL("saved");
    } catch (const AppError &error) {
        // Named as the system writes paths.
        const QString failed = QDir::toNativeSeparators(listFails ? listFile : iniFile);
        // The message is the text with the path, a line break, then the path, ": " and the reason
        // as shownReason gives it.
        const QString text = listFails ? QStringLiteral("ファイル \"%1\" を作成できません。")
                                       : QStringLiteral("%1 に書き込めません");
        // The system's reason as a box gives it: in Japanese where the system has it.
        QCOMPARE(error.message(),
                 text.arg(failed) + u'\n' + failed + QStringLiteral(": ") + shownReason(reason));
    }
    // The save must not make the removed folder again.
    if (kind == QLatin1String("no folder")) {
        QVERIFY(!QFileInfo::exists(folder));
        return;
    }
    // Restored only now, after the save has failed, so the checks below can read the files.
    allowEverything(folder);
    for (const QString &file : {iniFile, listFile}) {
        if (QFileInfo(file).isFile())
            QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    }
    if (!folderForIni)
        QCOMPARE(readTestFile(iniFile), FiveEntryIni);
    if (kind != QLatin1String("folder for list"))
        QCOMPARE(readTestFile(listFile), FiveEntryList);
    // The same names as before the save: no staged file is left behind.
    QCOMPARE(filesIn(folder), filesBefore);
}

void TestSettingsStore::failedStartUpKeepsStoredList_data()
{
    QTest::addColumn<bool>("folderInPlace"); // else a list file that is not UTF-8
    QTest::newRow("list file not UTF-8") << false;
    QTest::newRow("a folder in the list file's place") << true;
}

void TestSettingsStore::failedStartUpKeepsStoredList()
{
    QFETCH(bool, folderInPlace);
    // Has the mark, but one line holds a byte that is not UTF-8, so loading the list throws.
    const QByteArray badList("\xEF\xBB\xBF/a\r\n/caf\xE9\r\n");
    const SettingsLocation location =
        storedFiles(FiveEntryIni, folderInPlace ? QByteArray() : badList);
    if (folderInPlace)
        makeFolder(location.listFilePath);
    SettingsStore store(location);
    store.readIniFile();
    // Filled by hand with only what is read before the list, the point where the start-up stops.
    StoredSettings settings;
    settings.windowBounds = store.windowBounds();
    settings.dataPath = store.dataPath(m_program);
    settings.itemIndex = store.itemIndex();
    try {
        store.loadEntries();
        QFAIL("read");
    } catch (const AppError &error) {
        const QString listFile = QDir::toNativeSeparators(location.listFilePath);
        const QString opening = QStringLiteral("ファイル %1 は開けません。 ").arg(listFile);
        // The system's reason varies, so for the folder only the shape of the message is checked.
        if (folderInPlace) {
            // The system's reason follows.
            QVERIFY2(error.message().startsWith(opening) && error.message().endsWith(u' ') &&
                         error.message().size() > opening.size() + 2,
                     qPrintable(error.message()));
        } else {
            QCOMPARE(error.message(),
                     opening.trimmed() + u'\n' + listFile +
                         QStringLiteral(": not UTF-8 text; save the list as UTF-8"));
        }
    }
    // The start-up stops here: the window holds no list, and Loop and the
    // options read after the list never reach it.
    settings.windowBounds.left = 50;
    // These changes show what a failed start-up writes: the expected file has only Left and Top
    // changed, while Loop and the options stay as stored.
    settings.windowBounds.top = 60;
    settings.loop = false;
    settings.backdrop = true;
    settings.seamless = true;
    settings.unattended = true;
    settings.keepAwake = false;
    // With StartUp::Failed the check values, ItemNum and the list file are kept, whatever the
    // window holds.
    store.save(settings, SettingsStore::StartUp::Failed);

    QCOMPARE(readTestFile(location.iniFilePath),
             QByteArray("[Window]\r\nLeft=50\r\nTop=60\r\nWidth=640\r\nHeight=480\r\n"
                        "[WBCondition]\r\nDataPath=/srv/demo\r\nItemIdx=1\r\nLoop=1\r\n"
                        "ItemNum=5\r\nPrgPath0=1\r\nPrgPath1=0\r\nPrgPath2=1\r\n"
                        "PrgPath3=0\r\nPrgPath4=1\r\nPrgTime0=0\r\nPrgTime1=30\r\n"
                        "PrgTime2=0\r\nPrgTime3=0\r\nPrgTime4=600\r\n"));
    // The list that could not be read is neither replaced nor removed.
    if (folderInPlace)
        QVERIFY(QFileInfo(location.listFilePath).isDir());
    else
        QCOMPARE(readTestFile(location.listFilePath), badList);
}

void TestSettingsStore::saveCutOffBetweenRenamesIsCompleted_data()
{
    // What a save leaves when a kill falls between its renames: the prepared
    // files beside the old ones, and the note of the renames naming them.
    QTest::addColumn<bool>("iniRenamed");
    // A name other than our list file stands for a note naming a file that is not ours.
    QTest::addColumn<QString>("notedTarget"); // empty: the list file
    QTest::addColumn<QString>("cutOff");      // what a power cut left short
    // The INI file is already renamed but the list is not; the next start must finish the job.
    QTest::newRow("cut off between the renames") << true << ""
                                                 << "";
    QTest::newRow("cut off before the first rename") << false << ""
                                                     << "";
    QTest::newRow("note naming another file") << false << "other.txt"
                                              << "";
    // A power cut before the files and the note were on the disk: the renames
    // never began, and the old files stay.
    QTest::newRow("note cut off") << false << ""
                                  << "note";
    QTest::newRow("prepared list cut off") << false << ""
                                           << "list";
}

void TestSettingsStore::saveCutOffBetweenRenamesIsCompleted()
{
    QFETCH(bool, iniRenamed);
    QFETCH(QString, notedTarget);
    QFETCH(QString, cutOff);
    const QByteArray newIni = "[WBCondition]\r\nItemNum=1\r\nPrgPath0=1\r\n";
    const QByteArray newList = "\xEF\xBB\xBF/new\r\n";
    const SettingsLocation location = storedFiles(FiveEntryIni, FiveEntryList);
    const QString folder = location.folder;
    const bool ours = notedTarget.isEmpty();
    const QString listTarget = ours ? location.listFilePath : folder + u'/' + notedTarget;
    // The suffixes are arbitrary; the note alone says which staged file goes where.
    const QString stagedIni = location.iniFilePath + QStringLiteral(".k3x");
    const QString stagedList = listTarget + QStringLiteral(".p9q");
    writeTestFile(stagedIni, newIni);
    // Cut to its first 5 bytes, the staged list no longer matches the content noted for it.
    writeTestFile(stagedList, cutOff == QLatin1String("list") ? newList.first(5) : newList);
    if (iniRenamed) {
        QVERIFY(QFile::remove(location.iniFilePath));
        QVERIFY(QFile::rename(stagedIni, location.iniFilePath));
    }
    // Each record is the staged path, the target path and Fingerprint::of the new content, each
    // ended by a NUL.
    const auto noted = [](const QString &staged, const QString &target, const QByteArray &content) {
        return QFile::encodeName(staged) + '\0' + QFile::encodeName(target) + '\0' +
               Fingerprint::of(content) + '\0';
    };
    QByteArray note = noted(stagedList, listTarget, newList);
    // The INI record comes first and is written only when the list target is ours.
    if (ours)
        note.prepend(noted(stagedIni, location.iniFilePath, newIni));
    // The note ends with Fingerprint::of everything before it, so a note cut short can be told
    // apart from a whole one.
    note += Fingerprint::of(note) + '\0';
    if (cutOff == QLatin1String("note"))
        note.chop(note.size() - note.indexOf(QFile::encodeName(stagedList)));
    writeTestFile(location.iniFilePath + QStringLiteral(".renaming"), note);

    SettingsStore store(location);
    store.readIniFile();

    const StoredSettings read = readAtStartUp(store, m_program);
    // Whether the renames were finished or dropped, the note is gone after the start-up.
    QVERIFY(!QFile::exists(location.iniFilePath + QStringLiteral(".renaming")));
    // The foreign target is never created, its staged file stays, and the five stored entries
    // load.
    if (!ours) {
        // Only a prepared file of ours ever replaces one of our files.
        QCOMPARE(read.entries.size(), 5);
        QVERIFY(!QFile::exists(listTarget));
        QVERIFY(QFile::exists(stagedList));
    } else if (!cutOff.isEmpty()) {
        QCOMPARE(read.entries.size(), 5);
        QCOMPARE(readTestFile(location.iniFilePath), FiveEntryIni);
    } else {
        QCOMPARE(read.entries, QStringList{"/new"});
        QCOMPARE(read.checkMarks, QList<bool>{true});
        QCOMPARE(filesIn(folder), QStringList({"$Demo_List.Txt", "lantora.ini"}));
    }
}

void TestSettingsStore::filesLeftByAKillAreRemoved()
{
    const SettingsLocation location = storedFiles(FiveEntryIni, FiveEntryList);
    const QDateTime anHourAgo = QDateTime::currentDateTime().addSecs(-3600);
    const auto leftOver = [&](const QString &name, const QDateTime &modified) {
        const QString path = location.folder + u'/' + name;
        writeTestFile(path, "partial");
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
    };
    // Names of the form file + ".saving-" + suffix, an hour old, are what a killed save leaves
    // behind, the note's own staged copy included.
    leftOver(QStringLiteral("lantora.ini.saving-k3x"), anHourAgo);
    leftOver(QStringLiteral("$Demo_List.Txt.saving-p9q"), anHourAgo);
    leftOver(QStringLiteral("lantora.ini.renaming.saving-z1"), anHourAgo);
    // A save under way in another process, and the user's own copies, stay.
    leftOver(QStringLiteral("lantora.ini.saving-now"), QDateTime::currentDateTime());
    // A recent one may belong to a save still under way; a ".bak" file, or ".saving" with no
    // suffix, is not one of these names at all.
    leftOver(QStringLiteral("lantora.ini.bak"), anHourAgo);
    leftOver(QStringLiteral("$Demo_List.Txt.saving"), anHourAgo);

    // Reading the INI file is what clears the leftovers.
    SettingsStore(location).readIniFile();

    QCOMPARE(filesIn(location.folder),
             QStringList({"$Demo_List.Txt", "$Demo_List.Txt.saving", "lantora.ini",
                          "lantora.ini.bak", "lantora.ini.saving-now"}));
}

void TestSettingsStore::scheduleRoundTrip()
{
    // Days are held as text, so "9-17" and a span past midnight are kept as written.
    const QByteArray ini = FiveEntryIni + "[Schedule]\r\nEnabled=1\r\n"
                                          "Mon=09:00-12:00,13:00-18:30\r\nTue=9-17\r\n"
                                          "Fri=20:00-02:00\r\n";
    const SettingsLocation location = storedFiles(ini, FiveEntryList);
    SettingsStore store(location);
    store.readIniFile();
    StoredSettings settings = readAtStartUp(store, m_program);
    QVERIFY(settings.schedule.enabled);
    // Days run from Monday at index 0 to Sunday at index 6; a day with no key reads as an empty
    // string.
    QCOMPARE(settings.schedule.days, (std::array<QString, 7>{"09:00-12:00,13:00-18:30", "9-17", "",
                                                             "", "20:00-02:00", "", ""}));

    // Unchanged hours leave the file as it was, the day that does not read included.
    store.save(settings, SettingsStore::StartUp::Completed);
    // An unchanged schedule writes nothing, so the file keeps its bytes.
    QCOMPARE(readTestFile(location.iniFilePath), ini);

    // Changed ones write every key; the day that does not read keeps its text.
    settings.schedule.enabled = false;
    // Index 6 is Sunday; the missing days are then added after the existing keys, in Wed, Thu,
    // Sat, Sun order.
    settings.schedule.days.at(6) = QStringLiteral("10:00-16:00");
    store.save(settings, SettingsStore::StartUp::Completed);
    QCOMPARE(readTestFile(location.iniFilePath),
             FiveEntryIni + "[Schedule]\r\nEnabled=0\r\nMon=09:00-12:00,13:00-18:30\r\n"
                            "Tue=9-17\r\nFri=20:00-02:00\r\nWed=\r\nThu=\r\nSat=\r\n"
                            "Sun=10:00-16:00\r\n");
    SettingsStore next(location);
    next.readIniFile();
    QCOMPARE(next.schedule(), settings.schedule);
}

void TestSettingsStore::saveStartsFromTheFile_data()
{
    // A save writes into the INI file as this store last read or wrote it,
    // unless that may no longer be what the file holds.
    QTest::addColumn<bool>("editedByHand"); // else a save failed before
    // A line the user adds while the program runs must survive the next save.
    QTest::newRow("a key added by hand while running") << true;
    // After a save has failed, the next save must not start from the changes that never reached
    // the disk.
    QTest::newRow("a save failed before") << false;
}

void TestSettingsStore::saveStartsFromTheFile()
{
    QFETCH(bool, editedByHand);
    const SettingsLocation location = storedFiles(FiveEntryIni, FiveEntryList);
    SettingsStore store(location);
    store.readIniFile();
    StoredSettings settings = readAtStartUp(store, m_program);
    store.save(settings, SettingsStore::StartUp::Completed);
    const QByteArray byHand = "[Display]\r\nNote=set by hand\r\n";
    if (editedByHand) {
        // The edit happens between two saves by the same store.
        writeTestFile(location.iniFilePath, readTestFile(location.iniFilePath) + byHand);
    } else {
        // The failed save had the backdrop on; the next one, with it off,
        // leaves the file without the key, as a file that never had it.
        QVERIFY(QFile::remove(location.listFilePath));
        // A folder in the list file's place makes the save throw after the backdrop was turned on
        // in memory.
        makeFolder(location.listFilePath);
        settings.backdrop = true;
        QVERIFY_THROWS_EXCEPTION(AppError, store.save(settings, SettingsStore::StartUp::Completed));
        QVERIFY(QDir(location.listFilePath).removeRecursively());
        settings.backdrop = false;
    }
    settings.windowBounds.left = 70;
    store.save(settings, SettingsStore::StartUp::Completed);
    // Only Left changes; the hand-made section stays, and no Backdrop key is left over from the
    // failed save.
    QCOMPARE(readTestFile(location.iniFilePath),
             QByteArray(FiveEntryIni).replace("Left=10", "Left=70") +
                 (editedByHand ? byHand : QByteArray()));
}

// The list is loaded before checkMarks and timeLimits because both take the entry count;
// loadEntries throws on a list it cannot read.
StoredSettings TestSettingsStore::readAtStartUp(const SettingsStore &store,
                                                const QString &applicationPath)
{
    StoredSettings read;
    read.windowBounds = store.windowBounds();
    read.dataPath = store.dataPath(applicationPath);
    read.itemIndex = store.itemIndex();
    read.entries = store.loadEntries();
    read.loop = store.loop();
    read.backdrop = store.backdrop();
    read.seamless = store.seamless();
    read.unattended = store.unattended();
    read.keepAwake = store.keepAwake();
    read.checkMarks = store.checkMarks(read.entries.size());
    read.timeLimits = store.timeLimits(read.entries.size());
    read.schedule = store.schedule();
    return read;
}

SettingsLocation TestSettingsStore::chooseLocation() const
{
    return chooseSettingsLocation(m_program, ProgramFileName, m_user, m_common);
}

// A null array writes no file, while an empty but non-null one writes an empty file.
SettingsLocation TestSettingsStore::storedFiles(const QByteArray &ini, const QByteArray &list) const
{
    const SettingsLocation location = chooseLocation();
    if (!ini.isNull())
        writeTestFile(location.iniFilePath, ini);
    if (!list.isNull())
        writeTestFile(location.listFilePath, list);
    return location;
}

QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
