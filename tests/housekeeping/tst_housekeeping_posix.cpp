/*
 * Checks the cleanup against Linux specifics: symbolic links, names that are not UTF-8, file modes
 * and owners, folders that refuse deletion or listing, a folder swapped for a link mid-walk, and a
 * tree 300 levels deep. Most tests build a tree in a TempTree, run cleanUp and compare what is
 * left. The swap test calls removeFilesInTree directly, so its callback can change the tree
 * between listing and walking. Tests that need root, or a file system with the immutable flag,
 * skip themselves otherwise.
 */
#include "platform/DirectoryWalk.h"
#include "TreeFiles.h"

#include <QTest>

#include <utility>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {
// Makes `folder` refuse to give up its entries, for the duration of this
// object: read-only for a user, immutable for root, whom permissions don't stop.
class DeletionBlocker
{
public:
    // For an ordinary user, dropping the write bit is enough, since unlinking needs write
    // permission on the folder; m_blocked is set unchecked because fs::permissions throws when it
    // fails.
    explicit DeletionBlocker(const fs::path &folder) : m_folder(folder)
    {
        if (geteuid() != 0) {
            fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
            m_blocked = true;
            return;
        }
        m_blocked = changeImmutable(true);
    }
    // Undoes only what the constructor did: mode 0700 for a user (not the folder's earlier mode),
    // and for root the flag is cleared only if it was set.
    ~DeletionBlocker()
    {
        if (geteuid() != 0)
            fs::permissions(m_folder, fs::perms::owner_all);
        else if (m_blocked)
            changeImmutable(false);
    }
    // False only when root's immutable flag could not be set; the caller then skips its test.
    bool isBlocked() const { return m_blocked; }

private:
    bool changeImmutable(bool on) const
    {
        // The ioctls need a descriptor; O_DIRECTORY makes the open fail unless the path is a
        // folder.
        const int fd = ::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return false;
        int flags = 0;
        // If reading the flags fails, done stays false and the && below skips the write, so a
        // zeroed flag word is never written back.
        bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        // Only FS_IMMUTABLE_FL changes; every other attribute bit read above is written back as it
        // was.
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return done;
    }

    fs::path m_folder;
    bool m_blocked = false;
};
} // namespace

// The cleanup on Linux's own terms: symbolic links, names that are not UTF-8,
// permissions, and trees deeper than the walk goes.
class TestHousekeepingPosix : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void walk_data();
    void walk();
    void onlyTheUsersOwnWritableFilesGo_data();
    void onlyTheUsersOwnWritableFilesGo();
    void undeletableFileIsPassedOver();
    void unlistableFolderIsPassedOver();
    void folderSwappedForLinkIsNotEntered();
    void treeDeeperThanTheLimitIsNotFollowedDown();
};

void TestHousekeepingPosix::walk_data()
{
    QTest::addColumn<QByteArrayList>("entries");
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<QByteArrayList>("remaining");

    // The bytes before .swf are not valid UTF-8; the name must still be matched and removed.
    QTest::newRow("name that is not UTF-8") << QByteArrayList{"\xff\xfe.swf", "\xff\xfe.txt"}
                                            << QByteArray(".") << QByteArrayList{"\xff\xfe.txt"};
    // Starting at inside, the link out is not followed, so outside/a.swf survives.
    QTest::newRow("link to an outside folder is not entered")
        << QByteArrayList{"outside/a.swf", "inside/out -> ../outside"} << QByteArray("inside")
        << QByteArrayList{"inside/", "inside/out -> ../outside", "outside/", "outside/a.swf"};
    // Only the link's own name is judged: x.swf goes, and t.swf, outside the walk, stays.
    QTest::newRow("matching link to a file: the link goes, the target stays")
        << QByteArrayList{"outside/t.swf", "inside/x.swf -> ../outside/t.swf"}
        << QByteArray("inside") << QByteArrayList{"inside/", "outside/", "outside/t.swf"};
    // A link to a folder is removed by its name like any entry, and the folder it points to is
    // neither entered nor emptied.
    QTest::newRow("matching link to a folder: the link goes, the folder stays")
        << QByteArrayList{"outside/a.swf", "inside/y.swf -> ../outside"} << QByteArray("inside")
        << QByteArrayList{"inside/", "outside/", "outside/a.swf"};
    // A start path that is itself a link is followed: real/a.swf goes, and the link stays since
    // its own name doesn't match.
    QTest::newRow("folder given through a link is walked")
        << QByteArrayList{"real/a.swf", "real/b", "link -> real"} << QByteArray("link")
        << QByteArrayList{"link -> real", "real/", "real/b"};
}

