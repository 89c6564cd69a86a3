/*
 * Tests velumet-register and velumet-measure --person by running them as child processes through
 * the RegisterTest fixture: reg and run start a program with arguments and an optional QProcess
 * setup, and return a Run holding the exit status and the bytes of standard output and standard
 * error. init rebuilds the register before every slot, so each test starts from person 1001 alone,
 * with a height of 164 and a full date of birth. The tests then compare output byte for byte, or
 * look for a phrase on standard error, and read the register back through list, history, changes
 * or check to see what was written.
 */
#include "record/record.h"
#include "support/registerfixture.h"

#include <QJsonArray>

// velumet-register's commands and velumet-measure --person, as scripts run
// them: what they write, and how they refuse.
class TestRegisterPrograms : public RegisterTest
{
    Q_OBJECT

private slots:
    void init();
    void historyIsWhatMeasureWrote_data();
    void historyIsWhatMeasureWrote();
    void list_data();
    void list();
    void listDisarmsFreeText_data();
    void listDisarmsFreeText();
    void refusals_data();
    void refusals();
    void bornKnownInPart_data();
    void bornKnownInPart();
    void personRefusedBeforeThePortOpens_data();
    void personRefusedBeforeThePortOpens();
    void heightOfTheVisitBecomesThePersons();
    void importTakesAndSkips();
    void removeAndBackup();
    void outputThatCannotBeWritten_data();
    void outputThatCannotBeWritten();
};

// Qt Test calls init before each test function and each data row, so no slot sees people, visits
// or changes left by another; the tests rely on exactly this one person being present.
void TestRegisterPrograms::init()
{
    // A missing file is fine here: the add below makes the register anew.
    QFile::remove(registerPath());
    const Run added =
        reg({QStringLiteral("add"), QStringLiteral("1001"), QStringLiteral("--sex"),
             QStringLiteral("female"), QStringLiteral("--born"), QStringLiteral("1961-05-20"),
             QStringLiteral("--height"), QStringLiteral("164"), QStringLiteral("--name"),
             QStringLiteral("Muster, Erika")});
    // A successful add prints nothing, so any output on standard output is a fault the next check
    // catches.
    QVERIFY2(added.status == 0, added.err.constData());
    QCOMPARE(added.out, QByteArray());
}

// Each row pairs an output format with a locale; the German text row checks that history
// reproduces what measure wrote under that same locale.
void TestRegisterPrograms::historyIsWhatMeasureWrote_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("locale");
    QTest::newRow("csv") << "csv"
                         << "C.UTF-8";
    QTest::newRow("json") << "json"
                          << "C.UTF-8";
    QTest::newRow("text, German") << "text"
                                  << "de_DE.UTF-8";
}

// Two visits measured with --person, then the history: byte for byte the
// records velumet-measure wrote, a CSV history being one journal of them.
void TestRegisterPrograms::historyIsWhatMeasureWrote()
{
    QFETCH(QString, format);
    QFETCH(QString, locale);
    // One simulated box serves both visits, so both records come from the same answers.
    box::SimulatedBox device(fastBox({5230, 600, 4000, 3900}));
    QByteArray measured;
    for (int visit = 0; visit < 2; ++visit) {
        const Run result = measurePerson(device, QStringLiteral("1001"),
                                         {QStringLiteral("--weight"), QStringLiteral("58.5"),
                                          QStringLiteral("--format"), format},
                                         inLocale(locale));
        QVERIFY2(result.status == 0, result.err.constData());
        QCOMPARE(result.err, QByteArray());
        // Every run of measure in CSV prints its own header line. The second run's header is cut
        // off here, so measured becomes one journal with a single header, which is what history is
        // expected to print.
        const QByteArray header = recordformat::csvHeader(true);
        measured += format == QLatin1String("csv") && visit > 0 ? result.out.mid(header.size())
                                                                : result.out;
    }
    // The person's age must reach the records: as a labelled phrase in text, and as a bare number
    // in CSV and JSON.
    QVERIFY(measured.contains(format == QLatin1String("text") ? "Age 65 years" : "65"));
    const Run history =
        reg({QStringLiteral("history"), QStringLiteral("1001"), QStringLiteral("--format"), format},
            inLocale(locale));
    QVERIFY2(history.status == 0, history.err.constData());
    QCOMPARE(history.out, measured);
}

