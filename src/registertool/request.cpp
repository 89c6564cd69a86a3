/*
 * Turns the command line into a Request, or into the exit status to end with when --help,
 * --version or a usage error has already been answered. A table lists each command word with how
 * many RECORD and FILE words follow it and which options it accepts, and findCommand checks the
 * command line against that row before anything else is read. parseRequest then runs four stages
 * in a fixed order; each fills its part of the Request, and the first problem ends parsing with a
 * usage status. The stages share the parser and the declared options through Given, which looks
 * options up by their long name.
 */
#include "registertool/request.h"

#include "common/commandline.h"
#include "common/numbertext.h"
#include "common/sharedoptions.h"
#include "register/register.h"
#include "registertool/requesttext.h"

#include <QCommandLineParser>

#include <algorithm>
#include <limits>
#include <map>
#include <set>

namespace {

using Command = Request::Command;

// One row of the command table. In this table records and files are each 0 or 1, and findCommand
// requires exactly their sum in words after the command word.
struct CommandWords
{
    const char *word;
    Command command;
    // What follows the word: RECORD, RECORD FILE, FILE or nothing.
    int records;
    int files;
    // The options it takes, besides --register.
    std::set<QString> options;
};

// Built once on the first call and kept; findCommand compares iterators from several calls, so
// every call must return the same object.
const std::vector<CommandWords> &commands()
{
    // import is the only row that takes both RECORD and FILE, backup takes a FILE alone, and list
    // and check take nothing. An empty option set, as import, backup and check have, admits only
    // --register.
    static const std::vector<CommandWords> all{
        {"add",
         Command::Add,
         1,
         0,
         {QStringLiteral("sex"), QStringLiteral("born"), QStringLiteral("height"),
          QStringLiteral("name"), QStringLiteral("note")}},
        {"change",
         Command::Change,
         1,
         0,
         {QStringLiteral("record"), QStringLiteral("sex"), QStringLiteral("born"),
          QStringLiteral("height"), QStringLiteral("name"), QStringLiteral("note")}},
        {"list", Command::List, 0, 0, {QStringLiteral("format")}},
        {"history",
         Command::History,
         1,
         0,
         {QStringLiteral("format"), QStringLiteral("reference"), QStringLiteral("reference-file")}},
        {"changes", Command::Changes, 1, 0, {QStringLiteral("format")}},
        {"export",
         Command::Export,
         1,
         0,
         {QStringLiteral("format"), QStringLiteral("since"),
          QStringLiteral("fhir-identifier-system")}},
        {"import", Command::Import, 1, 1, {}},
        {"move",
         Command::Move,
         1,
         0,
         {QStringLiteral("measurement"), QStringLiteral("port"), QStringLiteral("to")}},
        {"remove", Command::Remove, 1, 0, {QStringLiteral("measurement"), QStringLiteral("port")}},
        {"backup", Command::Backup, 0, 1, {}},
        {"check", Command::Check, 0, 0, {}},
    };
    return all;
}

QString program()
{
    return QStringLiteral("velumet-register");
}

int usageError(const QString &text)
{
    return commandline::usageError(program(), text);
}

using Declared = std::map<QString, QCommandLineOption>;

// Every option, by its name, which orders them in --help too.
Declared declare()
{
    // Each key must equal the name of its option, since findCommand compares the names the command
    // line used with the row's set, and Given finds an option by its key.
    return {
        {QStringLiteral("register"),
         {QStringLiteral("register"), QStringLiteral("Use the register in FILE."),
          QStringLiteral("FILE")}},
        {QStringLiteral("format"),
         {QStringLiteral("format"),
          QStringLiteral("Write text, csv or json (default text); export: json or fhir."),
          QStringLiteral("FORMAT")}},
        {QStringLiteral("since"),
         {QStringLiteral("since"),
          QStringLiteral("export --format fhir: only the measurements from TIME on "
                         "(2026-12-13T09:30:05+01:00, or a date: from its midnight)."),
          QStringLiteral("TIME")}},
        {QStringLiteral("fhir-identifier-system"),
         {QStringLiteral("fhir-identifier-system"),
          QStringLiteral("export --format fhir: the URI that names the namespace of the "
                         "record numbers (default urn:uuid: and the register's own UUID)."),
          QStringLiteral("URI")}},
        {QStringLiteral("sex"),
         {QStringLiteral("sex"), QStringLiteral("female or male (f or m; any case)."),
          QStringLiteral("SEX")}},
        {QStringLiteral("born"),
         {QStringLiteral("born"),
          QStringLiteral("The date of birth, YYYY-MM-DD; YYYY-MM or YYYY where only "
                         "the month or year is known."),
          QStringLiteral("DATE")}},
        {QStringLiteral("height"),
         {QStringLiteral("height"),
          QStringLiteral("The height in centimetres, 30 to 250 ('.' or the locale's "
                         "decimal separator)."),
          QStringLiteral("CM")}},
        {QStringLiteral("name"),
         {QStringLiteral("name"), QStringLiteral("The person's name, kept as given."),
          QStringLiteral("TEXT")}},
        {QStringLiteral("note"),
         {QStringLiteral("note"), QStringLiteral("A note on the person, kept as given."),
          QStringLiteral("TEXT")}},
        {QStringLiteral("record"),
         {QStringLiteral("record"), QStringLiteral("change: the new record number."),
          QStringLiteral("NEW")}},
        {QStringLiteral("reference"),
         {QStringLiteral("reference"), QStringLiteral("history: the built-in BIVA reference NAME."),
          QStringLiteral("NAME")}},
        {QStringLiteral("reference-file"),
         {QStringLiteral("reference-file"),
          QStringLiteral("history: a lab's own BIVA reference, as "
                         "velumet-measure takes it."),
          QStringLiteral("FILE")}},
        {QStringLiteral("measurement"),
         {QStringLiteral("measurement"),
          QStringLiteral("remove, move: only the measurement taken at TIME."),
          QStringLiteral("TIME")}},
        {QStringLiteral("port"),
         {QStringLiteral("port"),
          QStringLiteral("remove, move: the measurement taken on port N at TIME."),
          QStringLiteral("N")}},
        {QStringLiteral("to"),
         {QStringLiteral("to"), QStringLiteral("move: the record number the measurement is for."),
          QStringLiteral("OTHER")}},
    };
}

// The options as the command line gave them, looked up by name.
struct Given
{
    // Both members are references, so a Given must not outlive the parser and the map it was built
    // from; parseRequest keeps both alive for as long as it uses the Given.
    const QCommandLineParser &parser;
    const Declared &declared;

