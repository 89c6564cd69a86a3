#pragma once

#include "register/person.h"
#include "register/visit.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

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
    static constexpr int schemaVersion = 1;

    Register();
    ~Register();
    Register(const Register &) = delete;
    Register &operator=(const Register &) = delete;

    // The register in path; no file, or an empty one, becomes a new
    // register, in a folder made for it if need be. Anything else that is
    // not a register of ours (a text file, another program's database, a
    // register of a newer layout) is refused and left as it was. A file
    // the user may not write is opened for reading alone.
    std::optional<Problem> open(const QString &path);
    bool isReadOnly() const { return m_readOnly; }

    std::optional<Problem> addPerson(Person &person);
    // Corrects the person known by record; their measurements stay theirs.
    std::optional<Problem> changePerson(const QString &record, const Person &changed);
    Result<Person> person(const QString &record) const;
    // Ordered by record number.
    Result<std::vector<PersonSummary>> people() const;
    // Removes the person and every measurement of theirs.
    std::optional<Problem> removePerson(const QString &record);

    // The person's visits, oldest first.
    Result<std::vector<Visit>> visits(const Person &person) const;
    // Keeps a visit; with heightIsNew its height becomes the person's from
    // then on, in the same transaction.
    std::optional<Problem> addVisit(const Person &person, Visit &visit, bool heightIsNew = false);
    // Corrects the weight and height of a visit kept before (by its id);
    // with heightIsNew its height becomes the person's, as addVisit does.
    std::optional<Problem> changeVisit(const Person &person, const Visit &visit,
                                       bool heightIsNew = false);
    // Removes the person's visit at that moment.
    std::optional<Problem> removeVisit(const Person &person, const QDateTime &time);
    // Takes visits into the person's history, all or nothing; those already
    // there (same time and port) are counted, not taken again.
    Result<ImportCount> import(const Person &person, const std::vector<Visit> &visits);

    // A consistent copy into path, which must not exist yet, while others
    // go on writing.
    std::optional<Problem> backup(const QString &path) const;
    // The database's own integrity check and the register's rules: one
    // sentence per fault; none when the register is sound.
    Result<QStringList> check() const;

private:
    QSqlDatabase database() const;
    std::optional<Problem> prepareSchema();

    QString m_connection;
    QString m_path;
    bool m_readOnly = false;
};

// Where the register lives unless --register says otherwise: the user's
// data folder (XDG_DATA_HOME on Linux, the local application data folder on
// Windows), velumet-display/register.sqlite.
QString defaultPath();
// The same in words, for --help: the place on every machine of the system.
QString defaultPlace();

} // namespace registry
