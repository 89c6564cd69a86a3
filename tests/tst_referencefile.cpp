/*
 * Tests the built-in BIVA references and the loading of a lab's own reference from JSON text or a
 * file. referenceFromJson and referenceFromFile each return a variant that holds either a
 * BivaReference or a ReferenceFileError. Failures are checked by their kind and by how the text
 * from describe() begins. Most malformed rows are made from one valid document by replacing a
 * single substring, so each differs from a loadable file in one way. The last test calls analyse
 * directly with a reference built in code, outside the file rules.
 */
#include "analysis/analysis.h"
#include "analysis/reference.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace analysis;

// Registers the error kind as a metatype so it can serve as a QTest data column read back with
// QFETCH.
Q_DECLARE_METATYPE(analysis::ReferenceFileError::Kind)

namespace {

// The base document for the malformed rows. Both groups have n 60, above the minimum of 20, and
// means and SDs inside the ranges those rows quote. The rows match exact substrings of this text,
// including the three spaces after "male": and the line break before "female". If reformatting
// loses such a match, replace changes nothing and the row gets a valid file instead of an error.
const char *validReference = R"({"name": "lab-device-2026", "citation": "free text",
  "male":   {"n": 60, "r_h_mean": 280.0, "r_h_sd": 30.0, "xc_h_mean": 33.0, "xc_h_sd": 5.0, "r": 0.55},
  "female": {"n": 60, "r_h_mean": 350.0, "r_h_sd": 40.0, "xc_h_mean": 37.0, "xc_h_sd": 6.0, "r": 0.60}})";

// Writes a group back under the keys a file uses, so that a built-in reference can be fed through
// the file parser.
QJsonObject groupJson(const BivaGroup &group)
{
    return {{"n", group.n},           {"r_h_mean", group.rhMean},
            {"r_h_sd", group.rhSd},   {"xc_h_mean", group.xchMean},
            {"xc_h_sd", group.xchSd}, {"r", group.r}};
}

} // namespace

// A lab's own BIVA reference as the window and velumet-measure load it: what
// it must hold, and every way a file can fail to be one.
class TestReferenceFile : public QObject
{
    Q_OBJECT

private slots:
    void builtInReferences();
    void builtInReferencesPassALabsRules();
    void referenceFile();
    void malformedReferenceFile_data();
    void malformedReferenceFile();
    void unreadableReferenceFile();
    void noClassWithoutADistance();
};

void TestReferenceFile::builtInReferences()
{
    const auto references = analysis::builtInReferences();
    // Exactly three built-ins, with the default listed first.
    QCOMPARE(references.size(), std::size_t(3));
    QCOMPARE(references.front().name, defaultReferenceName());
    QCOMPARE(defaultReferenceName(), QStringLiteral("piccoli1995"));
    for (const BivaReference &reference : references)
        QVERIFY(!reference.citation.isEmpty());
    QCOMPARE(builtInReference(QStringLiteral("campa2023"))->female.n, 2230);
    // Lookup by name is case-sensitive: "Piccoli1995" finds nothing. The NameTaken rows show that
    // a file's name is compared ignoring case.
    QVERIFY(!builtInReference(QStringLiteral("Piccoli1995")));
}

// The rules a lab's file must meet are no stricter than the papers: each
// built-in reference, written as a lab's file, loads.
void TestReferenceFile::builtInReferencesPassALabsRules()
{
    for (const BivaReference &reference : analysis::builtInReferences()) {
        // "-copy" is added because a file may not reuse a built-in's name, even in other capitals.
        const QJsonObject file{{"name", reference.name + QStringLiteral("-copy")},
                               {"citation", reference.citation},
                               {"male", groupJson(reference.male)},
                               {"female", groupJson(reference.female)}};
        const auto loaded = referenceFromJson(QJsonDocument(file).toJson());
        // Null when the variant holds a reference. On failure the message gives the built-in's
        // name and the reason.
        const auto *error = std::get_if<ReferenceFileError>(&loaded);
        QVERIFY2(!error,
                 qPrintable(reference.name + u' ' + (error ? describe(*error) : QString())));
    }
}

