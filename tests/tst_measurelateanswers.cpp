#include "measure/options.h"
#include "measure/series.h"
#include "record/recordsink.h"
#include "serial/commcontrol.h"
#include "support/measurefixture.h"

#include <QElapsedTimer>
#include <QSerialPort>
#include <QSignalSpy>

#include <cmath>
#include <memory>
#include <optional>

// Answers that come late and lines that are lost: no measurement takes
// another's answer, and a run that stops or reopens the port waits out the
// answer it cut off.
class TestMeasureLateAnswers : public MeasureTest
{
    Q_OBJECT

private slots:
    void lostLineResumesWhenTheDeviceReturns();
    void lateAnswerIsNeverTakenForTheNextMeasurement();
    void lastByteOfAnAnswerStaysWithIt();
    void noRunTakesAnEarlierRunsAnswer_data();
    void noRunTakesAnEarlierRunsAnswer();
    void stoppedRunLeavesItsAnswerToNoLaterRun_data();
    void stoppedRunLeavesItsAnswerToNoLaterRun();
    void secondStopEndsTheWaitForALateAnswer();
    void reopenAfterALostLineWaitsForTheAnswerItCutOff();
};

void TestMeasureLateAnswers::lostLineResumesWhenTheDeviceReturns()
{
    box::Behaviour hangsUp = fastBox();
    hangsUp.fault = box::Fault::HangUp;
    hangsUp.hangUpAfter = 30;
    auto device = std::make_unique<box::SimulatedBox>(hangsUp);
    const int number = device->port();
    bool replugged = false;
    const Run result =
        run({QStringLiteral("--port"), QString::number(number), QStringLiteral("--count"),
             QStringLiteral("3"), QStringLiteral("--interval"), QStringLiteral("0.3"),
             QStringLiteral("--format"), QStringLiteral("csv")},
            {}, [&](QProcess &, const QByteArray &) {
                // The adapter comes back under the same number once the line died.
                if (!replugged && device->isHungUp()) {
                    device = std::make_unique<box::SimulatedBox>(fastBox(), number);
                    replugged = true;
                }
            });
    QCOMPARE(result.status, 1);
    const QStringList records = lines(result.out);
    QCOMPARE(records.size(), 4);
    QVERIFY2(records[1].endsWith(QLatin1String(",,,,,,line lost\r")), qPrintable(records[1]));
    QVERIFY2(records[2].endsWith(QLatin1String(",523.4,61.2,6.7,251.7,-1.2,\r")),
             qPrintable(records[2]));
    QVERIFY2(records[3].endsWith(QLatin1String(",523.4,61.2,6.7,251.7,-1.2,\r")),
             qPrintable(records[3]));
}

// The first answer comes after its measurement gave up, while the next one
// waits; the box numbers its answers in R-Foot, so a record shows whose
// answer it holds.
void TestMeasureLateAnswers::lateAnswerIsNeverTakenForTheNextMeasurement()
{
    std::optional<box::Behaviour> late =
        box::withFault(fastBox(), QStringLiteral("late-first=700"));
    QVERIFY(late);
    late->numbered = true;
    box::SimulatedBox device(*late);
    const Run result =
        run({QStringLiteral("--port"), port(device), QStringLiteral("--count"), QStringLiteral("2"),
             QStringLiteral("--interval"), QStringLiteral("0"), QStringLiteral("--timeout"),
             QStringLiteral("0.5"), QStringLiteral("--format"), QStringLiteral("json")});
    QCOMPARE(result.status, 1);
    const QStringList records = lines(result.out);
    QCOMPARE(records.size(), 2);
    QCOMPARE(jsonLine(records[0]).value(QStringLiteral("error")).toString(),
             QStringLiteral("no answer within 0.5 s"));
    QCOMPARE(jsonLine(records[1]).value(QStringLiteral("r_foot")).toDouble(), 0.2);
    QVERIFY(!jsonLine(records[1]).contains(QStringLiteral("error")));
}

