/*
 * Tests of the analysis window, driven through the form: each test takes a measurement with
 * measure(), types a subject with type(), then reads the result fields, the notes label, the
 * graph's scene and the phase angle bar. Fields are found by the names in resultNames, and
 * results() reads them in that order. Tests that depend on the locale set the default locale and
 * then call init() again, so the window is rebuilt under it. Message boxes and the file dialog are
 * answered by helper objects that act only while they are in scope.
 */
#include "analysis/analysis.h"
#include "support/analysiswindowtest.h"
#include "support/messageboxanswerer.h"
#include "ui/graphs/phaseanglebar.h"

#include <QAbstractButton>
#include <QLabel>

namespace {

// The order is load-bearing: results() returns the texts in this order, the expected lists in
// doneWhenValues_data follow it, and resultsFollowTheCore pairs each name with the entry at the
// same index of its expected array, so a new result needs an entry in all three.
const QStringList resultNames{"BMI",      "R/H",           "Xc/H",
                              "BIVA",     "Phase angle z", "Fat-free mass",
                              "Fat mass", "Body fat",      "Total body water"};

} // namespace

// The analysis window itself: the subject typed in, the results and notes
// beside the core's, the phase angle bar, a lab's reference.
class TestAnalysisWindow : public AnalysisWindowTest
{
    Q_OBJECT

private slots:
    void opensWithCtrlBAndClosesWithEsc();
    void everyControlIsReachableByKeyboard();
    void doneWhenValues_data();
    void doneWhenValues();
    void resultsFollowTheCore_data();
    void resultsFollowTheCore();
    void typedNumbers_data();
    void typedNumbers();
    void barShowsTheAngleTheClassCameFrom();
    void barShowsNoAngleTheAnalysisRefused_data();
    void barShowsNoAngleTheAnalysisRefused();
    void startAndClearLeaveNothingStale_data();
    void startAndClearLeaveNothingStale();
    void referenceFromFile_data();
    void referenceFromFile();

private:
    QStringList results() const
    {
        // Holds one text per name, and an empty string where a field shows no value, so an
        // all-empty window compares equal to a list of empty strings.
        QStringList texts;
        for (const QString &name : resultNames)
            texts << field(name)->text();
        return texts;
    }
    QString notes() const { return named<QLabel>(QStringLiteral("Notes"))->text(); }
};

void TestAnalysisWindow::opensWithCtrlBAndClosesWithEsc()
{
    QVERIFY(m_window->isVisible());
    QVERIFY(m_window->isWindow());
    QVERIFY(!m_window->isModal());
    // The window must be active before a key is sent, or the Escape would not reach its focus
    // widget.
    QApplication::setActiveWindow(m_window);
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    // Falls back to the window itself when no widget has focus.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : m_window,
                    Qt::Key_Escape);
    QVERIFY(!m_window->isVisible());
    // What it was told stays while the program runs.
    QApplication::setActiveWindow(m_form.get());
    // Ctrl+B goes to the form, not the window; the window must become visible again with a graph
    // of at least 300 by 240.
    QTest::keyClick(m_form.get(), Qt::Key_B, Qt::ControlModifier);
    QVERIFY(m_window->isVisible());
    QVERIFY(graph()->width() >= 300 && graph()->height() >= 240);
}

