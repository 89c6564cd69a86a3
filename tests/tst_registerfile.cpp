/*
 * Checks the register's file handling with Qt Test: the permissions of new files and folders,
 * opening a register another Register still holds, refusing foreign files without touching them,
 * reading CSV journals, backups, the fault check, and spotting network file systems. Register
 * slots share m_dir, each using its own file name. Tamper and file-byte helpers change a file
 * outside Register, so that open or check meets what Register would never write itself.
 */
#include "register/filesystem.h"
#include "register/journal.h"
#include "register/register.h"
#include "support/filebytes.h"
#include "support/registersamples.h"
#include "support/tamper.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace registry;

namespace {

// Returns only the permission bits of the path, or -1 when stat fails, so a missing file never
// matches an expected mode.
int mode(const QString &path)
{
    struct stat info
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

} // namespace

// The register's file: which files are ours, what is made for the user
// alone, journals read, copies and checks.
class TestRegisterFile : public QObject
{
    Q_OBJECT

private slots:
    void newRegisterIsTheUsersAlone();
    void openWhileAnotherHasItOpen();
    void foreignFileIsLeftAsItWas_data();
    void foreignFileIsLeftAsItWas();
    void journal_data();
    void journal();
    void backup();
    void checkFindsFaults();
    void networkFileSystems_data();
    void networkFileSystems();

private:
    QTemporaryDir m_dir;
};

// Health data: the folder made for a register and the register itself are
// the user's alone.
void TestRegisterFile::newRegisterIsTheUsersAlone()
{
    // The two folders above the file do not exist yet, so open must create them.
    const QString path = m_dir.filePath(QStringLiteral("new/deeper/register.sqlite"));
    {
        Register people;
        // The inner scope destroys the Register before the modes are read, so the checks see the
        // file as it is once closed.
        QCOMPARE(people.open(path).has_value(), false);
        Person person = erika();
        QVERIFY(!people.addPerson(person));
    }
    // The file is readable and writable by its owner alone, and each folder open made is usable by
    // its owner alone.
    QCOMPARE(mode(path), 0600);
    QCOMPARE(mode(m_dir.filePath(QStringLiteral("new/deeper"))), 0700);
    QCOMPARE(mode(m_dir.filePath(QStringLiteral("new"))), 0700);
    // Reopened, it is the same register.
    Register again;
    QVERIFY(!again.open(path));
    QVERIFY(std::holds_alternative<Person>(again.person(QStringLiteral("1001"))));

    // An empty file becomes a register too.
    const QString empty = m_dir.filePath(QStringLiteral("empty.sqlite"));
    // A zero-byte file is treated as a new register rather than as a foreign file.
    writeFileBytes(empty, QByteArray());
    Register fresh;
    QVERIFY(!fresh.open(empty));
    Person person = erika();
    QVERIFY(!fresh.addPerson(person));
}

// A register just made, whose maker still has it open, may hold its ids in
// the log beside it alone: another program opens it all the same, and
// another program's database open in the same way is still refused.
void TestRegisterFile::openWhileAnotherHasItOpen()
{
    const QString path = m_dir.filePath(QStringLiteral("open.sqlite"));
    Register maker;
    QVERIFY(!maker.open(path));
    Person person = erika();
    QVERIFY(!maker.addPerson(person));
    // While the maker stays open the data sits in the WAL file beside the database, which is what
    // the second open must cope with.
    QVERIFY(QFileInfo::exists(path + QStringLiteral("-wal")));
    Register other;
    const std::optional<Problem> problem = other.open(path);
    // The problem's message is shown on failure to explain why the open was refused.
    QVERIFY2(!problem, problem ? qPrintable(problem->message) : "");
    QVERIFY(std::holds_alternative<Person>(other.person(QStringLiteral("1001"))));

    const QString foreign = m_dir.filePath(QStringLiteral("foreign.sqlite"));
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("foreign"));
        db.setDatabaseName(foreign);
        QVERIFY(db.open());
        QSqlQuery query(db);
        // A foreign database in WAL mode, still open, is the case that must be told apart from a
        // register whose maker has it open.
        QVERIFY(query.exec(QStringLiteral("PRAGMA journal_mode = WAL")));
        QVERIFY(query.exec(QStringLiteral("CREATE TABLE person (name TEXT)")));
        QVERIFY(QFileInfo::exists(foreign + QStringLiteral("-wal")));
        Register people;
        // The foreign database is refused even though its data may also sit only in its WAL file.
        const std::optional<Problem> refused = people.open(foreign);
        QVERIFY(refused);
        QVERIFY2(refused->message.endsWith(
                     QStringLiteral("is not a register: it is another program's SQLite database")),
                 qPrintable(refused->message));
        // The query is finished before it is used again. The count that follows proves the refused
        // open left the foreign connection usable.
        query.finish();
        QVERIFY(query.exec(QStringLiteral("SELECT count(*) FROM person")));
    }
    // removeDatabase comes after the scope so that no QSqlDatabase handle for the connection is
    // still alive.
    QSqlDatabase::removeDatabase(QStringLiteral("foreign"));
}

