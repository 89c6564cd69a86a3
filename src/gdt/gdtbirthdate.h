#pragma once

#include "register/birthdate.h"

#include <QString>

#include <optional>

namespace gdt {

// A date of birth as 3103 writes it: DDMMYYYY, or 00MMYYYY and 0000YYYY
// for someone whose day, or day and month, of birth the practice does not
// know. Nothing for anything else, a day without its month included.
std::optional<registry::BirthDate> birthDateFromField(const QString &text);

} // namespace gdt
