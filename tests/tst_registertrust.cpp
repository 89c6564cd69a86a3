/*
 * Tests the rules that keep a register trustworthy: records of two people are never mixed, imports
 * that no box could have produced are refused, every correction leaves a trail, an export holds
 * all on a person, and removal and loose permissions are warned about. Each test starts from init,
 * which removes the register and adds 1001, a woman born 1961-05-20. Journals are built as CSV
 * text by analysed and plain and written to journal.csv before an import. The data-driven tests
 * run their commands through reg, then check the status, the error text and what a further command
 * prints.
 */
#include "record/record.h"
#include "support/registerfixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <pwd.h>
#include <unistd.h>

namespace {

// The three %…% markers are the only parts that vary; analysed fills them in, and every other
// field stays as written here.
const QByteArray analysedRow =
    "2026-12-01T10:00:00.000+01:00,3,523,60,6.5,400,390,%SEX%,%AGE%,164,%WEIGHT%,21.8,318.9,"
    "36.6,piccoli1995,1.34,75%,0.69,p5_p95,43.8,14.7,25,33.5,,\r\n";

// A journal of one analysed record of 1001's visit on 1 December 2026,
// written for a person of that sex and age, weighed at that weight.
QByteArray analysed(const QByteArray &sex, const QByteArray &age, const QByteArray &weight = "58.5")
{
    // The replace calls act on a fresh QByteArray, so analysedRow is left as it was for the next
    // row. For example, analysed("male", "65") gives the analysed header and then this row with
    // male, 65 and the default weight 58.5.
    return recordformat::csvHeader(true) + QByteArray(analysedRow)
                                               .replace("%SEX%", sex)
                                               .replace("%AGE%", age)
                                               .replace("%WEIGHT%", weight);
}

// A journal without the analysis, of these values at 2026-12-01T10:00 on
// these ports.
QByteArray plain(const QByteArray &values, const QList<int> &ports = {3})
{
    // The header without the analysis columns, matching the short rows below; analysed journals
    // use csvHeader(true) instead.
    QByteArray journal = recordformat::csvHeader(false);
    // One line per port, all at the same time, so plain(measured, {3, 4}) gives two measurements
    // that differ only in their port. The trailing comma leaves the last column empty.
    for (const int port : ports)
        journal +=
            "2026-12-01T10:00:00.000+01:00," + QByteArray::number(port) + ',' + values + ",\r\n";
    return journal;
}

// A set of values that import accepts together. Its first three are the resistance, reactance and
// phase angle that the refusal messages below name; those rows each change one field of it.
const QByteArray measured = "523,60,6.5,400,390";

} // namespace

// What keeps a register trustworthy for years: no two people mixed, nothing
// kept that no box measured, every correction in a trail, everything on a
// person given out on request.
class TestRegisterTrust : public RegisterTest
{
    Q_OBJECT

private slots:
    // Called by QTest before each test function and before each data row.
    void init();
    // Each row runs its commands in turn, checks the last one's status and message, then checks
    // what a further command prints.
    void keptApart_data();
    void keptApart();
    // Each row is a journal that must be refused as a whole.
    void importRefusesWhatNoBoxGave_data();
    void importRefusesWhatNoBoxGave();
    // Each row is one change command together with the trail lines it must leave.
    void correctionsLeaveATrail_data();
    void correctionsLeaveATrail();
    void exportHoldsEverything();
    void removalSaysWhereCopiesMayBe();
    void permissions();

private:
    // Each test or row writes this file again before it imports it.
    QString journalPath() const { return m_files.filePath(QStringLiteral("journal.csv")); }
    // Builds only the arguments. The defaults give the same sex and birth date as 1001, which lets
    // a row that changes only the record number collide with it.
    static QStringList add(const QString &record, const QString &sex = QStringLiteral("f"),
                           const QString &born = QStringLiteral("1961-05-20"))
    {
        return {QStringLiteral("add"),    record, QStringLiteral("--sex"), sex,
                QStringLiteral("--born"), born};
    }
    // Arguments that import journal.csv for the given record number.
    QStringList import(const QString &record) const
    {
        return {QStringLiteral("import"), record, journalPath()};
    }
};

