/*
 * Starts the built executables as child processes and checks the conventions they share on the
 * command line: version text, help text, help wording that fits the running system, and the exit
 * status and messages for bad usage. Their paths come from compile-time macros. The box program's
 * path may be empty, and then its rows are left out of every table. run gives status -1 and empty
 * text when a program times out or crashes, so such a case fails the status comparisons instead of
 * hanging.
 */
#include "support/temporaryconfighome.h"

#include <QDir>
#include <QProcess>
#include <QTest>

// The command-line conventions every installed program keeps, checked on the
// built executables themselves: scripts and packagers see only those.
namespace {

// Executable paths filled in at build time.
const QString display = QStringLiteral(VELUMET_DISPLAY);
// Empty where there is no simulated box (Windows).
const QString box = QStringLiteral(VELUMET_BOX);
const QString measure = QStringLiteral(VELUMET_MEASURE);
const QString registerProgram = QStringLiteral(VELUMET_REGISTER);

struct Run
{
    // Stays -1 when the program did not finish normally, a value no row expects.
    int status = -1;
    QString out;
    QString err;
};

Run run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    // As text: Windows ends a program's lines with CR LF.
    process.start(program, arguments, QIODevice::ReadWrite | QIODevice::Text);
    // After ten seconds the program is killed and reaped, and the empty Run makes the calling
    // check fail.
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    // After a crash the exit code means nothing, so the result is treated like a timeout.
    if (process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), QString::fromLocal8Bit(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError())};
}

} // namespace

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void version_data();
    void version();
    void help_data();
    void help();
    void measureHelpSaysWhatHoldsHere_data();
    void measureHelpSaysWhatHoldsHere();
    void badUsage_data();
    void badUsage();
    void displayRefusesAMissingGdtFolder();

private:
    // No settings of the user's: a --gdt without a folder finds none.
    TemporaryConfigHome m_config;
};

void TestCommandLine::version_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("name");
    QTest::newRow("velumet-display")
        << display << QStringList{QStringLiteral("--version")} << QStringLiteral("velumet-display");
    // -platform is an option Qt takes for itself; --version must still be recognised after it.
    QTest::newRow("velumet-display after Qt's own option")
        << display
        << QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen"),
                       QStringLiteral("--version")}
        << QStringLiteral("velumet-display");
    QTest::newRow("velumet-display, short option")
        << display << QStringList{QStringLiteral("-v")} << QStringLiteral("velumet-display");
    // Only where the box program is built.
    if (!box.isEmpty()) {
        QTest::newRow("velumet-box")
            << box << QStringList{QStringLiteral("--version")} << QStringLiteral("velumet-box");
    }
    QTest::newRow("velumet-measure")
        << measure << QStringList{QStringLiteral("--version")} << QStringLiteral("velumet-measure");
    QTest::newRow("velumet-register") << registerProgram << QStringList{QStringLiteral("--version")}
                                      << QStringLiteral("velumet-register");
}

// The version comes from the build system, not from the program's own copy.
void TestCommandLine::version()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QString, name);
    const Run result = run(program, arguments);
    QCOMPARE(result.status, 0);
    // The first line must be exactly the program's name, a space and the version the build
    // expects.
    QCOMPARE(result.out.section(u'\n', 0, 0),
             name + QStringLiteral(" ") + QStringLiteral(VELUMET_EXPECTED_VERSION));
    QVERIFY2(result.out.contains(QLatin1String("MIT")), qPrintable(result.out));
}

void TestCommandLine::help_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("option");
    QTest::newRow("velumet-display --help") << display << QStringLiteral("--help");
    QTest::newRow("velumet-display -h") << display << QStringLiteral("-h");
    QTest::newRow("velumet-display --help-all") << display << QStringLiteral("--help-all");
    if (!box.isEmpty())
        QTest::newRow("velumet-box --help") << box << QStringLiteral("--help");
    QTest::newRow("velumet-measure --help") << measure << QStringLiteral("--help");
    QTest::newRow("velumet-register --help") << registerProgram << QStringLiteral("--help");
}

void TestCommandLine::help()
{
    QFETCH(QString, program);
    QFETCH(QString, option);
    // Only the first line is pinned; --version must also appear in the option list.
    const Run result = run(program, {option});
    QCOMPARE(result.status, 0);
    QVERIFY2(result.out.startsWith(QLatin1String("Usage: ")), qPrintable(result.out));
    QVERIFY2(result.out.contains(QLatin1String("--version")), qPrintable(result.out));
}

void TestCommandLine::measureHelpSaysWhatHoldsHere_data()
{
    QTest::addColumn<QString>("words");
    // False: the words belong to the other system and must not appear.
    QTest::addColumn<bool>("here");
#ifdef Q_OS_WIN
    const bool windows = true;
#else
    const bool windows = false;
#endif
    // Rows that belong to the other system expect the words to be absent, so each system's help is
    // checked in both directions.
    QTest::newRow("ports directory")
        << QStringLiteral("~/.config/velumet-display/ports/") << !windows;
    QTest::newRow("built-in serial ports") << QStringLiteral("/dev/ttyS<N-1>") << !windows;
    QTest::newRow("SIGTERM") << QStringLiteral("SIGTERM") << !windows;
    QTest::newRow("SIGHUP") << QStringLiteral("SIGHUP") << !windows;
    QTest::newRow("nohup") << QStringLiteral("nohup") << !windows;
    QTest::newRow("status of a signal") << QStringLiteral("128+N") << !windows;
    QTest::newRow("COM ports") << QStringLiteral("Port N is COMN") << windows;
    QTest::newRow("Ctrl-Break") << QStringLiteral("Ctrl-Break") << windows;
    QTest::newRow("closing the console") << QStringLiteral("closing the console") << windows;
    QTest::newRow("logging off") << QStringLiteral("Logging off") << windows;
}

