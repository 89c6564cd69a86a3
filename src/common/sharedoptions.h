#pragma once

#include "analysis/reference.h"
#include "record/record.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>

#include <optional>

// The options more than one of our programs take, read alike and refused in
// the same words by each. Each program declares them with its own help
// text. A reader leaves its value as it was when the option is not given;
// when it refuses one it says why on standard error, as commandline::parse()
// does, and returns the status to exit with.
namespace sharedoptions {

// --format: text, csv or json.
std::optional<int> readFormat(const QCommandLineParser &parser, const QCommandLineOption &format,
                              const QString &program, recordformat::Format &value);

// --register FILE: a file name, never empty.
std::optional<int> readRegister(const QCommandLineParser &parser,
                                const QCommandLineOption &registerFile, const QString &program,
                                QString &path);

// --gdt-id ID: only with --gdt, and an id our file names can hold; with
// --gdt alone, the id already in ourId must be one too.
std::optional<int> readGdtId(const QCommandLineParser &parser, const QCommandLineOption &gdt,
                             const QCommandLineOption &gdtId, const QString &program,
                             QString &ourId);

// --reference NAME, a built-in reference, or --reference-file FILE, a lab's own.
struct ReferenceOptions
{
    QCommandLineOption name;
    QCommandLineOption file;
    // What --reference takes, as a refusal of a name no reference has says it.
    QString namesTaken;

    bool given(const QCommandLineParser &parser) const
    {
        return parser.isSet(name) || parser.isSet(file);
    }
};

// Two references would leave it to the order of the options which one is
// used: refused before a program looks further at either.
std::optional<int> refuseBothReferences(const QCommandLineParser &parser,
                                        const ReferenceOptions &options, const QString &program);

// Whichever is given, both being refused. A file that cannot be used is no
// wrong usage of the command line: refused with the status of one, but
// without the hint at --help.
std::optional<int> readReference(const QCommandLineParser &parser, const ReferenceOptions &options,
                                 const QString &program, analysis::BivaReference &reference);

// --fhir-identifier-system URI: an absolute URI naming the namespace of
// the practice's record numbers.
std::optional<int> readFhirIdentifierSystem(const QCommandLineParser &parser,
                                            const QCommandLineOption &system,
                                            const QString &program, QString &value);

} // namespace sharedoptions
