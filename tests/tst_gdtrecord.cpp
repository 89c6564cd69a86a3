/*
 * Tests the GDT record layer through its free functions: conversion between bytes and text in each
 * character set, `fitted` spelling of text a set cannot hold, `decode` of bytes into fields,
 * `declaredLength` on files still being written, and `encode` of fields back into bytes. Each
 * data-driven slot has a `_data` method that builds named rows, and the test method reads them
 * back with QFETCH. The support header's `gdtLine`, `gdtRecord` and `gdtPatient` build well-formed
 * records. The hand-typed record checks both the reader and the writer against bytes built without
 * those helpers.
 */
#include "gdt/gdtrecord.h"
#include "support/gdtbytes.h"

#include <QTest>

using namespace gdt;

// Registered so that QTest::addColumn and QFETCH can carry these types in data rows; without the
// declarations the data-driven slots do not compile.
Q_DECLARE_METATYPE(gdt::Charset)
Q_DECLARE_METATYPE(gdt::Problem::Kind)
Q_DECLARE_METATYPE(gdt::Fields)

namespace {

// Counted by hand, not by any code of ours: 13 + 14 + 10 + 13 + 15 bytes.
const QByteArray handTyped = "01380006302\r\n"
                             "014810000065\r\n"
                             "0109206"
                             "2\r\n"
                             "0133000"
                             "1001\r\n"
                             "0153101M\x81"
                             "ller\r\n";

// A record of 100 lines of the longest content and one line with `last`
// characters, 8000 and 8100 before them.
Fields longRecord(int last)
{
    // Each full line takes 3 + 4 + 990 + 2 = 999 bytes and the last one takes last + 9. With the
    // 13-byte 8000 line and the 14-byte 8100 line, the record has 27 + 99900 + last + 9 bytes. So
    // last = 63 gives exactly 99999, and 64 gives 100000.
    Fields fields(100, {6220, QString(contentMax, u'y')});
    fields.push_back({6220, QString(last, u'z')});
    return fields;
}

// Empty when the result holds a Decoded, otherwise the problem's message. Comparing it with
// QString() makes a failing test print why decoding failed instead of stopping at a bad std::get.
QString problemOf(const Result<Decoded> &result)
{
    const Problem *problem = std::get_if<Problem>(&result);
    return problem ? problem->message : QString();
}

} // namespace

// The record format: the three character sets, lines whose lengths are
// exact, and 8100.
class TestGdtRecord : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs each slot ending in `_data` to fill the rows for the slot of the same name
    // without the suffix, and then runs that slot once per row.
    void codePage437HasEveryByte();
    void charsets_data();
    void charsets();
    void fitting_data();
    void fitting();
    void readsAHandTypedRecord();
    void readsInTheNamedCharset_data();
    void readsInTheNamedCharset();
    void refusesWhatIsNoRecord_data();
    void refusesWhatIsNoRecord();
    void refusesAFileOverTheLimitUnparsed();
    void aGrowingFileIsNeverRefused();
    void declaredLength_data();
    void declaredLength();
    void writesExactLengths_data();
    void writesExactLengths();
    void refusesWhatItCannotWrite_data();
    void refusesWhatItCannotWrite();
};

void TestGdtRecord::codePage437HasEveryByte()
{
    // Each byte a character of its own: a table with a character twice or
    // out of place writes some back as another byte.
    QByteArray all;
    // All 256 byte values in order, so position i of the decoded text belongs to byte i.
    for (int byte = 0; byte < 256; ++byte)
        all += char(byte);
    // -1 means no byte of the input lacks a character in the set.
    QCOMPARE(firstForeignByte(all, Charset::Cp437), qsizetype(-1));
    const QString text = toText(all, Charset::Cp437);
    // One UTF-16 unit per byte: no byte may decode to nothing or to a surrogate pair.
    QCOMPARE(text.size(), 256);
    QVERIFY(holds(text, Charset::Cp437));
    // The round trip back to the same 256 bytes fails if two bytes share a character.
    QCOMPARE(toBytes(text, Charset::Cp437), all);
    QCOMPARE(text.mid(0x80, 3), QStringLiteral("Çüé"));
    QCOMPARE(text.right(3), QStringLiteral("²■\u00a0"));
}

