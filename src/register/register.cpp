#include "register/register.h"

#include "register/sql.h"

#include <QDir>

namespace registry {

namespace {

const QString personColumns = QStringLiteral("id, record, name, sex, born, height, note");
const QString visitColumns =
    QStringLiteral("id, time, port, resistance, reactance, r_hand, r_foot, phase_angle, weight, "
                   "height, version, utc_ms");
// The columns of the five values, in Measurement::Value's order.
const char *const valueColumns[Measurement::valueCount] = {"resistance", "reactance", "r_hand",
                                                           "r_foot", "phase_angle"};

Person personFrom(const QSqlQuery &query)
{
    Person person;
    person.id = query.value(0).toLongLong();
    person.record = query.value(1).toString();
    person.name = query.value(2).toString();
    person.sex = analysis::sexFromText(query.value(3).toString()).value_or(analysis::Sex::Female);
    person.born = QDate::fromString(query.value(4).toString(), Qt::ISODate);
    person.heightCm = sql::number(query.value(5));
    person.note = query.value(6).toString();
    return person;
}

Visit visitFrom(const QSqlQuery &query)
{
    Visit visit;
    visit.id = query.value(0).toLongLong();
    // The moment from utc_ms, the offset it was written with from the end
    // of time ("+01:00"): parsing the whole text costs more than the rest
    // of a history's row.
    // A text of another form (a file changed behind our back) is parsed
    // whole, and check() reports one that is no time.
    const QString time = query.value(1).toString();
    const qsizetype sign = time.size() - 6;
    if (time.size() == 29 && (time.at(sign) == u'+' || time.at(sign) == u'-')) {
        // Views: a copy of each part would cost an allocation per row.
        const QStringView text(time);
        const int offset = (text.mid(sign + 1, 2).toInt() * 3600 + text.right(2).toInt() * 60) *
                           (time.at(sign) == u'-' ? -1 : 1);
        visit.time =
            QDateTime::fromMSecsSinceEpoch(query.value(11).toLongLong(), Qt::OffsetFromUTC, offset);
    } else {
        visit.time = QDateTime::fromString(time, Qt::ISODateWithMs);
    }
    visit.port = query.value(2).toInt();
    for (int value = 0; value < Measurement::valueCount; ++value)
        visit.values[value] = sql::number(query.value(3 + value));
    visit.weightKg = sql::number(query.value(8));
    visit.heightCm = sql::number(query.value(9));
    visit.version = query.value(10).toString();
    return visit;
}

Problem unknown(const QString &record)
{
    return {Problem::Refused, QStringLiteral("no person has the record number %1").arg(record)};
}

Problem taken(const QString &record)
{
    return {Problem::Refused, QStringLiteral("the record number %1 is taken").arg(record)};
}

// What a person must be to be kept: the register holds nothing a program
// reading it later would have to doubt.
std::optional<Problem> personRules(const Person &person)
{
    QString why = recordNumberProblem(person.record);
    if (why.isEmpty())
        why = bornProblem(person.born, QDate::currentDate());
    if (why.isEmpty() && person.heightCm)
        why = heightProblem(*person.heightCm);
    if (why.isEmpty())
        return std::nullopt;
    return Problem{Problem::Refused, why};
}

void bindPerson(QSqlQuery &query, const Person &person)
{
    query.bindValue(QStringLiteral(":record"), person.record);
    query.bindValue(QStringLiteral(":name"), sql::text(person.name));
    query.bindValue(QStringLiteral(":sex"), analysis::sexKey(person.sex));
    query.bindValue(QStringLiteral(":born"), person.born.toString(Qt::ISODate));
    query.bindValue(QStringLiteral(":height"), sql::value(person.heightCm));
    query.bindValue(QStringLiteral(":note"), sql::text(person.note));
}

bool isUniqueViolation(const QSqlQuery &query)
{
    // SQLITE_CONSTRAINT_UNIQUE (2067): the driver hands on SQLite's
    // extended code as the native one.
    return query.lastError().nativeErrorCode() == QLatin1String("2067");
}

// What a visit must be to be kept: taken at a known time, not before the
// person was born, of a height a person has.
std::optional<Problem> visitRules(const Person &person, const Visit &visit)
{
    QString why;
    if (!visit.time.isValid())
        why = QStringLiteral("a measurement needs its time");
    else if (visit.time.date() < person.born)
        why = QStringLiteral("the measurement of %1 is before the date of birth %2")
                  .arg(recordformat::isoTime(visit.time), person.born.toString(Qt::ISODate));
    else if (visit.heightCm)
        why = heightProblem(*visit.heightCm);
    if (why.isEmpty())
        return std::nullopt;
    return Problem{Problem::Refused, why};
}

} // namespace

std::optional<Problem> Register::addPerson(Person &person)
{
    if (const auto problem = personRules(person))
        return problem;
    QSqlQuery query(database());
    query.prepare(QStringLiteral("INSERT INTO person (record, name, sex, born, height, note) "
                                 "VALUES (:record, :name, :sex, :born, :height, :note)"));
    bindPerson(query, person);
    if (!query.exec())
        return isUniqueViolation(query)
                   ? taken(person.record)
                   : sql::storage(QStringLiteral("cannot add the person"), query);
    person.id = query.lastInsertId().toLongLong();
    return std::nullopt;
}

std::optional<Problem> Register::changePerson(const QString &record, const Person &changed)
{
    if (const auto problem = personRules(changed))
        return problem;
    sql::WriteTransaction transaction(database());
    if (!transaction.begun())
        return sql::storage(QStringLiteral("cannot change the person"), transaction.error());
    const Result<Person> before = person(record);
    if (const auto *problem = std::get_if<Problem>(&before))
        return *problem;
    // A birth date moved past a measurement would give that visit an age
    // below 0.
    QSqlQuery earliest(database());
    earliest.prepare(QStringLiteral("SELECT time FROM measurement WHERE person = :person "
                                    "ORDER BY utc_ms LIMIT 1"));
    earliest.bindValue(QStringLiteral(":person"), std::get<Person>(before).id);
    if (!earliest.exec())
        return sql::storage(QStringLiteral("cannot change the person"), earliest);
    if (earliest.next()) {
        const QDateTime first =
            QDateTime::fromString(earliest.value(0).toString(), Qt::ISODateWithMs);
        if (first.date() < changed.born)
            return Problem{
                Problem::Refused,
                QStringLiteral("the date of birth %1 is after the measurement of %2")
                    .arg(changed.born.toString(Qt::ISODate), recordformat::isoTime(first))};
    }
    QSqlQuery query(database());
    query.prepare(QStringLiteral("UPDATE person SET record = :record, name = :name, sex = :sex, "
                                 "born = :born, height = :height, note = :note WHERE id = :id"));
    bindPerson(query, changed);
    query.bindValue(QStringLiteral(":id"), std::get<Person>(before).id);
    if (!query.exec())
        return isUniqueViolation(query)
                   ? taken(changed.record)
                   : sql::storage(QStringLiteral("cannot change the person"), query);
    if (!transaction.commit())
        return sql::storage(QStringLiteral("cannot change the person"), transaction.error());
    return std::nullopt;
}

Result<Person> Register::person(const QString &record) const
{
    QSqlQuery query(database());
    query.prepare(
        QStringLiteral("SELECT %1 FROM person WHERE record = :record").arg(personColumns));
    query.bindValue(QStringLiteral(":record"), record);
    if (!query.exec())
        return sql::storage(QStringLiteral("cannot read the register"), query);
    if (!query.next())
        return unknown(record);
    return personFrom(query);
}

Result<std::vector<PersonSummary>> Register::people() const
{
    QSqlQuery query(database());
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral(
            "SELECT p.id, p.record, p.name, p.sex, p.born, p.height, p.note, "
            "(SELECT count(*) FROM measurement m WHERE m.person = p.id), "
            "(SELECT time FROM measurement m WHERE m.person = p.id ORDER BY utc_ms DESC LIMIT 1) "
            "FROM person p ORDER BY p.record")))
        return sql::storage(QStringLiteral("cannot read the register"), query);
    std::vector<PersonSummary> people;
    while (query.next()) {
        PersonSummary summary{personFrom(query), query.value(7).toInt(), std::nullopt};
        if (!query.value(8).isNull())
            summary.last = QDateTime::fromString(query.value(8).toString(), Qt::ISODateWithMs);
        people.push_back(summary);
    }
    return people;
}

