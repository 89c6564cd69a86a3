#include "gdt/gdtanswer.h"
#include "gdt/gdtfindings.h"
#include "support/gdtbytes.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <algorithm>
#include <map>

using namespace gdt;

Q_DECLARE_METATYPE(gdt::Charset)
Q_DECLARE_METATYPE(analysis::Analysis)

namespace {

const QDateTime noon(QDate(2026, 12, 10), QTime(12, 0, 0));

// Whole body, hand to foot, as the evaluation gives it.
Measurement wholeBody()
{
    const double numbers[] = {500.0, 60.0, 432.1, -1.2, 6.8};
    Measurement m;
    for (int value = 0; value < Measurement::valueCount; ++value)
        m.numbers[value] = numbers[value];
    return m;
}

// Jürgen Müller's request, in the set charset names.
Request request(const QByteArray &charset)
{
    GdtLines lines = gdtPatient(charset);
    if (charset == "1") {
        for (auto &[id, content] : lines) {
            if (id == 3101 || id == 3102)
                content.replace("\x81", "ue");
        }
    }
    const Decoded decoded = std::get<Decoded>(decode(gdtRecord("6302", lines)));
    return std::get<Request>(readRequest(decoded, QStringLiteral("VELU"), noon.date()));
}

// A measurement of Jürgen with its analysis for what the subject gives.
::Record measured(const analysis::Subject &subject, const Measurement &measurement = wholeBody())
{
    ::Record record{noon, 3, measurement, QString(), std::nullopt};
    record.analysis = analysis::analyse(
        subject, measurement, *analysis::builtInReference(analysis::defaultReferenceName()));
    return record;
}

const analysis::Subject jurgen{analysis::Sex::Male, 65, 180.0, 82.5};

const QString reportPath = QStringLiteral("/srv/gdt/velumet-1001-20261210-120000.pdf");

// The answer's fields by our own reader, after the line lengths and 8100
// were checked byte by byte.
Fields readBack(const QByteArray &bytes, Charset charset)
{
    if (!gdtSplit(bytes))
        return {};
    const Result<Decoded> decoded = decode(bytes);
    if (!std::holds_alternative<Decoded>(decoded) || std::get<Decoded>(decoded).charset != charset)
        return {};
    return std::get<Decoded>(decoded).fields;
}

QStringList all(const Fields &fields, int id)
{
    QStringList texts;
    for (const Field &field : fields) {
        if (field.id == id)
            texts << field.text;
    }
    return texts;
}

// The tests in the answer: each ident with the lines that follow it up to
// the next ident.
std::map<QString, Fields> testsIn(const Fields &fields)
{
    std::map<QString, Fields> tests;
    QString ident;
    for (const Field &field : fields) {
        if (field.id == 8410)
            ident = field.text;
        else if (field.id >= 8411 && field.id <= 8421 && !ident.isEmpty())
            tests[ident].push_back(field);
        else
            ident.clear();
    }
    return tests;
}

} // namespace

// The answer a practice system files: read back by our own reader, with the
// patient as asked, every value the record has, the findings and the
// report.
class TestGdtAnswer : public QObject
{
    Q_OBJECT

private slots:
    void readsBackWhole_data();
    void readsBackWhole();
    void everyValueWithItsUnit();
    void missingValuesGiveNoTest();
    void notesSplitIntoLines_data();
    void notesSplitIntoLines();
    void refusals_data();
    void refusals();
    void findingsInGerman_data();
    void findingsInGerman();
    void splitLines_data();
    void splitLines();
    void reportFileNames_data();
    void reportFileNames();
};

void TestGdtAnswer::readsBackWhole_data()
{
    QTest::addColumn<QByteArray>("requestCharset");
    QTest::addColumn<Charset>("charset");
    QTest::addColumn<QString>("familyName");
    QTest::newRow("code page 437") << QByteArray("2") << Charset::Cp437 << QStringLiteral("Müller");
    QTest::newRow("ISO 8859-1") << QByteArray("3") << Charset::Latin1 << QStringLiteral("Müller");
    QTest::newRow("7-bit ASCII") << QByteArray("1") << Charset::Ascii << QStringLiteral("Mueller");
    QTest::newRow("a request without 9206")
        << QByteArray() << Charset::Cp437 << QStringLiteral("Müller");
}