void TestGdtRecord::charsets_data()
{
    QTest::addColumn<Charset>("charset");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    // The same seven letters are checked from two different byte encodings, so each set's table is
    // tested against one expected text.
    const QString umlauts = QStringLiteral("äöüÄÖÜß");
    QTest::newRow("umlauts in code page 437")
        << Charset::Cp437 << QByteArray("\x84\x94\x81\x8e\x99\x9a\xe1") << umlauts;
    QTest::newRow("umlauts in ISO 8859-1")
        << Charset::Latin1 << QByteArray("\xe4\xf6\xfc\xc4\xd6\xdc\xdf") << umlauts;
    QTest::newRow("Greek and degrees in code page 437")
        << Charset::Cp437 << QByteArray("\xea\xf8\xf1") << QStringLiteral("Ω°±");
    QTest::newRow("accents in ISO 8859-1")
        << Charset::Latin1 << QByteArray("\xe9\xe7\xf1\xa0") << QStringLiteral("éçñ\u00a0");
    // These bytes fall where ISO 8859-1 has only control codes, so only Windows-1252 gives them
    // letters.
    QTest::newRow("Windows-1252's letters where ISO 8859-1 has none")
        << Charset::Windows1252 << QByteArray("\x8a\x9a\x8e\x9e\x8c\x9c\x9f\x80\xe9")
        << QStringLiteral("ŠšŽžŒœŸ€é");
    QTest::newRow("UTF-8 of two to four bytes")
        << Charset::Utf8 << QStringLiteral("Šťastná Łukasz 😀").toUtf8()
        << QStringLiteral("Šťastná Łukasz 😀");
    QTest::newRow("plain ASCII") << Charset::Ascii << QByteArray("Muster-Erika 1961/05")
                                 << QStringLiteral("Muster-Erika 1961/05");
}

// Each row passes four checks: no foreign byte, bytes to text, the text fits the set, and the text
// back to the same bytes.
void TestGdtRecord::charsets()
{
    QFETCH(Charset, charset);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(firstForeignByte(bytes, charset), qsizetype(-1));
    QCOMPARE(toText(bytes, charset), text);
    QVERIFY(holds(text, charset));
    QCOMPARE(toBytes(text, charset), bytes);
}

void TestGdtRecord::fitting_data()
{
    QTest::addColumn<Charset>("charset");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("fitted");
    // Spelling out grows the text: 19 characters become 23 in ASCII, and the byte count check
    // below still holds because each fitted character is one byte.
    QTest::newRow("umlauts spelt out in 7-bit ASCII")
        << Charset::Ascii << QStringLiteral("Müller, Jürgen; Äöß")
        << QStringLiteral("Mueller, "
                          "Juergen; "
                          "Aeoess");
    QTest::newRow("degrees and plus-minus in 7-bit ASCII")
        << Charset::Ascii << QStringLiteral("7,76° ± 0,85°")
        << QStringLiteral("7,76 Grad +/- 0,85 Grad");
    QTest::newRow("ohm where ISO 8859-1 has no omega")
        << Charset::Latin1 << QStringLiteral("500 Ω – 60 Ω") << QStringLiteral("500 Ohm - 60 Ohm");
    QTest::newRow("omega kept in code page 437")
        << Charset::Cp437 << QStringLiteral("500 Ω") << QStringLiteral("500 Ω");
    QTest::newRow("typographic quotes")
        << Charset::Cp437 << QStringLiteral("„a“ ‚b‘") << QStringLiteral("\"a\" 'b'");
    // Where no spelling is known, each character is replaced with one '?', including the emoji,
    // which is two UTF-16 units.
    QTest::newRow("no spelling: a question mark")
        << Charset::Latin1 << QStringLiteral("5 € 😀") << QStringLiteral("5 ? ?");
    QTest::newRow("code page 437 lacks the acute accent of ISO 8859-1")
        << Charset::Cp437 << QStringLiteral("Ý") << QStringLiteral("?");
}

void TestGdtRecord::fitting()
{
    QFETCH(Charset, charset);
    QFETCH(QString, text);
    QFETCH(QString, fitted);
    // A text that already fits its set must come back unchanged; a text that does not fit may
    // differ.
    QVERIFY(!holds(text, charset) || text == fitted);
    QCOMPARE(gdt::fitted(text, charset), fitted);
    QVERIFY(holds(fitted, charset));
    // toBytes fits the text by itself: raw text and pre-fitted text give the same bytes.
    QCOMPARE(toBytes(text, charset), toBytes(fitted, charset));
    // In these rows every fitted character becomes exactly one byte.
    QCOMPARE(toBytes(text, charset).size(), fitted.size());
}