// Tab walks every input, the graph (whose menu exports it) and the report
// button; a caption's mnemonic reaches its field.
void TestAnalysisWindow::everyControlIsReachableByKeyboard()
{
    measure(manAt500);
    QApplication::setActiveWindow(m_window);
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    named<QComboBox>(QStringLiteral("Sex"))->setFocus();
    QStringList visited;
    // At most 40 presses of Tab; the walk ends at the first name seen twice, which is where focus
    // wraps around.
    for (int i = 0; i < 40; ++i) {
        QWidget *focus = QApplication::focusWidget();
        // The name is the accessible name, else a button's text, else empty. Every unnamed widget
        // shares the empty name, so a second unnamed widget also ends the walk.
        const QString name = focus->accessibleName().isEmpty()
                                 ? qobject_cast<QAbstractButton *>(focus)
                                       ? qobject_cast<QAbstractButton *>(focus)->text()
                                       : QString()
                                 : focus->accessibleName();
        if (visited.contains(name))
            break;
        visited << name;
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    for (const QString &expected :
         {QStringLiteral("Sex"), QStringLiteral("Age"), QStringLiteral("Height"),
          QStringLiteral("Weight"), QStringLiteral("Reference"), QStringLiteral("BIVA graph"),
          QStringLiteral("Save &report as PDF…")})
        QVERIFY2(visited.contains(expected), qPrintable(visited.join(QStringLiteral(" | "))));

    // The caption whose mnemonic is G must hand focus to the Age field.
    QTest::keyClick(m_window, Qt::Key_G, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), field(QStringLiteral("Age")));
}

// The same subject in two locales. Only the separators differ, and the weight is typed in the
// locale's own format.
void TestAnalysisWindow::doneWhenValues_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("weight");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("female");
    // Worked numbers for R 500 and Xc 60 at 175 cm: BMI 70/1.75² = 22.86 → 22.9; R/H 500/1.75 =
    // 285.7; Xc/H 60/1.75 = 34.3; angle atan(60/500) = 6.84°, so z = (6.84 − 7.76)/0.85 = −1.08.
    QTest::newRow("en_US")
        << english << QStringLiteral("70.0")
        << QStringList{"22.9 kg/m²",
                       "285.7 Ω/m",
                       "34.3 Ω/m",
                       "inside 50 %, distance 0.77",
                       "-1.08 (6.84° between P5 6.53° and P95 9.00°; men 40–49: 7.76° ± 0.85°)",
                       "55.8 kg",
                       "14.2 kg",
                       "20.3 %",
                       "41.0 L"}
        << QStringLiteral("51.6 kg");
    QTest::newRow("de_DE")
        << german << QStringLiteral("70,0")
        << QStringList{"22,9 kg/m²",
                       "285,7 Ω/m",
                       "34,3 Ω/m",
                       "inside 50 %, distance 0,77",
                       "-1,08 (6,84° between P5 6,53° and P95 9,00°; men 40–49: 7,76° ± 0,85°)",
                       "55,8 kg",
                       "14,2 kg",
                       "20,3 %",
                       "41,0 L"}
        << QStringLiteral("51,6 kg");
}

// A man of 40, 175 cm, 70 kg at R 500.0 and Xc 60.0; then the same as a woman.
void TestAnalysisWindow::doneWhenValues()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, weight);
    QFETCH(QStringList, expected);
    QFETCH(QString, female);
    QLocale::setDefault(locale);
    // The window's validators take the locale it was made in.
    init();
    measure(manAt500);
    // Typed lists sex, age, height and weight in that order. With every input given, the notes
    // label must be empty.
    type({QStringLiteral("Male"), QStringLiteral("40"), QStringLiteral("175"), weight});
    QCOMPARE(results(), expected);
    QCOMPARE(named<QLabel>(QStringLiteral("Notes"))->text(), QString());

    type({QStringLiteral("Female"), QStringLiteral("40"), QStringLiteral("175"), weight});
    // Only sex changes between the two typings, so a different fat-free mass comes from sex alone.
    QCOMPARE(field(QStringLiteral("Fat-free mass"))->text(), female);
}

