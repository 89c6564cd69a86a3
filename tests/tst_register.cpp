/*
 * Checks the register core with Qt Test: the free functions that judge record numbers, dates and
 * ages, the BirthDate type for a birth known only to its year or month, and Register itself. Each
 * Register slot opens its own SQLite file inside m_dir, adds the sample person from erika(), adds
 * visits built by visitAt(), and then reads them back or checks what is refused. Register calls
 * that change data return an optional Problem that is empty on success, so a passing step reads
 * QVERIFY(!...). Reads return a variant holding either the value or a Problem, taken out with
 * std::get.
 */
#include "register/register.h"
#include "support/registersamples.h"

#include <QTemporaryDir>
#include <QTest>

using namespace registry;

// Without this declaration QTest cannot use std::optional<QDate> as a data column, and dates_data
// would not compile.
Q_DECLARE_METATYPE(std::optional<QDate>)

// The register in the core: who may be kept, and that what goes in comes
// out as it went in.
class TestRegister : public QObject
{
    Q_OBJECT

private slots:
    void recordNumbers_data();
    void recordNumbers();
    void dates_data();
    void dates();
    void ageOn_data();
    void ageOn();
    void birthDatesKnownInPart_data();
    void birthDatesKnownInPart();
    void agesOfABirthKnownInPart_data();
    void agesOfABirthKnownInPart();
    void birthDatesKeptAsKnown();
    void namesStayNames();
    void peopleRules();
    void historyInOrder();
    void timesAndVersionsAsWritten_data();
    void timesAndVersionsAsWritten();
    void visitRules();
    void correctingAVisit();
    void removing();
    void importIsAllOrNothing();

private:
    // Every slot that opens a Register gives its file a distinct name in this one folder, so no
    // slot sees another's people.
    QTemporaryDir m_dir;
};

void TestRegister::recordNumbers_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<bool>("valid");
    QTest::newRow("digits") << QStringLiteral("1001") << true;
    QTest::newRow("letters and umlauts") << QStringLiteral("Müller-Ä/7") << true;
    // Twenty is the longest accepted record number; the next row shows that twenty-one is refused.
    QTest::newRow("20 characters") << QString(20, u'9') << true;
    // Twenty characters outside the BMP are forty UTF-16 units.
    QTest::newRow("20 characters beyond 16 bits")
        << QString::fromUcs4(std::u32string(20, U'😀').c_str()) << true;
    // A null string is refused, so a record number can never be empty.
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("21 characters") << QString(21, u'9') << false;
    QTest::newRow("a tab") << QStringLiteral("10\t01") << false;
    QTest::newRow("a line break inside") << QStringLiteral("10\n01") << false;
    // Look-alikes of 1001 that list as it does.
    QTest::newRow("spaces around, kept without") << QStringLiteral(" 1001 ") << true;
    // Each of these would look like 1001 in a list while being a different key, so invisible
    // characters are refused rather than stripped.
    QTest::newRow("a zero-width space") << QStringLiteral("10\u200B01") << false;
    QTest::newRow("a left-to-right mark") << QStringLiteral("\u200E1001") << false;
}

void TestRegister::recordNumbers()
{
    QFETCH(QString, record);
    QFETCH(bool, valid);
    // recordNumberProblem returns the reason for refusal, and an empty string means the number is
    // acceptable.
    QCOMPARE(recordNumberProblem(record).isEmpty(), valid);
}

void TestRegister::dates_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<QDate>>("date");
    QTest::newRow("a date") << "1961-05-20" << std::optional(QDate(1961, 5, 20));
    QTest::newRow("leap day") << "2024-02-29" << std::optional(QDate(2024, 2, 29));
    QTest::newRow("29 February of a common year") << "2023-02-29" << std::optional<QDate>();
    QTest::newRow("30 February") << "2023-02-30" << std::optional<QDate>();
    QTest::newRow("no leading zeros") << "1961-5-20" << std::optional<QDate>();
    QTest::newRow("German order") << "20.05.1961" << std::optional<QDate>();
    QTest::newRow("time after it") << "1961-05-20T00:00" << std::optional<QDate>();
}