std::optional<Problem> Register::removePerson(const QString &record)
{
    QSqlQuery query(database());
    query.prepare(QStringLiteral("DELETE FROM person WHERE record = :record"));
    query.bindValue(QStringLiteral(":record"), record);
    if (!query.exec())
        return sql::storage(QStringLiteral("cannot remove the person"), query);
    if (query.numRowsAffected() == 0)
        return unknown(record);
    return std::nullopt;
}

Result<std::vector<Visit>> Register::visits(const Person &person) const
{
    QSqlQuery query(database());
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT %1 FROM measurement WHERE person = :person "
                                 "ORDER BY utc_ms, port")
                      .arg(visitColumns));
    query.bindValue(QStringLiteral(":person"), person.id);
    if (!query.exec())
        return sql::storage(QStringLiteral("cannot read the register"), query);
    std::vector<Visit> visits;
    while (query.next())
        visits.push_back(visitFrom(query));
    return visits;
}

// The person's height from now on, inside the caller's transaction.
static std::optional<Problem> keepHeight(const QSqlDatabase &database, const Person &person,
                                         double heightCm)
{
    QSqlQuery height(database);
    height.prepare(QStringLiteral("UPDATE person SET height = :height WHERE id = :id"));
    height.bindValue(QStringLiteral(":height"), heightCm);
    height.bindValue(QStringLiteral(":id"), person.id);
    if (!height.exec())
        return sql::storage(QStringLiteral("cannot write the register"), height);
    return std::nullopt;
}

