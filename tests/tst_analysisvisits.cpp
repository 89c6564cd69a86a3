#include "support/analysisregistertest.h"
#include "support/registersamples.h"

#include <unistd.h>

namespace {

// The register as a user sees it who may read it but not write it. Root
// writes any file, so a root test takes the part of nobody meanwhile.
class ReadOnlyRegister
{
public:
    ReadOnlyRegister(const QString &folder, const QString &file) : m_folder(folder), m_file(file)
    {
        // The group's too: nobody keeps root's group.
        QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                            QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                            QFile::ExeOther);
        QFile::setPermissions(m_file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        // The real user too, which access() asks after; the saved one stays
        // root to come back.
        if (m_root)
            m_switched = ::setresuid(65534, 65534, 0) == 0;
    }
    ~ReadOnlyRegister()
    {
        if (m_switched)
            (void)!::setresuid(0, 0, 0);
        QFile::setPermissions(m_file, QFile::ReadOwner | QFile::WriteOwner);
        QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    bool holds() const { return !m_root || m_switched; }

private:
    QString m_folder;
    QString m_file;
    bool m_root = ::geteuid() == 0;
    bool m_switched = false;
};

} // namespace

// A chosen person's measurements in the window: each kept, corrected while
// on display, shown again as earlier visits, removed; their history, path
// and trend; and a register that cannot keep them.
class TestAnalysisVisits : public AnalysisRegisterTest
{
    Q_OBJECT

private slots:
    void threeVisitsThroughTheBox();
    void weightCorrectedWhileShown();
    void keptThoughClearedAtOnce();
    void neverAnotherPersonsMeasurement();
    void earlierVisitShownAsSuch();
    void removeVisit();
    void removeOneOfTwoAtTheSameMoment();
    void measurementThatCannotBeKept();

private:
    // 1001 and others in the register, 1001 chosen in the window opened
    // anew and measured at 60 kg.
    void firstMeasurementOf1001(const QStringList &others)
    {
        addPerson(QStringLiteral("1001"));
        for (const QString &record : others)
            addPerson(record);
        reopen();
        choose(QStringLiteral("1001"));
        field(QStringLiteral("Weight"))->setText(QStringLiteral("60"));
        measure(manAt500);
    }
};

// Three visits of one person, each weighed anew: the register, the
// history, the path and the trend hold all three in order, and so does the
// window opened again.
void TestAnalysisVisits::threeVisitsThroughTheBox()
{
    addPerson(QStringLiteral("1001"), QStringLiteral("Muster, Erika"));
    reopen();
    choose(QStringLiteral("1001"));
    QCOMPARE(named<QComboBox>(QStringLiteral("Sex"))->currentText(), QStringLiteral("Female"));
    QVERIFY(!named<QComboBox>(QStringLiteral("Sex"))->isEnabled());
    QCOMPARE(field(QStringLiteral("Age"))->text(),
             QString::number(registry::ageOn(QDate(1961, 5, 20), QDate::currentDate())));
    QCOMPARE(field(QStringLiteral("Height"))->text(), QStringLiteral("164"));
    for (const QString &weight :
         {QStringLiteral("58.5"), QStringLiteral("59"), QStringLiteral("59.6")})
        measureThroughBox(weight);

    const std::vector<std::optional<double>> kept = keptWeights(QStringLiteral("1001"));
    QCOMPARE(kept, (std::vector<std::optional<double>>{58.5, 59.0, 59.6}));
    QCOMPARE(history()->rowCount(), 3);
    // Newest first.
    QCOMPARE(historyCell(0, 1), QStringLiteral("59.6"));
    QCOMPARE(historyCell(2, 1), QStringLiteral("58.5"));
    const bivaplot::Scene path = graph()->scene();
    QCOMPARE(path.path.size(), std::size_t(3));
    QCOMPARE(path.labels.size(), std::size_t(3));
    QVERIFY(path.newestShown);
    const trendplot::Scene trend = m_window->findChild<TrendGraph *>()->scene();
    QCOMPARE(trend.times.size(), std::size_t(3));
    QVERIFY(std::is_sorted(trend.times.begin(), trend.times.end()));
    QCOMPARE(trend.marked, std::optional<std::size_t>(2));

    reopen();
    // No person is remembered across runs.
    QCOMPARE(personBox()->currentIndex(), 0);
    QCOMPARE(graph()->scene().path.size(), std::size_t(0));
    choose(QStringLiteral("1001"));
    QCOMPARE(history()->rowCount(), 3);
    QCOMPARE(graph()->scene().path, path.path);
    QCOMPARE(graph()->scene().labels, path.labels);
}

void TestAnalysisVisits::weightCorrectedWhileShown()
{
    firstMeasurementOf1001({});
    QTRY_COMPARE(history()->rowCount(), 1);
    QTest::keyClicks(field(QStringLiteral("Weight")), QStringLiteral(".5"));
    QTRY_COMPARE(keptWeights(QStringLiteral("1001")), (std::vector<std::optional<double>>{60.5}));
    QCOMPARE(historyCell(0, 1), QStringLiteral("60.5"));
    // Once the measurement has left the display, its visit stays as it was.
    Form1Access::clearTextBox(*m_form);
    field(QStringLiteral("Weight"))->setText(QStringLiteral("70"));
    QTest::qWait(600);
    QCOMPARE(keptWeights(QStringLiteral("1001")), (std::vector<std::optional<double>>{60.5}));
}

// Kept after the fields are painted, but kept all the same when Clear or
// the next measurement comes first.
void TestAnalysisVisits::keptThoughClearedAtOnce()
{
    firstMeasurementOf1001({});
    Form1Access::clearTextBox(*m_form);
    QCOMPARE(keptWeights(QStringLiteral("1001")).size(), std::size_t(1));
    // A measurement's moment is its key, and the box never answers twice in
    // a millisecond: time passes, but no event is handled meanwhile.
    QTest::qSleep(2);
    measure(manAt500);
    QTest::qSleep(2);
    measure({5400, 500, 4321, -12});
    QCOMPARE(keptWeights(QStringLiteral("1001")).size(), std::size_t(2));
    QTRY_COMPARE(keptWeights(QStringLiteral("1001")).size(), std::size_t(3));
}

// The measurement on display when another person is chosen was taken of
// someone else: it is neither kept for the new person nor drawn on their
// path.
void TestAnalysisVisits::neverAnotherPersonsMeasurement()
{
    firstMeasurementOf1001({QStringLiteral("2002")});
    QTRY_COMPARE(keptWeights(QStringLiteral("1001")).size(), std::size_t(1));
    choose(QStringLiteral("2002"));
    QTest::qWait(20);
    QVERIFY(graph()->scene().path.empty());
    QCOMPARE(history()->rowCount(), 0);
    const QString notes = named<QLabel>(QStringLiteral("Notes"))->text();
    QVERIFY2(notes.startsWith(QStringLiteral("The measurement on display was taken before 2002")),
             qPrintable(notes));
    // Still shown, as the subject now chosen would have it.
    QVERIFY(!field(QStringLiteral("BMI"))->text().isEmpty());
    QCOMPARE(keptWeights(QStringLiteral("2002")).size(), std::size_t(0));
    QCOMPARE(keptWeights(QStringLiteral("1001")).size(), std::size_t(1));
}

void TestAnalysisVisits::earlierVisitShownAsSuch()
{
    firstMeasurementOf1001({});
    QTRY_COMPARE(history()->rowCount(), 1);
    Form1Access::clear(*m_form);
    field(QStringLiteral("Weight"))->setText(QStringLiteral("62"));
    measure({5400, 500, 4321, -12});
    QTRY_COMPARE(history()->rowCount(), 2);
    QTRY_COMPARE(keptWeights(QStringLiteral("1001")).size(), std::size_t(2));
    const QString currentBmi = field(QStringLiteral("BMI"))->text();

    auto *table = named<QTableView>(QStringLiteral("History"));
    table->selectRow(1);
    QVERIFY(named<QLabel>(QStringLiteral("Notes"))
                ->text()
                .startsWith(QStringLiteral("An earlier visit")));
    QVERIFY(field(QStringLiteral("BMI"))->text() != currentBmi);
    const bivaplot::Scene scene = graph()->scene();
    QCOMPARE(scene.chosen, std::optional<std::size_t>(0));
    QVERIFY(!scene.newestShown);
    // The measurement on display is not what a copy carries meanwhile.
    QVERIFY(!m_window->analysis());
    table->selectRow(0);
    QCOMPARE(field(QStringLiteral("BMI"))->text(), currentBmi);
    QVERIFY(graph()->scene().newestShown);
}

void TestAnalysisVisits::removeVisit()
{
    addPerson(QStringLiteral("1001"));
    reopen();
    choose(QStringLiteral("1001"));
    for (const QString &weight : {QStringLiteral("60"), QStringLiteral("61")}) {
        Form1Access::clear(*m_form);
        field(QStringLiteral("Weight"))->setText(weight);
        measure(manAt500);
        QTRY_COMPARE(keptWeights(QStringLiteral("1001")).size(),
                     std::size_t(weight == QStringLiteral("60") ? 1 : 2));
        QTest::qWait(2);
    }
    auto *table = named<QTableView>(QStringLiteral("History"));
    table->selectRow(1);
    MessageBoxAnswerer boxes;
    // "No", the default, leaves it.
    button(QStringLiteral("Remove visit…"))->click();
    QCOMPARE(keptWeights(QStringLiteral("1001")).size(), std::size_t(2));
    boxes.answerWith(QMessageBox::Yes);
    table->selectRow(1);
    button(QStringLiteral("Remove visit…"))->click();
    QCOMPARE(boxes.texts().size(), 2);
    QVERIFY(boxes.texts().last().startsWith(QStringLiteral("Soll die Messung vom")));
    QCOMPARE(keptWeights(QStringLiteral("1001")), (std::vector<std::optional<double>>{61.0}));
    QCOMPARE(history()->rowCount(), 1);
    QCOMPARE(graph()->scene().path.size(), std::size_t(1));
}

// Two boxes measured at the same moment, on two ports: the visit chosen is
// removed, and the other stays.
void TestAnalysisVisits::removeOneOfTwoAtTheSameMoment()
{
    addPerson(QStringLiteral("1001"));
    {
        registry::Register people;
        QVERIFY(!people.open(registerPath()));
        const auto found = people.person(QStringLiteral("1001"));
        QVERIFY(std::holds_alternative<registry::Person>(found));
        for (const auto &[port, weight] : {std::pair{3, 60.0}, std::pair{4, 61.0}}) {
            registry::Visit visit = visitAt(QStringLiteral("2025-03-04T10:31:05.120+01:00"));
            visit.port = port;
            visit.weightKg = weight;
            QVERIFY(!people.addVisit(std::get<registry::Person>(found), visit));
        }
    }
    reopen();
    choose(QStringLiteral("1001"));
    QCOMPARE(history()->rowCount(), 2);
    const QString removed = historyCell(0, 1);
    named<QTableView>(QStringLiteral("History"))->selectRow(0);
    MessageBoxAnswerer boxes;
    boxes.answerWith(QMessageBox::Yes);
    button(QStringLiteral("Remove visit…"))->click();
    QCOMPARE(boxes.texts().size(), 1);
    QCOMPARE(keptWeights(QStringLiteral("1001")).size(), std::size_t(1));
    QCOMPARE(history()->rowCount(), 1);
    QVERIFY(historyCell(0, 1) != removed);
}

// A register the user may read but not write: the measurement stays on
// display, and the user is told it is not kept.
void TestAnalysisVisits::measurementThatCannotBeKept()
{
    addPerson(QStringLiteral("1001"));
    const QByteArray before = fileBytes(registerPath());
    {
        const ReadOnlyRegister readOnly(m_dir.path(), registerPath());
        QVERIFY(readOnly.holds());
        MessageBoxAnswerer boxes;
        reopen();
        // Opened all the same; the user learns what others may see of it
        // and that it is read from a copy.
        QCOMPARE(boxes.texts().size(), 1);
        QVERIFY2(
            boxes.texts().first().startsWith(QStringLiteral("Bitte beachten Sie zum Register:")) &&
                boxes.texts().first().contains(QStringLiteral("from a copy")),
            qPrintable(boxes.texts().first()));
        choose(QStringLiteral("1001"));
        field(QStringLiteral("Weight"))->setText(QStringLiteral("60"));
        measure(manAt500);
        QTRY_COMPARE(boxes.texts().size(), 2);
        QVERIFY2(boxes.texts().last().startsWith(
                     QStringLiteral("Die Messung ist nicht im Register gespeichert!")),
                 qPrintable(boxes.texts().last()));
        QCOMPARE(Form1Access::display(*m_form).first(), QStringLiteral("500"));
        QVERIFY(!field(QStringLiteral("BMI"))->text().isEmpty());
        QCOMPARE(history()->rowCount(), 0);
        // Drawn as the measurement on display all the same.
        QCOMPARE(graph()->scene().path.size(), std::size_t(1));
        QVERIFY(graph()->scene().newestShown);
        m_form.reset();
    }
    QCOMPARE(fileBytes(registerPath()), before);
}

QTEST_MAIN(TestAnalysisVisits)
#include "tst_analysisvisits.moc"
