/*
 * Tests PrivateProfile, an INI-style profile held as raw bytes. Each test builds a profile from a
 * byte array, reads typed values by section and key, writes values back and compares content()
 * byte for byte with the expected file. Data-driven slots pair a _data function that fills QTest
 * rows with a test that fetches them. The rows cover number and string parsing, names that match
 * without case, where writes put keys while other lines keep their bytes, numbered key lists, and
 * how the file's text encoding is found and then kept or changed by a write. Within a test the
 * order of writes matters, because each write changes the content the next one starts from.
 */
#include "settings/PrivateProfile.h"

#include <QStringEncoder>
#include <QTest>

#include <climits>

class TestPrivateProfile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readInteger_data();
    void readInteger();
    void readBool_data();
    void readBool();
    void readString_data();
    void readString();
    void namesMatchWithoutCase();
    void writesKeepOtherLines_data();
    void writesKeepOtherLines();
    void listKeys();
    void valuesThatGrowAndShrink_data();
    void valuesThatGrowAndShrink();
    void utf16FileStaysUtf16();
    void newAndAsciiFiles_data();
    void newAndAsciiFiles();
    void fileFromAnotherCodePageKeepsItsBytes();
    void otherEncodings_data();
    void otherEncodings();

private:
    // Builds a profile straight from the bytes a file would hold; every test gets its profile this
    // way.
    static PrivateProfile profileOf(const QByteArray &content);
    // The text with its byte-order mark.
    static QByteArray utf16(QStringConverter::Encoding encoding, QStringView text);
};

PrivateProfile TestPrivateProfile::profileOf(const QByteArray &content)
{
    return PrivateProfile(content);
}

// The WriteBom flag puts the byte-order mark before the first encoded character, and the encoding
// picks little- or big-endian order, so the result looks like a file saved with its mark.
QByteArray TestPrivateProfile::utf16(QStringConverter::Encoding encoding, QStringView text)
{
    return QStringEncoder(encoding, QStringConverter::Flag::WriteBom).encode(text);
}

