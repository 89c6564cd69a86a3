/*
 * Runs one command of the register tool against one register. run opens the register at the
 * requested or default path, prints its warnings and hands the request to one handler per command.
 * Each handler fetches what it needs from Register, and any Problem in a Result becomes a message
 * on standard error and an exit status through valueOf and fail. What a handler writes is gathered
 * in an Output, and finish turns a failed write into the storage status.
 */
#include "registertool/commands.h"

#include "common/commandline.h"
#include "fhir/fhirbundle.h"
#include "fhir/fhirhistory.h"
#include "register/journal.h"
#include "register/register.h"
#include "registertool/output.h"
#include "registertool/peoplelist.h"
#include "registertool/personfile.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

namespace {

using registry::Problem;

// Refused problems exit with the command line's bad-usage status; storage and busy problems, and
// failed writes to standard output, exit with 1.
constexpr int exitDone = 0;
constexpr int exitStorage = 1;
constexpr int exitRefused = commandline::exitBadUsage;

int say(const QString &message, int status)
{
    // Every message goes to standard error with the tool's prefix; status is only passed through,
    // so a warning can ignore it.
    QTextStream(stderr) << "velumet-register: " << message << '\n';
    return status;
}

int fail(const Problem &problem)
{
    return say(problem.message, problem.kind == Problem::Refused ? exitRefused : exitStorage);
}

// Writes what the command gathered, or says why it could not.
int finish(Output &out)
{
    return out.finish()
               ? exitDone
               : say(QStringLiteral("cannot write to standard output: ") + out.errorString(),
                     exitStorage);
}

// Returns a pointer into result, so result must outlive it: each caller keeps the Result in a
// named local. status is written only on failure, after the message is printed.
template <typename T> const T *valueOf(const registry::Result<T> &result, int &status)
{
    if (const auto *problem = std::get_if<Problem>(&result)) {
        status = fail(*problem);
        return nullptr;
    }
    return &std::get<T>(result);
}

// What the command does with the person the request names, or why there is
// none.
template <typename Then>
int forPerson(const registry::Register &people, const QString &record, Then then)
{
    // then runs only once the person is found, and its return becomes the command's status.
    int status = exitDone;
    const auto found = people.person(record);
    const registry::Person *person = valueOf(found, status);
    return person ? then(*person) : status;
}

int add(registry::Register &people, const Request &request)
{
    registry::Person person;
    person.record = request.record;
    // sex and born are dereferenced unchecked: a request for Add must carry both.
    person.sex = *request.sex;
    person.born = *request.born;
    person.heightCm = request.heightCm;
    person.name = request.name.value_or(QString());
    person.note = request.note.value_or(QString());
    if (const auto problem = people.addPerson(person))
        return fail(*problem);
    return exitDone;
}

int change(registry::Register &people, const Request &request)
{
    int status = exitDone;
    // The old record finds the person and is passed to changePerson as the key, so newRecord
    // renames; every field not given keeps its current value.
    const registry::Result<registry::Person> found = people.person(request.record);
    const registry::Person *before = valueOf(found, status);
    if (!before)
        return status;
    registry::Person after = *before;
    after.record = request.newRecord.value_or(after.record);
    after.sex = request.sex.value_or(after.sex);
    after.born = request.born.value_or(after.born);
    // Height is replaced only when given, so an absent height keeps the one already stored.
    if (request.heightCm)
        after.heightCm = request.heightCm;
    after.name = request.name.value_or(after.name);
    after.note = request.note.value_or(after.note);
    if (const auto problem = people.changePerson(request.record, after))
        return fail(*problem);
    return exitDone;
}

int list(const registry::Register &people, const Request &request)
{
    int status = exitDone;
    const auto found = people.people();
    const auto *everyone = valueOf(found, status);
    if (!everyone)
        return status;
    Output out;
    out.write(peoplelist::header(request.format));
    for (const registry::PersonSummary &summary : *everyone)
        out.write(peoplelist::line(request.format, summary));
    return finish(out);
}

int history(const registry::Register &people, const Request &request)
{
    int status = exitDone;
    const auto found = people.person(request.record);
    const registry::Person *person = valueOf(found, status);
    if (!person)
        return status;
    const auto read = people.visits(*person);
    const auto *visits = valueOf(read, status);
    if (!visits)
        return status;
    Output out;
    // Only CSV has a header line; texts are formatted only for the text format, the one that
    // writes them, and each visit is analysed afresh against the request's reference.
    if (request.format == recordformat::Format::Csv)
        out.write(recordformat::csvHeader(true));
    const bool withTexts = request.format == recordformat::Format::Text;
    for (const registry::Visit &visit : *visits)
        out.write(recordformat::line(
            request.format, registry::recordOf(*person, visit, request.reference, withTexts)));
    return finish(out);
}

int import(registry::Register &people, const Request &request)
{
    int status = exitDone;
    const auto found = people.person(request.record);
    const registry::Person *person = valueOf(found, status);
    if (!person)
        return status;
    QFile file(request.file);
    // A file that cannot be read or parsed, or that belongs to another person, exits with the
    // refused status rather than the storage one.
    if (!file.open(QIODevice::ReadOnly))
        return say(QStringLiteral("cannot read %1: %2")
                       .arg(QDir::toNativeSeparators(request.file), file.errorString()),
                   exitRefused);
    const auto journal = registry::readJournal(file.readAll());
    if (const auto *why = std::get_if<QString>(&journal))
        return say(QStringLiteral("%1 is not a journal: %2")
                       .arg(QDir::toNativeSeparators(request.file), *why),
                   exitRefused);
    const registry::Journal &records = std::get<registry::Journal>(journal);
    const QString mismatch = registry::journalMismatch(records, *person);
    if (!mismatch.isEmpty())
        return say(QStringLiteral("%1 is not %2's journal: %3")
                       .arg(QDir::toNativeSeparators(request.file), person->record, mismatch),
                   exitRefused);
    const auto imported = people.import(*person, records.visits, records.lines);
    const registry::ImportCount *count = valueOf(imported, status);
    if (!count)
        return status;
    Output out;
    // Skipped counts both kinds: with 3 taken, 2 already there and 1 failed line, it reads took 3,
    // skipped 3: 2 there already, 1 with an error.
    out.write(QStringLiteral("took %1, skipped %2: %3 there already, %4 with an error\n")
                  .arg(count->taken)
                  .arg(count->alreadyThere + records.failed)
                  .arg(count->alreadyThere)
                  .arg(records.failed)
                  .toUtf8());
    return finish(out);
}

// The one measurement the request names: refused where TIME matches more
// than one and no port says which.
registry::Result<registry::Visit> namedVisit(const registry::Register &people,
                                             const registry::Person &person, const Request &request)
{
    // The port narrows the lookup only when one is given.
    const auto found = people.visitsAt(person, *request.measurement, request.port);
    if (const auto *problem = std::get_if<Problem>(&found))
        return *problem;
    const std::vector<registry::Visit> &visits = std::get<std::vector<registry::Visit>>(found);
    const QString time = recordformat::isoTime(*request.measurement);
    if (visits.empty())
        return Problem{
            Problem::Refused,
            request.port ? QStringLiteral("%1 has no measurement of %2 on port %3")
                               .arg(person.record, time)
                               .arg(*request.port)
                         : QStringLiteral("%1 has no measurement of %2").arg(person.record, time)};
    // Example: a time matching visits on ports 1 and 2 without --port is refused, naming ports 1,
    // 2.
    if (visits.size() > 1) {
        QStringList ports;
        for (const registry::Visit &visit : visits)
            ports << QString::number(visit.port);
        return Problem{Problem::Refused,
                       QStringLiteral("%1 has measurements of %2 on ports %3: --port says which")
                           .arg(person.record, time, ports.join(QStringLiteral(", ")))};
    }
    return visits.front();
}

int remove(registry::Register &people, const Request &request)
{
    // Without a measurement the whole person is removed; the notice listing copies outside the
    // register goes to standard error although the command succeeds.
    if (!request.measurement) {
        if (const auto problem = people.removePerson(request.record))
            return fail(*problem);
        say(QStringLiteral("%1 is removed from the register. Copies may still be where the "
                           "register cannot reach: backups made before (backup, and the "
                           ".layout copies an upgrade leaves beside the register), journals "
                           "written with --output, FHIR bundles (export --format fhir, "
                           "velumet-measure --fhir), and reports sent to a practice system "
                           "(GDT).")
                .arg(registry::normalized(request.record)),
            exitDone);
        return exitDone;
    }
    int status = exitDone;
    const auto found = people.person(request.record);
    const registry::Person *person = valueOf(found, status);
    if (!person)
        return status;
    // A single measurement is removed by the id of the one visit namedVisit settles on.
    const auto named = namedVisit(people, *person, request);
    const registry::Visit *visit = valueOf(named, status);
    if (!visit)
        return status;
    if (const auto problem = people.removeVisit(*person, visit->id))
        return fail(*problem);
    return exitDone;
}

int move(registry::Register &people, const Request &request)
{
    int status = exitDone;
    // Both people are looked up first, but a missing source is reported before a missing target.
    const auto from = people.person(request.record);
    const auto to = people.person(request.to);
    const registry::Person *source = valueOf(from, status);
    if (!source)
        return status;
    const registry::Person *target = valueOf(to, status);
    if (!target)
        return status;
    const auto named = namedVisit(people, *source, request);
    const registry::Visit *visit = valueOf(named, status);
    if (!visit)
        return status;
    if (const auto problem = people.moveVisit(*source, visit->id, *target))
        return fail(*problem);
    return exitDone;
}

int changes(const registry::Register &people, const Request &request)
{
    // Prints the person's trail of corrections in the requested format.
    return forPerson(people, request.record, [&](const registry::Person &person) {
        int status = exitDone;
        const auto read = people.corrections(person);
        const auto *trail = valueOf(read, status);
        if (!trail)
            return status;
        Output out;
        out.write(personfile::corrections(request.format, *trail));
        return finish(out);
    });
}

// The person and their measurements, or those from --since on, as one
// FHIR transaction.
int exportFhir(const registry::Register &people, const Request &request)
{
    return forPerson(people, request.record, [&](const registry::Person &person) {
        int status = exitDone;
        // The identifier system is settled before the history is read, so a problem with it stops
        // the export first.
        const auto system = fhir::identifierSystem(people, request.fhirIdentifierSystem);
        const QString *identifierSystem = valueOf(system, status);
        if (!identifierSystem)
            return status;
        const auto history = people.visits(person);
        const auto *visits = valueOf(history, status);
        if (!visits)
            return status;
        std::vector<registry::Visit> chosen;
        // A visit at exactly --since is kept; QDateTime compares instants, so visits taken with
        // other UTC offsets are placed by their true time.
        for (const registry::Visit &visit : *visits) {
            if (!request.since || visit.time >= *request.since)
                chosen.push_back(visit);
        }
        Output out;
        // One compact bundle and a newline, holding the whole chosen history as one transaction.
        out.write(fhir::compact(
                      fhir::historyBundle(person, chosen, request.reference, *identifierSystem)) +
                  '\n');
        return finish(out);
    });
}

int exportPerson(const registry::Register &people, const Request &request)
{
    // --fhir takes its own path; otherwise the file needs both the visits and the trail, and a
    // failure to read either stops it.
    if (request.fhir)
        return exportFhir(people, request);
    return forPerson(people, request.record, [&](const registry::Person &person) {
        int status = exitDone;
        const auto history = people.visits(person);
        const auto *visits = valueOf(history, status);
        if (!visits)
            return status;
        const auto read = people.corrections(person);
        const auto *trail = valueOf(read, status);
        if (!trail)
            return status;
        Output out;
        // The export is stamped with the present time.
        out.write(personfile::exported(person, *visits, *trail, request.reference,
                                       QDateTime::currentDateTime()));
        return finish(out);
    });
}

int check(const registry::Register &people)
{
    int status = exitDone;
    const auto checked = people.check();
    const QStringList *faults = valueOf(checked, status);
    if (!faults)
        return status;
    Output out;
    // One fault per line, or ok when there are none.
    if (faults->isEmpty())
        out.write("ok\n");
    for (const QString &fault : *faults)
        out.write(fault.toUtf8() + '\n');
    const int written = finish(out);
    // A failed write takes precedence; otherwise any fault found exits with 1, so a script sees
    // the check fail even when its output was written.
    return written != exitDone ? written : faults->isEmpty() ? exitDone : exitStorage;
}

} // namespace

int run(const Request &request)
{
    registry::Register people;
    const QString path =
        request.registerPath.isEmpty() ? registry::defaultPath() : request.registerPath;
    // A register that cannot be opened stops every command before it starts.
    if (const auto problem = people.open(path))
        return fail(*problem);
    // Warnings are printed but do not stop the command.
    for (const QString &warning : people.warnings())
        say(QStringLiteral("warning: ") + warning, exitDone);
    using Command = Request::Command;
    switch (request.command) {
    case Command::Add:
        return add(people, request);
    case Command::Change:
        return change(people, request);
    case Command::List:
        return list(people, request);
    case Command::History:
        return history(people, request);
    case Command::Changes:
        return changes(people, request);
    case Command::Export:
        return exportPerson(people, request);
    case Command::Import:
        return import(people, request);
    case Command::Move:
        return move(people, request);
    case Command::Remove:
        return remove(people, request);
    case Command::Backup:
        if (const auto problem = people.backup(request.file))
            return fail(*problem);
        return exitDone;
    case Command::Check:
        return check(people);
    }
    // Reached only for a command value the switch has no case for.
    return exitDone;
}