void TestRegisterFile::foreignFileIsLeftAsItWas_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a text file") << "text"
                                 << "is not a register: it is no SQLite database";
    QTest::newRow("another program's database")
        << "sqlite"
        << "is not a register: it is another program's SQLite database";
    QTest::newRow("a register of a newer layout")
        << "newer"
        << "is a register of layout 4, and this program knows layouts up to 3: it "
           "needs a program that knows layout 4";
    QTest::newRow("a folder") << "folder"
                              << "is not a register: it is no regular file";
}

void TestRegisterFile::foreignFileIsLeftAsItWas()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    const QString path = m_dir.filePath(kind + QStringLiteral(".sqlite"));
    // Each kind makes a different file at the path: CSV text, a plain SQLite database, a register
    // whose header claims layout 4, or a folder.
    if (kind == QLatin1String("text")) {
        writeFileBytes(path, "name,born\nErika,1961-05-20\n");
    } else if (kind == QLatin1String("sqlite")) {
        tamper(path, {QStringLiteral("CREATE TABLE person (name TEXT)"),
                      QStringLiteral("INSERT INTO person VALUES ('Erika')")});
    } else if (kind == QLatin1String("newer")) {
        {
            Register people;
            QVERIFY(!people.open(path));
        }
        // The layout a later program would write, in the header.
        QByteArray bytes = fileBytes(path);
        // Setting this header byte to 4 is what makes open report layout 4, so the layout number
        // is read from here.
        bytes[63] = 4;
        writeFileBytes(path, bytes);
    } else {
        QVERIFY(QDir().mkpath(path));
    }
    // Both the file's bytes and the names of the files beside it are kept, so any rewrite or
    // left-over side file fails the checks below.
    const QByteArray before = fileBytes(path);
    const QStringList beside = QDir(m_dir.path()).entryList(QDir::Files);

    Register people;
    const std::optional<Problem> problem = people.open(path);
    QVERIFY(problem);
    // Every refusal here is of kind Storage, and its message ends with the row's reason.
    QCOMPARE(problem->kind, Problem::Storage);
    QVERIFY2(problem->message.endsWith(reason), qPrintable(problem->message));
    QCOMPARE(fileBytes(path), before);
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), beside);
}