// Inserts one visit inside the caller's transaction.
static bool insertVisit(QSqlQuery &query, const Person &person, const Visit &visit)
{
    query.prepare(QStringLiteral(
        "INSERT INTO measurement (person, time, utc_ms, port, resistance, reactance, r_hand, "
        "r_foot, phase_angle, weight, height, version) VALUES (:person, :time, :utc_ms, :port, "
        ":resistance, :reactance, :r_hand, :r_foot, :phase_angle, :weight, :height, :version)"));
    query.bindValue(QStringLiteral(":person"), person.id);
    query.bindValue(QStringLiteral(":time"), recordformat::isoTime(visit.time));
    query.bindValue(QStringLiteral(":utc_ms"), visit.time.toMSecsSinceEpoch());
    query.bindValue(QStringLiteral(":port"), visit.port);
    for (int value = 0; value < Measurement::valueCount; ++value)
        query.bindValue(u':' + QLatin1String(valueColumns[value]), sql::value(visit.values[value]));
    query.bindValue(QStringLiteral(":weight"), sql::value(visit.weightKg));
    query.bindValue(QStringLiteral(":height"), sql::value(visit.heightCm));
    query.bindValue(QStringLiteral(":version"), visit.version);
    return query.exec();
}

std::optional<Problem> Register::addVisit(const Person &person, Visit &visit, bool heightIsNew)
{
    if (const auto problem = visitRules(person, visit))
        return problem;
    sql::WriteTransaction transaction(database());
    if (!transaction.begun())
        return sql::storage(QStringLiteral("cannot write the register"), transaction.error());
    QSqlQuery query(database());
    if (!insertVisit(query, person, visit))
        return isUniqueViolation(query)
                   ? Problem{Problem::Refused,
                             QStringLiteral("the measurement of %1 on port %2 is there already")
                                 .arg(recordformat::isoTime(visit.time))
                                 .arg(visit.port)}
                   : sql::storage(QStringLiteral("cannot write the register"), query);
    visit.id = query.lastInsertId().toLongLong();
    if (heightIsNew && visit.heightCm) {
        if (const auto problem = keepHeight(database(), person, *visit.heightCm))
            return problem;
    }
    if (!transaction.commit())
        return sql::storage(QStringLiteral("cannot write the register"), transaction.error());
    return std::nullopt;
}

std::optional<Problem> Register::changeVisit(const Person &person, const Visit &visit,
                                             bool heightIsNew)
{
    if (const auto problem = visitRules(person, visit))
        return problem;
    sql::WriteTransaction transaction(database());
    if (!transaction.begun())
        return sql::storage(QStringLiteral("cannot write the register"), transaction.error());
    QSqlQuery query(database());
    query.prepare(QStringLiteral("UPDATE measurement SET weight = :weight, height = :height "
                                 "WHERE id = :id AND person = :person"));
    query.bindValue(QStringLiteral(":weight"), sql::value(visit.weightKg));
    query.bindValue(QStringLiteral(":height"), sql::value(visit.heightCm));
    query.bindValue(QStringLiteral(":id"), visit.id);
    query.bindValue(QStringLiteral(":person"), person.id);
    if (!query.exec())
        return sql::storage(QStringLiteral("cannot write the register"), query);
    // Removed meanwhile, by another program or window: nothing to correct.
    if (query.numRowsAffected() == 0)
        return Problem{Problem::Refused,
                       QStringLiteral("%1 has no measurement of %2")
                           .arg(person.record, recordformat::isoTime(visit.time))};
    if (heightIsNew && visit.heightCm) {
        if (const auto problem = keepHeight(database(), person, *visit.heightCm))
            return problem;
    }
    if (!transaction.commit())
        return sql::storage(QStringLiteral("cannot write the register"), transaction.error());
    return std::nullopt;
}

std::optional<Problem> Register::removeVisit(const Person &person, const QDateTime &time)
{
    QSqlQuery query(database());
    query.prepare(QStringLiteral("DELETE FROM measurement WHERE person = :person AND "
                                 "utc_ms = :utc_ms"));
    query.bindValue(QStringLiteral(":person"), person.id);
    query.bindValue(QStringLiteral(":utc_ms"), time.toMSecsSinceEpoch());
    if (!query.exec())
        return sql::storage(QStringLiteral("cannot remove the measurement"), query);
    if (query.numRowsAffected() == 0)
        return Problem{Problem::Refused, QStringLiteral("%1 has no measurement of %2")
                                             .arg(person.record, recordformat::isoTime(time))};
    return std::nullopt;
}

Result<ImportCount> Register::import(const Person &person, const std::vector<Visit> &visits)
{
    for (const Visit &visit : visits) {
        if (const auto problem = visitRules(person, visit))
            return *problem;
    }
    sql::WriteTransaction transaction(database());
    if (!transaction.begun())
        return sql::storage(QStringLiteral("cannot write the register"), transaction.error());
    ImportCount count;
    QSqlQuery query(database());
    for (const Visit &visit : visits) {
        if (insertVisit(query, person, visit))
            ++count.taken;
        else if (isUniqueViolation(query))
            ++count.alreadyThere;
        else
            return sql::storage(QStringLiteral("cannot write the register"), query);
    }
    if (!transaction.commit())
        return sql::storage(QStringLiteral("cannot write the register"), transaction.error());
    return count;
}

} // namespace registry