void TestGdtAnswer::readsBackWhole()
{
    QFETCH(QByteArray, requestCharset);
    QFETCH(Charset, charset);
    QFETCH(QString, familyName);
    const Result<QByteArray> bytes =
        answer(request(requestCharset), measured(jurgen), reportPath, QStringLiteral("VELU"));
    QVERIFY(std::holds_alternative<QByteArray>(bytes));
    const Fields fields = readBack(std::get<QByteArray>(bytes), charset);
    QVERIFY(fields.size() > 20);

    // The head and the patient as the request gave them, in GDT's order.
    const Fields head{
        {8000, QStringLiteral("6310")},
        {8100,
         QStringLiteral("%1").arg(std::get<QByteArray>(bytes).size(), 5, 10, QLatin1Char('0'))},
        {8315, QStringLiteral("EDV1")},
        {8316, QStringLiteral("VELU")},
        {9206, charsetCode(charset)},
        {9218, QStringLiteral("02.10")},
        {3000, QStringLiteral("1001")},
        {3101, familyName},
        {3102, familyName == u"Mueller" ? QStringLiteral("Juergen") : QStringLiteral("Jürgen")},
        {3103, QStringLiteral("20051961")},
        {3110, QStringLiteral("1")},
        {6200, QStringLiteral("10122026")},
        {6201, QStringLiteral("120000")},
        {8402, QStringLiteral("BIA01")}};
    QCOMPARE(Fields(fields.begin(), fields.begin() + qsizetype(head.size())), head);

    // The report last.
    const Fields report{{6302, QStringLiteral("velumet-1001-20261210-120000")},
                        {6303, QStringLiteral("PDF")},
                        {6304, QStringLiteral("Bioimpedanzmessung, Bericht")},
                        {6305, reportPath}};
    QCOMPARE(Fields(fields.end() - qsizetype(report.size()), fields.end()), report);

    QCOMPARE(testsIn(fields).size(), std::size_t(14));
    const QStringList findings = all(fields, 6220);
    QVERIFY(!findings.isEmpty());
    for (const QString &line : findings)
        QVERIFY2(line.size() <= findingsLineMax, qPrintable(line));
    QVERIFY(findings.first().startsWith(QStringLiteral("BIVA: ")));
}

void TestGdtAnswer::everyValueWithItsUnit()
{
    const ::Record record = measured(jurgen);
    const Result<QByteArray> bytes =
        answer(request("3"), record, reportPath, QStringLiteral("VELU"));
    const std::map<QString, Fields> tests =
        testsIn(readBack(std::get<QByteArray>(bytes), Charset::Latin1));

    // The values as the record's JSON has them, rounded alike.
    const QJsonObject json = QJsonDocument::fromJson(recordformat::json(record)).object();
    struct Expected
    {
        const char *ident;
        const char *unit;
        const char *key;
    };
    const Expected expected[] = {
        {"R", "Ohm", "resistance"},
        {"XC", "Ohm", "reactance"},
        {"PHA", "Grad", "phase_angle"},
        {"RHAND", "Ohm", "r_hand"},
        {"RFOOT", "Ohm", "r_foot"},
        {"BMI", "kg/m2", "bmi"},
        {"RH", "Ohm/m", "r_h"},
        {"XCH", "Ohm/m", "xc_h"},
        {"BIVA", nullptr, "biva_distance"},
        {"PHAZ", nullptr, "phase_angle_z"},
        {"FFM", "kg", "ffm"},
        {"FM", "kg", "fm"},
        {"FAT", "%", "fat_percent"},
        {"TBW", "l", "tbw"},
    };
    for (const Expected &e : expected) {
        const QString ident = QLatin1String(e.ident);
        QVERIFY2(tests.count(ident), e.ident);
        const Fields &test = tests.at(ident);
        QCOMPARE(all(test, 8411).size(), 1);
        QVERIFY(!all(test, 8411).first().isEmpty());
        QCOMPARE(all(test, 8421), e.unit ? QStringList{QLatin1String(e.unit)} : QStringList());
        const QStringList value = all(test, 8420);
        QCOMPARE(value.size(), 1);
        QVERIFY2(!value.first().contains(u'.'), qPrintable(value.first()));
        const double number = QString(value.first()).replace(u',', u'.').toDouble();
        QCOMPARE(number, json.value(QLatin1String(e.key)).toDouble());
    }
    QCOMPARE(tests.at(QStringLiteral("FFM")).front(),
             (Field{8411, QStringLiteral("Fettfreie Masse")}));
}

