/*
 * Builds the FHIR transaction bundle for a person and one measurement record, writes it to a
 * temporary file and has an external checker judge it. It then compares the patient resource and
 * each observation with the record's own JSON form. A second test spoils one field of an accepted
 * bundle at a time and expects the checker to refuse it for a named reason. A third inspects the
 * conditional update's search URL and the observation identifiers, which must lead back to the
 * same patient and measurement. Every checker test skips when fhircheck reports that it cannot
 * run.
 */
#include "fhir/fhirbundle.h"
#include "fhir/fhircodes.h"
#include "record/record.h"
#include "register/visit.h"
#include "support/fhircheck.h"
#include "support/filebytes.h"
#include "support/registersamples.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <map>

// Registers Person as a metatype so it can serve as a data column.
Q_DECLARE_METATYPE(registry::Person)

namespace {

// Every observation's effectiveDateTime must equal this string exactly.
const QString measured = QStringLiteral("2026-12-01T10:00:00.000+01:00");
// The identifier system given to most bundles; one search row passes a different one.
const QString ourSystem = QStringLiteral("urn:uuid:6f1c2a52-3a6e-4c1b-9f5e-0d9b8e7a6c54");

// The record velumet-measure writes of a visit of person's, with a UUID
// unless it is to lack one.
Record recordOf(const registry::Person &person, const QString &error = QString(),
                bool withUuid = true)
{
    // The same visit time for every record, later matched against each observation.
    registry::Visit visit = visitAt(measured);
    // This UUID reappears in each observation identifier, followed by a slash and the code.
    if (withUuid)
        visit.uuid = QUuid(QStringLiteral("3f0a6a1e-8d2b-4c55-9e3f-5b7c1d2e4a60"));
    // The analysis uses the built-in default reference.
    Record record = registry::recordOf(
        person, visit, *analysis::builtInReference(analysis::defaultReferenceName()));
    // Set after the record is built, so a failed record still holds its values; the bundle must
    // carry no observation for it.
    record.error = error;
    return record;
}

QJsonArray entries(const QJsonObject &bundle)
{
    // A bundle without entries yields an empty array.
    return bundle.value(QStringLiteral("entry")).toArray();
}

QJsonObject resourceOf(const QJsonValue &entry)
{
    return entry.toObject().value(QStringLiteral("resource")).toObject();
}

// An observation's code, ours or LOINC's.
QString codeOf(const QJsonObject &resource)
{
    // Only the first coding is read. A resource without a code, such as the patient, yields an
    // empty string, because each missing step gives an undefined or empty JSON value.
    return resource.value(QStringLiteral("code"))
        .toObject()
        .value(QStringLiteral("coding"))
        .toArray()
        .at(0)
        .toObject()
        .value(QStringLiteral("code"))
        .toString();
}

// The bundle's observations by their code.
std::map<QString, QJsonObject> observations(const QJsonObject &bundle)
{
    std::map<QString, QJsonObject> found;
    for (const QJsonValue &entry : entries(bundle)) {
        const QJsonObject resource = resourceOf(entry);
        if (resource.value(QStringLiteral("resourceType")) == QLatin1String("Observation"))
            found[codeOf(resource)] = resource;
    }
    return found;
}

QJsonObject patientOf(const QJsonObject &bundle)
{
    // Relies on the patient being the first entry.
    return resourceOf(entries(bundle).at(0));
}

} // namespace

// The FHIR transaction of a person's measurements: what the checker takes,
// the values the records hold, and requests that find their own again.
class TestFhir : public QObject
{
    Q_OBJECT

private slots:
    void bundleOfRecords_data();
    void bundleOfRecords();
    void checkerBites_data();
    void checkerBites();
    void searchesFindTheirOwn_data();
    void searchesFindTheirOwn();

private:
    // The checker's verdict on bundle, written to a file of its own.
    fhircheck::Result check(const QJsonObject &bundle) const;

    // One temporary directory for all slots, removed with the test object.
    QTemporaryDir m_dir;
};

fhircheck::Result TestFhir::check(const QJsonObject &bundle) const
{
    // Each call overwrites the same file.
    const QString path = m_dir.filePath(QStringLiteral("bundle.json"));
    writeFileBytes(path, fhir::compact(bundle));
    return fhircheck::check(path);
}

