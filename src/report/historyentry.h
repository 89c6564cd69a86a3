#pragma once

#include "analysis/analysis.h"
#include "register/visit.h"

// One visit of the person and what it means by today's equations.
struct HistoryEntry
{
    registry::Visit visit;
    analysis::Analysis analysis;
};
