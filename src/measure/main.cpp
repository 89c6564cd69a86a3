#include "common/commandline.h"
#include "common/quitonsignals.h"
#include "common/standardstreams.h"
#include "common/version.h"
#include "fhir/fhirhistory.h"
#include "measure/exitstatus.h"
#include "measure/fhirlines.h"
#include "measure/gdtrun.h"
#include "measure/guiplatform.h"
#include "measure/options.h"
#include "measure/personvisits.h"
#include "measure/portlist.h"
#include "measure/referencelist.h"
#include "measure/reportlibrary.h"
#include "measure/series.h"
#include "record/recordsink.h"
#include "register/register.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QTextStream>

#include <cstring>
#include <memory>
#include <optional>
#include <system_error>

namespace {

// Runs a series, or the answering of GDT requests, until it is done or
// stopped, and hands on its status once it, and with it the port, is gone.
// notBegun is the status when it cannot begin.
template <typename Run> int runToEnd(std::optional<Run> &run, bool untilStopped, int notBegun)
{
    const auto stoppedStatus = [untilStopped](int signal) {
        return untilStopped ? exitstatus::measurementFailed : 128 + signal;
    };
    QObject::connect(&*run, &Run::finished, QCoreApplication::instance(), &QCoreApplication::quit);
    QObject::connect(&*run, &Run::lineReleased, QCoreApplication::instance(),
                     &QCoreApplication::quit);
    const auto end = [&](QuitOnSignals &quitOnSignals, int signal) {
        const int status =
            signal != 0 && !untilStopped && !run->isComplete() ? 128 + signal : run->status();
        run.reset();
        return quitOnSignals.finish(status);
    };
    int signal = 0;
    {
        QuitOnSignals quitOnSignals(stoppedStatus);
        if (!run->begin()) {
            run.reset();
            return quitOnSignals.finish(notBegun);
        }
        QCoreApplication::exec();
        signal = quitOnSignals.received();
        if (!run->holdLine())
            return end(quitOnSignals, signal);
    }
    // The answer to the last command may still be on its way; the run
    // keeps the port until it cannot reach the next one. Watched anew,
    // since the first stop request has used up its grace: another one
    // ends the wait.
    QuitOnSignals quitOnSignals(stoppedStatus);
    QCoreApplication::exec();
    return end(quitOnSignals, signal);
}

// --gdt writes the report, whose text needs Qt Gui's fonts; every other run
// stays a plain console program that never loads them. Looked for before
// the options are parsed, since the application comes first.
bool wantsReport(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--gdt") == 0 || std::strncmp(argv[i], "--gdt=", 6) == 0)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    standardstreams::openClosedOnNullDevice();
    // A report plugin that is missing or broken is said once the command
    // line is known to want it: --help and the like still work.
    std::optional<ReportLibrary> report;
    if (wantsReport(argc, argv)) {
        guiplatform::prepareWithoutScreen();
        report.emplace(guiplatform::programFolder());
    }
    const std::unique_ptr<QCoreApplication> app =
        report && report->writer() ? report->writer()->application(argc, argv)
                                   : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velumet-measure"));
    QCoreApplication::setApplicationVersion(velumet::version);
    QTextStream err(stderr);
    standardstreams::letWritesFail();

    // The window's settings: what the user set there holds here too, unless
    // an option says otherwise.
    const std::variant<Options, int> parsed = parseOptions(QCoreApplication::arguments(), [] {
        return gdt::loadSettings(QSettings(QLatin1String(gdt::settingsOrganization),
                                           QLatin1String(gdt::settingsApplication)));
    });
    if (const int *status = std::get_if<int>(&parsed))
        return *status;
    const Options &options = std::get<Options>(parsed);
    if (options.listPorts)
        return printPortList();
    if (options.listReferences)
        return printReferenceList();

    // The person is looked up before the port is opened: a wrong record
    // number must not cost a measurement.
    registry::Register people(QStringLiteral("velumet-measure"));
    std::optional<PersonVisits> visits;
    if (!options.gdt.folder.isEmpty()) {
        // Without its report no request could be answered: said before the
        // register is made or the port opened, as a wrong installation.
        if (!report->writer()) {
            err << "velumet-measure: " << report->problem() << "\n";
            return commandline::exitBadUsage;
        }
        // A folder we cannot use is a wrong command line: said before the
        // register is made or the port opened.
        if (const auto problem =
                gdt::Folder(options.gdt.folder, options.gdt.ourId, options.gdt.answerFolder)
                    .check()) {
            err << "velumet-measure: " << problem->message << "\n";
            return commandline::exitBadUsage;
        }
        const QString reports = gdt::reportFolderOf(options.gdt);
        if (!QFileInfo(reports).isDir()) {
            err << "velumet-measure: the folder for reports " << QDir::toNativeSeparators(reports)
                << " does not exist\n";
            return commandline::exitBadUsage;
        }
    }
    if (!options.gdt.folder.isEmpty() || !options.person.isEmpty()) {
        const QString path =
            options.registerPath.isEmpty() ? registry::defaultPath() : options.registerPath;
        if (const auto problem = people.open(path)) {
            err << "velumet-measure: cannot use the register: " << problem->message << "\n";
            return commandline::exitBadUsage;
        }
        for (const QString &warning : people.warnings())
            err << "velumet-measure: warning: " << warning << "\n";
    }
    if (!options.person.isEmpty()) {
        const registry::Result<registry::Person> person = people.person(options.person);
        if (const auto *problem = std::get_if<registry::Problem>(&person)) {
            err << "velumet-measure: " << problem->message << "\n";
            return commandline::exitBadUsage;
        }
        visits.emplace(people, std::get<registry::Person>(person), options.subject);
    }

    // The bundles' file, like the records', is opened before the port.
    std::optional<FhirLines> fhirLines;
    if (!options.fhirFile.isEmpty()) {
        const registry::Result<QString> system =
            fhir::identifierSystem(people, options.fhirIdentifierSystem);
        if (const auto *problem = std::get_if<registry::Problem>(&system)) {
            err << "velumet-measure: cannot use the register: " << problem->message << "\n";
            return commandline::exitBadUsage;
        }
        fhirLines.emplace(std::get<QString>(system));
        if (!fhirLines->open(options.fhirFile)) {
            err << "velumet-measure: cannot write to " << options.fhirFile << ": "
                << fhirLines->errorString() << "\n";
            return commandline::exitBadUsage;
        }
    }
    FhirLines *const fhirTo = fhirLines ? &*fhirLines : nullptr;

    // Records with an analysis carry the person's sex, age, height and
    // weight (--person and --gdt give them too): a new file of them is the
    // user's alone.
    RecordSink sink(options.format, options.analyses());
    if (!sink.open(options.output, options.analyses() ? OutputFile::Privacy::OwnerOnly
                                                      : OutputFile::Privacy::Default)) {
        // Wrong usage by its status, but no hint at --help: the command line
        // was right, the file is not.
        const QString file =
            options.output.isEmpty() ? QStringLiteral("standard output") : options.output;
        err << "velumet-measure: cannot write to " << file << ": " << sink.errorString() << "\n";
        if (sink.openError() == RecordSink::OpenError::ColumnsDiffer)
            err << "velumet-measure: records with and without an analysis (--sex, --age, "
                   "--height, --weight) go into files of their own\n";
        return commandline::exitBadUsage;
    }
    try {
        // A run stopped before its count gives the status a shell gives a
        // program a signal ended; one meant to run until stopped ends by the
        // rule of its records, for stopping it is how it ends.
        if (!options.gdt.folder.isEmpty()) {
            std::optional<GdtRun> run(std::in_place, options, people, sink, *report->writer());
            run->writeFhirTo(fhirTo);
            // The folder was usable a moment ago.
            return runToEnd(run, options.count == 0, commandline::exitBadUsage);
        }
        std::optional<Series> series(std::in_place, options, sink);
        if (visits)
            series->keepIn(&*visits);
        series->writeFhirTo(fhirTo);
        return runToEnd(series, options.count == 0, exitstatus::portUnavailable);
    } catch (const std::system_error &error) {
        err << "velumet-measure: " << error.what() << "\n";
        return exitstatus::measurementFailed;
    }
}