void TestAnalysisWindow::resultsFollowTheCore_data()
{
    QTest::addColumn<Typed>("typed");
    QTest::addColumn<box::Values>("values");
    QTest::addColumn<QString>("noteSays");
    const box::Values values = manAt500;
    // Each row leaves out or spoils one input, and noteSays is the part of the notes that must
    // name what is missing. Typed{} leaves every input empty.
    QTest::newRow("whole subject") << Typed{"Male", "40", "175", "70"} << values << QString();
    QTest::newRow("no sex") << Typed{"", "40", "175", "70"} << values
                            << QStringLiteral("BIVA needs sex.");
    QTest::newRow("no age") << Typed{"Female", "", "175", "70"} << values
                            << QStringLiteral("The phase angle comparison needs age.");
    QTest::newRow("no height") << Typed{"Male", "40", "", "70"} << values
                               << QStringLiteral("R/H and Xc/H need height.");
    QTest::newRow("no weight") << Typed{"Male", "40", "175", ""} << values
                               << QStringLiteral("BMI needs weight.");
    QTest::newRow("19 years") << Typed{"Female", "19", "162.5", "55"} << values
                              << QStringLiteral("ages 20 to 94");
    QTest::newRow("nothing typed")
        << Typed{} << values << QStringLiteral("BMI needs height and weight.");
    // Box values are in tenths of an ohm, so 0 is a resistance of 0 Ω with a reactance of 60 Ω.
    QTest::newRow("zero resistance")
        << Typed{"Male", "40", "175", "70"} << box::Values{0, 600, 4321, -12}
        << QStringLiteral("A resistance of 0 Ω");
}

// Every field against the core's own analysis of the same subject and
// measurement: present exactly where the core gives a value, with that
// value; the core's notes beside them.
void TestAnalysisWindow::resultsFollowTheCore()
{
    QFETCH(Typed, typed);
    QFETCH(box::Values, values);
    QFETCH(QString, noteSays);
    // Here the measurement comes before the typing. Other tests type first, so both orders are
    // exercised.
    measure(values);
    type(typed);

    // Rebuilds the subject the way the core sees it: an empty text leaves its optional unset
    // instead of giving zero.
    analysis::Subject subject;
    subject.sex = analysis::sexFromText(typed.sex);
    if (!typed.age.isEmpty())
        subject.age = typed.age.toInt();
    if (!typed.height.isEmpty())
        subject.heightCm = typed.height.toDouble();
    if (!typed.weight.isEmpty())
        subject.weightKg = typed.weight.toDouble();
    Measurement measurement;
    // Box values are tenths of an ohm, divided by 10 here to give ohms.
    measurement.numbers[Measurement::Resistance] = values.resistance / 10.0;
    measurement.numbers[Measurement::Reactance] = values.reactance / 10.0;
    const analysis::Analysis core = analysis::analyse(
        subject, measurement, *analysis::builtInReference(analysis::defaultReferenceName()));

    // Each entry is the core's value with the decimals shown: two for BIVA distance and z, one for
    // the rest. The order is that of resultNames.
    const std::pair<std::optional<double>, int> expected[] = {
        {core.bmi, 1},          {core.rh, 1},          {core.xch, 1},
        {core.bivaDistance, 2}, {core.phaseAngleZ, 2}, {core.ffm, 1},
        {core.fm, 1},           {core.fatPercent, 1},  {core.tbw, 1}};
    for (int i = 0; i < resultNames.size(); ++i) {
        const QString shown = field(resultNames.at(i))->text();
        const auto &[value, decimals] = expected[i];
        // A field must be empty exactly when the core has no value.
        QVERIFY2(shown.isEmpty() == !value, qPrintable(resultNames.at(i) + u' ' + shown));
        // Uses contains, not equality, because fields carry units and extra text, as in "-1.08
        // (6.84° between …".
        if (value)
            QVERIFY2(shown.contains(QLocale().toString(*value, 'f', decimals)),
                     qPrintable(resultNames.at(i) + u' ' + shown));
    }
    const QString notes = named<QLabel>(QStringLiteral("Notes"))->text();
    for (const QString &note : core.notes)
        QVERIFY2(notes.contains(note), qPrintable(notes));
    // Checked on top of the core's own notes. An empty noteSays is contained in any text.
    QVERIFY2(notes.contains(noteSays), qPrintable(notes));
    // The window offers an analysis exactly when something of the subject was typed, so the
    // "nothing typed" row expects none.
    QCOMPARE(m_window->analysis().has_value(), !subject.isEmpty());
}

