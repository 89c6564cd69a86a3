/*
 * Runs the measure and register programs through the RegisterTest helpers, against a simulated
 * device and a register file, and checks the FHIR they write. The measure program appends one
 * bundle per measurement to a line-delimited file and prints JSON records on stdout; register
 * export writes the stored history as a single bundle. observedValues flattens any such output
 * into a map from observation identifier to value, which is how bundles are matched to records and
 * one export to another. Before each test, init clears both files and adds record 1001, which the
 * measuring and export tests rely on.
 */
#include "record/record.h"
#include "support/fhircheck.h"
#include "support/gdtbytes.h"
#include "support/registerfixture.h"

#include <QJsonArray>

#include <map>

namespace {

// Each observation's value by the measurement's UUID and the value's code,
// as its identifier names them, over every bundle of the file.
std::map<QString, QJsonValue> observedValues(const QByteArray &bundles)
{
    std::map<QString, QJsonValue> values;
    // A trailing newline gives an empty last line, which parses to an empty object and adds
    // nothing.
    for (const QByteArray &line : bundles.split('\n')) {
        const QJsonArray entries =
            QJsonDocument::fromJson(line).object().value(QStringLiteral("entry")).toArray();
        for (const QJsonValue &entry : entries) {
            const QJsonObject resource =
                entry.toObject().value(QStringLiteral("resource")).toObject();
            if (resource.value(QStringLiteral("resourceType")) != QLatin1String("Observation"))
                continue;
            // Keyed by the first identifier's value; a repeated identifier keeps the last bundle's
            // value.
            values[resource.value(QStringLiteral("identifier"))
                       .toArray()
                       .at(0)
                       .toObject()
                       .value(QStringLiteral("value"))
                       .toString()] = resource.value(QStringLiteral("valueQuantity"))
                                          .toObject()
                                          .value(QStringLiteral("value"));
        }
    }
    return values;
}

} // namespace

// velumet-measure --fhir and velumet-register export --format fhir, as
// scripts run them: bundles a server takes, of the values the records
// hold, the same however often they are written.
class TestFhirPrograms : public RegisterTest
{
    Q_OBJECT

private slots:
    void init();
    void measureAppendsABundleAMeasurement_data();
    void measureAppendsABundleAMeasurement();
    void exportIsTheSameTwice_data();
    void exportIsTheSameTwice();
    void refusals_data();
    void refusals();

private:
    // Lives in the fixture's file directory and is removed in init.
    QString fhirPath() const { return m_files.filePath(QStringLiteral("bundles.ndjson")); }
};

void TestFhirPrograms::init()
{
    // The bundle file is appended to, so lines left from an earlier test would spoil the line
    // count.
    QFile::remove(registerPath());
    QFile::remove(fhirPath());
    // The name has non-ASCII letters, so they must carry through to the bundles.
    const Run added =
        reg({QStringLiteral("add"), QStringLiteral("1001"), QStringLiteral("--sex"),
             QStringLiteral("female"), QStringLiteral("--born"), QStringLiteral("1961-05-20"),
             QStringLiteral("--height"), QStringLiteral("164"), QStringLiteral("--name"),
             QStringLiteral("Müller, Jürgen")});
    // A failed add would make every later check meaningless, so its stderr is shown.
    QVERIFY2(added.status == 0, added.err.constData());
}

void TestFhirPrograms::measureAppendsABundleAMeasurement_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("gdt");
    QTest::addColumn<int>("count");
    // The number of measurements, and so of bundle lines: two with --count 2, one from the
    // practice system's request.
    QTest::newRow("--person, en_US") << "en_US.UTF-8" << false << 2;
    QTest::newRow("--person, de_DE") << "de_DE.UTF-8" << false << 2;
    QTest::newRow("--gdt, de_DE") << "de_DE.UTF-8" << true << 1;
}

