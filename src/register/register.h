#pragma once

#include "register/person.h"
#include "register/visit.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <QTemporaryDir>
#include <QUuid>

#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace registry {

// Why the register did not do what was asked.
struct Problem
{
    enum Kind {
        // The file could not be opened, read or written, or is not one of
        // ours; the message says why.
        Storage,
        // What was asked cannot be: an unknown or taken record number, a
        // date that is none, a measurement there already.
        Refused,
        // The person a write was started for is no longer in the register
        // under the id it was started with: nothing of it may land in
        // another's history.
        Gone,
        // Another program held the register's write lock for longer than
        // this one would wait; nothing was written, and the same write may
        // be tried again.
        Busy,
    };
    Kind kind;
    QString message;
};

template <typename T> using Result = std::variant<T, Problem>;

struct PersonSummary
{
    Person person;
    int measurements = 0;
    // The newest measurement's time, as the records write it.
    std::optional<QDateTime> last;
};

// What an import took, and what it left out.
struct ImportCount
{
    int taken = 0;
    int alreadyThere = 0;
};

// One correction of what the register held: who changed which field of a
// person, or of one of their measurements, from what to what. The law on
// patient records lets a correction stand only beside what it corrected.
struct Correction
{
    QDateTime time;
    // The operating-system user, and the program they used.
    QString user;
    QString program;
    // The measurement's time, as the records write it, when the correction
    // is of one measurement; empty for the person's own fields.
    QString measurement;
    QString field;
    // Empty where there was, or is, none.
    QString before;
    QString after;
};

// The message of a Gone problem, which a record's error field carries.
QString personGoneMessage();

// Who is logged in, as the trail names them.
QString operatingSystemUser();

// The people measured and every measurement of theirs, in one SQLite file
// that several programs may use at once: series on several boxes, a history
// being read. Each change is one short transaction, so a
// program killed at any moment leaves every earlier change whole and none
// half made. Every statement binds its values.
class Register
{
public:
    // The newest layout of the file this program knows; a file of a newer
    // one is refused, an older one brought up to it.
    static constexpr int schemaVersion = 3;

    // program: who writes, as the trail of corrections names it.
    explicit Register(const QString &program = QStringLiteral("velumet-register"));
    ~Register();
    Register(const Register &) = delete;
    Register &operator=(const Register &) = delete;

    // The register in path; no file, or an empty one, becomes a new
    // register, in a folder made for it if need be. Anything else that is
    // not a register of ours (a text file, another program's database, a
    // register of a newer layout) is refused and left as it was, and so
    // is one on a network file system. A file the user may not write is
    // opened for reading alone, as Access::Read opens any. busyMs: how long
    // a write waits for another program's lock before it gives up with
    // Busy.
    enum class Access { Write, Read };
    std::optional<Problem> open(const QString &path, int busyMs = 10000,
                                Access access = Access::Write);
    bool isReadOnly() const { return m_readOnly; }
    // What the user should know of the register opened, one sentence each:
    // a file others may read, a copy read for want of access.
    const QStringList &warnings() const { return m_warnings; }

    // Record numbers and names are kept trimmed and in Unicode NFC, on
    // every path, so that two spellings never make two people.
    std::optional<Problem> addPerson(Person &person);
    // Corrects the person known by record, each changed field into the
    // trail; their measurements stay theirs. A changed that carries an id
    // (read from the register) corrects no one under another id: Gone.
    // via names a path within the program ("GDT") in the trail.
    std::optional<Problem> changePerson(const QString &record, const Person &changed,
                                        const QString &via = QString());
    Result<Person> person(const QString &record) const;
    // Ordered by record number.
    Result<std::vector<PersonSummary>> people() const;
    // Removes the person, every measurement and correction of theirs, and
    // leaves no byte of them in the file or its log once no program holds
    // it open; a line says that a person was removed, when and by whom.
    std::optional<Problem> removePerson(const QString &record);
    // The person's corrections, oldest first.
    Result<std::vector<Correction>> corrections(const Person &person) const;

    // The person's visits, oldest first.
    Result<std::vector<Visit>> visits(const Person &person) const;
    // Keeps a visit; with heightIsNew its height becomes the person's from
    // then on, in the same transaction.
    std::optional<Problem> addVisit(const Person &person, Visit &visit, bool heightIsNew = false);
    // Corrects the weight and height of a visit kept before (by its id);
    // with heightIsNew its height becomes the person's, as addVisit does.
    std::optional<Problem> changeVisit(const Person &person, const Visit &visit,
                                       bool heightIsNew = false);
    // The person's visits taken at that moment, on port if given.
    Result<std::vector<Visit>> visitsAt(const Person &person, const QDateTime &time,
                                        std::optional<int> port = std::nullopt) const;
    // Removes the person's visit of that id, into their trail.
    std::optional<Problem> removeVisit(const Person &person, qint64 visitId);
    // Gives the person's visit of that id to another, into both trails.
    std::optional<Problem> moveVisit(const Person &from, qint64 visitId, const Person &to);
    // Takes visits into the person's history, all or nothing; those already
    // there (same time and port) are counted, not taken again. One that is
    // another person's is refused, naming lines[i] of the visit and them.
    Result<ImportCount> import(const Person &person, const std::vector<Visit> &visits,
                               const std::vector<int> &lines = {});

    // The register's own UUID, made with it (or with its upgrade to layout
    // 3), and kept by its copies: what names its record numbers' namespace
    // where a practice names none.
    Result<QUuid> identity() const;

    // A consistent copy into path, which must not exist yet, while others
    // go on writing.
    std::optional<Problem> backup(const QString &path) const;
    // The database's own integrity check and the register's rules: one
    // sentence per fault; none when the register is sound.
    Result<QStringList> check() const;

private:
    QSqlDatabase database() const;
    std::optional<Problem> connect(const QString &name, const QString &options);
    std::optional<Problem> openSnapshot(const QString &options);
    std::optional<Problem> prepareSchema();
    std::optional<Problem> upgrade();
    // Inside a write transaction: the person is still there under their id.
    std::optional<Problem> stillThere(const Person &person) const;
    // Inside a write transaction: one line of the person's trail.
    std::optional<Problem> trace(qint64 person, const QString &measurement, const QString &field,
                                 const QString &before, const QString &after,
                                 const QString &via = QString()) const;
    // Inside a write transaction: the person's height from now on.
    std::optional<Problem> keepHeight(const Person &person, double heightCm) const;
    // Writes the log back and truncates it, where no reader stops that.
    void truncateLog() const;

    QString m_program;
    QString m_connection;
    QString m_path;
    bool m_readOnly = false;
    int m_busyMs = 10000;
    QStringList m_warnings;
    // A copy read for want of access to the register's folder.
    std::unique_ptr<QTemporaryDir> m_snapshot;
};

// Where the register lives unless --register says otherwise: the user's
// data folder (XDG_DATA_HOME on Linux, the local application data folder on
// Windows), velumet-display/register.sqlite.
QString defaultPath();
// The same in words, for --help: the place on every machine of the system.
QString defaultPlace();

} // namespace registry
