/*
 * Checks the .swf cleanup in ways that hold on any system: table-driven walks, then two timing
 * tests. Each walk row builds a tree in makeTree's notation, runs one cleanup from a start path
 * and compares the sorted listing of what is left. The timing tests build a 20,000-file tree, so a
 * walk is still going when a second start is asked for. They check that the second request is
 * carried out, whether the test calls waitForFinished or destroys the cleanup.
 */
#include "TreeFiles.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

// The cleanup's rules on any system: which names go, what stays, and a window
// that keeps answering.
class TestHousekeeping : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void walk_data();
    void walk();
    void waitHandlesEventsAndRunsCleanupAskedMeanwhile();
    void endFinishesTheCleanupsAskedFor();
};

void TestHousekeeping::walk_data()
{
    QTest::addColumn<QByteArrayList>("entries");
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<QByteArrayList>("remaining");

    // As the rows show, a name goes when the part from its last dot begins with .swf in any case:
    // d.swfx and a bare .swf go, while e.aswf, g.swf.txt and swf stay.
    QTest::newRow("extension begins with .swf")
        << QByteArrayList{"a.swf",  "B.SWF", "c.Swf",     "d.swfx", ".swf",
                          "e.aswf", "f.sw",  "g.swf.txt", "swf"}
        << QByteArray(".") << QByteArrayList{"e.aswf", "f.sw", "g.swf.txt", "swf"};
    // A folder stays even when its own name matches, but the files inside it are still judged, so
    // h.swf/i.swf goes.
    QTest::newRow("folder with a matching name stays")
        << QByteArrayList{"h.swf/i.swf", "h.swf/j.txt", "h.swf/empty.SWF/"} << QByteArray(".")
        << QByteArrayList{"h.swf/", "h.swf/empty.SWF/", "h.swf/j.txt"};
    QTest::newRow("hidden files") << QByteArrayList{".k.swf", ".cache/l.SWF", ".cache/m"}
                                  << QByteArray(".") << QByteArrayList{".cache/", ".cache/m"};
    QTest::newRow("several levels down")
        << QByteArrayList{"a/b/c/d/e.swf", "a/b/c/d/f", "a/x.swf2"} << QByteArray(".")
        << QByteArrayList{"a/", "a/b/", "a/b/c/", "a/b/c/d/", "a/b/c/d/f"};
    QTest::newRow("empty folder") << QByteArrayList{} << QByteArray(".") << QByteArrayList{};
    // A start that does not exist, or that names a file, removes nothing.
    QTest::newRow("missing folder")
        << QByteArrayList{"a.swf"} << QByteArray("missing") << QByteArrayList{"a.swf"};
    QTest::newRow("file given instead of a folder")
        << QByteArrayList{"a.swf"} << QByteArray("a.swf") << QByteArrayList{"a.swf"};
    // With "sub/", only the folder below is walked, so b.swf in the root is left.
    QTest::newRow("trailing separator, nothing above the folder")
        << QByteArrayList{"b.swf", "sub/a.swf"} << QByteArray("sub/")
        << QByteArrayList{"b.swf", "sub/"};
}

void TestHousekeeping::walk()
{
    QFETCH(QByteArrayList, entries);
    QFETCH(QByteArray, start);
    QFETCH(QByteArrayList, remaining);
    QCOMPARE(treeAfterCleanup(entries, start), remaining);
}

namespace {
// 20,000 files in 100 folders, every other one matching: a walk that lasts
// many rounds of event processing. Returns what the cleanup leaves, sorted.
QByteArrayList makeLargeTree(const fs::path &root)
{
    QByteArrayList entries;
    QByteArrayList remaining;
    // Odd file numbers get .swf and go, even ones .txt and stay: folder3/file7.swf is removed,
    // folder3/file8.txt kept, leaving 100 folders and 10,000 files.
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
    // Sorted because treeListing sorts, so QCOMPARE sees the same order.
    std::sort(remaining.begin(), remaining.end());
    return remaining;
}
} // namespace

void TestHousekeeping::waitHandlesEventsAndRunsCleanupAskedMeanwhile()
{
    const TempTree tree;
    QVERIFY(tree.dir.isValid());
    const QByteArrayList remaining = makeLargeTree(tree.root);

    TempSwfCleanup cleanup;
    QSignalSpy finished(&cleanup, &TempSwfCleanup::finished);
    cleanup.start(tree.path());
    // Checked so that the second start below lands on a walk in progress.
    QVERIFY(cleanup.isRunning());
    // Made while the first walk may already have passed the top folder: the
    // cleanup asked for now walks after it and finds the file.
    makeTree(tree.root, {"late.swf"});
    cleanup.start(tree.path());
    bool timerFired = false;
    // A zero-delay timer fires only from the event loop, so timerFired shows that waitForFinished
    // kept processing events while it waited.
    QTimer::singleShot(0, [&] { timerFired = true; });
    cleanup.waitForFinished();

    QVERIFY(timerFired);
    QVERIFY(!cleanup.isRunning());
    // Two starts give a single finished signal, and remaining has no late.swf, so the walk asked
    // for second did remove it.
    QCOMPARE(finished.count(), 1);
    QCOMPARE(treeListing(tree.root), remaining);
}

void TestHousekeeping::endFinishesTheCleanupsAskedFor()
{
    const TempTree tree;
    QVERIFY(tree.dir.isValid());
    const QByteArrayList remaining = makeLargeTree(tree.root);
    {
        // Destroyed at the closing brace with no wait; the listing after it shows the destructor
        // completed both the running walk and the later one, late.swf included.
        TempSwfCleanup cleanup;
        cleanup.start(tree.path());
        makeTree(tree.root, {"late.swf"});
        cleanup.start(tree.path());
    }
    QCOMPARE(treeListing(tree.root), remaining);
}

QTEST_GUILESS_MAIN(TestHousekeeping)
#include "tst_housekeeping.moc"
