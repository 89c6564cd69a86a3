#include "measure/beats.h"
#include "measure/options.h"
#include "measure/series.h"
#include "record/record.h"
#include "record/recordsink.h"
#include "register/register.h"
#include "serial/commcontrol.h"
#include "support/filebytes.h"
#include "support/measurefixture.h"
#include "support/registersamples.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QSignalSpy>

#include <optional>

// A series as it runs: its records in each format and where they go, the
// failures recorded as they come, and the beats the measurements keep to.
class TestMeasureSeries : public MeasureTest
{
    Q_OBJECT

private slots:
    void formats_data();
    void formats();
    void series();
    void appendsToAFile_data();
    void appendsToAFile();
    void newFileOfAPersonsRecordsIsTheUsersAlone_data();
    void newFileOfAPersonsRecordsIsTheUsersAlone();
    void failuresAreRecordsAndTheSeriesGoesOn_data();
    void failuresAreRecordsAndTheSeriesGoesOn();
    void missedBeatsAreSkipped();
    void dataLostIsAFailedMeasurement();
    void unreachableDeviceIsTriedLessOften();
    void measurementsKeepToTheBeats_data();
    void measurementsKeepToTheBeats();
    void fifoWithAReaderGetsTheRecords();
};

void TestMeasureSeries::formats_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("expected");
    const QString english = QStringLiteral("en_US.UTF-8");
    const QString german = QStringLiteral("de_DE.UTF-8");
    // A regular expression for the one line written.
    const QString time = QStringLiteral("\\d{4}-\\d\\d-\\d\\d[T ]\\d\\d:\\d\\d:\\d\\d");
    QTest::newRow("text") << QStringList() << english
                          << time + QStringLiteral("  Com-Port \\d+  Resistance 523\\.4  Reactance "
                                                   "61\\.2  Phase angle 6\\.7  R-Hand 251\\.7  "
                                                   "R-Foot -1\\.2");
    QTest::newRow("text, german") << QStringList() << german
                                  << time + QStringLiteral("  Com-Port \\d+  Resistance 523,4  "
                                                           "Reactance 61,2  Phase angle 6,7  "
                                                           "R-Hand 251,7  R-Foot -1,2");
    QTest::newRow("csv, german")
        << QStringList{QStringLiteral("--format"), QStringLiteral("csv")} << german
        << QStringLiteral("time,port,resistance,reactance,phase_angle,r_hand,r_foot,error\r\n") +
               time +
               QStringLiteral("\\.\\d{3}[+-]\\d\\d:\\d\\d,\\d+,523\\.4,61\\.2,6\\.7,251\\.7,"
                              "-1\\.2,\r");
    QTest::newRow("json, german") << QStringList{QStringLiteral("--format"), QStringLiteral("json")}
                                  << german << QStringLiteral("\\{.*\"resistance\":523\\.4.*\\}");
}

void TestMeasureSeries::formats()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, locale);
    QFETCH(QString, expected);
    box::SimulatedBox device(fastBox());
    const Run result =
        run(QStringList{QStringLiteral("--port"), port(device)} + arguments, inLocale(locale));
    QVERIFY2(result.status == 0, result.err.constData());
    QCOMPARE(result.err, QByteArray());
    const QRegularExpression pattern(QStringLiteral("\\A") + expected + QStringLiteral("\n\\z"),
                                     QRegularExpression::DotMatchesEverythingOption);
    QVERIFY2(pattern.match(QString::fromUtf8(result.out)).hasMatch(), result.out.constData());
    QCOMPARE(device.received(), QByteArray("B593817"));
}

