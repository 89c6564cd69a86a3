/*
 * Turns a subject's sex, age, height, weight and whole-body resistance into fat-free mass, fat
 * mass, body fat and total body water, writing into an Analysis the caller has already begun. Each
 * estimate passes the same gates in order: every input present, the possible ages not straddling
 * the equation's ends, the age inside them, and for fat-free mass the BMI. The first gate that
 * fails adds one note in both languages and ends that estimate. After the equation runs, its
 * result is checked against BodyBounds, and values enter the Analysis only when every check has
 * passed.
 */
#include "analysis/analysisbody.h"

#include "analysis/analysisnotes.h"
#include "analysis/bounds.h"
#include "analysis/equations.h"
#include "common/numbertext.h"

#include <cmath>

namespace analysis {

namespace {

// The BMI as every face shows it, to 0.1: a BMI shown as 33.8 is inside a
// range that ends at 33.8, whatever the digits beyond.
bool withinBmi(double bmi, double low, double high)
{
    // Half-even at one decimal: 33.84 shows as 33.8 and counts as inside a range ending at 33.8,
    // while 33.86 shows as 33.9 and falls outside.
    const double shown = numbertext::roundHalfEven(bmi, 1);
    return shown >= low && shown <= high;
}

} // namespace

void estimateFatFreeMass(const Subject &subject, std::optional<double> resistance, double reactance,
                         Analysis &result)
{
    // All four inputs are required, and this check comes first because every later step
    // dereferences them.
    const QString missing = missingInputs(subject, true, true, true, true);
    if (!missing.isEmpty()) {
        addNote(result,
                QStringLiteral("Fat-free mass, fat mass and body fat need %1.").arg(missing),
                QStringLiteral("Für fettfreie Masse, Fettmasse und Körperfettanteil fehlen "
                               "Angaben: %1.")
                    .arg(germanMissing(subject, true, true, true, true)));
        return;
    }
    const AgeRange ages = possibleAges(subject);
    // Possible ages on both sides of an end, such as 19 or 20 against a range starting at 20, give
    // this note. Ages wholly outside fail possiblyInside and fall through to the plain age check
    // below.
    if (possiblyInside(ages, Kyle2001::ageMin, Kyle2001::ageMax) &&
        !surelyInside(ages, Kyle2001::ageMin, Kyle2001::ageMax)) {
        addNote(result,
                QStringLiteral("Fat-free mass, fat mass and body fat are not given: %1, the "
                               "person may be outside the %2 of the fat-free mass equation "
                               "(Kyle 2001).")
                    .arg(possibleAgesText(ages), ageRange(Kyle2001::ageMin, Kyle2001::ageMax)),
                QStringLiteral("Fettfreie Masse, Fettmasse und Körperfettanteil entfallen: %1, "
                               "die Person liegt womöglich außerhalb der Altersspanne %2 der "
                               "Formel der fettfreien Masse (Kyle 2001).")
                    .arg(germanPossibleAgesText(ages),
                         germanAgeSpan(Kyle2001::ageMin, Kyle2001::ageMax)));
        return;
    }
    // Here the possible ages lie either all inside or all outside, so the recorded age decides.
    if (*subject.age < Kyle2001::ageMin || *subject.age > Kyle2001::ageMax) {
        addNote(result,
                QStringLiteral("The fat-free mass equation (Kyle 2001) is for %1.")
                    .arg(ageRange(Kyle2001::ageMin, Kyle2001::ageMax)),
                QStringLiteral("Die Formel der fettfreien Masse (Kyle 2001) gilt für %1.")
                    .arg(germanAgeRange(Kyle2001::ageMin, Kyle2001::ageMax)));
        return;
    }
    // Dereferences result.bmi. With all four inputs present, the caller must already have set it.
    if (!withinBmi(*result.bmi, Kyle2001::bmiMin, Kyle2001::bmiMax)) {
        // Joined into room made once, not through arg()'s search for its
        // markers: a person outside the range has the note at every visit
        // of their history.
        QString note = QStringLiteral("The fat-free mass equation (Kyle 2001) is for a BMI of ");
        const QString low = tenths(Kyle2001::bmiMin);
        const QString high = tenths(Kyle2001::bmiMax);
        // Five extra characters for " to " and the full stop; the German reserve below needs six
        // for " bis " and its stop.
        note.reserve(note.size() + low.size() + high.size() + 5);
        note.append(low).append(QLatin1String(" to ")).append(high).append(u'.');
        QString german =
            QStringLiteral("Die Formel der fettfreien Masse (Kyle 2001) gilt für einen BMI von ");
        const QString germanLow = germanTenths(Kyle2001::bmiMin);
        const QString germanHigh = germanTenths(Kyle2001::bmiMax);
        german.reserve(german.size() + germanLow.size() + germanHigh.size() + 6);
        german.append(germanLow).append(QLatin1String(" bis ")).append(germanHigh).append(u'.');
        addNote(result, std::move(note), std::move(german));
        return;
    }
    // With no resistance there is nothing to estimate, and no note is added here.
    if (!resistance)
        return;
    const double weight = *subject.weightKg;
    const double ffm =
        kyle2001FatFreeMass(*subject.sex, *subject.heightCm, weight, *resistance, reactance);
    // Worked: 70 kg with an ffm of 60 kg gives (70 − 60) / 70 · 100 = 14.3 % body fat.
    const double fatPercent = (weight - ffm) / weight * 100.0;
    // Worded only when needed: a history analyses every record it writes.
    const auto withheld = [ffm, &result](const QString &english, const QString &german) {
        addNote(result,
                QStringLiteral("Fat-free mass, fat mass and body fat are not given: the fat-free "
                               "mass estimate (%1 kg) ")
                        .arg(tenths(ffm)) +
                    english,
                QStringLiteral("Fettfreie Masse, Fettmasse und Körperfettanteil werden nicht "
                               "angegeben: die geschätzte fettfreie Masse (%1 kg) ")
                        .arg(germanTenths(ffm)) +
                    german);
    };
    // Written as !(ffm > 0) so that a NaN is withheld too. An ffm at or below 0 would give 100 %
    // or more body fat, which the essential-fat check below would let through.
    if (!(ffm > 0)) {
        withheld(QStringLiteral("is not above 0."), QStringLiteral("ist nicht größer als 0."));
        return;
    }
    // Checked before the body-fat floor, so a mass at or above the weight gets this wording rather
    // than a body fat of zero or less.
    if (ffm >= weight) {
        withheld(QStringLiteral("is not below the weight."),
                 QStringLiteral("ist nicht kleiner als das Gewicht."));
        return;
    }
    // Worked: 70 kg with an ffm of 68.5 kg leaves 2.1 % body fat, under the 3 % floor, so all
    // three values are withheld.
    if (fatPercent < BodyBounds::essentialFatPercent) {
        // QString::number writes 3.0 as 3; the German copy swaps any point for a comma.
        const QString essential = QString::number(BodyBounds::essentialFatPercent);
        withheld(QStringLiteral("leaves %1 % body fat, below the %2 % of essential fat every "
                                "body holds.")
                     .arg(tenths(fatPercent), essential),
                 QStringLiteral("ergibt %1 % Körperfett, weniger als die %2 % essenzielles Fett, "
                                "die jeder Körper enthält.")
                     .arg(germanTenths(fatPercent), QString(essential).replace(u'.', u',')));
        return;
    }
    // Set together only here, so this function leaves fat-free mass, fat mass and body fat either
    // all present or all absent.
    result.ffm = ffm;
    result.fm = weight - ffm;
    result.fatPercent = fatPercent;
}

void estimateTotalBodyWater(const Subject &subject, std::optional<double> resistance,
                            Analysis &result)
{
    // Sun's equation has no age term, but the age is still required for its range check below.
    const QString missing = missingInputs(subject, true, true, true, true);
    if (!missing.isEmpty()) {
        addNote(result, QStringLiteral("Total body water needs %1.").arg(missing),
                QStringLiteral("Für das Gesamtkörperwasser fehlen Angaben: %1.")
                    .arg(germanMissing(subject, true, true, true, true)));
        return;
    }
    const AgeRange ages = possibleAges(subject);
    if (possiblyInside(ages, Sun2003::ageMin, Sun2003::ageMax) &&
        !surelyInside(ages, Sun2003::ageMin, Sun2003::ageMax)) {
        addNote(result,
                QStringLiteral("Total body water is not given: %1, the person may be outside the "
                               "%2 of the total body water equation (Sun 2003).")
                    .arg(possibleAgesText(ages), ageRange(Sun2003::ageMin, Sun2003::ageMax)),
                QStringLiteral("Das Gesamtkörperwasser entfällt: %1, die Person liegt womöglich "
                               "außerhalb der Altersspanne %2 der Formel des Gesamtkörperwassers "
                               "(Sun 2003).")
                    .arg(germanPossibleAgesText(ages),
                         germanAgeSpan(Sun2003::ageMin, Sun2003::ageMax)));
        return;
    }
    if (*subject.age < Sun2003::ageMin || *subject.age > Sun2003::ageMax) {
        addNote(result,
                QStringLiteral("The total body water equation (Sun 2003) is for %1.")
                    .arg(ageRange(Sun2003::ageMin, Sun2003::ageMax)),
                QStringLiteral("Die Formel des Gesamtkörperwassers (Sun 2003) gilt für %1.")
                    .arg(germanAgeRange(Sun2003::ageMin, Sun2003::ageMax)));
        return;
    }
    if (!resistance)
        return;
    const double tbw =
        sun2003TotalBodyWater(*subject.sex, *subject.heightCm, *subject.weightKg, *resistance);
    const auto withheld = [tbw, &result](const QString &english, const QString &german) {
        addNote(
            result,
            QStringLiteral("Total body water is not given: the estimate (%1 L) ").arg(tenths(tbw)) +
                english,
            QStringLiteral("Das Gesamtkörperwasser wird nicht angegeben: die Schätzung "
                           "(%1 l) ")
                    .arg(germanTenths(tbw)) +
                german);
    };
    // Sun's terms are all positive, so the estimate is too; only its share
    // of the weight can be more than a body holds.
    const double percent = tbw / *subject.weightKg * 100.0;
    // waterPercentMax is 0.76 · 97 = 73.72. At 70 kg, 52 L is 74.3 % and is withheld, while 50 L
    // is 71.4 % and is kept.
    if (percent > BodyBounds::waterPercentMax) {
        withheld(QStringLiteral("is %1 % of the weight, more than the %2 % a body can hold.")
                     .arg(tenths(percent), tenths(BodyBounds::waterPercentMax)),
                 QStringLiteral("beträgt %1 % des Gewichts, mehr als die %2 %, die ein Körper "
                                "enthalten kann.")
                     .arg(germanTenths(percent), germanTenths(BodyBounds::waterPercentMax)));
        return;
    }
    // Total body water is judged only by its share of the weight; there is no fat check here.
    result.tbw = tbw;
}

} // namespace analysis
