#include "support/measurefixture.h"

#include <csignal>

// A run stopped from outside: by a signal, a reader that goes away or holds
// it up, standard streams closed before it started; and the status a script
// sees then.
class TestMeasureSignals : public MeasureTest
{
    Q_OBJECT

private slots:
    void interruptEndsTheSeriesCleanly_data();
    void interruptEndsTheSeriesCleanly();
    void readerThatGoesAwayEndsTheSeries();
    void signalBeforeTheCountEndsWithItsStatus_data();
    void signalBeforeTheCountEndsWithItsStatus();
    void signalIgnoredAtStartStaysIgnored_data();
    void signalIgnoredAtStartStaysIgnored();
    void signalEndsAWriterThatIsHeldUp();
    void closedStandardStreamsTakeNothingOfOurs_data();
    void closedStandardStreamsTakeNothingOfOurs();
};

void TestMeasureSignals::interruptEndsTheSeriesCleanly_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("Ctrl-C") << SIGINT;
    QTest::newRow("kill") << SIGTERM;
}

void TestMeasureSignals::interruptEndsTheSeriesCleanly()
{
    QFETCH(int, signalNumber);
    box::SimulatedBox device(fastBox());
    bool sent = false;
    const Run result =
        run({QStringLiteral("--port"), port(device), QStringLiteral("--count"), QStringLiteral("0"),
             QStringLiteral("--interval"), QStringLiteral("0.05"), QStringLiteral("--format"),
             QStringLiteral("json")},
            {}, [&](QProcess &process, const QByteArray &out) {
                if (!sent && out.count('\n') >= 3) {
                    sendSignal(process, signalNumber);
                    sent = true;
                }
            });
    QVERIFY(sent);
    QCOMPARE(result.status, 0);
    QVERIFY(result.out.endsWith('\n'));
    const QStringList records = lines(result.out);
    QVERIFY(records.size() >= 3);
    for (const QString &line : records)
        QCOMPARE(jsonLine(line).value(QStringLiteral("resistance")).toDouble(), 523.4);
}

void TestMeasureSignals::readerThatGoesAwayEndsTheSeries()
{
    box::SimulatedBox device(fastBox());
    const Run result =
        run({QStringLiteral("--port"), port(device), QStringLiteral("--count"), QStringLiteral("0"),
             QStringLiteral("--interval"), QStringLiteral("0.05")},
            pipedIntoHead());
    QCOMPARE(lines(result.out).size(), 1);
    // An orderly end with a message, not death by a signal.
    QCOMPARE(result.status, 1);
    QVERIFY2(result.err.contains("cannot write the record"), result.err.constData());
}

void TestMeasureSignals::signalBeforeTheCountEndsWithItsStatus_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<int>("count");
    QTest::newRow("Ctrl-C during a single measurement") << SIGINT << 1;
    QTest::newRow("kill during a series of three") << SIGTERM << 3;
    QTest::newRow("hang-up during a single measurement") << SIGHUP << 1;
}

// A script must not take an interrupted run for a measurement taken.
void TestMeasureSignals::signalBeforeTheCountEndsWithItsStatus()
{
    QFETCH(int, signalNumber);
    QFETCH(int, count);
    box::Behaviour silent = fastBox();
    silent.fault = box::Fault::Silent;
    box::SimulatedBox device(silent);
    bool sent = false;
    // Stopped with its answer on the way, the run waits for a quiet line as
    // long as the timeout before it exits: a short one keeps the test short.
    const Run result =
        run({QStringLiteral("--port"), port(device), QStringLiteral("--count"),
             QString::number(count), QStringLiteral("--timeout"), QStringLiteral("2")},
            {}, [&](QProcess &process, const QByteArray &) {
                if (!sent && !device.received().isEmpty()) {
                    sendSignal(process, signalNumber);
                    sent = true;
                }
            });
    QVERIFY(sent);
    QCOMPARE(result.status, 128 + signalNumber);
    // The measurement in flight gives no record.
    QCOMPARE(result.out, QByteArray());
}

void TestMeasureSignals::signalIgnoredAtStartStaysIgnored_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<QString>("name");
    QTest::newRow("nohup") << SIGHUP << QStringLiteral("HUP");
    QTest::newRow("a background job of a script") << SIGINT << QStringLiteral("INT");
}