// Expected list output for two people: 1001 with one imported measurement, and 2002 with no name,
// no height and no measurements. Empty values come out as empty fields in CSV, null in JSON and
// "-" in text. JSON keys are in alphabetical order, and text shows the last time without offset or
// milliseconds.
void TestRegisterPrograms::list_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("csv") << "csv"
                         << QByteArray("record,name,sex,born,height,measurements,last\r\n"
                                       "1001,\"Muster, Erika\",female,1961-05-20,164,1,"
                                       "2026-12-01T10:00:00.000+01:00\r\n"
                                       "2002,,male,1980-02-29,,0,\r\n");
    QTest::newRow("json") << "json"
                          << QByteArray(
                                 "{\"born\":\"1961-05-20\",\"height\":164,\"last\":\"2026-12-01T10:"
                                 "00:00.000+01:00\",\"measurements\":1,\"name\":\"Muster, "
                                 "Erika\",\"record\":\"1001\",\"sex\":\"female\"}\n"
                                 "{\"born\":\"1980-02-29\",\"height\":null,\"last\":null,"
                                 "\"measurements\":0,\"name\":null,\"record\":\"2002\",\"sex\":"
                                 "\"male\"}\n");
    QTest::newRow("text") << "text"
                          << QByteArray("Record 1001  Name Muster, Erika  Sex female  Born "
                                        "1961-05-20  Height 164 cm  Measurements 1  Last "
                                        "2026-12-01 10:00:00\n"
                                        "Record 2002  Name -  Sex male  Born 1980-02-29  Height -"
                                        "  Measurements 0  Last -\n");
}

void TestRegisterPrograms::list()
{
    QFETCH(QString, format);
    QFETCH(QByteArray, expected);
    // The sex given as "m" is stored as "male", as the expected rows show.
    QCOMPARE(reg({QStringLiteral("add"), QStringLiteral("2002"), QStringLiteral("--sex"),
                  QStringLiteral("m"), QStringLiteral("--born"), QStringLiteral("1980-02-29")})
                 .status,
             0);
    const QString journal = m_files.filePath(QStringLiteral("journal.csv"));
    // A journal with one measurement row, imported for 1001, gives the count of 1 and the last
    // time that list reports.
    writeFileBytes(journal, recordformat::csvHeader(false) +
                                "2026-12-01T10:00:00.000+01:00,3,523,60,6.5,400,390,\r\n");
    QCOMPARE(reg({QStringLiteral("import"), QStringLiteral("1001"), journal}).status, 0);
    const Run result = reg({QStringLiteral("list"), QStringLiteral("--format"), format},
                           inLocale(QStringLiteral("C.UTF-8")));
    QVERIFY2(result.status == 0, result.err.constData());
    QCOMPARE(result.out, expected);
}

void TestRegisterPrograms::listDisarmsFreeText_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("line");
    QTest::addRow("csv") << "csv"
                         << QByteArray(
                                "'+7,\"'=HYPERLINK(\"\"x\"\")\x1b[2J\",male,1980-02-29,,0,\r");
    QTest::addRow("text") << "text"
                          << QByteArray("Record +7  Name =HYPERLINK(\"x\")\\u001b[2J  Sex male  "
                                        "Born 1980-02-29  Height -  Measurements 0  Last -");
}

// Names and record numbers are kept as given: a spreadsheet opening the
// list must not run one as a formula, nor a terminal obey its controls.
void TestRegisterPrograms::listDisarmsFreeText()
{
    QFETCH(QString, format);
    QFETCH(QByteArray, line);
    const Run added =
        reg({QStringLiteral("add"), QStringLiteral("+7"), QStringLiteral("--sex"),
             QStringLiteral("m"), QStringLiteral("--born"), QStringLiteral("1980-02-29"),
             QStringLiteral("--name"), QStringLiteral("=HYPERLINK(\"x\")\x1b[2J")});
    QVERIFY2(added.status == 0, added.err.constData());
    const Run result = reg({QStringLiteral("list"), QStringLiteral("--format"), format});
    QVERIFY2(result.status == 0, result.err.constData());
    // The list is split on newlines, so the CSV row keeps its carriage return, as the data row
    // does.
    QVERIFY2(result.out.split('\n').contains(line), result.out.constData());
}