void TestGdtRecord::readsAHandTypedRecord()
{
    // Default mode: a wrong 8100 would be refused.
    const Result<Decoded> result = decode(handTyped);
    QCOMPARE(problemOf(result), QString());
    const Decoded &decoded = std::get<Decoded>(result);
    QCOMPARE(decoded.charset, Charset::Cp437);
    // 8100's "00065" is the sum counted for handTyped: 13 + 14 + 10 + 13 + 15 = 65.
    const Fields expected{{8000, QStringLiteral("6302")},
                          {8100, QStringLiteral("00065")},
                          {9206, QStringLiteral("2")},
                          {3000, QStringLiteral("1001")},
                          {3101, QStringLiteral("Müller")}};
    QCOMPARE(decoded.fields, expected);
    QCOMPARE(find(decoded.fields, 3101), std::optional(QStringLiteral("Müller")));
    // A field absent from the record gives an empty optional, not an empty string.
    QCOMPARE(find(decoded.fields, 3102), std::optional<QString>());

    // The writer gives the same bytes for the same fields.
    const Result<QByteArray> written = encode(
        QStringLiteral("6302"), Fields(expected.begin() + 2, expected.end()), Charset::Cp437);
    // encode got only the fields from 9206 on. It writes the 8000 line from its first argument and
    // counts 8100 itself, so the bytes match only if its count also comes to 65.
    QCOMPARE(std::get<QByteArray>(written), handTyped);
}

void TestGdtRecord::readsInTheNamedCharset_data()
{
    QTest::addColumn<QByteArray>("charset");
    QTest::addColumn<Charset>("read");
    QTest::newRow("code page 437 named") << QByteArray("2") << Charset::Cp437;
    QTest::newRow("ISO 8859-1 named") << QByteArray("3") << Charset::Latin1;
    // An empty code leaves 9206 out of the patient lines, and the reader falls back to code page
    // 437.
    QTest::newRow("no 9206: code page 437") << QByteArray() << Charset::Cp437;
}

void TestGdtRecord::readsInTheNamedCharset()
{
    QFETCH(QByteArray, charset);
    QFETCH(Charset, read);
    // The names must read the same under each code, so gdtPatient has to write their bytes in the
    // set the code names.
    const Result<Decoded> result = decode(gdtRecord("6302", gdtPatient(charset)));
    QCOMPARE(problemOf(result), QString());
    const Decoded &decoded = std::get<Decoded>(result);
    QCOMPARE(decoded.charset, read);
    QCOMPARE(find(decoded.fields, 3101), std::optional(QStringLiteral("Müller")));
    QCOMPARE(find(decoded.fields, 3102), std::optional(QStringLiteral("Jürgen")));
}

