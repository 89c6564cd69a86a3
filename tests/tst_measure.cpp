/*
 * Runs velumet-measure as a child process against simulated boxes on pseudo-terminals, and checks
 * its records in the text, CSV and JSON formats, its exit statuses and its messages. It also
 * covers lost lines, late answers, signals, closed streams, FIFOs and wrong usage. run() starts
 * the program, which a Prepare may first reshape with an environment, an output file, or a
 * wrapping bash or setpriv command. While the program runs, run() keeps this process's event loop
 * turning so the boxes answer, and a whileRunning callback sees the output so far to send signals
 * or replace a box. Where a condition cannot be staged from outside, the test runs Series,
 * parseOptions or beats::nextStart in this process.
 */
#include "analysis/subject.h"
#include "behaviour.h"
#include "decoder/mdlDecodeEncode.h"
#include "measure/beats.h"
#include "measure/options.h"
#include "measure/series.h"
#include "record/recordsink.h"
#include "serial/commcontrol.h"
#include "serial/portdirectory.h"
#include "simulatedbox.h"
#include "temporaryconfighome.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The program's path comes from the build as the VELUMET_MEASURE macro.
const QString measureProgram = QStringLiteral(VELUMET_MEASURE);

// What one run left behind. A status of -1 means the program did not start, was killed at the
// deadline, or died by a signal; out and err are its captured streams.
struct Run
{
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// Sets up the process before it starts: its environment, where its output goes.
using Prepare = std::function<void(QProcess &)>;

// Copies this process's environment and sets LC_ALL, which overrides every other locale variable,
// so the program formats and parses numbers the way that locale does.
Prepare inLocale(const QString &locale)
{
    return [locale](QProcess &process) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LC_ALL"), locale);
        process.setProcessEnvironment(env);
    };
}

// As a shell does for "velumet-measure >> file".
Prepare standardOutputAppendedTo(const QString &file)
{
    // Append mode keeps what earlier runs wrote, as ">>" does.
    return [file](QProcess &process) { process.setStandardOutputFile(file, QIODevice::Append); };
}

// As a shell runs "velumet-measure ... | head -n 1": the reader goes away
// after the first line. The status is velumet-measure's.
Prepare pipedIntoHead()
{
    return [](QProcess &process) {
        // Becomes bash -c SCRIPT PROGRAM ARGS...: inside the script "$0" is the program and "$@"
        // its arguments. PIPESTATUS[0] passes on the program's status rather than head's.
        process.setArguments(QStringList{QStringLiteral("-c"),
                                         QStringLiteral("\"$0\" \"$@\" | head -n 1; "
                                                        "exit ${PIPESTATUS[0]}"),
                                         process.program()} +
                             process.arguments());
        process.setProgram(QStringLiteral("bash"));
    };
}

// velumet-measure as a script runs it, while this process's event loop keeps
// the simulated boxes answering. `whileRunning` is called once the program has
// started and then on every turn of the loop, with the output so far.
Run run(const QStringList &arguments, const Prepare &prepare = {},
        const std::function<void(QProcess &, const QByteArray &)> &whileRunning = {})
{
    QProcess process;
    process.setProgram(measureProgram);
    process.setArguments(arguments);
    if (prepare)
        prepare(process);
    process.start();
    Run result;
    // If the program cannot start within 5 s, the Run keeps status -1 and empty streams.
    if (!process.waitForStarted(5000))
        return result;
    // A 20 s ceiling on the whole run, so a program that never ends fails the test instead of
    // hanging it.
    const QDeadlineTimer deadline(20000);
    while (process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        // The simulated boxes live in this process and answer only while its event loop runs. The
        // loop waits up to 20 ms per turn, then drains standard output so whileRunning sees it
        // grow.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        result.out += process.readAllStandardOutput();
        if (whileRunning)
            whileRunning(process, result.out);
    }
    // Still running at the deadline: killed and reported with status -1, the output read so far
    // and no standard error.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    // Takes what was written between the last loop turn and the exit.
    result.out += process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    // A death by signal is reported as -1, so a test that expects 128 plus a signal number
    // requires the program to exit normally with that code.
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

// As a shell runs "velumet-measure ... SHELL-TEXT": the text is put after the
// command (a redirection), or before it as "PREFIX;" when it ends in ';'.
Prepare throughShell(const QString &text)
{
    return [text](QProcess &process) {
        // "trap '' HUP;" ends in ';' and gives "trap '' HUP; exec ...", so the trap runs first.
        // ">&-" gives "exec ... >&-", which closes standard output for the program. exec replaces
        // the shell with the program, keeping the process id that sendSignal targets and the
        // signal dispositions the shell set.
        const QString command = text.endsWith(u';') ? text + QStringLiteral(" exec \"$0\" \"$@\"")
                                                    : QStringLiteral("exec \"$0\" \"$@\" ") + text;
        process.setArguments(QStringList{QStringLiteral("-c"), command, process.program()} +
                             process.arguments());
        process.setProgram(QStringLiteral("bash"));
    };
}

// velumet-measure as the unprivileged user nobody, whatever this test runs as.
Prepare asNobody()
{
    return [](QProcess &process) {
        // setpriv switches to user and group 65534 and drops supplementary groups before starting
        // the program. Permission checks then see none of this test's rights, and switching needs
        // root.
        process.setArguments(QStringList{QStringLiteral("--reuid=65534"),
                                         QStringLiteral("--regid=65534"),
                                         QStringLiteral("--clear-groups"), process.program()} +
                             process.arguments());
        process.setProgram(QStringLiteral("setpriv"));
    };
}

// Never to process 0: that would be this test's own process group.
void sendSignal(const QProcess &process, int signalNumber)
{
    // processId() is 0 once the process has ended, so a signal meant for a finished run is
    // dropped.
    if (process.processId() > 0)
        ::kill(pid_t(process.processId()), signalNumber);
}

// What the kernel says the process is waiting in.
QByteArray waitChannel(const QProcess &process)
{
    // /proc/PID/wchan names the kernel function the task sleeps in, such as pipe_write. The result
    // is empty when the file cannot be opened.
    QFile wchan(QStringLiteral("/proc/%1/wchan").arg(process.processId()));
    return wchan.open(QIODevice::ReadOnly) ? wchan.readAll() : QByteArray();
}

// A FIFO in a directory of its own, and a reader that opened it but takes
// what waits in it only when asked.
class FifoReader
{
public:
    // m_dir is declared before m_path, so the directory exists when its path is taken here.
    // O_NONBLOCK lets the open return without a writer, and this open reader lets the program's
    // open for writing go through. If mkfifo fails, m_reader stays -1 and isOpen() reports false.
    FifoReader() : m_path(m_dir.filePath(QStringLiteral("fifo")))
    {
        const QByteArray name = QFile::encodeName(m_path);
        if (::mkfifo(name.constData(), 0600) == 0)
            m_reader = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
    ~FifoReader() { ::close(m_reader); }
    FifoReader(const FifoReader &) = delete;
    FifoReader &operator=(const FifoReader &) = delete;

    bool isOpen() const { return m_reader >= 0; }
    const QString &path() const { return m_path; }
    // A pipe of one page is full after a few records.
    void holdOnePage() { ::fcntl(m_reader, F_SETPIPE_SZ, 4096); }
    // FIONREAD gives the bytes waiting in the pipe; count stays 0 if the call fails.
    int unread() const
    {
        int count = 0;
        ::ioctl(m_reader, FIONREAD, &count);
        return count;
    }
    // The descriptor is non-blocking. The loop ends when read returns -1 once the pipe is empty,
    // or 0 when no writer holds it open.
    QByteArray readAll()
    {
        QByteArray all;
        char bytes[4096];
        ssize_t count = 0;
        while ((count = ::read(m_reader, bytes, sizeof bytes)) > 0)
            all.append(bytes, count);
        return all;
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
    int m_reader = -1;
};

// The values come back in records as tenths: 523.4, 61.2, 251.7 and -1.2. The phase angle 6.7 the
// records show matches atan(61.2 / 523.4) in degrees.
box::Behaviour fastBox(const box::Values &values = {5234, 612, 2517, -12})
{
    box::Behaviour behaviour;
    behaviour.fast = true;
    behaviour.values = values;
    return behaviour;
}

// Splits on '\n' and drops the one empty piece after a final line end, so "a\nb\n" gives two
// lines. CSV lines keep their '\r'.
QStringList lines(const QByteArray &out)
{
    QStringList result = QString::fromUtf8(out).split(u'\n');
    if (!result.isEmpty() && result.last().isEmpty())
        result.removeLast();
    return result;
}

// A line that does not parse, or is not an object, gives an empty object, so a lookup in it
// returns an undefined value and the comparison that follows fails.
QJsonObject jsonLine(const QString &line)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &error);
    return error.error == QJsonParseError::NoError ? document.object() : QJsonObject();
}

QString port(const box::SimulatedBox &device)
{
    return QString::number(device.port());
}

// Milliseconds and a numeric offset are required, so a time with 'Z' or without milliseconds does
// not match.
const QRegularExpression isoTime(
    QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}[+-]\\d\\d:\\d\\d$"));

} // namespace

