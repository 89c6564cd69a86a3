/*
 * Checks the body-composition analysis that subject options add to the measuring program's output,
 * by running the program against a simulated box and by calling its option parser directly. Each
 * _data function fills rows that its paired test fetches. The fixture's run helper returns exit
 * status, standard output and standard error. The bytes the box received show whether measuring
 * had started. Cases cover the analysis keys of one JSON record, CSV journals whose columns must
 * stay fixed across runs, locale-dependent parsing and ranges of subject values, unusable
 * reference files, and the list of built-in references.
 */
#include "analysis/subject.h"
#include "measure/options.h"
#include "support/measurefixture.h"

#include <QLocale>

#include <variant>

// Registering Subject lets it be a QTest data column and a QFETCH target; without this the
// subjectValuesInEitherNotation_data column would not compile.
Q_DECLARE_METATYPE(analysis::Subject)

// The subject's options and the analysis they add to every record: its values
// and notes, journals with and without it, the references built in and a
// lab's own.
class TestMeasureAnalysis : public MeasureTest
{
    Q_OBJECT

private slots:
    // Qt Test calls each _data slot first and then runs the same-named slot once per row it added,
    // so every pair must keep matching names.
    void analysisInEveryRecord_data();
    void analysisInEveryRecord();
    void journalsWithAndWithoutAnalysisNeverMix_data();
    void journalsWithAndWithoutAnalysisNeverMix();
    void subjectValuesInEitherNotation_data();
    void subjectValuesInEitherNotation();
    void referenceFileThatCannotBeUsed_data();
    void referenceFileThatCannotBeUsed();
    void listReferences();
};

void TestMeasureAnalysis::analysisInEveryRecord_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("silent");
    // Keys of the record and the values they must have; the other analysis
    // keys must be null.
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<QString>("note");
    // Subject options in pairs. Rows below remove or append pairs by index, so the order of flag
    // and value matters.
    const QStringList man{QStringLiteral("--sex"),    QStringLiteral("male"),
                          QStringLiteral("--age"),    QStringLiteral("40"),
                          QStringLiteral("--height"), QStringLiteral("175"),
                          QStringLiteral("--weight"), QStringLiteral("70")};
    const QVariantMap subject{{QStringLiteral("sex"), QStringLiteral("male")},
                              {QStringLiteral("age"), 40},
                              {QStringLiteral("height"), 175},
                              {QStringLiteral("weight"), 70}};
    // Expected values follow from R 500 and Xc 60 at 175 cm and 70 kg: bmi 70 / 1.75² = 22.86 →
    // 22.9, r_h 500 / 1.75 = 285.7, xc_h 60 / 1.75 = 34.3, and ffm 55.8 plus fm 14.2 gives the 70
    // kg, with 14.2 / 70 = 20.3 % fat.
    QVariantMap all = subject;
    all.insert({{QStringLiteral("bmi"), 22.9},
                {QStringLiteral("r_h"), 285.7},
                {QStringLiteral("xc_h"), 34.3},
                {QStringLiteral("biva_reference"), QStringLiteral("piccoli1995")},
                {QStringLiteral("biva_distance"), 0.77},
                {QStringLiteral("biva_ellipse"), QStringLiteral("50%")},
                {QStringLiteral("phase_angle_z"), -1.08},
                {QStringLiteral("phase_angle_class"), QStringLiteral("p5_p95")},
                {QStringLiteral("ffm"), 55.8},
                {QStringLiteral("fm"), 14.2},
                {QStringLiteral("fat_percent"), 20.3},
                {QStringLiteral("tbw"), 41.0}});
    QTest::newRow("a man of 40, 175 cm, 70 kg") << man << false << all << QString();

    // Without the age, what needs it is missing, and the note says so.
    QVariantMap ageless = all;
    // Removed keys are absent from the map, and the test then requires them to be null in the
    // record.
    for (const char *key :
         {"age", "phase_angle_z", "phase_angle_class", "ffm", "fm", "fat_percent", "tbw"})
        ageless.remove(QLatin1String(key));
    // mid(0, 2) keeps --sex male and mid(4) starts at --height, so only the --age pair is dropped.
    QTest::newRow("no age") << man.mid(0, 2) + man.mid(4) << false << ageless
                            << QStringLiteral("The phase angle comparison needs age. Fat-free "
                                              "mass, fat mass and body fat need age. Total body "
                                              "water needs age.");

    // A lab's own reference is named by its file's name.
    const QString lab = m_files.filePath(QStringLiteral("lab.json"));
    QFile file(lab);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The male means equal the subject's own r_h 285.7 and xc_h 34.3, which is why the expected
    // biva_distance for this row is exactly 0.0.
    file.write(R"({"name": "lab-device-2026", "citation": "free text",
        "male":   {"n": 60, "r_h_mean": 285.7, "r_h_sd": 30.0, "xc_h_mean": 34.3, "xc_h_sd": 5.0,
                   "r": 0.55},
        "female": {"n": 60, "r_h_mean": 350.0, "r_h_sd": 40.0, "xc_h_mean": 37.0, "xc_h_sd": 6.0,
                   "r": 0.60}})");
    file.close();
    QVariantMap labbed = all;
    // The record carries the name field from inside the file as the reference, not the path.
    labbed.insert(QStringLiteral("biva_reference"), QStringLiteral("lab-device-2026"));
    labbed.insert(QStringLiteral("biva_distance"), 0.0);
    QTest::newRow("a lab's reference") << man + QStringList{QStringLiteral("--reference-file"), lab}
                                       << false << labbed << QString();

    // A failed measurement keeps only the subject's own values and the reference name. Every
    // derived key is expected null.
    QVariantMap failed = subject;
    failed.insert(QStringLiteral("biva_reference"), QStringLiteral("piccoli1995"));
    QTest::newRow("no answer") << man << true << failed
                               << QStringLiteral("The measurement failed, so nothing is analysed.");
}

