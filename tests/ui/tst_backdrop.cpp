/*
 * Checks Backdrop::readPicture on a real picture and on paths it must refuse, each with the exact
 * problem text it reports and a null image. A PNG of a few bytes whose header claims 40000 × 40000
 * pixels tests the size limit without writing a large file. appendChunk frames each chunk with its
 * big-endian length and the CRC-32 of its type and data. claimedPng joins the signature, the
 * header, one data chunk and the end chunk.
 */
#include "TestFiles.h"
#include "ui/Backdrop.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {
void appendBigEndian(QByteArray &bytes, quint32 value)
{
    // Most significant byte first, with shifts of 24, 16, 8 and 0: 40000 is written as 00 00 9C
    // 40.
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes += char((value >> shift) & 0xFF);
}

// The CRC-32 that PNG chunks end with.
quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFF;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        // 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is xored in only in that case.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320 & (0u - (crc & 1)));
    }
    return ~crc;
}

void appendChunk(QByteArray &png, const QByteArray &type, const QByteArray &data)
{
    appendBigEndian(png, quint32(data.size()));
    // The CRC covers the type and the data but not the length.
    const QByteArray typed = type + data;
    png += typed;
    appendBigEndian(png, crc32(typed));
}

// A PNG file of a few bytes whose header claims `width` × `height` pixels.
QByteArray claimedPng(quint32 width, quint32 height)
{
    QByteArray header;
    appendBigEndian(header, width);
    appendBigEndian(header, height);
    header += QByteArray("\x08\x06\x00\x00\x00", 5); // 8-bit RGBA
    QByteArray png("\x89PNG\r\n\x1A\n");
    appendChunk(png, "IHDR", header);
    // qCompress puts a four-byte length in front of the zlib stream; mid(4) leaves only the stream
    // that IDAT holds.
    appendChunk(png, "IDAT", qCompress(QByteArray(64, '\0')).mid(4));
    appendChunk(png, "IEND", {});
    return png;
}
} // namespace

class TestBackdrop : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readPicture_data();
    void readPicture();

private:
    QTemporaryDir m_dir;
};

void TestBackdrop::readPicture_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("problem"); // empty: the picture is read
    QTest::newRow("a picture") << "picture"
                               << "";
    QTest::newRow("not a picture") << "text"
                                   << "Unsupported image format";
    QTest::newRow("too large") << "huge"
                               << "too large: 40000 × 40000 pixels take more than %1 MiB";
    QTest::newRow("missing") << "missing"
                             << "No such file or directory";
    QTest::newRow("a folder") << "folder"
                              << "Is a directory";
    // Nobody writes the FIFO: a read that waited for a writer would wait for ever.
    QTest::newRow("a FIFO") << "fifo"
                            << "not a regular file but a FIFO";
    QTest::newRow("a device") << "device"
                              << "not a regular file but a device";
}

void TestBackdrop::readPicture()
{
    QFETCH(QString, kind);
    QFETCH(QString, problem);
    QString path = m_dir.filePath(kind + QStringLiteral(".png"));
    if (kind == QLatin1String("picture")) {
        QImage image(4, 3, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(path));
    } else if (kind == QLatin1String("text")) {
        writeTestFile(path, "not a picture\n");
    } else if (kind == QLatin1String("huge")) {
        writeTestFile(path, claimedPng(40000, 40000));
        // The expected text names Qt's current allocation limit, so the row holds whatever that
        // limit is.
        problem = problem.arg(QImageReader::allocationLimit());
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir(m_dir.path()).mkdir(QFileInfo(path).fileName()));
    } else if (kind == QLatin1String("fifo")) {
        // Created but never opened for writing.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == QLatin1String("device")) {
        // A device that never ends, so it has to be refused by its kind rather than read.
        path = QStringLiteral("/dev/zero");
    }

    const Backdrop::Picture picture = Backdrop::readPicture(path);
    QCOMPARE(picture.problem, problem);
    // An image comes back exactly when no problem is reported.
    QCOMPARE(picture.image.isNull(), !problem.isEmpty());
    if (problem.isEmpty())
        QCOMPARE(picture.image.size(), QSize(4, 3));
}

QTEST_MAIN(TestBackdrop)
#include "tst_backdrop.moc"