void TestFhir::bundleOfRecords_data()
{
    QTest::addColumn<registry::Person>("person");
    // The date of birth as the register writes it.
    QTest::addColumn<QString>("born");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("withUuid");
    QTest::addColumn<QStringList>("withheld");
    // The number of observations: 16 with every value, 12 with four withheld, and none for a
    // failed record or one without a UUID.
    QTest::addColumn<int>("count");

    const registry::Person adult = erika();
    QTest::newRow("whole date of birth, every value")
        << adult << QStringLiteral("1961-05-20") << QString() << true << QStringList() << 16;
    // Partial dates change only the patient resource, so the count stays 16.
    QTest::newRow("partial date of birth, year and month")
        << adult << QStringLiteral("1961-05") << QString() << true << QStringList() << 16;
    QTest::newRow("partial date of birth, year alone")
        << adult << QStringLiteral("1961") << QString() << true << QStringList() << 16;
    // Kyle's and Barbosa-Silva's populations start at 20 and 18.
    registry::Person young = erika();
    // Born so that the row's age of 16 holds at the visit; below both lower ages, four values are
    // withheld.
    young.born = QDate(2010, 1, 1);
    QTest::newRow("values withheld for a girl of 16")
        << young << QStringLiteral("2010-01-01") << QString() << true
        << QStringList{QStringLiteral("fat-free-mass"), QStringLiteral("fat-mass"),
                       QStringLiteral("body-fat"), QStringLiteral("phase-angle-z")}
        << 12;
    // With the error set, the bundle carries no observation but must still pass the checker.
    QTest::newRow("a failed measurement")
        << adult << QStringLiteral("1961-05-20")
        << QStringLiteral("bad frame: the frame is malformed (Overflow, 6)") << true
        << QStringList() << 0;
    // Without a UUID the bundle holds no observations, although the record has values.
    QTest::newRow("a record without its UUID")
        << adult << QStringLiteral("1961-05-20") << QString() << false << QStringList() << 0;
    registry::Person umlauts = erika();
    // Non-ASCII letters must come through the JSON and the checker unchanged, as compared at the
    // name text below.
    umlauts.name = QStringLiteral("Müller-Lüdenscheidt, Jürgen Ößwald");
    // Also switches sex, so the gender check sees the other key.
    umlauts.sex = analysis::Sex::Male;
    QTest::newRow("a name with umlauts")
        << umlauts << QStringLiteral("1961-05-20") << QString() << true << QStringList() << 16;
}

// Each bundle passes the checker, names the person as the register keeps
// them, and holds each value the record holds, as the record writes it.
void TestFhir::bundleOfRecords()
{
    QFETCH(registry::Person, person);
    QFETCH(QString, born);
    QFETCH(QString, error);
    QFETCH(bool, withUuid);
    QFETCH(QStringList, withheld);
    QFETCH(int, count);
    // Skips rather than fails when the checker cannot run.
    if (fhircheck::nodeMissing())
        QSKIP(fhircheck::whyNoNode());
    const Record record = recordOf(person, error, withUuid);
    fhir::Patient patient = fhir::patientOf(person);
    // Overrides the date derived from the person, so partial dates can be tested without a partial
    // QDate.
    patient.born = born;
    const QJsonObject bundle = fhir::bundle(patient, {record}, ourSystem);
    const fhircheck::Result checked = check(bundle);
    // On refusal, the checker's output becomes the failure message.
    QVERIFY2(checked.status == 0, qPrintable(checked.output));

    const QJsonObject resource = patientOf(bundle);
    QCOMPARE(resource.value(QStringLiteral("birthDate")).toString(), born);
    QCOMPARE(resource.value(QStringLiteral("name"))
                 .toArray()
                 .at(0)
                 .toObject()
                 .value(QStringLiteral("text")),
             QJsonValue(person.name));
    QCOMPARE(resource.value(QStringLiteral("gender")).toString(), analysis::sexKey(person.sex));

    const std::map<QString, QJsonObject> found = observations(bundle);
    QCOMPARE(int(found.size()), count);
    // The record's own JSON form is the reference, so values compare number for number as the
    // record writes them.
    const QJsonObject written = recordformat::jsonObject(record);
    // Walks every known code, not just those found, so both missing and unexpected observations
    // are caught.
    for (const fhir::codes::Code &code : fhir::codes::all) {
        const auto observation = found.find(QLatin1String(code.code));
        const QJsonValue value = written.value(QLatin1String(code.recordKey));
        if (observation == found.end()) {
            // A code may lack an observation only if the record wrote no number for it, or the
            // whole record was left out for its error or its missing UUID.
            QVERIFY2(!value.isDouble() || !error.isEmpty() || !withUuid, code.code);
            continue;
        }
        // An observation that was found must not be one of the withheld codes.
        QVERIFY2(!withheld.contains(QLatin1String(code.code)), code.code);
        const QJsonObject quantity =
            observation->second.value(QStringLiteral("valueQuantity")).toObject();
        // Compared as JSON values, so the bundle must hold the very same double the record wrote.
        QCOMPARE(quantity.value(QStringLiteral("value")), value);
        QCOMPARE(quantity.value(QStringLiteral("code")).toString(), QLatin1String(code.unit));
        QCOMPARE(observation->second.value(QStringLiteral("effectiveDateTime")).toString(),
                 measured);
    }
    // When values are withheld, the total body water observation explains why: its note is the
    // record's analysis_note, and its method text names the equation's source.
    if (!withheld.isEmpty()) {
        const QJsonObject tbw = found.at(QStringLiteral("total-body-water"));
        QCOMPARE(tbw.value(QStringLiteral("note"))
                     .toArray()
                     .at(0)
                     .toObject()
                     .value(QStringLiteral("text")),
                 written.value(QStringLiteral("analysis_note")));
        QCOMPARE(tbw.value(QStringLiteral("method")).toObject().value(QStringLiteral("text")),
                 QStringLiteral("Sun et al. 2003, Table 5"));
    }
}

