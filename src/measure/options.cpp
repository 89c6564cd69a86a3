/*
 * Turns the velumet-measure command line into Options, or into the exit status to return when it
 * is refused. parseOptions declares the options, rejects stray arguments, and loads the saved GDT
 * settings only for a --gdt run. It then hands one Options to a fixed row of stages, each filling
 * its part and returning a status on its first bad value. Later stages read what earlier ones set,
 * and listing options end the parse before any stage runs.
 */
#include "measure/options.h"

#include "common/commandline.h"
#include "common/numbertext.h"
#include "common/sharedoptions.h"
#include "measure/optionsdeclared.h"
#include "measure/optionstext.h"
#include "measure/platformhelp.h"
#include "register/register.h"

#include <QCommandLineParser>

#include <algorithm>
#include <limits>
#include <optional>

namespace {

using measureoptions::Declared;

// A day: longer waits belong to a scheduler, and the event loop's timers
// count milliseconds in an int.
constexpr double maxSeconds = 86400;
// A whole answer takes 0.07 s on a 9600-baud line; a shorter wait could
// never be met.
constexpr double minTimeoutSeconds = 0.1;

QString program()
{
    return QStringLiteral("velumet-measure");
}

// Every refusal goes through commandline::usageError with this program's name, and its result is
// the status parseOptions hands back.
int usageError(const QString &text)
{
    return commandline::usageError(program(), text);
}

// --list-ports and --list-references answer alone: nothing else was asked.
std::optional<int> readListing(const QCommandLineParser &parser, const Declared &declared,
                               Options &options)
{
    // An option counts as alone when every name the parser saw equals its first name:
    // "--list-ports --port 3" yields list-ports and port, so it is refused.
    const auto alone = [&parser](const QCommandLineOption &listing) {
        const QStringList given = parser.optionNames();
        return std::all_of(given.begin(), given.end(), [&listing](const QString &name) {
            return name == listing.names().constFirst();
        });
    };
    // --list-ports is checked first, so giving both listings is refused as --list-ports with
    // another option.
    if (parser.isSet(declared.listPorts)) {
        if (!alone(declared.listPorts))
            return usageError(QStringLiteral("--list-ports takes no other option"));
        options.listPorts = true;
    } else if (parser.isSet(declared.listReferences)) {
        if (!alone(declared.listReferences))
            return usageError(QStringLiteral("--list-references takes no other option"));
        options.listReferences = true;
    }
    return std::nullopt;
}

// The port, the pace of the series, and where its records go.
std::optional<int> readLine(const QCommandLineParser &parser, const Declared &declared,
                            Options &options)
{
    // --port is required in every measuring run, --gdt included; only the listings go without it,
    // since they return before this stage.
    if (!parser.isSet(declared.port))
        return usageError(QStringLiteral("--port N is required"));
    // Values outside 1 to 32767 are refused, for example 0, and the message quotes the text as
    // typed.
    const std::optional<int> port = numbertext::bounded(parser.value(declared.port), 1, 32767);
    if (!port)
        return usageError(QStringLiteral("--port takes a number from 1 to 32767, not '%1'")
                              .arg(parser.value(declared.port)));
    options.port = *port;

    // Left unset, count keeps its default. 0 is accepted and means no end, as GdtRun::isComplete
    // never holds for it.
    if (parser.isSet(declared.count)) {
        const std::optional<int> count =
            numbertext::bounded(parser.value(declared.count), 0, std::numeric_limits<int>::max());
        if (!count)
            return usageError(QStringLiteral("--count takes a whole number, 0 or more, not '%1'")
                                  .arg(parser.value(declared.count)));
        options.count = *count;
    }
    if (parser.isSet(declared.interval)) {
        // The ceiling of 86400 s is 86,400,000 ms, which fits in an int's 2,147,483,647.
        const std::optional<double> seconds =
            numbertext::bounded(parser.value(declared.interval), 0.0, maxSeconds);
        if (!seconds)
            return usageError(QStringLiteral("--interval takes seconds from 0 to 86400, not '%1'")
                                  .arg(parser.value(declared.interval)));
        options.intervalSeconds = *seconds;
    }
    // The lower bound is minTimeoutSeconds, so 0.05 is refused while 0.1 is taken.
    if (parser.isSet(declared.timeout)) {
        const std::optional<double> seconds =
            numbertext::bounded(parser.value(declared.timeout), minTimeoutSeconds, maxSeconds);
        if (!seconds)
            return usageError(QStringLiteral("--timeout takes seconds from 0.1 (an answer takes "
                                             "0.07 s on the line) to 86400, not '%1'")
                                  .arg(parser.value(declared.timeout)));
        options.timeoutSeconds = *seconds;
    }
    // A refusal status from the shared format reader is returned as is.
    if (const std::optional<int> status =
            sharedoptions::readFormat(parser, declared.format, program(), options.format))
        return status;
    if (parser.isSet(declared.output)) {
        // An empty value is refused instead of being read as standard output, which is what main
        // makes of an absent --output.
        options.output = parser.value(declared.output);
        if (options.output.isEmpty())
            return usageError(QStringLiteral("--output takes a file name"));
    }
    return std::nullopt;
}

// The subject as the options describe them.
std::optional<int> readSubject(const QCommandLineParser &parser, const Declared &declared,
                               Options &options)
{
    analysis::Subject &subject = options.subject;
    // Each value is checked as it is read, so the first bad one ends the stage and the options
    // after it are not looked at.
    if (parser.isSet(declared.sex)) {
        // sexFromText gives nothing for text it does not take, and that empty result is the
        // refusal.
        subject.sex = analysis::sexFromText(parser.value(declared.sex));
        if (!subject.sex)
            return usageError(QStringLiteral("--sex takes female or male (or f, m), not '%1'")
                                  .arg(parser.value(declared.sex)));
    }
    using Limits = analysis::SubjectLimits;
    if (parser.isSet(declared.age)) {
        // The ranges come from analysis::SubjectLimits and are printed from there too, so each
        // message follows any change to the limits.
        subject.age =
            numbertext::bounded(parser.value(declared.age), Limits::ageMin, Limits::ageMax);
        if (!subject.age)
            return usageError(QStringLiteral("--age takes whole years from %1 to %2, not '%3'")
                                  .arg(Limits::ageMin)
                                  .arg(Limits::ageMax)
                                  .arg(parser.value(declared.age)));
    }
    if (parser.isSet(declared.height)) {
        subject.heightCm = numbertext::bounded(parser.value(declared.height), Limits::heightMinCm,
                                               Limits::heightMaxCm);
        if (!subject.heightCm)
            return usageError(QStringLiteral("--height takes centimetres from %1 to %2, not '%3'")
                                  .arg(Limits::heightMinCm)
                                  .arg(Limits::heightMaxCm)
                                  .arg(parser.value(declared.height)));
    }
    if (parser.isSet(declared.weight)) {
        subject.weightKg = numbertext::bounded(parser.value(declared.weight), Limits::weightMinKg,
                                               Limits::weightMaxKg);
        if (!subject.weightKg)
            return usageError(QStringLiteral("--weight takes kilograms from %1 to %2, not '%3'")
                                  .arg(Limits::weightMinKg)
                                  .arg(Limits::weightMaxKg)
                                  .arg(parser.value(declared.weight)));
    }
    return std::nullopt;
}

// How --gdt answers: the saved settings already in values, each option over
// its setting.
std::optional<int> readGdtSettings(const QCommandLineParser &parser, const Declared &declared,
                                   gdt::Settings &values)
{
    // Any --gdt-only option is refused without --gdt, and the message names that option's first
    // name.
    for (const QCommandLineOption &option : declared.gdtOnly()) {
        if (parser.isSet(option) && !parser.isSet(declared.gdt))
            return usageError(QStringLiteral("--%1 is for the answers of --gdt")
                                  .arg(option.names().constFirst()));
    }
    if (!parser.isSet(declared.gdt))
        return std::nullopt;
    // Overwrites a setting only when its option is given, so the saved value stays otherwise; the
    // device tag goes through it as well.
    const auto folder = [&](const QCommandLineOption &option, QString &value) {
        if (parser.isSet(option))
            value = parser.value(option);
    };
    folder(declared.gdtAnswerFolder, values.answerFolder);
    folder(declared.gdtReportFolder, values.reportFolder);
    folder(declared.gdtReportPath, values.reportFolderAsSeen);
    folder(declared.gdtDeviceTag, values.defaultDeviceTag);
    if (parser.isSet(declared.gdtCharset)) {
        const std::optional<gdt::CharsetChoice> choice =
            gdt::charsetChoiceFromKey(parser.value(declared.gdtCharset));
        if (!choice)
            return usageError(QStringLiteral("--gdt-charset takes automatic, ascii, cp437, "
                                             "latin1 or windows-1252, not '%1'")
                                  .arg(parser.value(declared.gdtCharset)));
        values.charset = *choice;
    }
    if (parser.isSet(declared.gdtDecimal)) {
        const QString separator = parser.value(declared.gdtDecimal);
        // Only the exact words comma and point are taken; "Comma" is refused.
        if (separator == u"comma")
            values.decimal = gdt::DecimalSeparator::Comma;
        else if (separator == u"point")
            values.decimal = gdt::DecimalSeparator::Point;
        else
            return usageError(
                QStringLiteral("--gdt-decimal takes comma or point, not '%1'").arg(separator));
    }
    // The check runs on the merged values, so a saved setting can refuse a run even when every
    // option given is valid.
    if (const QString why = gdt::settingsProblem(values); !why.isEmpty())
        return usageError(QStringLiteral("the GDT settings cannot be used: ") + why);
    return std::nullopt;
}

// Who is measured when the register or the practice system knows them, and
// the register that keeps their visits.
std::optional<int> readPersonAndGdtLink(const QCommandLineParser &parser, const Declared &declared,
                                        Options &options)
{
    // --person rules out --sex and --age but still allows --height and --weight.
    if (parser.isSet(declared.person)) {
        // The register knows who the person is; typed again, they could
        // contradict it.
        if (parser.isSet(declared.sex) || parser.isSet(declared.age))
            return usageError(QStringLiteral("--person takes the sex and the age from the "
                                             "register; give --sex and --age only without it"));
        options.person = parser.value(declared.person);
        // An empty text from recordNumberProblem means the number is accepted.
        const QString why = registry::recordNumberProblem(options.person);
        if (!why.isEmpty())
            return usageError(QStringLiteral("--person: ") + why);
    }
    // With --gdt, --person and every subject option are refused, and the first one given in this
    // list is named.
    if (parser.isSet(declared.gdt)) {
        // The request says who is measured and what they weigh; typed
        // again, it could contradict the practice system.
        for (const QCommandLineOption &subjectOption :
             {declared.person, declared.sex, declared.age, declared.height, declared.weight})
            if (parser.isSet(subjectOption))
                return usageError(QStringLiteral("--gdt takes the person from each request; give "
                                                 "--%1 only without it")
                                      .arg(subjectOption.names().constFirst()));
        // This is the only place the folder is set, after parseOptions cleared any saved one.
        options.gdt.folder = parser.value(declared.gdt);
        if (options.gdt.folder.isEmpty())
            return usageError(QStringLiteral("--gdt takes a folder"));
    }
    if (const std::optional<int> status = sharedoptions::readGdtId(
            parser, declared.gdt, declared.gdtId, program(), options.gdt.ourId))
        return status;
    // Runs after the folder check above, so settings are merged only once a non-empty folder is
    // known.
    if (const std::optional<int> status = readGdtSettings(parser, declared, options.gdt))
        return status;
    // The register is opened only for --person or --gdt, so a --register without either is
    // refused.
    if (parser.isSet(declared.registerFile) && !parser.isSet(declared.person) &&
        !parser.isSet(declared.gdt))
        return usageError(QStringLiteral("--register names the register of --person or --gdt"));
    return sharedoptions::readRegister(parser, declared.registerFile, program(),
                                       options.registerPath);
}

// Where each measurement's FHIR bundle goes: only for a person the register
// knows, whose record number names them at the hospital.
std::optional<int> readFhir(const QCommandLineParser &parser, const Declared &declared,
                            Options &options)
{
    // An identifier system without --fhir is refused before --fhir itself is looked at.
    if (parser.isSet(declared.fhirIdentifierSystem) && !parser.isSet(declared.fhir))
        return usageError(QStringLiteral("--fhir-identifier-system goes with --fhir"));
    if (!parser.isSet(declared.fhir))
        return std::nullopt;
    // Reads the person and folder from options, not from the parser, so it depends on
    // readPersonAndGdtLink having run first.
    if (options.person.isEmpty() && options.gdt.folder.isEmpty())
        return usageError(QStringLiteral("--fhir needs the person from the register: --person "
                                         "or --gdt"));
    options.fhirFile = parser.value(declared.fhir);
    if (options.fhirFile.isEmpty())
        return usageError(QStringLiteral("--fhir takes a file name"));
    return sharedoptions::readFhirIdentifierSystem(parser, declared.fhirIdentifierSystem, program(),
                                                   options.fhirIdentifierSystem);
}

// What the impedance vector is compared with.
std::optional<int> readReference(const QCommandLineParser &parser, const Declared &declared,
                                 Options &options)
{
    const sharedoptions::ReferenceOptions &reference = declared.reference;
    if (const std::optional<int> status =
            sharedoptions::refuseBothReferences(parser, reference, program()))
        return status;
    // A reference without a subject would be silently unused.
    if (reference.given(parser) && !options.analyses())
        return usageError(QStringLiteral("a reference needs a subject: --sex, --age, --height, "
                                         "--weight, --person or --gdt"));
    // An empty --reference-file value is refused here, before the shared reader sees it.
    if (parser.isSet(reference.file) && parser.value(reference.file).isEmpty())
        return usageError(QStringLiteral("--reference-file takes a file name"));
    return sharedoptions::readReference(parser, reference, program(), options.reference);
}

} // namespace