// Each row gives the arguments, the exit status expected and a phrase standard error must contain.
// Status 2 is used for refused input, and status 1 for a register that cannot be opened or made.
// An argument "@name" becomes the file name.csv in the test folder.
void TestRegisterPrograms::refusals_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("says");
    // Tomorrow is computed at run time, so this date is in the future on whatever day the test
    // runs.
    const QString future = QDate::currentDate().addDays(1).toString(Qt::ISODate);
    QTest::newRow("add without a date of birth")
        << QStringList{"add", "1002", "--sex", "m"} << 2 << "add needs --sex and --born";
    QTest::newRow("a date that is none")
        << QStringList{"add", "1002", "--sex", "m", "--born", "2023-02-30"} << 2
        << "--born takes a date as YYYY-MM-DD, YYYY-MM or YYYY, not '2023-02-30'";
    QTest::newRow("a birth in the future")
        << QStringList{"add", "1002", "--sex", "m", "--born", future} << 2 << "is in the future";
    QTest::newRow("a record number taken")
        << QStringList{"add", "1001", "--sex", "m", "--born", "1990-01-01"} << 2
        << "the record number 1001 is taken";
    // Twenty-one characters, one more than the limit the message names.
    QTest::newRow("a record number too long")
        << QStringList{"history", "123456789012345678901"} << 2 << "1 to 20 characters";
    QTest::newRow("an unknown record number")
        << QStringList{"history", "9999"} << 2 << "no person has the record number 9999";
    QTest::newRow("a journal that is none")
        << QStringList{"import", "1001", "@text"} << 2 << "is not a journal";
    QTest::newRow("a journal that is not there")
        << QStringList{"import", "1001", "@missing"} << 2 << "cannot read";
    QTest::newRow("a measurement that is not there")
        << QStringList{"remove", "1001", "--measurement", "2026-12-01T10:00:00.000+01:00"} << 2
        << "1001 has no measurement of 2026-12-01T10:00:00.000+01:00";
    QTest::newRow("a time without its offset")
        << QStringList{"remove", "1001", "--measurement", "2026-12-01T10:00:00"} << 2
        << "--measurement takes a time as the records write it";
    QTest::newRow("a move without whom to")
        << QStringList{"move", "1001", "--measurement", "2026-12-01T10:00:00.000+01:00"} << 2
        << "move needs --measurement TIME and --to OTHER";
    QTest::newRow("a move to no one known")
        << QStringList{"move", "1001", "--measurement", "2026-12-01T10:00:00.000+01:00",
                       "--to", "9999"}
        << 2 << "no person has the record number 9999";
    QTest::newRow("a port without its time")
        << QStringList{"remove", "1001", "--port", "3"} << 2 << "give TIME too";
    QTest::newRow("a port that is none")
        << QStringList{"remove", "1001", "--measurement", "2026-12-01T10:00:00.000+01:00",
                       "--port", "three"}
        << 2 << "--port takes a port's number, not 'three'";
    QTest::newRow("the trail of no one known")
        << QStringList{"changes", "9999"} << 2 << "no person has the record number 9999";
    // text.csv is written by refusals before each run, so this backup target always exists.
    QTest::newRow("a backup over a file")
        << QStringList{"backup", "@text"} << 2 << "it exists already";
    QTest::newRow("a register that is a text file")
        << QStringList{"--register", "@text", "list"} << 1
        << "is not a register: it is no SQLite database";
    // No folder can be made under /proc, so making the register fails there.
    QTest::newRow("a register in a folder that cannot be made")
        << QStringList{"--register", "/proc/velumet/register.sqlite", "list"} << 1
        << "cannot make the register";
}

