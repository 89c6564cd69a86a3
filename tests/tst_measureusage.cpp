/*
 * Runs velumet-measure through the fixture's run helper, or calls parseOptions directly, and
 * checks the exit status, standard output and standard error for each refused use, for outputs and
 * ports it cannot use, and for its help text and port listing. Each data function builds rows of
 * inputs and expected message fragments. The matching test function fetches a row, prepares the
 * ports directory, a simulated device or a file as that row asks, runs the program and compares.
 * The expected statuses are 2 for wrong usage or an unusable output, 3 for an unusable port and 0
 * for --help and --list-ports.
 */
#include "measure/options.h"
#include "serial/commcontrol.h"
#include "support/measurefixture.h"

#include <QFileInfo>
#include <QLocale>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <variant>

// What velumet-measure is asked for and what it refuses: its options in
// either notation, wrong usage, ports and outputs it cannot use, its help and
// its list of ports.
class TestMeasureUsage : public MeasureTest
{
    Q_OBJECT

private slots:
    void portThatCannotBeOpened_data();
    void portThatCannotBeOpened();
    void permissionProblemsAsAnUnprivilegedUser_data();
    void permissionProblemsAsAnUnprivilegedUser();
    void fractionsOfSecondsInEitherNotation_data();
    void fractionsOfSecondsInEitherNotation();
    void wrongUsage_data();
    void wrongUsage();
    void outputThatCannotBeOpened_data();
    void outputThatCannotBeOpened();
    void helpDocumentsOptionsFormatsAndStatuses();
    void listPorts();
};

void TestMeasureUsage::portThatCannotBeOpened_data()
{
    QTest::addColumn<QString>("entry"); // what the test puts in the ports directory
    // A fragment that standard error must contain; a %1 in it is replaced by the link path of the
    // port number before the search.
    QTest::addColumn<QString>("says");
    // Port 30000: high enough that no /dev/ttyS device of this machine answers to it.
    QTest::newRow("no such device") << QString() << QStringLiteral("/dev/ttyS29999): No such file");
    // The test makes a real directory at the port's link path, so an entry exists for the number
    // but is not a symbolic link.
    QTest::newRow("an entry that is no link")
        << QStringLiteral("directory") << QStringLiteral("not a link to a device: %1");
    // The ports directory itself is replaced by a symbolic link to the name "ports", which the row
    // expects to fail lookup with too many levels of links.
    QTest::newRow("a port directory that loops")
        << QStringLiteral("loop") << QStringLiteral("cannot look up %1: Too many levels");
    // A simulated box is started and a CommControl opens its port first, so velumet-measure finds
    // the device already taken.
    QTest::newRow("a port another program holds")
        << QStringLiteral("held") << QStringLiteral("in use by another program");
}

void TestMeasureUsage::portThatCannotBeOpened()
{
    QFETCH(QString, entry);
    QFETCH(QString, says);
    // Only the "held" row replaces 30000, with the simulated device's own port.
    int number = 30000;
    // Declared outside the branches so that the device and the holder stay alive, and the port
    // stays held, until run has returned.
    std::unique_ptr<box::SimulatedBox> device;
    CommControl holder;
    if (entry == QLatin1String("directory")) {
        QVERIFY(QDir().mkpath(portdirectory::linkPath(number)));
    } else if (entry == QLatin1String("loop")) {
        // Only the parent is created, because the ports directory's own path must stay free for
        // the looping link.
        QVERIFY(QDir().mkpath(QFileInfo(portdirectory::directory()).path()));
        QVERIFY(QFile::link(QStringLiteral("ports"), portdirectory::directory()));
    } else if (entry == QLatin1String("held")) {
        device = std::make_unique<box::SimulatedBox>(fastBox());
        number = device->port();
        // setCommPort takes a qint16, which is why the int port is narrowed.
        holder.setCommPort(qint16(number));
        // The port must be open before the run, or velumet-measure would find it free.
        holder.setPortOpen(true);
    }
    const Run result = run({QStringLiteral("--port"), QString::number(number),
                            QStringLiteral("--format"), QStringLiteral("csv")});
    // Removed straight after the run and before the checks, because a failing QCOMPARE returns
    // from the function and would leave the loop for later tests.
    QFile::remove(portdirectory::directory());
    // Every row of this test expects status 3, whatever stopped the port.
    QCOMPARE(result.status, 3);
    QCOMPARE(result.out, QByteArray());
    // says is copied before replace so that the fetched row stays unchanged; rows without %1 are
    // searched for as they stand.
    QVERIFY2(
        result.err.contains(
            QString(says).replace(QStringLiteral("%1"), portdirectory::linkPath(number)).toUtf8()),
        result.err.constData());
}

