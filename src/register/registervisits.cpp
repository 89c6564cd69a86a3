/*
 * The Register's work on measurements: reading a person's visits, and adding, changing, removing,
 * moving and importing them. Each write begins a sql::WriteTransaction, checks through stillThere
 * that the person is still in the register, runs its statements, records what changed through
 * trace and commits last. Any early return skips the commit. The helpers in the anonymous
 * namespace run inside the caller's transaction: holder finds whose a time and port are,
 * takenAlready turns a unique violation into a refusal, and visitOfPerson loads a visit only if it
 * belongs to the person. keepHeight carries a visit's height over to the person when the caller
 * marks it new.
 */
#include "register/register.h"

#include "register/rows.h"
#include "register/sql.h"

namespace registry {

namespace {

const QString writeFailed = QStringLiteral("cannot write the register");

QString numberText(const std::optional<double> &number)
{
    // An absent number becomes empty text, which is how trace records a value that was not there.
    // For example, 72.5 gives "72.5".
    return number ? QString::number(*number) : QString();
}

// Whose the measurement at the visit's time and port is, inside the
// caller's transaction: the person's id and record number.
std::optional<std::pair<qint64, QString>> holder(const QSqlDatabase &database, const Visit &visit)
{
    QSqlQuery query(database);
    query.prepare(QStringLiteral("SELECT p.id, p.record FROM measurement m JOIN person p "
                                 "ON p.id = m.person WHERE m.utc_ms = :utc_ms AND m.port = :port"));
    query.bindValue(QStringLiteral(":utc_ms"), visit.time.toMSecsSinceEpoch());
    query.bindValue(QStringLiteral(":port"), visit.port);
    // A failed query and a missing row both give nullopt. takenAlready then words the refusal as
    // the measurement being there already.
    if (!query.exec() || !query.next())
        return std::nullopt;
    return std::pair(query.value(0).toLongLong(), query.value(1).toString());
}

// A box measures one person at a time: its time and port are one
// measurement's in the whole register.
Problem takenAlready(const QSqlDatabase &database, const Person &person, const Visit &visit)
{
    const auto owner = holder(database, visit);
    // With no owner found, or with this person as the owner, no record number is named. Otherwise
    // the holder's record number is named.
    if (!owner || owner->first == person.id)
        return {
            Problem::Refused,
            QStringLiteral("the measurement of %1 is there already").arg(rows::visitName(visit))};
    return {Problem::Refused, QStringLiteral("the measurement of %1 is kept for %2 already")
                                  .arg(rows::visitName(visit), owner->second)};
}

// The visit of that id if it is the person's, inside the caller's
// transaction.
Result<Visit> visitOfPerson(const QSqlDatabase &database, const Person &person, qint64 visitId)
{
    QSqlQuery query(database);
    query.prepare(QStringLiteral("SELECT %1 FROM measurement WHERE id = :id AND person = :person")
                      .arg(rows::visitColumns));
    query.bindValue(QStringLiteral(":id"), visitId);
    query.bindValue(QStringLiteral(":person"), person.id);
    // Only a failed query is a storage problem. A missing row is a refusal.
    if (!query.exec())
        return sql::storage(QStringLiteral("cannot read the register"), query);
    // Removed meanwhile, by another program or window.
    if (!query.next())
        return Problem{Problem::Refused,
                       QStringLiteral("%1 has no such measurement any more").arg(person.record)};
    return rows::visitFrom(query);
}

} // namespace

std::optional<Problem> Register::stillThere(const Person &person) const
{
    QSqlQuery query(database());
    query.prepare(QStringLiteral("SELECT 1 FROM person WHERE id = :id"));
    query.bindValue(QStringLiteral(":id"), person.id);
    if (!query.exec())
        return sql::storage(QStringLiteral("cannot read the register"), query);
    // Gone rather than Refused: the whole person has been removed, not just one measurement.
    if (!query.next())
        return Problem{Problem::Gone, personGoneMessage()};
    return std::nullopt;
}

Result<std::vector<Visit>> Register::visits(const Person &person) const
{
    QSqlQuery query(database());
    // The rows are read once, in order, by visitsFrom.
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT %1 FROM measurement WHERE person = :person "
                                 "ORDER BY utc_ms, port")
                      .arg(rows::visitColumns));
    query.bindValue(QStringLiteral(":person"), person.id);
    if (!query.exec())
        return sql::storage(QStringLiteral("cannot read the register"), query);
    return rows::visitsFrom(query);
}

