#pragma once

#include "analysis/analysis.h"

#include <QString>

// The analysis's comparisons in the words every face writes them with: the
// window, the report, the clipboard and the text records say the same.
// Numbers take the locale's decimal separator.
namespace analysis {

// "men 40–49", "women 70 and over": the band's people.
QString bandPeople(const PhaseAngleBand &band);
QString germanBandPeople(const PhaseAngleBand &band);

// "men 40–49: 7.76° ± 0.85°", "women 70 and over: 5.64° ± 1.02°": the band's
// people, then its mean and SD.
QString bandText(const PhaseAngleBand &band);

// "-1.28 (6.67° between P5 6.53° and P95 9.00°; men 40–49: 7.76° ± 0.85°)":
// the z, the angle and where it lies against the band's percentiles, each to
// 0.01 as the class was judged, and the band; empty where the analysis gives
// no z.
QString phaseAngleStanding(const Analysis &result);

} // namespace analysis