void TestRegisterTrust::init()
{
    // Every row below relies on the register holding 1001 alone when it starts.
    QFile::remove(registerPath());
    // The -wal file is removed as well, so nothing of the previous test's database is left beside
    // the new file.
    QFile::remove(registerPath() + QStringLiteral("-wal"));
    // Adds 1001, female, born 1961-05-20, with no height and no note.
    const Run added = reg(add(QStringLiteral("1001")));
    QVERIFY2(added.status == 0, added.err.constData());
}

void TestRegisterTrust::keptApart_data()
{
    QTest::addColumn<QByteArray>("journal");
    // Run in turn; all but the last must succeed.
    QTest::addColumn<QList<QStringList>>("commands");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("message");
    // Then this command's output holds that text.
    QTest::addColumn<QStringList>("then");
    QTest::addColumn<QByteArray>("shows");

    // The same time as the rows that plain writes, so that remove and move find those rows.
    const QString time = QStringLiteral("2026-12-01T10:00:00.000+01:00");
    const QStringList history1001{QStringLiteral("history"), QStringLiteral("1001"),
                                  QStringLiteral("--format"), QStringLiteral("csv")};
    // The journal is analysed for a man, while 1001 is a woman. Status 2 and the message show that
    // the import was refused.
    QTest::newRow("a journal analysed for a man")
        << analysed("male", "65") << QList<QStringList>{import(QStringLiteral("1001"))} << 2
        << QByteArray("line 2 is a record of a male, and 1001 is female") << history1001
        << QByteArray("error\r\n");
    // 1001 was born 1961-05-20, so on 2026-12-01 she was 2026 − 1961 = 65, her birthday already
    // past. A record analysed for someone of 50 does not fit her.
    QTest::newRow("a journal analysed for someone of 50")
        << analysed("female", "50") << QList<QStringList>{import(QStringLiteral("1001"))} << 2
        << QByteArray("line 2 is a record of someone aged 50, and 1001 was 65 then") << history1001
        << QByteArray("error\r\n");
    // The spaces are trimmed, so this names 1001 again and is refused; list still shows one record
    // 1001.
    QTest::newRow("a record number with spaces around")
        << QByteArray() << QList<QStringList>{add(QStringLiteral(" 1001 "))} << 2
        << QByteArray("the record number 1001 is taken") << QStringList{QStringLiteral("list")}
        << QByteArray("Record 1001 ");
    // u followed by a combining diaeresis is treated as the composed ü, so the second add collides
    // with the first. The message names the composed form, shown here in UTF-8.
    QTest::newRow("a record number with a decomposed umlaut")
        << QByteArray()
        << QList<QStringList>{add(QStringLiteral("M\u00fcller")),
                              add(QStringLiteral("Mu\u0308ller"))}
        << 2 << QByteArray("the record number M\xc3\xbcller is taken")
        << QStringList{QStringLiteral("list")} << QByteArray("Record M\xc3\xbcller ");
    // The zero-width space is refused outright. list must still succeed and show its measurement
    // count.
    QTest::newRow("a record number with a zero-width space")
        << QByteArray() << QList<QStringList>{add(QStringLiteral("10\u200b01"))} << 2
        << QByteArray("no control or format characters") << QStringList{QStringLiteral("list")}
        << QByteArray("Measurements 0");
    QTest::newRow("a date of birth before 1900")
        << QByteArray()
        << QList<QStringList>{add(QStringLiteral("1002"), QStringLiteral("m"),
                                  QStringLiteral("1899-12-31"))}
        << 2 << QByteArray("the date of birth 1899-12-31 is before 1900-01-01")
        << QStringList{QStringLiteral("list")} << QByteArray("Record 1001 ");
    // The same measurement, once kept for 1001, is refused for 2002. The plain history of 2002
    // must then print nothing at all.
    QTest::newRow("a measurement another person holds")
        << plain(measured)
        << QList<QStringList>{add(QStringLiteral("2002")), import(QStringLiteral("1001")),
                              import(QStringLiteral("2002"))}
        << 2
        << QByteArray("line 2: the measurement of 2026-12-01T10:00:00.000+01:00 on port 3 is "
                      "kept for 1001 already")
        << QStringList{QStringLiteral("history"), QStringLiteral("2002")} << QByteArray();
    // Two rows share the time, so remove without --port is ambiguous and is refused. Both rows
    // stay, including the one on port 4.
    QTest::newRow("the same time on two ports, no port named")
        << plain(measured, {3, 4})
        << QList<QStringList>{import(QStringLiteral("1001")),
                              {QStringLiteral("remove"), QStringLiteral("1001"),
                               QStringLiteral("--measurement"), time}}
        << 2 << QByteArray("on ports 3, 4: --port says which") << history1001
        << QByteArray("+01:00,4,");
    // With --port 3 only that row goes, and the row on port 4 is still in the history.
    QTest::newRow("the same time on two ports, one removed")
        << plain(measured, {3, 4})
        << QList<QStringList>{import(QStringLiteral("1001")),
                              {QStringLiteral("remove"), QStringLiteral("1001"),
                               QStringLiteral("--measurement"), time, QStringLiteral("--port"),
                               QStringLiteral("3")}}
        << 0 << QByteArray() << history1001 << QByteArray("+01:00,4,");
    // 2002 is a man born 1950-02-01, so on 2026-12-01 he was 2026 − 1950 = 76. The moved record
    // must be analysed again for him.
    QTest::newRow("a measurement moved to the right person")
        << plain(measured)
        << QList<QStringList>{add(QStringLiteral("2002"), QStringLiteral("m"),
                                  QStringLiteral("1950-02-01")),
                              import(QStringLiteral("1001")),
                              {QStringLiteral("move"), QStringLiteral("1001"),
                               QStringLiteral("--measurement"), time, QStringLiteral("--to"),
                               QStringLiteral("2002")}}
        << 0 << QByteArray()
        << QStringList{QStringLiteral("history"), QStringLiteral("2002"),
                       QStringLiteral("--format"), QStringLiteral("csv")}
        // Analysed as the man of 76 it was taken of.
        << QByteArray("+01:00,3,523,60,6.5,400,390,male,76,");
}

