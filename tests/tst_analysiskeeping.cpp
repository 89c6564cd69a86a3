#include "support/analysisregistertest.h"
#include "support/lockingprogram.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>

namespace {

// A program of this process's own that takes the write lock and removes a
// person before it lets go, as velumet-register's removal does in a
// transaction of its own.
class RemovalUnderLock
{
public:
    explicit RemovalUnderLock(const QString &path)
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        database.setDatabaseName(path);
        m_held = database.open() && QSqlQuery(database).exec(QStringLiteral("BEGIN IMMEDIATE"));
    }
    ~RemovalUnderLock() { QSqlDatabase::removeDatabase(name); }
    RemovalUnderLock(const RemovalUnderLock &) = delete;
    RemovalUnderLock &operator=(const RemovalUnderLock &) = delete;

    bool holds() const { return m_held; }
    bool removeAndLetGo(const QString &record)
    {
        QSqlDatabase database = QSqlDatabase::database(name);
        QSqlQuery query(database);
        query.prepare(QStringLiteral("DELETE FROM person WHERE record = :record"));
        query.bindValue(QStringLiteral(":record"), record);
        const bool removed = query.exec() && query.numRowsAffected() == 1;
        const bool committed = QSqlQuery(database).exec(QStringLiteral("COMMIT"));
        database.close();
        return removed && committed;
    }

private:
    inline static const QString name = QStringLiteral("removal under lock");
    bool m_held = false;
};

enum class Leaving { AnalysisWindowClosed, MeasuringWindowClosed, OtherPersonChosen };

} // namespace

Q_DECLARE_METATYPE(Leaving)

// What the window keeps of a measurement when the register is not simply
// there for it: another program holding its write lock, a person removed
// meanwhile, the window closed or the person changed while a correction
// waits for the typing to pause.
class TestAnalysisKeeping : public AnalysisRegisterTest
{
    Q_OBJECT

private slots:
    void keptOnceTheLockGoes();
    void closedWhileLocked();
    void personRemovedByAnotherProgram_data();
    void personRemovedByAnotherProgram();
    void correctionJustBeforeLeaving_data();
    void correctionJustBeforeLeaving();

private:
    QLabel *status() const
    {
        return m_window->findChild<QLabel *>(QStringLiteral("registerStatus"));
    }
    // 1001 and 2002 in the register, 1001 chosen in the window opened anew,
    // with 60 kg typed.
    void chosen1001()
    {
        addPerson(QStringLiteral("1001"));
        addPerson(QStringLiteral("2002"));
        reopen();
        choose(QStringLiteral("1001"));
        field(QStringLiteral("Weight"))->setText(QStringLiteral("60"));
    }
};

// The window goes on while another program holds the lock: it shows the
// measurement, takes typing and further measurements, says once that it
// waits long, and keeps each for whom it was taken once the lock goes.
void TestAnalysisKeeping::keptOnceTheLockGoes()
{
    chosen1001();
    QVERIFY(status()->isHidden());
    QCOMPARE(status()->accessibleName(), QStringLiteral("Register status"));
    MessageBoxAnswerer boxes;
    LockingProgram other(registerPath());
    QVERIFY(other.holds());

    measure(manAt500);
    QCOMPARE(Form1Access::display(*m_form).first(), QStringLiteral("500"));
    QTRY_VERIFY_WITH_TIMEOUT(status()->isVisible(), 20000);
    QCOMPARE(status()->text(), QStringLiteral("wird gespeichert…"));
    // Not in the register yet: the weight corrected now goes in with it.
    QTest::keyClicks(field(QStringLiteral("Weight")), QStringLiteral(".5"));
    QCOMPARE(field(QStringLiteral("Weight"))->text(), QStringLiteral("60.5"));
    QVERIFY(!field(QStringLiteral("BMI"))->text().isEmpty());
    // Another person, measured while the first one's visit still waits.
    choose(QStringLiteral("2002"));
    field(QStringLiteral("Weight"))->setText(QStringLiteral("70"));
    QTest::qSleep(2);
    measure(manAt500);
    QVERIFY(status()->isVisible());

    QTRY_COMPARE_WITH_TIMEOUT(boxes.texts().size(), 1, 60000);
    const QString late = boxes.texts().first();
    QVERIFY2(late.startsWith(QStringLiteral("Ein anderes Programm hält das Register seit über 10 "
                                            "Sekunden gesperrt.")),
             qPrintable(late));
    QVERIFY2(late.contains(QStringLiteral("Messung von 1001 um")) &&
                 late.contains(QStringLiteral("Messung von 2002 um")),
             qPrintable(late));
    // Typing still taken after it was said; and said once.
    field(QStringLiteral("Weight"))->clear();
    QTest::keyClicks(field(QStringLiteral("Weight")), QStringLiteral("70"));
    QCOMPARE(field(QStringLiteral("Weight"))->text(), QStringLiteral("70"));
    QTest::qWait(1500);
    QCOMPARE(boxes.texts().size(), 1);
    QVERIFY(status()->isVisible());

    QVERIFY(other.letGo());
    QTRY_VERIFY_WITH_TIMEOUT(status()->isHidden(), 20000);
    QCOMPARE(keptWeights(QStringLiteral("1001")), (std::vector<std::optional<double>>{60.5}));
    QCOMPARE(keptWeights(QStringLiteral("2002")), (std::vector<std::optional<double>>{70.0}));
    QCOMPARE(history()->rowCount(), 1);
    QVERIFY(graph()->scene().newestShown);
    QCOMPARE(boxes.texts().size(), 1);
}