// Needed so that analysis::Subject can be a column in subjectValuesInEitherNotation_data.
Q_DECLARE_METATYPE(analysis::Subject)

// velumet-measure against the simulated box over real pseudo-terminals.
class TestMeasure : public QObject
{
    Q_OBJECT

private slots:
    // Runs after each test function and each data row, so links and directories one test leaves in
    // the port directory never reach the next.
    void cleanup() { QDir(portdirectory::directory()).removeRecursively(); }

    void formats_data();
    void formats();
    void series();
    void appendsToAFile_data();
    void appendsToAFile();
    void failuresAreRecordsAndTheSeriesGoesOn_data();
    void failuresAreRecordsAndTheSeriesGoesOn();
    void lostLineResumesWhenTheDeviceReturns();
    void lateAnswerIsNeverTakenForTheNextMeasurement();
    void lastByteOfAnAnswerStaysWithIt();
    void noRunTakesAnEarlierRunsAnswer_data();
    void noRunTakesAnEarlierRunsAnswer();
    void stoppedRunLeavesItsAnswerToNoLaterRun_data();
    void stoppedRunLeavesItsAnswerToNoLaterRun();
    void secondStopEndsTheWaitForALateAnswer();
    void reopenAfterALostLineWaitsForTheAnswerItCutOff();
    void missedBeatsAreSkipped();
    void dataLostIsAFailedMeasurement();
    void portThatCannotBeOpened_data();
    void portThatCannotBeOpened();
    void permissionProblemsAsAnUnprivilegedUser_data();
    void permissionProblemsAsAnUnprivilegedUser();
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
    void unreachableDeviceIsTriedLessOften();
    void measurementsKeepToTheBeats_data();
    void measurementsKeepToTheBeats();
    void fractionsOfSecondsInEitherNotation_data();
    void fractionsOfSecondsInEitherNotation();
    void wrongUsage_data();
    void wrongUsage();
    void outputThatCannotBeOpened_data();
    void outputThatCannotBeOpened();
    void fifoWithAReaderGetsTheRecords();
    void helpDocumentsOptionsFormatsAndStatuses();
    void listPorts();
    void analysisInEveryRecord_data();
    void analysisInEveryRecord();
    void journalsWithAndWithoutAnalysisNeverMix_data();
    void journalsWithAndWithoutAnalysisNeverMix();
    void subjectValuesInEitherNotation_data();
    void subjectValuesInEitherNotation();
    void referenceFileThatCannotBeUsed_data();
    void referenceFileThatCannotBeUsed();
    void listReferences();

private:
    TemporaryConfigHome m_configHome;
    // Holds files that a _data function writes, such as lab.json, which must still exist when the
    // test itself runs.
    QTemporaryDir m_files;
};

// expected is a regular expression for the whole output. The German locale turns the text format's
// decimals into commas, while CSV and JSON keep points.
void TestMeasure::formats_data()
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
    // A header and one row, each ending in \r\n. The pattern's last \r is followed by the \n that
    // formats() appends.
    QTest::newRow("csv, german")
        << QStringList{QStringLiteral("--format"), QStringLiteral("csv")} << german
        << QStringLiteral("time,port,resistance,reactance,phase_angle,r_hand,r_foot,error\r\n") +
               time +
               QStringLiteral("\\.\\d{3}[+-]\\d\\d:\\d\\d,\\d+,523\\.4,61\\.2,6\\.7,251\\.7,"
                              "-1\\.2,\r");
    QTest::newRow("json, german") << QStringList{QStringLiteral("--format"), QStringLiteral("json")}
                                  << german << QStringLiteral("\\{.*\"resistance\":523\\.4.*\\}");
}

void TestMeasure::formats()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, locale);
    QFETCH(QString, expected);
    box::SimulatedBox device(fastBox());
    const Run result =
        run(QStringList{QStringLiteral("--port"), port(device)} + arguments, inLocale(locale));
    QVERIFY2(result.status == 0, result.err.constData());
    QCOMPARE(result.err, QByteArray());
    // \A and \z anchor the whole output: exactly the one line and its line end, nothing before or
    // after.
    const QRegularExpression pattern(QStringLiteral("\\A") + expected + QStringLiteral("\n\\z"),
                                     QRegularExpression::DotMatchesEverythingOption);
    QVERIFY2(pattern.match(QString::fromUtf8(result.out)).hasMatch(), result.out.constData());
    // One measurement sends the box exactly one start command.
    QCOMPARE(device.received(), QByteArray("B593817"));
}

// Three JSON records 0.2 s apart. Each must carry the box's port and values and a time later than
// the one before. For equal-width ISO times with the same offset, comparing strings gives the time
// order.
void TestMeasure::series()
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
    // One start command per record and none more.
    QCOMPARE(device.received(), QByteArray("B593817").repeated(3));
}

void TestMeasure::appendsToAFile_data()
{
    QTest::addColumn<bool>("throughStandardOutput");
    QTest::newRow("--output") << false;
    QTest::newRow("standard output appended by the shell") << true;
}

// Both runs write into one file, so the header must appear once. A run that finds the file already
// begun writes only its record. Standard output stays empty: with --output the records go only to
// the file, and with the shell's append the file is the standard output.
void TestMeasure::appendsToAFile()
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

// values lists the first record's resistance, reactance, phase angle, R-Hand and R-Foot; a null
// QVariant means the JSON field is null. status is 1 for the rows whose measurements fail and 0
// for the one that does not.
void TestMeasure::failuresAreRecordsAndTheSeriesGoesOn_data()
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

void TestMeasure::failuresAreRecordsAndTheSeriesGoesOn()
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
    // A 0.5 s timeout and no interval keep the two failing measurements short.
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
    // The error key must be left out of a good record, not written empty.
    QCOMPARE(first.contains(QStringLiteral("error")), !error.isEmpty());
    if (!error.isEmpty())
        QVERIFY2(result.err.contains(error.toUtf8()), result.err.constData());
}

