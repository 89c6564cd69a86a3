#pragma once

#include "analysis/analysis.h"

#include <optional>

// The body's composition from the whole-body resistance: each estimate
// given only inside its equation's population and where its result is one
// a body can hold, with a note where it is not.
namespace analysis {

// Fat-free mass by Kyle et al. 2001, and the fat mass and body fat from it.
void estimateFatFreeMass(const Subject &subject, std::optional<double> resistance, double reactance,
                         Analysis &result);
// Total body water by Sun et al. 2003.
void estimateTotalBodyWater(const Subject &subject, std::optional<double> resistance,
                            Analysis &result);

} // namespace analysis