// Each row is refused, or kept apart, and the register shows it so.
void TestRegisterTrust::keptApart()
{
    QFETCH(QByteArray, journal);
    QFETCH(QList<QStringList>, commands);
    QFETCH(int, status);
    QFETCH(QByteArray, message);
    QFETCH(QStringList, then);
    QFETCH(QByteArray, shows);
    writeFileBytes(journalPath(), journal);
    // i + 1 < size stops before the last command, whose outcome the row itself decides.
    for (qsizetype i = 0; i + 1 < commands.size(); ++i) {
        const Run done = reg(commands.at(i));
        QVERIFY2(done.status == 0, done.err.constData());
    }
    const Run last = reg(commands.last());
    // The message is checked before the status, so a failure shows the whole error text.
    QVERIFY2(last.err.contains(message), last.err.constData());
    QCOMPARE(last.status, status);
    const Run shown = reg(then);
    QVERIFY2(shown.status == 0, shown.err.constData());
    // An empty shows means the output must be empty, not merely contain nothing in particular.
    if (shows.isEmpty())
        QCOMPARE(shown.out, QByteArray());
    else
        QVERIFY2(shown.out.contains(shows), shown.out.constData());
    // Whatever the row did, the register must still pass its own check.
    const Run checked = reg({QStringLiteral("check")});
    QCOMPARE(checked.out, QByteArray("ok\n"));
}

void TestRegisterTrust::importRefusesWhatNoBoxGave_data()
{
    QTest::addColumn<QByteArray>("journal");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("a resistance that is no number")
        << plain("nan,60,6.5,400,390") << QByteArray("line 2: a resistance of nan");
    QTest::newRow("an infinite reactance")
        << plain("523,inf,6.5,400,390") << QByteArray("line 2: a reactance of inf");
    // The box gives no hundredths, so 523.45 cannot have come from it.
    QTest::newRow("hundredths the box never sends")
        << plain("523.45,60,6.5,400,390") << QByteArray("line 2: a resistance of 523.45");
    // Only the reactance differs from measured, so the phase angle 6.5 no longer fits the values
    // beside it.
    QTest::newRow("a reactance its phase angle was not worked out from")
        << plain("523,-500,6.5,400,390")
        << QByteArray("line 2: a phase angle of 6.5 is not the one");
    // These rows use the analysed format, because that format has a weight column.
    QTest::newRow("a weight of 9999 kg")
        << analysed("female", "65", "9999") << QByteArray("line 2: a weight of 9999 kg");
    QTest::newRow("a weight of -3 kg")
        << analysed("female", "65", "-3") << QByteArray("line 2: a weight of -3 kg");
}