void TestGdtAnswer::missingValuesGiveNoTest()
{
    // Zero resistance: no phase angle. No height: nothing that needs it.
    Measurement measurement = wholeBody();
    measurement.numbers[Measurement::Resistance] = 0.0;
    measurement.numbers[Measurement::PhaseAngle] = std::nullopt;
    const analysis::Subject noHeight{analysis::Sex::Male, 65, std::nullopt, 82.5};
    const ::Record record = measured(noHeight, measurement);
    QVERIFY(!record.analysis->notes.isEmpty());

    const Result<QByteArray> bytes =
        answer(request("2"), record, reportPath, QStringLiteral("VELU"));
    const Fields fields = readBack(std::get<QByteArray>(bytes), Charset::Cp437);
    QStringList idents;
    for (const auto &[ident, test] : testsIn(fields))
        idents << ident;
    QCOMPARE(idents, (QStringList{QStringLiteral("R"), QStringLiteral("RFOOT"),
                                  QStringLiteral("RHAND"), QStringLiteral("XC")}));
    // The notes say why, each in the findings.
    const QString findings = all(fields, 6220).join(u' ');
    for (const QString &note : record.analysis->notes)
        QVERIFY2(findings.contains(QStringLiteral("Hinweis: ") + note), qPrintable(note));
}

void TestGdtAnswer::notesSplitIntoLines_data()
{
    QTest::addColumn<QByteArray>("requestCharset");
    QTest::addColumn<Charset>("charset");
    QTest::newRow("code page 437 has Ω") << QByteArray("2") << Charset::Cp437;
    QTest::newRow("ISO 8859-1 spells it Ohm") << QByteArray("3") << Charset::Latin1;
    QTest::newRow("7-bit ASCII spells the umlauts") << QByteArray("1") << Charset::Ascii;
}

void TestGdtAnswer::notesSplitIntoLines()
{
    QFETCH(QByteArray, requestCharset);
    QFETCH(Charset, charset);
    ::Record record = measured(jurgen);
    const QString note =
        QStringLiteral("A resistance of 5 Ω is not what a body gives: the electrodes may have "
                       "slipped, or a cable is broken somewhere between the box and the hand. "
                       "Prüfen Sie die Elektroden.");
    record.analysis->notes = {note};
    const Result<QByteArray> bytes =
        answer(request(requestCharset), record, reportPath, QStringLiteral("VELU"));
    const QStringList lines = all(readBack(std::get<QByteArray>(bytes), charset), 6220);
    const auto first = std::find_if(lines.begin(), lines.end(), [](const QString &line) {
        return line.startsWith(QStringLiteral("Hinweis: A resistance of 5 "));
    });
    QVERIFY(first != lines.end());
    const QStringList noteLines(first, lines.end());
    for (const QString &line : noteLines)
        QVERIFY2(line.size() <= findingsLineMax, qPrintable(line));
    QCOMPARE(noteLines.join(u' '), fitted(QStringLiteral("Hinweis: ") + note, charset));
}

