/*
 * Tests the GDT answer written after a measurement by building a request as a practice system
 * would send it, answering it, and reading the answer's bytes back through the same decode used
 * for the request. The checks therefore work on fields rather than raw text. The
 * anonymous-namespace helpers build the request, a measured record with its analysis, and the
 * answer's bytes, and pull fields out by id or group them into tests. Each data-driven slot has a
 * _data function whose rows QTest feeds through QFETCH. Further slots check the pieces the answer
 * is built from: German findings, line splitting, report file names, refusals, charset choice,
 * device tag and decimal separator.
 */
#include "analysis/analysiswords.h"
#include "gdt/gdtanswer.h"
#include "gdt/gdtfindings.h"
#include "support/gdtbytes.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <map>

using namespace gdt;

// Declared so that QTest::addColumn and QFETCH can carry these enum and struct types in data rows.
Q_DECLARE_METATYPE(gdt::CharsetChoice)
Q_DECLARE_METATYPE(gdt::DecimalSeparator)

Q_DECLARE_METATYPE(gdt::Charset)
Q_DECLARE_METATYPE(analysis::Analysis)

namespace {

// One fixed instant shared by the request, the record and the report file name, so the answer's
// date and time fields and the file name's tail can be written out in the expectations.
const QDateTime noon(QDate(2026, 12, 10), QTime(12, 0, 0));

// Whole body, hand to foot, as the evaluation gives it.
Measurement wholeBody()
{
    // The loop reads one entry per index up to Measurement::valueCount, so this array is expected
    // to cover every index. resultTableForTextOnlySystems expects "Resistanz 500 Ohm",
    // "Phasenwinkel 6,8 Grad" and "R-Fuß -1,2 Ohm" from these numbers.
    const double numbers[] = {500.0, 60.0, 432.1, -1.2, 6.8};
    Measurement m;
    for (int value = 0; value < Measurement::valueCount; ++value)
        m.numbers[value] = numbers[value];
    return m;
}

// Jürgen Müller's request, in the set charset names.
Request request(const QByteArray &charset)
{
    // For code "1" the byte "\x81" in the 3101 and 3102 lines is rewritten as "ue", so the 7-bit
    // request holds only ASCII bytes; this is why readsBackWhole expects the "Mueller"/"Juergen"
    // spellings in that row.
    GdtLines lines = gdtPatient(charset);
    if (charset == "1") {
        for (auto &[id, content] : lines) {
            if (id == 3101 || id == 3102)
                content.replace("\x81", "ue");
        }
    }
    // The record is decoded and read as a real incoming 6302. If decode or readRequest returns a
    // Problem, std::get throws std::bad_variant_access, so the test ends on an exception rather
    // than a failed check.
    const Decoded decoded = std::get<Decoded>(decode(gdtRecord("6302", lines)));
    return std::get<Request>(readRequest(decoded, QStringLiteral("VELU"), noon.date()));
}

// A measurement of Jürgen with its analysis for what the subject gives.
::Record measured(const analysis::Subject &subject, const Measurement &measurement = wholeBody())
{
    ::Record record{noon, 3, measurement, QString(), std::nullopt};
    // The analysis uses the built-in default reference, so the answer has BIVA and phase-angle
    // findings and the derived tests to write.
    record.analysis = analysis::analyse(
        subject, measurement, *analysis::builtInReference(analysis::defaultReferenceName()));
    return record;
}

// With 180 and 82.5 here, readsBackWhole expects 3622 "180" and 3623 "82,5". decimalSeparator
// expects a BMI of 82.5 / 1.80² ≈ 25.46, written as 25,5.
const analysis::Subject jurgen{analysis::Sex::Male, 65, 180.0, 82.5};

// readsBackWhole expects 6305 to be this whole path and 6302 its file name without ".pdf".
const QString reportPath = QStringLiteral("/srv/gdt/velumet-1001-20261210-120000.pdf");

// The answer's bytes; empty where it was refused.
QByteArray answerBytes(const Request &request, const ::Record &record,
                       const Settings &settings = Settings(), const QString &path = reportPath)
{
    // A refused answer gives an empty array, which callers check with isEmpty or let readBack turn
    // into empty fields.
    const Result<Answer> result = answer(request, record, path, settings);
    return std::holds_alternative<Answer>(result) ? std::get<Answer>(result).bytes : QByteArray();
}

// The answer's fields by our own reader, after the line lengths and 8100
// were checked byte by byte.
Fields readBack(const QByteArray &bytes, Charset charset)
{
    // An answer whose lines fail gdtSplit, or that decodes to another charset than the row
    // expects, yields empty Fields, so the callers' size and content checks fail.
    if (!gdtSplit(bytes))
        return {};
    const Result<Decoded> decoded = decode(bytes);
    if (!std::holds_alternative<Decoded>(decoded) || std::get<Decoded>(decoded).charset != charset)
        return {};
    return std::get<Decoded>(decoded).fields;
}

// Collects every text under the id in field order. An empty list means the id is absent, which
// several checks rely on.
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
    // Trace: 8410 "R", 8411, 8420, 8421, then 6228 gives tests["R"] the three lines in between.
    // The 6228 clears the ident, so later ids in 8411..8421 are not attached. A repeated ident
    // appends to the same entry, and std::map keeps the keys sorted.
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
    void classFollowsTheNumbersShown_data();
    void classFollowsTheNumbersShown();
    void reportPathTheSetCannotSpell_data();
    void reportPathTheSetCannotSpell();
    void answerInTheSetTheRequestWasReadIn_data();
    void answerInTheSetTheRequestWasReadIn();
    void deviceTag_data();
    void deviceTag();
    void decimalSeparator_data();
    void decimalSeparator();
    void resultTableForTextOnlySystems();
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
    // With no charset code in the request, the answer is expected in code page 437 and still
    // carries a 9206 for it, as the head below checks.
    QTest::newRow("a request without 9206")
        << QByteArray() << Charset::Cp437 << QStringLiteral("Müller");
}