    const QCommandLineOption &option(const char *name) const
    {
        // at() throws for a name that is not declared, so every name passed here must be a key of
        // declare().
        return declared.at(QLatin1String(name));
    }
    bool isSet(const char *name) const { return parser.isSet(option(name)); }
    QString value(const char *name) const { return parser.value(option(name)); }
};

// The command word, what follows it, and the options it takes; the
// status to exit with when any of them is wrong.
std::variant<const CommandWords *, int> findCommand(const QCommandLineParser &parser)
{
    // The command word comes first, then its RECORD and FILE words.
    const QStringList words = parser.positionalArguments();
    if (words.isEmpty())
        return usageError(QStringLiteral("a command is required: add, change, list, history, "
                                         "changes, export, import, move, remove, backup or "
                                         "check"));
    const QString word = words.first();
    // Matching is exact and case-sensitive: Add is no command.
    const auto found = std::find_if(commands().begin(), commands().end(),
                                    [&](const auto &c) { return word == QLatin1String(c.word); });
    if (found == commands().end())
        return usageError(QStringLiteral("'%1' is no command: add, change, list, history, "
                                         "changes, export, import, move, remove, backup or "
                                         "check")
                              .arg(word));
    // For example, import needs exactly two words after it, 1 + 1, and list or check followed by
    // any word at all is refused.
    if (words.size() - 1 != found->records + found->files) {
        const QString what = found->records && found->files ? QStringLiteral("RECORD FILE")
                             : found->records               ? QStringLiteral("RECORD")
                             : found->files                 ? QStringLiteral("FILE")
                                                            : QStringLiteral("nothing");
        return usageError(QStringLiteral("%1 takes %2").arg(word, what));
    }
    // Each option named on the command line must be in this command's row; --register is allowed
    // with every command.
    for (const QString &name : parser.optionNames()) {
        if (name != QLatin1String("register") && !found->options.count(name))
            return usageError(QStringLiteral("%1 takes no --%2").arg(word, name));
    }
    // The address stays valid after the return, because it points into the static table.
    return &*found;
}

// What export --format fhir writes: from when on, and under which
// namespace the record number.
std::optional<int> readFhir(const Given &given, Request &request)
{
    // A refused --since ends parsing with a status, so a Request that is only half filled is never
    // used.
    request.fhir = true;
    if (given.isSet("since")) {
        const QString text = given.value("since");
        // The text is read first as an ISO time; a bare date then replaces that reading with its
        // start of day in local time, so 2026-12-13 becomes local midnight.
        QDateTime since = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (const std::optional<QDate> date = registry::dateFromText(text))
            since = date->startOfDay();
        else if (since.timeSpec() == Qt::LocalTime)
            since = QDateTime();
        if (!since.isValid())
            return usageError(QStringLiteral("--since takes a time as the records write it, "
                                             "2026-12-13T09:30:05.120+01:00, or a date, "
                                             "2026-12-13, not '%1'")
                                  .arg(text));
        request.since = since;
    }
    // The result of this call becomes the result of readSubjectMatter.
    return sharedoptions::readFhirIdentifierSystem(given.parser,
                                                   given.option("fhir-identifier-system"),
                                                   program(), request.fhirIdentifierSystem);
}

// The register, whom or what the command is about, and how it writes.
std::optional<int> readSubjectMatter(const Given &given, const CommandWords &command,
                                     Request &request)
{
    // A status from readRegister ends this stage before the positional words are read.
    if (const std::optional<int> status = sharedoptions::readRegister(
            given.parser, given.option("register"), program(), request.registerPath))
        return status;
    // The command word is dropped here; findCommand has already checked the count of the remaining
    // words, so takeFirst below cannot run out.
    QStringList words = given.parser.positionalArguments().mid(1);
    if (command.records) {
        // RECORD comes before FILE, as import's usage RECORD FILE has it.
        request.record = words.takeFirst();
        const QString why = registry::recordNumberProblem(request.record);
        // An empty answer from recordNumberProblem means the number is accepted; any other answer
        // is the message shown.
        if (!why.isEmpty())
            return usageError(why);
    }
    if (command.files) {
        request.file = words.takeFirst();
        // An empty argument, such as '' in a shell, is refused here.
        if (request.file.isEmpty())
            return usageError(
                QStringLiteral("%1 takes a file name").arg(QLatin1String(command.word)));
    }
    // With --format fhir, readFormat never sees the value fhir, the check below on the FHIR-only
    // options is skipped, and request.format keeps its default of Text.
    if (request.command == Command::Export && given.value("format") == QLatin1String("fhir"))
        return readFhir(given, request);
    if (const std::optional<int> status = sharedoptions::readFormat(
            given.parser, given.option("format"), program(), request.format))
        return status;
    // export's row admits both of these options, so this check is the one that refuses them
    // without --format fhir.
    for (const char *fhirOnly : {"since", "fhir-identifier-system"}) {
        if (given.isSet(fhirOnly))
            return usageError(
                QStringLiteral("--%1 goes with --format fhir").arg(QLatin1String(fhirOnly)));
    }
    // Only json holds all a register knows of a person.
    if (request.command == Command::Export) {
        // An explicit --format other than json is refused, while a missing --format replaces the
        // default Text with Json.
        if (given.isSet("format") && request.format != recordformat::Format::Json)
            return usageError(QStringLiteral("export writes json"));
        request.format = recordformat::Format::Json;
    }
    return std::nullopt;
}

// What add and change say of the person.
std::optional<int> readPerson(const Given &given, const CommandWords &, Request &request)
{
    // This stage runs for every command, but findCommand has already refused any option missing
    // from a command's row. So --record can only reach here with change, and --sex, --born,
    // --height, --name and --note only with add or change.
    if (given.isSet("record")) {
        const QString why = registry::recordNumberProblem(given.value("record"));
        if (!why.isEmpty())
            return usageError(why);
        request.newRecord = given.value("record");
    }
    if (given.isSet("sex")) {
        request.sex = analysis::sexFromText(given.value("sex"));
        // Text that sexFromText does not take leaves request.sex without a value, and that is
        // refused.
        if (!request.sex)
            return usageError(QStringLiteral("--sex takes female or male (or f, m), not '%1'")
                                  .arg(given.value("sex")));
    }
    if (given.isSet("born")) {
        request.born = registry::BirthDate::fromIso(given.value("born"));
        if (!request.born)
            return usageError(QStringLiteral("--born takes a date as YYYY-MM-DD, YYYY-MM or "
                                             "YYYY, not '%1'")
                                  .arg(given.value("born")));
        // The birth date is judged against today's date, so this check depends on the day of the
        // run.
        const QString why = registry::bornProblem(*request.born, QDate::currentDate());
        if (!why.isEmpty())
            return usageError(why);
    }
    if (given.isSet("height")) {
        using Limits = analysis::SubjectLimits;
        // bounded gives no value for text that is not a number or lies outside SubjectLimits; the
        // message reports those limits.
        request.heightCm =
            numbertext::bounded(given.value("height"), Limits::heightMinCm, Limits::heightMaxCm);
        if (!request.heightCm)
            return usageError(QStringLiteral("--height takes centimetres from %1 to %2, not '%3'")
                                  .arg(Limits::heightMinCm)
                                  .arg(Limits::heightMaxCm)
                                  .arg(given.value("height")));
    }
    // An empty --name or --note still sets a value, the empty text, which differs from leaving the
    // option out.
    if (given.isSet("name"))
        request.name = given.value("name");
    if (given.isSet("note"))
        request.note = given.value("note");
    // Only add requires --sex and --born; change accepts any subset of the options, none included.
    if (request.command == Command::Add && (!request.sex || !request.born))
        return usageError(QStringLiteral("add needs --sex and --born"));
    return std::nullopt;
}

// What history compares the vector with.
std::optional<int> readReference(const Given &given, const CommandWords &, Request &request)
{
    // Runs for every command, but only history's row admits --reference and --reference-file, so
    // for other commands neither is ever set.
    const sharedoptions::ReferenceOptions reference{
        given.option("reference"), given.option("reference-file"),
        QStringLiteral("a built-in reference's name (velumet-measure --list-references)")};
    return sharedoptions::readReference(given.parser, reference, program(), request.reference);
}

// The one measurement remove and move are about, and whom move gives it to.
std::optional<int> readMeasurement(const Given &given, const CommandWords &, Request &request)
{
    // Only remove and move admit --measurement, --port and --to.
    if (given.isSet("measurement")) {
        const QDateTime time = QDateTime::fromString(given.value("measurement"), Qt::ISODateWithMs);
        // Like --since, but without the date form: a time that has neither zone nor offset reads
        // as local time and is refused.
        if (!time.isValid() || time.timeSpec() == Qt::LocalTime)
            return usageError(QStringLiteral("--measurement takes a time as the records write "
                                             "it, 2026-12-13T09:30:05.120+01:00, not '%1'")
                                  .arg(given.value("measurement")));
        request.measurement = time;
    }
    if (given.isSet("port")) {
        // Any whole number from 0 up to the largest int is accepted.
        request.port = numbertext::bounded(given.value("port"), 0, std::numeric_limits<int>::max());
        if (!request.port)
            return usageError(
                QStringLiteral("--port takes a port's number, not '%1'").arg(given.value("port")));
        // --measurement was read just above in this stage, so its absence is known here;
        // --measurement without --port is allowed.
        if (!request.measurement)
            return usageError(QStringLiteral("--port says which measurement at --measurement "
                                             "TIME; give TIME too"));
    }
    // remove may leave out --measurement, but move needs it and needs --to as well.
    if (request.command == Command::Move) {
        if (!request.measurement || !given.isSet("to"))
            return usageError(QStringLiteral("move needs --measurement TIME and --to OTHER"));
        const QString why = registry::recordNumberProblem(given.value("to"));
        if (!why.isEmpty())
            return usageError(why);
        request.to = given.value("to");
    }
    return std::nullopt;
}

} // namespace