void TestHousekeepingPosix::walk()
{
    QFETCH(QByteArrayList, entries);
    QFETCH(QByteArray, start);
    QFETCH(QByteArrayList, remaining);
    QCOMPARE(treeAfterCleanup(entries, start), remaining);
}

void TestHousekeepingPosix::onlyTheUsersOwnWritableFilesGo_data()
{
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<int>("mode"); // of a file; a link's own mode is always 0777
    QTest::addColumn<bool>("otherUsers");
    QTest::addColumn<bool>("deleted");

    // By these rows, a file goes when the user owns it and the owner write bit is set; group and
    // other bits don't count, so 0200 goes and 0466 stays.
    QTest::newRow("own file") << QByteArray("a.swf") << 0644 << false << true;
    QTest::newRow("only the owner may write") << QByteArray("a.swf") << 0200 << false << true;
    QTest::newRow("read-only") << QByteArray("a.swf") << 0444 << false << false;
    QTest::newRow("others may write, the owner may not")
        << QByteArray("a.swf") << 0466 << false << false;
    // The target's 0444 does not protect the link, which goes while kept stays.
    QTest::newRow("own link to a read-only file")
        << QByteArray("a.swf -> kept") << 0444 << false << true;
    // Anyone may write to a 0666 file, but one owned by uid 4242 is kept.
    QTest::newRow("another user's file") << QByteArray("a.swf") << 0666 << true << false;
    QTest::newRow("another user's link") << QByteArray("a.swf -> kept") << 0644 << true << false;
}

void TestHousekeepingPosix::onlyTheUsersOwnWritableFilesGo()
{
    QFETCH(QByteArray, entry);
    QFETCH(int, mode);
    QFETCH(bool, otherUsers);
    QFETCH(bool, deleted);
    // Giving a file to another owner with lchown needs root.
    if (otherUsers && geteuid() != 0)
        QSKIP("Only root can give a file to another user");

    const TempTree tree;
    QVERIFY(tree.dir.isValid());
    // kept is made first, so a link row's relative target names an existing file in the same
    // folder.
    makeTree(tree.root, {"kept", entry});
    const fs::path made = tree.root / "a.swf";
    // The mode of the file itself, or of the link's target.
    fs::permissions(tree.root / (fs::is_symlink(made) ? "kept" : "a.swf"), fs::perms(mode));
    // lchown changes the entry itself, so in a link row the link, not kept, gets the other owner.
    if (otherUsers)
        QCOMPARE(lchown(made.c_str(), 4242, 4242), 0);

    cleanUp(tree.path());

    // symlink_status does not follow links, so a link that is still there counts as existing.
    QCOMPARE(fs::exists(fs::symlink_status(made)), !deleted);
    // kept never matches; in link rows it also shows that the target survived the link's removal.
    QVERIFY(fs::exists(tree.root / "kept"));
}

void TestHousekeepingPosix::undeletableFileIsPassedOver()
{
    const TempTree tree;
    QVERIFY(tree.dir.isValid());
    const fs::path &root = tree.root;
    makeTree(root,
             {"a.swf", "b/c.swf", "locked/d.swf", "locked/e.txt", "locked/inner/f.swf", "z/g.swf"});
    {
        // Scoped, so the block is lifted at the closing brace, before the listing and before
        // TempTree removes the folder.
        const DeletionBlocker blocker(root / "locked");
        if (!blocker.isBlocked())
            QSKIP("This file system cannot make a folder immutable for root");
        cleanUp(tree.path());
    }
    // Only the entries directly in the blocked folder stay: inner/f.swf sits in a folder that can
    // still be changed, and b and z are cleaned regardless.
    QCOMPARE(treeListing(root), (QByteArrayList{"b/", "locked/", "locked/d.swf", "locked/e.txt",
                                                "locked/inner/", "z/"}));
}