void TestGdtAnswer::readsBackWhole()
{
    QFETCH(QByteArray, requestCharset);
    QFETCH(Charset, charset);
    QFETCH(QString, familyName);
    const QByteArray bytes = answerBytes(request(requestCharset), measured(jurgen));
    QVERIFY(!bytes.isEmpty());
    const Fields fields = readBack(bytes, charset);
    // The expected head alone has 16 fields, so more than 20 means tests and findings follow it.
    QVERIFY(fields.size() > 20);

    // The head and the patient as the request gave them, in GDT's order.
    const Fields head{
        {8000, QStringLiteral("6310")},
        {8100, QStringLiteral("%1").arg(bytes.size(), 5, 10, QLatin1Char('0'))},
        {8315, QStringLiteral("EDV1")},
        {8316, QStringLiteral("VELU")},
        {9206, charsetCode(charset)},
        {9218, QStringLiteral("02.10")},
        {3000, QStringLiteral("1001")},
        {3101, familyName},
        {3102, familyName == u"Mueller" ? QStringLiteral("Juergen") : QStringLiteral("Jürgen")},
        {3103, QStringLiteral("20051961")},
        {3110, QStringLiteral("1")},
        // The height and weight the analysis used.
        {3622, QStringLiteral("180")},
        {3623, QStringLiteral("82,5")},
        {6200, QStringLiteral("10122026")},
        {6201, QStringLiteral("120000")},
        {8402, QStringLiteral("BIA01")}};
    // The first 16 fields must match in this order. The 8100 expectation is the whole answer's
    // byte count zero-padded to five digits (1234 bytes → "01234"), so any byte added or dropped
    // fails here.
    QCOMPARE(Fields(fields.begin(), fields.begin() + qsizetype(head.size())), head);

    // The report last.
    const Fields report{{6302, QStringLiteral("velumet-1001-20261210-120000")},
                        {6303, QStringLiteral("PDF")},
                        {6304, QStringLiteral("Bioimpedanzmessung, Bericht")},
                        {6305, reportPath}};
    // The report's four fields close the answer.
    QCOMPARE(Fields(fields.end() - qsizetype(report.size()), fields.end()), report);

    // Fourteen tests: the idents everyValueWithItsUnit lists one by one.
    QCOMPARE(testsIn(fields).size(), std::size_t(14));
    const QStringList findings = all(fields, 6220);
    QVERIFY(!findings.isEmpty());
    for (const QString &line : findings)
        QVERIFY2(line.size() <= findingsLineMax, qPrintable(line));
    // The BIVA paragraph comes first among the findings.
    QVERIFY(findings.first().startsWith(QStringLiteral("BIVA: ")));
}

