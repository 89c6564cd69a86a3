/*
 * Tests how decode takes records that stray from GDT's strict form: a 9206 that names another set
 * than the bytes are in, UTF-8, lines ending in LF alone, trailing spaces, an end-of-file byte,
 * and an 8100 that is off. Decoded reports both the set it read with (charset) and the set 9206
 * named (named). WrongLength::Take lets a wrong 8100 through as lengthProblem, while the default
 * refuses it. The last slot damages and cuts two records byte by byte and feeds each copy to
 * decode and declaredLength.
 */
#include "gdt/gdtrecord.h"
#include "support/gdtbytes.h"

#include <QTest>

using namespace gdt;

// The optional is registered too because one column holds "no 9206" as an empty optional.
Q_DECLARE_METATYPE(gdt::Charset)
Q_DECLARE_METATYPE(std::optional<gdt::Charset>)

namespace {

// Empty on success, so a failed decode shows its message in the QCOMPARE output.
QString problemOf(const Result<Decoded> &result)
{
    const Problem *problem = std::get_if<Problem>(&result);
    return problem ? problem->message : QString();
}

} // namespace

// Records as practice systems write them besides GDT's own form: other
// character sets than 9206 names, other line ends, an 8100 counted wrong,
// and bytes damaged anywhere.
class TestGdtRecordLenient : public QObject
{
    Q_OBJECT

private slots:
    void readsWhatPracticeSystemsWrite_data();
    void readsWhatPracticeSystemsWrite();
    void wrongLengthTakenOnlyWithWholeLines_data();
    void wrongLengthTakenOnlyWithWholeLines();
    void survivesAnyDamage();
};

void TestGdtRecordLenient::readsWhatPracticeSystemsWrite_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Charset>("read");
    QTest::addColumn<std::optional<Charset>>("named");
    QTest::addColumn<QString>("family");
    const auto latin1 = std::optional(Charset::Latin1);
    const QByteArray cp437 = gdtRecord("6302", gdtPatient("2"));
    // A minimal record with the given 9206 code, patient number 1001 and the raw family name
    // bytes.
    const auto named = [](const QByteArray &code, const QByteArray &family) {
        return gdtRecord("6302", {{9206, code}, {3000, "1001"}, {3101, family}});
    };
    // The 9206 code says ISO 8859-1, but the bytes include letters only Windows-1252 has, so
    // charset and named differ.
    QTest::newRow("Windows-1252 under ISO 8859-1's code")
        << named("3", "\x8ei\x9e"
                      "ek-\x8aim\x9akov\xe1")
        << Charset::Windows1252 << latin1 << QStringLiteral("Žižek-Šimšková");
    // Without any of Windows-1252's extra letters the reader stays with ISO 8859-1.
    QTest::newRow("ISO 8859-1 with none of Windows' own")
        << named("3", "M\xfcller") << Charset::Latin1 << latin1 << QStringLiteral("Müller");
    QTest::newRow("UTF-8 under ISO 8859-1's code")
        << named("3", QStringLiteral("Šťastná").toUtf8()) << Charset::Utf8 << latin1
        << QStringLiteral("Šťastná");
    QTest::newRow("UTF-8 under 7-bit ASCII's code")
        << named("1", QStringLiteral("Müller-Łukasz").toUtf8()) << Charset::Utf8
        << std::optional(Charset::Ascii) << QStringLiteral("Müller-Łukasz");
    // No 9206 line, so named is empty while the bytes are still read as UTF-8.
    QTest::newRow("UTF-8 without 9206")
        << gdtRecord("6302", {{3000, "1001"}, {3101, QStringLiteral("Müller").toUtf8()}})
        << Charset::Utf8 << std::optional<Charset>() << QStringLiteral("Müller");
    // The trailing spaces are dropped from the content.
    QTest::newRow("trailing spaces")
        << named("3", "M\xfcller   ") << Charset::Latin1 << latin1 << QStringLiteral("Müller");
    QTest::newRow("an end-of-file byte after the last line")
        << cp437 + "\x1a" << Charset::Cp437 << std::optional(Charset::Cp437)
        << QStringLiteral("Müller");
    // gdtLfRecord's last argument chooses whether lengths count two bytes for each line end (true)
    // or one (false); both must be read.
    QTest::newRow("LF alone, lengths and 8100 counting CR LF")
        << gdtLfRecord("6302", gdtPatient("2"), true) << Charset::Cp437
        << std::optional(Charset::Cp437) << QStringLiteral("Müller");
    QTest::newRow("LF alone, lengths and 8100 counting LF")
        << gdtLfRecord("6302", gdtPatient("2"), false) << Charset::Cp437
        << std::optional(Charset::Cp437) << QStringLiteral("Müller");
    // The line lengths still count CR LF, but 8100 is replaced with the real byte count: the
    // record's size minus one for each CR LF turned into LF.
    QTest::newRow("LF alone, lengths counting CR LF, 8100 the bytes")
        << QByteArray(cp437)
               .replace("\r\n", "\n")
               .replace("8100" + QByteArray::number(cp437.size()).rightJustified(5, '0'),
                        "8100" + QByteArray::number(cp437.size() - cp437.count("\r\n"))
                                     .rightJustified(5, '0'))
        << Charset::Cp437 << std::optional(Charset::Cp437) << QStringLiteral("Müller");
    // The empty 3102 line is 3 + 4 + 1 = 8 bytes, one short of the 9 any CR LF line needs, and
    // must still be read.
    QTest::newRow("an empty field counted with its LF alone")
        << gdtLfRecord("6302", {{3000, "1001"}, {3102, ""}, {3101, "M\x81ller"}}, false)
        << Charset::Cp437 << std::optional<Charset>() << QStringLiteral("Müller");
}