// The whole journal is refused, naming the line, and nothing is taken.
void TestRegisterTrust::importRefusesWhatNoBoxGave()
{
    QFETCH(QByteArray, journal);
    QFETCH(QByteArray, message);
    writeFileBytes(journalPath(), journal);
    const Run refused = reg(import(QStringLiteral("1001")));
    QVERIFY2(refused.err.contains(message), refused.err.constData());
    QCOMPARE(refused.status, 2);
    // Without --format the history of 1001 is empty, which shows that no line of the refused
    // journal was taken.
    QCOMPARE(reg({QStringLiteral("history"), QStringLiteral("1001")}).out, QByteArray());
}

void TestRegisterTrust::correctionsLeaveATrail_data()
{
    QTest::addColumn<QStringList>("change");
    QTest::addColumn<QString>("record");
    // The trail's last lines end so.
    QTest::addColumn<QByteArrayList>("trail");
    // The trail's columns are time, user, program, measurement, field, old and new. The
    // measurement column is empty for a change to a person, and the new name is quoted because it
    // contains a comma.
    QTest::newRow("a name") << QStringList{QStringLiteral("change"), QStringLiteral("1001"),
                                           QStringLiteral("--name"),
                                           QStringLiteral("Muster, Erika")}
                            << QStringLiteral("1001")
                            << QByteArrayList{",velumet-register,,name,,\"Muster, Erika\""};
    // The trail is then listed under A-1001, and the record line holds the old and the new number.
    QTest::newRow("a record number")
        << QStringList{QStringLiteral("change"), QStringLiteral("1001"), QStringLiteral("--record"),
                       QStringLiteral("A-1001")}
        << QStringLiteral("A-1001") << QByteArrayList{",velumet-register,,record,1001,A-1001"};
    // One command changes two fields and leaves one line for each. The height's old value is empty
    // because 1001 was added without one.
    QTest::newRow("a date of birth and a height")
        << QStringList{QStringLiteral("change"),   QStringLiteral("1001"),
                       QStringLiteral("--born"),   QStringLiteral("1961-05-21"),
                       QStringLiteral("--height"), QStringLiteral("165.5")}
        << QStringLiteral("1001")
        << QByteArrayList{",velumet-register,,born,1961-05-20,1961-05-21",
                          ",velumet-register,,height,,165.5"};
    // A note given as an empty string removes it, so old holds diabetic and new is empty.
    QTest::newRow("a note removed")
        << QStringList{QStringLiteral("change"), QStringLiteral("1001"), QStringLiteral("--note"),
                       QString()}
        << QStringLiteral("1001") << QByteArrayList{",velumet-register,,note,diabetic,"};
}

// Each corrected field is kept with its old and new value, by whom and
// with which program; a command that corrects nothing leaves no line.
void TestRegisterTrust::correctionsLeaveATrail()
{
    QFETCH(QStringList, change);
    QFETCH(QString, record);
    QFETCH(QByteArrayList, trail);
    // Sets a note first, so that removing it has an old value to record.
    if (change.contains(QStringLiteral("--note"))) {
        const Run noted = reg({QStringLiteral("change"), QStringLiteral("1001"),
                               QStringLiteral("--note"), QStringLiteral("diabetic")});
        QVERIFY2(noted.status == 0, noted.err.constData());
    }
    const Run changed = reg(change);
    QVERIFY2(changed.status == 0, changed.err.constData());
    // Repeats the change under the record's current number, which is A-1001 in the record row. It
    // must leave no line, since any extra line would shift the last lines checked below.
    const Run same = reg(change.mid(0, 1) + QStringList{record} + change.mid(2));
    QVERIFY2(same.status == 0, same.err.constData());
    const Run listed =
        reg({QStringLiteral("changes"), record, QStringLiteral("--format"), QStringLiteral("csv")});
    QVERIFY2(listed.status == 0, listed.err.constData());
    QVERIFY(listed.out.startsWith("time,user,program,measurement,field,old,new\r\n"));
    // Splitting on '\n' keeps the '\r' at each line's end and leaves an empty last element. With
    // two trail lines and four elements, the indexes checked are 4 − 1 − 2 + 0 = 1 and 2.
    const QByteArrayList lines = listed.out.split('\n');
    // The header plus the trail's lines.
    QVERIFY(lines.size() >= trail.size() + 1);
    for (qsizetype i = 0; i < trail.size(); ++i)
        QVERIFY2(lines.at(lines.size() - 1 - trail.size() + i).endsWith(trail.at(i) + '\r'),
                 listed.out.constData());
    // The account the programs run as, whatever $USER says.
    const passwd *account = getpwuid(geteuid());
    QVERIFY(account);
    QVERIFY2(listed.out.contains(',' + QByteArray(account->pw_name) + ",velumet-register,"),
             listed.out.constData());
}