// Rights are what root always has: the messages for everyone else are seen by
// running velumet-measure as nobody.
void TestMeasureUsage::permissionProblemsAsAnUnprivilegedUser_data()
{
    QTest::addColumn<QString>("setUp");
    QTest::addColumn<QString>("says");
    // True only where standard error must suggest joining a group with usermod.
    QTest::addColumn<bool>("suggestsAGroup");
    // A pseudo-terminal is its owner's; its group may at most write to it.
    QTest::newRow("device only its owner may use")
        << QString() << QStringLiteral("belongs to the user 'root' and the group '") << false;
    // The device is given group id 20 and mode 0660, so that a group, not only its owner, may read
    // and write it.
    QTest::newRow("device a group may use")
        << QStringLiteral("dialout") << QStringLiteral("sudo usermod -aG dialout \"$USER\"")
        << true;
    // The ports directory is left with only the owner's read bit, so nobody cannot search it for
    // the port's link.
    QTest::newRow("ports directory it may not search")
        << QStringLiteral("closed directory")
        << QStringLiteral("cannot look up %1: Permission denied") << false;
}

void TestMeasureUsage::permissionProblemsAsAnUnprivilegedUser()
{
    QFETCH(QString, setUp);
    QFETCH(QString, says);
    QFETCH(bool, suggestsAGroup);
    // chown, chmod and running as another user all need an effective user id of 0.
    if (::geteuid() != 0)
        QSKIP("switching to another user needs root");
    box::SimulatedBox device(fastBox());
    // nobody must reach the ports directory to be refused by what is in it.
    QString config = QFileInfo(portdirectory::directory()).path();
    // Two levels are opened for others to search: for a ports directory at A/B/ports, B is made
    // searchable in the first pass and A in the second.
    for (int up = 0; up < 2; ++up, config = QFileInfo(config).path())
        QVERIFY(QFile::setPermissions(config, QFile::permissions(config) | QFile::ExeOther));
    const QByteArray devicePath = QFile::encodeName(device.devicePath());
    if (setUp == QLatin1String("dialout"))
        QVERIFY(::chown(devicePath.constData(), 0, 20) == 0 &&
                ::chmod(devicePath.constData(), 0660) == 0);
    // setPermissions replaces all bits, so the search bits of the loop above do not reach the
    // ports directory itself.
    if (setUp == QLatin1String("closed directory"))
        QVERIFY(QFile::setPermissions(portdirectory::directory(), QFileDevice::ReadOwner));
    const Run result = run({QStringLiteral("--port"), port(device)}, asNobody());
    // The owner's bits are restored before any check, so a failing comparison does not leave the
    // directory closed to the tests after it.
    QFile::setPermissions(portdirectory::directory(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(result.status, 3);
    QVERIFY2(result.err.contains(
                 QString(says)
                     .replace(QStringLiteral("%1"), portdirectory::linkPath(device.port()))
                     .toUtf8()),
             result.err.constData());
    // The group suggestion appears exactly in the rows that ask for it, never as a general hint.
    QCOMPARE(result.err.contains("usermod"), suggestsAGroup);
    // Standard error never both names the owner 'root' and suggests usermod.
    QVERIFY2(!result.err.contains("'root'") || !result.err.contains("usermod"),
             result.err.constData());
}

void TestMeasureUsage::fractionsOfSecondsInEitherNotation_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("seconds");
    QTest::addColumn<double>("value"); // 0: refused as wrong usage
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    const QLocale de(QLocale::German, QLocale::Germany);
    QTest::newRow("point") << en << QStringLiteral("0.5") << 0.5;
    QTest::newRow("point in a german locale") << de << QStringLiteral("0.5") << 0.5;
    QTest::newRow("comma in a german locale") << de << QStringLiteral("0,5") << 0.5;
    QTest::newRow("whole seconds") << en << QStringLiteral("60") << 60.0;
    QTest::newRow("a day") << en << QStringLiteral("86400") << 86400.0;
    // 86400 seconds, one day, is the last value accepted, and one more is refused.
    QTest::newRow("beyond a day") << en << QStringLiteral("86401") << 0.0;
    QTest::newRow("not a number") << en << QStringLiteral("soon") << 0.0;
    // "1,000" is one second to a German and a thousand to an American: neither
    // may get what the other meant.
    QTest::newRow("digit grouping in an english locale") << en << QStringLiteral("1,000") << 0.0;
    QTest::newRow("comma as decimal separator in a german locale")
        << de << QStringLiteral("1,000") << 1.0;
    // Refused despite its tiny value: exponent notation is not taken.
    QTest::newRow("exponent") << en << QStringLiteral("1e-300") << 0.0;
}

void TestMeasureUsage::fractionsOfSecondsInEitherNotation()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, seconds);
    QFETCH(double, value);
    // parseOptions reads the default locale, so each row sets it; it is reset to C after the loop.
    QLocale::setDefault(locale);
    // --interval and --timeout must follow the same rules for every row.
    for (const QString &option : {QStringLiteral("--interval"), QStringLiteral("--timeout")}) {
        const std::variant<Options, int> parsed =
            parseOptions({QStringLiteral("velumet-measure"), QStringLiteral("--port"),
                          QStringLiteral("3"), option, seconds});
        // A value of 0 marks a refused row; std::get<int> throws bad_variant_access if parsing had
        // succeeded instead.
        if (value == 0.0) {
            // Status 2 is the one wrong usage returns.
            QCOMPARE(std::get<int>(parsed), 2);
            continue;
        }
        const Options &options = std::get<Options>(parsed);
        // Picks the field that belongs to the option just given.
        QCOMPARE(option == QLatin1String("--interval") ? options.intervalSeconds
                                                       : options.timeoutSeconds,
                 value);
    }
    QLocale::setDefault(QLocale::c());
}