void TestMeasureLateAnswers::lastByteOfAnAnswerStaysWithIt()
{
    // An adapter passes a lone byte on when its latency timer runs out: 16 ms
    // on the common ones.
    std::optional<box::Behaviour> tail = box::withFault(fastBox(), QStringLiteral("tail-after=16"));
    QVERIFY(tail);
    box::SimulatedBox device(*tail);
    const Run result = run({QStringLiteral("--port"), port(device), QStringLiteral("--count"),
                            QStringLiteral("4"), QStringLiteral("--interval"), QStringLiteral("0"),
                            QStringLiteral("--format"), QStringLiteral("csv")});
    QVERIFY2(result.status == 0, result.err.constData());
    const QStringList records = lines(result.out).mid(1);
    QCOMPARE(records.size(), 4);
    for (const QString &record : records)
        QVERIFY2(record.endsWith(QLatin1String(",523.4,61.2,6.7,251.7,-1.2,\r")),
                 qPrintable(record));
}

// One-shot runs, each started at once after the one before, as a script's
// loop starts them. The box numbers its answers in R-Foot, in the order of
// the start commands it received, so each record tells whose answer it
// holds: one of its own run's commands', or it is a failure.
void TestMeasureLateAnswers::noRunTakesAnEarlierRunsAnswer_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("timeout");
    QTest::addColumn<int>("runs");
    QTest::addColumn<int>("failuresAllowed");
    QTest::newRow("a run that timed out, then the same command at once")
        << QStringLiteral("late-first=1500") << QStringLiteral("1") << 2 << 1;
    QTest::newRow("a loop, the first answer late")
        << QStringLiteral("late-first=700") << QStringLiteral("0.5") << 4 << 1;
    // A healthy box behind an adapter whose latency timer holds the line
    // end back, longer than the next run takes to open the port: no run may
    // fail.
    QTest::newRow("a loop, each answer's last byte late")
        << QStringLiteral("tail-after=300") << QStringLiteral("1") << 4 << 0;
}

void TestMeasureLateAnswers::noRunTakesAnEarlierRunsAnswer()
{
    QFETCH(QString, fault);
    QFETCH(QString, timeout);
    QFETCH(int, runs);
    QFETCH(int, failuresAllowed);
    std::optional<box::Behaviour> behaviour = box::withFault(fastBox(), fault);
    QVERIFY(behaviour);
    behaviour->numbered = true;
    box::SimulatedBox device(*behaviour);
    const qsizetype commandSize = QByteArray("B593817").size();
    int failures = 0;
    for (int i = 0; i < runs; ++i) {
        const qsizetype sentBefore = device.received().size() / commandSize;
        const Run result = run({QStringLiteral("--port"), port(device), QStringLiteral("--timeout"),
                                timeout, QStringLiteral("--format"), QStringLiteral("json")});
        const qsizetype sentAfter = device.received().size() / commandSize;
        const QStringList records = lines(result.out);
        QCOMPARE(records.size(), 1);
        const QJsonObject record = jsonLine(records.first());
        const QString what = QStringLiteral("run %1 sent commands %2 to %3: %4")
                                 .arg(i + 1)
                                 .arg(sentBefore + 1)
                                 .arg(sentAfter)
                                 .arg(records.first());
        if (record.contains(QStringLiteral("error"))) {
            QCOMPARE(result.status, 1);
            ++failures;
            QVERIFY2(failures <= failuresAllowed, qPrintable(what));
            continue;
        }
        QCOMPARE(result.status, 0);
        const qint64 answer =
            std::llround(record.value(QStringLiteral("r_foot")).toDouble() * 10.0);
        QVERIFY2(answer > sentBefore && answer <= sentAfter, qPrintable(what));
    }
}

void TestMeasureLateAnswers::stoppedRunLeavesItsAnswerToNoLaterRun_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("Ctrl-C") << SIGINT;
    QTest::newRow("kill") << SIGTERM;
}