// A request for access: the person, their measurements with the analysis,
// and their corrections, in one object whose keys keep their order.
void TestRegisterTrust::exportHoldsEverything()
{
    writeFileBytes(journalPath(), plain(measured));
    QCOMPARE(reg(import(QStringLiteral("1001"))).status, 0);
    QCOMPARE(reg({QStringLiteral("change"), QStringLiteral("1001"), QStringLiteral("--name"),
                  QStringLiteral("Muster, Erika")})
                 .status,
             0);
    const Run exported = reg({QStringLiteral("export"), QStringLiteral("1001")});
    QVERIFY2(exported.status == 0, exported.err.constData());
    // The person comes first, with its keys in this order.
    QVERIFY2(exported.out.startsWith("{\"person\":{\"record\":\"1001\",\"name\":\"Muster, Erika\","
                                     "\"sex\":\"female\",\"born\":\"1961-05-20\""),
             exported.out.constData());
    // Order is checked in the raw text, because a parsed QJsonObject keeps its keys sorted and no
    // longer shows the order.
    const qsizetype measurements = exported.out.indexOf("\"measurements\":[{");
    const qsizetype corrections = exported.out.indexOf("\"corrections\":[{\"time\":");
    const qsizetype time = exported.out.indexOf("\"exported\":");
    QVERIFY(measurements > 0 && corrections > measurements && time > corrections);
    // The same output must also parse as JSON, and the phase angle comes from the imported
    // journal.
    const QJsonObject object = QJsonDocument::fromJson(exported.out).object();
    QCOMPARE(object.value(QStringLiteral("measurements"))
                 .toArray()
                 .at(0)
                 .toObject()
                 .value(QStringLiteral("phase_angle"))
                 .toDouble(),
             6.5);
    // Export accepts no csv format and ends with status 2.
    QCOMPARE(reg({QStringLiteral("export"), QStringLiteral("1001"), QStringLiteral("--format"),
                  QStringLiteral("csv")})
                 .status,
             2);
}

void TestRegisterTrust::removalSaysWhereCopiesMayBe()
{
    // Nothing goes to standard output. The places where copies may remain are said on standard
    // error, and each of them is checked.
    const Run removed = reg({QStringLiteral("remove"), QStringLiteral("1001")});
    QCOMPARE(removed.status, 0);
    QCOMPARE(removed.out, QByteArray());
    for (const char *copies : {"backups made before", "journals written with --output",
                               "reports sent to a practice system"})
        QVERIFY2(removed.err.contains(copies), removed.err.constData());
}

// A register others may read is still used, with a warning that says how
// to make it the user's alone; an empty file that becomes one is made so.
void TestRegisterTrust::permissions()
{
    // Group and others may read the register: the program still works with it, ends with 0 and
    // warns.
    QVERIFY(QFile::setPermissions(registerPath(), QFile::ReadOwner | QFile::WriteOwner |
                                                      QFile::ReadGroup | QFile::ReadOther));
    const Run listed = reg({QStringLiteral("list")});
    QCOMPARE(listed.status, 0);
    // The warning names the chmod command and, after the quote, the path.
    QVERIFY2(listed.err.contains("may be read by other users of this computer; chmod 600 '"),
             listed.err.constData());

    const QString empty = m_files.filePath(QStringLiteral("empty.sqlite"));
    // An empty file that others may read. Once it becomes a register, those read bits must be gone
    // and no warning given.
    writeFileBytes(empty, QByteArray());
    QVERIFY(QFile::setPermissions(empty, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    // registerCommand points the program at this file instead of the usual register.
    const Run made = run({QStringLiteral("list")}, registerCommand(empty));
    QVERIFY2(made.status == 0, made.err.constData());
    QCOMPARE(made.err, QByteArray());
    QCOMPARE(QFile::permissions(empty) & (QFile::ReadOther | QFile::ReadGroup),
             QFileDevice::Permissions());
}

QTEST_GUILESS_MAIN(TestRegisterTrust)
#include "tst_registertrust.moc"