void TestMeasureUsage::wrongUsage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("says"); // besides the hint at --help
    const QString p = QStringLiteral("--port");
    // An empty fragment is contained in any text, so such rows rest only on the status, the prefix
    // and the --help hint.
    QTest::newRow("no port") << QStringList() << QString();
    QTest::newRow("unknown option")
        << QStringList{p, QStringLiteral("3"), QStringLiteral("--x")} << QString();
    QTest::newRow("port not a number") << QStringList{p, QStringLiteral("COM3")} << QString();
    QTest::newRow("port 0") << QStringList{p, QStringLiteral("0")} << QString();
    // 40000 lies above 32767, the largest value a signed 16-bit port number holds.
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
    // --list-ports must stand without --port.
    QTest::newRow("list-ports with a port")
        << QStringList{QStringLiteral("--list-ports"), p, QStringLiteral("3")} << QString();
    // 0.05 seconds lies below the lowest timeout, and the message names 0.1 as where the range
    // starts.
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
    // The subject is given here so that only the unknown reference name can be refused.
    QTest::newRow("unknown reference")
        << QStringList{p,    QStringLiteral("3"),           sex,
                       male, QStringLiteral("--reference"), QStringLiteral("piccoli")}
        << QStringLiteral("--reference takes piccoli1995, campa2023, campa2019-athletes, not "
                          "'piccoli'");
    // --reference and --reference-file are refused together even when each is valid on its own.
    QTest::newRow("both kinds of reference") << QStringList{p,
                                                            QStringLiteral("3"),
                                                            sex,
                                                            male,
                                                            QStringLiteral("--reference"),
                                                            QStringLiteral("campa2023"),
                                                            QStringLiteral("--reference-file"),
                                                            QStringLiteral("lab.json")}
                                             << QStringLiteral("give one of them");
    // Without --sex and the other subject options, a reference alone is refused.
    QTest::newRow("reference without a subject")
        << QStringList{p, QStringLiteral("3"), QStringLiteral("--reference"),
                       QStringLiteral("campa2023")}
        << QStringLiteral("a reference needs a subject");
    QTest::newRow("list-references with a subject")
        << QStringList{QStringLiteral("--list-references"), sex, male}
        << QStringLiteral("--list-references takes no other option");
}