void TestRegister::dates()
{
    QFETCH(QString, text);
    QFETCH(std::optional<QDate>, date);
    // dateFromText accepts only four-digit-year, two-digit-month, two-digit-day text and returns
    // no date for impossible days such as 30 February.
    QCOMPARE(dateFromText(text), date);
    // Every date that parses must be accepted as a birth on a later reference day.
    if (date)
        QCOMPARE(bornProblem(*date, QDate(2026, 12, 13)), QString());
    // This runs for every row and checks the boundary: a birth one day after the reference day is
    // a problem.
    QVERIFY(!bornProblem(QDate(2026, 12, 14), QDate(2026, 12, 13)).isEmpty());
}

void TestRegister::ageOn_data()
{
    QTest::addColumn<QDate>("born");
    QTest::addColumn<QDate>("on");
    QTest::addColumn<int>("age");
    QTest::newRow("the day before the birthday") << QDate(1961, 5, 20) << QDate(2026, 5, 19) << 64;
    QTest::newRow("the birthday") << QDate(1961, 5, 20) << QDate(2026, 5, 20) << 65;
    // The two leap-day rows show that, in a common year, someone born on 29 February turns a year
    // older on 1 March and not on 28 February.
    QTest::newRow("born on a leap day, 28 February")
        << QDate(2000, 2, 29) << QDate(2001, 2, 28) << 0;
    QTest::newRow("born on a leap day, 1 March") << QDate(2000, 2, 29) << QDate(2001, 3, 1) << 1;
    QTest::newRow("the day of birth") << QDate(2026, 12, 13) << QDate(2026, 12, 13) << 0;
}

void TestRegister::ageOn()
{
    QFETCH(QDate, born);
    QFETCH(QDate, on);
    QFETCH(int, age);
    QCOMPARE(registry::ageOn(born, on), age);
}

void TestRegister::birthDatesKnownInPart_data()
{
    QTest::addColumn<QString>("text");
    // Empty where the text is none; then the other columns are not read.
    QTest::addColumn<QString>("earliest");
    // The text becomes a BirthDate through fromIso, and these columns give its earliest, latest
    // and middle possible day as ISO dates.
    QTest::addColumn<QString>("latest");
    QTest::addColumn<QString>("middle");
    QTest::addColumn<QString>("german");
    QTest::addColumn<QString>("english");
    QTest::newRow("a year") << "1980"
                            << "1980-01-01"
                            << "1980-12-31"
                            << "1980-07-01"
                            << "1980"
                            << "1980";
    // The middles fit half the days from earliest to latest. March has 30 days after its first,
    // and half of that is 15, which gives the 16th. February 1980 has 28 days after its first,
    // which gives the 15th. In the year 1980 there are 365 days after 1 January, and the integer
    // half, 182, gives 1 July.
    QTest::newRow("a month") << "1980-03"
                             << "1980-03-01"
                             << "1980-03-31"
                             << "1980-03-16"
                             << "03.1980"
                             << "1980-03";
    QTest::newRow("February of a leap year") << "1980-02"
                                             << "1980-02-01"
                                             << "1980-02-29"
                                             << "1980-02-15"
                                             << "02.1980"
                                             << "1980-02";
    // Day and month read the wrong way round would make another person.
    QTest::newRow("a whole date, ISO in German too") << "1980-03-15"
                                                     << "1980-03-15"
                                                     << "1980-03-15"
                                                     << "1980-03-15"
                                                     << "1980-03-15"
                                                     << "1980-03-15";
    // Each of these texts must give no BirthDate: a one-digit month, month 13 or 00, short or long
    // years, German order, an impossible day, a trailing dash, a sign, and the empty text.
    for (const char *none : {"1980-3", "1980-13", "1980-00", "80", "19800", "03.1980", "1980-02-30",
                             "1980-", "+980", ""})
        QTest::newRow(qPrintable(QStringLiteral("none: \"%1\"").arg(QLatin1String(none))))
            << none << QString() << QString() << QString() << QString() << QString();
}

