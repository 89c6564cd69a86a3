#pragma once

#include "analysis/reference.h"
#include "register/register.h"

#include <QJsonObject>
#include <QString>

#include <vector>

// A person's history as the register keeps it, as one FHIR transaction.
namespace fhir {

// The namespace of the record numbers: the one given, or else the
// register's own (urn:uuid: and its UUID).
registry::Result<QString> identifierSystem(const registry::Register &people, const QString &given);

// The visits as velumet-measure would have written their records, each
// analysed against reference, in one bundle with the person.
QJsonObject historyBundle(const registry::Person &person,
                          const std::vector<registry::Visit> &visits,
                          const analysis::BivaReference &reference,
                          const QString &identifierSystem);

} // namespace fhir
