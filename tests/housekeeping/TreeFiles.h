#pragma once

#include "housekeeping/TempSwfCleanup.h"

#include <QByteArrayList>
#include <QTemporaryDir>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

// Entries are written relative to the tree's root: "name/" is a folder,
// "name -> target" a symbolic link, anything else a file. Names are bytes, as
// on the disk.
inline void makeTree(const fs::path &root, const QByteArrayList &entries)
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
inline QByteArrayList treeListing(const fs::path &root)
{
    QByteArrayList listing;
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(root)) {
        QByteArray line =
            QByteArray::fromStdString(entry.path().lexically_relative(root).generic_string());
        if (entry.is_symlink())
            line +=
                " -> " + QByteArray::fromStdString(fs::read_symlink(entry.path()).generic_string());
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
    TempTree() : root(dir.path().toStdU16String()) {}
    ~TempTree()
    {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    QString path() const { return dir.path(); }

    const QTemporaryDir dir;
    const fs::path root;
};

// The cleanup as the window runs it: on its worker thread, waited for.
inline void cleanUp(const QString &folder)
{
    TempSwfCleanup cleanup;
    cleanup.start(folder);
    cleanup.waitForFinished();
}

// The tree that `entries` make, after a cleanup started at `start` (a path
// relative to the tree's root).
inline QByteArrayList treeAfterCleanup(const QByteArrayList &entries, const QByteArray &start)
{
    const TempTree tree;
    if (!tree.dir.isValid())
        qFatal("cannot make a temporary folder");
    makeTree(tree.root, entries);
    cleanUp(tree.dir.filePath(QFile::decodeName(start)));
    return treeListing(tree.root);
}
