#pragma once

#include "analysis/subject.h"
#include "record/record.h"
#include "register/register.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <variant>

// The person a series measures, from the register (--person): who they are
// at each measurement, and each measurement that gave values kept in their
// history.
class PersonVisits
{
public:
    // given: the options' subject, of which only this visit's weight and
    // height count; a height given becomes the person's from then on.
    PersonVisits(registry::Register &people, registry::Person person,
                 const analysis::Subject &given);

    // The sex and the date of birth from the register, the age on the day of
    // time, this visit's weight, and its height or else the register's.
    analysis::Subject subjectAt(const QDateTime &time) const;

    // Commits the record's measurement to the person's history: the kept
    // visit's id, or why the register could not take it (Gone: the person
    // was removed meanwhile, and nothing was kept for anyone).
    std::variant<qint64, registry::Problem> keep(const Record &record);

    const registry::Person &person() const { return m_person; }

private:
    registry::Register &m_people;
    registry::Person m_person;
    analysis::Subject m_given;
};