void TestAnalysisWindow::typedNumbers_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<Typed>("typed");
    QTest::addColumn<QString>("bmi");
    QTest::addColumn<QString>("noteSays");
    // 72.5/1.75² = 23.67, shown as 23,7 in German. The expected BMI is empty wherever the weight
    // or height is not accepted.
    QTest::newRow("german comma") << german << Typed{"Male", "40", "175", "72,5"}
                                  << QStringLiteral("23,7 kg/m²") << QString();
    // As velumet-measure reads it: a point is understood in every locale.
    QTest::newRow("german point") << german << Typed{"Male", "40", "175", "72.5"}
                                  << QStringLiteral("23,7 kg/m²") << QString();
    QTest::newRow("a letter inside") << german << Typed{"Male", "40", "175", "72x5"} << QString()
                                     << QStringLiteral("Weight: \"72x5\" is not a number.");
    // In English the comma is not a decimal point: the text is refused, not read as 725, and no
    // BMI is shown.
    QTest::newRow("english comma is grouping")
        << english << Typed{"Male", "40", "175", "72,5"} << QString()
        << QStringLiteral("Weight: \"72,5\" is not a number.");
    // A bad age still leaves the BMI, which does not need age, and the note about the age sits
    // beside it.
    QTest::newRow("a fraction of a year")
        << english << Typed{"Male", "40.5", "175", "70"} << QStringLiteral("22.9 kg/m²")
        << QStringLiteral("Age: \"40.5\" is not a whole number.");
    // 25 cm is below the 30 cm floor, so the height counts as missing and there is no BMI.
    QTest::newRow("height out of range") << english << Typed{"Male", "40", "25", "70"} << QString()
                                         << QStringLiteral("Height must be 30 to 250 cm.");
    QTest::newRow("german weight out of range")
        << german << Typed{"Male", "40", "175", "400,5"} << QString()
        << QStringLiteral("Weight must be 1 to 400 kg.");
    // The analysis's own notes follow the locale too.
    QTest::newRow("german, no height") << german << Typed{"Male", "40", "", "70"} << QString()
                                       << QStringLiteral("Für R/H und Xc/H fehlt die Größe.");
}

// The window reads a typed number as velumet-measure does, and says what it
// did not understand: not a number, or a number outside its range.
void TestAnalysisWindow::typedNumbers()
{
    QFETCH(QLocale, locale);
    QFETCH(Typed, typed);
    QFETCH(QString, bmi);
    QFETCH(QString, noteSays);
    QLocale::setDefault(locale);
    init();
    measure(manAt500);
    type(typed);
    QCOMPARE(field(QStringLiteral("BMI"))->text(), bmi);
    if (noteSays.isEmpty())
        QCOMPARE(notes(), QString());
    else
        QVERIFY2(notes().split(u'\n').contains(noteSays), qPrintable(notes()));
}

// 523 Ω and 60 Ω give 6.54°, shown as 6.5: above the 5th percentile of men
// of 40 to 49, 6.53, as the class says, and so on the bar.
void TestAnalysisWindow::barShowsTheAngleTheClassCameFrom()
{
    type({QStringLiteral("Male"), QStringLiteral("40"), QStringLiteral("175"),
          QStringLiteral("70")});
    // 5230 tenths is 523.0 Ω; atan(60/523) = 6.545°. The form rounds this to 6.5, below P5, but
    // the class and the bar use the unrounded angle.
    measure(box::Values{5230, 600, 4321, -12});
    // Index 4 of the form's display holds the phase angle as the form shows it.
    QCOMPARE(Form1Access::display(*m_form).at(4), QStringLiteral("6.5"));
    QVERIFY(field(QStringLiteral("Phase angle z"))
                ->text()
                .contains(QStringLiteral("between P5 6.53° and P95 9.00°")));
    const std::optional<double> &angle = m_window->findChild<PhaseAngleBar *>()->angle();
    QVERIFY(angle);
    // The bounds prove that the bar holds the unrounded angle, between 6.53 and 6.55, not the
    // displayed 6.5.
    QVERIFY2(*angle > 6.53 && *angle < 6.55, qPrintable(QString::number(*angle)));
}

