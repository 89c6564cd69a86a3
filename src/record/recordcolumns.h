#pragma once

#include "evaluation/measurement.h"

#include <array>

// The measurement's values as every format writes them, shared by the
// files that write them.
namespace recordformat::columns {

// Keys and captions in the order the window shows its rows.
struct Column
{
    Measurement::Value value;
    const char *key;
    const char *caption;
};

inline constexpr std::array<Column, Measurement::valueCount> all{{
    {Measurement::Resistance, "resistance", "Resistance"},
    {Measurement::Reactance, "reactance", "Reactance"},
    {Measurement::PhaseAngle, "phase_angle", "Phase angle"},
    {Measurement::RHand, "r_hand", "R-Hand"},
    {Measurement::RFoot, "r_foot", "R-Foot"},
}};

} // namespace recordformat::columns
