/*
 * Builds a register person's subject at each measurement time, and commits each record as a visit,
 * giving its id or the register's problem.
 */
#include "measure/personvisits.h"

PersonVisits::PersonVisits(registry::Register &people, registry::Person person,
                           const analysis::Subject &given)
    : m_people(people), m_person(std::move(person)), m_given(given)
{
}

analysis::Subject PersonVisits::subjectAt(const QDateTime &time) const
{
    // A height given in the options wins over the register's; the weight comes from the options
    // alone.
    analysis::Subject subject{m_person.sex, std::nullopt,
                              m_given.heightCm ? m_given.heightCm : m_person.heightCm,
                              m_given.weightKg};
    registry::setAgeOn(subject, m_person.born, time.date());
    return subject;
}

std::variant<qint64, registry::Problem> PersonVisits::keep(const Record &record)
{
    registry::Visit visit = registry::visitOf(record, subjectAt(record.time));
    if (const auto problem = m_people.addVisit(m_person, visit, m_given.heightCm.has_value()))
        return *problem;
    return visit.id;
}
