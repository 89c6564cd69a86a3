#pragma once

#include "analysis/subject.h"
#include "record/record.h"
#include "register/person.h"

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

// A person's measurements as one FHIR R4 transaction a hospital's server
// takes as often as it is sent: the person (a conditional update on their
// record number), the box on each port (a conditional create), and every
// value a measurement gave as an observation (a conditional create on the
// measurement's UUID and the value's code).
namespace fhir {

// The person as the bundle names them.
struct Patient
{
    QString record;
    // Empty: none.
    QString name;
    analysis::Sex sex = analysis::Sex::Female;
    // The date of birth as the register writes it: YYYY-MM-DD, YYYY-MM or
    // YYYY go through as they are; anything else is left out.
    QString born;
};

Patient patientOf(const registry::Person &person);

// The namespace of a register's record numbers where the practice names
// none: urn:uuid: and the register's own UUID.
QString defaultIdentifierSystem(const QUuid &registerId);

// Why text cannot name the record numbers' namespace (no absolute URI, or
// one with white space); empty when it can.
QString identifierSystemProblem(const QString &text);

// The date of birth as FHIR's date takes it, whole or partial; nothing for
// a text of any other form.
std::optional<QString> birthDate(const QString &born);

// The transaction with the person and each record's values. A failed
// measurement's record (one with an error) gives no observation: values
// before a frame broke off are not results; nor does a record without its
// UUID (every measuring path and the register give one). A value a record leaves out
// (null) has none either; the analysis's notes go with each of the
// measurement's observations, as they say why.
QJsonObject bundle(const Patient &patient, const std::vector<Record> &records,
                   const QString &identifierSystem);

// The bundle as a file or line holds it: UTF-8 JSON, '.' in every locale.
QByteArray compact(const QJsonObject &bundle);

} // namespace fhir