void TestGdtAnswer::refusals_data()
{
    QTest::addColumn<QByteArray>("requestCharset");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("message");
    QTest::newRow("a failed measurement")
        << QByteArray("2") << QStringLiteral("bad frame") << reportPath
        << QStringLiteral("a failed measurement gives no answer: bad frame");
    QTest::newRow("a path 7-bit ASCII cannot spell")
        << QByteArray("1") << QString() << QStringLiteral("/srv/Ärzte/gdt/report.pdf")
        << QStringLiteral("the report's path \"/srv/Ärzte/gdt/report.pdf\" cannot be written in "
                          "7-bit ASCII, the request's character set");
    QTest::newRow("a path longer than a line")
        << QByteArray("2") << QString() << QStringLiteral("/srv/") + QString(990, u'x')
        << QStringLiteral("field 6305 has 995 bytes; a line holds at most 990");
}

void TestGdtAnswer::refusals()
{
    QFETCH(QByteArray, requestCharset);
    QFETCH(QString, error);
    QFETCH(QString, path);
    QFETCH(QString, message);
    ::Record record = measured(jurgen);
    record.error = error;
    const Result<QByteArray> bytes =
        answer(request(requestCharset), record, path, QStringLiteral("VELU"));
    QVERIFY(std::holds_alternative<Problem>(bytes));
    QCOMPARE(std::get<Problem>(bytes).kind, Problem::Unwritable);
    QCOMPARE(std::get<Problem>(bytes).message, message);
}

void TestGdtAnswer::findingsInGerman_data()
{
    using analysis::PhaseAngleClass;
    using analysis::Sex;
    using analysis::ToleranceRegion;
    QTest::addColumn<analysis::Analysis>("result");
    QTest::addColumn<QStringList>("paragraphs");

    analysis::Analysis inside;
    inside.referenceName = QStringLiteral("Piccoli 1995");
    inside.referenceGroupSize = 372;
    inside.bivaDistance = 0.456;
    inside.bivaRegion = ToleranceRegion::Within50;
    inside.phaseAngle = 6.84;
    inside.phaseAngleZ = -1.284;
    inside.phaseAngleClass = PhaseAngleClass::P5ToP95;
    inside.phaseAngleBand = analysis::PhaseAngleBand{Sex::Male, 40, 49, 7.76, 0.85, 6.53, 9.0};
    QTest::newRow("inside both")
        << inside
        << QStringList{QStringLiteral("BIVA: innerhalb der 50-%-Toleranzellipse der Referenz "
                                      "Piccoli 1995 (n = 372), Abstand vom Mittelwert 0,46"),
                       QStringLiteral("Phasenwinkel 6,8 Grad: z = -1,28, zwischen P5 (6,53 Grad) "
                                      "und P95 (9,00 Grad) der Referenz für Männer 40-49 Jahre "
                                      "(Mittelwert 7,76 Grad, SD 0,85 Grad)")};

    analysis::Analysis outside;
    outside.referenceName = QStringLiteral("Lab");
    outside.bivaDistance = 3.1;
    outside.bivaRegion = ToleranceRegion::Outside;
    outside.phaseAngleZ = 2.5;
    outside.phaseAngleClass = PhaseAngleClass::AboveP95;
    outside.phaseAngleBand =
        analysis::PhaseAngleBand{Sex::Female, 70, std::nullopt, 5.64, 1.02, 4.0, 7.3};
    outside.notes = {QStringLiteral("One."), QStringLiteral("Two.")};
    QTest::newRow("outside both, with notes")
        << outside
        << QStringList{QStringLiteral("BIVA: außerhalb der 95-%-Toleranzellipse der Referenz "
                                      "Lab, Abstand vom Mittelwert 3,10"),
                       QStringLiteral("Phasenwinkel: z = 2,50, über P95 (7,30 Grad) der Referenz "
                                      "für Frauen 70 Jahre und älter (Mittelwert 5,64 Grad, SD "
                                      "1,02 Grad)"),
                       QStringLiteral("Hinweis: One."), QStringLiteral("Hinweis: Two.")};

    analysis::Analysis below;
    below.phaseAngleZ = -2.0;
    below.phaseAngleClass = PhaseAngleClass::BelowP5;
    below.phaseAngleBand = inside.phaseAngleBand;
    QTest::newRow("below P5, no BIVA")
        << below
        << QStringList{QStringLiteral("Phasenwinkel: z = -2,00, unter P5 (6,53 Grad) der "
                                      "Referenz für Männer 40-49 Jahre (Mittelwert 7,76 Grad, SD "
                                      "0,85 Grad)")};
    QTest::newRow("nothing") << analysis::Analysis() << QStringList();
}