void TestGdtAnswer::everyValueWithItsUnit()
{
    const ::Record record = measured(jurgen);
    const std::map<QString, Fields> tests =
        testsIn(readBack(answerBytes(request("3"), record), Charset::Latin1));

    // The values as the record's JSON has them, rounded alike.
    const QJsonObject json = QJsonDocument::fromJson(recordformat::json(record)).object();
    struct Expected
    {
        const char *ident;
        const char *unit;
        const char *key;
    };
    // A null unit means no 8421 line is expected; BIVA and PHAZ carry none.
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
        // Exactly one name line, and it must not be empty.
        QCOMPARE(all(test, 8411).size(), 1);
        QVERIFY(!all(test, 8411).first().isEmpty());
        QCOMPARE(all(test, 8421), e.unit ? QStringList{QLatin1String(e.unit)} : QStringList());
        const QStringList value = all(test, 8420);
        QCOMPARE(value.size(), 1);
        QVERIFY2(!value.first().contains(u'.'), qPrintable(value.first()));
        const double number = QString(value.first()).replace(u',', u'.').toDouble();
        QCOMPARE(number, json.value(QLatin1String(e.key)).toDouble());
    }
    // A test's first line is its 8411 name.
    QCOMPARE(tests.at(QStringLiteral("FFM")).front(),
             (Field{8411, QStringLiteral("Fettfreie Masse")}));
}

void TestGdtAnswer::missingValuesGiveNoTest()
{
    // Zero resistance: no phase angle. No height: nothing that needs it.
    Measurement measurement = wholeBody();
    // Zero resistance leaves no phase angle to derive, and the subject without height below
    // removes whatever needs height.
    measurement.numbers[Measurement::Resistance] = 0.0;
    measurement.numbers[Measurement::PhaseAngle] = std::nullopt;
    const analysis::Subject noHeight{analysis::Sex::Male, 65, std::nullopt, 82.5};
    const ::Record record = measured(noHeight, measurement);
    // The analysis must explain the gaps, or the note checks below would pass on nothing.
    QVERIFY(!record.analysis->notes.isEmpty());

    const Fields fields = readBack(answerBytes(request("2"), record), Charset::Cp437);
    QStringList idents;
    for (const auto &[ident, test] : testsIn(fields))
        idents << ident;
    // Only the raw measured tests remain. std::map yields them sorted, so this order is
    // alphabetical, not the order in the answer.
    QCOMPARE(idents, (QStringList{QStringLiteral("R"), QStringLiteral("RFOOT"),
                                  QStringLiteral("RHAND"), QStringLiteral("XC")}));
    // The notes say why, each in the findings, in German.
    const QString findings = all(fields, 6220).join(u' ');
    // Each German note appears after "Hinweis: ", and no English note reaches the answer.
    QCOMPARE(record.analysis->germanNotes.size(), record.analysis->notes.size());
    for (const QString &note : record.analysis->germanNotes)
        QVERIFY2(findings.contains(QStringLiteral("Hinweis: ") + note), qPrintable(note));
    QVERIFY2(findings.contains(QStringLiteral("Hinweis: Für R/H und Xc/H fehlt die Größe.")),
             qPrintable(findings));
    for (const QString &note : record.analysis->notes)
        QVERIFY2(!findings.contains(note), qPrintable(note));
}

void TestGdtAnswer::notesSplitIntoLines_data()
{
    QTest::addColumn<QByteArray>("requestCharset");
    QTest::addColumn<Charset>("charset");
    // The three rows cover a set with Ω, one without it, and one without umlauts, so fitting the
    // note differs per charset.
    QTest::newRow("code page 437 has Ω") << QByteArray("2") << Charset::Cp437;
    QTest::newRow("ISO 8859-1 spells it Ohm") << QByteArray("3") << Charset::Latin1;
    QTest::newRow("7-bit ASCII spells the umlauts") << QByteArray("1") << Charset::Ascii;
}