void TestPrivateProfile::readInteger_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("expected");
    // The fallback is passed as the default to readInteger, and no row that parses yields 300, so
    // a row expecting it proves that the value was rejected rather than read.
    const int fallback = 300;
    QTest::newRow("decimal") << QByteArray("512") << 512;
    QTest::newRow("leading zeros") << QByteArray("007") << 7;
    // Hex prefixes "0x", "0X", "$", "x" and "X" all switch to base 16: "0x200" is 2×256 = 512 and
    // "0X1f" is 31.
    QTest::newRow("0x") << QByteArray("0x200") << 512;
    QTest::newRow("0X") << QByteArray("0X1f") << 31;
    QTest::newRow("$") << QByteArray("$FF") << 255;
    QTest::newRow("x") << QByteArray("x10") << 16;
    QTest::newRow("X") << QByteArray("X10") << 16;
    QTest::newRow("plus") << QByteArray("+12") << 12;
    QTest::newRow("minus") << QByteArray("-7") << -7;
    QTest::newRow("minus hex") << QByteArray("-0x10") << -16;
    // One pair of quotes is removed and spaces before the number are skipped, so "  -3" gives -3;
    // a space after the digits or a tab before them is still rejected.
    QTest::newRow("spaces in quotes") << QByteArray("\"  -3\"") << -3;
    // Decimal values must fit in int: 2147483647 is INT_MAX, and one more falls back instead of
    // wrapping.
    QTest::newRow("largest") << QByteArray("2147483647") << INT_MAX;
    QTest::newRow("smallest") << QByteArray("-2147483648") << INT_MIN;
    QTest::newRow("above range") << QByteArray("2147483648") << fallback;
    QTest::newRow("below range") << QByteArray("-2147483649") << fallback;
    QTest::newRow("far above range") << QByteArray("99999999999999999999999") << fallback;
    // Hex is taken as 32 unsigned bits and then as int: all bits set reads -1, the top bit alone
    // reads INT_MIN; leading zeros do not count, but a ninth significant digit falls back.
    QTest::newRow("hex all bits") << QByteArray("0xFFFFFFFF") << -1;
    QTest::newRow("hex top bit") << QByteArray("$80000000") << INT_MIN;
    QTest::newRow("hex zeros before") << QByteArray("0x0000000001") << 1;
    QTest::newRow("hex above 32 bits") << QByteArray("0x100000000") << fallback;
    // The whole value must be one number: trailing letters, inner spaces, two signs, a prefix or
    // sign with no digits, fractions, exponents and full-width digits all fall back.
    QTest::newRow("word") << QByteArray("abc") << fallback;
    QTest::newRow("empty") << QByteArray("") << fallback;
    QTest::newRow("junk after") << QByteArray("12abc") << fallback;
    QTest::newRow("space after in quotes") << QByteArray("'12 '") << fallback;
    QTest::newRow("space inside") << QByteArray("1 2") << fallback;
    QTest::newRow("space after sign") << QByteArray("- 1") << fallback;
    QTest::newRow("two signs") << QByteArray("--1") << fallback;
    QTest::newRow("prefix only") << QByteArray("0x") << fallback;
    QTest::newRow("dollar only") << QByteArray("$") << fallback;
    QTest::newRow("sign only") << QByteArray("-") << fallback;
    QTest::newRow("bad hex digit") << QByteArray("0x1g") << fallback;
    QTest::newRow("hex digit in decimal") << QByteArray("1f") << fallback;
    QTest::newRow("fraction") << QByteArray("1.5") << fallback;
    QTest::newRow("exponent") << QByteArray("1e3") << fallback;
    QTest::newRow("full-width digits") << QByteArray("１２") << fallback;
    QTest::newRow("tab before") << QByteArray("\"\t1\"") << fallback;
}

void TestPrivateProfile::readInteger()
{
    QFETCH(QByteArray, value);
    QFETCH(int, expected);
    // Each value sits under [Window] with CRLF endings, so a row tests nothing but the value's
    // parsing.
    const PrivateProfile profile = profileOf("[Window]\r\nWidth=" + value + "\r\n");
    QCOMPARE(profile.readInteger(QStringLiteral("Window"), QStringLiteral("Width"), 300), expected);
}

void TestPrivateProfile::readBool_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("defaultValue");
    QTest::addColumn<bool>("expected");
    // Any integer other than 0 is true, even 2 and -1; a word is not a number, so "yes" and "true"
    // give whatever default was passed in.
    QTest::newRow("1") << QByteArray("Loop=1") << false << true;
    QTest::newRow("2") << QByteArray("Loop=2") << false << true;
    QTest::newRow("-1") << QByteArray("Loop=-1") << false << true;
    QTest::newRow("0") << QByteArray("Loop=0") << true << false;
    QTest::newRow("yes, default off") << QByteArray("Loop=yes") << false << false;
    QTest::newRow("true, default on") << QByteArray("Loop=true") << true << true;
    QTest::newRow("missing") << QByteArray() << true << true;
}

void TestPrivateProfile::readBool()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, defaultValue);
    QFETCH(bool, expected);
    // The "missing" row's empty content leaves a blank line after the section, so the key is
    // absent and the default comes back.
    const PrivateProfile profile = profileOf("[WBCondition]\r\n" + content + "\r\n");
    QCOMPARE(profile.readBool(QStringLiteral("WBCondition"), QStringLiteral("Loop"), defaultValue),
             expected);
}

