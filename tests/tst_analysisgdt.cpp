#include "support/lockingprogram.h"
#include "support/practicetest.h"

#include "ui/practice/practicelink.h"

#include <QFileInfo>
#include <QLabel>
#include <QSignalSpy>

#include <algorithm>
#include <map>

class TestAnalysisGdt : public PracticeTest
{
    Q_OBJECT

private slots:
    void init();
    void requestMeasuredAndSent_data();
    void requestMeasuredAndSent();
    void newerRequestReplacesTheOpenOne();
    void requestWaitsForARegisterHeldElsewhere();
    void answerWaitsForTheOneBefore();
    void samePatientAgainLeavesTheLastMeasurement();
    void showingAnExamination();
    void requestWhileMeasuringWaitsForTheMeasurement();
    void fileThatIsNoRequestSaidOnce();
    void patientDataTakenWithoutMeasuring_data();
    void patientDataTakenWithoutMeasuring();
    void requestThatCannotBeTakenStays_data();
    void requestThatCannotBeTakenStays();
    void whatWasTakenOtherwiseSaidInTheLine();
};

void TestAnalysisGdt::init()
{
    PracticeTest::init();
    QVERIFY(!sendAction()->isEnabled());
}

void TestAnalysisGdt::requestMeasuredAndSent_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("weightShown");
    QTest::newRow("en_US") << english << "82.5";
    QTest::newRow("de_DE") << german << "82,5";
}

void TestAnalysisGdt::requestMeasuredAndSent()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, weightShown);
    // The windows made anew in the locale, as the program makes them.
    cleanup();
    QLocale::setDefault(locale);
    init();

    arrive(QStringLiteral("VELUEDV1.GDT"), request("6302", "1001"));
    QTRY_VERIFY(m_window->isVisible());
    QCOMPARE(personBox()->currentData().toString(), QStringLiteral("1001"));
    QCOMPARE(field(QStringLiteral("Weight"))->text(), weightShown);
    QCOMPARE(field(QStringLiteral("Height"))->text(), QStringLiteral("180"));
    QVERIFY2(practiceLine().contains(QStringLiteral("Messung für 1001 (Müller, Jürgen)")),
             qPrintable(practiceLine()));
    QVERIFY(!sendAction()->isEnabled());

    measureWithBox();
    QTRY_VERIFY(sendAction()->isEnabled());
    // The scale read again just before sending: the answer and the register
    // agree on the corrected weight.
    field(QStringLiteral("Weight"))->setText(locale.toString(82.4));
    QTest::keyClick(m_window, Qt::Key_G, Qt::ControlModifier);
    QCOMPARE(keptWeights(QStringLiteral("1001")), (std::vector<std::optional<double>>{82.4}));
    QVERIFY(!sendAction()->isEnabled());

    const std::optional<GdtLines> answer = gdtSplit(fileBytes(inFolder("EDV1VELU.GDT")));
    QVERIFY2(answer, "every line length and 8100 exact");
    std::map<int, QByteArray> fields;
    std::map<QByteArray, QByteArray> values;
    QByteArray ident;
    for (const auto &[id, content] : *answer) {
        fields.emplace(id, content);
        if (id == 8410)
            ident = content;
        else if (id == 8420)
            values[ident] = content;
    }
    QCOMPARE(fields[3000], QByteArray("1001"));
    QCOMPARE(fields[3101], QByteArray("M\xfcller"));
    // The weight the analysis used, corrected after the request's.
    QCOMPARE(fields[3623], QByteArray("82,4"));
    // The box's R of 523.0 ohms, with GDT's decimal comma whatever the
    // window's locale.
    QCOMPARE(values["R"], QByteArray("523"));
    QCOMPARE(values["XC"], QByteArray("60"));
    QCOMPARE(values["RFOOT"], QByteArray("-1,2"));
    QCOMPARE(values["BMI"], QByteArray("25,4"));
    QVERIFY(values.count("FFM") == 1);
    const QString report = QString::fromLatin1(fields[6305]);
    QVERIFY2(QFileInfo::exists(report), qPrintable(report));
    QCOMPARE(QFileInfo(report).absolutePath(), QFileInfo(folder()).absoluteFilePath());
    QVERIFY(pdfToText(report).contains(QStringLiteral("Record number 1001: Müller, Jürgen")));
}

