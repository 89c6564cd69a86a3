#include "register/rows.h"

#include "register/sql.h"

#include <algorithm>

namespace registry::rows {

namespace {

// The columns of the five values, in Measurement::Value's order.
const char *const valueColumns[Measurement::valueCount] = {"resistance", "reactance", "r_hand",
                                                           "r_foot", "phase_angle"};

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Two ASCII digits at text[at] as a number, or -1.
int twoDigits(const QByteArray &text, qsizetype at)
{
    return isDigit(text[at]) && isDigit(text[at + 1]) ? (text[at] - '0') * 10 + text[at + 1] - '0'
                                                      : -1;
}

// The moment from utc_ms, the offset it was written with from the end of
// time ("+01:00"): parsing the whole text costs more than the rest of a
// history's row. A text of another form (a file changed behind our back) is
// parsed whole, and check() reports one that is no time.
QDateTime timeOf(const QByteArray &bytes, qint64 utcMs)
{
    constexpr qsizetype length = 29;
    constexpr qsizetype sign = length - 6;
    // ASCII throughout, its bytes are its characters: the offset is read
    // straight from them.
    if (bytes.size() == length && (bytes[sign] == '+' || bytes[sign] == '-') &&
        std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; })) {
        const int hours = twoDigits(bytes, sign + 1);
        const int minutes = twoDigits(bytes, sign + 4);
        if (hours >= 0 && minutes >= 0)
            return QDateTime::fromMSecsSinceEpoch(utcMs, Qt::OffsetFromUTC,
                                                  (hours * 3600 + minutes * 60) *
                                                      (bytes[sign] == '-' ? -1 : 1));
    }
    return QDateTime::fromString(QString::fromUtf8(bytes), Qt::ISODateWithMs);
}

} // namespace

Person personFrom(const QSqlQuery &query)
{
    Person person;
    person.id = query.value(0).toLongLong();
    person.record = query.value(1).toString();
    person.name = query.value(2).toString();
    person.sex = analysis::sexFromText(query.value(3).toString()).value_or(analysis::Sex::Female);
    person.born = BirthDate::fromIso(query.value(4).toString()).value_or(BirthDate());
    person.heightCm = sql::number(query.value(5));
    person.note = query.value(6).toString();
    return person;
}

Visit VisitReader::next(const QSqlQuery &query)
{
    Visit visit;
    visit.id = query.value(0).toLongLong();
    visit.time = timeOf(query.value(1).toByteArray(), query.value(11).toLongLong());
    // The driver hands every integer over as 64 bits, which toInt() would
    // convert through the meta-type system at a cost of its own.
    visit.port = int(query.value(2).toLongLong());
    for (int value = 0; value < Measurement::valueCount; ++value)
        visit.values[value] = sql::number(query.value(3 + value));
    visit.weightKg = sql::number(query.value(8));
    visit.heightCm = sql::number(query.value(9));
    const QByteArray version = query.value(10).toByteArray();
    if (version != m_versionBytes || m_version.isNull()) {
        m_versionBytes = version;
        m_version = QString::fromUtf8(version);
    }
    visit.version = m_version;
    visit.uuid = QUuid::fromString(QLatin1String(query.value(12).toByteArray()));
    return visit;
}

std::vector<Visit> visitsFrom(QSqlQuery &query)
{
    std::vector<Visit> visits;
    VisitReader reader;
    while (query.next())
        visits.push_back(reader.next(query));
    return visits;
}

void bindPerson(QSqlQuery &query, const Person &person)
{
    query.bindValue(QStringLiteral(":record"), person.record);
    query.bindValue(QStringLiteral(":name"), sql::text(person.name));
    query.bindValue(QStringLiteral(":sex"), analysis::sexKey(person.sex));
    query.bindValue(QStringLiteral(":born"), person.born.iso());
    query.bindValue(QStringLiteral(":height"), sql::value(person.heightCm));
    query.bindValue(QStringLiteral(":note"), sql::text(person.note));
}

bool insertVisit(QSqlQuery &query, qint64 person, const Visit &visit)
{
    query.prepare(QStringLiteral(
        "INSERT INTO measurement (person, time, utc_ms, port, resistance, reactance, r_hand, "
        "r_foot, phase_angle, weight, height, version, uuid) VALUES (:person, :time, :utc_ms, "
        ":port, :resistance, :reactance, :r_hand, :r_foot, :phase_angle, :weight, :height, "
        ":version, :uuid)"));
    query.bindValue(QStringLiteral(":person"), person);
    query.bindValue(QStringLiteral(":time"), recordformat::isoTime(visit.time));
    query.bindValue(QStringLiteral(":utc_ms"), visit.time.toMSecsSinceEpoch());
    query.bindValue(QStringLiteral(":port"), visit.port);
    for (int value = 0; value < Measurement::valueCount; ++value)
        query.bindValue(u':' + QLatin1String(valueColumns[value]), sql::value(visit.values[value]));
    query.bindValue(QStringLiteral(":weight"), sql::value(visit.weightKg));
    query.bindValue(QStringLiteral(":height"), sql::value(visit.heightCm));
    query.bindValue(QStringLiteral(":version"), visit.version);
    const QUuid uuid = visit.uuid.isNull() ? QUuid::createUuid() : visit.uuid;
    query.bindValue(QStringLiteral(":uuid"), uuid.toString(QUuid::WithoutBraces));
    return query.exec();
}

bool isUniqueViolation(const QSqlQuery &query)
{
    // SQLITE_CONSTRAINT_UNIQUE (2067): the driver hands on SQLite's
    // extended code as the native one.
    return query.lastError().nativeErrorCode() == QLatin1String("2067");
}

Problem unknown(const QString &record)
{
    return {Problem::Refused, QStringLiteral("no person has the record number %1").arg(record)};
}

std::optional<Problem> visitRules(const Person &person, const Visit &visit)
{
    QString why;
    if (!visit.time.isValid())
        why = QStringLiteral("a measurement needs its time");
    else if (visit.time.date() < person.born.earliest())
        why = QStringLiteral("the measurement of %1 is before the date of birth %2")
                  .arg(recordformat::isoTime(visit.time), person.born.iso());
    else
        why = visitProblem(visit);
    if (why.isEmpty())
        return std::nullopt;
    return Problem{Problem::Refused, why};
}

QString visitName(const Visit &visit)
{
    return QStringLiteral("%1 on port %2").arg(recordformat::isoTime(visit.time)).arg(visit.port);
}

} // namespace registry::rows