// R 500.0 and Xc 60.0 from the simulated box, analysed by the real program.
void TestMeasureAnalysis::analysisInEveryRecord()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, silent);
    QFETCH(QVariantMap, values);
    QFETCH(QString, note);
    // Both paths start from the same box output. A silent fault makes the box send no answer, and
    // the program then exits with status 1.
    box::Behaviour behaviour = fastBox({5000, 600, 4000, 3900});
    if (silent)
        behaviour.fault = box::Fault::Silent;
    box::SimulatedBox device(behaviour);
    const Run result = run(QStringList{QStringLiteral("--port"), port(device),
                                       QStringLiteral("--format"), QStringLiteral("json"),
                                       QStringLiteral("--timeout"), QStringLiteral("0.5")} +
                           arguments);
    // Even after a failure exactly one record line is printed, so the analysis keys are checked
    // either way.
    QCOMPARE(result.status, silent ? 1 : 0);
    const QStringList records = lines(result.out);
    QCOMPARE(records.size(), 1);
    const QJsonObject record = jsonLine(records.first());
    const char *keys[] = {"sex",           "age",          "height",        "weight",
                          "bmi",           "r_h",          "xc_h",          "biva_reference",
                          "biva_distance", "biva_ellipse", "phase_angle_z", "phase_angle_class",
                          "ffm",           "fm",           "fat_percent",   "tbw"};
    // Every analysis key must be present. A key not listed for the row must hold JSON null rather
    // than be left out.
    for (const char *key : keys) {
        const QString name = QLatin1String(key);
        QVERIFY2(record.contains(name), key);
        if (values.contains(name))
            QCOMPARE(record.value(name).toVariant(), values.value(name));
        else
            QVERIFY2(record.value(name).isNull(), key);
    }
    // An empty expected note means the record's analysis_note must be null, not an empty string.
    if (note.isEmpty())
        QVERIFY(record.value(QStringLiteral("analysis_note")).isNull());
    else
        QCOMPARE(record.value(QStringLiteral("analysis_note")).toString(), note);
    // Resistance is null when the box stayed silent and 500 otherwise.
    QCOMPARE(record.value(QStringLiteral("resistance")).toVariant(),
             silent ? QVariant::fromValue(nullptr) : QVariant(500));
}