void TestAnalysisGdt::newerRequestReplacesTheOpenOne()
{
    arrive(QStringLiteral("VELUEDV1.GDT"), request("6302", "1001"));
    arrive(QStringLiteral("VELUEDV1.GDT"), request("6302", "1002", "70"));
    QCOMPARE(personBox()->currentData().toString(), QStringLiteral("1002"));
    QCOMPARE(field(QStringLiteral("Weight"))->text(), QStringLiteral("70"));
    QVERIFY2(practiceLine().contains(
                 QStringLiteral("Die offene Anforderung für 1001 (Müller, Jürgen) ist durch eine "
                                "neuere ersetzt.")),
             qPrintable(practiceLine()));
    // A measurement of the new patient answers the new request.
    measureWithBox();
    QTRY_VERIFY(sendAction()->isEnabled());
    sendAction()->trigger();
    const std::optional<GdtLines> answer = gdtSplit(fileBytes(inFolder("EDV1VELU.GDT")));
    QVERIFY(answer);
    QVERIFY(std::find(answer->begin(), answer->end(), std::pair<int, QByteArray>(3000, "1002")) !=
            answer->end());
}

// A request that meets the register held by another program is taken
// once it is free, not lost.
void TestAnalysisGdt::requestWaitsForARegisterHeldElsewhere()
{
    arrive(QStringLiteral("VELUEDV1.GDT"), request("6302", "1001"));
    LockingProgram other(registerPath());
    QVERIFY(other.holds());
    writeFileBytes(inFolder("VELUEDV1.GDT"), request("6302", "1002", "70"));
    QTRY_VERIFY2_WITH_TIMEOUT(practiceLine().contains(QStringLiteral("Das Register ist gerade "
                                                                     "belegt")),
                              qPrintable(practiceLine()), 5000);
    QCOMPARE(personBox()->currentData().toString(), QStringLiteral("1001"));
    // Not taken yet: a crash now would find it in the folder.
    QVERIFY(QFile::exists(inFolder("VELUEDV1.GDT")));
    QVERIFY(other.letGo());
    QTRY_COMPARE_WITH_TIMEOUT(personBox()->currentData().toString(), QStringLiteral("1002"), 5000);
    QVERIFY(!QFile::exists(inFolder("VELUEDV1.GDT")));
    QCOMPARE(field(QStringLiteral("Weight"))->text(), QStringLiteral("70"));
}

// A new examination of the patient on display: the last measurement, kept
// with its weight, stays as it was, and is no longer shown as the current.
void TestAnalysisGdt::samePatientAgainLeavesTheLastMeasurement()
{
    arrive(QStringLiteral("VELUEDV1.GDT"), request("6302", "1001"));
    measureWithBox();
    QTRY_VERIFY(sendAction()->isEnabled());
    GdtLines taller = gdtPatient();
    for (auto &[id, content] : taller) {
        if (id == 3622)
            content = "181";
        else if (id == 3623)
            content = "90";
    }
    arrive(QStringLiteral("VELUEDV1.GDT"), gdtRecord("6302", taller));
    QCOMPARE(field(QStringLiteral("Weight"))->text(), QStringLiteral("90"));
    QCOMPARE(field(QStringLiteral("Height"))->text(), QStringLiteral("181"));
    QVERIFY(!sendAction()->isEnabled());
    QTest::qWait(800);
    registry::Register people;
    QVERIFY(!people.open(registerPath()));
    const auto person = std::get<registry::Person>(people.person(QStringLiteral("1001")));
    const auto visits = std::get<std::vector<registry::Visit>>(people.visits(person));
    QCOMPARE(visits.size(), std::size_t(1));
    QCOMPARE(visits.front().weightKg, std::optional<double>(82.5));
    QCOMPARE(visits.front().heightCm, std::optional<double>(180));
    QCOMPARE(person.heightCm, std::optional<double>(181));
}

// The practice system has not taken its last answer yet: ours waits, the
// line says so, and it goes out once that one is gone.
void TestAnalysisGdt::answerWaitsForTheOneBefore()
{
    const QByteArray earlier = gdtRecord("6310", {{3000, "0999"}});
    writeFileBytes(inFolder("EDV1VELU.GDT"), earlier);
    arrive(QStringLiteral("VELUEDV1.GDT"), request("6302", "1001"));
    measureWithBox();
    QTRY_VERIFY(sendAction()->isEnabled());
    sendAction()->trigger();
    QVERIFY2(practiceLine().contains(QStringLiteral("diese Antwort wartet")),
             qPrintable(practiceLine()));
    QVERIFY(!sendAction()->isEnabled());
    QTest::qWait(1200);
    QCOMPARE(fileBytes(inFolder("EDV1VELU.GDT")), earlier);
    QVERIFY(QFile::remove(inFolder("EDV1VELU.GDT")));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(inFolder("EDV1VELU.GDT")), 5000);
    const std::optional<GdtLines> answer = gdtSplit(fileBytes(inFolder("EDV1VELU.GDT")));
    QVERIFY(answer);
    QVERIFY(std::find(answer->begin(), answer->end(), std::pair<int, QByteArray>(3000, "1001")) !=
            answer->end());
    QTRY_VERIFY(practiceLine().contains(QStringLiteral("ist an die Praxissoftware gegangen")));
}

