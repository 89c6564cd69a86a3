#pragma once

#include "analysis/analysis.h"

#include <QString>

#include <optional>

// The words the analysis's notes are made of, in English for the records
// and in German for the German window and the practice system's findings,
// shared by the comparisons and the estimates.
namespace analysis {

// A note in both languages.
void addNote(Analysis &result, QString english, QString german);

// "sex, age and height" ("Geschlecht, Alter und Größe"): what an estimate
// lacks, in the order people are described.
QString missingInputs(const Subject &subject, bool sex, bool age, bool height, bool weight,
                      bool german = false);
QString germanMissing(const Subject &subject, bool sex, bool age, bool height, bool weight);

// A value for a note, to 0.1, as the records round it.
QString tenths(double value);
QString germanTenths(double value);

// "ages 20 to 94"; "von 20 bis 94 Jahren"; "das Alter von 20 bis 94 Jahren".
QString ageRange(int low, int high);
QString germanAgeSpan(int low, int high);
QString germanAgeRange(int low, int high);

// The ages the subject may have been at the measurement: two where only the
// year or month of birth is known and a birthday may have passed, else the
// age alone. Needs the subject's age.
AgeRange possibleAges(const Subject &subject);
QString possibleAgesText(const AgeRange &ages);
QString germanPossibleAgesText(const AgeRange &ages);

// Whether the subject was inside low to high (either end open where none)
// whatever their birthday: false also where the possible ages lie on both
// sides, which only possiblyInside() tells apart.
bool surelyInside(const AgeRange &ages, std::optional<int> low, std::optional<int> high);
bool possiblyInside(const AgeRange &ages, std::optional<int> low, std::optional<int> high);

} // namespace analysis