void TestMeasureAnalysis::journalsWithAndWithoutAnalysisNeverMix_data()
{
    // journalHasAnalysis says whether the first run writes subject columns. The second run always
    // takes the opposite choice.
    QTest::addColumn<bool>("journalHasAnalysis");
    QTest::addColumn<bool>("throughStandardOutput");
    QTest::addColumn<QString>("says");
    QTest::newRow("analysis records into a plain journal")
        << false << false << QStringLiteral("it holds records without an analysis");
    QTest::newRow("plain records into an analysis journal")
        << true << false << QStringLiteral("it holds records with an analysis");
    QTest::newRow("analysis records appended by the shell to a plain journal")
        << false << true << QStringLiteral("it holds records without an analysis");
}

// The journal's first run fixes its columns; a second run whose records have
// others measures nothing and leaves the file byte for byte as it was.
void TestMeasureAnalysis::journalsWithAndWithoutAnalysisNeverMix()
{
    QFETCH(bool, journalHasAnalysis);
    QFETCH(bool, throughStandardOutput);
    QFETCH(QString, says);
    box::SimulatedBox device(fastBox());
    const QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("journal.csv"));
    const QStringList subject{QStringLiteral("--sex"), QStringLiteral("f"),
                              QStringLiteral("--height"), QStringLiteral("160")};
    // Builds the CSV run's arguments. With throughStandardOutput no --output is given and the
    // records go to standard output, which the Prepare step appends to the same file.
    const auto arguments = [&](bool analysis) {
        QStringList list{QStringLiteral("--port"), port(device), QStringLiteral("--format"),
                         QStringLiteral("csv")};
        if (!throughStandardOutput)
            list << QStringLiteral("--output") << file;
        return analysis ? list + subject : list;
    };
    // A default Prepare adds nothing, so file-output rows run the program plainly.
    const Prepare appended = throughStandardOutput ? standardOutputAppendedTo(file) : Prepare();
    QCOMPARE(run(arguments(journalHasAnalysis), appended).status, 0);
    QFile journal(file);
    QVERIFY(journal.open(QIODevice::ReadOnly));
    const QByteArray before = journal.readAll();
    journal.close();
    // The first run must leave exactly two newline-terminated lines. This snapshot is compared
    // byte for byte after the refused run.
    QCOMPARE(before.count('\n'), 2);

    // Same journal, opposite columns. Status 2 marks the refusal.
    const Run refused = run(arguments(!journalHasAnalysis), appended);
    QCOMPARE(refused.status, 2);
    // When the shell does the appending, the program only sees standard output, so the message
    // names that instead of the path.
    const QString named = throughStandardOutput ? QStringLiteral("standard output") : file;
    QVERIFY2(refused.err.startsWith("velumet-measure: cannot write to " + named.toUtf8() +
                                    ": its columns differ: " + says.toUtf8()),
             refused.err.constData());
    // The error is about the journal, not the command line, so no usage hint may appear.
    QVERIFY2(!refused.err.contains("--help"), refused.err.constData());
    QVERIFY(journal.open(QIODevice::ReadOnly));
    QCOMPARE(journal.readAll(), before);
    // Refused before anything was measured: the box got one start command.
    QCOMPARE(device.received(), QByteArray("B593817"));
}

