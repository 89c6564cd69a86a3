/*
 * Reads the command-line options that several programs share. Each reader returns nothing when the
 * program may go on, or the exit status of a refusal, and writes into the caller's variable only
 * once the value has passed its check. Every refusal goes through commandline::usageError except
 * an unusable reference file, which is reported directly on standard error. readReference calls
 * refuseBothReferences first, so at most one of the two reference options ever reaches the code
 * that assigns the reference.
 */
#include "common/sharedoptions.h"

#include "common/commandline.h"
#include "fhir/fhirbundle.h"
#include "gdt/gdtfolder.h"

#include <QTextStream>

#include <variant>

namespace sharedoptions {

// Nothing is returned both when --format is absent and when it is valid, so the caller can tell
// the two apart only by value. For example, "--format csv" sets Csv, while "--format xml" returns
// the usage status and leaves value as it was.
std::optional<int> readFormat(const QCommandLineParser &parser, const QCommandLineOption &format,
                              const QString &program, recordformat::Format &value)
{
    if (!parser.isSet(format))
        return std::nullopt;
    const QString name = parser.value(format);
    if (name == QLatin1String("text"))
        value = recordformat::Format::Text;
    else if (name == QLatin1String("csv"))
        value = recordformat::Format::Csv;
    else if (name == QLatin1String("json"))
        value = recordformat::Format::Json;
    else
        return commandline::usageError(
            program, QStringLiteral("--format takes text, csv or json, not '%1'").arg(name));
    return std::nullopt;
}

std::optional<int> readRegister(const QCommandLineParser &parser,
                                const QCommandLineOption &registerFile, const QString &program,
                                QString &path)
{
    if (!parser.isSet(registerFile))
        return std::nullopt;
    // The parser gives an empty string for "--register=", which would otherwise pass as a path.
    if (parser.value(registerFile).isEmpty())
        return commandline::usageError(program, QStringLiteral("--register takes a file name"));
    path = parser.value(registerFile);
    return std::nullopt;
}

std::optional<int> readGdtId(const QCommandLineParser &parser, const QCommandLineOption &gdt,
                             const QCommandLineOption &gdtId, const QString &program,
                             QString &ourId)
{
    if (!parser.isSet(gdt)) {
        // Without --gdt there is no folder for the id to name files in, so an id given alone is
        // refused rather than ignored.
        if (parser.isSet(gdtId))
            return commandline::usageError(
                program, QStringLiteral("--gdt-id names our files in the folder of --gdt"));
        return std::nullopt;
    }
    // When --gdt-id is absent, the id the caller already put in ourId is checked too, so a default
    // must also satisfy gdt::idProblem. On refusal, ourId keeps its old value.
    const QString id = parser.isSet(gdtId) ? parser.value(gdtId) : ourId;
    if (const QString why = gdt::idProblem(id); !why.isEmpty())
        return commandline::usageError(program, QStringLiteral("--gdt-id: ") + why);
    ourId = id;
    return std::nullopt;
}

std::optional<int> refuseBothReferences(const QCommandLineParser &parser,
                                        const ReferenceOptions &options, const QString &program)
{
    if (parser.isSet(options.name) && parser.isSet(options.file))
        return commandline::usageError(program,
                                       QStringLiteral("--reference and --reference-file each name "
                                                      "the reference; give one of them"));
    return std::nullopt;
}

std::optional<int> readReference(const QCommandLineParser &parser, const ReferenceOptions &options,
                                 const QString &program, analysis::BivaReference &reference)
{
    if (const std::optional<int> status = refuseBothReferences(parser, options, program))
        return status;
    if (parser.isSet(options.name)) {
        const QString name = parser.value(options.name);
        const std::optional<analysis::BivaReference> builtIn = analysis::builtInReference(name);
        // builtInReference gives nothing for a name it does not know; the refusal then lists
        // options.namesTaken.
        if (!builtIn)
            return commandline::usageError(
                program,
                QStringLiteral("--reference takes %1, not '%2'").arg(options.namesTaken, name));
        reference = *builtIn;
    }
    if (parser.isSet(options.file)) {
        const QString path = parser.value(options.file);
        auto loaded = analysis::referenceFromFile(path);
        // referenceFromFile returns either an error or a reference. The error is described in the
        // same stream and form as a usage error, but with no help hint.
        if (const auto *error = std::get_if<analysis::ReferenceFileError>(&loaded)) {
            QTextStream(stderr) << program << ": cannot use the reference in " << path << ": "
                                << analysis::describe(*error) << '\n';
            return commandline::exitBadUsage;
        }
        // Reached only when get_if found no error, so the variant holds a BivaReference. It is
        // moved out because loaded is not used again.
        reference = std::get<analysis::BivaReference>(std::move(loaded));
    }
    return std::nullopt;
}

std::optional<int> readFhirIdentifierSystem(const QCommandLineParser &parser,
                                            const QCommandLineOption &system,
                                            const QString &program, QString &value)
{
    if (!parser.isSet(system))
        return std::nullopt;
    const QString given = parser.value(system);
    // An empty reason means the URI is accepted; value is written only then.
    const QString why = fhir::identifierSystemProblem(given);
    if (!why.isEmpty())
        return commandline::usageError(program, QStringLiteral("--fhir-identifier-system: ") + why);
    value = given;
    return std::nullopt;
}

} // namespace sharedoptions
