#include "register/layout.h"
#include "register/register.h"
#include "support/filebytes.h"
#include "support/registersamples.h"
#include "support/tamper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <set>

using namespace registry;

namespace {

// A register as the first released layout left it: Erika with a visit,
// and, where given, another person holding a visit at the same moment and
// port.
void writeLayout1(const QString &path, bool sharedMoment)
{
    QStringList statements{
        QStringLiteral("PRAGMA journal_mode = WAL"),
        QStringLiteral("CREATE TABLE person (id INTEGER PRIMARY KEY, record TEXT NOT NULL UNIQUE, "
                       "name TEXT, sex TEXT NOT NULL CHECK (sex IN ('female', 'male')), born "
                       "TEXT NOT NULL, height REAL, note TEXT)"),
        QStringLiteral(
            "CREATE TABLE measurement (id INTEGER PRIMARY KEY, person INTEGER NOT NULL "
            "REFERENCES person (id) ON DELETE CASCADE, time TEXT NOT NULL, utc_ms INTEGER NOT "
            "NULL, port INTEGER NOT NULL, resistance REAL, reactance REAL, phase_angle REAL, "
            "r_hand REAL, r_foot REAL, weight REAL, height REAL, version TEXT NOT NULL, UNIQUE "
            "(person, utc_ms, port))"),
        QStringLiteral("INSERT INTO person VALUES (1, '1001', 'Muster, Erika', 'female', "
                       "'1961-05-20', 164, NULL)"),
        QStringLiteral("INSERT INTO person VALUES (2, '1002', NULL, 'male', '1950-02-01', NULL, "
                       "NULL)"),
        QStringLiteral("INSERT INTO measurement VALUES (1, 1, '2026-12-01T10:00:00.000+01:00', "
                       "1796115600000, 3, 523, 60, 6.5, 400, 390, 58.5, 164, '0.3.0')"),
        QStringLiteral("PRAGMA application_id = 1447382101"),
        QStringLiteral("PRAGMA user_version = 1"),
    };
    if (sharedMoment)
        statements.insert(statements.size() - 2,
                          QStringLiteral("INSERT INTO measurement VALUES (2, 2, "
                                         "'2026-12-01T10:00:00.000+01:00', 1796115600000, 3, "
                                         "523, 60, 6.5, 400, 390, 80, 180, '0.3.0')"));
    tamper(path, statements);
}

// A register as layout 2 left it: Erika with two visits, the newest
// measurement's id (3) removed before.
void writeLayout2(const QString &path)
{
    QStringList statements{QStringLiteral("PRAGMA journal_mode = WAL")};
    for (std::size_t step = 0; step < 2; ++step)
        for (const char *statement : layout::steps()[step])
            statements << QLatin1String(statement);
    statements << QStringLiteral("INSERT INTO person (id, record, name, sex, born, height, note) "
                                 "VALUES (1, '1001', 'Muster, Erika', 'female', '1961-05-20', "
                                 "164, NULL)");
    for (const char *row :
         {"(1, 1, '2026-12-01T10:00:00.000+01:00', 1796115600000, 3, 523, 60, 6.5, 400, 390, "
          "58.5, 164, '0.2.0')",
          "(2, 1, '2026-12-02T10:00:00.000+01:00', 1796202000000, 3, 520, 61, 6.7, 400, 390, "
          "58, 164, '0.2.0')",
          "(3, 1, '2026-12-03T10:00:00.000+01:00', 1796288400000, 3, 520, 61, 6.7, 400, 390, "
          "58, 164, '0.2.0')"})
        statements << QStringLiteral("INSERT INTO measurement (id, person, time, utc_ms, port, "
                                     "resistance, reactance, phase_angle, r_hand, r_foot, "
                                     "weight, height, version) VALUES ") +
                          QLatin1String(row);
    statements << QStringLiteral("DELETE FROM measurement WHERE id = 3")
               << QStringLiteral("PRAGMA application_id = 1447382101")
               << QStringLiteral("PRAGMA user_version = 2");
    tamper(path, statements);
}

} // namespace

// The register's layout over the years: an erasure that erases, readers
// that see what others commit, and an older layout brought up to this one.
class TestRegisterLayout : public QObject
{
    Q_OBJECT

private slots:
    void removalLeavesNoByte();
    void readerSeesWhatOthersCommit();
    void idsAreNeverGivenTwice();
    void upgradeFromLayout1_data();
    void upgradeFromLayout1();
    void upgradeFromLayout2();

private:
    QTemporaryDir m_dir;
};

