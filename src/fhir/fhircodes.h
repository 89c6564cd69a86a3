#pragma once

#include <QString>

#include <array>

// What each value of a record is called where hospitals take it: the code,
// the words, the UCUM unit, and where its number came from.
namespace fhir::codes {

// Our own codes' home. Fixed for good: a hospital's mapping rests on it.
inline constexpr char ownSystem[] = "https://velumet-display.org/fhir/CodeSystem/bioimpedance";
inline constexpr char loincSystem[] = "http://loinc.org";
inline constexpr char ucumSystem[] = "http://unitsofmeasure.org";

// The equation or reference a value rests on, named in its method.
enum class Source { None, Kyle2001, Sun2003, BarbosaSilva2005, BivaReference };

struct Code
{
    // The value's key in velumet-measure's JSON record.
    const char *recordKey;
    // LOINC for the vital signs, ours for the rest.
    const char *system;
    const char *code;
    const char *display;
    const char *unit;
    // The vital-signs profile the observation meets; null for ours.
    const char *profile;
    Source source;
};

// In the order the observations go into a bundle.
inline constexpr std::array<Code, 16> all{{
    {"weight", loincSystem, "29463-7", "Body weight", "kg",
     "http://hl7.org/fhir/StructureDefinition/bodyweight", Source::None},
    {"height", loincSystem, "8302-2", "Body height", "cm",
     "http://hl7.org/fhir/StructureDefinition/bodyheight", Source::None},
    {"bmi", loincSystem, "39156-5", "Body mass index (BMI) [Ratio]", "kg/m2",
     "http://hl7.org/fhir/StructureDefinition/bmi", Source::None},
    {"resistance", ownSystem, "resistance", "Resistance at 50 kHz, hand to foot", "Ohm", nullptr,
     Source::None},
    {"reactance", ownSystem, "reactance", "Reactance at 50 kHz, hand to foot", "Ohm", nullptr,
     Source::None},
    {"phase_angle", ownSystem, "phase-angle", "Phase angle at 50 kHz", "deg", nullptr,
     Source::None},
    {"r_hand", ownSystem, "r-hand", "Resistance of the hand electrode", "Ohm", nullptr,
     Source::None},
    {"r_foot", ownSystem, "r-foot", "Resistance of the foot electrode", "Ohm", nullptr,
     Source::None},
    {"r_h", ownSystem, "r-h", "Resistance over height (R/H)", "Ohm/m", nullptr, Source::None},
    {"xc_h", ownSystem, "xc-h", "Reactance over height (Xc/H)", "Ohm/m", nullptr, Source::None},
    {"biva_distance", ownSystem, "biva-distance",
     "Distance of the impedance vector from the BIVA reference", "1", nullptr,
     Source::BivaReference},
    {"phase_angle_z", ownSystem, "phase-angle-z", "Phase angle z-score", "1", nullptr,
     Source::BarbosaSilva2005},
    {"ffm", ownSystem, "fat-free-mass", "Fat-free mass", "kg", nullptr, Source::Kyle2001},
    {"fm", ownSystem, "fat-mass", "Fat mass", "kg", nullptr, Source::Kyle2001},
    {"fat_percent", ownSystem, "body-fat", "Body fat", "%", nullptr, Source::Kyle2001},
    {"tbw", ownSystem, "total-body-water", "Total body water", "L", nullptr, Source::Sun2003},
}};

} // namespace fhir::codes