void TestGdtAnswer::findingsInGerman()
{
    QFETCH(analysis::Analysis, result);
    QFETCH(QStringList, paragraphs);
    QCOMPARE(findings(result), paragraphs);
}

void TestGdtAnswer::splitLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("fits") << QStringLiteral("one two") << 7
                          << QStringList{QStringLiteral("one two")};
    QTest::newRow("breaks at a space")
        << QStringLiteral("one two three") << 8
        << QStringList{QStringLiteral("one two"), QStringLiteral("three")};
    QTest::newRow("a word longer than a line")
        << QStringLiteral("a abcdefghij b") << 4
        << QStringList{QStringLiteral("a"), QStringLiteral("abcd"), QStringLiteral("efgh"),
                       QStringLiteral("ij b")};
    QTest::newRow("runs of spaces")
        << QStringLiteral("  one   two  ") << 20 << QStringList{QStringLiteral("one two")};
    QTest::newRow("empty") << QString() << 10 << QStringList();
}

void TestGdtAnswer::splitLines()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(QStringList, lines);
    QCOMPARE(gdt::splitLines(text, width), lines);
}

void TestGdtAnswer::reportFileNames_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("start");
    QTest::newRow("digits") << QStringLiteral("1001") << QStringLiteral("velumet-1001-20261210");
    QTest::newRow("letters, '-' and '_'")
        << QStringLiteral("AB-12_c") << QStringLiteral("velumet-AB-12_c-20261210");
    QTest::newRow("a way out of the folder")
        << QStringLiteral("../../x") << QStringLiteral("velumet-______x-");
    QTest::newRow("characters Windows refuses")
        << QStringLiteral("A:B*") << QStringLiteral("velumet-A_B_-");
    QTest::newRow("a Windows path") << QStringLiteral("C:\\x") << QStringLiteral("velumet-C__x-");
    QTest::newRow("umlauts") << QStringLiteral("Müller") << QStringLiteral("velumet-M_ller-");
    QTest::newRow("a long number")
        << QString(50, u'7') << QStringLiteral("velumet-") + QString(40, u'7') + u'-';
}

void TestGdtAnswer::reportFileNames()
{
    QFETCH(QString, number);
    QFETCH(QString, start);
    const QString name = reportFileName(number, noon);
    QVERIFY2(name.startsWith(start), qPrintable(name));
    QVERIFY2(name.endsWith(QStringLiteral("-20261210-120000.pdf")), qPrintable(name));
    for (const QChar c : name)
        QVERIFY2((c.isLetterOrNumber() && c.unicode() < 0x80) || c == u'-' || c == u'_' ||
                     c == u'.',
                 qPrintable(name));
    QCOMPARE(name.count(u'.'), 1);
    const QDir folder(QDir::tempPath());
    QCOMPARE(QFileInfo(folder.filePath(name)).absolutePath(), folder.absolutePath());
    // Numbers that differ only in what was replaced still get names of
    // their own.
    if (name.startsWith(QStringLiteral("velumet-A_B_-")))
        QVERIFY(reportFileName(QStringLiteral("A?B:"), noon) != name);
}

QTEST_GUILESS_MAIN(TestGdtAnswer)
#include "tst_gdtanswer.moc"
