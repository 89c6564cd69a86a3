/*
 * Handles the register's upkeep. It makes a backup copy with SQLite's VACUUM INTO, into a file
 * first created empty and private. It reads the register's own UUID from register_identity. It
 * checks the register, returning one sentence per fault. The check runs SQLite's integrity and
 * foreign-key checks, then looks for measurements kept twice at one moment and port, then calls
 * identity(), then walks people() and each person's visits() against the rules of person.h. A
 * failed query ends the check with its Problem, while a broken rule only adds a sentence.
 */
#include "register/privatefile.h"
#include "register/register.h"
#include "register/sql.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace registry {

std::optional<Problem> Register::backup(const QString &path) const
{
    const QString what = QStringLiteral("cannot back up to %1").arg(QDir::toNativeSeparators(path));
    // An existing file is refused outright, with a clearer reason than the create below would
    // give.
    if (QFileInfo::exists(path))
        return Problem{Problem::Refused, what + QStringLiteral(": it exists already")};
    // Made first, empty and the user's alone, so that the copy of health
    // data is never readable by others; SQLite fills an empty file.
    QString error;
    if (!privatefile::create(path, &error))
        return sql::storage(what, error);
    // VACUUM INTO reads in one transaction: a consistent copy while a
    // series goes on writing.
    QSqlQuery query(database());
    query.prepare(QStringLiteral("VACUUM INTO :path"));
    // The path is bound as a parameter, like every value here, not written into the statement.
    query.bindValue(QStringLiteral(":path"), path);
    if (!query.exec()) {
        // The file made above goes again, so a failed backup leaves neither an empty nor a partial
        // copy.
        QFile::remove(path);
        return sql::storage(what, query);
    }
    return std::nullopt;
}

Result<QUuid> Register::identity() const
{
    QSqlQuery query(database());
    if (!query.exec(QStringLiteral("SELECT uuid FROM register_identity")))
        return sql::storage(QStringLiteral("cannot read the register"), query);
    // No row and an unreadable value both give the null UUID, which becomes a Storage problem
    // below.
    const QUuid uuid = query.next() ? QUuid::fromString(query.value(0).toString()) : QUuid();
    if (uuid.isNull())
        return Problem{
            Problem::Storage,
            QStringLiteral("%1 has no UUID of its own").arg(QDir::toNativeSeparators(m_path))};
    return uuid;
}

Result<QStringList> Register::check() const
{
    QStringList faults;
    QSqlQuery query(database());
    query.setForwardOnly(true);
    // integrity_check gives a single row "ok" when sound, else one row per fault; only those are
    // kept.
    if (!query.exec(QStringLiteral("PRAGMA integrity_check")))
        return sql::storage(QStringLiteral("cannot check the register"), query);
    while (query.next()) {
        const QString line = query.value(0).toString();
        if (line != QLatin1String("ok"))
            faults << QStringLiteral("the database: %1").arg(line);
    }
    if (!query.exec(QStringLiteral("PRAGMA foreign_key_check")))
        return sql::storage(QStringLiteral("cannot check the register"), query);
    // foreign_key_check gives one row per dangling reference; its column 1 is that row's rowid.
    while (query.next())
        faults << QStringLiteral("a measurement of no person (row %1)")
                      .arg(query.value(1).toLongLong());

    // A box measures one person at a time; the unique key holds this, and
    // a file changed behind the register's back is caught here too.
    if (!query.exec(QStringLiteral(
            "SELECT m.time, m.port, group_concat(p.record, ', ') FROM measurement m "
            "JOIN person p ON p.id = m.person GROUP BY m.utc_ms, m.port HAVING count(*) > 1 "
            "ORDER BY m.utc_ms, m.port")))
        return sql::storage(QStringLiteral("cannot check the register"), query);
    // Each row is one utc_ms and port held more than once; for example, records A1 and B7 at one
    // moment on port 2 give one fault ending "A1, B7".
    while (query.next())
        faults << QStringLiteral("the measurement of %1 on port %2 is kept more than once: %3")
                      .arg(query.value(0).toString(), query.value(1).toString(),
                           query.value(2).toString());

    const Result<QUuid> own = identity();
    // A missing UUID is reported as a fault, and the checks after it still run.
    if (std::holds_alternative<Problem>(own))
        faults << QStringLiteral("the register has no UUID of its own");

    const Result<std::vector<PersonSummary>> everyone = people();
    // Unlike a broken rule, a failed read ends the check, since nothing after it can be judged.
    if (const auto *problem = std::get_if<Problem>(&everyone))
        return *problem;
    // Read once, so every person is judged against the same day.
    const QDate today = QDate::currentDate();
    for (const PersonSummary &summary : std::get<std::vector<PersonSummary>>(everyone)) {
        const Person &person = summary.person;
        // Each rule gives an empty string when it holds; the empties are dropped below, not tested
        // here.
        QStringList wrong{recordNumberProblem(person.record), bornProblem(person.born, today)};
        if (person.heightCm)
            wrong << heightProblem(*person.heightCm);
        const Result<std::vector<Visit>> history = visits(person);
        if (const auto *problem = std::get_if<Problem>(&history))
            return *problem;
        for (const Visit &visit : std::get<std::vector<Visit>>(history)) {
            // A visit is wrong only before the earliest day the birth date may stand for, so a
            // birth known to the year alone counts from 1 January.
            if (!visit.time.isValid())
                wrong << QStringLiteral("a measurement without a readable time");
            else if (visit.time.date() < person.born.earliest())
                wrong << QStringLiteral("the measurement of %1 is before the date of birth")
                             .arg(recordformat::isoTime(visit.time));
            if (visit.uuid.isNull())
                wrong << QStringLiteral("the measurement of %1 has no UUID")
                             .arg(recordformat::isoTime(visit.time));
            const QString held = visitProblem(visit);
            if (!held.isEmpty())
                wrong << QStringLiteral("the measurement of %1: %2")
                             .arg(recordformat::isoTime(visit.time), held);
        }
        // Each fault is prefixed with the record number, so the list reads person by person.
        for (const QString &fault : wrong) {
            if (!fault.isEmpty())
                faults << QStringLiteral("%1: %2").arg(person.record, fault);
        }
    }
    // An empty list means every check passed.
    return faults;
}

} // namespace registry
