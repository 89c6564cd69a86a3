/*
 * Builds the pieces of the analysis's notes in English and German. Also answers the age questions
 * that decide whether an estimate's note is needed: what ages a subject may have had at the
 * measurement, and whether those ages fall surely or only possibly inside a range.
 */
#include "analysis/analysisnotes.h"

#include "common/numbertext.h"

#include <QStringList>

#include <utility>

namespace analysis {

// The records keep the English, the German window and the practice
// system's findings the German.
void addNote(Analysis &result, QString english, QString german)
{
    // Both lists grow together, so the German note at any index translates the English note at the
    // same index.
    result.notes << std::move(english);
    result.germanNotes << std::move(german);
}

QString missingInputs(const Subject &subject, bool sex, bool age, bool height, bool weight,
                      bool german)
{
    QStringList missing;
    if (sex && !subject.sex)
        missing << (german ? QStringLiteral("Geschlecht") : QStringLiteral("sex"));
    if (age && !subject.age)
        missing << (german ? QStringLiteral("Alter") : QStringLiteral("age"));
    if (height && !subject.heightCm)
        missing << (german ? QStringLiteral("Größe") : QStringLiteral("height"));
    if (weight && !subject.weightKg)
        missing << (german ? QStringLiteral("Gewicht") : QStringLiteral("weight"));
    // Zero names or one name joins to itself, so an empty result means nothing is missing. A
    // missing age and weight give "age and weight".
    if (missing.size() < 2)
        return missing.join(QString());
    const QString last = missing.takeLast();
    return missing.join(QStringLiteral(", ")) +
           (german ? QStringLiteral(" und ") : QStringLiteral(" and ")) + last;
}

QString germanMissing(const Subject &subject, bool sex, bool age, bool height, bool weight)
{
    return missingInputs(subject, sex, age, height, weight, true);
}

QString tenths(double value)
{
    return numbertext::fixed(value, 1, QStringLiteral("."));
}

QString germanTenths(double value)
{
    return numbertext::fixed(value, 1, QStringLiteral(","));
}

QString ageRange(int low, int high)
{
    return QStringLiteral("ages %1 to %2").arg(low).arg(high);
}

AgeRange possibleAges(const Subject &subject)
{
    // Without a pair of possible ages, the one age serves as both ends, and the range tests reduce
    // to a plain comparison.
    return subject.possibleAges.value_or(AgeRange{*subject.age, *subject.age});
}

QString possibleAgesText(const AgeRange &ages)
{
    return QStringLiteral("aged %1 or %2 at the measurement").arg(ages.youngest).arg(ages.oldest);
}

QString germanPossibleAgesText(const AgeRange &ages)
{
    return QStringLiteral("bei der Messung %1 oder %2 Jahre alt")
        .arg(ages.youngest)
        .arg(ages.oldest);
}

bool surelyInside(const AgeRange &ages, std::optional<int> low, std::optional<int> high)
{
    return (!low || ages.youngest >= *low) && (!high || ages.oldest <= *high);
}

bool possiblyInside(const AgeRange &ages, std::optional<int> low, std::optional<int> high)
{
    // Needs only the oldest age at or above low and the youngest at or below high. For ages 19 or
    // 20 against 20 to 94, surelyInside is false because 19 < 20, while this is true because 20 ≥
    // 20 and 19 ≤ 94.
    return (!low || ages.oldest >= *low) && (!high || ages.youngest <= *high);
}

QString germanAgeSpan(int low, int high)
{
    return QStringLiteral("von %1 bis %2 Jahren").arg(low).arg(high);
}

QString germanAgeRange(int low, int high)
{
    return QStringLiteral("das Alter von %1 bis %2 Jahren").arg(low).arg(high);
}

} // namespace analysis