// The status says what went wrong, standard error says why, standard output
// stays empty, and the register stays as it was.
void TestRegisterPrograms::refusals()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, says);
    // Written afresh for every row: the "@text" rows need a CSV file that is neither a journal nor
    // a register, and the last check proves no command wrote to it.
    const QString text = m_files.filePath(QStringLiteral("text.csv"));
    writeFileBytes(text, "name,born\nErika,1961-05-20\n");
    // "@missing" becomes missing.csv, which is never written, so the import cannot read it.
    for (QString &argument : arguments) {
        if (argument.startsWith(u'@'))
            argument = m_files.filePath(argument.mid(1) + QStringLiteral(".csv"));
    }
    // The CSV list taken before and after the refused command must be equal, which shows that the
    // register did not change.
    const QByteArray before =
        reg({QStringLiteral("list"), QStringLiteral("--format"), QStringLiteral("csv")}).out;
    const Run result = reg(arguments);
    QVERIFY2(result.status == status, result.err.constData());
    QVERIFY2(result.err.contains(says.toUtf8()), result.err.constData());
    QCOMPARE(result.out, QByteArray());
    QCOMPARE(reg({QStringLiteral("list"), QStringLiteral("--format"), QStringLiteral("csv")}).out,
             before);
    QCOMPARE(fileBytes(text), QByteArray("name,born\nErika,1961-05-20\n"));
}

// Rows that are accepted have status 0 and no message; the others are refused with status 2 and
// the phrase given.
void TestRegisterPrograms::bornKnownInPart_data()
{
    QTest::addColumn<QString>("born");
    QTest::addColumn<int>("status");
    // What standard error says where refused.
    QTest::addColumn<QString>("says");
    // Builds the refusal message for a malformed date, with the given text quoted back.
    const auto noDate = [](const char *given) {
        return QStringLiteral("--born takes a date as YYYY-MM-DD, YYYY-MM or YYYY, not '%1'")
            .arg(QLatin1String(given));
    };
    QTest::newRow("a year") << "1980" << 0 << QString();
    QTest::newRow("a month") << "1980-03" << 0 << QString();
    QTest::newRow("a month without its zero") << "1980-3" << 2 << noDate("1980-3");
    QTest::newRow("month 13") << "1980-13" << 2 << noDate("1980-13");
    QTest::newRow("a month in German order") << "03.1980" << 2 << noDate("03.1980");
    QTest::newRow("a year of two digits") << "80" << 2 << noDate("80");
    // Next year is taken from today's date, so it is always in the future.
    QTest::newRow("next year") << QString::number(QDate::currentDate().year() + 1) << 2
                               << "is in the future";
    QTest::newRow("a month before 1900") << "1899-12" << 2 << "is before 1900-01-01";
}

// A date of birth known only to the year or month goes into the register as
// it is known, comes out so in every format, and a journal imported for the
// person carries the age on the middle of the possible dates.
void TestRegisterPrograms::bornKnownInPart()
{
    QFETCH(QString, born);
    QFETCH(int, status);
    QFETCH(QString, says);
    const Run added = reg({QStringLiteral("add"), QStringLiteral("2002"), QStringLiteral("--sex"),
                           QStringLiteral("m"), QStringLiteral("--born"), born});
    QVERIFY2(added.status == status, added.err.constData());
    // A refused date must also be refused by change for 1001, with the same status and message,
    // and 1001's full date of birth must be kept.
    if (status != 0) {
        QVERIFY2(added.err.contains(says.toUtf8()), added.err.constData());
        const Run changed =
            reg({QStringLiteral("change"), QStringLiteral("1001"), QStringLiteral("--born"), born});
        QCOMPARE(changed.status, status);
        QVERIFY2(changed.err.contains(says.toUtf8()), changed.err.constData());
        QVERIFY(reg({QStringLiteral("list"), QStringLiteral("--format"), QStringLiteral("csv")})
                    .out.contains(",female,1961-05-20,"));
        return;
    }
    // An accepted partial date is stored as typed and comes back unchanged in CSV, in JSON and in
    // the export's person object.
    const QByteArray kept = born.toUtf8();
    QVERIFY(reg({QStringLiteral("list"), QStringLiteral("--format"), QStringLiteral("csv")})
                .out.contains("2002,,male," + kept + ",,0,"));
    QVERIFY(reg({QStringLiteral("list"), QStringLiteral("--format"), QStringLiteral("json")})
                .out.contains("{\"born\":\"" + kept + "\""));
    const QJsonObject exported =
        jsonLine(QString::fromUtf8(reg({QStringLiteral("export"), QStringLiteral("2002")}).out));
    QCOMPARE(exported.value(QStringLiteral("person"))
                 .toObject()
                 .value(QStringLiteral("born"))
                 .toString(),
             born);

    // Born in 1980 or in March 1980 and measured on 10 March 2026: 45 or
    // 46, and 45 on the middle of the possible dates.
    const QString journal = m_files.filePath(QStringLiteral("journal.csv"));
    // A journal with only the measurement columns, imported for 2002, makes history derive the age
    // from the partial date.
    writeFileBytes(journal, recordformat::csvHeader(false) +
                                "2026-03-10T10:00:00.000+01:00,3,523,60,6.5,400,390,\r\n");
    const Run imported = reg({QStringLiteral("import"), QStringLiteral("2002"), journal});
    QVERIFY2(imported.status == 0, imported.err.constData());
    const QJsonObject record =
        jsonLine(lines(reg({QStringLiteral("history"), QStringLiteral("2002"),
                            QStringLiteral("--format"), QStringLiteral("json")})
                           .out)
                     .value(0));
    // The record carries the age taken on the middle date, and its analysis note states both ages
    // that are possible.
    QCOMPARE(record.value(QStringLiteral("age")).toDouble(), 45.0);
    QVERIFY(record.value(QStringLiteral("analysis_note"))
                .toString()
                .contains(QStringLiteral("the age is uncertain by a year: 45 or 46")));

    // Corrected to the other precision, and back to a whole date.
    for (const QString &corrected : {QStringLiteral("1980-03-15"), QStringLiteral("1980")}) {
        // Each change must show up in the list as typed, and 2002 still has its one imported
        // measurement.
        QCOMPARE(reg({QStringLiteral("change"), QStringLiteral("2002"), QStringLiteral("--born"),
                      corrected})
                     .status,
                 0);
        QVERIFY(reg({QStringLiteral("list"), QStringLiteral("--format"), QStringLiteral("csv")})
                    .out.contains("2002,,male," + corrected.toUtf8() + ",,1,"));
    }
}

