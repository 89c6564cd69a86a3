/*
 * Keeps people in the register: it adds, corrects, reads, lists and removes them. Each write first
 * normalizes the record number and name, then applies personRules, so the database receives only a
 * person the rules accept. A unique-key violation on the record number becomes a Refused "taken"
 * problem. changePerson and removePerson run in a WriteTransaction. changePerson writes each
 * changed field to the trail through trace() inside that transaction. removePerson writes a line
 * to the removal table, then truncates the log once the transaction is over.
 */
#include "register/register.h"

#include "register/rows.h"
#include "register/sql.h"

namespace registry {

namespace {

Problem taken(const QString &record)
{
    // Refused, not Storage: the duplicate is found by the database's unique key, and the user must
    // choose another number.
    return {Problem::Refused, QStringLiteral("the record number %1 is taken").arg(record)};
}

// What a person must be to be kept: the register holds nothing a program
// reading it later would have to doubt.
std::optional<Problem> personRules(const Person &person)
{
    // The rules run in order and only the first one broken is reported; a height is judged only
    // when given.
    QString why = recordNumberProblem(person.record);
    if (why.isEmpty())
        why = bornProblem(person.born, QDate::currentDate());
    if (why.isEmpty() && person.heightCm)
        why = heightProblem(*person.heightCm);
    if (why.isEmpty())
        return std::nullopt;
    return Problem{Problem::Refused, why};
}

// Taken by value; addPerson assigns the result back to its own argument.
Person normalizedPerson(Person person)
{
    person.record = normalized(person.record);
    person.name = normalized(person.name);
    return person;
}

QString heightText(const std::optional<double> &heightCm)
{
    // No height gives the empty string, which the trail keeps for "none".
    return heightCm ? QString::number(*heightCm) : QString();
}

} // namespace

QString personGoneMessage()
{
    return QStringLiteral("the person is no longer in the register");
}

std::optional<Problem> Register::addPerson(Person &person)
{
    // Normalized in place, so after success the caller holds the record number exactly as stored.
    person = normalizedPerson(std::move(person));
    if (const auto problem = personRules(person))
        return problem;
    QSqlQuery query(database());
    query.prepare(QStringLiteral("INSERT INTO person (record, name, sex, born, height, note) "
                                 "VALUES (:record, :name, :sex, :born, :height, :note)"));
    rows::bindPerson(query, person);
    // Uniqueness is left to the database, not checked first, so two programs adding one number at
    // once cannot both succeed.
    if (!query.exec())
        return rows::isUniqueViolation(query)
                   ? taken(person.record)
                   : sql::storage(QStringLiteral("cannot add the person"), query);
    // The id is set only after success; on failure the person keeps the id it had.
    person.id = query.lastInsertId().toLongLong();
    return std::nullopt;
}

std::optional<Problem> Register::changePerson(const QString &record, const Person &corrected,
                                              const QString &via)
{
    // Checked before the transaction begins, so an invalid correction never takes the write lock.
    const Person changed = normalizedPerson(corrected);
    if (const auto problem = personRules(changed))
        return problem;
    const QString what = QStringLiteral("cannot change the person");
    sql::WriteTransaction transaction(database());
    if (!transaction.begun())
        return sql::storage(what, transaction);
    // Read inside the transaction, so the fields compared below are the ones the update replaces.
    const Result<Person> found = person(record);
    if (const auto *problem = std::get_if<Problem>(&found))
        return *problem;
    const Person &before = std::get<Person>(found);
    // The record number now another's: the one the caller read was
    // removed meanwhile, and the correction is not the newcomer's.
    if (changed.id != 0 && changed.id != before.id)
        return Problem{Problem::Gone, personGoneMessage()};
    // A birth date moved past a measurement would give that visit an age
    // below 0.
    QSqlQuery earliest(database());
    earliest.prepare(QStringLiteral("SELECT time FROM measurement WHERE person = :person "
                                    "ORDER BY utc_ms LIMIT 1"));
    earliest.bindValue(QStringLiteral(":person"), before.id);
    if (!earliest.exec())
        return sql::storage(what, earliest);
    // For example, a birth known only as 2021 has its earliest day on 2021-01-01. A first
    // measurement on 2020-05-01 then refuses it.
    if (earliest.next()) {
        const QDateTime first =
            QDateTime::fromString(earliest.value(0).toString(), Qt::ISODateWithMs);
        if (first.date() < changed.born.earliest())
            return Problem{Problem::Refused,
                           QStringLiteral("the date of birth %1 is after the measurement of %2")
                               .arg(changed.born.iso(), recordformat::isoTime(first))};
    }
    QSqlQuery query(database());
    query.prepare(QStringLiteral("UPDATE person SET record = :record, name = :name, sex = :sex, "
                                 "born = :born, height = :height, note = :note WHERE id = :id"));
    rows::bindPerson(query, changed);
    // Found by id, not record, since the record number may be the field that changes.
    query.bindValue(QStringLiteral(":id"), before.id);
    if (!query.exec())
        return rows::isUniqueViolation(query) ? taken(changed.record) : sql::storage(what, query);
    // Fields are compared as text, so only real changes reach the trail; a height going from none
    // to 172.5 gives before "" and after "172.5".
    const struct
    {
        const char *field;
        QString before;
        QString after;
    } fields[] = {
        {"record", before.record, changed.record},
        {"name", before.name, changed.name},
        {"sex", analysis::sexKey(before.sex), analysis::sexKey(changed.sex)},
        {"born", before.born.iso(), changed.born.iso()},
        {"height", heightText(before.heightCm), heightText(changed.heightCm)},
        {"note", before.note, changed.note},
    };
    for (const auto &field : fields) {
        if (field.before == field.after)
            continue;
        // An empty measurement marks a correction of the person's own fields. A failed trace
        // returns before commit, so the update is never committed.
        if (const auto problem = trace(before.id, QString(), QLatin1String(field.field),
                                       field.before, field.after, via))
            return problem;
    }
    if (!transaction.commit())
        return sql::storage(what, transaction);
    return std::nullopt;
}

Result<Person> Register::person(const QString &record) const
{
    const QString kept = normalized(record);
    QSqlQuery query(database());
    query.prepare(
        QStringLiteral("SELECT %1 FROM person WHERE record = :record").arg(rows::personColumns));
    query.bindValue(QStringLiteral(":record"), kept);
    if (!query.exec())
        return sql::storage(QStringLiteral("cannot read the register"), query);
    // rows::unknown names the normalized number, as the register would keep it.
    if (!query.next())
        return rows::unknown(kept);
    return rows::personFrom(query);
}

Result<std::vector<PersonSummary>> Register::people() const
{
    QSqlQuery query(database());
    query.setForwardOnly(true);
    // The subqueries keep one row per person; with no measurement, the count is 0 and column 8 is
    // NULL.
    if (!query.exec(QStringLiteral(
            "SELECT p.id, p.record, p.name, p.sex, p.born, p.height, p.note, "
            "(SELECT count(*) FROM measurement m WHERE m.person = p.id), "
            "(SELECT time FROM measurement m WHERE m.person = p.id ORDER BY utc_ms DESC LIMIT 1) "
            "FROM person p ORDER BY p.record")))
        return sql::storage(QStringLiteral("cannot read the register"), query);
    std::vector<PersonSummary> people;
    while (query.next()) {
        // personFrom reads this row as it reads person()'s, so columns 0 to 6 must stay in that
        // order.
        PersonSummary summary{rows::personFrom(query), query.value(7).toInt(), std::nullopt};
        if (!query.value(8).isNull())
            summary.last = QDateTime::fromString(query.value(8).toString(), Qt::ISODateWithMs);
        people.push_back(summary);
    }
    return people;
}

std::optional<Problem> Register::removePerson(const QString &record)
{
    const QString what = QStringLiteral("cannot remove the person");
    {
        // Scoped by the block, so the transaction object is gone before truncateLog runs.
        sql::WriteTransaction transaction(database());
        if (!transaction.begun())
            return sql::storage(what, transaction);
        // Their measurements and corrections go with them (ON DELETE
        // CASCADE); secure_delete overwrites what they held.
        QSqlQuery query(database());
        query.prepare(QStringLiteral("DELETE FROM person WHERE record = :record"));
        query.bindValue(QStringLiteral(":record"), normalized(record));
        if (!query.exec())
            return sql::storage(what, query);
        // No row removed: the number is unknown, and nothing goes into the removal table.
        if (query.numRowsAffected() == 0)
            return rows::unknown(normalized(record));
        // That someone was removed, and by whom: nothing of theirs.
        QSqlQuery removal(database());
        removal.prepare(QStringLiteral("INSERT INTO removal (time, user, program) "
                                       "VALUES (:time, :user, :program)"));
        // Only the time, the user and the program are written; nothing names the person removed.
        removal.bindValue(QStringLiteral(":time"),
                          recordformat::isoTime(QDateTime::currentDateTime()));
        removal.bindValue(QStringLiteral(":user"), operatingSystemUser());
        removal.bindValue(QStringLiteral(":program"), m_program);
        if (!removal.exec())
            return sql::storage(what, removal);
        if (!transaction.commit())
            return sql::storage(what, transaction);
    }
    // The log still holds the pages as they were before the removal.
    truncateLog();
    return std::nullopt;
}

} // namespace registry
