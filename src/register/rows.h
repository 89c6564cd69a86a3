#pragma once

#include "register/register.h"

#include <QSqlQuery>

// How the register's rows become people and visits and back, shared by the
// files that read and write them.
namespace registry::rows {

inline constexpr QLatin1String personColumns{"id, record, name, sex, born, height, note"};
// The time and version as their bytes: read as text, the driver has SQLite
// make a UTF-16 copy of each and then copies that again into a string, which
// costs more than the rest of a history's row. The register is written in
// UTF-8, SQLite's own default, which it never changes.
inline constexpr QLatin1String visitColumns{
    "id, CAST(time AS BLOB), port, resistance, reactance, r_hand, r_foot, phase_angle, weight, "
    "height, CAST(version AS BLOB), utc_ms, CAST(uuid AS BLOB)"};

// The person the query's row holds, its columns in the order of personColumns.
Person personFrom(const QSqlQuery &query);

// The visits of a query's rows, its columns in the order of visitColumns.
// A history's rows nearly all name the same version: it is decoded once and
// shared by them.
class VisitReader
{
public:
    Visit next(const QSqlQuery &query);

private:
    QByteArray m_versionBytes;
    QString m_version;
};

// The visit of a query's single row.
inline Visit visitFrom(const QSqlQuery &query)
{
    return VisitReader().next(query);
}

// Every visit of an executed query's rows, in their order.
std::vector<Visit> visitsFrom(QSqlQuery &query);

void bindPerson(QSqlQuery &query, const Person &person);
// Inserts one visit of person inside the caller's transaction; one without
// a UUID is given a new one.
bool insertVisit(QSqlQuery &query, qint64 person, const Visit &visit);

bool isUniqueViolation(const QSqlQuery &query);

Problem unknown(const QString &record);

// What a visit must be to be kept: taken at a known time, not before the
// person was born, holding what a measuring path could have given.
std::optional<Problem> visitRules(const Person &person, const Visit &visit);

// A visit as the trail and the messages name it.
QString visitName(const Visit &visit);

} // namespace registry::rows
