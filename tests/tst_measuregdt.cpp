/*
 * Runs velumet-measure in GDT mode against a simulated box and checks what a practice system would
 * find afterwards: the files left in the exchange folder, the records on standard output and what
 * the register program lists. Each test starts from init's state, with an empty folder, no
 * register and no saved settings. It writes request records built by gdtRecord and gdtPatient,
 * then runs measureGdt, or run with its own arguments. It splits the answer with gdtSplit and
 * reads it through fieldsOf, field and testsOf. Some tests pass a callback that gets the running
 * QProcess, and use it to finish a file, take an answer or send a signal part way through the run.
 */
#include "gdt/gdtsettings.h"
#include "support/gdtbytes.h"
#include "support/measuregdtfixture.h"
#include "support/pdfreader.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>

#include <map>

// velumet-measure --gdt as a practice system drives it: requests written
// into a folder, velumet-box measuring, the answer and the report read back
// as the practice system reads them.
class TestMeasureGdt : public MeasureGdtTest
{
    Q_OBJECT

private slots:
    void init();
    void answersARequest_data();
    void answersARequest();
    void answerNamedForItsWorkstation_data();
    void answerNamedForItsWorkstation();
    void sevenBitAnswerIntoAFolderWithUmlauts();
    void settingsAndTheirOptions_data();
    void settingsAndTheirOptions();
    void knownPatientTakesThePracticeSystemsData();
    void patientNumberNeverLeavesTheFolder();
    void takesOnlyWhatIsWholeAndARequest();
    void twoRequestsOldestFirst();
    void patientDataTakenWithoutMeasuring();
    void neverOverwritesAnAnswerNotTaken();
    void failedMeasurementLeavesTheRequest();
    void stoppedWhileWaitingForRequests_data();
    void stoppedWhileWaitingForRequests();
    void refusedBeforeThePortOpens_data();
    void refusedBeforeThePortOpens();
    void withoutItsReportLibrary_data();
    void withoutItsReportLibrary();

private:
    // Where the window keeps its settings, which velumet-measure reads too.
    static QString settingsFile()
    {
        // The path follows XDG_CONFIG_HOME. Init deletes this file before every test, and only
        // settingsAndTheirOptions writes it, so that is the only test that runs with saved
        // settings.
        return qEnvironmentVariable("XDG_CONFIG_HOME") +
               QStringLiteral("/Velumet/Velumet Display.conf");
    }
};

namespace {

using Fields = std::multimap<int, QByteArray>;

// A multimap keeps repeated ids, such as the several test lines of one answer, and orders the
// lines by id rather than by their place in the record.
Fields fieldsOf(const GdtLines &lines)
{
    Fields fields;
    for (const auto &[id, content] : lines)
        fields.emplace(id, content);
    return fields;
}

// Returns the content of one line with this id, or a null QByteArray when there is none. Because
// find on a multimap may pick any of several equal keys, repeated ids are read through testsOf
// instead.
QByteArray field(const Fields &fields, int id)
{
    const auto found = fields.find(id);
    return found == fields.end() ? QByteArray() : found->second;
}

// Each test's value and unit by its ident, as a practice system files them.
std::map<QByteArray, std::pair<QByteArray, QByteArray>> testsOf(const GdtLines &lines)
{
    // Walks the lines in record order. An 8410 line sets the current ident, and the 8420 and 8421
    // lines after it fill that ident's value and unit. For example, 8410 R, 8420 523,4, 8421 Ohm
    // gives tests["R"] = {"523,4", "Ohm"}. A value before any 8410 lands under the empty ident,
    // and a repeated ident keeps the last value.
    std::map<QByteArray, std::pair<QByteArray, QByteArray>> tests;
    QByteArray ident;
    for (const auto &[id, content] : lines) {
        if (id == 8410)
            ident = content;
        else if (id == 8420)
            tests[ident].first = content;
        else if (id == 8421)
            tests[ident].second = content;
    }
    return tests;
}

double decimalComma(const QByteArray &value)
{
    bool ok = false;
    const double number = QByteArray(value).replace(',', '.').toDouble(&ok);
    return ok ? number : -1e9;
}

} // namespace

// Runs before each test function and before each data row. Every test therefore sees only the
// files it writes itself.
void TestMeasureGdt::init()
{
    QFile::remove(settingsFile());
    QFile::remove(registerPath());
    QDir(folder()).removeRecursively();
    // The folder must exist again after the removal, otherwise the program refuses it as in the "a
    // folder that is missing" row.
    QVERIFY(QDir().mkpath(folder()));
}