// The box hangs up during the second measurement and is replaced under the same port number. The
// program must reopen it and go on: a good record, "line lost", then two good ones.
void TestMeasure::lostLineResumesWhenTheDeviceReturns()
{
    box::Behaviour hangsUp = fastBox();
    hangsUp.fault = box::Fault::HangUp;
    hangsUp.hangUpAfter = 30;
    auto device = std::make_unique<box::SimulatedBox>(hangsUp);
    const int number = device->port();
    // The callback runs on every loop turn, so replugged keeps the box from being replaced more
    // than once.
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
    // One failed measurement gives status 1 even though the series finished.
    QCOMPARE(result.status, 1);
    const QStringList records = lines(result.out);
    // The CSV header and three records.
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
void TestMeasure::lateAnswerIsNeverTakenForTheNextMeasurement()
{
    // An empty optional fails the test at the QVERIFY that follows, before it is dereferenced.
    std::optional<box::Behaviour> late =
        box::withFault(fastBox(), QStringLiteral("late-first=700"));
    QVERIFY(late);
    late->numbered = true;
    box::SimulatedBox device(*late);
    const Run result =
        run({QStringLiteral("--port"), port(device), QStringLiteral("--count"), QStringLiteral("2"),
             QStringLiteral("--interval"), QStringLiteral("0"), QStringLiteral("--timeout"),
             QStringLiteral("0.5"), QStringLiteral("--format"), QStringLiteral("json")});
    // The first, timed-out measurement makes the status 1.
    QCOMPARE(result.status, 1);
    const QStringList records = lines(result.out);
    QCOMPARE(records.size(), 2);
    QCOMPARE(jsonLine(records[0]).value(QStringLiteral("error")).toString(),
             QStringLiteral("no answer within 0.5 s"));
    // In tenths, 0.2 is answer number 2: the second record holds the answer to its own command,
    // not the late first one.
    QCOMPARE(jsonLine(records[1]).value(QStringLiteral("r_foot")).toDouble(), 0.2);
    QVERIFY(!jsonLine(records[1]).contains(QStringLiteral("error")));
}

void TestMeasure::lastByteOfAnAnswerStaysWithIt()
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
    // mid(1) drops the CSV header. All four records must be whole, which shows the delayed last
    // byte was joined to its own answer and not read as the start of the next.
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
void TestMeasure::noRunTakesAnEarlierRunsAnswer_data()
{
    // failuresAllowed caps how many of the runs may end in a failure record.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("timeout");
    QTest::addColumn<int>("runs");
    QTest::addColumn<int>("failuresAllowed");
    // A 1 s timeout against the first answer's late-first=1500: the first run may fail, and the
    // second must not take that answer.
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

void TestMeasure::noRunTakesAnEarlierRunsAnswer()
{
    QFETCH(QString, fault);
    QFETCH(QString, timeout);
    QFETCH(int, runs);
    QFETCH(int, failuresAllowed);
    std::optional<box::Behaviour> behaviour = box::withFault(fastBox(), fault);
    QVERIFY(behaviour);
    behaviour->numbered = true;
    box::SimulatedBox device(*behaviour);
    // Received bytes divided by one command's length count the commands, so sentBefore and
    // sentAfter bracket the numbers this run's own commands got.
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
        // Describes the run for a failure message: its number, its commands' range and its record.
        const QString what = QStringLiteral("run %1 sent commands %2 to %3: %4")
                                 .arg(i + 1)
                                 .arg(sentBefore + 1)
                                 .arg(sentAfter)
                                 .arg(records.first());
        // A failure record must come with status 1 and counts against the allowed failures; no
        // answer number is checked for it.
        if (record.contains(QStringLiteral("error"))) {
            QCOMPARE(result.status, 1);
            ++failures;
            QVERIFY2(failures <= failuresAllowed, qPrintable(what));
            continue;
        }
        QCOMPARE(result.status, 0);
        // R-Foot holds the answer's number in tenths, so 0.3 gives 3. The answer is this run's
        // only if its number lies above sentBefore and at most sentAfter. With 2 commands before
        // the run and 3 after, only answer 3 passes.
        const qint64 answer =
            std::llround(record.value(QStringLiteral("r_foot")).toDouble() * 10.0);
        QVERIFY2(answer > sentBefore && answer <= sentAfter, qPrintable(what));
    }
}

void TestMeasure::stoppedRunLeavesItsAnswerToNoLaterRun_data()
{
    // The two signals a user or a script sends to stop a run.
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("Ctrl-C") << SIGINT;
    QTest::newRow("kill") << SIGTERM;
}

// Stopped while its answer is on the way, a run keeps the port until the
// answer is over; the same command started at once gets its own answer.
void TestMeasure::stoppedRunLeavesItsAnswerToNoLaterRun()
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
    // The signal goes as soon as the box has received the command, while the late answer is still
    // on its way.
    const Run stopped = run(arguments, {}, [&](QProcess &process, const QByteArray &) {
        if (!sent && !device.received().isEmpty()) {
            sendSignal(process, signalNumber);
            sent = true;
        }
    });
    QVERIFY(sent);
    // 128 plus the signal number, the shell's way of showing a death by signal, but given here by
    // a normal exit, since run() reports signal deaths as -1.
    QCOMPARE(stopped.status, 128 + signalNumber);
    // Stopped before its answer, the run writes no record.
    QCOMPARE(stopped.out, QByteArray());

    // Started at once after the stopped run exits, with the same arguments.
    const Run next = run(arguments);
    QVERIFY2(next.status == 0, next.err.constData());
    // 0.2 is answer 2 in tenths: the new run's own answer, not the stopped run's late first one.
    QCOMPARE(
        jsonLine(QString::fromUtf8(next.out.trimmed())).value(QStringLiteral("r_foot")).toDouble(),
        0.2);
}

// The wait for a late answer after a stop is the failing run's to pay, but
// a user who asks again does not wait for it.
void TestMeasure::secondStopEndsTheWaitForALateAnswer()
{
    // The box never answers. After the first SIGINT the program waits for the line to stay quiet
    // as long as the 10 s timeout. A second SIGINT 500 ms later must end that wait well within 5
    // s.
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
    // The message of the first stop names the quiet it waits for, which shows the second signal
    // came during that wait.
    QVERIFY2(result.err.contains("waiting until the line has been quiet for 10 s"),
             result.err.constData());
}