void TestRegister::birthDatesKnownInPart()
{
    QFETCH(QString, text);
    QFETCH(QString, earliest);
    QFETCH(QString, latest);
    QFETCH(QString, middle);
    QFETCH(QString, german);
    QFETCH(QString, english);
    // The row's earliest column says whether parsing should succeed, so the empty column of the
    // "none" rows stands for "no value".
    const std::optional<BirthDate> born = BirthDate::fromIso(text);
    QCOMPARE(born.has_value(), !earliest.isEmpty());
    if (!born)
        return;
    // iso() must give back exactly the text that was parsed, so storing and reloading keeps the
    // precision.
    QCOMPARE(born->iso(), text);
    QCOMPARE(born->earliest().toString(Qt::ISODate), earliest);
    QCOMPARE(born->latest().toString(Qt::ISODate), latest);
    QCOMPARE(born->middle().toString(Qt::ISODate), middle);
    QCOMPARE(born->shown(QLocale(QLocale::German, QLocale::Germany)), german);
    QCOMPARE(born->shown(QLocale(QLocale::English, QLocale::UnitedKingdom)), english);
}

void TestRegister::agesOfABirthKnownInPart_data()
{
    QTest::addColumn<QString>("born");
    QTest::addColumn<QDate>("on");
    QTest::addColumn<int>("age");
    // Equal to age where a birthday cannot fall between the possible dates
    // of birth and the measurement.
    QTest::addColumn<int>("youngest");
    QTest::addColumn<int>("oldest");
    // Age is measured from the middle day, 1 July. On 1 March 2026 that gives 45, while a birth on
    // 1 January gives 46 and one on 31 December gives 45.
    QTest::newRow("a year, before its middle") << "1980" << QDate(2026, 3, 1) << 45 << 45 << 46;
    QTest::newRow("a year, on its middle") << "1980" << QDate(2026, 7, 1) << 46 << 45 << 46;
    QTest::newRow("a year, on its last day") << "1980" << QDate(2026, 12, 31) << 46 << 46 << 46;
    QTest::newRow("a month, within it") << "1980-03" << QDate(2026, 3, 10) << 45 << 45 << 46;
    QTest::newRow("a month, after it") << "1980-03" << QDate(2026, 4, 1) << 46 << 46 << 46;
    QTest::newRow("a whole date") << "1980-03-15" << QDate(2026, 3, 10) << 45 << 45 << 45;
    // Measured in the year of birth, before its middle day.
    QTest::newRow("never below 0") << "2026" << QDate(2026, 3, 1) << 0 << 0 << 0;
}

void TestRegister::agesOfABirthKnownInPart()
{
    QFETCH(QString, born);
    QFETCH(QDate, on);
    QFETCH(int, age);
    QFETCH(int, youngest);
    QFETCH(int, oldest);
    analysis::Subject subject;
    // setAgeOn fills subject.age from the middle day. It sets possibleAges only when the earliest
    // and latest possible births give different ages.
    setAgeOn(subject, *BirthDate::fromIso(born), on);
    QCOMPARE(subject.age, std::optional(age));
    // possibleAges is absent whenever the range would collapse to one age, as for a whole date or
    // once every possible birthday has passed.
    QCOMPARE(subject.possibleAges.has_value(), youngest != oldest);
    if (subject.possibleAges) {
        QCOMPARE(subject.possibleAges->youngest, youngest);
        QCOMPARE(subject.possibleAges->oldest, oldest);
    }
    // The free ageOn for a BirthDate must agree with the age that setAgeOn stores.
    QCOMPARE(registry::ageOn(*BirthDate::fromIso(born), on), age);
}