// Each row pairs a charset code with the byte the request uses for the umlaut in both names, the
// request's file name, the date of birth and the answer's expected name.
void TestMeasureGdt::answersARequest_data()
{
    QTest::addColumn<QByteArray>("charset");
    QTest::addColumn<QByteArray>("umlaut");
    QTest::addColumn<QString>("requestName");
    // 3103 as the request gives it, and the date of birth as the register
    // lists it.
    QTest::addColumn<QByteArray>("born");
    // How the register's csv list shows the birth date: 20051961 becomes 1961-05-20, while
    // 00001980 keeps only the year, 1980.
    QTest::addColumn<QByteArray>("kept");
    QTest::addColumn<QString>("answerName");
    // The answer's name is the request's two four-letter halves swapped and upper-cased, with the
    // extension kept. So veluedv1.001 is answered as EDV1VELU.001.
    QTest::newRow("code page 437")
        << QByteArray("2") << QByteArray("\x81") << "VELUEDV1.GDT" << QByteArray("20051961")
        << QByteArray("1961-05-20") << "EDV1VELU.GDT";
    QTest::newRow("ISO 8859-1, a counting extension")
        << QByteArray("3") << QByteArray("\xfc") << "veluedv1.001" << QByteArray("20051961")
        << QByteArray("1961-05-20") << "EDV1VELU.001";
    QTest::newRow("only the year of birth known")
        << QByteArray("3") << QByteArray("\xfc") << "VELUEDV1.GDT" << QByteArray("00001980")
        << QByteArray("1980") << "EDV1VELU.GDT";
}

// An unknown patient: added from the request, measured once with the
// request's weight, answered with the values velumet-measure wrote and the
// register kept, and the report beside the answer.
void TestMeasureGdt::answersARequest()
{
    QFETCH(QByteArray, charset);
    QFETCH(QByteArray, umlaut);
    QFETCH(QString, requestName);
    QFETCH(QByteArray, born);
    QFETCH(QByteArray, kept);
    QFETCH(QString, answerName);
    // Only 3103 is replaced, so every other field stays as gdtPatient gives it for this charset.
    GdtLines request = gdtPatient(charset);
    for (auto &[id, content] : request) {
        if (id == 3103)
            content = born;
    }
    // A 6302 is the record type the program measures for. Later tests show that a 6301 only brings
    // data and a 6311 asks to show examinations.
    writeFileBytes(inFolder(requestName), gdtRecord("6302", request));
    // The values checked below come from the program's own output record, not from these numbers,
    // so they are compared and never hard-coded.
    box::SimulatedBox device(fastBox({5230, 600, 4000, 3900}));
    const Run result = measureGdt(device);
    QVERIFY2(result.status == 0, result.err.constData());
    // The register starts empty, so the request's patient 1001 is added, and the program says so
    // on standard error.
    QVERIFY2(result.err.contains("patient 1001 added to the register"), result.err.constData());

    // The request taken, the answer and the report in its place.
    QVERIFY(!QFile::exists(inFolder(requestName)));
    // Hidden files are counted too, so any leftover temporary file would push the count past two:
    // the answer and the report.
    const QStringList left = QDir(folder()).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(left.size(), 2);
    QVERIFY(left.contains(answerName));

    const std::optional<GdtLines> answer = gdtSplit(fileBytes(inFolder(answerName)));
    // gdtSplit yields nothing unless every line length and the 8100 total hold, so an answer that
    // parses is also correctly framed.
    QVERIFY2(answer, "every line length and 8100 exact");
    const Fields fields = fieldsOf(*answer);
    // 6310 is the answer's record type. 8315 and 8316 come back turned round, so the request's
    // sender EDV1 becomes the receiver.
    QCOMPARE(field(fields, 8000), QByteArray("6310"));
    QCOMPARE(field(fields, 8315), QByteArray("EDV1"));
    QCOMPARE(field(fields, 8316), QByteArray("VELU"));
    // 9206 echoes the request's charset, and the names come back in that charset's bytes, byte for
    // byte as the request gave them.
    QCOMPARE(field(fields, 9206), charset);
    QCOMPARE(field(fields, 3000), QByteArray("1001"));
    QCOMPARE(field(fields, 3101), "M" + umlaut + "ller");
    QCOMPARE(field(fields, 3102), "J" + umlaut + "rgen");
    QCOMPARE(field(fields, 3103), born);
    // 8402 is the device tag. settingsAndTheirOptions shows the saved default taking over when the
    // request has none.
    QCOMPARE(field(fields, 8402), QByteArray("BIA01"));

    // The values are the record's, as written to the output.
    const QJsonObject record = jsonLine(lines(result.out).value(0));
    QCOMPARE(record.value(QStringLiteral("weight")).toDouble(), 82.5);
    const auto tests = testsOf(*answer);
    // Each answer ident maps to the record key whose number it must equal and the unit it must
    // carry. BIVA and PHAZ expect an empty unit, which is also what testsOf gives when no 8421
    // follows.
    const std::map<QByteArray, std::pair<QString, QByteArray>> expected{
        {"R", {"resistance", "Ohm"}},     {"XC", {"reactance", "Ohm"}},
        {"PHA", {"phase_angle", "Grad"}}, {"RHAND", {"r_hand", "Ohm"}},
        {"RFOOT", {"r_foot", "Ohm"}},     {"BMI", {"bmi", "kg/m2"}},
        {"RH", {"r_h", "Ohm/m"}},         {"XCH", {"xc_h", "Ohm/m"}},
        {"BIVA", {"biva_distance", ""}},  {"PHAZ", {"phase_angle_z", ""}},
        {"FFM", {"ffm", "kg"}},           {"FM", {"fm", "kg"}},
        {"FAT", {"fat_percent", "%"}},    {"TBW", {"tbw", "l"}}};
    for (const auto &[ident, key] : expected) {
        const auto test = tests.find(ident);
        QVERIFY2(test != tests.end(), ident.constData());
        // The comparison is numeric, so the answer's decimal separator does not matter here.
        QCOMPARE(decimalComma(test->second.first), record.value(key.first).toDouble());
        QCOMPARE(test->second.second, key.second);
    }

    // The report the answer names, in the folder, of this patient.
    const QString report = QString::fromLatin1(field(fields, 6305));
    QCOMPARE(QFileInfo(report).absolutePath(), QFileInfo(folder()).absoluteFilePath());
    QCOMPARE(field(fields, 6303), QByteArray("PDF"));
    QVERIFY(left.contains(QFileInfo(report).fileName()));
    // Reading the PDF back shows the report spells the name with proper umlauts, whichever charset
    // the request used.
    const QString text = pdfreader::text(report);
    QVERIFY2(text.contains(QStringLiteral("Record number 1001: Müller, Jürgen")), qPrintable(text));

    // The register holds the person and this very measurement.
    const Run history = reg({QStringLiteral("history"), QStringLiteral("1001"),
                             QStringLiteral("--format"), QStringLiteral("json")},
                            inLocale(QStringLiteral("C.UTF-8")));
    QCOMPARE(history.out, result.out);
    const Run people =
        reg({QStringLiteral("list"), QStringLiteral("--format"), QStringLiteral("csv")});
    // The 1 after height 180 is the visit this measurement made; patientDataTakenWithoutMeasuring
    // expects 0 in that place.
    QVERIFY2(people.out.contains("1001,\"Müller, Jürgen\",male," + kept + ",180,1,"),
             people.out.constData());
}