// A person removed while another program has the register open: once all
// have closed it, neither the file nor its log holds a byte of them, and a
// line says that someone was removed.
void TestRegisterLayout::removalLeavesNoByte()
{
    const QString path = m_dir.filePath(QStringLiteral("erase.sqlite"));
    const QByteArray traces[] = {"Zyxwvut, Quirin", "diabetic-note-4711", "K-98765",
                                 "Xylophon, Ottilie"};
    {
        Register writer;
        QVERIFY(!writer.open(path));
        Register reader;
        QVERIFY(!reader.open(path));
        Person person = erika();
        person.record = QStringLiteral("K-98765");
        person.name = QStringLiteral("Zyxwvut, Quirin");
        person.note = QStringLiteral("diabetic-note-4711");
        QVERIFY(!writer.addPerson(person));
        Visit visit = visitAt(QStringLiteral("2026-12-01T10:00:00.000+01:00"));
        QVERIFY(!writer.addVisit(person, visit));
        // A correction's old value is theirs too.
        Person renamed = person;
        renamed.name = QStringLiteral("Xylophon, Ottilie");
        QVERIFY(!writer.changePerson(person.record, renamed));
        Person other = erika();
        QVERIFY(!writer.addPerson(other));
        QCOMPARE(std::get<std::vector<PersonSummary>>(reader.people()).size(), std::size_t(2));
        QVERIFY(!writer.removePerson(QStringLiteral("K-98765")));
        // The log is truncated at once: no reader is in a transaction.
        if (QFileInfo::exists(path + QStringLiteral("-wal")))
            QVERIFY(!fileBytes(path + QStringLiteral("-wal")).contains(traces[0]));
        QCOMPARE(std::get<std::vector<PersonSummary>>(reader.people()).size(), std::size_t(1));
    }
    QByteArray bytes = fileBytes(path);
    if (QFileInfo::exists(path + QStringLiteral("-wal")))
        bytes += fileBytes(path + QStringLiteral("-wal"));
    for (const QByteArray &trace : traces)
        QVERIFY2(!bytes.contains(trace), trace.constData());
    QVERIFY(bytes.contains("Muster, Erika"));

    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("look"));
    db.setDatabaseName(path);
    QVERIFY(db.open());
    QSqlQuery removals(QStringLiteral("SELECT user, program FROM removal"), db);
    QVERIFY(removals.next());
    QCOMPARE(removals.value(1).toString(), QStringLiteral("velumet-register"));
    QVERIFY(!removals.value(0).toString().isEmpty());
    removals.finish();
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("look"));
}

// A reader that may not write stays open while a writer adds people and
// writes its log back into the file: it sees each of them, and never fails.
void TestRegisterLayout::readerSeesWhatOthersCommit()
{
    const QString path = m_dir.filePath(QStringLiteral("reader.sqlite"));
    Register reader;
    {
        Register writer;
        QVERIFY(!writer.open(path));
        Person first = erika();
        QVERIFY(!writer.addPerson(first));
        QVERIFY(!reader.open(path, 10000, Register::Access::Read));
        QVERIFY(reader.isReadOnly());
        QCOMPARE(std::get<std::vector<PersonSummary>>(reader.people()).size(), std::size_t(1));
        for (int n = 0; n < 200; ++n) {
            Person more = erika();
            more.record = QStringLiteral("P%1").arg(n);
            more.note = QString(500, u'x');
            QVERIFY(!writer.addPerson(more));
        }
        // The writer's close writes the log back and truncates it.
    }
    {
        Register writer;
        QVERIFY(!writer.open(path));
        Person last = erika();
        last.record = QStringLiteral("last");
        QVERIFY(!writer.addPerson(last));
    }
    const auto everyone = reader.people();
    if (const auto *problem = std::get_if<Problem>(&everyone))
        QFAIL(qPrintable(problem->message));
    QCOMPARE(std::get<std::vector<PersonSummary>>(everyone).size(), std::size_t(202));
    QCOMPARE(std::get<QStringList>(reader.check()), QStringList());
    Person refused = erika();
    refused.record = QStringLiteral("never");
    QVERIFY(reader.addPerson(refused));
}

// A series started for a person removed meanwhile must find no one under
// their id, not the next person added.
void TestRegisterLayout::idsAreNeverGivenTwice()
{
    Register people;
    QVERIFY(!people.open(m_dir.filePath(QStringLiteral("ids.sqlite"))));
    Person removed = erika();
    QVERIFY(!people.addPerson(removed));
    QVERIFY(!people.removePerson(removed.record));
    Person next = erika();
    next.record = QStringLiteral("2002");
    QVERIFY(!people.addPerson(next));
    QVERIFY(next.id != removed.id);
    Visit visit = visitAt(QStringLiteral("2026-12-01T10:00:00.000+01:00"));
    const std::optional<Problem> gone = people.addVisit(removed, visit);
    QVERIFY(gone);
    QCOMPARE(gone->kind, Problem::Gone);
    QCOMPARE(gone->message, personGoneMessage());
    QVERIFY(std::get<std::vector<Visit>>(people.visits(next)).empty());
    // Nor is a correction read for the one removed the newcomer's under
    // the same record number.
    Person newcomer = erika();
    QVERIFY(!people.addPerson(newcomer));
    removed.name = QStringLiteral("Corrected, Not Hers");
    QCOMPARE(people.changePerson(removed.record, removed)->kind, Problem::Gone);
    QCOMPARE(std::get<Person>(people.person(newcomer.record)).name, erika().name);
}