void TestReferenceFile::referenceFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lab.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The optional age bounds go in after the female group's closing brace, which is the only
    // place "r": 0.60} occurs.
    file.write(QByteArray(validReference)
                   .replace(R"("r": 0.60})", R"("r": 0.60}, "age_min": 18, "age_max": 70)"));
    file.close();

    const auto loaded = referenceFromFile(path);
    const auto *reference = std::get_if<BivaReference>(&loaded);
    QVERIFY(reference);
    QCOMPARE(reference->name, QStringLiteral("lab-device-2026"));
    QCOMPARE(reference->citation, QStringLiteral("free text"));
    QCOMPARE(reference->ageMin, std::optional<int>(18));
    QCOMPARE(reference->ageMax, std::optional<int>(70));
    QCOMPARE(reference->male.n, 60);
    QCOMPARE(reference->male.rhMean, 280.0);
    QCOMPARE(reference->female.xchSd, 6.0);
    QCOMPARE(reference->female.r, 0.60);

    // With no age keys in the document, both bounds stay empty.
    const auto bare = referenceFromJson(validReference);
    QVERIFY(std::holds_alternative<BivaReference>(bare));
    QVERIFY(!std::get<BivaReference>(bare).ageMin && !std::get<BivaReference>(bare).ageMax);
}