// Rows vary what the request puts in 8315 and 8316 and list the answer files that must appear. The
// names always come from the request's file name: PRAXIS_EDV_1 still gives EDV1VELU.GDT. When both
// ids are missing, the answer's ids are taken from the name's halves, and a lower-case "velu" is
// echoed as given.
void TestMeasureGdt::answerNamedForItsWorkstation_data()
{
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<QByteArray>("receiver");
    QTest::addColumn<QByteArray>("sender");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QByteArray>("answerReceiver");
    QTest::addColumn<QByteArray>("answerSender");
    QTest::newRow("one workstation")
        << QStringList{"VELUEDV1.GDT"} << QByteArray("VELU") << QByteArray("EDV1")
        << QStringList{"EDV1VELU.GDT"} << QByteArray("EDV1") << QByteArray("VELU");
    QTest::newRow("a practice system id longer than the name's")
        << QStringList{"VELUEDV1.GDT"} << QByteArray("VELU") << QByteArray("PRAXIS_EDV_1")
        << QStringList{"EDV1VELU.GDT"} << QByteArray("PRAXIS_EDV_1") << QByteArray("VELU");
    QTest::newRow("our id in another case")
        << QStringList{"veluedv1.001"} << QByteArray("velu") << QByteArray("EDV1")
        << QStringList{"EDV1VELU.001"} << QByteArray("EDV1") << QByteArray("velu");
    QTest::newRow("neither 8315 nor 8316")
        << QStringList{"VELUEDV1.GDT"} << QByteArray() << QByteArray()
        << QStringList{"EDV1VELU.GDT"} << QByteArray("EDV1") << QByteArray("VELU");
    QTest::newRow("two workstations at once")
        << QStringList{"VELUA004.GDT", "VELUA005.GDT"} << QByteArray("VELU") << QByteArray("EDV1")
        << QStringList{"A004VELU.GDT", "A005VELU.GDT"} << QByteArray("EDV1") << QByteArray("VELU");
}

// The practice system looks for the answer under its request's name turned
// round; 8315 and 8316 say who asked whom, as the request gave them.
void TestMeasureGdt::answerNamedForItsWorkstation()
{
    QFETCH(QStringList, requests);
    QFETCH(QByteArray, receiver);
    QFETCH(QByteArray, sender);
    QFETCH(QStringList, answers);
    QFETCH(QByteArray, answerReceiver);
    QFETCH(QByteArray, answerSender);
    GdtLines lines;
    // Copies the patient, putting receiver into 8315 and sender into 8316, and drops either line
    // when its row gives it empty.
    for (const auto &[id, content] : gdtPatient()) {
        if (id == 8315 || id == 8316) {
            const QByteArray &given = id == 8315 ? receiver : sender;
            if (!given.isEmpty())
                lines.push_back({id, given});
        } else {
            lines.push_back({id, content});
        }
    }
    for (const QString &name : requests)
        writeFileBytes(inFolder(name), gdtRecord("6302", lines));
    box::SimulatedBox device(fastBox());
    // Nobody takes the answers meanwhile: neither waits for the other.
    const Run result =
        measureGdt(device, {QStringLiteral("--count"), QString::number(requests.size())});
    QVERIFY2(result.status == 0, result.err.constData());
    // No "has not taken" message: neither answer had to wait for an earlier one to be removed.
    QVERIFY2(!result.err.contains("has not taken"), result.err.constData());
    for (const QString &name : requests)
        QVERIFY(!QFile::exists(inFolder(name)));
    // "*VELU.*" matches only answers, whose names end in our id. Sorting makes the comparison
    // independent of directory order.
    QStringList written = QDir(folder()).entryList({QStringLiteral("*VELU.*")}, QDir::Files);
    written.sort();
    QCOMPARE(written, answers);
    for (const QString &name : answers) {
        const Fields fields = fieldsOf(gdtSplit(fileBytes(inFolder(name))).value());
        QCOMPARE(field(fields, 8315), answerReceiver);
        QCOMPARE(field(fields, 8316), answerSender);
    }
}