// A 6311 shows the patient's history and opens nothing to answer.
void TestAnalysisGdt::showingAnExamination()
{
    arrive(QStringLiteral("VELUEDV1.GDT"), request("6302", "1001"));
    measureWithBox();
    QTRY_VERIFY(sendAction()->isEnabled());
    sendAction()->trigger();
    QVERIFY(QFile::remove(inFolder("EDV1VELU.GDT")));
    personBox()->setCurrentIndex(0);
    arrive(QStringLiteral("VELUEDV1.001"), request("6311", "1001"));
    QCOMPARE(personBox()->currentData().toString(), QStringLiteral("1001"));
    QCOMPARE(history()->rowCount(), 1);
    QVERIFY(!sendAction()->isEnabled());
}

// The measurement on its way is the patient's chosen when it started: a
// request that comes meanwhile chooses its own patient only once that
// measurement is shown.
void TestAnalysisGdt::requestWhileMeasuringWaitsForTheMeasurement()
{
    arrive(QStringLiteral("VELUEDV1.GDT"), request("6302", "1001"));
    box::Behaviour late;
    late.fast = true;
    late.fault = box::Fault::LateFirst;
    late.delayMs = 1500;
    const box::SimulatedBox device(late);
    Form1Access::start(*m_form, QString::number(device.port()));
    QSignalSpy handed(m_form->findChild<PracticeLink *>(), &PracticeLink::requested);
    writeFileBytes(inFolder("VELUEDV1.GDT"), request("6302", "1002", "70"));
    QTRY_COMPARE_WITH_TIMEOUT(handed.size(), 1, 5000);
    QCOMPARE(personBox()->currentData().toString(), QStringLiteral("1001"));
    // Held, it is still the practice system's.
    QVERIFY(QFile::exists(inFolder("VELUEDV1.GDT")));
    QTRY_COMPARE_WITH_TIMEOUT(personBox()->currentData().toString(), QStringLiteral("1002"), 5000);
    QVERIFY(!QFile::exists(inFolder("VELUEDV1.GDT")));
    Form1Access::close(*m_form);
    QTRY_COMPARE(keptWeights(QStringLiteral("1001")).size(), std::size_t(1));
    QCOMPARE(keptWeights(QStringLiteral("1001")).front(), std::optional<double>(82.5));
    QCOMPARE(keptWeights(QStringLiteral("1002")).size(), std::size_t(0));
    QCOMPARE(field(QStringLiteral("Weight"))->text(), QStringLiteral("70"));
}

void TestAnalysisGdt::fileThatIsNoRequestSaidOnce()
{
    MessageBoxAnswerer answerer;
    QByteArray lying = request("6302", "1001");
    lying.replace(0, 3, "099");
    writeFileBytes(inFolder("VELUEDV1.GDT"), lying);
    QTRY_COMPARE_WITH_TIMEOUT(answerer.shown().size(), 1, 5000);
    QVERIFY2(answerer.texts().constFirst().contains(
                 QStringLiteral("Die Datei VELUEDV1.GDT im GDT-Ordner ist keine gültige "
                                "Anforderung und bleibt unverändert.")),
             qPrintable(answerer.texts().constFirst()));
    // Looked at again and again, said once; never touched.
    QTest::qWait(1200);
    QCOMPARE(answerer.shown().size(), 1);
    QCOMPARE(fileBytes(inFolder("VELUEDV1.GDT")), lying);
    QVERIFY(!m_form->findChild<AnalysisWindow *>());
}

// A 6301 puts the practice system's data into the register and shows the
// person; nothing is opened to measure or answer.
void TestAnalysisGdt::patientDataTakenWithoutMeasuring_data()
{
    QTest::addColumn<QString>("knownAs");
    QTest::addColumn<QString>("said");
    QTest::newRow("a new patient added") << QString() << QStringLiteral("Neu im Register.");
    QTest::newRow("a known patient corrected")
        << QStringLiteral("Mueller, J.")
        << QStringLiteral("Aus der Praxissoftware übernommen: Name");
}

