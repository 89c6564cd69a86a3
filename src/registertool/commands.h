#pragma once

#include "registertool/request.h"

// Carries out the request against its register; the exit status, with the
// data on standard output and any message on standard error.
int run(const Request &request);