// Where the report's path cannot be spelled in 7-bit ASCII the values go
// out all the same, without the path, and the user learns why.
void TestMeasureGdt::sevenBitAnswerIntoAFolderWithUmlauts()
{
    // A subfolder with a non-ASCII name. Charset 1, as the messages below show, is the 7-bit one.
    const QString umlauts = m_files.filePath(QStringLiteral("Ärzte"));
    QVERIFY(QDir().mkpath(umlauts));
    GdtLines lines = gdtPatient("1");
    for (auto &[id, content] : lines) {
        // The names' umlaut bytes become "ue", so the request itself is plain 7-bit and only the
        // folder's path is not.
        if (id == 3101 || id == 3102)
            content.replace("\x81", "ue");
    }
    writeFileBytes(QDir(umlauts).filePath(QStringLiteral("VELUEDV1.GDT")),
                   gdtRecord("6302", lines));
    box::SimulatedBox device(fastBox());
    // Called through run rather than measureGdt because the request lies in this subfolder, not in
    // folder(). The UTF-8 locale makes the path in the message comparable with umlauts.toUtf8().
    const Run result = run({QStringLiteral("--port"), port(device), QStringLiteral("--gdt"),
                            umlauts, QStringLiteral("--register"), registerPath()},
                           inLocale(QStringLiteral("C.UTF-8")));
    QVERIFY2(result.status == 0, result.err.constData());
    QVERIFY2(result.err.contains("the answer to VELUEDV1.GDT goes without its report: the "
                                 "report's path \"" +
                                 umlauts.toUtf8()),
             result.err.constData());
    QVERIFY2(result.err.contains("cannot be written in 7-bit ASCII"), result.err.constData());
    const std::optional<GdtLines> answer =
        gdtSplit(fileBytes(QDir(umlauts).filePath(QStringLiteral("EDV1VELU.GDT"))));
    QVERIFY2(answer, "every line length and 8100 exact");
    const Fields fields = fieldsOf(*answer);
    QCOMPARE(field(fields, 9206), QByteArray("1"));
    QCOMPARE(field(fields, 3101), QByteArray("Mueller"));
    // The report's fields 6302 to 6305 are all absent, while the test values still come through.
    for (const int id : {6302, 6303, 6304, 6305})
        QVERIFY(fields.count(id) == 0);
    // If R were missing, operator[] would insert an empty pair, and decimalComma turns that into
    // -1e9 so the comparison fails.
    QCOMPARE(decimalComma(testsOf(*answer)["R"].first), 523.4);
    QVERIFY(fields.count(6220) > 0);
    // The report is written all the same, for whoever looks in the folder.
    QCOMPARE(QDir(umlauts).entryList({QStringLiteral("*.pdf")}, QDir::Files).size(), 1);
}

// The first row runs on the saved settings alone. The second overrides the decimal separator, the
// device tag and the report path by option.
void TestMeasureGdt::settingsAndTheirOptions_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("weight");
    QTest::addColumn<QByteArray>("resistance");
    QTest::addColumn<QByteArray>("deviceTag");
    QTest::addColumn<QString>("reportFolderSeen");
    QTest::newRow("as saved") << QStringList() << QByteArray("82.5") << QByteArray("523.4")
                              << QByteArray("SAVED") << "P:\\Velumet";
    QTest::newRow("options over the settings")
        << QStringList{"--gdt-decimal",     "comma",          "--gdt-device-tag", "GIVEN",
                       "--gdt-report-path", "\\\\server\\bia"}
        << QByteArray("82,5") << QByteArray("523,4") << QByteArray("GIVEN") << "\\\\server\\bia";
}