void TestPrivateProfile::readString_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << QByteArray("Key=/home/ユーザー/")
                           << QStringLiteral("/home/ユーザー/");
    // Quotes are removed only as one matching pair around the whole value; unmatched, lone or
    // inner quotes stay in the text.
    QTest::newRow("double quotes") << QByteArray("Key=\"a b\"") << QStringLiteral("a b");
    QTest::newRow("single quotes") << QByteArray("Key='x'") << QStringLiteral("x");
    QTest::newRow("empty quotes") << QByteArray("Key=\"\"") << QString();
    QTest::newRow("unmatched quotes") << QByteArray("Key=\"x'") << QStringLiteral("\"x'");
    QTest::newRow("lone quote") << QByteArray("Key=\"") << QStringLiteral("\"");
    QTest::newRow("quote inside") << QByteArray("Key=a\"b\"") << QStringLiteral("a\"b\"");
    // Spaces around the key and the value are trimmed while inner spaces stay; only the first "="
    // splits, so "a=b" is the value.
    QTest::newRow("spaces around") << QByteArray("  Key  =  v w  ") << QStringLiteral("v w");
    QTest::newRow("equals in value") << QByteArray("Key=a=b") << QStringLiteral("a=b");
    // An empty value, quoted or not, reads as an empty string; the default comes back only when
    // the key is absent.
    QTest::newRow("empty value") << QByteArray("Key=") << QString();
    QTest::newRow("missing") << QByteArray("Other=1") << QStringLiteral("default");
    // Longer values are cut to 2047 characters: 3000 bare ones, and 2048 inside quotes, both give
    // 2047.
    QTest::newRow("long") << "Key=" + QByteArray(3000, 'a') << QString(2047, u'a');
    QTest::newRow("long in quotes")
        << "Key=\"" + QByteArray(2048, 'b') + '"' << QString(2047, u'b');
}

void TestPrivateProfile::readString()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, expected);
    const PrivateProfile profile = profileOf("[S]\r\n" + line + "\r\n");
    QCOMPARE(
        profile.readString(QStringLiteral("S"), QStringLiteral("Key"), QStringLiteral("default")),
        expected);
}

void TestPrivateProfile::namesMatchWithoutCase()
{
    // A key before any section, a section named "[ window ]" that differs only in spaces and case,
    // two keys differing only in case, and a second [Window] later on.
    PrivateProfile profile = profileOf("Width=1\n[other]\nWidth=2\n[ window ]\nWIDTH=3\nwidth=4\n"
                                       "[Window]\nWidth=5\nHeight=6\n");
    const QString window = QStringLiteral("Window");
    // The first section and key of a name count; lines before any section do not.
    QCOMPARE(profile.readInteger(window, QStringLiteral("width"), 0), 3);
    // Height exists only in the later [Window], which is never searched, so the default 0 comes
    // back.
    QCOMPARE(profile.readInteger(window, QStringLiteral("Height"), 0), 0);
    // The value is replaced on the "WIDTH" line, keeping its spelling; Height is added after
    // "width=4", the last line of the first matching section; every LF comes back as CRLF.
    profile.writeInteger(QStringLiteral("WINDOW"), QStringLiteral("Width"), 7);
    profile.writeInteger(window, QStringLiteral("Height"), 8);
    QCOMPARE(profile.content(),
             QByteArray("Width=1\r\n[other]\r\nWidth=2\r\n[ window ]\r\nWIDTH=7\r\n"
                        "width=4\r\nHeight=8\r\n[Window]\r\nWidth=5\r\n"
                        "Height=6\r\n"));
    // Beyond ASCII too.
    profile.setContent("[Fenêtre]\r\nLÄNGE=9\r\n");
    // Case folding reaches beyond ASCII: "Ê" matches "ê" and "Ä" matches "ä".
    QCOMPARE(profile.readInteger(QStringLiteral("FENÊTRE"), QStringLiteral("länge"), 0), 9);
}