// Stopped while its answer is on the way, a run keeps the port until the
// answer is over; the same command started at once gets its own answer.
void TestMeasureLateAnswers::stoppedRunLeavesItsAnswerToNoLaterRun()
{
    QFETCH(int, signalNumber);
    std::optional<box::Behaviour> late =
        box::withFault(fastBox(), QStringLiteral("late-first=1000"));
    QVERIFY(late);
    late->numbered = true;
    box::SimulatedBox device(*late);
    const QStringList arguments{QStringLiteral("--port"),    port(device),
                                QStringLiteral("--timeout"), QStringLiteral("2"),
                                QStringLiteral("--format"),  QStringLiteral("json")};
    bool sent = false;
    const Run stopped = run(arguments, {}, [&](QProcess &process, const QByteArray &) {
        if (!sent && !device.received().isEmpty()) {
            sendSignal(process, signalNumber);
            sent = true;
        }
    });
    QVERIFY(sent);
    QCOMPARE(stopped.status, 128 + signalNumber);
    QCOMPARE(stopped.out, QByteArray());

    const Run next = run(arguments);
    QVERIFY2(next.status == 0, next.err.constData());
    QCOMPARE(
        jsonLine(QString::fromUtf8(next.out.trimmed())).value(QStringLiteral("r_foot")).toDouble(),
        0.2);
}

// The wait for a late answer after a stop is the failing run's to pay, but
// a user who asks again does not wait for it.
void TestMeasureLateAnswers::secondStopEndsTheWaitForALateAnswer()
{
    box::Behaviour silent = fastBox();
    silent.fault = box::Fault::Silent;
    box::SimulatedBox device(silent);
    QElapsedTimer sinceFirst;
    int sent = 0;
    const Run result = run(
        {QStringLiteral("--port"), port(device), QStringLiteral("--timeout"), QStringLiteral("10")},
        {}, [&](QProcess &process, const QByteArray &) {
            if (sent == 0 && !device.received().isEmpty()) {
                sendSignal(process, SIGINT);
                sinceFirst.start();
                ++sent;
            } else if (sent == 1 && sinceFirst.elapsed() > 500) {
                sendSignal(process, SIGINT);
                ++sent;
            }
        });
    QCOMPARE(sent, 2);
    QVERIFY2(sinceFirst.elapsed() < 5000, qPrintable(QString::number(sinceFirst.elapsed())));
    QCOMPARE(result.status, 128 + SIGINT);
    QVERIFY2(result.err.contains("waiting until the line has been quiet for 10 s"),
             result.err.constData());
}

// The line is lost while the box works on a start command; the device is
// back at the next measurement, and the answer to that command comes after
// the reopen. The series runs here, so that the loss can be staged on its
// own port.
void TestMeasureLateAnswers::reopenAfterALostLineWaitsForTheAnswerItCutOff()
{
    std::optional<box::Behaviour> late =
        box::withFault(fastBox(), QStringLiteral("late-first=400"));
    QVERIFY(late);
    late->numbered = true;
    box::SimulatedBox device(*late);
    Options options;
    options.port = device.port();
    options.count = 2;
    options.intervalSeconds = 0;
    options.timeoutSeconds = 1;
    options.format = Options::Format::Json;
    const QTemporaryDir dir;
    RecordSink sink(options.format);
    QVERIFY(sink.open(dir.filePath(QStringLiteral("log.jsonl"))));
    Series series(options, sink);
    const QSignalSpy finished(&series, &Series::finished);
    QVERIFY(series.begin());
    QTRY_VERIFY_WITH_TIMEOUT(!device.received().isEmpty(), 5000);
    auto *serialPort = series.conversation().comm().findChild<QSerialPort *>();
    QVERIFY(serialPort);
    emit serialPort->errorOccurred(QSerialPort::ResourceError);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);

    QFile log(dir.filePath(QStringLiteral("log.jsonl")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QStringList records = lines(log.readAll());
    QCOMPARE(records.size(), 2);
    QCOMPARE(jsonLine(records[0]).value(QStringLiteral("error")).toString(),
             QStringLiteral("line lost"));
    QVERIFY2(!jsonLine(records[1]).contains(QStringLiteral("error")), qPrintable(records[1]));
    QCOMPARE(jsonLine(records[1]).value(QStringLiteral("r_foot")).toDouble(), 0.2);
}

QTEST_GUILESS_MAIN(TestMeasureLateAnswers)
#include "tst_measurelateanswers.moc"