void TestMeasureUsage::wrongUsage()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, says);
    const Run result = run(arguments);
    QCOMPARE(result.status, 2);
    QCOMPARE(result.out, QByteArray());
    // Every wrong-usage message starts with the program's name.
    QVERIFY2(result.err.startsWith("velumet-measure: "), result.err.constData());
    QVERIFY2(result.err.contains("Try 'velumet-measure --help'"), result.err.constData());
    QVERIFY2(result.err.contains(says.toUtf8()), result.err.constData());
}

void TestMeasureUsage::outputThatCannotBeOpened_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing directory") << QStringLiteral("/nonexistent/dir/log.csv")
                                       << QStringLiteral("No such file or directory");
    // The test turns "fifo" into a named pipe with no reader before the run.
    QTest::newRow("FIFO nobody reads") << QStringLiteral("fifo") << QStringLiteral("FIFO");
}

// Status 2 like wrong usage, since nothing was measured, but the command
// line was right: no hint at --help, and the system's reason.
void TestMeasureUsage::outputThatCannotBeOpened()
{
    QFETCH(QString, output);
    QFETCH(QString, reason);
    // The temporary directory and the pipe in it are removed when dir leaves scope;
    // absoluteFilePath leaves an absolute path such as /nonexistent/dir/log.csv unchanged.
    const QTemporaryDir dir;
    const QString path = QDir(dir.path()).absoluteFilePath(output);
    if (output == QLatin1String("fifo"))
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    const Run result =
        run({QStringLiteral("--port"), QStringLiteral("3"), QStringLiteral("--output"), path});
    QCOMPARE(result.status, 2);
    // The path is compared in the file system's encoding, the same form the program writes it in.
    QVERIFY2(result.err.startsWith("velumet-measure: cannot write to " + QFile::encodeName(path)),
             result.err.constData());
    QVERIFY2(result.err.contains(reason.toUtf8()), result.err.constData());
    // Unlike wrong usage, there is no pointer to --help.
    QVERIFY2(!result.err.contains("--help"), result.err.constData());
}

void TestMeasureUsage::helpDocumentsOptionsFormatsAndStatuses()
{
    const Run result = run({QStringLiteral("--help")});
    QCOMPARE(result.status, 0);
    // Each word is checked separately, and the failure message names the one that is missing.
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

void TestMeasureUsage::listPorts()
{
    box::SimulatedBox device(fastBox());
    // A dangling link at 30000, to a device path that does not exist.
    QVERIFY(QFile::link(QStringLiteral("/dev/ttyGONE7"), portdirectory::linkPath(30000)));
    // A directory at 30001 occupies the number without being a link.
    QVERIFY(QDir().mkpath(portdirectory::linkPath(30001)));
    const Run result = run({QStringLiteral("--list-ports")});
    QCOMPARE(result.status, 0);
    const QStringList rows = lines(result.out);
    // Each row is number, tab, path and tab with nothing after it, since contains compares whole
    // rows.
    const QString present = port(device) + u'\t' + device.devicePath() + u'\t';
    const QString missing = QStringLiteral("30000\t/dev/ttyGONE7\t(device missing)");
    QVERIFY2(rows.contains(present), qPrintable(rows.join(u'\n')));
    QVERIFY2(rows.contains(missing), qPrintable(rows.join(u'\n')));
    // An entry that is no link blocks its number and leads nowhere.
    const QString blocked = QStringLiteral("30001\t") + portdirectory::linkPath(30001) +
                            QStringLiteral("\t(not a link to a device: ") +
                            portdirectory::linkPath(30001) + u')';
    QVERIFY2(rows.contains(blocked), qPrintable(rows.join(u'\n')));
    // The present device must be listed before the missing one at 30000.
    QVERIFY(rows.indexOf(present) < rows.indexOf(missing));
}

QTEST_GUILESS_MAIN(TestMeasureUsage)
#include "tst_measureusage.moc"