void TestRegisterFile::journal_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("visits");
    QTest::addColumn<int>("failed");
    QTest::addColumn<QString>("reason");
    // The two headers differ: the analysed one adds the analysis columns that carry weight and the
    // other derived values.
    const QByteArray plain = recordformat::csvHeader(false);
    const QByteArray analysed = recordformat::csvHeader(true);
    // The plain row has eight fields: the time with its offset, the port, five values, and an
    // empty last field.
    const QByteArray row = "2026-12-13T12:40:13.563+01:00,9,523,60,6.5,400,390,\r\n";
    const QByteArray analysedRow =
        "2026-12-13T12:40:13.563+01:00,9,523,60,6.5,400,390,female,65,164,58.5,21.8,318.9,36.6,"
        "piccoli1995,1.34,75%,0.69,p5_p95,43.8,14.7,25,33.5,\"A note, with \"\"quotes\"\"\r\n"
        "and a line break\",\r\n";
    QTest::newRow("without the analysis") << plain + row << 1 << 0 << QString();
    QTest::newRow("with the analysis, a quoted note")
        << analysed + analysedRow << 1 << 0 << QString();
    // A row with empty values and a message in its last field counts as failed and gives no visit.
    QTest::newRow("a failed record")
        << plain + row +
               "2026-12-13T12:41:00.000+01:00,9,523,,,,,\"bad frame: x (Overflow, 6)\"\r\n"
        << 1 << 1 << QString();
    // A header repeated in the middle, as when journals are joined, is skipped, so both rows
    // become visits.
    QTest::newRow("journals joined, header repeated")
        << plain + row + plain + row << 2 << 0 << QString();
    QTest::newRow("the header alone") << plain << 0 << 0 << QString();
    QTest::newRow("empty") << QByteArray() << 0 << 0 << QStringLiteral("no CSV journal");
    QTest::newRow("another header")
        << QByteArray("time,port,resistance\r\n") + row << 0 << 0 << QStringLiteral("no header");
    QTest::newRow("a field short") << plain + "2026-12-13T12:40:13.563+01:00,9,523,60\r\n"
                                   << 0 << 0 << QStringLiteral("line 2 has 4 fields, not 8");
    // A time without its offset is refused rather than read as local time.
    QTest::newRow("a time without its offset") << plain + QByteArray(row).replace("+01:00", "") << 0
                                               << 0 << QStringLiteral("no time or port");
    // A decimal comma inside a quoted field does not parse as a number, so the line is refused.
    QTest::newRow("a value with a comma as decimal separator")
        << plain + QByteArray(row).replace(",523,", ",\"523,5\",") << 0 << 0
        << QStringLiteral("no number");
    // An unclosed quote makes the whole input unreadable as CSV.
    QTest::newRow("an open quote")
        << plain + "\"2026" << 0 << 0 << QStringLiteral("no CSV journal");
}

void TestRegisterFile::journal()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, visits);
    QFETCH(int, failed);
    QFETCH(QString, reason);
    // readJournal returns either a Journal or a QString giving the reason the bytes were refused.
    const auto read = readJournal(bytes);
    if (!reason.isEmpty()) {
        QVERIFY(std::holds_alternative<QString>(read));
        QVERIFY2(std::get<QString>(read).contains(reason), qPrintable(std::get<QString>(read)));
        return;
    }
    // Shows the reader's own reason when a row meant to pass was refused.
    if (const auto *why = std::get_if<QString>(&read))
        QFAIL(qPrintable(*why));
    const Journal &journal = std::get<Journal>(read);
    QCOMPARE(int(journal.visits.size()), visits);
    QCOMPARE(journal.failed, failed);
    if (visits > 0) {
        const Visit &first = journal.visits.front();
        QCOMPARE(recordformat::isoTime(first.time),
                 QStringLiteral("2026-12-13T12:40:13.563+01:00"));
        QCOMPARE(first.values[Measurement::PhaseAngle], std::optional(6.5));
        // Only the analysed header carries a weight, so weightKg must be present exactly when that
        // header starts the bytes.
        QCOMPARE(first.weightKg.has_value(), bytes.startsWith(recordformat::csvHeader(true)));
    }
}

void TestRegisterFile::backup()
{
    const QString path = m_dir.filePath(QStringLiteral("original.sqlite"));
    const QString copy = m_dir.filePath(QStringLiteral("copy.sqlite"));
    Register people;
    QVERIFY(!people.open(path));
    Person person = erika();
    QVERIFY(!people.addPerson(person));
    Visit visit = visitAt(QStringLiteral("2026-12-01T10:00:00.000+01:00"));
    QVERIFY(!people.addVisit(person, visit));
    // The backup gets the same owner-only mode as a register.
    QVERIFY(!people.backup(copy));
    QCOMPARE(mode(copy), 0600);
    // A second backup to the same path is refused, so an existing file is never overwritten.
    QCOMPARE(people.backup(copy)->kind, Problem::Refused);

    Register copied;
    QVERIFY(!copied.open(copy));
    const Person there = std::get<Person>(copied.person(QStringLiteral("1001")));
    QCOMPARE(there.name, person.name);
    QCOMPARE(std::get<std::vector<Visit>>(copied.visits(there)).size(), std::size_t(1));
    QCOMPARE(std::get<QStringList>(copied.check()), QStringList());

    // Unlike open, backup does not create missing folders, so a path into one is a Storage
    // problem.
    QCOMPARE(people.backup(m_dir.filePath(QStringLiteral("no/such/folder/copy.sqlite")))->kind,
             Problem::Storage);
}