void TestGdtRecord::refusesWhatIsNoRecord_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Problem::Kind>("kind");
    QTest::addColumn<QString>("message");

    // 13 + 14 + 13 ("1001") + 15 ("Muster") = 55 bytes, which is the 8100 the rows below alter.
    const QByteArray good = gdtRecord("6302", {{3000, "1001"}, {3101, "Muster"}});
    // Copies `good` first, because QByteArray::replace changes the array in place and each row
    // must start from the untouched record.
    const auto replaced = [&good](const QByteArray &from, const QByteArray &to) {
        return QByteArray(good).replace(from, to);
    };
    QTest::newRow("empty") << QByteArray() << Problem::Malformed
                           << QStringLiteral("there are no bytes");
    QTest::newRow("a length shorter than the line")
        << replaced("0153101Muster", "0143101Muster") << Problem::Malformed
        << QStringLiteral("line 4 (field 3101) says it has 14 bytes, but it has 15");
    // The reader reaches the end of what it has (the CR LF after 13 bytes) before the 15 the
    // length asks for.
    QTest::newRow("a length longer than the line")
        << replaced("0133000", "0153000") << Problem::Malformed
        << QStringLiteral("line 3 (field 3000) says it has 15 bytes, but it ends after 13");
    QTest::newRow("a length that is no number")
        << replaced("0133000", "0x33000") << Problem::Malformed
        << QStringLiteral("line 3 does not start with its length in three digits");
    QTest::newRow("a field id that is no number")
        << replaced("3101Muster", "31x1Muster") << Problem::Malformed
        << QStringLiteral("line 4 has no four-digit field id after its length");
    // 3 length digits + 4 id digits + CR LF = 9 bytes, the shortest possible line.
    QTest::newRow("a line too short to be one")
        << replaced("0133000", "0083000") << Problem::Malformed
        << QStringLiteral("line 3 says it has 8 bytes; a line has at least 9");
    // "0163101Muster\n" is 14 bytes, so a length of 16 overshoots it by the CR the line lacks.
    QTest::newRow("LF alone, a length two past it")
        << replaced("0153101Muster\r\n", "0163101Muster\n") << Problem::Malformed
        << QStringLiteral("line 4 (field 3101) says it has 16 bytes, but it ends after 14");
    // Without its LF, the 13-byte 3000 line runs on to the next CR LF, the end of the 15-byte 3101
    // line: 13 + 15 = 28.
    QTest::newRow("a CR without LF")
        << replaced("1001\r\n", "1001\r\r") << Problem::Malformed
        << QStringLiteral("line 3 (field 3000) says it has 13 bytes, but it has 28");
    // Chopping the LF and appending "\r" keeps the length right but ends the line in CR CR.
    QTest::newRow("a last line cut short")
        << gdtRecord("6302", {{3000, "1001"}}).chopped(1) + "\r" << Problem::Malformed
        << QStringLiteral("line 3 (field 3000) does not end in CR LF where its length says");
    QTest::newRow("8000 not first")
        << gdtLine(8100, "00027") + gdtLine(8000, "6302") << Problem::Malformed
        << QStringLiteral("line 1 is field 8100, not 8000");
    QTest::newRow("no 8100") << gdtLine(8000, "6302") + gdtLine(3000, "1001") << Problem::Malformed
                             << QStringLiteral("line 2 is field 3000, not 8100");
    QTest::newRow("only 8000") << gdtLine(8000, "6302") << Problem::Malformed
                               << QStringLiteral("the record ends before its 8100");
    QTest::newRow("8100 no number")
        << gdtLine(8000, "6302") + gdtLine(8100, "0002x") << Problem::Malformed
        << QStringLiteral("8100 holds \"0002x\", not the record's length in digits");
    QTest::newRow("8100 larger than the record")
        << replaced("810000055", "810000056") << Problem::Malformed
        << QStringLiteral("8100 says the record has 56 bytes, but it has 55");
    // Two copies make 110 bytes against an 8100 of 55; strict reading refuses rather than split
    // them.
    QTest::newRow("8100 smaller than the record: a second record after it")
        << good + good << Problem::Malformed
        << QStringLiteral("8100 says the record has 55 bytes, but it has 110");
    // These are refused as Problem::Charset, not Malformed, so callers can tell a bad set from bad
    // structure.
    QTest::newRow("a character set GDT does not know")
        << gdtRecord("6302", {{9206, "4"}, {3000, "1001"}}) << Problem::Charset
        << QStringLiteral("9206 names the character set \"4\"; GDT knows 1 (7-bit ASCII), 2 (code "
                          "page 437) and 3 (ISO 8859-1)");
    QTest::newRow("an umlaut in a 7-bit record")
        << gdtRecord("6302", {{9206, "1"}, {3000, "1001"}, {3101, "M\x81ller"}}) << Problem::Charset
        << QStringLiteral("line 5 (field 3101) holds the byte 0x81, which is no character of "
                          "7-bit ASCII: the record may be written in another character set than "
                          "its 9206 says");
    // Only the code changes, from 2 to 3, while the bytes stay code page 437. The message shows
    // that Windows-1252 is tried as well before the record is refused.
    QTest::newRow("code page 437 sent as ISO 8859-1")
        << gdtRecord("6302", gdtPatient("2"))
               .replace("0109206"
                        "2",
                        "0109206"
                        "3")
        << Problem::Charset
        << QStringLiteral("line 8 (field 3101) holds the byte 0x81, which is no character of "
                          "ISO 8859-1 or Windows-1252: the record may be written in another "
                          "character set than its 9206 says");
    QTest::newRow("a byte Windows-1252 leaves undefined")
        << gdtRecord("6302", {{9206, "3"}, {3000, "1001"}, {3101, "M\x9dller"}}) << Problem::Charset
        << QStringLiteral("line 5 (field 3101) holds the byte 0x9d, which is no character of "
                          "ISO 8859-1 or Windows-1252: the record may be written in another "
                          "character set than its 9206 says");
    // One end-of-file byte after the last line is accepted in lenient reading, but a second one is
    // taken as the start of a fifth line.
    QTest::newRow("two end-of-file bytes")
        << good + "\x1a\x1a" << Problem::Malformed
        << QStringLiteral("line 5 does not start with its length in three digits");
}