void TestReferenceFile::malformedReferenceFile_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<ReferenceFileError::Kind>("kind");
    QTest::addColumn<QString>("reason");
    const QByteArray valid(validReference);
    // Copies valid before replacing, so valid is never changed. QByteArray::replace changes every
    // occurrence of from, not just the first.
    auto with = [&](const char *from, const char *to) {
        return QByteArray(valid).replace(from, to);
    };
    // Suffix that each range message ends with, reminding that the values are per metre.
    const QString ohmPerMetre = QStringLiteral(" Ω/m: a reference gives R/H and Xc/H in Ω/m");
    // A parse failure message continues with the parser's own text after the colon, hence
    // startsWith in the test.
    QTest::newRow("not JSON") << QByteArray("{\"name\": ") << ReferenceFileError::NotJson
                              << "it is not JSON: ";
    QTest::newRow("an array") << QByteArray("[]") << ReferenceFileError::NotAnObject
                              << "it is not a JSON object";
    QTest::newRow("no name") << with("\"name\": \"lab-device-2026\",", "")
                             << ReferenceFileError::MissingField << "\"name\" is missing";
    QTest::newRow("empty name") << with("\"lab-device-2026\"", "\" \"")
                                << ReferenceFileError::MissingField << "\"name\" is missing";
    QTest::newRow("no citation") << with("\"citation\": \"free text\",", "")
                                 << ReferenceFileError::MissingField << "\"citation\" is missing";
    // Renaming the key keeps the JSON valid but leaves no female group.
    QTest::newRow("no women") << with(R"(,
  "female")",
                                      R"(, "other")")
                              << ReferenceFileError::MissingField << "\"female\" is missing";
    // male becomes a number, and its object moves under "x" so the braces still balance.
    QTest::newRow("men not an object")
        << with(R"("male":   {)", R"("male": 1, "x": {)") << ReferenceFileError::NotAnObject
        << "\"male\" is not an object of n, means, SDs and r";
    QTest::newRow("no SD") << with("\"r_h_sd\": 30.0, ", "") << ReferenceFileError::MissingField
                           << "\"male.r_h_sd\" is missing";
    QTest::newRow("mean as text") << with("\"xc_h_mean\": 37.0", "\"xc_h_mean\": \"37\"")
                                  << ReferenceFileError::NotANumber
                                  << "\"female.xc_h_mean\" is not a number";
    // Pairing n with 280.0 selects the male group; the female group pairs it with 350.0.
    QTest::newRow("fractional n") << with("\"n\": 60, \"r_h_mean\": 280.0",
                                          "\"n\": 60.5, \"r_h_mean\": 280.0")
                                  << ReferenceFileError::NotAWholeNumber
                                  << "\"male.n\" is not a whole number";
    // With 3 people the 50 % ellipse reaches 2.8 SDs.
    QTest::newRow("n = 3") << with("\"n\": 60, \"r_h_mean\": 350.0",
                                   "\"n\": 3, \"r_h_mean\": 350.0")
                           << ReferenceFileError::TooFewPeople
                           << "\"female.n\" must be at least 20";
    QTest::newRow("n = 19") << with("\"n\": 60, \"r_h_mean\": 280.0",
                                    "\"n\": 19, \"r_h_mean\": 280.0")
                            << ReferenceFileError::TooFewPeople << "\"male.n\" must be at least 20";
    // Each value is a hundredth of the per-metre one, as if given per centimetre. r_h_mean is the
    // field reported, as 2.80 is below 80.
    QTest::newRow("means and SDs in Ω/cm")
        << with(R"("r_h_mean": 280.0, "r_h_sd": 30.0, "xc_h_mean": 33.0, "xc_h_sd": 5.0)",
                R"("r_h_mean": 2.80, "r_h_sd": 0.30, "xc_h_mean": 0.33, "xc_h_sd": 0.05)")
        << ReferenceFileError::OutOfRange
        << "\"male.r_h_mean\" must lie between 80 and 800" + ohmPerMetre;
    // An SD of 0 is caught by the same range check as any other value below 1.5.
    QTest::newRow("SD 0") << with("\"xc_h_sd\": 5.0", "\"xc_h_sd\": 0")
                          << ReferenceFileError::OutOfRange
                          << "\"male.xc_h_sd\" must lie between 1.5 and 25" + ohmPerMetre;
    // "r_h_sd": 40.0 occurs only in the female group.
    QTest::newRow("negative SD") << with("\"r_h_sd\": 40.0", "\"r_h_sd\": -40.0")
                                 << ReferenceFileError::OutOfRange
                                 << "\"female.r_h_sd\" must lie between 10 and 150" + ohmPerMetre;
    // Everyone would lie inside the 50 % ellipse.
    QTest::newRow("SD 1e300") << with("\"r_h_sd\": 40.0", "\"r_h_sd\": 1e300")
                              << ReferenceFileError::OutOfRange
                              << "\"female.r_h_sd\" must lie between 10 and 150" + ohmPerMetre;
    // Everyone would lie at an infinite distance.
    QTest::newRow("SD 1e-300") << with("\"xc_h_sd\": 6.0", "\"xc_h_sd\": 1e-300")
                               << ReferenceFileError::OutOfRange
                               << "\"female.xc_h_sd\" must lie between 1.5 and 25" + ohmPerMetre;
    // Both bounds are excluded, so exactly 1 is refused.
    QTest::newRow("r = 1") << with("\"r\": 0.55", "\"r\": 1")
                           << ReferenceFileError::CorrelationOutOfRange
                           << "\"male.r\" must lie between -1 and 1, both excluded";
    QTest::newRow("r = -1.2") << with("\"r\": 0.60", "\"r\": -1.2")
                              << ReferenceFileError::CorrelationOutOfRange
                              << "\"female.r\" must lie between -1 and 1, both excluded";
    // Inserting before "citation" puts the age keys at the top level, not inside a group.
    QTest::newRow("ages reversed")
        << with("\"citation\"", "\"age_min\": 70, \"age_max\": 18, \"citation\"")
        << ReferenceFileError::AgeRangeReversed << "\"age_min\" is above \"age_max\"";
    QTest::newRow("fractional age")
        << with("\"citation\"", "\"age_max\": 65.5, \"citation\"")
        << ReferenceFileError::NotAWholeNumber << "\"age_max\" is not a whole number";
    // The parser keeps the last silently; the first may be the right one.
    QTest::newRow("a name twice") << with("\"citation\"", "\"name\": \"other\", \"citation\"")
                                  << ReferenceFileError::DuplicateKey
                                  << "\"name\" is given more than once";
    // The second value is out of range too, yet the duplicate is what gets reported.
    QTest::newRow("an SD twice in a group")
        << with("\"xc_h_sd\": 6.0", "\"xc_h_sd\": 6.0, \"xc_h_sd\": 0.6")
        << ReferenceFileError::DuplicateKey << "\"female.xc_h_sd\" is given more than once";
    // The row expects "male.n" twice, so keys are compared after their escapes are decoded.
    QTest::newRow("a key twice, once escaped")
        << with("\"n\": 60, \"r_h_mean\": 280.0", "\"n\": 60, \"\\u006e\": 61, \"r_h_mean\": 280.0")
        << ReferenceFileError::DuplicateKey << "\"male.n\" is given more than once";
    QTest::newRow("a built-in's name")
        << with("\"lab-device-2026\"", "\"piccoli1995\"") << ReferenceFileError::NameTaken
        << "\"name\" is piccoli1995, the name of a built-in reference";
    // "Campa2023" is refused although builtInReference would not find it under that spelling.
    QTest::newRow("a built-in's name in capitals")
        << with("\"lab-device-2026\"", "\"Campa2023\"") << ReferenceFileError::NameTaken
        << "\"name\" is Campa2023, the name of a built-in reference";
}