// Arguments for velumet-measure. "@text" becomes a file that is not a register, and "@register"
// becomes the fixture's register.
void TestRegisterPrograms::personRefusedBeforeThePortOpens_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("says");
    QTest::newRow("an unknown record number")
        << QStringList{"--person", "9999"} << "no person has the record number 9999";
    QTest::newRow("--person with --sex")
        << QStringList{"--person", "1001", "--sex", "f"} << "--person takes the sex and the age";
    QTest::newRow("--person with --age")
        << QStringList{"--person", "1001", "--age", "40"} << "--person takes the sex and the age";
    QTest::newRow("--register without --person")
        << QStringList{"--sex", "f", "--register", "@register"}
        << "--register names the register of --person";
    QTest::newRow("a register that is none")
        << QStringList{"--person", "1001", "--register", "@text"} << "cannot use the register";
}

// Refused with status 2 before the box hears a command, so that a wrong
// record number costs no measurement.
void TestRegisterPrograms::personRefusedBeforeThePortOpens()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, says);
    const QString text = m_files.filePath(QStringLiteral("text.csv"));
    writeFileBytes(text, "not a register\n");
    // Rows with --person and no --register of their own get the fixture's register added. The
    // "--register without --person" row is left as written, so that it is refused for its own
    // reason.
    const bool ownRegister = !arguments.contains(QStringLiteral("--register"));
    for (QString &argument : arguments) {
        if (argument == QLatin1String("@text"))
            argument = text;
        else if (argument == QLatin1String("@register"))
            argument = registerPath();
    }
    if (ownRegister && arguments.contains(QStringLiteral("--person")))
        arguments << QStringLiteral("--register") << registerPath();
    // received() stays empty only if the program refused before sending the box anything.
    box::SimulatedBox device(fastBox());
    const Run result = run(QStringList{QStringLiteral("--port"), port(device)} + arguments);
    QCOMPARE(result.status, 2);
    QVERIFY2(result.err.contains(says.toUtf8()), result.err.constData());
    QCOMPARE(result.out, QByteArray());
    QCOMPARE(device.received(), QByteArray());
    // Even when it is named as the register, the text file is neither written nor replaced.
    QCOMPARE(fileBytes(text), QByteArray("not a register\n"));
}

