#include "gdt/gdtpatient.h"

#include "register/register.h"

#include <cmath>

namespace gdt {

namespace {

Problem fromRegister(const registry::Problem &problem)
{
    switch (problem.kind) {
    case registry::Problem::Refused:
        return {Problem::BadContent, problem.message};
    case registry::Problem::Busy:
        return {Problem::RegisterBusy, problem.message};
    case registry::Problem::Storage:
    case registry::Problem::Gone:
        break;
    }
    return {Problem::Storage, problem.message};
}

// Heights less than half a millimetre apart are the same height: a request
// that says 175 for a person of 175.0 changes nothing.
bool sameHeight(double a, double b)
{
    return std::abs(a - b) < 0.05;
}

} // namespace

Result<Admission> admit(registry::Register &people, const Request &request)
{
    // As the register keeps it: a name in another Unicode spelling is no
    // correction.
    const QString name = registry::normalized(registerName(request));
    registry::Result<registry::Person> known = people.person(request.patientNumber);
    if (const auto *problem = std::get_if<registry::Problem>(&known)) {
        if (problem->kind != registry::Problem::Refused)
            return fromRegister(*problem);
        if (!request.born || !request.sex)
            return Problem{Problem::BadContent,
                           QStringLiteral("patient %1 is not in the register, and the request "
                                          "lacks the date of birth (3103) or the sex (3110) "
                                          "needed to add them")
                               .arg(request.patientNumber)};
        Admission admission;
        admission.added = true;
        admission.person.record = request.patientNumber;
        admission.person.name = name;
        admission.person.sex = *request.sex;
        admission.person.born = *request.born;
        admission.person.heightCm = request.heightCm;
        if (const auto added = people.addPerson(admission.person))
            return fromRegister(*added);
        return admission;
    }

    Admission admission;
    admission.person = std::get<registry::Person>(std::move(known));
    registry::Person &person = admission.person;
    if (!name.isEmpty() && name != person.name) {
        // A name garbled by a wrong guess at the character set would
        // replace one a person typed, and spread to every report.
        if (request.textCertain) {
            person.name = name;
            admission.changed.push_back(PatientField::Name);
        } else {
            admission.nameKept = true;
        }
    }
    if (request.sex && *request.sex != person.sex) {
        person.sex = *request.sex;
        admission.changed.push_back(PatientField::Sex);
    }
    if (request.born && *request.born != person.born) {
        person.born = *request.born;
        admission.changed.push_back(PatientField::Born);
    }
    if (request.heightCm && !(person.heightCm && sameHeight(*person.heightCm, *request.heightCm))) {
        person.heightCm = request.heightCm;
        admission.changed.push_back(PatientField::Height);
    }
    if (!admission.changed.empty()) {
        if (const auto changed = people.changePerson(person.record, person, QStringLiteral("GDT")))
            return fromRegister(*changed);
    }
    return admission;
}

} // namespace gdt