// Closing while the lock is still held tries once more, then says what is
// not kept, and goes ahead.
void TestAnalysisKeeping::closedWhileLocked()
{
    chosen1001();
    MessageBoxAnswerer boxes;
    LockingProgram other(registerPath());
    QVERIFY(other.holds());
    measure(manAt500);
    QTRY_VERIFY_WITH_TIMEOUT(status()->isVisible(), 20000);
    m_form->close();
    QCOMPARE(boxes.texts().size(), 1);
    const QString told = boxes.texts().first();
    QVERIFY2(told.startsWith(QStringLiteral("Velumet Display wird beendet, doch ein anderes "
                                            "Programm hält das Register gesperrt.")),
             qPrintable(told));
    QVERIFY2(told.contains(QStringLiteral("– Messung von 1001 um")), qPrintable(told));
    m_form.reset();
    QVERIFY(other.letGo());
    QCOMPARE(keptWeights(QStringLiteral("1001")).size(), std::size_t(0));
}

void TestAnalysisKeeping::personRemovedByAnotherProgram_data()
{
    // keptFirst: the measurement was kept before the removal, and its
    // weight is corrected after it. underLock: the measurement waits for
    // the removing program's lock, and 2002 is chosen meanwhile.
    QTest::addColumn<bool>("keptFirst");
    QTest::addColumn<bool>("underLock");
    QTest::addColumn<QString>("told");
    QTest::newRow("measurement") << false << false
                                 << QStringLiteral("Die Messung wurde für niemanden gespeichert.");
    QTest::newRow("weight correction")
        << true << false << QStringLiteral("Gewicht und Größe wurden für niemanden geändert.");
    QTest::newRow("measurement waiting for the removal")
        << false << true << QStringLiteral("Die Messung wurde für niemanden gespeichert.");
}

// Nothing is kept for anyone, the user is told, and the person leaves the
// list.
void TestAnalysisKeeping::personRemovedByAnotherProgram()
{
    QFETCH(bool, keptFirst);
    QFETCH(bool, underLock);
    QFETCH(QString, told);
    chosen1001();
    MessageBoxAnswerer boxes;
    const auto remove1001 = [this] {
        registry::Register other;
        QVERIFY(!other.open(registerPath()));
        QVERIFY(!other.removePerson(QStringLiteral("1001")));
    };
    if (keptFirst) {
        measure(manAt500);
        QTRY_COMPARE(history()->rowCount(), 1);
        remove1001();
        QTest::keyClicks(field(QStringLiteral("Weight")), QStringLiteral(".5"));
    } else if (underLock) {
        RemovalUnderLock removal(registerPath());
        QVERIFY(removal.holds());
        measure(manAt500);
        QTRY_VERIFY_WITH_TIMEOUT(status()->isVisible(), 20000);
        choose(QStringLiteral("2002"));
        QVERIFY(removal.removeAndLetGo(QStringLiteral("1001")));
    } else {
        remove1001();
        measure(manAt500);
    }
    QTRY_COMPARE_WITH_TIMEOUT(boxes.texts().size(), 1, 20000);
    const QString text = boxes.texts().first();
    QVERIFY2(text.startsWith(QStringLiteral("Die Person ist nicht mehr im Register: sie wurde von "
                                            "einem anderen Programm entfernt. ") +
                             told),
             qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("von 1001 um")), qPrintable(text));
    QCOMPARE(personBox()->findData(QStringLiteral("1001")), -1);
    QCOMPARE(personBox()->currentData().toString(), underLock ? QStringLiteral("2002") : QString());
    QCOMPARE(keptWeights(QStringLiteral("2002")).size(), std::size_t(0));
    QVERIFY(status()->isHidden());
    // Still shown, as a measurement of nobody in the register.
    QCOMPARE(Form1Access::display(*m_form).first(), QStringLiteral("500"));
}

void TestAnalysisKeeping::correctionJustBeforeLeaving_data()
{
    QTest::addColumn<Leaving>("leaving");
    QTest::newRow("analysis window closed") << Leaving::AnalysisWindowClosed;
    QTest::newRow("measuring window closed") << Leaving::MeasuringWindowClosed;
    QTest::newRow("other person chosen") << Leaving::OtherPersonChosen;
}

// A weight typed moments before, its pause not yet come, is kept all the
// same.
void TestAnalysisKeeping::correctionJustBeforeLeaving()
{
    QFETCH(Leaving, leaving);
    chosen1001();
    measure(manAt500);
    QTRY_COMPARE(keptWeights(QStringLiteral("1001")), (std::vector<std::optional<double>>{60.0}));
    QTest::keyClicks(field(QStringLiteral("Weight")), QStringLiteral(".5"));
    QCOMPARE(keptWeights(QStringLiteral("1001")), (std::vector<std::optional<double>>{60.0}));
    switch (leaving) {
    case Leaving::AnalysisWindowClosed:
        m_window->close();
        break;
    case Leaving::MeasuringWindowClosed:
        m_form->close();
        break;
    case Leaving::OtherPersonChosen:
        choose(QStringLiteral("2002"));
        break;
    }
    QCOMPARE(keptWeights(QStringLiteral("1001")), (std::vector<std::optional<double>>{60.5}));
}

QTEST_MAIN(TestAnalysisKeeping)
#include "tst_analysiskeeping.moc"
