/*
 * Checks admit, which brings a request's patient into a registry::Register. For a known patient
 * number it takes the request's name, sex, birth date and height and lists the fields it changed;
 * for an unknown number it adds a person only when the request has what the register needs. Each
 * slot starts from a fresh SQLite file holding a single person, 1001, with a note no request
 * carries.
 */
#include "gdt/gdtpatient.h"
#include "register/register.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace gdt;

Q_DECLARE_METATYPE(gdt::Request)
Q_DECLARE_METATYPE(std::vector<gdt::PatientField>)

namespace {

// Jürgen Müller as the practice system sends him: male, born 20 May 1961,
// 180 cm.
Request mueller()
{
    // Matches the stored person field for field, so a request built from it changes nothing.
    Request request;
    request.patientNumber = QStringLiteral("1001");
    request.familyName = QStringLiteral("Müller");
    request.givenName = QStringLiteral("Jürgen");
    request.born = QDate(1961, 5, 20);
    request.sex = analysis::Sex::Male;
    request.heightCm = 180;
    return request;
}

} // namespace

// The practice system is the master of its patients' data: the register
// takes the request's, and says what it changed.
class TestGdtPatient : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void knownPatient_data();
    void knownPatient();
    void unknownPatient_data();
    void unknownPatient();

private:
    // Lives for the whole test object. Only the database file inside it is recreated by init.
    QTemporaryDir m_dir;
    std::unique_ptr<registry::Register> m_people;
};

void TestGdtPatient::init()
{
    // Closed first: Windows removes no file that is open.
    m_people.reset();
    QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("register.sqlite"))) ||
            QFile::remove(m_dir.filePath(QStringLiteral("register.sqlite"))));
    m_people = std::make_unique<registry::Register>();
    // open and addPerson return a falsy value on success.
    QVERIFY(!m_people->open(m_dir.filePath(QStringLiteral("register.sqlite"))));
    // The stored name is "Family, Given", which a request's separate names must turn into on a
    // match.
    registry::Person known{0,
                           QStringLiteral("1001"),
                           QStringLiteral("Müller, Jürgen"),
                           analysis::Sex::Male,
                           QDate(1961, 5, 20),
                           180.0,
                           QStringLiteral("allergic to plasters")};
    QVERIFY(!m_people->addPerson(known));
}

void TestGdtPatient::knownPatient_data()
{
    using Fields = std::vector<PatientField>;
    QTest::addColumn<Request>("request");
    QTest::addColumn<Fields>("changed");
    QTest::addColumn<bool>("nameKept");
    QTest::newRow("the same data") << mueller() << Fields{} << false;
    Request bare;
    bare.patientNumber = QStringLiteral("1001");
    // Fields absent from the request leave the stored values alone and count as no change.
    QTest::newRow("a request of the number alone") << bare << Fields{} << false;
    Request renamed = mueller();
    renamed.familyName = QStringLiteral("Müller-Lüdenscheidt");
    renamed.heightCm = 179.5;
    QTest::newRow("a new name and height")
        << renamed << Fields{PatientField::Name, PatientField::Height} << false;
    Request corrected = mueller();
    corrected.sex = analysis::Sex::Female;
    corrected.born = QDate(1961, 5, 21);
    QTest::newRow("a corrected sex and date of birth")
        << corrected << Fields{PatientField::Sex, PatientField::Born} << false;
    Request doubtful = mueller();
    // With textCertain false, a differing name is kept rather than overwritten (nameKept true) and
    // is not listed. The new height still changes.
    doubtful.familyName = QStringLiteral("M}ller");
    doubtful.givenName = QStringLiteral("J}rgen");
    doubtful.textCertain = false;
    doubtful.heightCm = 181;
    QTest::newRow("another name read in doubt, and a new height")
        << doubtful << Fields{PatientField::Height} << true;
    Request sameInDoubt = mueller();
    sameInDoubt.textCertain = false;
    // A doubtful name equal to the stored one needs nothing kept, so nameKept stays false.
    QTest::newRow("the same name read in doubt") << sameInDoubt << Fields{} << false;
}

void TestGdtPatient::knownPatient()
{
    QFETCH(Request, request);
    QFETCH(std::vector<PatientField>, changed);
    QFETCH(bool, nameKept);
    const Result<Admission> admitted = admit(*m_people, request);
    QVERIFY(std::holds_alternative<Admission>(admitted));
    const Admission &admission = std::get<Admission>(admitted);
    QVERIFY(!admission.added);
    QVERIFY(admission.changed == changed);
    QCOMPARE(admission.nameKept, nameKept);
    const registry::Person stored = std::get<registry::Person>(m_people->person("1001"));
    // The admission's person must match what the register now stores.
    QCOMPARE(stored.name, admission.person.name);
    QCOMPARE(stored.sex, admission.person.sex);
    QCOMPARE(stored.born, admission.person.born);
    QCOMPARE(stored.heightCm, admission.person.heightCm);
    // What the practice system does not keep is ours to keep.
    QCOMPARE(stored.note, QStringLiteral("allergic to plasters"));
    // Unless Name is listed as changed, the stored name must stay as it was.
    if (std::find(changed.begin(), changed.end(), PatientField::Name) == changed.end())
        QCOMPARE(stored.name, QStringLiteral("Müller, Jürgen"));
}

void TestGdtPatient::unknownPatient_data()
{
    QTest::addColumn<Request>("request");
    QTest::addColumn<bool>("added");
    Request complete = mueller();
    complete.patientNumber = QStringLiteral("2002");
    // An empty given name is allowed. The stored name is then the family name alone.
    complete.givenName.clear();
    QTest::newRow("all the register needs") << complete << true;
    Request noBirth = complete;
    noBirth.born.reset();
    QTest::newRow("no date of birth") << noBirth << false;
    Request noSex = complete;
    noSex.sex.reset();
    QTest::newRow("no sex") << noSex << false;
    Request badNumber = complete;
    // The register refuses a 30-digit number, and admit turns that refusal into BadContent.
    badNumber.patientNumber = QString(30, u'9');
    QTest::newRow("a number the register refuses") << badNumber << false;
}

void TestGdtPatient::unknownPatient()
{
    QFETCH(Request, request);
    QFETCH(bool, added);
    const Result<Admission> admitted = admit(*m_people, request);
    // With one person still listed, a refused admission has added nobody.
    const auto people = std::get<std::vector<registry::PersonSummary>>(m_people->people());
    if (!added) {
        QVERIFY(std::holds_alternative<Problem>(admitted));
        QCOMPARE(std::get<Problem>(admitted).kind, Problem::BadContent);
        QCOMPARE(people.size(), std::size_t(1));
        return;
    }
    QVERIFY(std::holds_alternative<Admission>(admitted));
    QVERIFY(std::get<Admission>(admitted).added);
    QCOMPARE(people.size(), std::size_t(2));
    const registry::Person stored = std::get<registry::Person>(m_people->person("2002"));
    QCOMPARE(stored.name, QStringLiteral("Müller"));
    QCOMPARE(stored.heightCm, std::optional<double>(180));
}

QTEST_GUILESS_MAIN(TestGdtPatient)
#include "tst_gdtpatient.moc"