// The register keeps a date of birth as far as it is known, and a person
// corrected from one precision to another is read back with the new one.
void TestRegister::birthDatesKeptAsKnown()
{
    Register people;
    // open returns an empty optional on success and creates the file when it does not exist.
    QVERIFY(!people.open(m_dir.filePath(QStringLiteral("born.sqlite"))));
    Person person = erika();
    person.born = BirthDate::inYear(1980);
    QVERIFY(!people.addPerson(person));
    const auto read = [&people] {
        return std::get<Person>(people.person(QStringLiteral("1001"))).born.iso();
    };
    QCOMPARE(read(), QStringLiteral("1980"));
    // A measurement in the year of birth is after its first possible day.
    Visit visit = visitAt(QStringLiteral("1980-06-01T10:00:00.000+02:00"));
    // The visit on 1 June 1980 is accepted, although the middle day of 1980 is 1 July. So only the
    // earliest possible day is checked against a measurement.
    QVERIFY(!people.addVisit(person, visit));
    // Whole date, month and year each replace the one before, and each must be read back at its
    // own precision.
    for (const BirthDate &born :
         {BirthDate::inMonth(1980, 3), BirthDate(QDate(1980, 3, 15)), BirthDate::inYear(1980)}) {
        Person changed = person;
        changed.born = born;
        QVERIFY(!people.changePerson(QStringLiteral("1001"), changed));
        QCOMPARE(read(), born.iso());
    }
    // Every possible day after the measurement.
    Person later = person;
    // July 1980 starts on 1 July, after the visit of 1 June, so every possible birth would follow
    // the measurement. The change is refused and the year-only value stays.
    later.born = BirthDate::inMonth(1980, 7);
    QCOMPARE(people.changePerson(QStringLiteral("1001"), later)->kind, Problem::Refused);
    QCOMPARE(read(), QStringLiteral("1980"));
    // Whole dates are kept as before.
    Person whole = erika();
    whole.record = QStringLiteral("1002");
    QVERIFY(!people.addPerson(whole));
    QCOMPARE(std::get<Person>(people.person(QStringLiteral("1002"))).born.iso(),
             QStringLiteral("1961-05-20"));
}

// Every statement binds its values: a name is kept as given, whatever it holds.
void TestRegister::namesStayNames()
{
    Register people;
    QVERIFY(!people.open(m_dir.filePath(QStringLiteral("names.sqlite"))));
    // The names hold SQL punctuation, quotes, a line break and a right-to-left override; each is
    // stored in both name and note.
    const QStringList names{QStringLiteral("x'); DROP TABLE person;--"),
                            QStringLiteral("Zoë \"Z\" Ørsted\nsecond line"),
                            QString::fromUcs4(U"田中 😀 \u202Eright to left")};
    int record = 1;
    for (const QString &name : names) {
        Person person = erika();
        person.record = QString::number(record++);
        person.name = name;
        person.note = name;
        QVERIFY(!people.addPerson(person));
    }
    // people() returns summaries. The test expects them in the order the record numbers 1, 2 and 3
    // were added.
    const auto everyone = std::get<std::vector<PersonSummary>>(people.people());
    QCOMPARE(everyone.size(), std::size_t(3));
    for (std::size_t i = 0; i < everyone.size(); ++i) {
        QCOMPARE(everyone[i].person.name, names[int(i)]);
        QCOMPARE(everyone[i].person.note, names[int(i)]);
    }
}

void TestRegister::peopleRules()
{
    Register people;
    QVERIFY(!people.open(m_dir.filePath(QStringLiteral("rules.sqlite"))));
    Person person = erika();
    QVERIFY(!people.addPerson(person));
    Person twin = erika();
    // The same record number a second time is refused, and the message names the number.
    const auto taken = people.addPerson(twin);
    QVERIFY(taken && taken->kind == Problem::Refused);
    QCOMPARE(taken->message, QStringLiteral("the record number 1001 is taken"));

    Person future = erika();
    future.record = QStringLiteral("1002");
    // A birth tomorrow is refused, whatever day the test runs.
    future.born = QDate::currentDate().addDays(1);
    QCOMPARE(people.addPerson(future)->kind, Problem::Refused);

    // Asking for an unknown record gives a Refused Problem rather than an empty Person.
    const auto unknown = people.person(QStringLiteral("9999"));
    QCOMPARE(std::get<Problem>(unknown).kind, Problem::Refused);

    // A new record number keeps the person's measurements.
    Visit visit = visitAt(QStringLiteral("2026-12-01T10:00:00.000+01:00"));
    QVERIFY(!people.addVisit(person, visit));
    Person renumbered = person;
    renumbered.record = QStringLiteral("A-1001");
    renumbered.name.clear();
    // changePerson is keyed by the old record number; the new one and an empty name are both
    // accepted.
    QVERIFY(!people.changePerson(QStringLiteral("1001"), renumbered));
    Person other = erika();
    other.record = QStringLiteral("1003");
    QVERIFY(!people.addPerson(other));
    // Renumbering another person onto a number now in use is refused just as adding it would be.
    other.record = QStringLiteral("A-1001");
    QCOMPARE(people.changePerson(QStringLiteral("1003"), other)->message,
             QStringLiteral("the record number A-1001 is taken"));
    const Person now = std::get<Person>(people.person(QStringLiteral("A-1001")));
    QCOMPARE(now.name, QString());
    QCOMPARE(std::get<std::vector<Visit>>(people.visits(now)).size(), std::size_t(1));
    // A birth after a measurement of theirs would give it an age below 0.
    Person later = now;
    // The visit was on 1 December, so a birth on 2 December is refused.
    later.born = QDate(2026, 12, 2);
    QCOMPARE(people.changePerson(QStringLiteral("A-1001"), later)->kind, Problem::Refused);
}