// What the user set in the window holds for velumet-measure, and each
// option overrides its setting for one run.
void TestMeasureGdt::settingsAndTheirOptions()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, weight);
    QFETCH(QByteArray, resistance);
    QFETCH(QByteArray, deviceTag);
    QFETCH(QString, reportFolderSeen);
    // Answer and report folders sit outside the request folder. They are cleared here because init
    // clears only folder() and both data rows share them.
    const QString answers = m_files.filePath(QStringLiteral("answers"));
    const QString reports = m_files.filePath(QStringLiteral("reports"));
    QDir(answers).removeRecursively();
    QDir(reports).removeRecursively();
    QVERIFY(QDir().mkpath(answers) && QDir().mkpath(reports));
    {
        QSettings saved(settingsFile(), QSettings::IniFormat);
        gdt::Settings values;
        values.answerFolder = answers;
        values.reportFolder = reports;
        // Reports are written into the reports folder, but 6305 names them under this path, as the
        // practice system's machine sees that folder.
        values.reportFolderAsSeen = QStringLiteral("P:\\Velumet");
        values.decimal = gdt::DecimalSeparator::Point;
        values.defaultDeviceTag = QStringLiteral("SAVED");
        gdt::saveSettings(saved, values);
    }
    GdtLines lines;
    // Without 8402 in the request, the device tag must come from the setting or the option.
    for (const auto &line : gdtPatient())
        if (line.first != 8402)
            lines.push_back(line);
    writeFileBytes(inFolder("VELUEDV1.GDT"), gdtRecord("6302", lines));
    box::SimulatedBox device(fastBox());
    const Run result = measureGdt(device, options);
    QVERIFY2(result.status == 0, result.err.constData());

    // Nothing remains in the request folder, because the answer and the report each went to their
    // own folder.
    QCOMPARE(QDir(folder()).entryList(QDir::Files | QDir::Hidden), QStringList());
    const std::optional<GdtLines> answer =
        gdtSplit(fileBytes(QDir(answers).filePath(QStringLiteral("EDV1VELU.GDT"))));
    QVERIFY2(answer, "every line length and 8100 exact");
    const Fields fields = fieldsOf(*answer);
    // 3623 holds the weight. It reads 82.5 with point and 82,5 with comma, and R follows the same
    // separator.
    QCOMPARE(field(fields, 3623), weight);
    QCOMPARE(testsOf(*answer)["R"].first, resistance);
    QCOMPARE(field(fields, 8402), deviceTag);
    const QStringList pdfs = QDir(reports).entryList({QStringLiteral("*.pdf")}, QDir::Files);
    QCOMPARE(pdfs.size(), 1);
    QCOMPARE(QString::fromLatin1(field(fields, 6305)), reportFolderSeen + u'\\' + pdfs.first());
}

// A patient already registered as 1001 with other spellings and height 178. The request's data
// must replace both, and the change trail keeps the old values.
void TestMeasureGdt::knownPatientTakesThePracticeSystemsData()
{
    QCOMPARE(reg({QStringLiteral("add"), QStringLiteral("1001"), QStringLiteral("--sex"),
                  QStringLiteral("male"), QStringLiteral("--born"), QStringLiteral("1961-05-20"),
                  QStringLiteral("--height"), QStringLiteral("178"), QStringLiteral("--name"),
                  QStringLiteral("Mueller, Juergen")})
                 .status,
             0);
    writeFileBytes(inFolder("VELUEDV1.GDT"), gdtRecord("6302", gdtPatient()));
    box::SimulatedBox device(fastBox());
    const Run result = measureGdt(device);
    QVERIFY2(result.status == 0, result.err.constData());
    QVERIFY2(result.err.contains("patient 1001: name, height changed to the practice system's"),
             result.err.constData());
    const Run people =
        reg({QStringLiteral("list"), QStringLiteral("--format"), QStringLiteral("csv")});
    QVERIFY2(people.out.contains("1001,\"Müller, Jürgen\",male,1961-05-20,180,1,"),
             people.out.constData());
    // The old values stay recognisable beside the practice system's.
    const Run trail = reg({QStringLiteral("changes"), QStringLiteral("1001"),
                           QStringLiteral("--format"), QStringLiteral("csv")});
    // Matching from the comma onward ignores whatever the trail puts before the source column.
    for (const char *line : {",velumet-measure (GDT),,name,\"Mueller, Juergen\",\"Müller, Jürgen\"",
                             ",velumet-measure (GDT),,height,178,180"})
        QVERIFY2(trail.out.contains(line), trail.out.constData());
}

// A patient number is the practice system's to choose; the report's name
// is ours, and stays in the folder.
void TestMeasureGdt::patientNumberNeverLeavesTheFolder()
{
    // The patient number is a relative path that would climb out of the folder if it were used as
    // a file name.
    GdtLines patient = gdtPatient();
    for (auto &[id, content] : patient) {
        if (id == 3000)
            content = "../../x";
    }
    writeFileBytes(inFolder("VELUEDV1.GDT"), gdtRecord("6302", patient));
    box::SimulatedBox device(fastBox());
    const Run result = measureGdt(device);
    QVERIFY2(result.status == 0, result.err.constData());
    const QStringList left = QDir(folder()).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(left.size(), 2);
    const QString report = left.filter(QStringLiteral(".pdf")).value(0);
    // The report's name keeps the number with its dots and slashes turned to underscores:
    // "../../x" becomes "______x", six underscores for six characters.
    QVERIFY2(report.startsWith(QStringLiteral("velumet-______x-")), qPrintable(report));
    // Nothing named x appeared among the fixture's files.
    QVERIFY(!QFileInfo::exists(m_files.filePath(QStringLiteral("x"))));
    const Fields fields = fieldsOf(gdtSplit(fileBytes(inFolder("EDV1VELU.GDT"))).value());
    // The answer still returns the number exactly as the request gave it.
    QCOMPARE(field(fields, 3000), QByteArray("../../x"));
    QCOMPARE(QString::fromLatin1(field(fields, 6305)), QDir::toNativeSeparators(inFolder(report)));
}