// What the rules forbid but a damaged file or another program could hold.
void TestRegisterFile::checkFindsFaults()
{
    const QString path = m_dir.filePath(QStringLiteral("faults.sqlite"));
    {
        Register people;
        QVERIFY(!people.open(path));
        Person person = erika();
        QVERIFY(!people.addPerson(person));
        QCOMPARE(std::get<QStringList>(people.check()), QStringList());
    }
    // tamper runs raw SQL on the closed file, putting in a future birth, a person with an empty
    // record, an unreadable time, a negative weight and a missing identity row.
    tamper(path, {QStringLiteral("UPDATE person SET born = '2099-01-01'"),
                  QStringLiteral("INSERT INTO person (record, sex, born) VALUES ('', 'male', "
                                 "'1970-01-01')"),
                  QStringLiteral("INSERT INTO measurement (person, time, utc_ms, port, version, "
                                 "uuid) VALUES (1, 'last Tuesday', 0, 3, '', "
                                 "'0b6c3c8e-4b8e-4f3e-9d0c-3f1e2a4b5c6d')"),
                  // Weighed at -3 kg: no measuring path keeps that; nor
                  // one whose UUID is none.
                  QStringLiteral("INSERT INTO measurement (person, time, utc_ms, port, weight, "
                                 "version, uuid) VALUES (1, '2026-12-01T10:00:00.000+01:00', "
                                 "1796115600000, 3, -3, '', 'none')"),
                  QStringLiteral("DELETE FROM register_identity")});
    Register people;
    QVERIFY(!people.open(path));
    const QStringList faults = std::get<QStringList>(people.check());
    // The count of seven pins down the whole list; five of the messages are checked word for word.
    QCOMPARE(faults.size(), 7);
    for (const QString &fault :
         {QStringLiteral("the register has no UUID of its own"),
          QStringLiteral("1001: the date of birth 2099-01-01 is in the future"),
          QStringLiteral("1001: a measurement without a readable time"),
          QStringLiteral("1001: the measurement of 2026-12-01T10:00:00.000+01:00 has no UUID"),
          QStringLiteral("1001: the measurement of 2026-12-01T10:00:00.000+01:00: a weight of -3 "
                         "kg is outside 1 to 400 kg")})
        QVERIFY2(faults.contains(fault), qPrintable(faults.join(u'\n')));
}

void TestRegisterFile::networkFileSystems_data()
{
    QTest::addColumn<qulonglong>("magic");
    QTest::addColumn<QString>("kind");
    QTest::newRow("NFS") << qulonglong(0x6969) << QStringLiteral("NFS");
    QTest::newRow("SMB2") << qulonglong(0xFE534D42) << QStringLiteral("SMB");
    QTest::newRow("CIFS") << qulonglong(0xFF534D42) << QStringLiteral("CIFS");
    QTest::newRow("ext4, local") << qulonglong(0xEF53) << QString();
    QTest::newRow("tmpfs, local") << qulonglong(0x01021994) << QString();
}

// A register on a network file system is refused, by its kind's number.
void TestRegisterFile::networkFileSystems()
{
    QFETCH(qulonglong, magic);
    QFETCH(QString, kind);
    // networkKindOf names the network file system behind a type number and gives nothing for a
    // local one.
    QCOMPARE(filesystem::networkKindOf(magic).value_or(QString()), kind);
    // The test's temporary folder must be on a local file system, or every Register test here
    // would be refused.
    QVERIFY(!filesystem::networkKind(m_dir.path()));
}

QTEST_GUILESS_MAIN(TestRegisterFile)
#include "tst_registerfile.moc"