// Each system gets its own words for what differs: a Windows user reads of
// COM ports and the console, not of a Linux directory and signals.
void TestCommandLine::measureHelpSaysWhatHoldsHere()
{
    QFETCH(QString, words);
    QFETCH(bool, here);
    const Run result = run(measure, {QStringLiteral("--help")});
    QCOMPARE(result.status, 0);
    // The text's own line breaks may fall inside the words.
    const QString text = result.out.simplified();
    // Compared against here both ways, so words of the other system appearing fail just as much as
    // this system's words missing.
    QVERIFY2(text.contains(words) == here, qPrintable(result.out));
}

void TestCommandLine::badUsage_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("name");
    QTest::newRow("velumet-display, unknown long option")
        << display << QStringList{QStringLiteral("--port=3")} << QStringLiteral("velumet-display");
    QTest::newRow("velumet-display, unknown short option")
        << display << QStringList{QStringLiteral("-x")} << QStringLiteral("velumet-display");
    QTest::newRow("velumet-display, stray argument")
        << display << QStringList{QStringLiteral("3")} << QStringLiteral("velumet-display");
    // A bad option is reported even when --help comes before it.
    QTest::newRow("velumet-display, unknown option after --help")
        << display << QStringList{QStringLiteral("--help"), QStringLiteral("--bogus")}
        << QStringLiteral("velumet-display");
    QTest::newRow("velumet-display, --gdt-id without --gdt")
        << display << QStringList{QStringLiteral("--gdt-id"), QStringLiteral("BIA")}
        << QStringLiteral("velumet-display");
    // Relies on the temporary settings, in which no folder is configured.
    QTest::newRow("velumet-display, --gdt without a folder and none set")
        << display << QStringList{QStringLiteral("--gdt")} << QStringLiteral("velumet-display");
    // A slash in the id would put a directory into a file name.
    QTest::newRow("velumet-display, a GDT id that cannot name a file")
        << display
        << QStringList{QStringLiteral("--gdt"), QStringLiteral("."), QStringLiteral("--gdt-id"),
                       QStringLiteral("A/B")}
        << QStringLiteral("velumet-display");
    if (!box.isEmpty()) {
        QTest::newRow("velumet-box, unknown long option")
            << box << QStringList{QStringLiteral("--baud=9600")} << QStringLiteral("velumet-box");
        QTest::newRow("velumet-box, unknown short option")
            << box << QStringList{QStringLiteral("-x")} << QStringLiteral("velumet-box");
    }
    QTest::newRow("velumet-measure, unknown long option")
        << measure << QStringList{QStringLiteral("--baud=9600")}
        << QStringLiteral("velumet-measure");
    // On this program the port must be a number.
    QTest::newRow("velumet-measure, port not a number")
        << measure << QStringList{QStringLiteral("--port"), QStringLiteral("COM3")}
        << QStringLiteral("velumet-measure");
    QTest::newRow("velumet-register, no command")
        << registerProgram << QStringList() << QStringLiteral("velumet-register");
    QTest::newRow("velumet-register, unknown command")
        << registerProgram << QStringList{QStringLiteral("erase")}
        << QStringLiteral("velumet-register");
    QTest::newRow("velumet-register, an option of another command")
        << registerProgram << QStringList{QStringLiteral("list"), QStringLiteral("--sex=f")}
        << QStringLiteral("velumet-register");
}

// Status 2, nothing on standard output, and on standard error one line that
// names the program followed by the hint (Qt may warn above them).
void TestCommandLine::badUsage()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QString, name);
    const Run result = run(program, arguments);
    QCOMPARE(result.status, 2);
    QCOMPARE(result.out, QString());
    // SkipEmptyParts drops the empty piece after the final newline, so the last element is the
    // hint line.
    const QStringList lines = result.err.split(u'\n', Qt::SkipEmptyParts);
    QVERIFY2(lines.size() >= 2, qPrintable(result.err));
    // Qt's warnings, if any, come before these two lines, so they are counted from the end.
    QVERIFY2(lines.at(lines.size() - 2).startsWith(name + QStringLiteral(": ")),
             qPrintable(result.err));
    QCOMPARE(lines.last(),
             QStringLiteral("Try '") + name + QStringLiteral(" --help' for more information."));
}

// A practice system set up with a folder that is not there hears of it at
// once, not at its first request; nothing opens.
void TestCommandLine::displayRefusesAMissingGdtFolder()
{
    // A fixed name under the temporary directory that is assumed not to exist.
    const QString missing = QDir(QDir::tempPath()).filePath(QStringLiteral("velumet-no-such-gdt"));
    const Run result = run(display, {QStringLiteral("--gdt"), missing});
    QCOMPARE(result.status, 2);
    QCOMPARE(result.out, QString());
    // The path between the two phrases is not checked word for word.
    QVERIFY2(result.err.contains(QStringLiteral("velumet-display: the GDT folder ")) &&
                 result.err.contains(QStringLiteral("does not exist")),
             qPrintable(result.err));
}

// No GUI is needed here: the tests only start processes and wait for them.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