void TestRegisterLayout::upgradeFromLayout1_data()
{
    QTest::addColumn<bool>("sharedMoment");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("by a writer") << false << false << QString();
    QTest::newRow("by a reader")
        << false << true
        << QStringLiteral("is a register of layout 1 and needs an upgrade to layout 3");
    QTest::newRow("one moment kept for two people")
        << true << false
        << QStringLiteral("the measurement of 2026-12-01T10:00:00.000+01:00 on port 3 is kept "
                          "for 1001, 1002");
}

// A layout 1 register is brought up in place by the first writer, after a
// copy of it beside it for the user alone; a reader says it needs that.
void TestRegisterLayout::upgradeFromLayout1()
{
    QFETCH(bool, sharedMoment);
    QFETCH(bool, readOnly);
    QFETCH(QString, refusal);
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("register.sqlite"));
    writeLayout1(path, sharedMoment);
    Register people;
    const std::optional<Problem> problem =
        people.open(path, 10000, readOnly ? Register::Access::Read : Register::Access::Write);
    if (!refusal.isEmpty()) {
        QVERIFY(problem);
        QVERIFY2(problem->message.contains(refusal), qPrintable(problem->message));
        return;
    }
    if (problem)
        QFAIL(qPrintable(problem->message));
    const QString copy = path + QStringLiteral(".layout1");
    QVERIFY(QFileInfo::exists(copy));
    QCOMPARE(QFile::permissions(copy) & (QFile::ReadGroup | QFile::ReadOther),
             QFileDevice::Permissions());
    QCOMPARE(fileBytes(copy).mid(60, 4), QByteArray("\0\0\0\1", 4));

    const Person erika = std::get<Person>(people.person(QStringLiteral("1001")));
    QCOMPARE(erika.name, QStringLiteral("Muster, Erika"));
    const auto visits = std::get<std::vector<Visit>>(people.visits(erika));
    QCOMPARE(visits.size(), std::size_t(1));
    QCOMPARE(visits.front().weightKg, std::optional(58.5));
    QCOMPARE(std::get<QStringList>(people.check()), QStringList());
    QVERIFY(std::get<std::vector<Correction>>(people.corrections(erika)).empty());
    // Removed ones' ids are not given again from now on.
    QVERIFY(!people.removePerson(QStringLiteral("1002")));
    Person added = erika;
    added.record = QStringLiteral("1003");
    QVERIFY(!people.addPerson(added));
    QCOMPARE(added.id, qint64(3));
}

// Layout 3 gives every measurement kept before a UUID of its own and the
// register one, after a copy of it as it was; ids removed stay unused.
void TestRegisterLayout::upgradeFromLayout2()
{
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("register.sqlite"));
    writeLayout2(path);
    QUuid registerId;
    std::vector<Visit> visits;
    Person erika;
    {
        Register people;
        if (const std::optional<Problem> problem = people.open(path))
            QFAIL(qPrintable(problem->message));
        registerId = std::get<QUuid>(people.identity());
        erika = std::get<Person>(people.person(QStringLiteral("1001")));
        visits = std::get<std::vector<Visit>>(people.visits(erika));
        Visit added = visitAt(QStringLiteral("2026-12-04T10:00:00.000+01:00"));
        QVERIFY(!people.addVisit(erika, added));
        visits.push_back(added);
    }
    const QString copy = path + QStringLiteral(".layout2");
    QVERIFY(QFileInfo::exists(copy));
    QCOMPARE(fileBytes(copy).mid(60, 4), QByteArray("\0\0\0\2", 4));
    QCOMPARE(fileBytes(path).mid(60, 4), QByteArray("\0\0\0\3", 4));

    QVERIFY(!registerId.isNull());
    QCOMPARE(registerId.version(), QUuid::Random);
    QCOMPARE(visits.size(), std::size_t(3));
    QCOMPARE(visits[2].id, qint64(4));
    std::set<QUuid> distinct;
    for (const Visit &visit : visits) {
        QCOMPARE(visit.uuid.version(), QUuid::Random);
        QCOMPARE(visit.uuid.variant(), QUuid::DCE);
        distinct.insert(visit.uuid);
    }
    QCOMPARE(distinct.size(), visits.size());
    QVERIFY(!distinct.count(registerId));

    // Read again, each is what it was, and so is the register's own.
    Register again;
    QVERIFY(!again.open(path));
    QCOMPARE(std::get<QUuid>(again.identity()), registerId);
    const auto reread = std::get<std::vector<Visit>>(again.visits(erika));
    QCOMPARE(reread.size(), visits.size());
    for (std::size_t index = 0; index < visits.size(); ++index)
        QCOMPARE(reread[index].uuid, visits[index].uuid);
    QCOMPARE(std::get<QStringList>(again.check()), QStringList());
}

QTEST_GUILESS_MAIN(TestRegisterLayout)
#include "tst_registerlayout.moc"