// A request that is none is said once and left as it is; one still being
// written is waited for; the whole one beside them is answered.
void TestMeasureGdt::takesOnlyWhatIsWholeAndARequest()
{
    // Three files are written at once. The first differs from a whole record only in its first
    // three bytes, which is enough for the program to refuse it as a request.
    const QByteArray whole = gdtRecord("6302", gdtPatient());
    QByteArray lying = whole;
    lying.replace(0, 3, "099");
    writeFileBytes(inFolder("VELUEDV1.GDT"), lying);
    // Half of a whole record. The program must wait for the rest rather than refuse or answer it.
    writeFileBytes(inFolder("VELUEDV1.001"), whole.left(whole.size() / 2));
    const QByteArray show = gdtRecord("6311", gdtPatient());
    writeFileBytes(inFolder("VELUEDV1.002"), show);
    box::SimulatedBox device(fastBox());
    bool completed = false;
    QElapsedTimer clock;
    clock.start();
    // After a second, the callback checks that the half file is still there and unanswered, then
    // writes it whole, once.
    const Run result = measureGdt(device, {}, [&](QProcess &, const QByteArray &) {
        // After a second of the program watching, the rest arrives.
        if (!completed && clock.elapsed() > 1000) {
            QVERIFY(QFile::exists(inFolder("VELUEDV1.001")));
            QVERIFY(!QFile::exists(inFolder("EDV1VELU.001")));
            writeFileBytes(inFolder("VELUEDV1.001"), whole);
            completed = true;
        }
    });
    QVERIFY2(result.status == 0, result.err.constData());
    QVERIFY(completed);
    // The refusal is said exactly once, although the program keeps watching the folder for more
    // than a second.
    QCOMPARE(result.err.count("VELUEDV1.GDT is left as it is"), 1);
    QCOMPARE(fileBytes(inFolder("VELUEDV1.GDT")), lying);
    // Showing an examination is the window's.
    QCOMPARE(result.err.count("VELUEDV1.002 asks to show patient 1001's examinations"), 1);
    QCOMPARE(fileBytes(inFolder("VELUEDV1.002")), show);
    QVERIFY(!QFile::exists(inFolder("VELUEDV1.001")));
    // The completed request was taken and answered under its counted name.
    QVERIFY(gdtSplit(fileBytes(inFolder("EDV1VELU.001"))));
}

// Oldest first, each answered under its own counted name, so neither
// waits for the other to be taken.
void TestMeasureGdt::twoRequestsOldestFirst()
{
    // A second patient, 1002, weighing 70. It is written as .002 but then made a minute older, so
    // order comes from the file time and not from the extension.
    GdtLines second = gdtPatient();
    for (auto &[id, content] : second) {
        if (id == 3000)
            content = "1002";
        if (id == 3623)
            content = "70";
    }
    writeFileBytes(inFolder("VELUEDV1.002"), gdtRecord("6302", second));
    writeFileBytes(inFolder("VELUEDV1.001"), gdtRecord("6302", gdtPatient()));
    QFile older(inFolder("VELUEDV1.002"));
    // setFileTime works only on an open file, hence the ReadWrite open.
    QVERIFY(older.open(QIODevice::ReadWrite));
    QVERIFY(older.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-60),
                              QFileDevice::FileModificationTime));
    older.close();
    box::SimulatedBox device(fastBox());
    const Run result = measureGdt(device, {QStringLiteral("--count"), QStringLiteral("2")});
    QVERIFY2(result.status == 0, result.err.constData());
    // The records in the order measured, each with its request's weight.
    const QStringList records = lines(result.out);
    QCOMPARE(records.size(), 2);
    QCOMPARE(jsonLine(records[0]).value(QStringLiteral("weight")).toDouble(), 70.0);
    QCOMPARE(jsonLine(records[1]).value(QStringLiteral("weight")).toDouble(), 82.5);
    // Each answer carries its own request's patient number under the matching counted name.
    for (const auto &[name, number] : {std::pair{"EDV1VELU.002", QByteArray("1002")},
                                       std::pair{"EDV1VELU.001", QByteArray("1001")}})
        QCOMPARE(field(fieldsOf(gdtSplit(fileBytes(inFolder(name))).value()), 3000), number);
}

// A 6301 only brings the patient's data: the register takes it, the file
// goes, and the measurement is the 6302's beside it.
void TestMeasureGdt::patientDataTakenWithoutMeasuring()
{
    // The 6301 is made the older, so it is handled first. The 6302 is for patient 1002, so the two
    // cannot be mixed up.
    GdtLines measured = gdtPatient();
    for (auto &[id, content] : measured) {
        if (id == 3000)
            content = "1002";
    }
    writeFileBytes(inFolder("VELUEDV1.001"), gdtRecord("6301", gdtPatient()));
    writeFileBytes(inFolder("VELUEDV1.002"), gdtRecord("6302", measured));
    QFile older(inFolder("VELUEDV1.001"));
    QVERIFY(older.open(QIODevice::ReadWrite));
    QVERIFY(older.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-60),
                              QFileDevice::FileModificationTime));
    older.close();
    box::SimulatedBox device(fastBox());
    const Run result = measureGdt(device);
    QVERIFY2(result.status == 0, result.err.constData());
    QVERIFY2(result.err.contains("patient 1001 added to the register from VELUEDV1.001"),
             result.err.constData());
    QVERIFY(!QFile::exists(inFolder("VELUEDV1.001")));
    // Only one record on output: the 6301 produced no measurement.
    QCOMPARE(lines(result.out).size(), 1);
    QCOMPARE(field(fieldsOf(gdtSplit(fileBytes(inFolder("EDV1VELU.002"))).value()), 3000),
             QByteArray("1002"));
    // In the register, with no visit.
    const Run people =
        reg({QStringLiteral("list"), QStringLiteral("--format"), QStringLiteral("csv")});
    // The 0 after height 180 means the patient is in the register with no visit.
    QVERIFY2(people.out.contains("1001,\"Müller, Jürgen\",male,1961-05-20,180,0"),
             people.out.constData());
}