void TestAnalysisGdt::patientDataTakenWithoutMeasuring()
{
    QFETCH(QString, knownAs);
    QFETCH(QString, said);
    if (!knownAs.isEmpty())
        addPerson(QStringLiteral("1001"), knownAs);
    arrive(QStringLiteral("VELUEDV1.GDT"), request("6301", "1001"));
    QTRY_COMPARE(personBox()->currentData().toString(), QStringLiteral("1001"));
    QVERIFY2(practiceLine().contains(said), qPrintable(practiceLine()));
    registry::Register people;
    QVERIFY(!people.open(registerPath()));
    const auto person = std::get<registry::Person>(people.person(QStringLiteral("1001")));
    QCOMPARE(person.name, QStringLiteral("Müller, Jürgen"));
    // Measured all the same, the measurement is kept but answers nothing.
    measureWithBox();
    QTest::qWait(600);
    QVERIFY(!sendAction()->isEnabled());
}

// What the window cannot take is not the practice system's loss: the
// request stays in the folder for the user to mend, and is said once.
void TestAnalysisGdt::requestThatCannotBeTakenStays_data()
{
    QTest::addColumn<int>("leftOut");
    QTest::addColumn<bool>("registerBroken");
    QTest::addColumn<QString>("said");
    const QString notTaken = QStringLiteral("konnte nicht angenommen werden und bleibt im "
                                            "GDT-Ordner");
    QTest::newRow("a new patient without date of birth") << 3103 << false << notTaken;
    QTest::newRow("a new patient without sex") << 3110 << false << notTaken;
    QTest::newRow("a register that cannot be opened")
        << 0 << true << QStringLiteral("Das Register konnte nicht geöffnet werden");
}

void TestAnalysisGdt::requestThatCannotBeTakenStays()
{
    QFETCH(int, leftOut);
    QFETCH(bool, registerBroken);
    QFETCH(QString, said);
    // A folder where the register's file should be.
    if (registerBroken)
        QVERIFY(QDir().mkpath(registerPath()));
    MessageBoxAnswerer answerer;
    GdtLines patient;
    for (const auto &line : gdtPatient()) {
        if (line.first != leftOut)
            patient.push_back(line);
    }
    const QByteArray bytes = gdtRecord("6302", patient);
    writeFileBytes(inFolder("VELUEDV1.GDT"), bytes);
    QTRY_COMPARE_WITH_TIMEOUT(answerer.shown().size(), 1, 5000);
    QVERIFY2(answerer.texts().constFirst().contains(said),
             qPrintable(answerer.texts().constFirst()));
    // Looked at again and again, said once; never touched.
    QTest::qWait(1200);
    QCOMPARE(answerer.shown().size(), 1);
    QCOMPARE(fileBytes(inFolder("VELUEDV1.GDT")), bytes);
    m_window = m_form->findChild<AnalysisWindow *>();
    QVERIFY(!sendAction()->isEnabled());
    QVERIFY2(practiceLine().contains(QStringLiteral("bleibt im GDT-Ordner")),
             qPrintable(practiceLine()));
}

// An 8315 of another id is said once, not with every request; a name read
// in doubt leaves the register's as it is, and the line says so.
void TestAnalysisGdt::whatWasTakenOtherwiseSaidInTheLine()
{
    const QString otherId = QStringLiteral("gilt BIA2 als seine Kennung");
    const GdtLines toBia2 = gdtWith(gdtPatient(), 8315, "BIA2");
    arrive(QStringLiteral("VELUEDV1.GDT"), gdtRecord("6302", toBia2));
    QVERIFY2(practiceLine().contains(otherId), qPrintable(practiceLine()));
    QVERIFY2(practiceLine().contains(QStringLiteral("Messung für 1001 (Müller, Jürgen)")),
             qPrintable(practiceLine()));
    arrive(QStringLiteral("VELUEDV1.GDT"), gdtRecord("6302", gdtWith(toBia2, 3000, "1002")));
    QVERIFY2(practiceLine().contains(QStringLiteral("Messung für 1002")),
             qPrintable(practiceLine()));
    QVERIFY2(!practiceLine().contains(otherId), qPrintable(practiceLine()));

    arrive(QStringLiteral("VELUEDV1.GDT"),
           gdtRecord("6302", gdtWith(gdtWith(gdtWith(gdtPatient(), 9206, "1"), 3101, "M}ller"),
                                     3102, "J}rgen")));
    QVERIFY2(practiceLine().contains(
                 QStringLiteral("Der Name im Register bleibt „Müller, Jürgen“: der Name der "
                                "Anforderung („M}ller, J}rgen“) ist im Zeichensatz nicht sicher "
                                "lesbar.")),
             qPrintable(practiceLine()));
    registry::Register people;
    QVERIFY(!people.open(registerPath()));
    QCOMPARE(std::get<registry::Person>(people.person(QStringLiteral("1001"))).name,
             QStringLiteral("Müller, Jürgen"));
}

QTEST_MAIN(TestAnalysisGdt)
#include "tst_analysisgdt.moc"