// A history comes back oldest first, by the moment each was taken, whatever
// offset its time was written with, and each visit as it went in.
void TestRegister::historyInOrder()
{
    Register people;
    QVERIFY(!people.open(m_dir.filePath(QStringLiteral("order.sqlite"))));
    Person person = erika();
    QVERIFY(!people.addPerson(person));
    const QStringList times{QStringLiteral("2026-03-29T03:30:00.000+02:00"),
                            QStringLiteral("2026-03-29T01:45:00.250+00:00"),
                            QStringLiteral("2026-03-29T01:59:59.999+01:00")};
    for (int i = 0; i < times.size(); ++i) {
        // Visits go in with resistances 500, 501 and 502 in the list's order, so the read-back
        // order can be told by value.
        Visit visit = visitAt(times[i], 500.0 + i);
        QVERIFY(!people.addVisit(person, visit));
    }
    const auto history = std::get<std::vector<Visit>>(people.visits(person));
    QCOMPARE(history.size(), std::size_t(3));
    // 00:59:59.999, 01:30 and 01:45 UTC.
    QCOMPARE(recordformat::isoTime(history[0].time), times[2]);
    QCOMPARE(recordformat::isoTime(history[1].time), times[0]);
    QCOMPARE(recordformat::isoTime(history[2].time), times[1]);
    // history[1] is times[0], added first with i = 0, so its resistance is 500.0. The weight 58.5
    // and version 0.3.0 come from visitAt unchanged.
    QCOMPARE(history[1].values[Measurement::Resistance], std::optional(500.0));
    QCOMPARE(history[1].weightKg, std::optional(58.5));
    QCOMPARE(history[1].version, QStringLiteral("0.3.0"));
}

void TestRegister::timesAndVersionsAsWritten_data()
{
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("version");
    QTest::newRow("offset east, the version before")
        << QStringLiteral("2026-07-01T08:30:05.120+02:00") << QStringLiteral("0.3.0");
    QTest::newRow("offset west") << QStringLiteral("2026-07-01T08:30:05.120-03:00")
                                 << QStringLiteral("0.3.0");
    QTest::newRow("half an hour east")
        << QStringLiteral("2026-07-01T08:30:05.120+05:30") << QStringLiteral("0.3.0");
    QTest::newRow("quarter hours west")
        << QStringLiteral("2026-07-01T08:30:05.120-09:45") << QStringLiteral("0.3.0");
    QTest::newRow("UTC") << QStringLiteral("2026-07-01T08:30:05.120+00:00")
                         << QStringLiteral("0.3.0");
    QTest::newRow("a newer version")
        << QStringLiteral("2026-07-01T08:30:05.120+02:00") << QStringLiteral("0.4.0");
    QTest::newRow("a version of accents")
        << QStringLiteral("2026-07-01T08:30:05.120+02:00") << QStringLiteral("0.4.0-préversion");
}