void TestPrivateProfile::writesKeepOtherLines_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    // In an empty file both sections are made, in the order of the writes, each holding its new
    // keys.
    QTest::newRow("new file") << QByteArray()
                              << QByteArray("[Window]\r\nLeft=-1\r\nNew=v\r\n[C]\r\nK=1\r\n");
    // "left = 5" is rewritten as "left=-1": the key keeps its spelling, the spaces go, and New
    // follows Other as the last line of the section.
    QTest::newRow("replaced in place")
        << QByteArray("[Window]\r\nleft = 5\r\nOther=x\r\n[C]\r\nK=0\r\n")
        << QByteArray("[Window]\r\nleft=-1\r\nOther=x\r\nNew=v\r\n[C]\r\nK=1\r\n");
    // A line whose value text already equals the written text keeps its bytes, spaces included;
    // "\"v\"" differs from "v" as text, so its line is rewritten without quotes.
    QTest::newRow("same values untouched")
        << QByteArray("[Window]\r\n Left = -1 \r\nNew=\"v\"\r\n[C]\r\nK = 1\r\n")
        << QByteArray("[Window]\r\n Left = -1 \r\nNew=v\r\n[C]\r\nK = 1\r\n");
    // Comments, bare lines and blank lines stay; new keys follow the last line of [Window] that
    // holds something, ahead of its blank line, and the missing [C] goes at the end.
    QTest::newRow("comments, blank lines and LF kept")
        << QByteArray("; note\n[Window]\nOther=x\n; end of window\n\n[B]\nbare line\nK=z\n")
        << QByteArray("; note\r\n[Window]\r\nOther=x\r\n; end of window\r\nLeft=-1\r\nNew=v\r\n"
                      "\r\n[B]\r\nbare line\r\nK=z\r\n[C]\r\nK=1\r\n");
    // A last line with no line break gets one when it is rewritten.
    QTest::newRow("no break at the end") << QByteArray("[Window]\r\nLeft=3")
                                         << QByteArray("[Window]\r\nLeft=-1\r\nNew=v\r\n"
                                                       "[C]\r\nK=1\r\n");
}

void TestPrivateProfile::writesKeepOtherLines()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    PrivateProfile profile = profileOf(before);
    profile.writeInteger(QStringLiteral("Window"), QStringLiteral("Left"), -1);
    profile.writeString(QStringLiteral("Window"), QStringLiteral("New"), QStringLiteral("v"));
    profile.writeBool(QStringLiteral("C"), QStringLiteral("K"), true);
    QCOMPARE(profile.content(), after);
}

void TestPrivateProfile::listKeys()
{
    const QString c = QStringLiteral("C");
    // The first line of a key counts, whatever the case of its name; "PrgPath01"
    // is a key of its own; a missing key follows the section's last line that
    // holds something, keys beyond the list stay.
    PrivateProfile profile = profileOf("[C]\r\n prgpath1 = 0\r\nPrgPath01=5\r\nPrgPath0=1\r\n"
                                       "PrgPath1=9\r\nPrgPath7=1\r\n\r\n[D]\r\nPrgPath2=4\r\n");
    // readIntegers reads prefix0 up to prefix(count-1): "PrgPath0" gives 1, the first "prgpath1"
    // line gives 0, and "PrgPath2" is missing in C, so -1; "PrgPath7" lies beyond the count.
    QCOMPARE(profile.readIntegers(c, u"PrgPath", 3, -1), (QList<int>{1, 0, -1}));
    QCOMPARE(profile.readString(c, QStringLiteral("PRGPATH1"), {}), QStringLiteral("0"));
    QCOMPARE(profile.readString(c, QStringLiteral("PrgPath01"), {}), QStringLiteral("5"));
    // containsAny looks for prefix0 up to prefix(n-1): C has "PrgPath0"; D holds only "PrgPath2",
    // which lies beyond n=2; "PrgPath0" with n=1 looks only for "PrgPath00".
    QVERIFY(profile.containsAny(c, u"prgPATH", 2));
    QVERIFY(!profile.containsAny(QStringLiteral("D"), u"PrgPath", 2));
    QVERIFY(!profile.containsAny(c, u"PrgPath0", 1));

    // The value already stored in "PrgPath0" stays; "prgpath1" is rewritten with its own spelling
    // and without spaces; "PrgPath2" goes after "PrgPath7", ahead of the blank line.
    profile.writeNumbered(c, u"PrgPath", {"1", "1", "0"});
    QCOMPARE(profile.content(),
             QByteArray("[C]\r\nprgpath1=1\r\nPrgPath01=5\r\nPrgPath0=1\r\nPrgPath1=9\r\n"
                        "PrgPath7=1\r\nPrgPath2=0\r\n\r\n[D]\r\nPrgPath2=4\r\n"));
    QCOMPARE(profile.readIntegers(c, u"PrgPath", 3, -1), (QList<int>{1, 1, 0}));
    // Beyond ASCII too; "[" and "{" differ as "A" and "a" do, but are no letters.
    profile.setContent("[C]\r\nÄnr1=3\r\nx[0=1\r\nx{1=1\r\n");
    // "äNR0" is absent, so -1 comes first, then "Änr1" gives 3; for "x{" the line "x[0" does not
    // match index 0.
    QCOMPARE(profile.readIntegers(c, u"äNR", 2, -1), (QList<int>{-1, 3}));
    QCOMPARE(profile.readIntegers(c, u"x{", 2, -1), (QList<int>{-1, 1}));
}