void TestGdtAnswer::notesSplitIntoLines()
{
    QFETCH(QByteArray, requestCharset);
    QFETCH(Charset, charset);
    ::Record record = measured(jurgen);
    // Long enough to need several 6220 lines, with Ω and ü that not every set can write.
    const QString note =
        QStringLiteral("A resistance of 5 Ω is not what a body gives: the electrodes may have "
                       "slipped, or a cable is broken somewhere between the box and the hand. "
                       "Prüfen Sie die Elektroden.");
    record.analysis->germanNotes = {note};
    const QStringList lines =
        all(readBack(answerBytes(request(requestCharset), record), charset), 6220);
    // Everything from the note's first line to the end is taken as the note, which holds because
    // the note is the last finding.
    const auto first = std::find_if(lines.begin(), lines.end(), [](const QString &line) {
        return line.startsWith(QStringLiteral("Hinweis: A resistance of 5 "));
    });
    QVERIFY(first != lines.end());
    const QStringList noteLines(first, lines.end());
    for (const QString &line : noteLines)
        QVERIFY2(line.size() <= findingsLineMax, qPrintable(line));
    // Joined with single spaces, the lines must equal fitted's text for the prefixed note, so
    // splitting breaks only at spaces and drops no words.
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
    // "/srv/" plus 990 characters gives 995 bytes, over the 990 a line may hold.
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
    // The second row assigns an empty error, and its refusal names the path instead, so an empty
    // error text is not read as a failed measurement.
    record.error = error;
    const Result<Answer> bytes = answer(request(requestCharset), record, path, Settings());
    QVERIFY(std::holds_alternative<Problem>(bytes));
    // Both refusals are Unwritable, and the message carries the reason.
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

    // Rounding trace: distance 0.456 → "0,46", angle 6.8449 → "6,84", z −1.284 → "-1,28". The
    // group size shows as "(n = 372)".
    analysis::Analysis inside;
    inside.referenceName = QStringLiteral("Piccoli 1995");
    inside.referenceGroupSize = 372;
    inside.bivaDistance = 0.456;
    inside.bivaRegion = ToleranceRegion::Within50;
    inside.phaseAngle = 6.8449;
    inside.phaseAngleZ = -1.284;
    inside.phaseAngleClass = PhaseAngleClass::P5ToP95;
    inside.phaseAngleBand = analysis::PhaseAngleBand{Sex::Male, 40, 49, 7.76, 0.85, 6.53, 9.0};
    QTest::newRow("inside both")
        << inside
        << QStringList{QStringLiteral("BIVA: innerhalb der 50-%-Toleranzellipse der Referenz "
                                      "Piccoli 1995 (n = 372), Abstand vom Mittelwert 0,46"),
                       QStringLiteral("Phasenwinkel 6,84 Grad: z = -1,28, zwischen P5 (6,53 Grad) "
                                      "und P95 (9,00 Grad) der Referenz für Männer 40-49 Jahre "
                                      "(Mittelwert 7,76 Grad, SD 0,85 Grad)")};

    // With no group size there is no "(n = …)". With no phase angle the paragraph starts
    // "Phasenwinkel:" without a number. A band with no upper age reads "70 Jahre und älter".
    analysis::Analysis outside;
    outside.referenceName = QStringLiteral("Lab");
    outside.bivaDistance = 3.1;
    outside.bivaRegion = ToleranceRegion::Outside;
    outside.phaseAngleZ = 2.5;
    outside.phaseAngleClass = PhaseAngleClass::AboveP95;
    outside.phaseAngleBand =
        analysis::PhaseAngleBand{Sex::Female, 70, std::nullopt, 5.64, 1.02, 4.0, 7.3};
    outside.notes = {QStringLiteral("One."), QStringLiteral("Two.")};
    outside.germanNotes = {QStringLiteral("Eins."), QStringLiteral("Zwei.")};
    QTest::newRow("outside both, with notes")
        << outside
        << QStringList{QStringLiteral("BIVA: außerhalb der 95-%-Toleranzellipse der Referenz "
                                      "Lab, Abstand vom Mittelwert 3,10"),
                       QStringLiteral("Phasenwinkel: z = 2,50, über P95 (7,30 Grad) der Referenz "
                                      "für Frauen 70 Jahre und älter (Mittelwert 5,64 Grad, SD "
                                      "1,02 Grad)"),
                       QStringLiteral("Hinweis: Eins."), QStringLiteral("Hinweis: Zwei.")};

    // Without a reference name or distance the BIVA paragraph is left out entirely.
    analysis::Analysis below;
    below.phaseAngleZ = -2.0;
    below.phaseAngleClass = PhaseAngleClass::BelowP5;
    below.phaseAngleBand = inside.phaseAngleBand;
    QTest::newRow("below P5, no BIVA")
        << below
        << QStringList{QStringLiteral("Phasenwinkel: z = -2,00, unter P5 (6,53 Grad) der "
                                      "Referenz für Männer 40-49 Jahre (Mittelwert 7,76 Grad, SD "
                                      "0,85 Grad)")};
    // An empty analysis yields no paragraphs.
    QTest::newRow("nothing") << analysis::Analysis() << QStringList();
}