// A height given at a visit is that visit's and the person's from then on;
// the age is the one on the day, from the date of birth.
void TestRegisterPrograms::heightOfTheVisitBecomesThePersons()
{
    // A measurement with --height given: the record, the person and later visits must all take it
    // up.
    box::SimulatedBox device(fastBox({5230, 600, 4000, 3900}));
    const Run grown = measurePerson(device, QStringLiteral("1001"),
                                    {QStringLiteral("--height"), QStringLiteral("165.5"),
                                     QStringLiteral("--format"), QStringLiteral("json")});
    QVERIFY2(grown.status == 0, grown.err.constData());
    const QJsonObject record = jsonLine(lines(grown.out).first());
    QCOMPARE(record.value(QStringLiteral("height")).toDouble(), 165.5);
    QCOMPARE(record.value(QStringLiteral("sex")).toString(), QStringLiteral("female"));
    const QDate today = QDate::currentDate();
    // The age on the day is the difference of the years, minus one before the 20 May birthday. On
    // 10 March 2026 that is 2026 - 1961 - 1 = 64.
    QCOMPARE(record.value(QStringLiteral("age")).toInt(),
             today.year() - 1961 - (today < QDate(today.year(), 5, 20) ? 1 : 0));
    const Run listed =
        reg({QStringLiteral("list"), QStringLiteral("--format"), QStringLiteral("json")});
    // The list shows the new height, and a later measurement without --height uses it too.
    QCOMPARE(jsonLine(lines(listed.out).first()).value(QStringLiteral("height")).toDouble(), 165.5);
    const Run next = measurePerson(device, QStringLiteral("1001"),
                                   {QStringLiteral("--format"), QStringLiteral("json")});
    QCOMPARE(jsonLine(lines(next.out).first()).value(QStringLiteral("height")).toDouble(), 165.5);
    // The person's height changed by a measurement is in their trail, once.
    const QByteArrayList trail = reg({QStringLiteral("changes"), QStringLiteral("1001"),
                                      QStringLiteral("--format"), QStringLiteral("csv")})
                                     .out.split('\n');
    // Splitting on '\n' gives a header, one change row and an empty piece after the final newline,
    // so 3 means exactly one change.
    QCOMPARE(trail.size(), 3);
    // The row ends with the program that made the change, an empty field, the field name, the old
    // value and the new value; the "\r" is left over from the CRLF.
    QVERIFY2(trail.at(1).endsWith(",velumet-measure,,height,164,165.5\r"), trail.at(1).constData());
}

// Records of either kind of journal go in once, failed ones never; the
// count says what was taken and what was skipped.
void TestRegisterPrograms::importTakesAndSkips()
{
    const QString journal = m_files.filePath(QStringLiteral("journal.csv"));
    // Three records: the first and the third are complete, and the second is a failed measurement
    // with empty values and a text in its error column.
    writeFileBytes(
        journal,
        recordformat::csvHeader(true) +
            "2026-12-01T10:00:00.000+01:00,3,523,60,6.5,400,390,female,65,164,58.5,21.8,318.9,"
            "36.6,piccoli1995,1.34,75%,0.69,p5_p95,43.8,14.7,25,33.5,,\r\n"
            "2026-12-01T10:05:00.000+01:00,3,,,,,,female,65,164,58.5,,,,piccoli1995,,,,,,,,,"
            "\"The measurement failed, so nothing is analysed.\",bad frame: x\r\n"
            "2026-12-08T10:00:00.000+01:00,3,530,61,6.6,400,390,female,65,164,58.0,21.6,323.2,"
            "37.2,piccoli1995,1.4,75%,0.8,p5_p95,43.6,14.4,24.8,33.3,,\r\n");
    const Run first = reg({QStringLiteral("import"), QStringLiteral("1001"), journal});
    QVERIFY2(first.status == 0, first.err.constData());
    // The first import takes both good records and skips the failed one. A second import finds
    // both already there, and still counts the failed one as an error.
    QCOMPARE(first.out, QByteArray("took 2, skipped 1: 0 there already, 1 with an error\n"));
    const Run again = reg({QStringLiteral("import"), QStringLiteral("1001"), journal});
    QCOMPARE(again.out, QByteArray("took 0, skipped 3: 2 there already, 1 with an error\n"));

    const Run history = reg({QStringLiteral("history"), QStringLiteral("1001"),
                             QStringLiteral("--format"), QStringLiteral("json")});
    const QStringList records = lines(history.out);
    QCOMPARE(records.size(), 2);
    // History lists the records in time order, so the second one is the 8 December visit with 58.0
    // kg.
    QCOMPARE(jsonLine(records.at(1)).value(QStringLiteral("weight")).toDouble(), 58.0);

    // One record before the person's birth: nothing of the journal is taken.
    writeFileBytes(journal, recordformat::csvHeader(false) +
                                "2026-12-15T10:00:00.000+01:00,3,523,60,6.5,400,390,\r\n"
                                "1960-01-01T10:00:00.000+01:00,3,523,60,6.5,400,390,\r\n");
    // The 1960 row comes before the birth on 1961-05-20, so the whole import is refused, the valid
    // 15 December row included; history still holds two records.
    const Run refused = reg({QStringLiteral("import"), QStringLiteral("1001"), journal});
    QCOMPARE(refused.status, 2);
    QVERIFY2(refused.err.contains("before the date of birth"), refused.err.constData());
    QCOMPARE(lines(reg({QStringLiteral("history"), QStringLiteral("1001"),
                        QStringLiteral("--format"), QStringLiteral("json")})
                       .out)
                 .size(),
             2);
}

