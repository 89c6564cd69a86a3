/*
 * Builds a FHIR transaction bundle from one person's visits. It also picks the system the records'
 * identifiers are numbered in: the caller's system, or one made from the register's UUID.
 */
#include "fhir/fhirhistory.h"

#include "fhir/fhirbundle.h"

namespace fhir {

registry::Result<QString> identifierSystem(const registry::Register &people, const QString &given)
{
    if (!given.isEmpty())
        return given;
    // Reached only when no system is given; a problem reading the register's identity is passed on
    // in place of a system.
    const registry::Result<QUuid> own = people.identity();
    if (const auto *problem = std::get_if<registry::Problem>(&own))
        return *problem;
    return defaultIdentifierSystem(std::get<QUuid>(own));
}

QJsonObject historyBundle(const registry::Person &person,
                          const std::vector<registry::Visit> &visits,
                          const analysis::BivaReference &reference, const QString &identifierSystem)
{
    std::vector<Record> records;
    // One record per visit, in the visits' order; all are analysed against the same reference.
    records.reserve(visits.size());
    for (const registry::Visit &visit : visits)
        records.push_back(registry::recordOf(person, visit, reference, false));
    return bundle(patientOf(person), records, identifierSystem);
}

} // namespace fhir