void TestGdtAnswer::findingsInGerman()
{
    QFETCH(analysis::Analysis, result);
    QFETCH(QStringList, paragraphs);
    QCOMPARE(findings(result), paragraphs);
}

void TestGdtAnswer::classFollowsTheNumbersShown_data()
{
    QTest::addColumn<double>("angle");
    QTest::addColumn<QString>("finding");
    QTest::addColumn<QString>("standing");
    // Men 40-49: P5 6.53, P95 9.00.
    QTest::newRow("measured as 6.5, below P5")
        << 6.5 << QStringLiteral("Phasenwinkel 6,50 Grad: z = -1,48, unter P5 (6,53 Grad) der")
        << QStringLiteral("-1.48 (6.50° below P5 6.53°;");
    // 6.5251 shows as 6,53, equal to the P5 shown, so it is judged between. 6.5249 shows as 6,52
    // and is judged below. The class follows the two-decimal numbers, not the raw angle.
    QTest::newRow("reads as P5") << 6.5251
                                 << QStringLiteral("Phasenwinkel 6,53 Grad: z = -1,45, zwischen "
                                                   "P5 (6,53 Grad) und P95 (9,00 Grad) der")
                                 << QStringLiteral("-1.45 (6.53° between P5 6.53° and P95 9.00°;");
    QTest::newRow("reads as just below P5")
        << 6.5249 << QStringLiteral("Phasenwinkel 6,52 Grad: z = -1,45, unter P5 (6,53 Grad) der")
        << QStringLiteral("-1.45 (6.52° below P5 6.53°;");
    QTest::newRow("reads as P95") << 9.0049
                                  << QStringLiteral("Phasenwinkel 9,00 Grad: z = 1,46, zwischen P5 "
                                                    "(6,53 Grad) und P95 (9,00 Grad) der")
                                  << QStringLiteral("1.46 (9.00° between P5 6.53° and P95 9.00°;");
    QTest::newRow("reads as just above P95")
        << 9.0051 << QStringLiteral("Phasenwinkel 9,01 Grad: z = 1,46, über P95 (9,00 Grad) der")
        << QStringLiteral("1.46 (9.01° above P95 9.00°;");
}

// The angle and the percentile it is judged against are stated alike, and
// the class reads true from them, in the findings and in the window's text.
void TestGdtAnswer::classFollowsTheNumbersShown()
{
    QFETCH(double, angle);
    QFETCH(QString, finding);
    QFETCH(QString, standing);
    // An English default locale makes phaseAngleStanding write points, while findings keep the
    // German comma regardless. The locale is reset after the window's text is made.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    Measurement measurement;
    measurement.numbers[Measurement::Resistance] = 500.0;
    // Xc = R·tan(angle) makes atan(Xc/R) give the angle back. For 6.5°, Xc ≈ 500 × 0.1139 ≈ 56.97.
    measurement.numbers[Measurement::Reactance] = 500.0 * std::tan(angle * M_PI / 180.0);
    // Age 45 puts the subject in the men 40-49 band. The expected z −1,48 for 6.5 matches (6.5 −
    // 7.76) / 0.85 with the mean and SD shown for that band in findingsInGerman_data.
    const analysis::Analysis result =
        analysis::analyse({analysis::Sex::Male, 45, 175.0, 70.0}, measurement,
                          *analysis::builtInReference(analysis::defaultReferenceName()));
    const QStringList paragraphs = findings(result);
    // value(1) is the phase-angle paragraph after BIVA, and an empty string if missing, so a short
    // list fails the check instead of crashing.
    QVERIFY2(paragraphs.value(1).startsWith(finding), qPrintable(paragraphs.value(1)));
    const QString words = analysis::phaseAngleStanding(result);
    QLocale::setDefault(QLocale::system());
    QVERIFY2(words.startsWith(standing), qPrintable(words));
}