// Each measurement one line, for the person from the register or from the
// practice system's request: every value of the JSON record the same run
// wrote, under that record's UUID, and a file for the user alone.
void TestFhirPrograms::measureAppendsABundleAMeasurement()
{
    QFETCH(QString, locale);
    QFETCH(bool, gdt);
    QFETCH(int, count);
    if (fhircheck::nodeMissing())
        QSKIP(fhircheck::whyNoNode());
    // A simulated device answering with fixed values; its port is handed to the program.
    box::SimulatedBox device(fastBox({5230, 600, 4000, 3900}));
    // JSON on stdout gives the records to compare against, while the bundles go to the file.
    const QStringList output{QStringLiteral("--format"), QStringLiteral("json"),
                             QStringLiteral("--fhir"), fhirPath()};
    Run result;
    if (gdt) {
        const QString folder = m_files.filePath(QStringLiteral("gdt"));
        // Recreated empty, so only this request file is present.
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
        writeFileBytes(QDir(folder).filePath(QStringLiteral("VELUEDV1.GDT")),
                       gdtRecord("6302", gdtPatient()));
        // Here the person is taken from the request file, with the register also given.
        result = run(QStringList{QStringLiteral("--port"), port(device), QStringLiteral("--gdt"),
                                 folder, QStringLiteral("--register"), registerPath()} +
                         output,
                     inLocale(locale));
    } else {
        // Two measurements with no pause between them, with the weight given on the command line.
        result = measurePerson(device, QStringLiteral("1001"),
                               QStringList{QStringLiteral("--weight"), QStringLiteral("58.5"),
                                           QStringLiteral("--count"), QStringLiteral("2"),
                                           QStringLiteral("--interval"), QStringLiteral("0")} +
                                   output,
                               inLocale(locale));
    }
    QVERIFY2(result.status == 0, result.err.constData());
    // The group and other read bits must both be clear.
    QCOMPARE(QFile::permissions(fhirPath()) & (QFile::ReadGroup | QFile::ReadOther),
             QFileDevice::Permissions());
    const QByteArray bundles = fileBytes(fhirPath());
    // One bundle per line, each ending in a newline.
    QCOMPARE(int(bundles.count('\n')), count);
    const fhircheck::Result checked = fhircheck::check(fhirPath());
    QVERIFY2(checked.status == 0, qPrintable(checked.output));

    const std::map<QString, QJsonValue> observed = observedValues(bundles);
    // Maps observation codes to record JSON keys, a sample across measured, derived and entered
    // values.
    const std::map<QString, QString> codes{
        {QStringLiteral("resistance"), QStringLiteral("resistance")},
        {QStringLiteral("phase-angle"), QStringLiteral("phase_angle")},
        {QStringLiteral("29463-7"), QStringLiteral("weight")},
        {QStringLiteral("39156-5"), QStringLiteral("bmi")},
        {QStringLiteral("fat-free-mass"), QStringLiteral("ffm")},
        {QStringLiteral("biva-distance"), QStringLiteral("biva_distance")},
        {QStringLiteral("total-body-water"), QStringLiteral("tbw")},
    };
    const QStringList records = lines(result.out);
    QCOMPARE(records.size(), count);
    for (const QString &line : records) {
        const QJsonObject record = jsonLine(line);
        const QString uuid = record.value(QStringLiteral("uuid")).toString();
        // A record without a valid UUID could not be matched to its observations.
        QVERIFY2(!QUuid::fromString(uuid).isNull(), qPrintable(line));
        for (const auto &[code, key] : codes) {
            // Looked up by the record's UUID, a slash and the code, the way the bundle names its
            // observations.
            const auto value = observed.find(uuid + u'/' + code);
            QVERIFY2(value != observed.end(), qPrintable(code));
            // The same JSON value, so the bundle's number is the record's own, whatever the
            // locale.
            QCOMPARE(value->second, record.value(key));
        }
    }
}

void TestFhirPrograms::exportIsTheSameTwice_data()
{
    QTest::addColumn<QString>("locale");
    QTest::newRow("en_US") << "en_US.UTF-8";
    QTest::newRow("de_DE") << "de_DE.UTF-8";
}