// Each visit comes back with the offset and version it went in with, those
// of the visits around it notwithstanding.
void TestRegister::timesAndVersionsAsWritten()
{
    QFETCH(QString, time);
    QFETCH(QString, version);
    Register people;
    // The data tag names the file, so each row starts with a fresh register holding only these
    // three visits.
    QVERIFY(!people.open(m_dir.filePath(QStringLiteral("%1.sqlite").arg(QTest::currentDataTag()))));
    Person person = erika();
    QVERIFY(!people.addPerson(person));
    const QStringList times{QStringLiteral("2026-06-30T08:00:00.000+02:00"), time,
                            QStringLiteral("2026-07-02T08:00:00.000+02:00")};
    const QStringList versions{QStringLiteral("0.3.0"), version, QStringLiteral("0.3.0")};
    for (int i = 0; i < times.size(); ++i) {
        Visit visit = visitAt(times[i], 500.0 + i);
        visit.version = versions[i];
        QVERIFY(!people.addVisit(person, visit));
    }
    const auto history = std::get<std::vector<Visit>>(people.visits(person));
    QCOMPARE(history.size(), std::size_t(3));
    for (int i = 0; i < times.size(); ++i) {
        QCOMPARE(recordformat::isoTime(history[i].time), times[i]);
        // QDateTime equality compares instants only, so the next check is needed to show that the
        // offset itself came back.
        QCOMPARE(history[i].time, QDateTime::fromString(times[i], Qt::ISODateWithMs));
        QCOMPARE(history[i].time.offsetFromUtc(),
                 QDateTime::fromString(times[i], Qt::ISODateWithMs).offsetFromUtc());
        // The version is kept per visit, including non-ASCII text, and not taken from its
        // neighbours.
        QCOMPARE(history[i].version, versions[i]);
    }
}

void TestRegister::visitRules()
{
    Register people;
    QVERIFY(!people.open(m_dir.filePath(QStringLiteral("visits.sqlite"))));
    Person person = erika();
    QVERIFY(!people.addPerson(person));
    Visit visit = visitAt(QStringLiteral("2026-12-01T10:00:00.000+01:00"));
    QVERIFY(!people.addVisit(person, visit));
    // The same moment on the same port is the same measurement.
    Visit again = visitAt(QStringLiteral("2026-12-01T09:00:00.000+00:00"));
    QCOMPARE(people.addVisit(person, again)->kind, Problem::Refused);
    // 23:00 at +01:00 on the day before the birth is still before the date of birth, so the visit
    // is refused with that reason.
    Visit beforeBirth = visitAt(QStringLiteral("1961-05-19T23:00:00.000+01:00"));
    const auto refused = people.addVisit(person, beforeBirth);
    QVERIFY(refused && refused->kind == Problem::Refused);
    QVERIFY2(refused->message.contains(QStringLiteral("before the date of birth")),
             qPrintable(refused->message));
    // A height given at a visit becomes the person's.
    Visit taller = visitAt(QStringLiteral("2026-12-02T10:00:00.000+01:00"));
    taller.heightCm = 165.5;
    // The third argument true makes the visit's height also the person's.
    QVERIFY(!people.addVisit(person, taller, true));
    QCOMPARE(std::get<Person>(people.person(QStringLiteral("1001"))).heightCm,
             std::optional(165.5));
}

// A weight or height corrected after the visit was kept: that visit alone
// changes, and only one that is still there.
void TestRegister::correctingAVisit()
{
    Register people;
    QVERIFY(!people.open(m_dir.filePath(QStringLiteral("correct.sqlite"))));
    Person person = erika();
    QVERIFY(!people.addPerson(person));
    Visit first = visitAt(QStringLiteral("2026-12-01T10:00:00.000+01:00"));
    Visit second = visitAt(QStringLiteral("2026-12-02T10:00:00.000+01:00"));
    QVERIFY(!people.addVisit(person, first));
    QVERIFY(!people.addVisit(person, second));
    // Only the second visit's values change. Passing true again carries the new height over to the
    // person.
    second.weightKg = 60.5;
    second.heightCm = 166;
    QVERIFY(!people.changeVisit(person, second, true));
    auto history = std::get<std::vector<Visit>>(people.visits(person));
    QCOMPARE(history[0].weightKg, std::optional(58.5));
    QCOMPARE(history[1].weightKg, std::optional(60.5));
    QCOMPARE(history[1].heightCm, std::optional(166.0));
    QCOMPARE(std::get<Person>(people.person(person.record)).heightCm, std::optional(166.0));

    Visit tooTall = second;
    tooTall.heightCm = 400;
    // 400 cm is refused on correction, so changeVisit applies the same limits as adding.
    QCOMPARE(people.changeVisit(person, tooTall)->kind, Problem::Refused);
    // Another person's visit is not theirs to correct.
    Person other = erika();
    other.record = QStringLiteral("2002");
    QVERIFY(!people.addPerson(other));
    // The visit belongs to the first person, so correcting it through another person is refused.
    QCOMPARE(people.changeVisit(other, second)->kind, Problem::Refused);
    // Once the visit is removed by its id, a correction for it is refused rather than adding it
    // back.
    QVERIFY(!people.removeVisit(person, second.id));
    QCOMPARE(people.changeVisit(person, second)->kind, Problem::Refused);
    history = std::get<std::vector<Visit>>(people.visits(person));
    QCOMPARE(history.size(), std::size_t(1));
    // The visit left is the first one, still with the weight from visitAt.
    QCOMPARE(history[0].weightKg, std::optional(58.5));
}