void TestFhir::checkerBites_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("key");
    // Within the key's object; empty: the key itself.
    QTest::addColumn<QString>("inner");
    // Undefined: taken away.
    QTest::addColumn<QJsonValue>("replacement");
    // A substring the checker's output must contain.
    QTest::addColumn<QString>("fault");

    QTest::newRow("an observation without its status")
        << "phase-angle"
        << "status" << QString() << QJsonValue(QJsonValue::Undefined) << "Observation.status";
    QTest::newRow("a weight without its subject")
        << "29463-7"
        << "subject" << QString() << QJsonValue(QJsonValue::Undefined) << "needs a subject";
    // Points the subject at a reference that matches no entry of the bundle.
    QTest::newRow("a subject that is no entry")
        << "resistance"
        << "subject"
        << "reference"
        << QJsonValue(QStringLiteral("urn:uuid:00000000-0000-4000-8000-000000000000"))
        << "names no entry";
    // Replaces the unit code inside valueQuantity and keeps the value.
    QTest::newRow("a unit UCUM does not know")
        << "reactance"
        << "valueQuantity"
        << "code" << QJsonValue(QStringLiteral("Ohms")) << "is no UCUM unit";
    // A unit UCUM knows but the wrong one for a BMI, so the checker must judge units per code.
    QTest::newRow("a BMI in the wrong unit")
        << "39156-5"
        << "valueQuantity"
        << "code" << QJsonValue(QStringLiteral("kg/cm2")) << "needs a value in kg/m2";
}

// The checker is known to refuse what a server would: each row takes away
// or spoils one thing of a bundle it takes.
void TestFhir::checkerBites()
{
    QFETCH(QString, code);
    QFETCH(QString, key);
    QFETCH(QString, inner);
    QFETCH(QJsonValue, replacement);
    QFETCH(QString, fault);
    if (fhircheck::nodeMissing())
        QSKIP(fhircheck::whyNoNode());
    const QJsonObject bundle =
        fhir::bundle(fhir::patientOf(erika()), {recordOf(erika())}, ourSystem);
    QJsonArray spoiled = entries(bundle);
    bool changed = false;
    // Every entry whose code matches is changed, so a code shared by several entries spoils all of
    // them.
    for (qsizetype index = 0; index < spoiled.size(); ++index) {
        QJsonObject entry = spoiled.at(index).toObject();
        QJsonObject resource = entry.value(QStringLiteral("resource")).toObject();
        // The patient has no code and is skipped.
        if (codeOf(resource) != code)
            continue;
        QJsonValue value = replacement;
        // With an inner key, the existing object is changed and put back whole, so its other
        // members survive.
        if (!inner.isEmpty()) {
            QJsonObject object = resource.value(key).toObject();
            object.insert(inner, replacement);
            value = object;
        }
        // An undefined value removes the key rather than writing it.
        if (value.isUndefined())
            resource.remove(key);
        else
            resource.insert(key, value);
        // QJsonObject and QJsonArray are values, so the changed resource must be written back into
        // its entry, and the entry back into the array.
        entry.insert(QStringLiteral("resource"), resource);
        spoiled.replace(index, entry);
        changed = true;
    }
    // Fails here with a clear message if no entry has the code.
    QVERIFY(changed);
    // The copy leaves bundle itself intact for the check below.
    QJsonObject broken = bundle;
    broken.insert(QStringLiteral("entry"), spoiled);
    // The intact bundle is checked first, so the refusal below can only come from the one change.
    QCOMPARE(check(bundle).status, 0);
    const fhircheck::Result checked = check(broken);
    // Status 1 is the checker's refusal, as opposed to the 0 of acceptance.
    QCOMPARE(checked.status, 1);
    // The fault text shows it refused for the expected reason.
    QVERIFY2(checked.output.contains(fault), qPrintable(checked.output));
}