void TestAnalysisWindow::barShowsNoAngleTheAnalysisRefused_data()
{
    QTest::addColumn<box::Values>("values");
    QTest::newRow("negative resistance") << box::Values{-5230, 600, 4321, -12};
    QTest::newRow("negative reactance") << box::Values{5230, -600, 4321, -12};
    // 12 and 5 tenths are 1.2 Ω and 0.5 Ω.
    QTest::newRow("an electrode's ohm") << box::Values{12, 5, 4321, -12};
}

// What the analysis refuses, no picture shows: the bar has the band but no
// angle, as the z field is empty.
void TestAnalysisWindow::barShowsNoAngleTheAnalysisRefused()
{
    QFETCH(box::Values, values);
    type({QStringLiteral("Male"), QStringLiteral("40"), QStringLiteral("175"),
          QStringLiteral("70")});
    measure(values);
    // The form still shows an angle. Only the analysis refuses it, so the z field and the bar stay
    // empty.
    QVERIFY(!Form1Access::display(*m_form).at(4).isEmpty());
    QCOMPARE(field(QStringLiteral("Phase angle z"))->text(), QString());
    QVERIFY(!m_window->findChild<PhaseAngleBar *>()->angle());
}

void TestAnalysisWindow::startAndClearLeaveNothingStale_data()
{
    // Chooses between the Clear path and the buffer emptying that Start performs.
    QTest::addColumn<bool>("clear");
    QTest::newRow("Clear") << true;
    // Start empties the buffer before it sends the command.
    QTest::newRow("Start") << false;
}

void TestAnalysisWindow::startAndClearLeaveNothingStale()
{
    QFETCH(bool, clear);
    type({QStringLiteral("Male"), QStringLiteral("40"), QStringLiteral("175"),
          QStringLiteral("70")});
    measure(manAt500);
    QVERIFY(reportAction()->isEnabled());
    QVERIFY(m_window->analysis());
    if (clear)
        Form1Access::clear(*m_form);
    else
        Form1Access::emptyBuffer(*m_form);
    // After either one, every result is empty, the report can't be saved, no analysis is offered,
    // and the graph no longer marks a newest point.
    QCOMPARE(results(), QStringList(resultNames.size(), QString()));
    QVERIFY(!reportAction()->isEnabled());
    QVERIFY(!m_window->analysis());
    QVERIFY(!graph()->scene().newestShown);
    // The next measurement is this one's alone.
    measure(box::Values{5500, 500, 4321, -12});
    // 5500 tenths is 550 Ω; 550/1.75 = 314.3 Ω/m, which comes from this measurement alone and not
    // from anything left by the one before.
    QCOMPARE(field(QStringLiteral("R/H"))->text(), QStringLiteral("314.3 Ω/m"));
}