void TestMeasureSignals::signalIgnoredAtStartStaysIgnored()
{
    QFETCH(int, signalNumber);
    QFETCH(QString, name);
    box::SimulatedBox device(fastBox());
    bool ignoredSent = false;
    bool stopSent = false;
    const Run result =
        run({QStringLiteral("--port"), port(device), QStringLiteral("--count"), QStringLiteral("0"),
             QStringLiteral("--interval"), QStringLiteral("0.05"), QStringLiteral("--format"),
             QStringLiteral("json")},
            throughShell(QStringLiteral("trap '' %1;").arg(name)),
            [&](QProcess &process, const QByteArray &out) {
                if (!ignoredSent && out.count('\n') >= 2) {
                    sendSignal(process, signalNumber);
                    ignoredSent = true;
                }
                // Records after the ignored signal: it did not end the series.
                if (ignoredSent && !stopSent && out.count('\n') >= 5) {
                    sendSignal(process, SIGTERM);
                    stopSent = true;
                }
            });
    QVERIFY(stopSent);
    QCOMPARE(result.status, 0);
}

// A reader that opened the FIFO but never reads: the pipe fills up, and the
// program waits in its write, away from its event loop.
void TestMeasureSignals::signalEndsAWriterThatIsHeldUp()
{
    box::SimulatedBox device(fastBox());
    FifoReader fifo;
    QVERIFY(fifo.isOpen());
    fifo.holdOnePage();
    bool sent = false;
    const Run result =
        run({QStringLiteral("--port"), port(device), QStringLiteral("--count"), QStringLiteral("0"),
             QStringLiteral("--interval"), QStringLiteral("0"), QStringLiteral("--timeout"),
             QStringLiteral("0.5"), QStringLiteral("--format"), QStringLiteral("json"),
             QStringLiteral("--output"), fifo.path()},
            {}, [&](QProcess &process, const QByteArray &) {
                if (!sent && waitChannel(process).contains("pipe_write")) {
                    sendSignal(process, SIGTERM);
                    sent = true;
                }
            });
    QVERIFY2(sent, qPrintable(QStringLiteral("status %1 with %2 bytes unread: %3")
                                  .arg(result.status)
                                  .arg(fifo.unread())
                                  .arg(QString::fromUtf8(result.err))));
    // Ended, by the rule of a series that runs until stopped: the record it
    // could not write is a failure.
    QCOMPARE(result.status, 1);
    const QByteArray written = fifo.readAll();
    QVERIFY2(written.endsWith('\n'), written.right(80).constData());
    for (const QString &line : lines(written))
        QCOMPARE(jsonLine(line).value(QStringLiteral("resistance")).toDouble(), 523.4);
}

void TestMeasureSignals::closedStandardStreamsTakeNothingOfOurs_data()
{
    QTest::addColumn<QString>("closing");
    QTest::addColumn<bool>("toFile");
    QTest::addColumn<int>("status");
    // Records to a closed standard output: lost, but nowhere else.
    QTest::newRow("standard output") << QStringLiteral(">&-") << false << 0;
    // The log is the first file opened: it would get the number of standard
    // error, and the messages of a silent box with it.
    QTest::newRow("standard output and error, records to a file")
        << QStringLiteral(">&- 2>&-") << true << 1;
}

// A number left free at start goes to the next file opened: the log, the
// port, its lock file. None may get what was meant for the closed stream.
void TestMeasureSignals::closedStandardStreamsTakeNothingOfOurs()
{
    QFETCH(QString, closing);
    QFETCH(bool, toFile);
    QFETCH(int, status);
    box::Behaviour behaviour = fastBox();
    if (toFile)
        behaviour.fault = box::Fault::Silent;
    box::SimulatedBox device(behaviour);
    const QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("log.json"));
    QStringList arguments{QStringLiteral("--port"),     port(device),
                          QStringLiteral("--count"),    QStringLiteral("2"),
                          QStringLiteral("--interval"), QStringLiteral("0"),
                          QStringLiteral("--timeout"),  QStringLiteral("0.3"),
                          QStringLiteral("--format"),   QStringLiteral("json")};
    if (toFile)
        arguments << QStringLiteral("--output") << log;
    const Run result = run(arguments, throughShell(closing));
    QCOMPARE(result.status, status);
    QCOMPARE(device.received(), QByteArray("B593817").repeated(2));
    if (!toFile)
        return;
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList records = lines(file.readAll());
    QCOMPARE(records.size(), 2);
    for (const QString &line : records)
        QVERIFY2(!jsonLine(line).isEmpty(), qPrintable(line));
}

QTEST_GUILESS_MAIN(TestMeasureSignals)
#include "tst_measuresignals.moc"