// The line is lost while the box works on a start command; the device is
// back at the next measurement, and the answer to that command comes after
// the reopen. The series runs here, so that the loss can be staged on its
// own port.
void TestMeasure::reopenAfterALostLineWaitsForTheAnswerItCutOff()
{
    // Here the series runs in this process, writing JSON lines to a temporary file through a
    // RecordSink, with a 1 s timeout.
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
    // begin() starts the series; a false return fails here.
    QVERIFY(series.begin());
    QTRY_VERIFY_WITH_TIMEOUT(!device.received().isEmpty(), 5000);
    // The series' own QSerialPort is found as a child of its comm control. Emitting errorOccurred
    // with ResourceError on it makes the series see the line as lost while the late first answer
    // is still pending.
    auto *serialPort = series.conversation().comm().findChild<QSerialPort *>();
    QVERIFY(serialPort);
    emit serialPort->errorOccurred(QSerialPort::ResourceError);
    // Up to 10 s: the second measurement waits for the cut-off answer to pass before its own
    // command.
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);

    QFile log(dir.filePath(QStringLiteral("log.jsonl")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QStringList records = lines(log.readAll());
    QCOMPARE(records.size(), 2);
    // The first record is "line lost". The second must hold answer 2, r_foot 0.2, not the late
    // first answer that arrived after the reopen.
    QCOMPARE(jsonLine(records[0]).value(QStringLiteral("error")).toString(),
             QStringLiteral("line lost"));
    QVERIFY2(!jsonLine(records[1]).contains(QStringLiteral("error")), qPrintable(records[1]));
    QCOMPARE(jsonLine(records[1]).value(QStringLiteral("r_foot")).toDouble(), 0.2);
}

// The box goes quiet for longer than the timeouts of several beats, then
// answers again: the beats missed meanwhile are not made up with a burst of
// measurements. The records' own times tell, as the program took them.
void TestMeasure::missedBeatsAreSkipped()
{
    std::optional<box::Behaviour> pausing =
        box::withFault(fastBox(), QStringLiteral("pause=1,1500"));
    QVERIFY(pausing);
    box::SimulatedBox device(*pausing);
    // The tail of a good CSV record with its line end; chopped(1) drops the '\n' to compare with
    // lines already split.
    const QByteArray good = ",523.4,61.2,6.7,251.7,-1.2,\r\n";
    // 300 ms is passed as "0.3" seconds; a count of 0 runs until stopped.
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
    // The measurements that failed during the quiet make the status 1.
    QCOMPARE(result.status, 1);
    QList<QDateTime> goodTimes;
    // mid(1) skips the header. The first field is the record's time, parsed with its milliseconds.
    for (const QString &record : lines(result.out).mid(1)) {
        if (record.endsWith(QString::fromLatin1(good.chopped(1))))
            goodTimes << QDateTime::fromString(record.section(u',', 0, 0), Qt::ISODateWithMs);
    }
    QVERIFY(goodTimes.size() >= 5);
    // A measurement delayed by the quiet it waits for may end close to the
    // next beat's; three within one interval would be beats made up.
    for (qsizetype i = 2; i < goodTimes.size(); ++i) {
        // For every three good records in a row, the first and third must be at least 270 ms apart
        // (9/10 of 300). Two may come close together, but three within one interval would be beats
        // made up.
        QVERIFY2(goodTimes[i - 2].msecsTo(goodTimes[i]) >= intervalMs * 9 / 10,
                 qPrintable(lines(result.out).join(u'\n')));
    }
}

void TestMeasure::dataLostIsAFailedMeasurement()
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
    // The lambda replaces the driver's lost-character count for the port and reads lost by
    // reference, so the change made after begin() is seen at the next reading.
    series.conversation().comm().setOverrunCounter(
        [&lost](PortHandle) { return std::optional<quint64>(lost); });
    const QSignalSpy finished(&series, &Series::finished);
    QVERIFY(series.begin());
    lost = 1; // the first reading after the open finds characters lost
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 5000);
    // One failed measurement gives status 1.
    QCOMPARE(series.status(), 1);

    QFile log(dir.filePath(QStringLiteral("log.jsonl")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QStringList records = lines(log.readAll());
    QCOMPARE(records.size(), 2);
    QCOMPARE(jsonLine(records[0]).value(QStringLiteral("error")).toString(),
             QStringLiteral("data lost"));
    QVERIFY(jsonLine(records[0]).value(QStringLiteral("resistance")).isNull());
    // The second record is good although the counter still reads 1, so only a rise in the count
    // marks a measurement as lost.
    QCOMPARE(jsonLine(records[1]).value(QStringLiteral("resistance")).toDouble(), 523.4);
}

void TestMeasure::portThatCannotBeOpened_data()
{
    QTest::addColumn<QString>("entry"); // what the test puts in the ports directory
    // In says, %1 is replaced by the port's link path for the number used.
    QTest::addColumn<QString>("says");
    // Port 30000: high enough that no /dev/ttyS device of this machine answers to it.
    QTest::newRow("no such device") << QString() << QStringLiteral("/dev/ttyS29999): No such file");
    QTest::newRow("an entry that is no link")
        << QStringLiteral("directory") << QStringLiteral("not a link to a device: %1");
    QTest::newRow("a port directory that loops")
        << QStringLiteral("loop") << QStringLiteral("cannot look up %1: Too many levels");
    QTest::newRow("a port another program holds")
        << QStringLiteral("held") << QStringLiteral("in use by another program");
}

void TestMeasure::portThatCannotBeOpened()
{
    QFETCH(QString, entry);
    QFETCH(QString, says);
    // 30000 unless the held row takes the box's own port.
    int number = 30000;
    std::unique_ptr<box::SimulatedBox> device;
    CommControl holder;
    // A directory where the port's link should be.
    if (entry == QLatin1String("directory")) {
        QVERIFY(QDir().mkpath(portdirectory::linkPath(number)));
    } else if (entry == QLatin1String("loop")) {
        QVERIFY(QDir().mkpath(QFileInfo(portdirectory::directory()).path()));
        // The port directory's path becomes a symbolic link with the target "ports"; the expected
        // message says the lookup through it loops.
        QVERIFY(QFile::link(QStringLiteral("ports"), portdirectory::directory()));
    } else if (entry == QLatin1String("held")) {
        device = std::make_unique<box::SimulatedBox>(fastBox());
        number = device->port();
        // holder, in this process, opens the box's port first, so the program finds it held.
        holder.setCommPort(qint16(number));
        holder.setPortOpen(true);
    }
    const Run result = run({QStringLiteral("--port"), QString::number(number),
                            QStringLiteral("--format"), QStringLiteral("csv")});
    // Takes away the link of the loop row; in the other rows the port directory, if any, is a real
    // directory, which QFile::remove leaves alone and cleanup removes.
    QFile::remove(portdirectory::directory());
    // Status 3 for a port that cannot be opened, with nothing on standard output.
    QCOMPARE(result.status, 3);
    QCOMPARE(result.out, QByteArray());
    QVERIFY2(
        result.err.contains(
            QString(says).replace(QStringLiteral("%1"), portdirectory::linkPath(number)).toUtf8()),
        result.err.constData());
}

// Rights are what root always has: the messages for everyone else are seen by
// running velumet-measure as nobody.
void TestMeasure::permissionProblemsAsAnUnprivilegedUser_data()
{
    QTest::addColumn<QString>("setUp");
    QTest::addColumn<QString>("says");
    // suggestsAGroup says whether the message must advise joining a group with usermod.
    QTest::addColumn<bool>("suggestsAGroup");
    // A pseudo-terminal is its owner's; its group may at most write to it.
    QTest::newRow("device only its owner may use")
        << QString() << QStringLiteral("belongs to the user 'root' and the group '") << false;
    QTest::newRow("device a group may use")
        << QStringLiteral("dialout") << QStringLiteral("sudo usermod -aG dialout \"$USER\"")
        << true;
    QTest::newRow("ports directory it may not search")
        << QStringLiteral("closed directory")
        << QStringLiteral("cannot look up %1: Permission denied") << false;
}

void TestMeasure::permissionProblemsAsAnUnprivilegedUser()
{
    QFETCH(QString, setUp);
    QFETCH(QString, says);
    QFETCH(bool, suggestsAGroup);
    // setpriv cannot change the user without root.
    if (::geteuid() != 0)
        QSKIP("switching to another user needs root");
    box::SimulatedBox device(fastBox());
    // nobody must reach the ports directory to be refused by what is in it.
    QString config = QFileInfo(portdirectory::directory()).path();
    // Adds search rights for others to the port directory's parent and grandparent, so nobody
    // reaches the directory and is refused by what is in it.
    for (int up = 0; up < 2; ++up, config = QFileInfo(config).path())
        QVERIFY(QFile::setPermissions(config, QFile::permissions(config) | QFile::ExeOther));
    const QByteArray devicePath = QFile::encodeName(device.devicePath());
    // Owner root, group 20, mode 0660: the group may use the device, and the message should name
    // that group.
    if (setUp == QLatin1String("dialout"))
        QVERIFY(::chown(devicePath.constData(), 0, 20) == 0 &&
                ::chmod(devicePath.constData(), 0660) == 0);
    if (setUp == QLatin1String("closed directory"))
        QVERIFY(QFile::setPermissions(portdirectory::directory(), QFileDevice::ReadOwner));
    const Run result = run({QStringLiteral("--port"), port(device)}, asNobody());
    // Gives the owner full rights back so cleanup can remove the directory.
    QFile::setPermissions(portdirectory::directory(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(result.status, 3);
    QVERIFY2(result.err.contains(
                 QString(says)
                     .replace(QStringLiteral("%1"), portdirectory::linkPath(device.port()))
                     .toUtf8()),
             result.err.constData());
    QCOMPARE(result.err.contains("usermod"), suggestsAGroup);
    // A message never both blames the device's owner and suggests joining a group.
    QVERIFY2(!result.err.contains("'root'") || !result.err.contains("usermod"),
             result.err.constData());
}

void TestMeasure::interruptEndsTheSeriesCleanly_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("Ctrl-C") << SIGINT;
    QTest::newRow("kill") << SIGTERM;
}

// A series without end, stopped after three records. Status 0 and output ending in a line end show
// the program finished its last record before it left. Each record must hold the box's resistance,
// which would fail for a cut-off line.
void TestMeasure::interruptEndsTheSeriesCleanly()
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

// head keeps one line and exits. The program's next write then fails, and it must report that and
// end with status 1.
void TestMeasure::readerThatGoesAwayEndsTheSeries()
{
    box::SimulatedBox device(fastBox());
    const Run result =
        run({QStringLiteral("--port"), port(device), QStringLiteral("--count"), QStringLiteral("0"),
             QStringLiteral("--interval"), QStringLiteral("0.05")},
            pipedIntoHead());
    // Only head's one line reaches run(), since head writes the captured output.
    QCOMPARE(lines(result.out).size(), 1);
    // An orderly end with a message, not death by a signal.
    QCOMPARE(result.status, 1);
    QVERIFY2(result.err.contains("cannot write the record"), result.err.constData());
}

void TestMeasure::signalBeforeTheCountEndsWithItsStatus_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<int>("count");
    QTest::newRow("Ctrl-C during a single measurement") << SIGINT << 1;
    QTest::newRow("kill during a series of three") << SIGTERM << 3;
    QTest::newRow("hang-up during a single measurement") << SIGHUP << 1;
}

// A script must not take an interrupted run for a measurement taken.
void TestMeasure::signalBeforeTheCountEndsWithItsStatus()
{
    // The box never answers, so no measurement finishes. The signal goes once the first command
    // arrives, for a single measurement and inside a series of three alike.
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
    // The signal's status, never 0 and never 1: the run neither succeeded nor just failed a
    // measurement.
    QCOMPARE(result.status, 128 + signalNumber);
    // The measurement in flight gives no record.
    QCOMPARE(result.out, QByteArray());
}

void TestMeasure::signalIgnoredAtStartStaysIgnored_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<QString>("name");
    QTest::newRow("nohup") << SIGHUP << QStringLiteral("HUP");
    QTest::newRow("a background job of a script") << SIGINT << QStringLiteral("INT");
}

// The shell's trap '' leaves the signal ignored before exec. The ignored signal is sent after two
// records, and the series must reach five records before SIGTERM ends it.
void TestMeasure::signalIgnoredAtStartStaysIgnored()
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
    // Status 0: SIGTERM ended a series without end, and the ignored signal left no mark.
    QCOMPARE(result.status, 0);
}