void TestFhir::searchesFindTheirOwn_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("system");
    QTest::newRow("plain") << "1001" << ourSystem;
    // A token search splits at '|' and ',', and '$' and '\' are its own.
    QTest::newRow("the search's separators") << "12|3,4$\\5" << ourSystem;
    // A blank, '&', '#', '=' and a non-ASCII letter in the record number, with a system URL that
    // carries its own '?' and '='.
    QTest::newRow("what a URL cannot carry") << "A 7&b=1#Ä"
                                             << "https://hospital.example/ids?kind=mrn";
}

// The conditional update finds the person by their record number, however
// it is spelt, and nothing else; an observation is found by its measurement
// and code.
void TestFhir::searchesFindTheirOwn()
{
    QFETCH(QString, record);
    QFETCH(QString, system);
    registry::Person person = erika();
    // The record number under test replaces the default one.
    person.record = record;
    const QJsonObject bundle = fhir::bundle(fhir::patientOf(person), {recordOf(person)}, system);
    const QJsonObject request =
        entries(bundle).at(0).toObject().value(QStringLiteral("request")).toObject();
    // A conditional PUT on the patient's entry creates the patient, or updates the one whose
    // identifier matches.
    QCOMPARE(request.value(QStringLiteral("method")).toString(), QStringLiteral("PUT"));
    const QString url = request.value(QStringLiteral("url")).toString();
    QVERIFY(url.startsWith(QStringLiteral("Patient?identifier=")));
    // Everything after the first '=', which belongs to "identifier=".
    const QString query = url.mid(url.indexOf(u'=') + 1);
    // Nothing a URL's query would read as its own: one parameter.
    for (const QChar reserved : {u'&', u'#', u' ', u'='})
        QVERIFY2(!query.contains(reserved), qPrintable(url));
    // Split at the one unescaped '|', each side unescaped, is what was sent.
    const QString decoded = QUrl::fromPercentEncoding(query.toUtf8());
    QList<qsizetype> splits;
    // A backslash escapes the next character, which is skipped so an escaped '|' does not count;
    // for example a\|b|c splits only at index 4.
    for (qsizetype at = 0; at < decoded.size(); ++at) {
        if (decoded[at] == u'\\')
            ++at;
        else if (decoded[at] == u'|')
            splits << at;
    }
    // Exactly one unescaped '|' separates the system from the value; every other '|' is escaped.
    QCOMPARE(splits.size(), 1);
    const qsizetype split = splits.front();
    // Drops each backslash and keeps the character after it, so 4\$ reads back as 4$; a backslash
    // at the very end is kept.
    const auto unescaped = [](QString text) {
        QString plain;
        for (qsizetype at = 0; at < text.size(); ++at)
            plain += text[at] == u'\\' && at + 1 < text.size() ? text[++at] : text[at];
        return plain;
    };
    // Both halves, once unescaped, must equal what was sent, so no character was lost or doubled.
    QCOMPARE(unescaped(decoded.left(split)), system);
    QCOMPARE(unescaped(decoded.mid(split + 1)), record);

    const std::map<QString, QJsonObject> found = observations(bundle);
    // at() requires a phase-angle observation to exist.
    const QJsonObject phase = found.at(QStringLiteral("phase-angle"));
    // Made of the record's UUID, a slash and the code, so resending the same measurement finds the
    // same observation.
    QCOMPARE(phase.value(QStringLiteral("identifier"))
                 .toArray()
                 .at(0)
                 .toObject()
                 .value(QStringLiteral("value")),
             QJsonValue(QStringLiteral("3f0a6a1e-8d2b-4c55-9e3f-5b7c1d2e4a60/phase-angle")));
}

QTEST_GUILESS_MAIN(TestFhir)
#include "tst_fhir.moc"
