#include "common/commandline.h"
#include "common/sharedoptions.h"
#include "common/standardstreams.h"
#include "common/version.h"
#include "gdt/gdtfolder.h"
#include "register/register.h"
#include "ui/form1.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QSettings>
#include <QTextStream>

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
        "shows the patient's history."));
    const QCommandLineOption registerOption(
        QStringLiteral("register"),
        QStringLiteral("Keeps people and their measurements in <file> rather than in ") +
            registry::defaultPlace() + u'.',
        QStringLiteral("file"));
    const QCommandLineOption gdtOption(
        QStringLiteral("gdt"),
        QStringLiteral("Answers the practice system's GDT requests in <folder>."),
        QStringLiteral("folder"));
    const QCommandLineOption gdtIdOption(
        QStringLiteral("gdt-id"),
        QStringLiteral("With --gdt: our GDT id in the file names, letters, digits, '-' or '_' "
                       "(default %1).")
            .arg(QLatin1String(gdt::defaultOurId)),
        QStringLiteral("id"));
    parser.addOptions({registerOption, gdtOption, gdtIdOption});
    if (const std::optional<int> status =
            commandline::parse(parser, QApplication::arguments(), program))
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
        practice.folder = parser.value(gdtOption);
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
    }

    Form1 window;
    if (parser.isSet(registerOption))
        window.setRegisterPath(parser.value(registerOption));
    if (parser.isSet(gdtOption))
        window.linkPractice(practice);
    window.show();
    return QApplication::exec();
}
