#pragma once

#include "register/register.h"

#include <QString>

// The register's problems for the window's German messages.
namespace registerwords {

// In German where the user can act on it; else the register's own words,
// which name the file and the fault for whoever looks after it.
QString reason(const registry::Problem &problem);

} // namespace registerwords