// A reader that opened the FIFO but never reads: the pipe fills up, and the
// program waits in its write, away from its event loop.
void TestMeasure::signalEndsAWriterThatIsHeldUp()
{
    box::SimulatedBox device(fastBox());
    FifoReader fifo;
    // Without an open reader, the program's open of the FIFO would not go through.
    QVERIFY(fifo.isOpen());
    fifo.holdOnePage();
    bool sent = false;
    const Run result =
        run({QStringLiteral("--port"), port(device), QStringLiteral("--count"), QStringLiteral("0"),
             QStringLiteral("--interval"), QStringLiteral("0"), QStringLiteral("--timeout"),
             QStringLiteral("0.5"), QStringLiteral("--format"), QStringLiteral("json"),
             QStringLiteral("--output"), fifo.path()},
            {}, [&](QProcess &process, const QByteArray &) {
                // pipe_write in the wait channel shows the program blocked in its write to the
                // full pipe, away from its event loop. Only then is SIGTERM sent.
                if (!sent && waitChannel(process).contains("pipe_write")) {
                    sendSignal(process, SIGTERM);
                    sent = true;
                }
            });
    // On failure, shows the status, the bytes left unread and the program's messages.
    QVERIFY2(sent, qPrintable(QStringLiteral("status %1 with %2 bytes unread: %3")
                                  .arg(result.status)
                                  .arg(fifo.unread())
                                  .arg(QString::fromUtf8(result.err))));
    // Ended, by the rule of a series that runs until stopped: the record it
    // could not write is a failure.
    QCOMPARE(result.status, 1);
    // Read only after the run ended, so this is all the program wrote.
    const QByteArray written = fifo.readAll();
    // A last record cut short would leave no final line end; the last 80 bytes are shown on
    // failure.
    QVERIFY2(written.endsWith('\n'), written.right(80).constData());
    for (const QString &line : lines(written))
        QCOMPARE(jsonLine(line).value(QStringLiteral("resistance")).toDouble(), 523.4);
}

void TestMeasure::closedStandardStreamsTakeNothingOfOurs_data()
{
    // closing is shell text put after the command; ">&-" closes standard output and "2>&-"
    // standard error. In the second row the box is silent, so messages are written and the failed
    // measurements give status 1.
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
void TestMeasure::closedStandardStreamsTakeNothingOfOurs()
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
    // Both measurements were made even with the program's standard streams closed.
    QCOMPARE(device.received(), QByteArray("B593817").repeated(2));
    if (!toFile)
        return;
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList records = lines(file.readAll());
    QCOMPARE(records.size(), 2);
    // Every line of the log must be a JSON object: none of the error messages got into it.
    for (const QString &line : records)
        QVERIFY2(!jsonLine(line).isEmpty(), qPrintable(line));
}

// With the device gone, a series with no interval would otherwise try to open
// it as fast as the opens fail, and fill the log with failures.
void TestMeasure::unreachableDeviceIsTriedLessOften()
{
    box::Behaviour hangsUp = fastBox();
    hangsUp.fault = box::Fault::HangUp;
    // In this test the box hangs up during a later measurement than in the lost-line tests, after
    // one good record.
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
    // mid(1) skips the header. Three to eight records over about 3 s after the loss show that the
    // tries thinned out rather than following each other at once.
    QVERIFY2(records.size() >= 3 && records.size() <= 8, qPrintable(records.join(u'\n')));
    QVERIFY(records.first().endsWith(QLatin1String(",523.4,61.2,6.7,251.7,-1.2,\r")));
    for (const QString &record : records.mid(1))
        QVERIFY2(record.contains(QLatin1String("cannot open port")) ||
                     record.endsWith(QLatin1String(",line lost\r")),
                 qPrintable(record));
}

void TestMeasure::measurementsKeepToTheBeats_data()
{
    // All times are in milliseconds; next is when the next measurement should start.
    QTest::addColumn<qint64>("interval");
    QTest::addColumn<qint64>("lastStart");
    QTest::addColumn<qint64>("now");
    // Failed opens in a row.
    QTest::addColumn<int>("unreachable");
    QTest::addColumn<qint64>("next");
    QTest::newRow("after a measurement, the next beat")
        << 1000LL << 3000LL << 3070LL << 0 << 4000LL;
    // The 4000 beat has passed by 4500, so the next is 5000.
    QTest::newRow("a beat overrun is skipped") << 1000LL << 3000LL << 4500LL << 0 << 5000LL;
    QTest::newRow("no interval: at once") << 0LL << 3000LL << 3070LL << 0 << 3070LL;
    QTest::newRow("first failed open: the next beat") << 1000LL << 3000LL << 3001LL << 1 << 4000LL;
    // Four failed opens in a row wait 2 s: 3000 + 2000 = 5000.
    QTest::newRow("fourth failed open: 2 s on") << 1000LL << 3000LL << 3001LL << 4 << 5000LL;
    QTest::newRow("long gone: 5 s on") << 1000LL << 3000LL << 3001LL << 20 << 8000LL;
    // Beats fall at 6000, 8000 and 10000; 5 s after 4000 is 9000, so the first beat at or after it
    // is 10000.
    QTest::newRow("long gone, 2 s interval: the first beat after 5 s")
        << 2000LL << 4000LL << 4001LL << 20 << 10000LL;
    // A 5 s interval already meets the 5 s wait, so every beat is kept: 10000.
    QTest::newRow("long gone, 5 s interval: every beat")
        << 5000LL << 5000LL << 5001LL << 20 << 10000LL;
    QTest::newRow("long gone, 60 s interval: every beat")
        << 60000LL << 120000LL << 120005LL << 20 << 180000LL;
    // With no beats, the wait counts from the last try: 3000 + 5000 = 8000.
    QTest::newRow("long gone, no interval: 5 s after the last try")
        << 0LL << 3000LL << 3001LL << 20 << 8000LL;
    // After one failed open that ran until 4200, the 5000 beat still lies ahead and is kept.
    QTest::newRow("an open that overran the pause: the next beat still ahead")
        << 1000LL << 3000LL << 4200LL << 1 << 5000LL;
}

// While a device stays away, its tries thin out to one in 5 s, but never
// cost a beat that a longer interval would have made anyway.
void TestMeasure::measurementsKeepToTheBeats()
{
    QFETCH(qint64, interval);
    QFETCH(qint64, lastStart);
    QFETCH(qint64, now);
    QFETCH(int, unreachable);
    QFETCH(qint64, next);
    // nextStart is checked on its own, as a function of these four values alone.
    QCOMPARE(beats::nextStart(interval, lastStart, now, unreachable), next);
}

void TestMeasure::fractionsOfSecondsInEitherNotation_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("seconds");
    // parseOptions returns either the options or an exit status, and 2 is the status of wrong
    // usage.
    QTest::addColumn<double>("value"); // 0: refused as wrong usage
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    const QLocale de(QLocale::German, QLocale::Germany);
    QTest::newRow("point") << en << QStringLiteral("0.5") << 0.5;
    QTest::newRow("point in a german locale") << de << QStringLiteral("0.5") << 0.5;
    QTest::newRow("comma in a german locale") << de << QStringLiteral("0,5") << 0.5;
    QTest::newRow("whole seconds") << en << QStringLiteral("60") << 60.0;
    QTest::newRow("a day") << en << QStringLiteral("86400") << 86400.0;
    // One second over the one-day ceiling that the 86400 row reaches.
    QTest::newRow("beyond a day") << en << QStringLiteral("86401") << 0.0;
    QTest::newRow("not a number") << en << QStringLiteral("soon") << 0.0;
    // "1,000" is one second to a German and a thousand to an American: neither
    // may get what the other meant.
    QTest::newRow("digit grouping in an english locale") << en << QStringLiteral("1,000") << 0.0;
    QTest::newRow("comma as decimal separator in a german locale")
        << de << QStringLiteral("1,000") << 1.0;
    // Exponent notation is refused even though its value is a positive number.
    QTest::newRow("exponent") << en << QStringLiteral("1e-300") << 0.0;
}