void TestMeasureSeries::series()
{
    box::SimulatedBox device(fastBox());
    const Run result =
        run({QStringLiteral("--port"), port(device), QStringLiteral("--count"), QStringLiteral("3"),
             QStringLiteral("--interval"), QStringLiteral("0.2"), QStringLiteral("--format"),
             QStringLiteral("json")});
    QCOMPARE(result.status, 0);
    const QStringList records = lines(result.out);
    QCOMPARE(records.size(), 3);
    QString previous;
    for (const QString &line : records) {
        const QJsonObject record = jsonLine(line);
        QCOMPARE(record.value(QStringLiteral("port")).toInt(), device.port());
        QCOMPARE(record.value(QStringLiteral("phase_angle")).toDouble(), 6.7);
        const QString time = record.value(QStringLiteral("time")).toString();
        QVERIFY2(isoTime.match(time).hasMatch(), qPrintable(time));
        QVERIFY(time > previous);
        previous = time;
    }
    QCOMPARE(device.received(), QByteArray("B593817").repeated(3));
}

void TestMeasureSeries::appendsToAFile_data()
{
    QTest::addColumn<bool>("throughStandardOutput");
    QTest::newRow("--output") << false;
    QTest::newRow("standard output appended by the shell") << true;
}

void TestMeasureSeries::appendsToAFile()
{
    QFETCH(bool, throughStandardOutput);
    box::SimulatedBox device(fastBox());
    const QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("log.csv"));
    QStringList arguments{QStringLiteral("--port"), port(device), QStringLiteral("--format"),
                          QStringLiteral("csv")};
    if (!throughStandardOutput)
        arguments << QStringLiteral("--output") << file;
    for (int i = 0; i < 2; ++i) {
        const Run result =
            run(arguments, throughStandardOutput ? standardOutputAppendedTo(file) : Prepare());
        QCOMPARE(result.status, 0);
        QCOMPARE(result.out, QByteArray());
    }
    QFile log(file);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QList<QByteArray> rows = log.readAll().split('\n');
    QCOMPARE(rows.size(), 4); // the header, two records, nothing after the last line end
    QCOMPARE(rows[0],
             QByteArray("time,port,resistance,reactance,phase_angle,r_hand,r_foot,error\r"));
    QVERIFY(rows[1].endsWith(",523.4,61.2,6.7,251.7,-1.2,\r"));
    QVERIFY(rows[2].endsWith(",523.4,61.2,6.7,251.7,-1.2,\r"));
}

void TestMeasureSeries::newFileOfAPersonsRecordsIsTheUsersAlone_data()
{
    QTest::addColumn<QStringList>("arguments");
    // The mode of a file there before the run; 0: none.
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    const QStringList person{QStringLiteral("--person"), QStringLiteral("1001")};
    const QStringList sex{QStringLiteral("--sex"), QStringLiteral("f")};
    // 0666 less the umask of 022 the run is given.
    QTest::addRow("plain run, new file") << QStringList() << 0 << 0644;
    QTest::addRow("--person, new file") << person << 0 << 0600;
    QTest::addRow("--sex, new file") << sex << 0 << 0600;
    QTest::addRow("--weight, new file")
        << QStringList{QStringLiteral("--weight"), QStringLiteral("58.5")} << 0 << 0600;
    QTest::addRow("--person, a file there keeps its mode") << person << 0664 << 0664;
    QTest::addRow("--sex, a file there keeps its mode") << sex << 0644 << 0644;
}

// Records that carry a person's sex, age, height or weight are health data:
// a new file of them is made for the user alone from its first moment. A
// file that was there is appended to, its mode the owner's business.
void TestMeasureSeries::newFileOfAPersonsRecordsIsTheUsersAlone()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, before);
    QFETCH(int, after);
    const QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("records.txt"));
    const QByteArray name = QFile::encodeName(file);
    if (before != 0) {
        writeFileBytes(file, "earlier\n");
        QCOMPARE(::chmod(name.constData(), mode_t(before)), 0);
    }
    if (arguments.contains(QStringLiteral("--person"))) {
        const QString path = dir.filePath(QStringLiteral("register.sqlite"));
        registry::Register people;
        registry::Person registered = erika();
        QVERIFY(!people.open(path) && !people.addPerson(registered));
        arguments << QStringLiteral("--register") << path;
    }
    box::SimulatedBox device(fastBox());
    const Run result =
        run(QStringList{QStringLiteral("--port"), port(device), QStringLiteral("--output"), file} +
                arguments,
            throughShell(QStringLiteral("umask 022;")));
    QVERIFY2(result.status == 0, result.err.constData());
    struct stat status = {};
    QCOMPARE(::stat(name.constData(), &status), 0);
    QCOMPARE(int(status.st_mode & 07777), after);
    const QByteArray records = fileBytes(file);
    QVERIFY2(records.startsWith(before != 0 ? "earlier\n" : "") && records.contains("R-Foot"),
             records.constData());
}