Result<std::vector<Visit>> Register::visitsAt(const Person &person, const QDateTime &time,
                                              std::optional<int> port) const
{
    QSqlQuery query(database());
    // When no port is given, :any is bound true, so every port matches and the bound 0 is ignored.
    // With port 2, :any is false and only port 2 is returned.
    query.prepare(QStringLiteral("SELECT %1 FROM measurement WHERE person = :person AND "
                                 "utc_ms = :utc_ms AND (:any OR port = :port) ORDER BY port")
                      .arg(rows::visitColumns));
    query.bindValue(QStringLiteral(":person"), person.id);
    query.bindValue(QStringLiteral(":utc_ms"), time.toMSecsSinceEpoch());
    query.bindValue(QStringLiteral(":any"), !port.has_value());
    query.bindValue(QStringLiteral(":port"), port.value_or(0));
    if (!query.exec())
        return sql::storage(QStringLiteral("cannot read the register"), query);
    return rows::visitsFrom(query);
}

// The person's height from now on, inside the caller's transaction.
std::optional<Problem> Register::keepHeight(const Person &person, double heightCm) const
{
    QSqlQuery before(database());
    before.prepare(QStringLiteral("SELECT height FROM person WHERE id = :id"));
    before.bindValue(QStringLiteral(":id"), person.id);
    if (!before.exec() || !before.next())
        return sql::storage(writeFailed, before);
    const std::optional<double> was = sql::number(before.value(0));
    // An absent old height never equals a number, so it is always written. An unchanged height
    // writes nothing and leaves no trail entry.
    if (was == heightCm)
        return std::nullopt;
    QSqlQuery height(database());
    height.prepare(QStringLiteral("UPDATE person SET height = :height WHERE id = :id"));
    height.bindValue(QStringLiteral(":height"), heightCm);
    height.bindValue(QStringLiteral(":id"), person.id);
    if (!height.exec())
        return sql::storage(writeFailed, height);
    // The time is empty because the change belongs to the person, not to one measurement.
    return trace(person.id, QString(), QStringLiteral("height"), numberText(was),
                 numberText(heightCm));
}

std::optional<Problem> Register::addVisit(const Person &person, Visit &visit, bool heightIsNew)
{
    // The rules are checked before any transaction is begun, so a refused visit writes nothing.
    if (const auto problem = rows::visitRules(person, visit))
        return problem;
    // The uuid is set here so the caller's visit holds the one the row gets. Otherwise insertVisit
    // would make its own, which the caller never sees.
    if (visit.uuid.isNull())
        visit.uuid = QUuid::createUuid();
    sql::WriteTransaction transaction(database());
    if (!transaction.begun())
        return sql::storage(writeFailed, transaction);
    // The check runs inside the transaction, so a removal by another program before this write is
    // caught.
    if (const auto problem = stillThere(person))
        return problem;
    QSqlQuery query(database());
    if (!rows::insertVisit(query, person.id, visit))
        return rows::isUniqueViolation(query) ? takenAlready(database(), person, visit)
                                              : sql::storage(writeFailed, query);
    // The caller's visit now refers to the new row.
    visit.id = query.lastInsertId().toLongLong();
    // The person's height changes only when the caller marks it new and the visit carries one.
    if (heightIsNew && visit.heightCm) {
        if (const auto problem = keepHeight(person, *visit.heightCm))
            return problem;
    }
    if (!transaction.commit())
        return sql::storage(writeFailed, transaction);
    return std::nullopt;
}

std::optional<Problem> Register::changeVisit(const Person &person, const Visit &visit,
                                             bool heightIsNew)
{
    if (const auto problem = rows::visitRules(person, visit))
        return problem;
    sql::WriteTransaction transaction(database());
    if (!transaction.begun())
        return sql::storage(writeFailed, transaction);
    if (const auto problem = stillThere(person))
        return problem;
    // The old row is loaded both to confirm it is this person's and to give the old values for the
    // trail.
    const Result<Visit> found = visitOfPerson(database(), person, visit.id);
    if (const auto *problem = std::get_if<Problem>(&found))
        return *problem;
    const Visit &before = std::get<Visit>(found);
    QSqlQuery query(database());
    // Only weight and height change. Time, port and the measured values stay as stored.
    query.prepare(QStringLiteral("UPDATE measurement SET weight = :weight, height = :height "
                                 "WHERE id = :id"));
    query.bindValue(QStringLiteral(":weight"), sql::value(visit.weightKg));
    query.bindValue(QStringLiteral(":height"), sql::value(visit.heightCm));
    query.bindValue(QStringLiteral(":id"), visit.id);
    if (!query.exec())
        return sql::storage(writeFailed, query);
    // The trail is keyed by the stored time of the measurement.
    const QString when = recordformat::isoTime(before.time);
    for (const auto &[field, was, now] :
         {std::tuple(QStringLiteral("weight"), before.weightKg, visit.weightKg),
          std::tuple(QStringLiteral("height"), before.heightCm, visit.heightCm)}) {
        // Each changed field leaves one entry. For example, weight 70 to 71 with height unchanged
        // gives a single entry.
        if (was == now)
            continue;
        if (const auto problem = trace(person.id, when, field, numberText(was), numberText(now)))
            return problem;
    }
    if (heightIsNew && visit.heightCm) {
        if (const auto problem = keepHeight(person, *visit.heightCm))
            return problem;
    }
    if (!transaction.commit())
        return sql::storage(writeFailed, transaction);
    return std::nullopt;
}