void TestMeasure::fractionsOfSecondsInEitherNotation()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, seconds);
    QFETCH(double, value);
    // parseOptions reads numbers in this process's default locale, so each row sets it; it is put
    // back to C at the end.
    QLocale::setDefault(locale);
    // Both options parse seconds the same way, so each row is checked for both.
    for (const QString option : {QStringLiteral("--interval"), QStringLiteral("--timeout")}) {
        const std::variant<Options, int> parsed =
            parseOptions({QStringLiteral("velumet-measure"), QStringLiteral("--port"),
                          QStringLiteral("3"), option, seconds});
        if (value == 0.0) {
            QCOMPARE(std::get<int>(parsed), 2);
            continue;
        }
        const Options &options = std::get<Options>(parsed);
        QCOMPARE(option == QLatin1String("--interval") ? options.intervalSeconds
                                                       : options.timeoutSeconds,
                 value);
    }
    QLocale::setDefault(QLocale::c());
}

void TestMeasure::wrongUsage_data()
{
    QTest::addColumn<QStringList>("arguments");
    // An empty says checks only the status, the program's name and the hint.
    QTest::addColumn<QString>("says"); // besides the hint at --help
    const QString p = QStringLiteral("--port");
    QTest::newRow("no port") << QStringList() << QString();
    QTest::newRow("unknown option")
        << QStringList{p, QStringLiteral("3"), QStringLiteral("--x")} << QString();
    QTest::newRow("port not a number") << QStringList{p, QStringLiteral("COM3")} << QString();
    QTest::newRow("port 0") << QStringList{p, QStringLiteral("0")} << QString();
    QTest::newRow("port beyond 16 bits") << QStringList{p, QStringLiteral("40000")} << QString();
    QTest::newRow("negative count")
        << QStringList{p, QStringLiteral("3"), QStringLiteral("--count"), QStringLiteral("-1")}
        << QString();
    QTest::newRow("interval not a number")
        << QStringList{p, QStringLiteral("3"), QStringLiteral("--interval"), QStringLiteral("x")}
        << QString();
    QTest::newRow("timeout 0") << QStringList{p, QStringLiteral("3"), QStringLiteral("--timeout"),
                                              QStringLiteral("0")}
                               << QString();
    QTest::newRow("unknown format")
        << QStringList{p, QStringLiteral("3"), QStringLiteral("--format"), QStringLiteral("xml")}
        << QString();
    QTest::newRow("stray argument")
        << QStringList{p, QStringLiteral("3"), QStringLiteral("9")} << QString();
    QTest::newRow("list-ports with a port")
        << QStringList{QStringLiteral("--list-ports"), p, QStringLiteral("3")} << QString();
    // The expected fragment gives the lower end of the timeout's range.
    QTest::newRow("timeout shorter than an answer")
        << QStringList{p, QStringLiteral("3"), QStringLiteral("--timeout"), QStringLiteral("0.05")}
        << QStringLiteral("from 0.1");
    const QString sex = QStringLiteral("--sex");
    const QString male = QStringLiteral("male");
    QTest::newRow("unknown sex") << QStringList{p, QStringLiteral("3"), sex, QStringLiteral("x")}
                                 << QStringLiteral("--sex takes female or male");
    QTest::newRow("age beyond 120")
        << QStringList{p, QStringLiteral("3"), QStringLiteral("--age"), QStringLiteral("121")}
        << QStringLiteral("--age takes whole years from 1 to 120, not '121'");
    QTest::newRow("height in metres")
        << QStringList{p, QStringLiteral("3"), QStringLiteral("--height"), QStringLiteral("1.75")}
        << QStringLiteral("--height takes centimetres from 30 to 250, not '1.75'");
    QTest::newRow("weight 0") << QStringList{p, QStringLiteral("3"), QStringLiteral("--weight"),
                                             QStringLiteral("0")}
                              << QStringLiteral("--weight takes kilograms from 1 to 400, not '0'");
    QTest::newRow("unknown reference")
        << QStringList{p,    QStringLiteral("3"),           sex,
                       male, QStringLiteral("--reference"), QStringLiteral("piccoli")}
        << QStringLiteral("--reference takes piccoli1995, campa2023, campa2019-athletes, not "
                          "'piccoli'");
    QTest::newRow("both kinds of reference") << QStringList{p,
                                                            QStringLiteral("3"),
                                                            sex,
                                                            male,
                                                            QStringLiteral("--reference"),
                                                            QStringLiteral("campa2023"),
                                                            QStringLiteral("--reference-file"),
                                                            QStringLiteral("lab.json")}
                                             << QStringLiteral("give one of them");
    QTest::newRow("reference without a subject")
        << QStringList{p, QStringLiteral("3"), QStringLiteral("--reference"),
                       QStringLiteral("campa2023")}
        << QStringLiteral("a reference needs a subject");
    QTest::newRow("list-references with a subject")
        << QStringList{QStringLiteral("--list-references"), sex, male}
        << QStringLiteral("--list-references takes no other option");
}

void TestMeasure::wrongUsage()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, says);
    // No box is needed: wrong usage ends the program before any port is opened.
    const Run result = run(arguments);
    QCOMPARE(result.status, 2);
    QCOMPARE(result.out, QByteArray());
    QVERIFY2(result.err.startsWith("velumet-measure: "), result.err.constData());
    QVERIFY2(result.err.contains("Try 'velumet-measure --help'"), result.err.constData());
    QVERIFY2(result.err.contains(says.toUtf8()), result.err.constData());
}

void TestMeasure::outputThatCannotBeOpened_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing directory") << QStringLiteral("/nonexistent/dir/log.csv")
                                       << QStringLiteral("No such file or directory");
    QTest::newRow("FIFO nobody reads") << QStringLiteral("fifo") << QStringLiteral("FIFO");
}

// Status 2 like wrong usage, since nothing was measured, but the command
// line was right: no hint at --help, and the system's reason.
void TestMeasure::outputThatCannotBeOpened()
{
    QFETCH(QString, output);
    QFETCH(QString, reason);
    const QTemporaryDir dir;
    const QString path = QDir(dir.path()).absoluteFilePath(output);
    if (output == QLatin1String("fifo"))
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    // The output is refused with status 2 although no box answers on port 3.
    const Run result =
        run({QStringLiteral("--port"), QStringLiteral("3"), QStringLiteral("--output"), path});
    // The output's message starts with the program's name and the path, then gives the system's
    // reason.
    QCOMPARE(result.status, 2);
    QVERIFY2(result.err.startsWith("velumet-measure: cannot write to " + QFile::encodeName(path)),
             result.err.constData());
    QVERIFY2(result.err.contains(reason.toUtf8()), result.err.constData());
    QVERIFY2(!result.err.contains("--help"), result.err.constData());
}

// Opened without a seek or a warning about one: a FIFO has no end to seek to.
void TestMeasure::fifoWithAReaderGetsTheRecords()
{
    // An open reader lets the program's open of the FIFO for writing go through. No seek or
    // warning about one is expected, so standard error must be empty.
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
    // The header from recordformat::csvHeader ends in '\n', which the split removed and is put
    // back to compare.
    QCOMPARE(rows[0] + '\n', recordformat::csvHeader());
    QVERIFY(rows[2].endsWith(",523.4,61.2,6.7,251.7,-1.2,\r"));
}

// Only checks that each word appears somewhere in the help on standard output.
void TestMeasure::helpDocumentsOptionsFormatsAndStatuses()
{
    const Run result = run({QStringLiteral("--help")});
    QCOMPARE(result.status, 0);
    for (const char *word :
         {"--port", "--count", "--interval", "--timeout", "--format", "--output", "--list-ports",
          "--version", "text", "csv", "json", "Exit status", "Examples"})
        QVERIFY2(result.out.contains(word), word);
    // What the analysis rests on, and what it is not.
    for (const char *word :
         {"--sex", "--age", "--height", "--weight", "--reference", "--reference-file",
          "--list-references", "Piccoli et al. 1994", "Barbosa-Silva et al. 2005",
          "Kyle et al. 2001", "Sun et al. 2003", "50 kHz", "hand to foot", "supine",
          "R-Hand and R-Foot take no part", "not a diagnosis"})
        QVERIFY2(result.out.contains(word), word);
}