void TestPrivateProfile::valuesThatGrowAndShrink_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    // Each row holds the same lines, a comment, a section with a non-ASCII name and two keys, in a
    // different encoding.
    QTest::newRow("UTF-8") << QByteArray("; kept\r\n[設定]\r\nA=0\r\nB=x\r\n") << "設定";
    QTest::newRow("UTF-16") << utf16(QStringConverter::Utf16LE,
                                     u"; kept\r\n[設定]\r\nA=0\r\nB=x\r\n")
                            << "設定";
    // "設定" in Shift-JIS: lines keep their bytes.
    QTest::newRow("Shift-JIS") << QByteArray("; kept\r\n[\x90\xDD\x92\xE8]\r\nA=0\r\nB=x\r\n")
                               << "設定";
}

void TestPrivateProfile::valuesThatGrowAndShrink()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    // Values written over their lines, and longer ones stored anew, many times
    // over: what the file holds is only ever the last of each.
    PrivateProfile profile = profileOf(before);
    // Kept so the end of the test can check that forty rounds of writes never changed the file's
    // encoding.
    const PrivateProfile::Encoding encoding = profile.encoding();
    QStringList values;
    // values[0] is 1 to 7 copies of one digit and B holds 0 to 4 "日", so lines grow and shrink
    // from round to round; round 39 writes "44444" (39%7+1 = 5 copies of '1'+39%9) and four "日".
    for (int round = 0; round < 40; ++round) {
        values = {QString(round % 7 + 1, QLatin1Char('1' + round % 9)), QString::number(round)};
        profile.writeNumbered(section, u"N", values);
        profile.writeString(section, QStringLiteral("B"), QString(round % 5, u'日'));
    }
    QCOMPARE(profile.encoding(), encoding);
    // Parsing the written bytes again and getting identical content shows no stale line is left
    // behind.
    const PrivateProfile written = profileOf(profile.content());
    // A is never written, so it must still read 0 after all the rounds.
    QCOMPARE(written.readInteger(QStringLiteral("設定"), QStringLiteral("A"), -1), 0);
    QCOMPARE(written.readString(QStringLiteral("設定"), QStringLiteral("B"), {}),
             QString(39 % 5, u'日'));
    QCOMPARE(written.readIntegers(QStringLiteral("設定"), u"N", 2, -1),
             (QList<int>{values[0].toInt(), 39}));
    QCOMPARE(profile.content(), written.content());
    // The bytes through the CRLF before the first "[" of a section must still start the content.
    QVERIFY(profile.content().startsWith(before.left(before.indexOf("\r\n[") + 2)));
}

