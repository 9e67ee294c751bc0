#include "housekeeping/TempSwfCleanup.h"
#include "platform/DirectoryWalk.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <utility>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
// Entries are written relative to the tree's root: "name/" is a folder,
// "name -> target" a symbolic link, anything else a file. Names are bytes, as
// on the disk.
void makeTree(const fs::path &root, const QByteArrayList &entries)
{
    for (const QByteArray &entry : entries) {
        const qsizetype arrow = entry.indexOf(" -> ");
        const fs::path path = root / (arrow < 0 ? entry : entry.left(arrow)).toStdString();
        fs::create_directories(path.parent_path());
        if (arrow >= 0)
            fs::create_symlink(entry.mid(arrow + 4).toStdString(), path);
        else if (entry.endsWith('/'))
            fs::create_directories(path);
        else
            std::ofstream(path) << "x";
    }
}

// The whole tree in the notation of makeTree, sorted; links are not followed.
QByteArrayList treeListing(const fs::path &root)
{
    QByteArrayList listing;
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(root)) {
        QByteArray line = QByteArray::fromStdString(entry.path().lexically_relative(root));
        if (entry.is_symlink())
            line += " -> " + QByteArray::fromStdString(fs::read_symlink(entry.path()));
        else if (entry.is_directory())
            line += '/';
        listing.append(line);
    }
    std::sort(listing.begin(), listing.end());
    return listing;
}

// A temporary folder that is removed with whatever it holds, names that are not
// UTF-8 included.
class TempTree
{
public:
    TempTree() : root(dir.path().toStdString()) {}
    ~TempTree()
    {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    QString path() const { return dir.path(); }

    const QTemporaryDir dir;
    const fs::path root;
};

void processEvents()
{
    QCoreApplication::processEvents();
}

// Makes `folder` refuse to give up its entries, for the duration of this
// object: read-only for a user, immutable for root, whom permissions don't stop.
class DeletionBlocker
{
public:
    explicit DeletionBlocker(const fs::path &folder) : m_folder(folder)
    {
        if (geteuid() != 0) {
            fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
            m_blocked = true;
            return;
        }
        m_blocked = changeImmutable(true);
    }
    ~DeletionBlocker()
    {
        if (geteuid() != 0)
            fs::permissions(m_folder, fs::perms::owner_all);
        else if (m_blocked)
            changeImmutable(false);
    }
    bool isBlocked() const { return m_blocked; }

private:
    bool changeImmutable(bool on) const
    {
        const int fd = ::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return false;
        int flags = 0;
        bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return done;
    }

    fs::path m_folder;
    bool m_blocked = false;
};
} // namespace

class TestHousekeeping : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void walk_data();
    void walk();
    void undeletableFileIsPassedOver();
    void unlistableFolderIsPassedOver();
    void folderSwappedForLinkIsNotEntered();
    void treeDeeperThanTheLimitIsNotFollowedDown();
    void eventsAreProcessedDuringWalkAndMayStartAnotherWalk();
};

void TestHousekeeping::walk_data()
{
    QTest::addColumn<QByteArrayList>("entries");
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<QByteArrayList>("remaining");

    QTest::newRow("extension begins with .swf")
        << QByteArrayList{"a.swf",  "B.SWF", "c.Swf",     "d.swfx", ".swf",
                          "e.aswf", "f.sw",  "g.swf.txt", "swf"}
        << QByteArray(".") << QByteArrayList{"e.aswf", "f.sw", "g.swf.txt", "swf"};
    QTest::newRow("folder with a matching name stays")
        << QByteArrayList{"h.swf/i.swf", "h.swf/j.txt", "h.swf/empty.SWF/"} << QByteArray(".")
        << QByteArrayList{"h.swf/", "h.swf/empty.SWF/", "h.swf/j.txt"};
    QTest::newRow("hidden files") << QByteArrayList{".k.swf", ".cache/l.SWF", ".cache/m"}
                                  << QByteArray(".") << QByteArrayList{".cache/", ".cache/m"};
    QTest::newRow("several levels down")
        << QByteArrayList{"a/b/c/d/e.swf", "a/b/c/d/f", "a/x.swf2"} << QByteArray(".")
        << QByteArrayList{"a/", "a/b/", "a/b/c/", "a/b/c/d/", "a/b/c/d/f"};
    QTest::newRow("name that is not UTF-8") << QByteArrayList{"\xff\xfe.swf", "\xff\xfe.txt"}
                                            << QByteArray(".") << QByteArrayList{"\xff\xfe.txt"};
    QTest::newRow("empty folder") << QByteArrayList{} << QByteArray(".") << QByteArrayList{};
    QTest::newRow("missing folder")
        << QByteArrayList{"a.swf"} << QByteArray("missing") << QByteArrayList{"a.swf"};
    QTest::newRow("file given instead of a folder")
        << QByteArrayList{"a.swf"} << QByteArray("a.swf") << QByteArrayList{"a.swf"};
    QTest::newRow("trailing separator, nothing above the folder")
        << QByteArrayList{"b.swf", "sub/a.swf"} << QByteArray("sub/")
        << QByteArrayList{"b.swf", "sub/"};
    QTest::newRow("link to an outside folder is not entered")
        << QByteArrayList{"outside/a.swf", "inside/out -> ../outside"} << QByteArray("inside")
        << QByteArrayList{"inside/", "inside/out -> ../outside", "outside/", "outside/a.swf"};
    QTest::newRow("matching link to a file: the link goes, the target stays")
        << QByteArrayList{"outside/t.swf", "inside/x.swf -> ../outside/t.swf"}
        << QByteArray("inside") << QByteArrayList{"inside/", "outside/", "outside/t.swf"};
    QTest::newRow("matching link to a folder: the link goes, the folder stays")
        << QByteArrayList{"outside/a.swf", "inside/y.swf -> ../outside"} << QByteArray("inside")
        << QByteArrayList{"inside/", "outside/", "outside/a.swf"};
    QTest::newRow("folder given through a link is walked")
        << QByteArrayList{"real/a.swf", "real/b", "link -> real"} << QByteArray("link")
        << QByteArrayList{"link -> real", "real/", "real/b"};
}

