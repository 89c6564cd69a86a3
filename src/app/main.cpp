#include "common/commandline.h"
#include "common/sharedoptions.h"
#include "common/standardstreams.h"
#include "common/version.h"
#include "gdt/gdtfolder.h"
#include "gdt/gdtsettings.h"
#include "register/register.h"
#include "ui/form1.h"
#include "ui/practice/practicehandover.h"
#include "ui/practice/practicesettingsdialog.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QSettings>
#include <QTextStream>

namespace {

// --gdt takes its folder from the settings when none follows it; the
// parser knows no optional values, so a bare --gdt is given an empty one.
QStringList withGdtValue(QStringList arguments)
{
    for (int i = 1; i < arguments.size(); ++i) {
        const bool last = i + 1 == arguments.size();
        if (arguments[i] == u"--gdt" && (last || arguments[i + 1].startsWith(u'-')))
            arguments[i] = QStringLiteral("--gdt=");
    }
    return arguments;
}

} // namespace

int main(int argc, char *argv[])
{
    // Arguments come from a command line, which expects its answer there.
    if (argc > 1)
        standardstreams::useParentConsole();
    // Else the connection to the display could take a closed standard
    // error's number, and Qt's warnings would go down it.
    standardstreams::openClosedOnNullDevice();
    // QApplication first: it takes Qt's own options (-platform and the like)
    // out of the arguments before ours are looked at.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velumet Display"));
    QApplication::setApplicationDisplayName(QStringLiteral("Velumet Display"));
    QApplication::setApplicationVersion(velumet::version);
    // Lets the desktop match the window to its installed launcher and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.velumet.Display"));

    const QString program = QStringLiteral("velumet-display");
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Takes one measurement from the measuring box on a serial port and shows it:\n"
        "resistance, reactance, R-Hand, R-Foot and the phase angle. Type the port\n"
        "number into the Com-Port field and press Start; Clear empties the display\n"
        "and closes the port. Ctrl+B opens the analysis of the measurement for the\n"
        "person measured: the BIVA graph, the phase angle against healthy people,\n"
        "body composition, and a one-page PDF report (Ctrl+P). There a person of the\n"
        "register can be chosen: each measurement of theirs is kept, with their\n"
        "history, BIVA path and trend.\n"
        "\n"
        "With --gdt the window answers a practice system through GDT 2.1 files in\n"
        "FOLDER: a request (<our id><their id>.GDT, or .001, .002, ...) chooses its\n"
        "patient in the analysis window, adding them to the register or taking the\n"
        "practice system's data, and fills in their weight; Ctrl+G (Send to practice\n"
        "software) writes the answer <their id><our id>.GDT and the report beside it\n"
        "for the measurement on display. A request to show an examination (6311)\n"
        "shows the patient's history, a 6301 (patient data) only updates the register.\n"
        "Without FOLDER, --gdt takes the folder and our id from GDT-Einstellungen in the\n"
        "analysis window; the options given override them. The practice system may start\n"
        "the program for every request: a start for a folder a window of the same user\n"
        "already watches brings that window to the front and ends at once, with 0. An\n"
        "open request and an answer not yet written are kept until the next start on\n"
        "the folder."));
    const QCommandLineOption registerOption(
        QStringLiteral("register"),
        QStringLiteral("Keeps people and their measurements in <file> rather than in ") +
            registry::defaultPlace() + u'.',
        QStringLiteral("file"));
    const QCommandLineOption gdtOption(
        QStringLiteral("gdt"),
        QStringLiteral("Answers the practice system's GDT requests in <folder> (without one, "
                       "in the folder of the GDT settings)."),
        QStringLiteral("folder"));
    const QCommandLineOption gdtIdOption(
        QStringLiteral("gdt-id"),
        QStringLiteral("With --gdt: our GDT id in the file names, letters, digits, '-' or '_' "
                       "(default %1).")
            .arg(QLatin1String(gdt::defaultOurId)),
        QStringLiteral("id"));
    parser.addOptions({registerOption, gdtOption, gdtIdOption});
    if (const std::optional<int> status =
            commandline::parse(parser, withGdtValue(QApplication::arguments()), program))
        return *status;
    if (!parser.positionalArguments().isEmpty())
        return commandline::usageError(program, QStringLiteral("unexpected argument ") +
                                                    parser.positionalArguments().first());

    // The GDT settings velumet-measure reads too; the options override them.
    gdt::Settings practice = gdt::loadSettings(QSettings(QLatin1String(gdt::settingsOrganization),
                                                         QLatin1String(gdt::settingsApplication)));
    if (const std::optional<int> status =
            sharedoptions::readGdtId(parser, gdtOption, gdtIdOption, program, practice.ourId))
        return *status;
    if (parser.isSet(gdtOption)) {
        const QString given = parser.value(gdtOption);
        if (!given.isEmpty())
            practice.folder = given;
        if (practice.folder.isEmpty())
            return commandline::usageError(program,
                                           QStringLiteral("--gdt without a folder takes the one "
                                                          "of the GDT settings, and none is set"));
        if (const QString why = gdt::settingsProblem(practice); !why.isEmpty()) {
            QTextStream(stderr) << program << ": the GDT settings cannot be used: " << why << '\n';
            return commandline::exitBadUsage;
        }
        // A practice system that starts us with a folder that is not there
        // is set up wrongly: said at once, not at the first request.
        if (const auto problem =
                gdt::Folder(practice.folder, practice.ourId, practice.answerFolder).check()) {
            QTextStream(stderr) << program << ": " << problem->message << '\n';
            return commandline::exitBadUsage;
        }
        // The window already watching the folder takes it from here.
        if (PracticeHandover::handOver(practice.folder))
            return 0;
    }

    Form1 window;
    if (parser.isSet(registerOption))
        window.setRegisterPath(parser.value(registerOption));
    if (parser.isSet(gdtOption))
        window.linkPractice(practice);
    window.show();
    return QApplication::exec();
}