void TestMeasureSeries::failuresAreRecordsAndTheSeriesGoesOn_data()
{
    QTest::addColumn<box::Fault>("fault");
    QTest::addColumn<int>("hangUpAfter");
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("status");
    const QVariant null = QVariant::fromValue(nullptr);
    const QVariantList none{null, null, null, null, null};
    QTest::newRow("silent") << box::Fault::Silent << 0 << none
                            << QStringLiteral("no answer within 0.5 s") << 1;
    QTest::newRow("no marker") << box::Fault::NoMarker << 0 << none
                               << QStringLiteral("no complete frame within 0.5 s") << 1;
    QTest::newRow("resistance not a number")
        << box::Fault::BadValue << 0 << none
        << QStringLiteral("bad frame: a value is not a number (Type mismatch, 13)") << 1;
    QTest::newRow("line hung up mid-frame")
        << box::Fault::HangUp << 30 << none << QStringLiteral("line lost") << 1;
    // No failure: the phase angle of a resistance of 0 is undefined.
    QTest::newRow("zero resistance")
        << box::Fault::ZeroResistance << 0 << QVariantList{0.0, 61.2, null, 251.7, -1.2}
        << QString() << 0;
}

void TestMeasureSeries::failuresAreRecordsAndTheSeriesGoesOn()
{
    QFETCH(box::Fault, fault);
    QFETCH(int, hangUpAfter);
    QFETCH(QVariantList, values);
    QFETCH(QString, error);
    QFETCH(int, status);
    box::Behaviour behaviour = fastBox();
    behaviour.fault = fault;
    behaviour.hangUpAfter = hangUpAfter;
    box::SimulatedBox device(behaviour);
    const Run result =
        run({QStringLiteral("--port"), port(device), QStringLiteral("--count"), QStringLiteral("2"),
             QStringLiteral("--interval"), QStringLiteral("0"), QStringLiteral("--timeout"),
             QStringLiteral("0.5"), QStringLiteral("--format"), QStringLiteral("json")});
    QCOMPARE(result.status, status);
    const QStringList records = lines(result.out);
    // The series went on after the first: a hung-up line may not come back,
    // but its measurement is recorded all the same.
    QCOMPARE(records.size(), 2);
    const QJsonObject first = jsonLine(records.first());
    const char *keys[] = {"resistance", "reactance", "phase_angle", "r_hand", "r_foot"};
    for (int i = 0; i < 5; ++i)
        QCOMPARE(first.value(QLatin1String(keys[i])).toVariant(), values[i]);
    QCOMPARE(first.value(QStringLiteral("error")).toString(), error);
    QCOMPARE(first.contains(QStringLiteral("error")), !error.isEmpty());
    if (!error.isEmpty())
        QVERIFY2(result.err.contains(error.toUtf8()), result.err.constData());
}