void TestHousekeepingPosix::unlistableFolderIsPassedOver()
{
    if (geteuid() == 0)
        QSKIP("Root lists every folder whatever its permissions");
    const TempTree tree;
    QVERIFY(tree.dir.isValid());
    const fs::path &root = tree.root;
    makeTree(root, {"a.swf", "closed/b.swf", "open/c.swf"});
    // Mode 000 keeps an ordinary user from opening the folder to list it.
    fs::permissions(root / "closed", fs::perms::none);
    cleanUp(tree.path());
    // Restored before the listing, since recursive_directory_iterator throws on a folder it cannot
    // open, and so that the folder can be removed afterwards.
    fs::permissions(root / "closed", fs::perms::owner_all);
    // a.swf and open/c.swf are gone, so the walk went on past the folder it could not open.
    QCOMPARE(treeListing(root), (QByteArrayList{"closed/", "closed/b.swf", "open/"}));
}

// The folders are listed before the first file inside one of them is judged;
// the swap comes then, so the walk finds links where the listing said folders.
void TestHousekeepingPosix::folderSwappedForLinkIsNotEntered()
{
    const TempTree tree;
    QVERIFY(tree.dir.isValid());
    const fs::path &root = tree.root;
    QByteArrayList entries{"outside/a.swf"};
    for (int folder = 0; folder < 10; ++folder)
        entries << "walked/d" + QByteArray::number(folder) + "/f";
    makeTree(root, entries);

    bool swapped = false;
    // Called directly rather than through TempSwfCleanup so that this callback runs inside the
    // walk; it returns true for every name.
    removeFilesInTree(tree.dir.filePath(QStringLiteral("walked")), [&](const QString &) {
        // std::exchange returns the old value, so the swap happens on the first call only.
        if (!std::exchange(swapped, true)) {
            for (int folder = 0; folder < 10; ++folder) {
                const fs::path path = root / "walked" / ("d" + std::to_string(folder));
                // Each folder is renamed, not removed, and a link to ../outside takes its name;
                // from walked/d<n> that link resolves to root/outside.
                fs::rename(path, path.string() + ".moved");
                fs::create_symlink("../outside", path);
            }
        }
        return true;
    });

    // Proves the walk reached a file, so the next check cannot pass just because the walk found
    // nothing.
    QVERIFY(swapped);
    // outside/a.swf is still there, so none of the links put in place of listed folders was
    // entered.
    QVERIFY(fs::exists(root / "outside/a.swf"));
}

void TestHousekeepingPosix::treeDeeperThanTheLimitIsNotFollowedDown()
{
    const TempTree tree;
    QVERIFY(tree.dir.isValid());
    fs::path shallow, deep;
    fs::path folder = tree.root;
    // Each level adds one "d", so shallow sits below ten of them and deep below 300; the walk's
    // limit lies between the two.
    for (int level = 1; level <= 300; ++level) {
        folder /= "d";
        if (level == 10)
            shallow = folder / "a.swf";
    }
    deep = folder / "a.swf";
    // All 300 levels are made before either file is written, since std::ofstream creates no
    // folders.
    fs::create_directories(folder);
    std::ofstream(shallow) << "x";
    std::ofstream(deep) << "x";

    cleanUp(tree.path());

    // Files within the limit are still removed, while the one beyond it is left in place.
    QVERIFY(!fs::exists(shallow));
    QVERIFY(fs::exists(deep));
}

QTEST_GUILESS_MAIN(TestHousekeepingPosix)
#include "tst_housekeeping_posix.moc"