std::variant<Options, int> parseOptions(const QStringList &arguments,
                                        const std::function<gdt::Settings()> &saved)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(optionstext::description());
    const Declared declared = measureoptions::declare();
    parser.addOptions(declared.all());
    if (const std::optional<int> status = commandline::parse(parser, arguments, program()))
        return *status;
    // Any word not taken by an option is refused, and the first one is named.
    if (!parser.positionalArguments().isEmpty())
        return usageError(
            QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first()));

    // When no loader is passed, options.gdt stays at its defaults even with --gdt.
    Options options;
    // Read only for a run that answers a practice system: every other start,
    // --version too, goes without opening a settings file.
    if (saved && parser.isSet(declared.gdt))
        options.gdt = saved();
    // The folder is --gdt's alone.
    options.gdt.folder.clear();
    // Listings are read before any stage, which is why they need no --port.
    if (const std::optional<int> status = readListing(parser, declared, options))
        return *status;
    if (options.listPorts || options.listReferences)
        return options;
    using Stage = std::optional<int> (*)(const QCommandLineParser &, const Declared &, Options &);
    // The stages run in this order and the first refusal ends the parse: readFhir and
    // readReference read fields set by the stages before them.
    for (const Stage stage : {readLine, readSubject, readPersonAndGdtLink, readFhir, readReference})
        if (const std::optional<int> status = stage(parser, declared, options))
            return *status;
    return options;
}