void TestRegister::removing()
{
    Register people;
    QVERIFY(!people.open(m_dir.filePath(QStringLiteral("remove.sqlite"))));
    Person person = erika();
    QVERIFY(!people.addPerson(person));
    for (const char *time : {"2026-12-01T10:00:00.000+01:00", "2026-12-02T10:00:00.000+01:00"}) {
        Visit visit = visitAt(QLatin1String(time));
        QVERIFY(!people.addVisit(person, visit));
    }
    // The same moment written with another offset finds it.
    const QDateTime utc =
        QDateTime::fromString(QStringLiteral("2026-12-01T09:00:00.000Z"), Qt::ISODateWithMs);
    // visitsAt matches on the instant, so 09:00 UTC finds the visit written as 10:00 at +01:00.
    const auto found = std::get<std::vector<Visit>>(people.visitsAt(person, utc));
    QCOMPARE(found.size(), std::size_t(1));
    QVERIFY(!people.removeVisit(person, found.front().id));
    QCOMPARE(std::get<std::vector<Visit>>(people.visits(person)).size(), std::size_t(1));
    // Removing the same id twice is refused, and so is removing the person twice.
    QCOMPARE(people.removeVisit(person, found.front().id)->kind, Problem::Refused);
    QVERIFY(!people.removePerson(QStringLiteral("1001")));
    QCOMPARE(people.removePerson(QStringLiteral("1001"))->kind, Problem::Refused);
    // Nothing of theirs is left behind.
    QCOMPARE(std::get<QStringList>(people.check()), QStringList());
    // Adding the same record number again gives a person with no visits, so removing a person took
    // their measurements with them.
    Person back = erika();
    QVERIFY(!people.addPerson(back));
    QCOMPARE(std::get<std::vector<Visit>>(people.visits(back)).size(), std::size_t(0));
}

// All or nothing: one visit the register refuses leaves the history as it was.
void TestRegister::importIsAllOrNothing()
{
    Register people;
    QVERIFY(!people.open(m_dir.filePath(QStringLiteral("import.sqlite"))));
    Person person = erika();
    QVERIFY(!people.addPerson(person));
    Visit there = visitAt(QStringLiteral("2026-12-01T10:00:00.000+01:00"));
    QVERIFY(!people.addVisit(person, there));
    const std::vector<Visit> journal{visitAt(QStringLiteral("2026-12-01T10:00:00.000+01:00")),
                                     visitAt(QStringLiteral("2026-12-05T10:00:00.000+01:00"))};
    // Unlike addVisit, import counts a visit already present instead of refusing it. The first
    // entry matches the visit added above, so one is taken and one is already there.
    const ImportCount count = std::get<ImportCount>(people.import(person, journal));
    QCOMPARE(count.taken, 1);
    QCOMPARE(count.alreadyThere, 1);

    const std::vector<Visit> withOneBeforeBirth{
        visitAt(QStringLiteral("2026-12-09T10:00:00.000+01:00")),
        visitAt(QStringLiteral("1960-01-01T10:00:00.000+01:00"))};
    // The second entry is before the date of birth, so the whole import is refused and the valid
    // entry is not kept either.
    QCOMPARE(std::get<Problem>(people.import(person, withOneBeforeBirth)).kind, Problem::Refused);
    // Two visits remain: the one added directly and the one taken by the first import.
    QCOMPARE(std::get<std::vector<Visit>>(people.visits(person)).size(), std::size_t(2));
}

QTEST_GUILESS_MAIN(TestRegister)
#include "tst_register.moc"