void TestGdtRecordLenient::readsWhatPracticeSystemsWrite()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Charset, read);
    QFETCH(std::optional<Charset>, named);
    QFETCH(QString, family);
    const Result<Decoded> result = decode(bytes);
    QCOMPARE(problemOf(result), QString());
    const Decoded &decoded = std::get<Decoded>(result);
    QCOMPARE(decoded.charset, read);
    QCOMPARE(decoded.named, named);
    QCOMPARE(find(decoded.fields, 3101), std::optional(family));
    QCOMPARE(find(decoded.fields, 3000), std::optional(QStringLiteral("1001")));
    QCOMPARE(decoded.fields.front(), (Field{8000, QStringLiteral("6302")}));
    // An empty lengthProblem means the lengths were taken as correct, not let through as wrong.
    QVERIFY(decoded.lengthProblem.isEmpty());
}

void TestGdtRecordLenient::wrongLengthTakenOnlyWithWholeLines_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("lengthProblem");
    QTest::addColumn<QString>("refused");
    const QByteArray good = gdtRecord("6302", {{3000, "1001"}, {3101, "Muster"}});
    // 8100 off by two on the 55-byte record used in the strict tests.
    QTest::newRow("8100 two over")
        << QByteArray(good).replace("810000055", "810000057")
        << QStringLiteral("8100 says the record has 57 bytes, but it has 55") << QString();
    // Counting LF alone, the lines take 12 + 13 + 12 = 37 bytes, and 8100 is lowered to 35.
    QTest::newRow("8100 two under, lines ending in LF alone")
        << gdtLfRecord("6302", {{3000, "1001"}}, false).replace("810000037", "810000035")
        << QStringLiteral("8100 says the record has 35 bytes, but it has 37") << QString();
    // Even Take refuses here, because the extra bytes hold whole lines of another record.
    QTest::newRow("a second record after the first")
        << good + good << QString() << QStringLiteral("a second record (8000) begins in line 5");
    // Four bytes short ends inside the 3101 line, which no length mode can recover.
    QTest::newRow("the last line cut short")
        << good.chopped(4) << QString() << QStringLiteral("the record ends inside line 4");
}

void TestGdtRecordLenient::wrongLengthTakenOnlyWithWholeLines()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, lengthProblem);
    QFETCH(QString, refused);
    // Refused by default, whatever else is wrong.
    QVERIFY(std::holds_alternative<Problem>(decode(bytes)));
    // Take lets a wrong 8100 through only when all lines are whole; the rows with a refusal
    // message show where it still refuses.
    const Result<Decoded> result = decode(bytes, WrongLength::Take);
    QCOMPARE(problemOf(result), refused);
    // An empty refusal means the record was taken, so its reported length problem and content can
    // be checked.
    if (refused.isEmpty()) {
        QCOMPARE(std::get<Decoded>(result).lengthProblem, lengthProblem);
        QCOMPARE(find(std::get<Decoded>(result).fields, 3000),
                 std::optional(QStringLiteral("1001")));
    }
}

void TestGdtRecordLenient::survivesAnyDamage()
{
    // Every byte of a record turned into each of the bytes the reader
    // looks for, and every cut: read or refused, never a read past the end.
    const QByteArray crLf = gdtRecord("6302", gdtPatient("3"));
    const QByteArray lf = gdtLfRecord("6302", gdtPatient("2"), false);
    // One CR LF record and one LF record, so both kinds of line end are damaged.
    for (const QByteArray &whole : {crLf, lf}) {
        for (qsizetype at = 0; at < whole.size(); ++at) {
            // CR, LF, the end-of-file byte, digits at both ends, a byte above 0x7f and NUL.
            for (const char byte : {'\n', '\r', '\x1a', '0', '9', '\xc3', '\x00'}) {
                QByteArray damaged = whole;
                damaged[at] = byte;
                // Both modes, since Take follows other paths when lengths disagree.
                for (const WrongLength mode : {WrongLength::Refuse, WrongLength::Take}) {
                    const Result<Decoded> result = decode(damaged, mode);
                    // A record that is taken has at least its 8000 and 8100 fields.
                    if (const Decoded *decoded = std::get_if<Decoded>(&result))
                        QVERIFY(decoded->fields.size() >= 2);
                }
                (void)gdt::declaredLength(damaged);
            }
            (void)decode(whole.first(at), WrongLength::Take);
            (void)gdt::declaredLength(whole.first(at));
        }
    }
}

// Runs the slots without a GUI application.
QTEST_GUILESS_MAIN(TestGdtRecordLenient)
#include "tst_gdtrecordlenient.moc"