void TestHousekeeping::walk()
{
    QFETCH(QByteArrayList, entries);
    QFETCH(QByteArray, start);
    QFETCH(QByteArrayList, remaining);

    const TempTree tree;
    QVERIFY(tree.dir.isValid());
    const fs::path &root = tree.root;
    makeTree(root, entries);

    deleteTempSwfFiles(tree.dir.filePath(QFile::decodeName(start)), processEvents);
    QCOMPARE(treeListing(root), remaining);
}

void TestHousekeeping::undeletableFileIsPassedOver()
{
    const TempTree tree;
    QVERIFY(tree.dir.isValid());
    const fs::path &root = tree.root;
    makeTree(root,
             {"a.swf", "b/c.swf", "locked/d.swf", "locked/e.txt", "locked/inner/f.swf", "z/g.swf"});
    {
        const DeletionBlocker blocker(root / "locked");
        if (!blocker.isBlocked())
            QSKIP("This file system cannot make a folder immutable for root");
        deleteTempSwfFiles(tree.path(), processEvents);
    }
    QCOMPARE(treeListing(root), (QByteArrayList{"b/", "locked/", "locked/d.swf", "locked/e.txt",
                                                "locked/inner/", "z/"}));
}

void TestHousekeeping::unlistableFolderIsPassedOver()
{
    if (geteuid() == 0)
        QSKIP("Root lists every folder whatever its permissions");
    const TempTree tree;
    QVERIFY(tree.dir.isValid());
    const fs::path &root = tree.root;
    makeTree(root, {"a.swf", "closed/b.swf", "open/c.swf"});
    fs::permissions(root / "closed", fs::perms::none);
    deleteTempSwfFiles(tree.path(), processEvents);
    fs::permissions(root / "closed", fs::perms::owner_all);
    QCOMPARE(treeListing(root), (QByteArrayList{"closed/", "closed/b.swf", "open/"}));
}

// The folders are listed before the first entry is finished; the swap comes
// after that, so the walk finds links where the listing said folders.
void TestHousekeeping::folderSwappedForLinkIsNotEntered()
{
    const TempTree tree;
    QVERIFY(tree.dir.isValid());
    const fs::path &root = tree.root;
    QByteArrayList entries{"outside/a.swf", "walked/"};
    for (int folder = 0; folder < 10; ++folder)
        entries << "walked/d" + QByteArray::number(folder) + '/';
    makeTree(root, entries);

    bool swapped = false;
    removeFilesInTree(
        tree.dir.filePath(QStringLiteral("walked")), [](const QString &) { return true; },
        [&] {
            if (std::exchange(swapped, true))
                return;
            for (int folder = 0; folder < 10; ++folder) {
                const fs::path path = root / "walked" / ("d" + std::to_string(folder));
                fs::rename(path, path.string() + ".moved");
                fs::create_symlink("../outside", path);
            }
        });

    QVERIFY(swapped);
    QVERIFY(fs::exists(root / "outside/a.swf"));
}

void TestHousekeeping::treeDeeperThanTheLimitIsNotFollowedDown()
{
    const TempTree tree;
    QVERIFY(tree.dir.isValid());
    fs::path shallow, deep;
    fs::path folder = tree.root;
    for (int level = 1; level <= 300; ++level) {
        folder /= "d";
        if (level == 10)
            shallow = folder / "a.swf";
    }
    deep = folder / "a.swf";
    fs::create_directories(folder);
    std::ofstream(shallow) << "x";
    std::ofstream(deep) << "x";

    deleteTempSwfFiles(tree.path(), processEvents);

    QVERIFY(!fs::exists(shallow));
    QVERIFY(fs::exists(deep));
}

void TestHousekeeping::eventsAreProcessedDuringWalkAndMayStartAnotherWalk()
{
    const TempTree tree;
    QVERIFY(tree.dir.isValid());
    const fs::path &root = tree.root;
    // 20,000 files, half of them matching: the walk lasts many times the few
    // milliseconds between two rounds of events.
    QByteArrayList entries;
    QByteArrayList remaining;
    for (int folder = 0; folder < 100; ++folder) {
        const QByteArray name = "folder" + QByteArray::number(folder) + '/';
        remaining << name;
        for (int file = 0; file < 200; ++file) {
            const QByteArray base = name + "file" + QByteArray::number(file);
            entries << base + (file % 2 ? ".swf" : ".txt");
            if (file % 2 == 0)
                remaining << base + ".txt";
        }
    }
    makeTree(root, entries);
    std::sort(remaining.begin(), remaining.end());

    bool timerFired = false;
    QTimer::singleShot(0, [&] { timerFired = true; });
    int calls = 0;
    deleteTempSwfFiles(tree.path(), [&] {
        QCoreApplication::processEvents();
        if (++calls == 1)
            deleteTempSwfFiles(tree.path(), processEvents);
    });

    QVERIFY(calls > 0);
    QVERIFY(timerFired);
    QCOMPARE(treeListing(root), remaining);
}

QTEST_GUILESS_MAIN(TestHousekeeping)
#include "tst_housekeeping.moc"
