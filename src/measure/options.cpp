#include "measure/options.h"

#include "common/commandline.h"
#include "common/failure.h"
#include "common/numbertext.h"
#include "measure/optionstext.h"
#include "measure/platformhelp.h"
#include "register/register.h"

#include <QCommandLineParser>
#include <QLocale>
#include <QTextStream>

#include <optional>

namespace {

// A day: longer waits belong to a scheduler, and the event loop's timers
// count milliseconds in an int.
constexpr double maxSeconds = 86400;
// A whole answer takes 0.07 s on a 9600-baud line; a shorter wait could
// never be met.
constexpr double minTimeoutSeconds = 0.1;

// A number of seconds (or centimetres, kilograms) as the window reads it too.
std::optional<double> decimal(const QString &text)
{
    return numbertext::typedDecimal(text);
}

std::optional<int> wholeNumber(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// A reference file that cannot be used is no wrong usage of the command
// line: refused with its status, without the hint at --help.
int referenceFileError(const QString &path, const analysis::ReferenceFileError &error)
{
    QTextStream(stderr) << "velumet-measure: cannot use the reference in " << path << ": "
                        << analysis::describe(error) << '\n';
    return commandline::exitBadUsage;
}

} // namespace

std::variant<Options, int> parseOptions(const QStringList &arguments)
{
    const QString program = QStringLiteral("velumet-measure");
    const auto usageError = [&program](const QString &text) {
        return commandline::usageError(program, text);
    };
    QCommandLineParser parser;
    parser.setApplicationDescription(optionstext::description());
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("Measure on port N (1 to 32767); required."),
                                  QStringLiteral("N"));
    const QCommandLineOption count(
        QStringLiteral("count"),
        QStringLiteral("Take K measurements (default 1); 0 takes them until interrupted."),
        QStringLiteral("K"));
    const QCommandLineOption interval(
        QStringLiteral("interval"),
        QStringLiteral("Start one measurement every SECONDS (default 1; fractions allowed)."),
        QStringLiteral("SECONDS"));
    const QCommandLineOption timeout(
        QStringLiteral("timeout"),
        QStringLiteral("Wait up to SECONDS for each answer (default 2; fractions allowed; at "
                       "least 0.1)."),
        QStringLiteral("SECONDS"));
    const QCommandLineOption format(QStringLiteral("format"),
                                    QStringLiteral("Write records as text, csv or json "
                                                   "(default text)."),
                                    QStringLiteral("FORMAT"));
    const QCommandLineOption output(
        QStringLiteral("output"),
        QStringLiteral("Append the records to FILE, creating it if needed; each record reaches "
                       "the disk before the next measurement starts. ") +
            platformhelp::newOutputFile(),
        QStringLiteral("FILE"));
    const QCommandLineOption listPorts(
        QStringLiteral("list-ports"),
        QStringLiteral("List the port numbers that lead to a serial device, and the devices "
                       "no number leads to, then exit."));
    const QCommandLineOption sex(
        QStringLiteral("sex"),
        QStringLiteral("The subject's sex: female or male (f or m; any case). This and the "
                       "next three add the analysis described above to every record."),
        QStringLiteral("SEX"));
    const QCommandLineOption age(QStringLiteral("age"),
                                 QStringLiteral("The subject's age in whole years, 1 to 120."),
                                 QStringLiteral("YEARS"));
    const QCommandLineOption height(
        QStringLiteral("height"),
        QStringLiteral("The subject's height in centimetres, 30 to 250 (fractions as for "
                       "seconds)."),
        QStringLiteral("CM"));
    const QCommandLineOption weight(
        QStringLiteral("weight"),
        QStringLiteral("The subject's weight in kilograms, 1 to 400 (fractions as for seconds)."),
        QStringLiteral("KG"));
    const QStringList referenceNames = [] {
        QStringList names;
        for (const analysis::BivaReference &builtIn : analysis::builtInReferences())
            names << builtIn.name;
        return names;
    }();
    const QCommandLineOption reference(
        QStringLiteral("reference"),
        QStringLiteral("Compare the impedance vector with the built-in BIVA reference NAME: %1 "
                       "(default %2; see --list-references).")
            .arg(referenceNames.join(QStringLiteral(", ")), analysis::defaultReferenceName()),
        QStringLiteral("NAME"));
    const QCommandLineOption referenceFile(
        QStringLiteral("reference-file"),
        QStringLiteral("Compare it with a lab's own BIVA reference from the JSON file FILE "
                       "instead (see above); not together with --reference."),
        QStringLiteral("FILE"));
    const QCommandLineOption listReferences(
        QStringLiteral("list-references"),
        QStringLiteral("List the built-in BIVA references, each with its source, then exit."));
    const QCommandLineOption person(
        QStringLiteral("person"),
        QStringLiteral("Measure the person with the record number RECORD in the register: the "
                       "sex, the age on the day and the height come from there, --weight and "
                       "--height give this visit's; not together with --sex or --age. Every "
                       "measurement that gives values is kept in their history."),
        QStringLiteral("RECORD"));
    const QCommandLineOption gdt(
        QStringLiteral("gdt"),
        QStringLiteral("Answer the practice system's GDT requests in FOLDER (see above): each "
                       "names the person measured and their weight; not together with --person, "
                       "--sex, --age, --height or --weight."),
        QStringLiteral("FOLDER"));
    const QCommandLineOption gdtId(
        QStringLiteral("gdt-id"),
        QStringLiteral("With --gdt: our GDT id in the file names, letters, digits, '-' or '_' "
                       "(default %1).")
            .arg(QLatin1String(gdt::defaultOurId)),
        QStringLiteral("ID"));
    const QCommandLineOption registerFile(
        QStringLiteral("register"),
        QStringLiteral("With --person or --gdt: the register in FILE (default %1).")
            .arg(registry::defaultPlace()),
        QStringLiteral("FILE"));
    parser.addOptions({port, count, interval, timeout, format, output, listPorts, sex, age, height,
                       weight, reference, referenceFile, listReferences, person, registerFile, gdt,
                       gdtId});
    if (const std::optional<int> status = commandline::parse(parser, arguments, program))
        return *status;
    if (!parser.positionalArguments().isEmpty())
        return usageError(
            QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first()));

    Options options;
    if (parser.isSet(listPorts)) {
        for (const QCommandLineOption &measuring :
             {port, count, interval, timeout, format, output, sex, age, height, weight, reference,
              referenceFile, listReferences, person, registerFile, gdt, gdtId})
            if (parser.isSet(measuring))
                return usageError(QStringLiteral("--list-ports takes no other option"));
        options.listPorts = true;
        return options;
    }
    if (parser.isSet(listReferences)) {
        for (const QString &name : parser.optionNames())
            if (name != QLatin1String("list-references"))
                return usageError(QStringLiteral("--list-references takes no other option"));
        options.listReferences = true;
        return options;
    }

    if (!parser.isSet(port))
        return usageError(QStringLiteral("--port N is required"));
    const std::optional<int> portNumber = wholeNumber(parser.value(port));
    if (!portNumber || *portNumber < 1 || *portNumber > 32767)
        return usageError(QStringLiteral("--port takes a number from 1 to 32767, not '%1'")
                              .arg(parser.value(port)));
    options.port = *portNumber;

    if (parser.isSet(count)) {
        const std::optional<int> k = wholeNumber(parser.value(count));
        if (!k || *k < 0)
            return usageError(QStringLiteral("--count takes a whole number, 0 or more, not '%1'")
                                  .arg(parser.value(count)));
        options.count = *k;
    }
    if (parser.isSet(interval)) {
        const std::optional<double> s = decimal(parser.value(interval));
        if (!s || *s < 0 || *s > maxSeconds)
            return usageError(QStringLiteral("--interval takes seconds from 0 to 86400, not '%1'")
                                  .arg(parser.value(interval)));
        options.intervalSeconds = *s;
    }
    if (parser.isSet(timeout)) {
        const std::optional<double> s = decimal(parser.value(timeout));
        if (!s || *s < minTimeoutSeconds || *s > maxSeconds)
            return usageError(QStringLiteral("--timeout takes seconds from 0.1 (an answer takes "
                                             "0.07 s on the line) to 86400, not '%1'")
                                  .arg(parser.value(timeout)));
        options.timeoutSeconds = *s;
    }
    if (parser.isSet(format)) {
        const QString name = parser.value(format);
        if (name == QLatin1String("text"))
            options.format = Options::Format::Text;
        else if (name == QLatin1String("csv"))
            options.format = Options::Format::Csv;
        else if (name == QLatin1String("json"))
            options.format = Options::Format::Json;
        else
            return usageError(
                QStringLiteral("--format takes text, csv or json, not '%1'").arg(name));
    }
    if (parser.isSet(output)) {
        options.output = parser.value(output);
        if (options.output.isEmpty())
            return usageError(QStringLiteral("--output takes a file name"));
    }

    if (parser.isSet(sex)) {
        options.subject.sex = analysis::sexFromText(parser.value(sex));
        if (!options.subject.sex)
            return usageError(QStringLiteral("--sex takes female or male (or f, m), not '%1'")
                                  .arg(parser.value(sex)));
    }
    using Limits = analysis::SubjectLimits;
    if (parser.isSet(age)) {
        const std::optional<int> years = wholeNumber(parser.value(age));
        if (!years || *years < Limits::ageMin || *years > Limits::ageMax)
            return usageError(QStringLiteral("--age takes whole years from %1 to %2, not '%3'")
                                  .arg(Limits::ageMin)
                                  .arg(Limits::ageMax)
                                  .arg(parser.value(age)));
        options.subject.age = years;
    }
    if (parser.isSet(height)) {
        const std::optional<double> cm = decimal(parser.value(height));
        if (!cm || *cm < Limits::heightMinCm || *cm > Limits::heightMaxCm)
            return usageError(QStringLiteral("--height takes centimetres from %1 to %2, not '%3'")
                                  .arg(Limits::heightMinCm)
                                  .arg(Limits::heightMaxCm)
                                  .arg(parser.value(height)));
        options.subject.heightCm = cm;
    }
    if (parser.isSet(weight)) {
        const std::optional<double> kg = decimal(parser.value(weight));
        if (!kg || *kg < Limits::weightMinKg || *kg > Limits::weightMaxKg)
            return usageError(QStringLiteral("--weight takes kilograms from %1 to %2, not '%3'")
                                  .arg(Limits::weightMinKg)
                                  .arg(Limits::weightMaxKg)
                                  .arg(parser.value(weight)));
        options.subject.weightKg = kg;
    }
    if (parser.isSet(person)) {
        // The register knows who the person is; typed again, they could
        // contradict it.
        if (parser.isSet(sex) || parser.isSet(age))
            return usageError(QStringLiteral("--person takes the sex and the age from the "
                                             "register; give --sex and --age only without it"));
        options.person = parser.value(person);
        const QString why = registry::recordNumberProblem(options.person);
        if (!why.isEmpty())
            return usageError(QStringLiteral("--person: ") + why);
    }
    if (parser.isSet(gdt)) {
        // The request says who is measured and what they weigh; typed
        // again, it could contradict the practice system.
        for (const QCommandLineOption &subjectOption : {person, sex, age, height, weight})
            if (parser.isSet(subjectOption))
                return usageError(QStringLiteral("--gdt takes the person from each request; give "
                                                 "--%1 only without it")
                                      .arg(subjectOption.names().constFirst()));
        options.gdtFolder = parser.value(gdt);
        if (options.gdtFolder.isEmpty())
            return usageError(QStringLiteral("--gdt takes a folder"));
        if (parser.isSet(gdtId))
            options.gdtId = parser.value(gdtId);
        const QString why = gdt::idProblem(options.gdtId);
        if (!why.isEmpty())
            return usageError(QStringLiteral("--gdt-id: ") + why);
    } else if (parser.isSet(gdtId)) {
        return usageError(QStringLiteral("--gdt-id names our files in the folder of --gdt"));
    }
    if (parser.isSet(registerFile)) {
        if (!parser.isSet(person) && !parser.isSet(gdt))
            return usageError(QStringLiteral("--register names the register of --person or --gdt"));
        options.registerPath = parser.value(registerFile);
        if (options.registerPath.isEmpty())
            return usageError(QStringLiteral("--register takes a file name"));
    }
    // Two references would leave it to the order of the options which one
    // the records name.
    if (parser.isSet(reference) && parser.isSet(referenceFile))
        return usageError(QStringLiteral("--reference and --reference-file each name the "
                                         "reference; give one of them"));
    // A reference without a subject would be silently unused.
    if ((parser.isSet(reference) || parser.isSet(referenceFile)) && !options.analyses())
        return usageError(QStringLiteral("a reference needs a subject: --sex, --age, --height, "
                                         "--weight, --person or --gdt"));
    if (parser.isSet(reference)) {
        const std::optional<analysis::BivaReference> builtIn =
            analysis::builtInReference(parser.value(reference));
        if (!builtIn)
            return usageError(
                QStringLiteral("--reference takes %1, not '%2'")
                    .arg(referenceNames.join(QStringLiteral(", ")), parser.value(reference)));
        options.reference = *builtIn;
    }
    if (parser.isSet(referenceFile)) {
        const QString path = parser.value(referenceFile);
        if (path.isEmpty())
            return usageError(QStringLiteral("--reference-file takes a file name"));
        auto loaded = analysis::referenceFromFile(path);
        if (const auto *error = std::get_if<analysis::ReferenceFileError>(&loaded))
            return referenceFileError(path, *error);
        options.reference = std::get<analysis::BivaReference>(std::move(loaded));
    }
    return options;
}