// An answer already lying under EDV1VELU.GDT is one the practice system has not read yet. The
// program must wait for it to go before writing the new answer, and the request stays until then.
void TestMeasureGdt::neverOverwritesAnAnswerNotTaken()
{
    const QByteArray earlier = gdtRecord("6310", {{3000, "0999"}});
    writeFileBytes(inFolder("EDV1VELU.GDT"), earlier);
    writeFileBytes(inFolder("VELUEDV1.GDT"), gdtRecord("6302", gdtPatient()));
    box::SimulatedBox device(fastBox());
    bool taken = false;
    // peek reads standard error without consuming it, and the read channel is set back afterwards,
    // so the fixture's own reading is left as it was.
    const Run result = measureGdt(device, {}, [&](QProcess &process, const QByteArray &) {
        if (taken)
            return;
        // The practice system takes its earlier answer only after we said
        // the new one waits.
        process.setReadChannel(QProcess::StandardError);
        const bool waits = process.peek(65536).contains("has not taken the earlier answer");
        process.setReadChannel(QProcess::StandardOutput);
        if (waits) {
            // While the program waits, the earlier answer is untouched and the request is still
            // there. Removing the answer plays the practice system taking it.
            QCOMPARE(fileBytes(inFolder("EDV1VELU.GDT")), earlier);
            QVERIFY(QFile::exists(inFolder("VELUEDV1.GDT")));
            QVERIFY(QFile::remove(inFolder("EDV1VELU.GDT")));
            taken = true;
        }
    });
    QVERIFY2(result.status == 0, result.err.constData());
    QVERIFY(taken);
    const Fields fields = fieldsOf(gdtSplit(fileBytes(inFolder("EDV1VELU.GDT"))).value());
    QCOMPARE(field(fields, 3000), QByteArray("1001"));
    QVERIFY(!QFile::exists(inFolder("VELUEDV1.GDT")));
}

// A silent box with a 0.3 second timeout. The run ends with status 1 and an error record, and the
// request stays byte for byte with nothing else written.
void TestMeasureGdt::failedMeasurementLeavesTheRequest()
{
    const QByteArray request = gdtRecord("6302", gdtPatient());
    writeFileBytes(inFolder("VELUEDV1.GDT"), request);
    box::Behaviour silent = fastBox();
    silent.fault = box::Fault::Silent;
    box::SimulatedBox device(silent);
    const Run result = measureGdt(device, {QStringLiteral("--timeout"), QStringLiteral("0.3")});
    QCOMPARE(result.status, 1);
    QVERIFY(jsonLine(lines(result.out).value(0)).contains(QStringLiteral("error")));
    QCOMPARE(QDir(folder()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("VELUEDV1.GDT")});
    QCOMPARE(fileBytes(inFolder("VELUEDV1.GDT")), request);
}

// With count 0 the run goes on until interrupted, so SIGTERM is a normal end and gives status 0.
// With count 1, the status is 128 plus the signal number, for example 143 where SIGTERM is 15.
void TestMeasureGdt::stoppedWhileWaitingForRequests_data()
{
    QTest::addColumn<QString>("count");
    QTest::addColumn<int>("status");
    // Stopping is how a run until interrupted ends; one that was to answer a
    // request did not.
    QTest::newRow("until interrupted") << "0" << 0;
    QTest::newRow("one request asked for") << "1" << 128 + SIGTERM;
}

void TestMeasureGdt::stoppedWhileWaitingForRequests()
{
    QFETCH(QString, count);
    QFETCH(int, status);
    box::SimulatedBox device(fastBox());
    QElapsedTimer clock;
    clock.start();
    bool sent = false;
    const Run result = measureGdt(device, {QStringLiteral("--count"), count},
                                  [&](QProcess &process, const QByteArray &) {
                                      // A second into waiting on the empty folder, the signal is
                                      // sent once.
                                      if (!sent && clock.elapsed() > 1000) {
                                          sendSignal(process, SIGTERM);
                                          sent = true;
                                      }
                                  });
    QVERIFY(sent);
    QCOMPARE(result.status, status);
    // No output and an empty folder: nothing was measured or written.
    QCOMPARE(result.out, QByteArray());
    QVERIFY(QDir(folder()).isEmpty());
}