void TestGdtAnswer::reportPathTheSetCannotSpell_data()
{
    QTest::addColumn<QByteArray>("requestCharset");
    QTest::addColumn<gdt::CharsetChoice>("choice");
    QTest::addColumn<Charset>("charset");
    QTest::addColumn<QString>("leftOut");
    // 7-bit ASCII cannot write "Ä". An explicit choice overrides the request's set in either
    // direction, and code page 437 can write it.
    const QString umlauts = QStringLiteral("/srv/Ärzte/gdt/report.pdf");
    QTest::newRow("a 7-bit request, a folder with umlauts")
        << QByteArray("1") << CharsetChoice::Automatic << Charset::Ascii
        << QStringLiteral("the report's path \"/srv/Ärzte/gdt/report.pdf\" cannot be written in "
                          "7-bit ASCII, the answer's character set, so the answer does not name "
                          "it");
    QTest::newRow("7-bit chosen for an ISO 8859-1 request")
        << QByteArray("3") << CharsetChoice::Ansi7 << Charset::Ascii
        << QStringLiteral("the report's path \"/srv/Ärzte/gdt/report.pdf\" cannot be written in "
                          "7-bit ASCII, the answer's character set, so the answer does not name "
                          "it");
    QTest::newRow("code page 437 has the umlauts")
        << QByteArray("2") << CharsetChoice::Automatic << Charset::Cp437 << QString();
    QTest::newRow("code page 437 chosen for a 7-bit request")
        << QByteArray("1") << CharsetChoice::Cp437 << Charset::Cp437 << QString();
}

// The values always go out; a report the answer cannot name is left out
// of it, and the faces are told why.
void TestGdtAnswer::reportPathTheSetCannotSpell()
{
    QFETCH(QByteArray, requestCharset);
    QFETCH(gdt::CharsetChoice, choice);
    QFETCH(Charset, charset);
    QFETCH(QString, leftOut);
    Settings settings;
    settings.charset = choice;
    const QString path = QStringLiteral("/srv/Ärzte/gdt/report.pdf");
    const Result<Answer> result = answer(request(requestCharset), measured(jurgen), path, settings);
    QVERIFY(std::holds_alternative<Answer>(result));
    const Answer &written = std::get<Answer>(result);
    // reportLeftOut is empty when the path fits the set, and otherwise carries the reason shown to
    // the user.
    QCOMPARE(written.reportLeftOut, leftOut);
    const Fields fields = readBack(written.bytes, charset);
    QCOMPARE(all(fields, 9206), QStringList{charsetCode(charset)});
    QCOMPARE(testsIn(fields).size(), std::size_t(14));
    QVERIFY(!all(fields, 6220).isEmpty());
    // All four report fields are absent exactly when the path was left out; the tests and findings
    // go out either way.
    for (const int id : {6302, 6303, 6304, 6305})
        QCOMPARE(all(fields, id).isEmpty(), !leftOut.isEmpty());
    if (leftOut.isEmpty())
        QCOMPARE(all(fields, 6305), QStringList{path});
}

