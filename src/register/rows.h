#pragma once

#include "register/register.h"

#include <QSqlQuery>

// How the register's rows become people and visits and back, shared by the
// files that read and write them.
namespace registry::rows {

inline constexpr QLatin1String personColumns{"id, record, name, sex, born, height, note"};
inline constexpr QLatin1String visitColumns{
    "id, time, port, resistance, reactance, r_hand, r_foot, phase_angle, weight, height, version, "
    "utc_ms"};

// The person or visit the query's row holds, its columns in the order of
// personColumns or visitColumns.
Person personFrom(const QSqlQuery &query);
Visit visitFrom(const QSqlQuery &query);

void bindPerson(QSqlQuery &query, const Person &person);
// Inserts one visit of person inside the caller's transaction.
bool insertVisit(QSqlQuery &query, qint64 person, const Visit &visit);

bool isUniqueViolation(const QSqlQuery &query);

Problem unknown(const QString &record);

// What a visit must be to be kept: taken at a known time, not before the
// person was born, holding what a measuring path could have given.
std::optional<Problem> visitRules(const Person &person, const Visit &visit);

// A visit as the trail and the messages name it.
QString visitName(const Visit &visit);

} // namespace registry::rows