// The box goes quiet for longer than the timeouts of several beats, then
// answers again: the beats missed meanwhile are not made up with a burst of
// measurements. The records' own times tell, as the program took them.
void TestMeasureSeries::missedBeatsAreSkipped()
{
    std::optional<box::Behaviour> pausing =
        box::withFault(fastBox(), QStringLiteral("pause=1,1500"));
    QVERIFY(pausing);
    box::SimulatedBox device(*pausing);
    const QByteArray good = ",523.4,61.2,6.7,251.7,-1.2,\r\n";
    const qint64 intervalMs = 300;
    const Run result =
        run({QStringLiteral("--port"), port(device), QStringLiteral("--count"), QStringLiteral("0"),
             QStringLiteral("--interval"), QString::number(intervalMs / 1000.0),
             QStringLiteral("--timeout"), QStringLiteral("0.6"), QStringLiteral("--format"),
             QStringLiteral("csv")},
            {}, [&](QProcess &process, const QByteArray &out) {
                // Well after the box is back, and a few good records later.
                if (out.count(good) >= 5)
                    sendSignal(process, SIGTERM);
            });
    QCOMPARE(result.status, 1);
    QList<QDateTime> goodTimes;
    for (const QString &record : lines(result.out).mid(1)) {
        if (record.endsWith(QString::fromLatin1(good.chopped(1))))
            goodTimes << QDateTime::fromString(record.section(u',', 0, 0), Qt::ISODateWithMs);
    }
    QVERIFY(goodTimes.size() >= 5);
    // A measurement delayed by the quiet it waits for may end close to the
    // next beat's; three within one interval would be beats made up.
    for (qsizetype i = 2; i < goodTimes.size(); ++i) {
        QVERIFY2(goodTimes[i - 2].msecsTo(goodTimes[i]) >= intervalMs * 9 / 10,
                 qPrintable(lines(result.out).join(u'\n')));
    }
}