void TestGdtAnswer::answerInTheSetTheRequestWasReadIn_data()
{
    QTest::addColumn<QByteArray>("named");
    QTest::addColumn<QByteArray>("family");
    QTest::addColumn<Charset>("read");
    // What the answer's 9206 says: nothing where the request said nothing.
    QTest::addColumn<QStringList>("saying");
    // The same code 3 is read as different sets from the family-name bytes alone. Without 9206 the
    // UTF-8 bytes are still recognised, and the answer then has no 9206.
    QTest::newRow("Windows-1252 under 3")
        << QByteArray("3") << QByteArray("\x8a\x9en") << Charset::Windows1252 << QStringList{"3"};
    QTest::newRow("UTF-8 under 3")
        << QByteArray("3") << QByteArray("\xc5\xa0\xc5\xben") << Charset::Utf8 << QStringList{"3"};
    QTest::newRow("UTF-8 without 9206")
        << QByteArray() << QByteArray("\xc5\xa0\xc5\xben") << Charset::Utf8 << QStringList();
}

// The practice system reads the answer as it wrote the request: its name
// comes back in the same bytes, under the 9206 it used.
void TestGdtAnswer::answerInTheSetTheRequestWasReadIn()
{
    QFETCH(QByteArray, named);
    QFETCH(QByteArray, family);
    QFETCH(Charset, read);
    QFETCH(QStringList, saying);
    GdtLines lines;
    // 9206 is dropped for the row without it, and the given name is made ASCII so only the family
    // name's bytes decide the set.
    for (const auto &[id, content] : gdtPatient(named)) {
        if (id == 9206 && named.isEmpty())
            continue;
        // A given name in ASCII, so that the family name alone decides.
        lines.push_back({id, id == 3101 ? family : id == 3102 ? QByteArray("Jan") : content});
    }
    const QByteArray sent = gdtRecord("6302", lines);
    const Decoded decoded = std::get<Decoded>(decode(sent));
    const Request asked =
        std::get<Request>(readRequest(decoded, QStringLiteral("VELU"), noon.date()));
    QCOMPARE(asked.charset, read);
    QCOMPARE(asked.familyName, QStringLiteral("Šžn"));
    const QByteArray bytes = answerBytes(asked, measured(jurgen));
    QVERIFY(gdtSplit(bytes));
    // The 3101 line carries the request's own bytes unchanged, so the answer is encoded in the set
    // the request was read in, not in the one its 9206 names by default.
    QVERIFY2(bytes.contains("3101" + family + "\r\n"), bytes.constData());
    const Fields fields = std::get<Decoded>(decode(bytes)).fields;
    // 9206 is echoed only when the request had one.
    QCOMPARE(all(fields, 9206), saying);
    QCOMPARE(all(fields, 3101), QStringList{QStringLiteral("Šžn")});
}

void TestGdtAnswer::deviceTag_data()
{
    QTest::addColumn<bool>("requestGivesOne");
    QTest::addColumn<QString>("defaultTag");
    QTest::addColumn<QStringList>("tags");
    QTest::newRow("the request's") << true << QString() << QStringList{"BIA01"};
    QTest::newRow("the request's over the default") << true << "BIA99" << QStringList{"BIA01"};
    QTest::newRow("the default where the request has none")
        << false << "BIA99" << QStringList{"BIA99"};
    QTest::newRow("none at all") << false << QString() << QStringList();
}

void TestGdtAnswer::deviceTag()
{
    QFETCH(bool, requestGivesOne);
    QFETCH(QString, defaultTag);
    QFETCH(QStringList, tags);
    // This request carries BIA01, as the head in readsBackWhole expects. Resetting it gives a
    // request without a tag.
    Request asked = request("3");
    if (!requestGivesOne)
        asked.deviceTag.reset();
    Settings settings;
    settings.defaultDeviceTag = defaultTag;
    const Fields fields = readBack(answerBytes(asked, measured(jurgen), settings), Charset::Latin1);
    QVERIFY(!fields.empty());
    // The request's tag wins over the default. With neither, no 8402 is written.
    QCOMPARE(all(fields, 8402), tags);
}

void TestGdtAnswer::decimalSeparator_data()
{
    QTest::addColumn<gdt::DecimalSeparator>("separator");
    QTest::addColumn<QString>("weight");
    QTest::addColumn<QString>("bmi");
    QTest::newRow("comma") << DecimalSeparator::Comma << "82,5"
                           << "25,5";
    QTest::newRow("point") << DecimalSeparator::Point << "82.5"
                           << "25.5";
}

