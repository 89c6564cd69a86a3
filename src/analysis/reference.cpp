/*
 * Holds the built-in BIVA references and the phase-angle bands as fixed tables and returns copies
 * built from them. fromTable assembles a reference: it takes one source's name, citation and ages,
 * then fills the male and female groups from the rows that carry the same name. builtInReferences
 * does this for every source in table order, and builtInReference does it for the one named. A
 * band for a sex and age is found by scanning the bands after an outer age check.
 */
#include "analysis/reference.h"

#include <array>

namespace analysis {

namespace {

// The built-in BIVA references, one sex a row: R/H and Xc/H in Ω/m as mean
// and SD, r their correlation.
struct BivaRow
{
    // Must equal a BivaSource name exactly, because fromTable matches rows to sources by it.
    const char *name;
    Sex sex;
    // The number of people of this sex the reference was made from.
    int n;
    double rhMean, rhSd, xchMean, xchSd, r;
};

// clang-format off
constexpr std::array<BivaRow, 6> bivaRows{{
    // Piccoli A et al., Am J Clin Nutr 1995;61:269-270
    {"piccoli1995",        Sex::Male,    354, 298.6, 43.2, 30.8, 7.2, 0.47},
    {"piccoli1995",        Sex::Female,  372, 371.9, 49.0, 34.4, 7.7, 0.41},
    // Campa F et al., Clin Nutr 2023;42:1749-1758
    {"campa2023",          Sex::Male,   2137, 265.7, 35.1, 32.1, 4.9, 0.60},
    {"campa2023",          Sex::Female, 2230, 337.2, 47.8, 35.9, 5.5, 0.67},
    // Campa F et al., Int J Environ Res Public Health 2019;16:5066
    {"campa2019-athletes", Sex::Male,   1116, 251.6, 32.5, 33.9, 4.8, 0.70},
    {"campa2019-athletes", Sex::Female,  440, 318.1, 42.8, 38.3, 6.4, 0.70},
}};
// clang-format on

struct BivaSource
{
    const char *name;
    const char *citation;
    // No value means no age limit on that side, as for the athletes' reference.
    std::optional<int> ageMin, ageMax;
};

const std::array<BivaSource, 3> bivaSources{{
    {"piccoli1995",
     "Piccoli A, Nigrelli S, Caberlotto A, et al. Bivariate normal values of the bioelectrical "
     "impedance vector in adult and elderly populations. Am J Clin Nutr 1995;61:269-270. "
     "Healthy Italian adults aged 16-85.",
     16, 85},
    {"campa2023",
     "Campa F, Coratella G, Cerullo G, et al. New bioelectrical impedance vector references and "
     "phase angle centile curves in 4,367 adults. Clin Nutr 2023;42:1749-1758. Adults aged 18-65.",
     18, 65},
    {"campa2019-athletes",
     "Campa F, Matias C, Gatterer H, et al. Classic bioelectrical impedance vector reference "
     "values for assessing body composition in male and female athletes. Int J Environ Res "
     "Public Health 2019;16:5066. Athletes of all sports.",
     std::nullopt, std::nullopt},
}};

// Barbosa-Silva MCG et al., Am J Clin Nutr 2005;82:49-52, Table 2: phase
// angle in degrees by sex and age band, 1967 healthy adults aged 18-94.
// clang-format off
constexpr std::array<PhaseAngleBand, 14> phaseAngleBands{{
    {Sex::Male,   18, 19, 7.90, 0.47, 6.97, 8.75},
    {Sex::Male,   20, 29, 8.02, 0.75, 6.83, 9.17},
    {Sex::Male,   30, 39, 8.01, 0.85, 6.64, 9.48},
    {Sex::Male,   40, 49, 7.76, 0.85, 6.53, 9.00},
    {Sex::Male,   50, 59, 7.31, 0.89, 6.12, 8.68},
    {Sex::Male,   60, 69, 6.96, 1.10, 5.40, 8.88},
    {Sex::Male,   70, std::nullopt, 6.19, 0.97, 4.77, 8.01},
    {Sex::Female, 18, 19, 7.04, 0.85, 5.90, 8.91},
    {Sex::Female, 20, 29, 6.98, 0.92, 5.64, 8.55},
    {Sex::Female, 30, 39, 6.87, 0.84, 5.57, 8.36},
    {Sex::Female, 40, 49, 6.91, 0.85, 5.57, 8.33},
    {Sex::Female, 50, 59, 6.55, 0.87, 5.48, 7.96},
    {Sex::Female, 60, 69, 5.97, 0.83, 4.69, 7.48},
    {Sex::Female, 70, std::nullopt, 5.64, 1.02, 4.22, 7.04},
}};
// clang-format on

BivaReference fromTable(const BivaSource &source)
{
    BivaReference reference{QString::fromUtf8(source.name),
                            QString::fromUtf8(source.citation),
                            source.ageMin,
                            source.ageMax,
                            {},
                            {}};
    // Each source has one male and one female row. A second row with the same name and sex would
    // overwrite the first, and a source with no rows would keep empty groups.
    for (const BivaRow &row : bivaRows) {
        if (qstrcmp(row.name, source.name) != 0)
            continue;
        BivaGroup &group = row.sex == Sex::Male ? reference.male : reference.female;
        group = {row.n, row.rhMean, row.rhSd, row.xchMean, row.xchSd, row.r};
    }
    return reference;
}

} // namespace

std::vector<BivaReference> builtInReferences()
{
    std::vector<BivaReference> references;
    for (const BivaSource &source : bivaSources)
        references.push_back(fromTable(source));
    return references;
}

std::optional<BivaReference> builtInReference(const QString &name)
{
    for (const BivaSource &source : bivaSources) {
        // Exact, case-sensitive match. An unknown name gives nullopt rather than the default
        // reference.
        if (name == QLatin1String(source.name))
            return fromTable(source);
    }
    return std::nullopt;
}

QString defaultReferenceName()
{
    // The first source in the table, piccoli1995.
    return QString::fromUtf8(bivaSources.front().name);
}

std::optional<PhaseAngleBand> barbosaSilva2005Band(Sex sex, int age)
{
    // The outer limits are checked first, so an age beyond them gives nullopt even where an
    // open-ended band would match.
    if (age < BarbosaSilva2005::ageMin || age > BarbosaSilva2005::ageMax)
        return std::nullopt;
    for (const PhaseAngleBand &band : phaseAngleBands) {
        // The bands for each sex do not overlap, so the first match is the only one. A man of 45
        // gets 40–49 (mean 7.76°, SD 0.85°); a woman of 80 gets the open band from 70.
        if (band.sex == sex && age >= band.ageMin && (!band.ageMax || age <= *band.ageMax))
            return band;
    }
    return std::nullopt;
}

QString barbosaSilva2005Citation()
{
    return QStringLiteral("Barbosa-Silva MCG, Barros AJD, Wang J, Heymsfield SB, Pierson RN Jr. "
                          "Bioelectrical impedance analysis: population reference values for "
                          "phase angle by age and sex. Am J Clin Nutr 2005;82:49-52.");
}

} // namespace analysis