// Each row adds arguments that must make the program exit with status 2, before it opens the port
// or creates the register.
void TestMeasureGdt::refusedBeforeThePortOpens_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("says");
    QTest::newRow("--gdt with --person") << QStringList{"--person", "1001"} << "give --person only";
    QTest::newRow("--gdt with --sex") << QStringList{"--sex", "m"} << "give --sex only";
    QTest::newRow("--gdt with --age") << QStringList{"--age", "40"} << "give --age only";
    QTest::newRow("an id that cannot name a file")
        << QStringList{"--gdt-id", "A/B"} << "--gdt-id: a GDT id";
    QTest::newRow("a folder that is missing") << QStringList{"--gdt", "/nonexistent/gdt"}
                                              << "the GDT folder /nonexistent/gdt does not exist";
    QTest::newRow("an answer folder that is missing")
        << QStringList{"--gdt-answer-folder", "/nonexistent/answers"}
        << "the folder for GDT answers /nonexistent/answers does not exist";
    QTest::newRow("a report folder that is missing")
        << QStringList{"--gdt-report-folder", "/nonexistent/reports"}
        << "the folder for reports /nonexistent/reports does not exist";
    QTest::newRow("a character set we do not write")
        << QStringList{"--gdt-charset", "ebcdic"} << "--gdt-charset takes automatic, ascii";
    QTest::newRow("UTF-8, which 9206 cannot name")
        << QStringList{"--gdt-charset", "utf-8"} << "GDT 2.1 has no code for UTF-8";
    QTest::newRow("a separator that is none")
        << QStringList{"--gdt-decimal", "semicolon"} << "--gdt-decimal takes comma or point";
}

void TestMeasureGdt::refusedBeforeThePortOpens()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, says);
    box::SimulatedBox device(fastBox());
    const Run refused = measureGdt(device, arguments);
    QCOMPARE(refused.status, 2);
    QVERIFY2(refused.err.contains(says.toUtf8()), refused.err.constData());
    QCOMPARE(refused.out, QByteArray());
    // The register file never appears, which shows the refusal came before any register work.
    QVERIFY(!QFile::exists(registerPath()));
}

// A null QByteArray means no file at all. The second row puts a text file under the library's
// name.
void TestMeasureGdt::withoutItsReportLibrary_data()
{
    QTest::addColumn<QByteArray>("library");
    QTest::addColumn<QString>("says");
    QTest::newRow("the library missing") << QByteArray() << "which is missing";
    QTest::newRow("a file by its name that is no library")
        << QByteArray("not a shared object\n") << "which cannot be loaded";
}

// velumet-measure copied into a folder of its own, as an installation that
// lost its report library or holds a broken one: --gdt refuses before the
// register is made or the port opened, and everything else still works.
void TestMeasureGdt::withoutItsReportLibrary()
{
    QFETCH(QByteArray, library);
    QFETCH(QString, says);
    const QTemporaryDir installed;
    // The program is copied alone, so the report library it looks for in its own folder is missing
    // unless a row writes one.
    const QString program = installed.filePath(QFileInfo(measureProgram).fileName());
    QVERIFY(QFile::copy(measureProgram, program));
    const QString libraryPath =
        installed.filePath(QFileInfo(QStringLiteral(VELUMET_MEASURE_REPORT)).fileName());
    // isNull rather than isEmpty, so only the first row's QByteArray() writes nothing.
    if (!library.isNull())
        writeFileBytes(libraryPath, library);
    // Applies the fixture's locale setup, then points the process at the copy instead of
    // measureProgram.
    const Prepare copied = [&](QProcess &process) {
        inLocale(QStringLiteral("C.UTF-8"))(process);
        process.setProgram(program);
    };
    writeFileBytes(inFolder("VELUEDV1.GDT"), gdtRecord("6302", gdtPatient()));
    box::SimulatedBox device(fastBox());

    const Run refused = run({QStringLiteral("--port"), port(device), QStringLiteral("--gdt"),
                             folder(), QStringLiteral("--register"), registerPath()},
                            copied);
    QCOMPARE(refused.status, 2);
    const QByteArray message = "velumet-measure: --gdt needs the report library " +
                               libraryPath.toUtf8() + ", " + says.toUtf8();
    // The message must name the exact path the copy looked for the library at.
    QVERIFY2(refused.err.startsWith(message), refused.err.constData());
    QCOMPARE(refused.out, QByteArray());
    QVERIFY(!QFile::exists(registerPath()));
    // The request stays in place for an installation that works.
    QVERIFY(QFile::exists(inFolder("VELUEDV1.GDT")));

    // Without --gdt the same copy measures normally, since only GDT needs the report library.
    const Run measured =
        run({QStringLiteral("--port"), port(device), QStringLiteral("--count"), QStringLiteral("1"),
             QStringLiteral("--format"), QStringLiteral("json")},
            copied);
    QVERIFY2(measured.status == 0, measured.err.constData());
    QCOMPARE(jsonLine(lines(measured.out).value(0)).value(QStringLiteral("resistance")).toDouble(),
             523.4);
}

// Builds main with a QCoreApplication and no GUI. The moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestMeasureGdt)
#include "tst_measuregdt.moc"