// The values a practice system reads as numbers take the separator it
// understands; the text lines for people keep the German comma.
void TestGdtAnswer::decimalSeparator()
{
    QFETCH(gdt::DecimalSeparator, separator);
    QFETCH(QString, weight);
    QFETCH(QString, bmi);
    Settings settings;
    settings.decimal = separator;
    const Fields fields =
        readBack(answerBytes(request("3"), measured(jurgen), settings), Charset::Latin1);
    QCOMPARE(all(fields, 3623), QStringList{weight});
    QCOMPARE(all(testsIn(fields).at(QStringLiteral("BMI")), 8420), QStringList{bmi});
    // The other separator must not appear in any test value.
    const QChar other = separator == DecimalSeparator::Point ? u',' : u'.';
    for (const QString &value : all(fields, 8420))
        QVERIFY2(!value.contains(other), qPrintable(value));
    // The per-test text lines keep the comma whatever the setting.
    QVERIFY(all(fields, 6228).contains(QStringLiteral("Body-Mass-Index 25,5 kg/m2")));
}

// One line per test, as a physician reads it on the patient's card.
void TestGdtAnswer::resultTableForTextOnlySystems()
{
    const Fields fields = readBack(answerBytes(request("3"), measured(jurgen)), Charset::Latin1);
    const QStringList lines = all(fields, 6228);
    // One 6228 line per test, fourteen here.
    QCOMPARE(lines.size(), qsizetype(testsIn(fields).size()));
    // Entries ending in a space are prefixes whose values depend on the analysis; the others must
    // match a line exactly.
    for (const QString &line :
         {QStringLiteral("Resistanz 500 Ohm"), QStringLiteral("Phasenwinkel 6,8 Grad"),
          QStringLiteral("R-Fuß -1,2 Ohm"), QStringLiteral("Fettfreie Masse "),
          QStringLiteral("BIVA-Abstand vom Referenzmittel ")})
        QVERIFY2(std::any_of(lines.begin(), lines.end(),
                             [&line](const QString &l) {
                                 return line.endsWith(u' ') ? l.startsWith(line) : l == line;
                             }),
                 qPrintable(line));
    // Before the findings, after the tests.
    const auto at = [&fields](int id) {
        // Returns the index of the first field with the id, or the field count if there is none.
        return std::find_if(fields.begin(), fields.end(),
                            [id](const Field &f) { return f.id == id; }) -
               fields.begin();
    };
    // The first test comes before the first table line, which comes before the first finding.
    QVERIFY(at(8410) < at(6228) && at(6228) < at(6220));
}

void TestGdtAnswer::splitLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<QStringList>("lines");
    // Width 7 holds "one two" exactly. At width 8, adding " three" would reach 13, so "three"
    // starts a new line. A word longer than the width is cut into 4-character pieces, and "ij b"
    // then fits in 4. Runs of spaces collapse and are trimmed; empty text gives no lines.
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
    // Each '.' and '/' in "../../x" becomes '_', giving six underscores before x. "A:B*" becomes
    // "A_B_", ü becomes '_', and 50 sevens are cut to 40.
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
    // Only ASCII letters and digits, '-', '_' and '.' may appear, with one dot, the extension's.
    for (const QChar c : name)
        QVERIFY2((c.isLetterOrNumber() && c.unicode() < 0x80) || c == u'-' || c == u'_' ||
                     c == u'.',
                 qPrintable(name));
    QCOMPARE(name.count(u'.'), 1);
    // Joined to the temp folder, the name must stay in it, so no part of it leads out of the
    // folder.
    const QDir folder(QDir::tempPath());
    QCOMPARE(QFileInfo(folder.filePath(name)).absolutePath(), folder.absolutePath());
    // Numbers that differ only in what was replaced still get names of
    // their own.
    if (name.startsWith(QStringLiteral("velumet-A_B_-")))
        QVERIFY(reportFileName(QStringLiteral("A?B:"), noon) != name);
}

// Provides main with a QCoreApplication and no GUI. The moc include is needed because the Q_OBJECT
// class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestGdtAnswer)
#include "tst_gdtanswer.moc"