void TestPrivateProfile::utf16FileStaysUtf16()
{
    QStringEncoder utf16(QStringConverter::Utf16LE);
    // The mark is put in by hand, ahead of little-endian text that has none, as a file saved that
    // way holds it.
    const QByteArray before =
        "\xFF\xFE" + QByteArray(utf16.encode(u"[WBCondition]\r\nDataPath=/home/ユーザー\r\n"));
    PrivateProfile profile = profileOf(before);
    // The encoding is taken from the mark, and the value decodes to the same path.
    QCOMPARE(profile.encoding(), PrivateProfile::Encoding::Utf16Le);
    QCOMPARE(profile.readString(QStringLiteral("WBCondition"), QStringLiteral("DataPath"), {}),
             QStringLiteral("/home/ユーザー"));
    // The new line is encoded as UTF-16LE too, and the mark stays at the front.
    profile.writeBool(QStringLiteral("WBCondition"), QStringLiteral("Loop"), false);
    QCOMPARE(profile.content(),
             "\xFF\xFE" + QByteArray(utf16.encode(
                              u"[WBCondition]\r\nDataPath=/home/ユーザー\r\nLoop=0\r\n")));
}

void TestPrivateProfile::fileFromAnotherCodePageKeepsItsBytes()
{
    // "Name=日本" in Shift-JIS: not UTF-8.
    const QByteArray before = "[Other]\r\nName=\x93\xfa\x96\x7b\r\n[Window]\r\nLeft=5\r\n";
    // Another section's bytes are not UTF-8; reading and writing in [Window] must leave them as
    // they are.
    PrivateProfile profile = profileOf(before);
    QCOMPARE(profile.readInteger(QStringLiteral("Window"), QStringLiteral("Left"), 0), 5);
    profile.writeInteger(QStringLiteral("Window"), QStringLiteral("Left"), 7);
    QCOMPARE(profile.content(),
             QByteArray("[Other]\r\nName=\x93\xfa\x96\x7b\r\n[Window]\r\nLeft=7\r\n"));
}