void TestReferenceFile::malformedReferenceFile()
{
    QFETCH(QByteArray, json);
    QFETCH(ReferenceFileError::Kind, kind);
    QFETCH(QString, reason);
    const auto loaded = referenceFromJson(json);
    const auto *error = std::get_if<ReferenceFileError>(&loaded);
    QVERIFY(error);
    QCOMPARE(error->kind, kind);
    // startsWith, because describe may add detail after the reason, such as the parser's message.
    QVERIFY2(describe(*error).startsWith(reason), qPrintable(describe(*error)));
}

void TestReferenceFile::unreadableReferenceFile()
{
    QTemporaryDir dir;
    // A path with no file behind it counts as Unreadable.
    const auto missing = referenceFromFile(dir.filePath(QStringLiteral("none.json")));
    QVERIFY(std::holds_alternative<ReferenceFileError>(missing));
    QCOMPARE(std::get<ReferenceFileError>(missing).kind, ReferenceFileError::Unreadable);

    // A directory is refused as NotAFile.
    const auto directory = referenceFromFile(dir.path());
    QVERIFY(std::holds_alternative<ReferenceFileError>(directory));
    QCOMPARE(std::get<ReferenceFileError>(directory).kind, ReferenceFileError::NotAFile);

#ifdef Q_OS_UNIX
    // Opened for reading, a FIFO nobody writes to would block for ever.
    const QString fifo = dir.filePath(QStringLiteral("fifo.json"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The test only finishes if the file type is judged before anything is read from the FIFO.
    const auto blocking = referenceFromFile(fifo);
    QVERIFY(std::holds_alternative<ReferenceFileError>(blocking));
    QCOMPARE(std::get<ReferenceFileError>(blocking).kind, ReferenceFileError::NotAFile);
    QCOMPARE(describe(std::get<ReferenceFileError>(blocking)),
             QStringLiteral("it is not a regular file"));
#endif
}

// A reference made in code, not read from a file, may still give no finite
// distance; then no class is given either, and a note says why.
void TestReferenceFile::noClassWithoutADistance()
{
    BivaReference reference = *builtInReference(defaultReferenceName());
    // These SDs lie far below the 10 and 1.5 minimums a file must meet. Code may still set them,
    // since only file loading checks them.
    reference.male.rhSd = 1e-300;
    reference.male.xchSd = 1e-300;
    Measurement measurement;
    measurement.numbers[Measurement::Resistance] = 500.0;
    measurement.numbers[Measurement::Reactance] = 60.0;
    // A male subject, so the altered group is the one used.
    const Analysis result = analyse({Sex::Male, 40, 175.0, 70.0}, measurement, reference);
    // Both the distance and the class are left empty rather than holding a non-finite value.
    QVERIFY(!result.bivaDistance);
    QVERIFY(!result.bivaRegion);
    QVERIFY2(result.note().contains(QStringLiteral("cannot be computed")),
             qPrintable(result.note()));
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestReferenceFile)
#include "tst_referencefile.moc"
