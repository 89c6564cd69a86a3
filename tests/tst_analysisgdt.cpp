#include "support/analysisregistertest.h"
#include "support/gdtbytes.h"
#include "support/lockingprogram.h"

#include <QFileInfo>
#include <QLabel>

#include <algorithm>
#include <map>

// The window linked to a practice system as it starts us: requests appear
// in the folder, the analysis window comes up with the patient, the user
// measures and sends with Ctrl+G.
class TestAnalysisGdt : public AnalysisRegisterTest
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

private:
    QString folder() const { return m_dir.filePath(QStringLiteral("gdt")); }
    QString inFolder(const QString &name) const { return QDir(folder()).filePath(name); }
    QAction *sendAction() const
    {
        return m_form->findChild<QAction *>(QStringLiteral("actSendToPractice"));
    }
    QString practiceLine() const
    {
        return named<QLabel>(QStringLiteral("Practice software"))->text();
    }
    // A request of the practice system EDV1 for patient number with weight.
    static QByteArray request(const QByteArray &type, const QByteArray &number,
                              const QByteArray &weight = "82,5")
    {
        GdtLines lines;
        for (const auto &[id, content] : gdtPatient()) {
            if (id == 3000)
                lines.push_back({id, number});
            else if (id == 3623)
                lines.push_back({id, weight});
            else
                lines.push_back({id, content});
        }
        return gdtRecord(type, lines);
    }
    // Waits for the window to take a request: it deletes what it took.
    void arrive(const QString &name, const QByteArray &bytes)
    {
        writeFileBytes(inFolder(name), bytes);
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(inFolder(name)), 5000);
        m_window = m_form->findChild<AnalysisWindow *>();
        QVERIFY(m_window);
    }
    void measureWithBox()
    {
        box::Behaviour fast;
        fast.fast = true;
        const box::SimulatedBox device(fast);
        const int before = history()->rowCount();
        Form1Access::close(*m_form);
        Form1Access::start(*m_form, QString::number(device.port()));
        QTRY_COMPARE_WITH_TIMEOUT(history()->rowCount(), before + 1, 5000);
        Form1Access::close(*m_form);
    }
};

void TestAnalysisGdt::init()
{
    QVERIFY(QDir().mkpath(folder()));
    m_form = std::make_unique<Form1>();
    m_form->setRegisterPath(registerPath());
    gdt::Settings settings;
    settings.folder = folder();
    m_form->linkPractice(settings);
    m_form->show();
    QApplication::setActiveWindow(m_form.get());
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    QVERIFY(sendAction());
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
    arrive(QStringLiteral("VELUEDV1.GDT"), request("6302", "1002", "70"));
    QTRY_VERIFY2_WITH_TIMEOUT(practiceLine().contains(QStringLiteral("Das Register ist gerade "
                                                                     "belegt")),
                              qPrintable(practiceLine()), 5000);
    QCOMPARE(personBox()->currentData().toString(), QStringLiteral("1001"));
    QVERIFY(other.letGo());
    QTRY_COMPARE_WITH_TIMEOUT(personBox()->currentData().toString(), QStringLiteral("1002"), 5000);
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
    arrive(QStringLiteral("VELUEDV1.GDT"), request("6302", "1002", "70"));
    QCOMPARE(personBox()->currentData().toString(), QStringLiteral("1001"));
    QTRY_COMPARE_WITH_TIMEOUT(personBox()->currentData().toString(), QStringLiteral("1002"), 5000);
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

QTEST_MAIN(TestAnalysisGdt)
#include "tst_analysisgdt.moc"