void TestMeasureAnalysis::subjectValuesInEitherNotation_data()
{
    // Each row sets the process default locale, which is what decides whether a comma is read as
    // the decimal mark.
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QStringList>("arguments");
    // What the options give the subject; an empty one: refused as wrong usage.
    QTest::addColumn<analysis::Subject>("subject");
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    const QLocale de(QLocale::German, QLocale::Germany);
    const QString height = QStringLiteral("--height");
    const QString weight = QStringLiteral("--weight");
    const QString sex = QStringLiteral("--sex");
    const QString age = QStringLiteral("--age");
    // Helpers build a Subject with only height or only weight set, in field order sex, age,
    // height, weight.
    const auto tall = [](double cm) { return analysis::Subject{{}, {}, cm, {}}; };
    const auto heavy = [](double kg) { return analysis::Subject{{}, {}, {}, kg}; };
    // A default Subject is empty. The test reads that as "parsing must fail with status 2".
    const analysis::Subject refused;
    // A point is accepted in any locale, while a comma is accepted only where the locale uses it.
    // Grouping and exponents are refused.
    QTest::newRow("height with a point")
        << en << QStringList{height, QStringLiteral("175.5")} << tall(175.5);
    QTest::newRow("height with a point in a german locale")
        << de << QStringList{height, QStringLiteral("175.5")} << tall(175.5);
    QTest::newRow("height with a comma in a german locale")
        << de << QStringList{height, QStringLiteral("175,5")} << tall(175.5);
    QTest::newRow("height with a comma in an english locale")
        << en << QStringList{height, QStringLiteral("175,5")} << refused;
    QTest::newRow("weight with a comma in a german locale")
        << de << QStringList{weight, QStringLiteral("70,25")} << heavy(70.25);
    QTest::newRow("weight with grouping")
        << en << QStringList{weight, QStringLiteral("1,000")} << refused;
    QTest::newRow("weight as an exponent")
        << en << QStringList{weight, QStringLiteral("7e1")} << refused;
    // Bounds are inclusive: height 30 to 250 cm, weight 1 to 400 kg, age a whole number 1 to 120.
    // Rows just outside each bound are refused.
    QTest::newRow("lowest height") << en << QStringList{height, QStringLiteral("30")} << tall(30);
    QTest::newRow("below the lowest height")
        << de << QStringList{height, QStringLiteral("29,9")} << refused;
    QTest::newRow("highest height")
        << en << QStringList{height, QStringLiteral("250")} << tall(250);
    QTest::newRow("above the highest height")
        << en << QStringList{height, QStringLiteral("250.1")} << refused;
    QTest::newRow("lowest weight") << en << QStringList{weight, QStringLiteral("1")} << heavy(1);
    QTest::newRow("below the lowest weight")
        << en << QStringList{weight, QStringLiteral("0.9")} << refused;
    QTest::newRow("highest weight")
        << de << QStringList{weight, QStringLiteral("400,0")} << heavy(400);
    QTest::newRow("above the highest weight")
        << en << QStringList{weight, QStringLiteral("400.5")} << refused;
    QTest::newRow("youngest age") << en << QStringList{age, QStringLiteral("1")}
                                  << analysis::Subject{{}, 1, {}, {}};
    QTest::newRow("oldest age") << en << QStringList{age, QStringLiteral("120")}
                                << analysis::Subject{{}, 120, {}, {}};
    QTest::newRow("age 0") << en << QStringList{age, QStringLiteral("0")} << refused;
    QTest::newRow("age with a fraction")
        << de << QStringList{age, QStringLiteral("40,5")} << refused;
    // Sex is matched without regard to case, as a word or its initial. A digit is refused.
    QTest::newRow("sex as a capital F") << en << QStringList{sex, QStringLiteral("F")}
                                        << analysis::Subject{analysis::Sex::Female, {}, {}, {}};
    QTest::newRow("sex as Male") << en << QStringList{sex, QStringLiteral("Male")}
                                 << analysis::Subject{analysis::Sex::Male, {}, {}, {}};
    QTest::newRow("sex as 1") << en << QStringList{sex, QStringLiteral("1")} << refused;
}

void TestMeasureAnalysis::subjectValuesInEitherNotation()
{
    QFETCH(QLocale, locale);
    QFETCH(QStringList, arguments);
    QFETCH(analysis::Subject, subject);
    // The default is restored straight after parsing and before any check. A failing QCOMPARE
    // returns early, so restoring later would leave the locale set for other tests.
    QLocale::setDefault(locale);
    // --port 3 supplies the one option the parser needs, so only the subject options under test
    // can cause a refusal.
    const std::variant<Options, int> parsed =
        parseOptions(QStringList{QStringLiteral("velumet-measure"), QStringLiteral("--port"),
                                 QStringLiteral("3")} +
                     arguments);
    QLocale::setDefault(QLocale::c());
    if (subject.isEmpty()) {
        // std::get throws if the parser returned Options instead of a status, so an unexpected
        // success fails the test.
        QCOMPARE(std::get<int>(parsed), 2);
        return;
    }
    const Options &options = std::get<Options>(parsed);
    QVERIFY(options.subject == subject);
    // Any single subject value is enough to turn the analysis on, and piccoli1995 is the default
    // reference.
    QVERIFY(options.analyses());
    QCOMPARE(options.reference.name, QStringLiteral("piccoli1995"));
}