void TestPrivateProfile::otherEncodings_data()
{
    // Columns: the file before, two expected reads, the path to write, the bytes expected after,
    // and the encoding after the write.
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("oldPath");
    QTest::addColumn<QString>("other");
    QTest::addColumn<QString>("newPath");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<PrivateProfile::Encoding>("encoding");

    // Shift-JIS: "データ", "設定", "デモ", "日本", and a character that code page
    // 932 spells two ways (0xED40 and 0xFA5C).
    const QByteArray data("\x83\x66\x81\x5B\x83\x5E");
    // The bytes are used only as the file holds them, and the rows compare them byte for byte.
    const QByteArray settings("\x90\xDD\x92\xE8");
    const QByteArray demo("\x83\x66\x83\x82");
    const QByteArray japan("\x93\xFA\x96\x7B");
    // The shared part ends in "DataPath=C:\\", so each row adds its own path and line break.
    const QByteArray shiftJis =
        "[s]\r\nk=" + data + "\r\nMark=\xED\x40\r\n[" + settings + "]\r\nDataPath=C:\\";
    // The new path fits the code page, so only its line changes and the file keeps its single-byte
    // form.
    QTest::newRow("Shift-JIS") << shiftJis + demo + "\r\n"
                               << QStringLiteral("C:\\デモ") << QStringLiteral("データ")
                               << QStringLiteral("C:\\日本") << shiftJis + japan + "\r\n"
                               << PrivateProfile::Encoding::LegacyCodePage;
    // The new path does not fit the code page, so the whole file, other sections included, is
    // written again as UTF-16LE with its mark.
    QTest::newRow("value Shift-JIS cannot hold")
        << shiftJis + demo + "\r\n"
        << QStringLiteral("C:\\デモ") << QStringLiteral("データ") << QStringLiteral("C:\\데모")
        << utf16(QStringConverter::Utf16LE, u"[s]\r\nk=データ\r\nMark=\u7E8A\r\n[設定]\r\n"
                                            u"DataPath=C:\\데모\r\n")
        << PrivateProfile::Encoding::Utf16Le;

    // Neither UTF-8 nor Shift-JIS: "é" in Latin-1 beside UTF-8 lines.
    const QByteArray unknown = "[s]\r\nk=caf\xE9\r\n[設定]\r\nDataPath=C:\\デモ\r\n";
    // With no known encoding each line keeps its bytes; only the path text of the written line
    // changes, and the stray byte reads as its Latin-1 character.
    const QByteArray unknownAfter = QByteArray(unknown).replace("デモ", "日本");
    QTest::newRow("no known encoding")
        << unknown << QStringLiteral("C:\\デモ") << QStringLiteral("café")
        << QStringLiteral("C:\\日本") << unknownAfter << PrivateProfile::Encoding::Bytes;
    // A UTF-8 mark does not make this file UTF-8, because one line is not; the mark stays in
    // front.
    QTest::newRow("no known encoding, UTF-8 mark")
        << "\xEF\xBB\xBF" + unknown << QStringLiteral("C:\\デモ") << QStringLiteral("café")
        << QStringLiteral("C:\\日本") << "\xEF\xBB\xBF" + unknownAfter
        << PrivateProfile::Encoding::Bytes;
    // The write takes away the one byte that Shift-JIS lacks: the mark keeps
    // "k" reading as it did.
    QTest::newRow("no known encoding until written")
        << QByteArray("[s]\r\nk=\xB8\r\n[設定]\r\nDataPath=C:\\\xFF\r\n")
        << QStringLiteral("C:\\\u00FF") << QStringLiteral("\u00B8") << QStringLiteral("C:\\日本")
        << QByteArray("\xEF\xBB\xBF[s]\r\nk=\xB8\r\n[設定]\r\nDataPath=C:\\日本\r\n")
        << PrivateProfile::Encoding::Bytes;
    // A file cut off inside its last line keeps that line's bytes and gets a final CRLF when it is
    // written.
    QTest::newRow("UTF-8 cut off at the end")
        << QByteArray("[設定]\r\nDataPath=C:\\デモ\r\n[s]\r\nk=caf\xE9")
        << QStringLiteral("C:\\デモ") << QStringLiteral("café") << QStringLiteral("C:\\日本")
        << QByteArray("[設定]\r\nDataPath=C:\\日本\r\n[s]\r\nk=caf\xE9\r\n")
        << PrivateProfile::Encoding::Bytes;

    // A big-endian file with its mark stays big-endian.
    QTest::newRow("UTF-16BE") << utf16(QStringConverter::Utf16BE,
                                       u"[s]\r\nk=データ\r\n[設定]\r\nDataPath=C:\\デモ\r\n")
                              << QStringLiteral("C:\\デモ") << QStringLiteral("データ")
                              << QStringLiteral("C:\\日本")
                              << utf16(QStringConverter::Utf16BE,
                                       u"[s]\r\nk=データ\r\n[設定]\r\nDataPath=C:\\日本\r\n")
                              << PrivateProfile::Encoding::Utf16Be;
}

void TestPrivateProfile::otherEncodings()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, oldPath);
    QFETCH(QString, other);
    QFETCH(QString, newPath);
    QFETCH(QByteArray, after);
    QFETCH(PrivateProfile::Encoding, encoding);
    const QString settings = QStringLiteral("設定");
    const QString dataPath = QStringLiteral("DataPath");
    const QString s = QStringLiteral("s");
    const QString k = QStringLiteral("k");

    PrivateProfile profile = profileOf(before);
    QCOMPARE(profile.readString(settings, dataPath, {}), oldPath);
    QCOMPARE(profile.readString(s, k, {}), other);
    profile.writeString(settings, dataPath, newPath);
    QCOMPARE(profile.content(), after);
    QCOMPARE(profile.encoding(), encoding);

    // Reading the expected bytes again proves the encoding is found the same way and both values
    // come back.
    const PrivateProfile written = profileOf(after);
    QCOMPARE(written.encoding(), encoding);
    QCOMPARE(written.readString(settings, dataPath, {}), newPath);
    QCOMPARE(written.readString(s, k, {}), other);
}

