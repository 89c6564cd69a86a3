#pragma once

#include "analysis/reference.h"
#include "analysis/subject.h"
#include "gdt/gdtfolder.h"
#include "gdt/gdtsettings.h"
#include "record/record.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <variant>

// What a run of velumet-measure was asked to do.
struct Options
{
    using Format = recordformat::Format;

    bool listPorts = false;
    bool listReferences = false;
    int port = 0;
    // 0: until interrupted.
    int count = 1;
    double intervalSeconds = 1.0;
    double timeoutSeconds = 2.0;
    Format format = Format::Text;
    // Empty: standard output.
    QString output;

    // The person measured, as far as the options told; with none of them,
    // records carry no analysis and are as they always were.
    analysis::Subject subject;
    // What the impedance vector is compared with: a built-in reference, or
    // a lab's own from --reference-file.
    analysis::BivaReference reference =
        *analysis::builtInReference(analysis::defaultReferenceName());

    // The person from the register (--person), whose sex, date of birth and
    // height stand for the subject; empty: none.
    QString person;
    // Empty: the register in the user's data folder.
    QString registerPath;

    // The link to the practice system: the saved settings with the --gdt
    // options over them. Its folder is --gdt's, where each request names the
    // person measured; empty: no link.
    gdt::Settings gdt;
    // Where each measurement's FHIR bundle is appended (--fhir); empty:
    // nowhere. The record numbers' namespace; empty: the register's own.
    QString fhirFile;
    QString fhirIdentifierSystem;

    bool analyses() const
    {
        return !subject.isEmpty() || !person.isEmpty() || !gdt.folder.isEmpty();
    }
};

// Answers --help and --version and refuses a wrong command line itself,
// returning the exit status then; otherwise what the run is to do. With
// --gdt, its options override what saved gives, the settings the window
// keeps too; only then are they read.
std::variant<Options, int> parseOptions(const QStringList &arguments,
                                        const std::function<gdt::Settings()> &saved = {});