void TestMeasureAnalysis::referenceFileThatCannotBeUsed_data()
{
    // A null array, unlike an empty one, means no file is written at all.
    QTest::addColumn<QByteArray>("contents"); // null: no such file
    QTest::addColumn<QString>("reason");
    QTest::newRow("no such file") << QByteArray() << QStringLiteral("it cannot be read");
    // An r_h_sd of 0 lies outside the accepted 10–150 range, so the file is refused even though
    // its JSON is well formed.
    QTest::newRow("an SD of 0") << QByteArray(R"({"name": "lab", "citation": "",
            "male":   {"n": 60, "r_h_mean": 280, "r_h_sd": 0, "xc_h_mean": 33, "xc_h_sd": 5,
                       "r": 0.5},
            "female": {"n": 60, "r_h_mean": 350, "r_h_sd": 40, "xc_h_mean": 37, "xc_h_sd": 6,
                       "r": 0.6}})")
                                << QStringLiteral(
                                       "\"male.r_h_sd\" must lie between 10 and 150 Ω/m");
}

// Status 2 before anything is measured, with the reason, but no hint at
// --help: the command line was right, the file is not.
void TestMeasureAnalysis::referenceFileThatCannotBeUsed()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, reason);
    box::SimulatedBox device(fastBox());
    const QString path = m_files.filePath(QStringLiteral("refused.json"));
    // m_files is shared by rows, so a file left by an earlier row would otherwise make "no such
    // file" find one.
    QFile::remove(path);
    if (!contents.isNull()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size());
    }
    // --sex enables analysis, which makes the program load the reference file before measuring.
    const Run result = run({QStringLiteral("--port"), port(device), QStringLiteral("--sex"),
                            QStringLiteral("male"), QStringLiteral("--reference-file"), path});
    QCOMPARE(result.status, 2);
    QCOMPARE(result.out, QByteArray());
    // The path is encoded with QFile::encodeName so it matches the bytes the program writes for
    // it.
    QVERIFY2(result.err.startsWith("velumet-measure: cannot use the reference in " +
                                   QFile::encodeName(path) + ": " + reason.toUtf8()),
             result.err.constData());
    QVERIFY2(!result.err.contains("--help"), result.err.constData());
    // An empty received buffer proves the file was checked before any command reached the box.
    QCOMPARE(device.received(), QByteArray());
}

void TestMeasureAnalysis::listReferences()
{
    // Listing needs no port and no box, and it must succeed with status 0.
    const Run result = run({QStringLiteral("--list-references")});
    QCOMPARE(result.status, 0);
    const QStringList rows = lines(result.out);
    QCOMPARE(rows.size(), 3);
    const char *names[] = {"piccoli1995", "campa2023", "campa2019-athletes"};
    const char *sources[] = {"Am J Clin Nutr 1995;61:269-270", "Clin Nutr 2023;42:1749",
                             "Int J Environ Res Public Health 2019;16:5066"};
    // Rows come in a fixed order. Each starts with the reference name followed by a tab and
    // carries its citation somewhere after it.
    for (int i = 0; i < 3; ++i) {
        QVERIFY2(rows[i].startsWith(QLatin1String(names[i]) + u'\t'), qPrintable(rows[i]));
        QVERIFY2(rows[i].contains(QLatin1String(sources[i])), qPrintable(rows[i]));
    }
}

// Provides main() without a GUI application, and the moc include is needed because a Q_OBJECT
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestMeasureAnalysis)
#include "tst_measureanalysis.moc"
