#pragma once

#include "gdt/gdtproblem.h"
#include "gdt/gdtrequest.h"
#include "register/person.h"

#include <vector>

namespace registry {
class Register;
}

namespace gdt {

// What a request may change of a person the register knows.
enum class PatientField { Name, Sex, Born, Height };

// The requested patient as the register holds them now.
struct Admission
{
    registry::Person person;
    // Unknown before: added from the request.
    bool added = false;
    // Known before, and corrected to the request's data in these.
    std::vector<PatientField> changed;
    // Known before under another name than the request's, which was read
    // in doubt (Request::textCertain): the register's stays.
    bool nameKept = false;
};

// Finds the request's patient in the register by their number. The practice
// system is the master of patient data: an unknown one is added from the
// request, and a known one's name, sex, date of birth and height are
// corrected to the request's where it gives them and they differ; the name
// only where it was read without doubt. A new
// patient without a date of birth or sex, and data the register refuses,
// are BadContent; a register that cannot be read or written, Storage.
Result<Admission> admit(registry::Register &people, const Request &request);

} // namespace gdt