void TestAnalysisWindow::referenceFromFile_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("reason");
    // One valid group of a sex. Each failing row changes exactly one of its fields with replace,
    // on a copy, so the other group stays valid: "0.5" occurs only in r, "100" only in n, and
    // "300" only in r_h_mean.
    const QByteArray group = R"({"n": 100, "r_h_mean": 300, "r_h_sd": 40, "xc_h_mean": 32,
                                 "xc_h_sd": 7, "r": 0.5})";
    QTest::newRow("a lab's reference")
        << QByteArray(R"({"name": "ourlab", "citation": "Our lab 2026", "male": )" + group +
                      R"(, "female": )" + group + "}")
        << QString();
    QTest::newRow("not JSON") << QByteArray("name = ourlab")
                              << QStringLiteral("Die Datei ist kein JSON: ");
    QTest::newRow("a group missing")
        << QByteArray(R"({"name": "ourlab", "citation": "", "male": )" + group + "}")
        << QStringLiteral("„female“ fehlt.");
    QTest::newRow("correlation of 1")
        << QByteArray(R"({"name": "ourlab", "citation": "", "male": )" +
                      QByteArray(group).replace("0.5", "1") + R"(, "female": )" + group + "}")
        << QStringLiteral("„male.r“ muss zwischen -1 und 1 liegen, beide ausgeschlossen.");
    QTest::newRow("too few people")
        << QByteArray(R"({"name": "ourlab", "citation": "", "male": )" +
                      QByteArray(group).replace("100", "3") + R"(, "female": )" + group + "}")
        << QStringLiteral("„male.n“ muss mindestens 20 sein.");
    // 3.0 is the R/H mean as if given in Ω/cm, which lies below the 80 Ω/m floor.
    QTest::newRow("in Ω/cm") << QByteArray(R"({"name": "ourlab", "citation": "", "male": )" +
                                           group + R"(, "female": )" +
                                           QByteArray(group).replace("300", "3.0") + "}")
                             << QStringLiteral(
                                    "„female.r_h_mean“ muss zwischen 80 und 800 Ω/m liegen");
    QTest::newRow("a built-in's name")
        << QByteArray(R"({"name": "campa2023", "citation": "", "male": )" + group +
                      R"(, "female": )" + group + "}")
        << QStringLiteral("„name“ ist campa2023, der Name einer eingebauten Referenz");
}

// "From file…" loads a lab's reference and chooses it; a bad file is said
// in German with its fault, and the reference chosen before stays.
void TestAnalysisWindow::referenceFromFile()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, reason);
    // Each row writes its JSON to a fresh reference.json in the test's temporary folder,
    // truncating what the last row left.
    const QString path = m_dir.filePath(QStringLiteral("reference.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(json);
    file.close();
    measure(manAt500);
    type({QStringLiteral("Male"), QStringLiteral("40"), QStringLiteral("175"),
          QStringLiteral("70")});
    auto *reference = named<QComboBox>(QStringLiteral("Reference"));
    const QString before = reference->currentText();
    const QString bivaBefore = field(QStringLiteral("BIVA"))->text();

    const FileDialogAnswerer dialog(path);
    const MessageBoxAnswerer boxes;
    reference->setFocus();
    // End moves the reference box to its last entry, which opens the file dialog. The dialog
    // helper answers with the path and records that it was asked exactly once.
    QTest::keyClick(reference, Qt::Key_End);
    QCOMPARE(dialog.suggested().size(), 1);
    if (reason.isEmpty()) {
        QCOMPARE(boxes.shown().size(), 0);
        // On success the box shows the file's citation, and the legend uses the file's name with
        // "men", because the subject is male.
        QCOMPARE(reference->currentText(), QStringLiteral("Our lab 2026"));
        QCOMPARE(graph()->scene().legend, QStringLiteral("ourlab, men"));
        // The BIVA result must change under the new reference, which proves that the reference is
        // also used.
        QVERIFY(field(QStringLiteral("BIVA"))->text() != bivaBefore);
        return;
    }
    QCOMPARE(boxes.shown().size(), 1);
    // The error box must have four lines: the heading, a second line the test does not check, the
    // path in native separators with a colon, and the reason, which must start with the row's
    // text.
    const QStringList lines = boxes.shown().first().text.split(u'\n');
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines.at(0), QStringLiteral("Die Referenz konnte nicht geladen werden!"));
    QCOMPARE(lines.at(2), QDir::toNativeSeparators(path) + u':');
    QVERIFY2(lines.at(3).startsWith(reason), qPrintable(lines.at(3)));
    // A failed load leaves the reference box and the BIVA result as they were before.
    QCOMPARE(reference->currentText(), before);
    QCOMPARE(field(QStringLiteral("BIVA"))->text(), bivaBefore);
}

QTEST_MAIN(TestAnalysisWindow)
#include "tst_analysiswindow.moc"