std::variant<Request, int> parseRequest(const QStringList &arguments)
{
    QCommandLineParser parser;
    // The description holds a placeholder, which is filled with the register's default place for
    // --help.
    parser.setApplicationDescription(requesttext::description().arg(registry::defaultPlace()));
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("add, change, list, history, changes, "
                                                "export, import, move, remove, backup or "
                                                "check."));
    const Declared declared = declare();
    for (const auto &[name, option] : declared)
        parser.addOption(option);
    // A status from commandline::parse ends the run before any command is looked up.
    if (const std::optional<int> status = commandline::parse(parser, arguments, program()))
        return *status;

    const std::variant<const CommandWords *, int> found = findCommand(parser);
    if (const int *status = std::get_if<int>(&found))
        return *status;
    // Points into the static table of commands, which outlives this call.
    const CommandWords &command = *std::get<const CommandWords *>(found);
    Request request;
    request.command = command.command;
    const Given given{parser, declared};
    using Stage = std::optional<int> (*)(const Given &, const CommandWords &, Request &);
    // The stages run in this order and the first status ends parsing, so a bad register or RECORD
    // is reported before any problem with the person's options or the measurement's.
    for (const Stage stage : {readSubjectMatter, readPerson, readReference, readMeasurement})
        if (const std::optional<int> status = stage(given, command, request))
            return *status;
    return request;
}
