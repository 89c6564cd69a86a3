#include "registertool/commands.h"

#include "common/commandline.h"
#include "register/journal.h"
#include "register/register.h"
#include "registertool/peoplelist.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

#include <cstdio>

namespace {

using registry::Problem;

constexpr int exitDone = 0;
constexpr int exitStorage = 1;
constexpr int exitRefused = commandline::exitBadUsage;

int say(const QString &message, int status)
{
    QTextStream(stderr) << "velumet-register: " << message << '\n';
    return status;
}

int fail(const Problem &problem)
{
    return say(problem.message, problem.kind == Problem::Storage ? exitStorage : exitRefused);
}

// Standard output, whose every write is checked: a listing cut short by a
// full disk or a reader gone must not end with status 0.
class Output
{
public:
    // By its descriptor: through the C library's buffer a write to a full
    // disk would seem to succeed, and fail only at exit, unseen.
    Output() { m_file.open(fileno(stdout), QIODevice::WriteOnly | QIODevice::Unbuffered); }
    // Gathered into blocks: a write per line would cost a long history
    // more in system calls than in reading the register.
    void write(const QByteArray &bytes)
    {
        m_pending += bytes;
        if (m_pending.size() >= blockSize)
            flush();
    }
    int status()
    {
        flush();
        return m_ok
                   ? exitDone
                   : say(QStringLiteral("cannot write to standard output: ") + m_file.errorString(),
                         exitStorage);
    }

private:
    static constexpr qsizetype blockSize = 64 * 1024;
    void flush()
    {
        m_ok = m_ok && m_file.write(m_pending) == m_pending.size();
        m_pending.clear();
    }
    QFile m_file;
    QByteArray m_pending;
    bool m_ok = true;
};

template <typename T> const T *valueOf(const registry::Result<T> &result, int &status)
{
    if (const auto *problem = std::get_if<Problem>(&result)) {
        status = fail(*problem);
        return nullptr;
    }
    return &std::get<T>(result);
}

int add(registry::Register &people, const Request &request)
{
    registry::Person person;
    person.record = request.record;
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
    const registry::Result<registry::Person> found = people.person(request.record);
    const registry::Person *before = valueOf(found, status);
    if (!before)
        return status;
    registry::Person after = *before;
    after.record = request.newRecord.value_or(after.record);
    after.sex = request.sex.value_or(after.sex);
    after.born = request.born.value_or(after.born);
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
    return out.status();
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
    if (request.format == recordformat::Format::Csv)
        out.write(recordformat::csvHeader(true));
    const bool withTexts = request.format == recordformat::Format::Text;
    for (const registry::Visit &visit : *visits)
        out.write(recordformat::line(
            request.format, registry::recordOf(*person, visit, request.reference, withTexts)));
    return out.status();
}

int import(registry::Register &people, const Request &request)
{
    int status = exitDone;
    const auto found = people.person(request.record);
    const registry::Person *person = valueOf(found, status);
    if (!person)
        return status;
    QFile file(request.file);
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
    const auto imported = people.import(*person, records.visits);
    const registry::ImportCount *count = valueOf(imported, status);
    if (!count)
        return status;
    Output out;
    out.write(QStringLiteral("took %1, skipped %2: %3 there already, %4 with an error\n")
                  .arg(count->taken)
                  .arg(count->alreadyThere + records.failed)
                  .arg(count->alreadyThere)
                  .arg(records.failed)
                  .toUtf8());
    return out.status();
}

int remove(registry::Register &people, const Request &request)
{
    if (!request.measurement) {
        if (const auto problem = people.removePerson(request.record))
            return fail(*problem);
        return exitDone;
    }
    int status = exitDone;
    const auto found = people.person(request.record);
    const registry::Person *person = valueOf(found, status);
    if (!person)
        return status;
    if (const auto problem = people.removeVisit(*person, *request.measurement))
        return fail(*problem);
    return exitDone;
}

int check(const registry::Register &people)
{
    int status = exitDone;
    const auto checked = people.check();
    const QStringList *faults = valueOf(checked, status);
    if (!faults)
        return status;
    Output out;
    if (faults->isEmpty())
        out.write("ok\n");
    for (const QString &fault : *faults)
        out.write(fault.toUtf8() + '\n');
    const int written = out.status();
    return written != exitDone ? written : faults->isEmpty() ? exitDone : exitStorage;
}

} // namespace

int run(const Request &request)
{
    registry::Register people;
    const QString path =
        request.registerPath.isEmpty() ? registry::defaultPath() : request.registerPath;
    if (const auto problem = people.open(path))
        return fail(*problem);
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
    case Command::Import:
        return import(people, request);
    case Command::Remove:
        return remove(people, request);
    case Command::Backup:
        if (const auto problem = people.backup(request.file))
            return fail(*problem);
        return exitDone;
    case Command::Check:
        return check(people);
    }
    return exitDone;
}