void TestGdtRecord::refusesWhatIsNoRecord()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Problem::Kind, kind);
    QFETCH(QString, message);
    const Result<Decoded> result = decode(bytes);
    // Checked first so that a wrongly accepted record fails here instead of throwing from
    // std::get.
    QVERIFY(std::holds_alternative<Problem>(result));
    QCOMPARE(std::get<Problem>(result).message, message);
    QCOMPARE(std::get<Problem>(result).kind, kind);
}

void TestGdtRecord::refusesAFileOverTheLimitUnparsed()
{
    // Well-formed lines all the way: only the size can refuse it.
    QByteArray big = gdtLine(8000, "6302") + gdtLine(8100, "99999");
    // 8100 claims 99999 whatever the size, and every line stays well formed. The loop stops only
    // once the file is strictly larger than sizeLimit. The result must be TooLarge and not
    // Malformed, which shows the size is checked before any line is read.
    while (big.size() <= sizeLimit)
        big += gdtLine(6220, QByteArray(contentMax, 'x'));
    const Result<Decoded> result = decode(big);
    QVERIFY(std::holds_alternative<Problem>(result));
    QCOMPARE(std::get<Problem>(result).kind, Problem::TooLarge);
}

void TestGdtRecord::aGrowingFileIsNeverRefused()
{
    // A practice system writing a request may be caught at any byte.
    const QByteArray whole = gdtRecord("6302", gdtPatient());
    // The 13-byte 8000 line "01380006302\r\n" plus the 14-byte 8100 line. Only once both are whole
    // can the length be known.
    const qsizetype headEnd = 13 + 14;
    for (qsizetype size = 0; size < whole.size(); ++size) {
        // Every prefix, from empty up to one byte short of the whole file.
        const Result<std::optional<qint64>> declared = gdt::declaredLength(whole.first(size));
        QVERIFY2(!std::holds_alternative<Problem>(declared), qPrintable(QString::number(size)));
        const std::optional<qint64> length = std::get<std::optional<qint64>>(declared);
        // Shorter prefixes give no value and no problem; from 27 bytes on, the value is the full
        // record length.
        QCOMPARE(length.has_value(), size >= headEnd);
        if (length)
            QCOMPARE(*length, whole.size());
    }
}

void TestGdtRecord::declaredLength_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("problem");
    QTest::newRow("text that is no record")
        << QByteArray("Hello")
        << QStringLiteral("line 1 does not start with its length in three "
                          "digits");
    // Already refused on the ten bytes present: a file whose first id is not 8000 will not become
    // a record by growing.
    QTest::newRow("another first field")
        << QByteArray("0133000100") << QStringLiteral("line 1 is field 3000, not 8000");
    // The first line ends in CR LF after 13 bytes despite claiming 15, so the partial second line
    // does not matter.
    QTest::newRow("a first line whose length lies")
        << QByteArray("01580006302\r\n01481")
        << QStringLiteral("line 1 (field 8000) says it has 15 "
                          "bytes, but it ends after 13");
    // A byte order mark is not skipped, so the file does not start with three digits.
    QTest::newRow("a UTF-8 byte order mark")
        << QByteArray("\xef\xbb\xbf"
                      "01380006302\r\n")
        << QStringLiteral("line 1 does not start with its length in three digits");
}

void TestGdtRecord::declaredLength()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, problem);
    const Result<std::optional<qint64>> declared = gdt::declaredLength(bytes);
    QVERIFY(std::holds_alternative<Problem>(declared));
    QCOMPARE(std::get<Problem>(declared).message, problem);
}

void TestGdtRecord::writesExactLengths_data()
{
    QTest::addColumn<Charset>("charset");
    QTest::addColumn<Fields>("fields");
    QTest::newRow("a patient in code page 437") << Charset::Cp437
                                                << Fields{{9206, QStringLiteral("2")},
                                                          {3000, QStringLiteral("1001")},
                                                          {3101, QStringLiteral("Müller")},
                                                          {3102, QStringLiteral("Jürgen")}};
    QTest::newRow("a patient in ISO 8859-1") << Charset::Latin1
                                             << Fields{{9206, QStringLiteral("3")},
                                                       {3000, QStringLiteral("1001")},
                                                       {3101, QStringLiteral("Müller")}};
    // An empty field makes a 9-byte line, the shortest there is, beside a full 999-byte one.
    QTest::newRow("the longest line and an empty one")
        << Charset::Cp437
        << Fields{{6220, QString(contentMax, u'x')}, {6220, QString()}, {1, QStringLiteral("a")}};
    // 63 content bytes in the last line; see the arithmetic in longRecord.
    QTest::newRow("a record of 99999 bytes")
        << Charset::Cp437 << longRecord(99999 - 13 - 14 - 100 * 999 - 9);
}