void TestMeasureSeries::dataLostIsAFailedMeasurement()
{
    // A driver's lost characters cannot be staged from outside the process:
    // the series runs here, with the driver's counter played by the test.
    box::SimulatedBox device(fastBox());
    Options options;
    options.port = device.port();
    options.count = 2;
    options.intervalSeconds = 0;
    options.format = Options::Format::Json;
    const QTemporaryDir dir;
    RecordSink sink(options.format);
    QVERIFY(sink.open(dir.filePath(QStringLiteral("log.jsonl"))));
    Series series(options, sink);
    quint64 lost = 0;
    series.conversation().comm().setOverrunCounter(
        [&lost](PortHandle) { return std::optional<quint64>(lost); });
    const QSignalSpy finished(&series, &Series::finished);
    QVERIFY(series.begin());
    lost = 1; // the first reading after the open finds characters lost
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 5000);
    QCOMPARE(series.status(), 1);

    QFile log(dir.filePath(QStringLiteral("log.jsonl")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QStringList records = lines(log.readAll());
    QCOMPARE(records.size(), 2);
    QCOMPARE(jsonLine(records[0]).value(QStringLiteral("error")).toString(),
             QStringLiteral("data lost"));
    QVERIFY(jsonLine(records[0]).value(QStringLiteral("resistance")).isNull());
    QCOMPARE(jsonLine(records[1]).value(QStringLiteral("resistance")).toDouble(), 523.4);
}

// With the device gone, a series with no interval would otherwise try to open
// it as fast as the opens fail, and fill the log with failures.
void TestMeasureSeries::unreachableDeviceIsTriedLessOften()
{
    box::Behaviour hangsUp = fastBox();
    hangsUp.fault = box::Fault::HangUp;
    hangsUp.hangUpAfter = 69;
    // A number no built-in port answers to, once the box's link is gone.
    box::SimulatedBox device(hangsUp, 30000);
    QElapsedTimer sinceGone;
    bool stopped = false;
    const Run result = run({QStringLiteral("--port"), port(device), QStringLiteral("--count"),
                            QStringLiteral("0"), QStringLiteral("--interval"), QStringLiteral("0"),
                            QStringLiteral("--format"), QStringLiteral("csv")},
                           {}, [&](QProcess &process, const QByteArray &) {
                               if (device.isHungUp() && !sinceGone.isValid())
                                   sinceGone.start();
                               if (!stopped && sinceGone.isValid() && sinceGone.hasExpired(3000)) {
                                   sendSignal(process, SIGTERM);
                                   stopped = true;
                               }
                           });
    QCOMPARE(result.status, 1);
    const QStringList records = lines(result.out).mid(1);
    QVERIFY2(records.size() >= 3 && records.size() <= 8, qPrintable(records.join(u'\n')));
    QVERIFY(records.first().endsWith(QLatin1String(",523.4,61.2,6.7,251.7,-1.2,\r")));
    for (const QString &record : records.mid(1))
        QVERIFY2(record.contains(QLatin1String("cannot open port")) ||
                     record.endsWith(QLatin1String(",line lost\r")),
                 qPrintable(record));
}

void TestMeasureSeries::measurementsKeepToTheBeats_data()
{
    QTest::addColumn<qint64>("interval");
    QTest::addColumn<qint64>("lastStart");
    QTest::addColumn<qint64>("now");
    // Failed opens in a row.
    QTest::addColumn<int>("unreachable");
    QTest::addColumn<qint64>("next");
    QTest::newRow("after a measurement, the next beat")
        << 1000LL << 3000LL << 3070LL << 0 << 4000LL;
    QTest::newRow("a beat overrun is skipped") << 1000LL << 3000LL << 4500LL << 0 << 5000LL;
    QTest::newRow("no interval: at once") << 0LL << 3000LL << 3070LL << 0 << 3070LL;
    QTest::newRow("first failed open: the next beat") << 1000LL << 3000LL << 3001LL << 1 << 4000LL;
    QTest::newRow("fourth failed open: 2 s on") << 1000LL << 3000LL << 3001LL << 4 << 5000LL;
    QTest::newRow("long gone: 5 s on") << 1000LL << 3000LL << 3001LL << 20 << 8000LL;
    QTest::newRow("long gone, 2 s interval: the first beat after 5 s")
        << 2000LL << 4000LL << 4001LL << 20 << 10000LL;
    QTest::newRow("long gone, 5 s interval: every beat")
        << 5000LL << 5000LL << 5001LL << 20 << 10000LL;
    QTest::newRow("long gone, 60 s interval: every beat")
        << 60000LL << 120000LL << 120005LL << 20 << 180000LL;
    QTest::newRow("long gone, no interval: 5 s after the last try")
        << 0LL << 3000LL << 3001LL << 20 << 8000LL;
    QTest::newRow("an open that overran the pause: the next beat still ahead")
        << 1000LL << 3000LL << 4200LL << 1 << 5000LL;
}

// While a device stays away, its tries thin out to one in 5 s, but never
// cost a beat that a longer interval would have made anyway.
void TestMeasureSeries::measurementsKeepToTheBeats()
{
    QFETCH(qint64, interval);
    QFETCH(qint64, lastStart);
    QFETCH(qint64, now);
    QFETCH(int, unreachable);
    QFETCH(qint64, next);
    QCOMPARE(beats::nextStart(interval, lastStart, now, unreachable), next);
}

// Opened without a seek or a warning about one: a FIFO has no end to seek to.
void TestMeasureSeries::fifoWithAReaderGetsTheRecords()
{
    box::SimulatedBox device(fastBox());
    FifoReader fifo;
    QVERIFY(fifo.isOpen());
    const Run result =
        run({QStringLiteral("--port"), port(device), QStringLiteral("--count"), QStringLiteral("2"),
             QStringLiteral("--interval"), QStringLiteral("0"), QStringLiteral("--format"),
             QStringLiteral("csv"), QStringLiteral("--output"), fifo.path()});
    QCOMPARE(result.status, 0);
    QCOMPARE(result.err, QByteArray());
    const QList<QByteArray> rows = fifo.readAll().split('\n');
    QCOMPARE(rows.size(), 4); // the header, two records, nothing after the last line end
    QCOMPARE(rows[0] + '\n', recordformat::csvHeader());
    QVERIFY(rows[2].endsWith(",523.4,61.2,6.7,251.7,-1.2,\r"));
}

QTEST_GUILESS_MAIN(TestMeasureSeries)
#include "tst_measureseries.moc"