// Imports two measurements, backs the register up, then removes one measurement and then the
// person, and finally reads the backup.
void TestRegisterPrograms::removeAndBackup()
{
    const QString journal = m_files.filePath(QStringLiteral("journal.csv"));
    writeFileBytes(journal, recordformat::csvHeader(false) +
                                "2026-12-01T10:00:00.000+01:00,3,523,60,6.5,400,390,\r\n"
                                "2026-12-08T10:00:00.000+01:00,3,530,61,6.6,400,390,\r\n");
    QCOMPARE(reg({QStringLiteral("import"), QStringLiteral("1001"), journal}).status, 0);
    const QString copy = m_files.filePath(QStringLiteral("copy.sqlite"));
    // backup refuses a file that exists already, so any copy from an earlier run is removed first.
    QFile::remove(copy);
    QCOMPARE(reg({QStringLiteral("backup"), copy}).status, 0);

    // Written as another offset, the same moment.
    QCOMPARE(reg({QStringLiteral("remove"), QStringLiteral("1001"), QStringLiteral("--measurement"),
                  QStringLiteral("2026-12-01T09:00:00.000+00:00")})
                 .status,
             0);
    // The CSV history has its header and the one record that is left.
    QCOMPARE(lines(reg({QStringLiteral("history"), QStringLiteral("1001"),
                        QStringLiteral("--format"), QStringLiteral("csv")})
                       .out)
                 .size(),
             2);
    // remove without --measurement removes the person: the list becomes empty, and check still
    // reports ok.
    QCOMPARE(reg({QStringLiteral("remove"), QStringLiteral("1001")}).status, 0);
    QCOMPARE(reg({QStringLiteral("list")}).out, QByteArray());
    QCOMPARE(reg({QStringLiteral("check")}).out, QByteArray("ok\n"));

    // The copy has it all still.
    const Run copied = run({QStringLiteral("history"), QStringLiteral("1001"),
                            QStringLiteral("--format"), QStringLiteral("csv")},
                           registerCommand(copy));
    // The backup still holds the header and both records, read through a command pointed at the
    // copy.
    QCOMPARE(lines(copied.out).size(), 3);
}

// Each row is a command that writes its result to standard output.
void TestRegisterPrograms::outputThatCannotBeWritten_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("list") << QStringList{"list"};
    QTest::newRow("history") << QStringList{"history", "1001", "--format", "csv"};
    QTest::newRow("check") << QStringList{"check"};
}

// A full disk under standard output: the data is not there, so the status
// is not 0, and standard error says why.
void TestRegisterPrograms::outputThatCannotBeWritten()
{
    QFETCH(QStringList, arguments);
    // Every write to /dev/full fails because the device has no space, so the program must notice
    // the failed write rather than exit 0.
    const Run result = reg(arguments, [](QProcess &process) {
        process.setStandardOutputFile(QStringLiteral("/dev/full"));
    });
    QCOMPARE(result.status, 1);
    QVERIFY2(result.err.contains("cannot write to standard output"), result.err.constData());
}

// QTEST_GUILESS_MAIN gives a main without a GUI application. The moc include is needed because
// this Q_OBJECT class is declared in the .cpp file.
QTEST_GUILESS_MAIN(TestRegisterPrograms)
#include "tst_registerprograms.moc"
