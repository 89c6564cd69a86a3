/*
 * Declares velumet-measure's options as one struct: a QCommandLineOption per option, plus a
 * reference pair of the type sharedoptions provides. declare() fills the struct, and all() and
 * gdtOnly() turn it into lists of options. The members' order is the order --help shows. It is
 * also the order that declare's braced list must follow, since that list fills the members by
 * position.
 */
#pragma once

#include "common/sharedoptions.h"

#include <QCommandLineOption>
#include <QList>

// velumet-measure's options as declared: their names, help and values.
namespace measureoptions {

// Every option the program takes, in the order --help lists them.
struct Declared
{
    QCommandLineOption port;
    QCommandLineOption count;
    QCommandLineOption interval;
    QCommandLineOption timeout;
    QCommandLineOption format;
    QCommandLineOption output;
    QCommandLineOption listPorts;
    QCommandLineOption sex;
    QCommandLineOption age;
    QCommandLineOption height;
    QCommandLineOption weight;
    // Holds --reference and --reference-file as one pair, which all() lists as two separate
    // options.
    sharedoptions::ReferenceOptions reference;
    QCommandLineOption listReferences;
    QCommandLineOption person;
    QCommandLineOption registerFile;
    QCommandLineOption gdt;
    QCommandLineOption gdtId;
    QCommandLineOption gdtAnswerFolder;
    QCommandLineOption gdtCharset;
    QCommandLineOption gdtDecimal;
    QCommandLineOption gdtReportFolder;
    QCommandLineOption gdtReportPath;
    QCommandLineOption gdtDeviceTag;
    QCommandLineOption fhir;
    QCommandLineOption fhirIdentifierSystem;

    // Lists the options in the same order as the members, with the reference pair split into its
    // name and file options, 26 options in all. An option added as a member is missing from this
    // list until it is written here too.
    QList<QCommandLineOption> all() const
    {
        return {port,
                count,
                interval,
                timeout,
                format,
                output,
                listPorts,
                sex,
                age,
                height,
                weight,
                reference.name,
                reference.file,
                listReferences,
                person,
                registerFile,
                gdt,
                gdtId,
                gdtAnswerFolder,
                gdtCharset,
                gdtDecimal,
                gdtReportFolder,
                gdtReportPath,
                gdtDeviceTag,
                fhir,
                fhirIdentifierSystem};
    }

    // The options that change how --gdt answers, meaningless without it.
    QList<QCommandLineOption> gdtOnly() const
    {
        return {gdtAnswerFolder, gdtCharset,    gdtDecimal,
                gdtReportFolder, gdtReportPath, gdtDeviceTag};
    }
};

// Returns a freshly built Declared on each call, with the built-in reference names read anew.
Declared declare();

} // namespace measureoptions