std::optional<Problem> Register::removeVisit(const Person &person, qint64 visitId)
{
    const QString what = QStringLiteral("cannot remove the measurement");
    sql::WriteTransaction transaction(database());
    if (!transaction.begun())
        return sql::storage(what, transaction);
    if (const auto problem = stillThere(person))
        return problem;
    const Result<Visit> found = visitOfPerson(database(), person, visitId);
    if (const auto *problem = std::get_if<Problem>(&found))
        return *problem;
    const Visit &visit = std::get<Visit>(found);
    QSqlQuery query(database());
    query.prepare(QStringLiteral("DELETE FROM measurement WHERE id = :id"));
    query.bindValue(QStringLiteral(":id"), visitId);
    if (!query.exec())
        return sql::storage(what, query);
    // The trail keeps the measurement's name as the old value and empty text as the new one.
    if (const auto problem =
            trace(person.id, recordformat::isoTime(visit.time), QStringLiteral("measurement"),
                  rows::visitName(visit), QString()))
        return problem;
    if (!transaction.commit())
        return sql::storage(what, transaction);
    return std::nullopt;
}

std::optional<Problem> Register::moveVisit(const Person &from, qint64 visitId, const Person &to)
{
    const QString what = QStringLiteral("cannot move the measurement");
    sql::WriteTransaction transaction(database());
    if (!transaction.begun())
        return sql::storage(what, transaction);
    for (const Person *person : {&from, &to}) {
        if (const auto problem = stillThere(*person))
            return problem;
    }
    const Result<Visit> found = visitOfPerson(database(), from, visitId);
    if (const auto *problem = std::get_if<Problem>(&found))
        return *problem;
    const Visit &visit = std::get<Visit>(found);
    // This is checked after loading so the refusal can name the measurement.
    if (from.id == to.id)
        return Problem{Problem::Refused, QStringLiteral("the measurement of %1 is %2's already")
                                             .arg(rows::visitName(visit), from.record)};
    // The receiving person's rules apply. A measurement earlier than their date of birth is
    // refused.
    if (const auto problem = rows::visitRules(to, visit))
        return problem;
    QSqlQuery query(database());
    query.prepare(QStringLiteral("UPDATE measurement SET person = :person WHERE id = :id"));
    query.bindValue(QStringLiteral(":person"), to.id);
    query.bindValue(QStringLiteral(":id"), visitId);
    if (!query.exec())
        return sql::storage(what, query);
    // Each trail names the other person by their register id alone: a
    // record number in another's trail would outlive that person's erasure.
    const QString when = recordformat::isoTime(visit.time);
    const auto other = [](const Person &person) {
        return QStringLiteral("person %1 in the register").arg(person.id);
    };
    if (const auto problem = trace(from.id, when, QStringLiteral("person"),
                                   QStringLiteral("this person"), other(to)))
        return problem;
    // Both trails are written in the same transaction, so the move is recorded on both sides or
    // not at all.
    if (const auto problem = trace(to.id, when, QStringLiteral("person"), other(from),
                                   QStringLiteral("this person")))
        return problem;
    if (!transaction.commit())
        return sql::storage(what, transaction);
    return std::nullopt;
}

Result<ImportCount> Register::import(const Person &person, const std::vector<Visit> &visits,
                                     const std::vector<int> &lines)
{
    const auto where = [&lines](std::size_t index) {
        return index < lines.size() ? QStringLiteral("line %1: ").arg(lines[index]) : QString();
    };
    // Every visit is checked before the transaction begins, so one bad row refuses the whole
    // import with nothing written.
    for (std::size_t index = 0; index < visits.size(); ++index) {
        if (auto problem = rows::visitRules(person, visits[index])) {
            problem->message.prepend(where(index));
            return *problem;
        }
    }
    sql::WriteTransaction transaction(database());
    if (!transaction.begun())
        return sql::storage(writeFailed, transaction);
    if (const auto problem = stillThere(person))
        return *problem;
    ImportCount count;
    QSqlQuery query(database());
    for (std::size_t index = 0; index < visits.size(); ++index) {
        const Visit &visit = visits[index];
        // The one query is reused; insertVisit prepares it again for each row.
        if (rows::insertVisit(query, person.id, visit)) {
            ++count.taken;
            continue;
        }
        if (!rows::isUniqueViolation(query))
            return sql::storage(writeFailed, query);
        const auto owner = holder(database(), visit);
        // A measurement this person already holds is counted and skipped. Re-importing the same
        // file therefore counts every row as already there.
        if (owner && owner->first == person.id) {
            ++count.alreadyThere;
            continue;
        }
        // A time and port held by another person stops the import. The rows inserted so far are
        // never committed.
        Problem problem = takenAlready(database(), person, visit);
        problem.message.prepend(where(index));
        return problem;
    }
    if (!transaction.commit())
        return sql::storage(writeFailed, transaction);
    return count;
}

} // namespace registry
