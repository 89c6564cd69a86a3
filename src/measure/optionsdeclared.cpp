#include "measure/optionsdeclared.h"

#include "analysis/reference.h"
#include "gdt/gdtfolder.h"
#include "measure/optionstext.h"
#include "measure/platformhelp.h"
#include "register/register.h"

namespace measureoptions {

namespace {

// The built-in references, as --help and a refusal list them.
QString builtInNames()
{
    // The names follow the order analysis::builtInReferences() yields them, so --help and a
    // refusal list them in that same order.
    QStringList names;
    for (const analysis::BivaReference &builtIn : analysis::builtInReferences())
        names << builtIn.name;
    // The names are joined with a comma and a space: references named A, B and C give "A, B, C".
    return names.join(QStringLiteral(", "));
}

} // namespace

// Builds Declared by aggregate initialisation: each braced entry fills the member in the same
// position. An entry moved here without moving its member in Declared gives that member another
// option's name and help, for instance --sex's text under age. Entries with two strings are flags
// that take no value. Entries with a third string name the value that --help shows after the
// option.
Declared declare()
{
    // Computed once because the names serve twice: in the --reference help text and as the third
    // element of the reference entry.
    const QString referenceNames = builtInNames();
    // QString::arg with two arguments fills %1 and %2 in one call, so the --reference help names
    // the built-ins and then the default. The --output text ends in a space so that
    // platformhelp::newOutputFile() follows as the next sentence. The inner brace triple fills
    // sharedoptions::ReferenceOptions in order: the name option, the file option and the joined
    // names. gdt::defaultOurId goes through QLatin1String, so it is a narrow character string.
    return {
        {QStringLiteral("port"), QStringLiteral("Measure on port N (1 to 32767); required."),
         QStringLiteral("N")},
        {QStringLiteral("count"),
         QStringLiteral("Take K measurements (default 1); 0 takes them until interrupted."),
         QStringLiteral("K")},
        {QStringLiteral("interval"),
         QStringLiteral("Start one measurement every SECONDS (default 1; fractions allowed)."),
         QStringLiteral("SECONDS")},
        {QStringLiteral("timeout"),
         QStringLiteral("Wait up to SECONDS for each answer (default 2; fractions allowed; at "
                        "least 0.1)."),
         QStringLiteral("SECONDS")},
        {QStringLiteral("format"),
         QStringLiteral("Write records as text, csv or json "
                        "(default text)."),
         QStringLiteral("FORMAT")},
        {QStringLiteral("output"),
         QStringLiteral("Append the records to FILE, creating it if needed; each record reaches "
                        "the disk before the next measurement starts. ") +
             platformhelp::newOutputFile(),
         QStringLiteral("FILE")},
        {QStringLiteral("list-ports"),
         QStringLiteral("List the port numbers that lead to a serial device, and the devices "
                        "no number leads to, then exit.")},
        {QStringLiteral("sex"),
         QStringLiteral("The subject's sex: female or male (f or m; any case). This and the "
                        "next three add the analysis described above to every record."),
         QStringLiteral("SEX")},
        {QStringLiteral("age"), QStringLiteral("The subject's age in whole years, 1 to 120."),
         QStringLiteral("YEARS")},
        {QStringLiteral("height"),
         QStringLiteral("The subject's height in centimetres, 30 to 250 (fractions as for "
                        "seconds)."),
         QStringLiteral("CM")},
        {QStringLiteral("weight"),
         QStringLiteral("The subject's weight in kilograms, 1 to 400 (fractions as for seconds)."),
         QStringLiteral("KG")},
        {{QStringLiteral("reference"),
          QStringLiteral("Compare the impedance vector with the built-in BIVA reference NAME: %1 "
                         "(default %2; see --list-references).")
              .arg(referenceNames, analysis::defaultReferenceName()),
          QStringLiteral("NAME")},
         {QStringLiteral("reference-file"),
          QStringLiteral("Compare it with a lab's own BIVA reference from the JSON file FILE "
                         "instead (see above); not together with --reference."),
          QStringLiteral("FILE")},
         referenceNames},
        {QStringLiteral("list-references"),
         QStringLiteral("List the built-in BIVA references, each with its source, then exit.")},
        {QStringLiteral("person"),
         QStringLiteral("Measure the person with the record number RECORD in the register: the "
                        "sex, the age on the day and the height come from there, --weight and "
                        "--height give this visit's; not together with --sex or --age. Every "
                        "measurement that gives values is kept in their history."),
         QStringLiteral("RECORD")},
        {QStringLiteral("register"),
         QStringLiteral("With --person or --gdt: the register in FILE (default %1).")
             .arg(registry::defaultPlace()),
         QStringLiteral("FILE")},
        {QStringLiteral("gdt"),
         QStringLiteral("Answer the practice system's GDT requests in FOLDER (see above): each "
                        "names the person measured and their weight; not together with --person, "
                        "--sex, --age, --height or --weight."),
         QStringLiteral("FOLDER")},
        {QStringLiteral("gdt-id"),
         QStringLiteral("With --gdt: our GDT id in the file names, letters, digits, '-' or '_' "
                        "(default: the settings', else %1).")
             .arg(QLatin1String(gdt::defaultOurId)),
         QStringLiteral("ID")},
        {QStringLiteral("gdt-answer-folder"),
         QStringLiteral("With --gdt: write the answers into FOLDER rather than into the "
                        "requests' folder."),
         QStringLiteral("FOLDER")},
        {QStringLiteral("gdt-charset"),
         QStringLiteral("With --gdt: write the answers in SET: automatic (as the request was "
                        "read; the default), ascii, cp437, latin1 or windows-1252."),
         QStringLiteral("SET")},
        {QStringLiteral("gdt-decimal"),
         QStringLiteral("With --gdt: the decimal separator of the answer's values (8420, 3622, "
                        "3623): comma (the default) or point."),
         QStringLiteral("SEPARATOR")},
        {QStringLiteral("gdt-report-folder"),
         QStringLiteral("With --gdt: write the reports into FOLDER rather than beside the "
                        "answers."),
         QStringLiteral("FOLDER")},
        {QStringLiteral("gdt-report-path"),
         QStringLiteral("With --gdt: the report folder as the practice system sees it, such as "
                        "P:\\Velumet or \\\\server\\share; the answer names the report "
                        "there (6305)."),
         QStringLiteral("PATH")},
        {QStringLiteral("gdt-device-tag"),
         QStringLiteral("With --gdt: the device tag (8402) of an answer whose request gives "
                        "none."),
         QStringLiteral("TAG")},
        {QStringLiteral("fhir"),
         QStringLiteral("With --person or --gdt: append each measurement's values as an HL7 "
                        "FHIR R4 transaction bundle, one JSON object a line, to FILE (made "
                        "for the user alone)."),
         QStringLiteral("FILE")},
        {QStringLiteral("fhir-identifier-system"),
         QStringLiteral("With --fhir: the URI that names the namespace of the record numbers "
                        "(default urn:uuid: and the register's own UUID)."),
         QStringLiteral("URI")},
    };
}

} // namespace measureoptions