void TestGdtRecord::writesExactLengths()
{
    QFETCH(Charset, charset);
    QFETCH(Fields, fields);
    const Result<QByteArray> written = encode(QStringLiteral("6310"), fields, charset);
    QVERIFY(std::holds_alternative<QByteArray>(written));
    const QByteArray bytes = std::get<QByteArray>(written);

    // gdtSplit is the support header's own reader, so the writer's line lengths are checked by
    // other code than decode.
    const std::optional<GdtLines> lines = gdtSplit(bytes);
    QVERIFY(lines);
    QCOMPARE(lines->at(0), (std::pair<int, QByteArray>(8000, "6310")));
    // Two more lines than given: the 8000 and 8100 the writer adds.
    QCOMPARE(lines->size(), fields.size() + 2);

    const Result<Decoded> read = decode(bytes);
    QCOMPARE(problemOf(read), QString());
    Fields back = std::get<Decoded>(read).fields;
    QCOMPARE(back.front(), (Field{8000, QStringLiteral("6310")}));
    // Drop 8000 and 8100 so the rest can be compared with the input fields in order.
    back.erase(back.begin(), back.begin() + 2);
    QCOMPARE(back, fields);
}

void TestGdtRecord::refusesWhatItCannotWrite_data()
{
    QTest::addColumn<Charset>("charset");
    QTest::addColumn<Fields>("fields");
    QTest::addColumn<QString>("message");
    // contentMax + 1 = 991 bytes of content, one over the limit.
    QTest::newRow("a line of 1000 bytes")
        << Charset::Cp437 << Fields{{6220, QString(contentMax + 1, u'x')}}
        << QStringLiteral("field 6220 has 991 bytes; a line holds at most 990");
    // "ü" is one character but two bytes in 7-bit ASCII.
    QTest::newRow("a line that spelling makes too long")
        << Charset::Ascii << Fields{{6220, QString(contentMax - 1, u'x') + u'ü'}}
        << QStringLiteral("field 6220 has 991 bytes; a line holds at most 990");
    // CR LF inside content would end the line early, so it is refused instead of written.
    QTest::newRow("a line break") << Charset::Cp437 << Fields{{6220, QStringLiteral("one\r\ntwo")}}
                                  << QStringLiteral("field 6220 holds a line break");
    QTest::newRow("a field id of five digits")
        << Charset::Cp437 << Fields{{10000, QStringLiteral("x")}}
        << QStringLiteral("10000 is no field id: a field id has four digits");
    // 8100 is computed by the writer, so a caller's own 8100 is refused.
    QTest::newRow("8100 among the fields")
        << Charset::Cp437 << Fields{{8100, QStringLiteral("00001")}}
        << QStringLiteral("field 8100 is the writer's own");
    // 9206 must name the set the bytes are written in.
    QTest::newRow("9206 naming another set")
        << Charset::Latin1 << Fields{{9206, QStringLiteral("2")}}
        << QStringLiteral("9206 says \"2\", but the record is written in ISO 8859-1");
    // 64 content bytes in the last line give 100000 bytes, one more than 8100's five digits can
    // hold.
    QTest::newRow("a record of 100000 bytes")
        << Charset::Cp437 << longRecord(99999 - 13 - 14 - 100 * 999 - 8)
        << QStringLiteral("the record would have 100000 bytes; 8100 counts 99999 at most");
}

void TestGdtRecord::refusesWhatItCannotWrite()
{
    QFETCH(Charset, charset);
    QFETCH(Fields, fields);
    QFETCH(QString, message);
    const Result<QByteArray> written = encode(QStringLiteral("6310"), fields, charset);
    QVERIFY(std::holds_alternative<Problem>(written));
    // Every refusal here has the kind Unwritable; only the messages differ.
    QCOMPARE(std::get<Problem>(written).kind, Problem::Unwritable);
    QCOMPARE(std::get<Problem>(written).message, message);
}

// Builds a main without a GUI application, so the test runs on machines without a display.
QTEST_GUILESS_MAIN(TestGdtRecord)
#include "tst_gdtrecord.moc"