// Besides the box's own link, adds a link to a device that does not exist under 30000 and a
// directory under 30001. Each row must be tab-separated: number, path, then a state.
void TestMeasure::listPorts()
{
    box::SimulatedBox device(fastBox());
    QVERIFY(QFile::link(QStringLiteral("/dev/ttyGONE7"), portdirectory::linkPath(30000)));
    QVERIFY(QDir().mkpath(portdirectory::linkPath(30001)));
    const Run result = run({QStringLiteral("--list-ports")});
    QCOMPARE(result.status, 0);
    const QStringList rows = lines(result.out);
    const QString present = port(device) + u'\t' + device.devicePath() + u'\t';
    const QString missing = QStringLiteral("30000\t/dev/ttyGONE7\t(device missing)");
    QVERIFY2(rows.contains(present), qPrintable(rows.join(u'\n')));
    QVERIFY2(rows.contains(missing), qPrintable(rows.join(u'\n')));
    // An entry that is no link blocks its number and leads nowhere.
    const QString blocked = QStringLiteral("30001\t") + portdirectory::linkPath(30001) +
                            QStringLiteral("\t(not a link to a device: ") +
                            portdirectory::linkPath(30001) + u')';
    QVERIFY2(rows.contains(blocked), qPrintable(rows.join(u'\n')));
    // The box's row must be listed before 30000's.
    QVERIFY(rows.indexOf(present) < rows.indexOf(missing));
}

// values holds the keys that must carry these values; every other analysis key must be null.
void TestMeasure::analysisInEveryRecord_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("silent");
    // Keys of the record and the values they must have; the other analysis
    // keys must be null.
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<QString>("note");
    const QStringList man{QStringLiteral("--sex"),    QStringLiteral("male"),
                          QStringLiteral("--age"),    QStringLiteral("40"),
                          QStringLiteral("--height"), QStringLiteral("175"),
                          QStringLiteral("--weight"), QStringLiteral("70")};
    const QVariantMap subject{{QStringLiteral("sex"), QStringLiteral("male")},
                              {QStringLiteral("age"), 40},
                              {QStringLiteral("height"), 175},
                              {QStringLiteral("weight"), 70}};
    QVariantMap all = subject;
    // With R 500 and Xc 60 at 175 cm: r_h 285.7 is 500 / 1.75, xc_h 34.3 is 60 / 1.75, and bmi
    // 22.9 is 70 / 1.75². fm 14.2 is 70 - 55.8, and fat_percent 20.3 is 14.2 / 70.
    all.insert({{QStringLiteral("bmi"), 22.9},
                {QStringLiteral("r_h"), 285.7},
                {QStringLiteral("xc_h"), 34.3},
                {QStringLiteral("biva_reference"), QStringLiteral("piccoli1995")},
                {QStringLiteral("biva_distance"), 0.77},
                {QStringLiteral("biva_ellipse"), QStringLiteral("50%")},
                {QStringLiteral("phase_angle_z"), -1.08},
                {QStringLiteral("phase_angle_class"), QStringLiteral("p5_p95")},
                {QStringLiteral("ffm"), 55.8},
                {QStringLiteral("fm"), 14.2},
                {QStringLiteral("fat_percent"), 20.3},
                {QStringLiteral("tbw"), 41.0}});
    QTest::newRow("a man of 40, 175 cm, 70 kg") << man << false << all << QString();

    // Without the age, what needs it is missing, and the note says so.
    QVariantMap ageless = all;
    for (const char *key :
         {"age", "phase_angle_z", "phase_angle_class", "ffm", "fm", "fat_percent", "tbw"})
        ageless.remove(QLatin1String(key));
    // Drops "--age 40", keeping sex, height and weight.
    QTest::newRow("no age") << man.mid(0, 2) + man.mid(4) << false << ageless
                            << QStringLiteral("The phase angle comparison needs age. Fat-free "
                                              "mass, fat mass and body fat need age. Total body "
                                              "water needs age.");

    // A lab's own reference is named by its file's name.
    const QString lab = m_files.filePath(QStringLiteral("lab.json"));
    QFile file(lab);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"({"name": "lab-device-2026", "citation": "free text",
        "male":   {"n": 60, "r_h_mean": 285.7, "r_h_sd": 30.0, "xc_h_mean": 34.3, "xc_h_sd": 5.0,
                   "r": 0.55},
        "female": {"n": 60, "r_h_mean": 350.0, "r_h_sd": 40.0, "xc_h_mean": 37.0, "xc_h_sd": 6.0,
                   "r": 0.60}})");
    file.close();
    QVariantMap labbed = all;
    labbed.insert(QStringLiteral("biva_reference"), QStringLiteral("lab-device-2026"));
    // The lab file's male means are exactly this subject's 285.7 and 34.3, so the distance is 0.
    labbed.insert(QStringLiteral("biva_distance"), 0.0);
    QTest::newRow("a lab's reference") << man + QStringList{QStringLiteral("--reference-file"), lab}
                                       << false << labbed << QString();

    QVariantMap failed = subject;
    failed.insert(QStringLiteral("biva_reference"), QStringLiteral("piccoli1995"));
    // With no answer, only the subject's own values and the reference's name remain; everything
    // computed is null.
    QTest::newRow("no answer") << man << true << failed
                               << QStringLiteral("The measurement failed, so nothing is analysed.");
}

// R 500.0 and Xc 60.0 from the simulated box, analysed by the real program.
void TestMeasure::analysisInEveryRecord()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, silent);
    QFETCH(QVariantMap, values);
    QFETCH(QString, note);
    box::Behaviour behaviour = fastBox({5000, 600, 4000, 3900});
    if (silent)
        behaviour.fault = box::Fault::Silent;
    box::SimulatedBox device(behaviour);
    const Run result = run(QStringList{QStringLiteral("--port"), port(device),
                                       QStringLiteral("--format"), QStringLiteral("json"),
                                       QStringLiteral("--timeout"), QStringLiteral("0.5")} +
                           arguments);
    // A failed measurement gives status 1.
    QCOMPARE(result.status, silent ? 1 : 0);
    const QStringList records = lines(result.out);
    QCOMPARE(records.size(), 1);
    const QJsonObject record = jsonLine(records.first());
    const char *keys[] = {"sex",           "age",          "height",        "weight",
                          "bmi",           "r_h",          "xc_h",          "biva_reference",
                          "biva_distance", "biva_ellipse", "phase_angle_z", "phase_angle_class",
                          "ffm",           "fm",           "fat_percent",   "tbw"};
    // Every analysis key must be present in the record: null where nothing was computed, else the
    // expected value.
    for (const char *key : keys) {
        const QString name = QLatin1String(key);
        QVERIFY2(record.contains(name), key);
        if (values.contains(name))
            QCOMPARE(record.value(name).toVariant(), values.value(name));
        else
            QVERIFY2(record.value(name).isNull(), key);
    }
    if (note.isEmpty())
        QVERIFY(record.value(QStringLiteral("analysis_note")).isNull());
    else
        QCOMPARE(record.value(QStringLiteral("analysis_note")).toString(), note);
    QCOMPARE(record.value(QStringLiteral("resistance")).toVariant(),
             silent ? QVariant::fromValue(nullptr) : QVariant(500));
}

void TestMeasure::journalsWithAndWithoutAnalysisNeverMix_data()
{
    QTest::addColumn<bool>("journalHasAnalysis");
    QTest::addColumn<bool>("throughStandardOutput");
    QTest::addColumn<QString>("says");
    QTest::newRow("analysis records into a plain journal")
        << false << false << QStringLiteral("it holds records without an analysis");
    QTest::newRow("plain records into an analysis journal")
        << true << false << QStringLiteral("it holds records with an analysis");
    QTest::newRow("analysis records appended by the shell to a plain journal")
        << false << true << QStringLiteral("it holds records without an analysis");
}

// The journal's first run fixes its columns; a second run whose records have
// others measures nothing and leaves the file byte for byte as it was.
void TestMeasure::journalsWithAndWithoutAnalysisNeverMix()
{
    QFETCH(bool, journalHasAnalysis);
    QFETCH(bool, throughStandardOutput);
    QFETCH(QString, says);
    box::SimulatedBox device(fastBox());
    const QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("journal.csv"));
    // "f" for the sex and a height alone are enough to give records with an analysis.
    const QStringList subject{QStringLiteral("--sex"), QStringLiteral("f"),
                              QStringLiteral("--height"), QStringLiteral("160")};
    const auto arguments = [&](bool analysis) {
        QStringList list{QStringLiteral("--port"), port(device), QStringLiteral("--format"),
                         QStringLiteral("csv")};
        if (!throughStandardOutput)
            list << QStringLiteral("--output") << file;
        return analysis ? list + subject : list;
    };
    // Both runs reach the file the same way, through --output or through the shell's append.
    const Prepare appended = throughStandardOutput ? standardOutputAppendedTo(file) : Prepare();
    QCOMPARE(run(arguments(journalHasAnalysis), appended).status, 0);
    QFile journal(file);
    QVERIFY(journal.open(QIODevice::ReadOnly));
    const QByteArray before = journal.readAll();
    journal.close();
    // The first run wrote a header and one record.
    QCOMPARE(before.count('\n'), 2);

    const Run refused = run(arguments(!journalHasAnalysis), appended);
    // Refused with status 2. The message names the file, or "standard output" when the shell
    // appends, and gives which kind of records the journal holds.
    QCOMPARE(refused.status, 2);
    const QString named = throughStandardOutput ? QStringLiteral("standard output") : file;
    QVERIFY2(refused.err.startsWith("velumet-measure: cannot write to " + named.toUtf8() +
                                    ": its columns differ: " + says.toUtf8()),
             refused.err.constData());
    QVERIFY2(!refused.err.contains("--help"), refused.err.constData());
    QVERIFY(journal.open(QIODevice::ReadOnly));
    // The file is byte for byte as the first run left it.
    QCOMPARE(journal.readAll(), before);
    // Refused before anything was measured: the box got one start command.
    QCOMPARE(device.received(), QByteArray("B593817"));
}