// The history as one bundle: written twice, the same bytes, so a server
// sent both finds each resource again; --since keeps the later measurement
// alone; the record number under the register's own namespace, or the one
// given.
void TestFhirPrograms::exportIsTheSameTwice()
{
    QFETCH(QString, locale);
    if (fhircheck::nodeMissing())
        QSKIP(fhircheck::whyNoNode());
    const QString journal = m_files.filePath(QStringLiteral("journal.csv"));
    // Two measurements a week apart, imported as the history of 1001.
    writeFileBytes(journal, recordformat::csvHeader(false) +
                                "2026-12-01T10:00:00.000+01:00,3,523,60,6.5,400,390,\r\n"
                                "2026-12-08T10:00:00.000+01:00,3,520,61,6.7,400,390,\r\n");
    QCOMPARE(reg({QStringLiteral("import"), QStringLiteral("1001"), journal}).status, 0);
    const QStringList exportFhir{QStringLiteral("export"), QStringLiteral("1001"),
                                 QStringLiteral("--format"), QStringLiteral("fhir")};
    const Run first = reg(exportFhir, inLocale(locale));
    QVERIFY2(first.status == 0, first.err.constData());
    // A second export must match the first byte for byte, so resending creates no new resources.
    QCOMPARE(reg(exportFhir, inLocale(locale)).out, first.out);
    writeFileBytes(fhirPath(), first.out);
    const fhircheck::Result checked = fhircheck::check(fhirPath());
    QVERIFY2(checked.status == 0, qPrintable(checked.output));
    // The second row's 6.7 is written with a point, even in the German locale.
    QVERIFY2(first.out.contains("\"value\":6.7"), first.out.constData());

    const QJsonObject patient = QJsonDocument::fromJson(first.out)
                                    .object()
                                    .value(QStringLiteral("entry"))
                                    .toArray()
                                    .at(0)
                                    .toObject()
                                    .value(QStringLiteral("resource"))
                                    .toObject();
    const QJsonObject identifier =
        patient.value(QStringLiteral("identifier")).toArray().at(0).toObject();
    // Without --fhir-identifier-system, the identifier's value is the record number.
    QCOMPARE(identifier.value(QStringLiteral("value")).toString(), QStringLiteral("1001"));
    QVERIFY(identifier.value(QStringLiteral("system"))
                .toString()
                .startsWith(QStringLiteral("urn:uuid:")));

    // Keeps measurements from the given day on, and names the given system instead.
    const Run since =
        reg(exportFhir + QStringList{QStringLiteral("--since"), QStringLiteral("2026-12-08"),
                                     QStringLiteral("--fhir-identifier-system"),
                                     QStringLiteral("https://hospital.example/mrn")},
            inLocale(locale));
    QVERIFY2(since.status == 0, since.err.constData());
    QVERIFY(since.out.contains("\"system\":\"https://hospital.example/mrn\""));
    // The earlier measurement's time is absent and the later one's is present.
    QVERIFY(!since.out.contains("2026-12-01T10:00:00.000+01:00"));
    QVERIFY(since.out.contains("2026-12-08T10:00:00.000+01:00"));
    // The later measurement's observations are the ones of the whole
    // history: the same identifiers.
    const std::map<QString, QJsonValue> all = observedValues(first.out);
    // Each identifier of the partial export must exist in the full one with the same value; at()
    // requires that it be there.
    for (const auto &[identifierValue, value] : observedValues(since.out))
        QCOMPARE(all.at(identifierValue), value);
}

void TestFhirPrograms::refusals_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    // --fhir with a port but no --person.
    QTest::newRow("--fhir without a person from the register")
        << "measure" << QStringList{"--port", "3", "--fhir", "b.ndjson"}
        << "--fhir needs the person from the register";
    QTest::newRow("--fhir-identifier-system without --fhir")
        << "measure"
        << QStringList{"--port", "3", "--person", "1001", "--fhir-identifier-system", "urn:x:y"}
        << "--fhir-identifier-system goes with --fhir";
    // A phrase with a blank cannot be an absolute URI.
    QTest::newRow("a namespace that is no URI")
        << "register"
        << QStringList{"export",        "1001", "--format", "fhir", "--fhir-identifier-system",
                       "record numbers"}
        << "is no absolute URI";
    QTest::newRow("--since of no time")
        << "register" << QStringList{"export", "1001", "--format", "fhir", "--since", "Tuesday"}
        << "--since takes a time";
    QTest::newRow("--since without fhir")
        << "register" << QStringList{"export", "1001", "--since", "2026-12-01"}
        << "--since goes with --format fhir";
    // fhir is a format of export alone.
    QTest::newRow("fhir for another command")
        << "register" << QStringList{"history", "1001", "--format", "fhir"}
        << "--format takes text, csv or json";
}

// A wrong command line is refused with 2 before any port or file is
// touched.
void TestFhirPrograms::refusals()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    // Register rows run the register program; the rest run the measure program.
    const Run result = program == QLatin1String("register") ? reg(arguments) : run(arguments);
    // 2 is the status for a refused command line.
    QCOMPARE(result.status, 2);
    QVERIFY2(result.err.contains(message.toUtf8()), result.err.constData());
    // Nothing is written to stdout.
    QCOMPARE(result.out, QByteArray());
    // The relative file named in the first row must not have been created.
    QVERIFY(!QFileInfo::exists(QStringLiteral("b.ndjson")));
}

QTEST_GUILESS_MAIN(TestFhirPrograms)
#include "tst_fhirprograms.moc"