void TestPrivateProfile::newAndAsciiFiles_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("dataPath");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<PrivateProfile::Encoding>("encoding");

    // A path with a space and characters beyond ASCII tests how new text picks its encoding.
    const QString path = QStringLiteral("C:\\デモ 用");
    const QByteArray written = "[WBCondition]\r\nDataPath=";
    const QByteArray ascii = "[Window]\r\nLeft=5\r\n";
#ifdef Q_OS_WIN
    // As Windows' own profile functions write and read them: the system's code
    // page (932 here), else UTF-16 with its mark.
    const QByteArray inCodePage = written + "C:\\\x83\x66\x83\x82 \x97\x70\r\n";
    // An empty "before" is a file that does not exist yet.
    QTest::newRow("new file") << QByteArray() << path << inCodePage
                              << PrivateProfile::Encoding::LegacyCodePage;
    QTest::newRow("ASCII file") << ascii << path << ascii + inCodePage
                                << PrivateProfile::Encoding::LegacyCodePage;
    // A value the code page cannot hold makes a new file UTF-16LE with its mark.
    QTest::newRow("new file, a value the code page lacks")
        << QByteArray() << QStringLiteral("C:\\데모")
        << utf16(QStringConverter::Utf16LE, u"[WBCondition]\r\nDataPath=C:\\데모\r\n")
        << PrivateProfile::Encoding::Utf16Le;
#else
    // On other systems new and ASCII-only files become UTF-8 with no mark.
    QTest::newRow("new file") << QByteArray() << path << written + path.toUtf8() + "\r\n"
                              << PrivateProfile::Encoding::Utf8;
    QTest::newRow("ASCII file") << ascii << path << ascii + written + path.toUtf8() + "\r\n"
                                << PrivateProfile::Encoding::Utf8;
#endif
    // UTF-8 that says so stays UTF-8 everywhere: an editor's mark, which does
    // not hide the first section, or characters beyond ASCII (from Linux).
    QTest::newRow("UTF-8 mark") << QByteArray("\xEF\xBB\xBF[A]\r\nK=1\r\n") << path
                                << "\xEF\xBB\xBF[A]\r\nK=1\r\n" + written + path.toUtf8() + "\r\n"
                                << PrivateProfile::Encoding::Utf8WithMark;
    // DataPath already exists here, so its line is replaced and the file stays UTF-8.
    const QByteArray utf8 = written + "/データ\r\n";
    QTest::newRow("UTF-8 beyond ASCII") << utf8 << path << written + path.toUtf8() + "\r\n"
                                        << PrivateProfile::Encoding::Utf8;
}

void TestPrivateProfile::newAndAsciiFiles()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, dataPath);
    QFETCH(QByteArray, after);
    QFETCH(PrivateProfile::Encoding, encoding);
    const QString section = QStringLiteral("WBCondition");
    const QString key = QStringLiteral("DataPath");
    PrivateProfile profile = profileOf(before);
    // Only the row with a UTF-8 mark holds [A]; every other row must read the default.
    QCOMPARE(profile.readInteger(QStringLiteral("A"), QStringLiteral("K"), 0),
             before.contains("[A]") ? 1 : 0);
    profile.writeString(section, key, dataPath);
    QCOMPARE(profile.content(), after);
    QCOMPARE(profile.encoding(), encoding);
    // Reading the written bytes again must give back the same path.
    QCOMPARE(profileOf(after).readString(section, key, {}), dataPath);
}

QTEST_GUILESS_MAIN(TestPrivateProfile)
#include "tst_privateprofile.moc"