void TestMeasure::subjectValuesInEitherNotation_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QStringList>("arguments");
    // What the options give the subject; an empty one: refused as wrong usage.
    QTest::addColumn<analysis::Subject>("subject");
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    const QLocale de(QLocale::German, QLocale::Germany);
    const QString height = QStringLiteral("--height");
    const QString weight = QStringLiteral("--weight");
    const QString sex = QStringLiteral("--sex");
    const QString age = QStringLiteral("--age");
    // Each maker fills one field of the subject; a default Subject is empty and marks a row whose
    // value must be refused.
    const auto tall = [](double cm) { return analysis::Subject{{}, {}, cm, {}}; };
    const auto heavy = [](double kg) { return analysis::Subject{{}, {}, {}, kg}; };
    const analysis::Subject refused;
    QTest::newRow("height with a point")
        << en << QStringList{height, QStringLiteral("175.5")} << tall(175.5);
    QTest::newRow("height with a point in a german locale")
        << de << QStringList{height, QStringLiteral("175.5")} << tall(175.5);
    QTest::newRow("height with a comma in a german locale")
        << de << QStringList{height, QStringLiteral("175,5")} << tall(175.5);
    QTest::newRow("height with a comma in an english locale")
        << en << QStringList{height, QStringLiteral("175,5")} << refused;
    QTest::newRow("weight with a comma in a german locale")
        << de << QStringList{weight, QStringLiteral("70,25")} << heavy(70.25);
    QTest::newRow("weight with grouping")
        << en << QStringList{weight, QStringLiteral("1,000")} << refused;
    QTest::newRow("weight as an exponent")
        << en << QStringList{weight, QStringLiteral("7e1")} << refused;
    QTest::newRow("lowest height") << en << QStringList{height, QStringLiteral("30")} << tall(30);
    QTest::newRow("below the lowest height")
        << de << QStringList{height, QStringLiteral("29,9")} << refused;
    QTest::newRow("highest height")
        << en << QStringList{height, QStringLiteral("250")} << tall(250);
    QTest::newRow("above the highest height")
        << en << QStringList{height, QStringLiteral("250.1")} << refused;
    QTest::newRow("lowest weight") << en << QStringList{weight, QStringLiteral("1")} << heavy(1);
    QTest::newRow("below the lowest weight")
        << en << QStringList{weight, QStringLiteral("0.9")} << refused;
    QTest::newRow("highest weight")
        << de << QStringList{weight, QStringLiteral("400,0")} << heavy(400);
    QTest::newRow("above the highest weight")
        << en << QStringList{weight, QStringLiteral("400.5")} << refused;
    QTest::newRow("youngest age") << en << QStringList{age, QStringLiteral("1")}
                                  << analysis::Subject{{}, 1, {}, {}};
    QTest::newRow("oldest age") << en << QStringList{age, QStringLiteral("120")}
                                << analysis::Subject{{}, 120, {}, {}};
    QTest::newRow("age 0") << en << QStringList{age, QStringLiteral("0")} << refused;
    QTest::newRow("age with a fraction")
        << de << QStringList{age, QStringLiteral("40,5")} << refused;
    QTest::newRow("sex as a capital F") << en << QStringList{sex, QStringLiteral("F")}
                                        << analysis::Subject{analysis::Sex::Female, {}, {}, {}};
    QTest::newRow("sex as Male") << en << QStringList{sex, QStringLiteral("Male")}
                                 << analysis::Subject{analysis::Sex::Male, {}, {}, {}};
    QTest::newRow("sex as 1") << en << QStringList{sex, QStringLiteral("1")} << refused;
}

void TestMeasure::subjectValuesInEitherNotation()
{
    QFETCH(QLocale, locale);
    QFETCH(QStringList, arguments);
    QFETCH(analysis::Subject, subject);
    QLocale::setDefault(locale);
    const std::variant<Options, int> parsed =
        parseOptions(QStringList{QStringLiteral("velumet-measure"), QStringLiteral("--port"),
                                 QStringLiteral("3")} +
                     arguments);
    // Put back before any check, so a failing comparison cannot leave the locale set for later
    // tests.
    QLocale::setDefault(QLocale::c());
    if (subject.isEmpty()) {
        QCOMPARE(std::get<int>(parsed), 2);
        return;
    }
    const Options &options = std::get<Options>(parsed);
    QVERIFY(options.subject == subject);
    // Any subject value makes the options analyse, with piccoli1995 as the reference when none is
    // given.
    QVERIFY(options.analyses());
    QCOMPARE(options.reference.name, QStringLiteral("piccoli1995"));
}

void TestMeasure::referenceFileThatCannotBeUsed_data()
{
    // reason is the text that must follow the file's path in the message.
    QTest::addColumn<QByteArray>("contents"); // null: no such file
    QTest::addColumn<QString>("reason");
    QTest::newRow("no such file") << QByteArray() << QStringLiteral("it cannot be read");
    QTest::newRow("an SD of 0") << QByteArray(R"({"name": "lab", "citation": "",
            "male":   {"n": 60, "r_h_mean": 280, "r_h_sd": 0, "xc_h_mean": 33, "xc_h_sd": 5,
                       "r": 0.5},
            "female": {"n": 60, "r_h_mean": 350, "r_h_sd": 40, "xc_h_mean": 37, "xc_h_sd": 6,
                       "r": 0.6}})")
                                << QStringLiteral(
                                       "\"male.r_h_sd\" must lie between 10 and 150 Ω/m");
}

// Status 2 before anything is measured, with the reason, but no hint at
// --help: the command line was right, the file is not.
void TestMeasure::referenceFileThatCannotBeUsed()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, reason);
    box::SimulatedBox device(fastBox());
    const QString path = m_files.filePath(QStringLiteral("refused.json"));
    // Takes away a file left by an earlier row, so the null row finds no file.
    QFile::remove(path);
    if (!contents.isNull()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size());
    }
    const Run result = run({QStringLiteral("--port"), port(device), QStringLiteral("--sex"),
                            QStringLiteral("male"), QStringLiteral("--reference-file"), path});
    QCOMPARE(result.status, 2);
    QCOMPARE(result.out, QByteArray());
    QVERIFY2(result.err.startsWith("velumet-measure: cannot use the reference in " +
                                   QFile::encodeName(path) + ": " + reason.toUtf8()),
             result.err.constData());
    QVERIFY2(!result.err.contains("--help"), result.err.constData());
    // The box received nothing: the reference was refused before any measurement.
    QCOMPARE(device.received(), QByteArray());
}

// Three rows, each a reference's name, a tab, and a text that names its source.
void TestMeasure::listReferences()
{
    const Run result = run({QStringLiteral("--list-references")});
    QCOMPARE(result.status, 0);
    const QStringList rows = lines(result.out);
    QCOMPARE(rows.size(), 3);
    const char *names[] = {"piccoli1995", "campa2023", "campa2019-athletes"};
    const char *sources[] = {"Am J Clin Nutr 1995;61:269-270", "Clin Nutr 2023;42:1749",
                             "Int J Environ Res Public Health 2019;16:5066"};
    for (int i = 0; i < 3; ++i) {
        QVERIFY2(rows[i].startsWith(QLatin1String(names[i]) + u'\t'), qPrintable(rows[i]));
        QVERIFY2(rows[i].contains(QLatin1String(sources[i])), qPrintable(rows[i]));
    }
}

QTEST_GUILESS_MAIN(TestMeasure)
#include "tst_measure.moc"
