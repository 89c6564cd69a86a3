#include "registertool/request.h"

#include "common/commandline.h"
#include "common/numbertext.h"
#include "register/register.h"

#include <QCommandLineParser>
#include <QTextStream>

#include <algorithm>
#include <map>
#include <set>

namespace {

using Command = Request::Command;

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

const std::vector<CommandWords> &commands()
{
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
        {"export", Command::Export, 1, 0, {QStringLiteral("format")}},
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

QString description()
{
    return QStringLiteral(
        "Keeps the people measured and every measurement of theirs in a register, one SQLite\n"
        "file that velumet-measure --person writes to, and shows, corrects, imports, removes\n"
        "and backs up what it holds. Data goes to standard output, messages to standard\n"
        "error.\n"
        "\n"
        "Commands:\n"
        "  add RECORD --sex S --born YYYY-MM-DD [--height CM] [--name TEXT] [--note TEXT]\n"
        "        adds a person. RECORD is the practice's own record number: 1 to 20\n"
        "        characters, no control or format characters, unique. Record numbers and\n"
        "        names are kept without the spaces around them and in Unicode NFC. The\n"
        "        date of birth lies between 1900-01-01 and today. The name is optional.\n"
        "  change RECORD [--record NEW] [--sex S] [--born DATE] [--height CM] [--name TEXT]\n"
        "         [--note TEXT]\n"
        "        corrects a person; the measurements stay theirs. An empty --name or --note\n"
        "        removes it. Every correction is kept in the person's trail (see changes).\n"
        "  list [--format F]\n"
        "        the people, ordered by record number: record, name, sex, born, height,\n"
        "        measurements (their count) and last (the time of the newest)\n"
        "  history RECORD [--format F] [--reference NAME | --reference-file FILE]\n"
        "        the person's measurements, oldest first, each record as velumet-measure\n"
        "        --format F writes it with that person's subject: the age at that measurement,\n"
        "        that visit's weight and height, the analysis against the reference given\n"
        "        (default piccoli1995). history RECORD --format csv is a journal\n"
        "        velumet-measure could have written.\n"
        "  changes RECORD [--format F]\n"
        "        the trail of the person's corrections, oldest first: when, the\n"
        "        operating-system user, the program, the measurement if one was corrected,\n"
        "        the field, the value before and after. The law on patient records\n"
        "        (BGB 630f) lets a correction stand only where what it corrected stays\n"
        "        recognisable, with when it was changed.\n"
        "  export RECORD [--format json]\n"
        "        everything the register holds on the person, for a request for access\n"
        "        (GDPR Art. 15): the person, every measurement with its analysis, and every\n"
        "        correction, as one JSON object\n"
        "  import RECORD FILE\n"
        "        takes the records of a velumet-measure CSV journal, with or without the\n"
        "        analysis, into the person's history: times, ports, values, and weight and\n"
        "        height where the journal has them. Records there already (same time and port)\n"
        "        and records with an error are skipped. All or nothing: a journal analysed\n"
        "        for another sex or age, a value no measurement gives, or a measurement\n"
        "        another person holds (same time and port) refuses it, naming the line. It\n"
        "        says how many it took and skipped.\n"
        "  move RECORD --measurement TIME [--port N] --to OTHER\n"
        "        gives a measurement kept for the wrong person to the right one; both\n"
        "        people's trails keep it\n"
        "  remove RECORD [--measurement TIME [--port N]]\n"
        "        removes the person, all their measurements and corrections, leaving no\n"
        "        byte of them in the register, or the one measurement taken at TIME, written\n"
        "        as the records write it (2026-12-13T09:30:05.120+01:00); where two ports\n"
        "        measured at TIME, --port says which. It says where copies may still be.\n"
        "  backup FILE\n"
        "        writes a consistent copy of the register to FILE, which must not exist, while\n"
        "        a series goes on writing\n"
        "  check\n"
        "        the database's own integrity check and the register's rules: \"ok\", or each\n"
        "        fault on a line of its own\n"
        "\n"
        "Formats: text (for people, the locale's decimal separator), csv (RFC 4180, '.' as the\n"
        "decimal separator) and json (JSON Lines); missing values are empty or null. In csv a\n"
        "record number or name that starts with =, +, -, @, a tab or a carriage return gets a\n"
        "leading ', so that a spreadsheet shows it rather than running it as a formula; text\n"
        "shows a control character in one as an escape, \\u001b for ESC.\n"
        "\n"
        "The register is\n"
        "  %1\n"
        "unless --register names another file. A missing or empty file becomes a new\n"
        "register, made for the user alone; any other file that is not a register (a text\n"
        "file, another program's database, a register of a newer layout) is refused and\n"
        "left as it was. A register the user may not write can still be listed and its\n"
        "histories read.\n"
        "\n"
        "Exit status:\n"
        "  0    done (check: the register is sound)\n"
        "  1    the register could not be opened, read or written (check: it has faults)\n"
        "  2    a wrong command line, an unknown record number, a record number already taken,\n"
        "       a date that is none, a file to import that is not a journal or not the\n"
        "       person's, a backup FILE that exists, a TIME that two ports share\n");
}

} // namespace

std::variant<Request, int> parseRequest(const QStringList &arguments)
{
    const QString program = QStringLiteral("velumet-register");
    const auto usageError = [&program](const QString &text) {
        return commandline::usageError(program, text);
    };
    QCommandLineParser parser;
    parser.setApplicationDescription(description().arg(registry::defaultPlace()));
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("add, change, list, history, changes, "
                                                "export, import, move, remove, backup or "
                                                "check."));
    const std::map<QString, QCommandLineOption> options{
        {QStringLiteral("register"),
         {QStringLiteral("register"), QStringLiteral("Use the register in FILE."),
          QStringLiteral("FILE")}},
        {QStringLiteral("format"),
         {QStringLiteral("format"), QStringLiteral("Write text, csv or json (default text)."),
          QStringLiteral("FORMAT")}},
        {QStringLiteral("sex"),
         {QStringLiteral("sex"), QStringLiteral("female or male (f or m; any case)."),
          QStringLiteral("SEX")}},
        {QStringLiteral("born"),
         {QStringLiteral("born"), QStringLiteral("The date of birth, YYYY-MM-DD."),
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
    for (const auto &[name, option] : options)
        parser.addOption(option);
    if (const std::optional<int> status = commandline::parse(parser, arguments, program))
        return *status;

    QStringList words = parser.positionalArguments();
    if (words.isEmpty())
        return usageError(QStringLiteral("a command is required: add, change, list, history, "
                                         "changes, export, import, move, remove, backup or "
                                         "check"));
    const QString word = words.takeFirst();
    const auto found = std::find_if(commands().begin(), commands().end(),
                                    [&](const auto &c) { return word == QLatin1String(c.word); });
    if (found == commands().end())
        return usageError(QStringLiteral("'%1' is no command: add, change, list, history, "
                                         "changes, export, import, move, remove, backup or "
                                         "check")
                              .arg(word));
    const int expected = found->records + found->files;
    if (words.size() != expected) {
        const QString what = found->records && found->files ? QStringLiteral("RECORD FILE")
                             : found->records               ? QStringLiteral("RECORD")
                             : found->files                 ? QStringLiteral("FILE")
                                                            : QStringLiteral("nothing");
        return usageError(QStringLiteral("%1 takes %2").arg(word, what));
    }
    for (const QString &name : parser.optionNames()) {
        if (name != QLatin1String("register") && !found->options.count(name))
            return usageError(QStringLiteral("%1 takes no --%2").arg(word, name));
    }

    Request request;
    request.command = found->command;
    const auto value = [&](const char *name) {
        return parser.value(options.at(QLatin1String(name)));
    };
    const auto isSet = [&](const char *name) {
        return parser.isSet(options.at(QLatin1String(name)));
    };
    if (isSet("register")) {
        request.registerPath = value("register");
        if (request.registerPath.isEmpty())
            return usageError(QStringLiteral("--register takes a file name"));
    }
    if (found->records) {
        request.record = words.takeFirst();
        const QString why = registry::recordNumberProblem(request.record);
        if (!why.isEmpty())
            return usageError(why);
    }
    if (found->files)
        request.file = words.takeFirst();
    if (found->files && request.file.isEmpty())
        return usageError(QStringLiteral("%1 takes a file name").arg(word));

    if (isSet("format")) {
        const QString name = value("format");
        if (name == QLatin1String("text"))
            request.format = recordformat::Format::Text;
        else if (name == QLatin1String("csv"))
            request.format = recordformat::Format::Csv;
        else if (name == QLatin1String("json"))
            request.format = recordformat::Format::Json;
        else
            return usageError(
                QStringLiteral("--format takes text, csv or json, not '%1'").arg(name));
    }
    if (isSet("record")) {
        const QString why = registry::recordNumberProblem(value("record"));
        if (!why.isEmpty())
            return usageError(why);
        request.newRecord = value("record");
    }
    if (isSet("sex")) {
        request.sex = analysis::sexFromText(value("sex"));
        if (!request.sex)
            return usageError(
                QStringLiteral("--sex takes female or male (or f, m), not '%1'").arg(value("sex")));
    }
    if (isSet("born")) {
        request.born = registry::dateFromText(value("born"));
        if (!request.born)
            return usageError(
                QStringLiteral("--born takes a date as YYYY-MM-DD, not '%1'").arg(value("born")));
        const QString why = registry::bornProblem(*request.born, QDate::currentDate());
        if (!why.isEmpty())
            return usageError(why);
    }
    if (isSet("height")) {
        request.heightCm = numbertext::typedDecimal(value("height"));
        if (!request.heightCm || !registry::heightProblem(*request.heightCm).isEmpty())
            return usageError(QStringLiteral("--height takes centimetres from %1 to %2, not '%3'")
                                  .arg(analysis::SubjectLimits::heightMinCm)
                                  .arg(analysis::SubjectLimits::heightMaxCm)
                                  .arg(value("height")));
    }
    if (isSet("name"))
        request.name = value("name");
    if (isSet("note"))
        request.note = value("note");
    if (request.command == Command::Add && (!request.sex || !request.born))
        return usageError(QStringLiteral("add needs --sex and --born"));

    if (isSet("reference") && isSet("reference-file"))
        return usageError(QStringLiteral("--reference and --reference-file each name the "
                                         "reference; give one of them"));
    if (isSet("reference")) {
        const std::optional<analysis::BivaReference> builtIn =
            analysis::builtInReference(value("reference"));
        if (!builtIn)
            return usageError(QStringLiteral("--reference takes a built-in reference's name "
                                             "(velumet-measure --list-references), not '%1'")
                                  .arg(value("reference")));
        request.reference = *builtIn;
    }
    if (isSet("reference-file")) {
        auto loaded = analysis::referenceFromFile(value("reference-file"));
        if (const auto *error = std::get_if<analysis::ReferenceFileError>(&loaded)) {
            QTextStream(stderr) << program << ": cannot use the reference in "
                                << value("reference-file") << ": " << analysis::describe(*error)
                                << '\n';
            return commandline::exitBadUsage;
        }
        request.reference = std::get<analysis::BivaReference>(std::move(loaded));
    }
    if (isSet("measurement")) {
        const QDateTime time = QDateTime::fromString(value("measurement"), Qt::ISODateWithMs);
        if (!time.isValid() || time.timeSpec() == Qt::LocalTime)
            return usageError(QStringLiteral("--measurement takes a time as the records write "
                                             "it, 2026-12-13T09:30:05.120+01:00, not '%1'")
                                  .arg(value("measurement")));
        request.measurement = time;
    }
    if (isSet("port")) {
        bool ok = false;
        request.port = value("port").toInt(&ok);
        if (!ok || *request.port < 0)
            return usageError(
                QStringLiteral("--port takes a port's number, not '%1'").arg(value("port")));
        if (!request.measurement)
            return usageError(QStringLiteral("--port says which measurement at --measurement "
                                             "TIME; give TIME too"));
    }
    if (request.command == Command::Move) {
        if (!request.measurement || !isSet("to"))
            return usageError(QStringLiteral("move needs --measurement TIME and --to OTHER"));
        const QString why = registry::recordNumberProblem(value("to"));
        if (!why.isEmpty())
            return usageError(why);
        request.to = value("to");
    }
    if (request.command == Command::Export && request.format != recordformat::Format::Json &&
        isSet("format"))
        return usageError(QStringLiteral("export writes json"));
    if (request.command == Command::Export)
        request.format = recordformat::Format::Json;
    return request;
}
