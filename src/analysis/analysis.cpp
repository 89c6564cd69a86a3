/*
 * Turns a subject's data and one measurement's resistance and reactance into an Analysis: BMI, R/H
 * and Xc/H, the BIVA distance and region against the reference group for the subject's sex, the
 * phase angle's place in an age band, and the inputs for fat-free mass and total body water.
 * analyse fills the result step by step and then passes it to the two local comparers and the two
 * estimators in a fixed order. When a step shown here lacks an input, it adds an English and a
 * German note instead of a value. Later steps read what earlier ones set: rh and xch come from the
 * height step, and the phase angle is taken only from a resistance above 0 that looks like a body.
 */
#include "analysis/analysis.h"

#include "analysis/analysisbody.h"
#include "analysis/analysisnotes.h"
#include "analysis/analysiswords.h"
#include "analysis/bounds.h"
#include "analysis/equations.h"
#include "common/numbertext.h"
#include "evaluation/evaluation.h"

#include <QLocale>

#include <cmath>
#include <utility>

namespace analysis {

namespace {

// Needs result.rh and result.xch from analyse. Both are set together from height, so checking rh
// alone is enough before xch is dereferenced below.
void compareWithReference(const Subject &subject, const BivaReference &reference, Analysis &result)
{
    if (!subject.sex || !result.rh) {
        addNote(
            result,
            QStringLiteral("BIVA needs %1.").arg(missingInputs(subject, true, false, true, false)),
            QStringLiteral("Für die BIVA fehlen Angaben: %1.")
                .arg(germanMissing(subject, true, false, true, false)));
        return;
    }
    // The group follows only from sex, and its n is stored before the distance is known, so it
    // stays set even when the distance turns out not finite.
    const BivaGroup &group = reference.group(*subject.sex);
    result.referenceGroupSize = group.n;
    const double distance = mahalanobisDistance(group, *result.rh, *result.xch);
    // A NaN or infinite distance leaves bivaDistance and bivaRegion unset. The note stands in for
    // the ellipse.
    if (!std::isfinite(distance)) {
        addNote(result,
                QStringLiteral("The distance from the BIVA reference %1 cannot be computed, so "
                               "no ellipse is given.")
                    .arg(reference.name),
                QStringLiteral("Der Abstand von der BIVA-Referenz %1 lässt sich nicht berechnen; "
                               "daher wird keine Toleranzellipse angegeben.")
                    .arg(reference.name));
        return;
    }
    result.bivaDistance = distance;
    result.bivaRegion = toleranceRegion(group, distance);
    // With no age there is nothing to check against the reference's age span, so no note is added.
    if (!subject.age)
        return;
    const AgeRange ages = possibleAges(subject);
    if (surelyInside(ages, reference.ageMin, reference.ageMax))
        return;
    QString span;
    QString germanSpan;
    // The wording follows the bounds that exist. For example, ageMin 18 with no ageMax gives "ages
    // 18 and over" and "ab 18 Jahren".
    if (reference.ageMin && reference.ageMax) {
        span = ageRange(*reference.ageMin, *reference.ageMax);
        germanSpan =
            QStringLiteral("von %1 bis %2 Jahren").arg(*reference.ageMin).arg(*reference.ageMax);
    } else if (reference.ageMin) {
        span = QStringLiteral("ages %1 and over").arg(*reference.ageMin);
        germanSpan = QStringLiteral("ab %1 Jahren").arg(*reference.ageMin);
    } else {
        span = QStringLiteral("ages up to %1").arg(*reference.ageMax);
        germanSpan = QStringLiteral("bis %1 Jahren").arg(*reference.ageMax);
    }
    // The ellipse stays, as it does for someone wholly outside: the note
    // says how far to trust it.
    if (possiblyInside(ages, reference.ageMin, reference.ageMax))
        addNote(result,
                QStringLiteral("The BIVA reference %1 was made from people of %2; %3, the person "
                               "may be outside them.")
                    .arg(reference.name, span, possibleAgesText(ages)),
                QStringLiteral("Die BIVA-Referenz %1 wurde an Menschen im Alter %2 erhoben; %3, "
                               "die Person liegt womöglich außerhalb.")
                    .arg(reference.name, germanSpan, germanPossibleAgesText(ages)));
    else
        addNote(result,
                QStringLiteral("The BIVA reference %1 was made from people of %2.")
                    .arg(reference.name, span),
                QStringLiteral("Die BIVA-Referenz %1 wurde an Menschen im Alter %2 erhoben.")
                    .arg(reference.name, germanSpan));
}

// Compares the phase angle only when both ends of the possible age range give the same
// Barbosa-Silva band. An age known only to within a year can fall on either side of a band edge.
void compareWithPhaseAngleBand(const Subject &subject, std::optional<double> phaseAngle,
                               Analysis &result)
{
    if (!subject.sex || !subject.age) {
        addNote(result,
                QStringLiteral("The phase angle comparison needs %1.")
                    .arg(missingInputs(subject, true, true, false, false)),
                QStringLiteral("Für den Vergleich des Phasenwinkels fehlen Angaben: %1.")
                    .arg(germanMissing(subject, true, true, false, false)));
        return;
    }
    const AgeRange ages = possibleAges(subject);
    const std::optional<PhaseAngleBand> youngest =
        barbosaSilva2005Band(*subject.sex, ages.youngest);
    const std::optional<PhaseAngleBand> oldest = barbosaSilva2005Band(*subject.sex, ages.oldest);
    // For example, if the youngest age gives a band with ageMin 50 and the oldest gives one with
    // ageMin 60, the band is ambiguous and no comparison is made.
    if (youngest && oldest && youngest->ageMin != oldest->ageMin) {
        addNote(result,
                QStringLiteral("The phase angle comparison is not given: %1, the person may "
                               "belong to the band %2 or %3 of the phase angle reference "
                               "(Barbosa-Silva 2005).")
                    .arg(possibleAgesText(ages), bandPeople(*youngest), bandPeople(*oldest)),
                QStringLiteral("Der Vergleich des Phasenwinkels entfällt: %1, die Person gehört "
                               "womöglich zur Gruppe %2 oder %3 der Referenz (Barbosa-Silva "
                               "2005).")
                    .arg(germanPossibleAgesText(ages), germanBandPeople(*youngest),
                         germanBandPeople(*oldest)));
        return;
    }
    // Exactly one end has a band, so the possible ages straddle the reference's outer age limit.
    if (youngest.has_value() != oldest.has_value()) {
        addNote(
            result,
            QStringLiteral("The phase angle comparison is not given: %1, the person may be "
                           "outside the %2 of the phase angle reference (Barbosa-Silva "
                           "2005).")
                .arg(possibleAgesText(ages),
                     ageRange(BarbosaSilva2005::ageMin, BarbosaSilva2005::ageMax)),
            QStringLiteral("Der Vergleich des Phasenwinkels entfällt: %1, die Person liegt "
                           "womöglich außerhalb der Altersspanne %2 der Referenz (Barbosa-Silva "
                           "2005).")
                .arg(germanPossibleAgesText(ages),
                     germanAgeSpan(BarbosaSilva2005::ageMin, BarbosaSilva2005::ageMax)));
        return;
    }
    // At this point both ends gave the same band or both gave none, so youngest stands for both.
    const std::optional<PhaseAngleBand> &band = youngest;
    if (!band) {
        addNote(result,
                QStringLiteral("The phase angle reference (Barbosa-Silva 2005) is for %1.")
                    .arg(ageRange(BarbosaSilva2005::ageMin, BarbosaSilva2005::ageMax)),
                QStringLiteral("Die Referenz des Phasenwinkels (Barbosa-Silva 2005) gilt für %1.")
                    .arg(germanAgeRange(BarbosaSilva2005::ageMin, BarbosaSilva2005::ageMax)));
        return;
    }
    // A missing angle means no positive, body-like resistance. analyse has already noted why, so
    // this returns without a note and leaves every phase angle field unset.
    if (!phaseAngle)
        return;
    result.phaseAngleBand = band;
    result.phaseAngle = phaseAngle;
    // The z-score uses the unrounded angle, while the class below uses the angle rounded to 0.01.
    result.phaseAngleZ = (*phaseAngle - band->mean) / band->sd;
    // Judged as every face states it, to 0.01 like the percentiles: an
    // angle shown as 6.53 is not below a 5th percentile shown as 6.53.
    const double shown = numbertext::roundHalfEven(*phaseAngle, 2);
    // For example, an angle of 6.534 is shown as 6.53; against a p5 of 6.53 it is not below, so
    // the class is P5ToP95.
    result.phaseAngleClass = shown < band->p5    ? PhaseAngleClass::BelowP5
                             : shown > band->p95 ? PhaseAngleClass::AboveP95
                                                 : PhaseAngleClass::P5ToP95;
}

// Whether the measured vector is one a body gives: whole-body reactance is
// positive, and with a height known R/H and Xc/H lie in the adults' range.
bool looksLikeABody(double reactance, const Analysis &result)
{
    // Written as !(x > 0) so that a NaN reactance is also rejected.
    if (!(reactance > 0))
        return false;
    // Without a height there is no R/H, so only the reactance sign can be checked.
    if (!result.rh)
        return true;
    return *result.rh >= VectorBounds::rhMin && *result.rh <= VectorBounds::rhMax &&
           *result.xch <= VectorBounds::xchMax;
}

} // namespace

// P5ToP95, and any value outside the three named cases, falls through to the shared "p5_p95".
QString phaseAngleClassKey(PhaseAngleClass phaseAngleClass)
{
    switch (phaseAngleClass) {
    case PhaseAngleClass::BelowP5:
        return QStringLiteral("below_p5");
    case PhaseAngleClass::P5ToP95:
        break;
    case PhaseAngleClass::AboveP95:
        return QStringLiteral("above_p95");
    }
    return QStringLiteral("p5_p95");
}

// Only subject and referenceName are filled before the measurement check, so a failed measurement
// yields a result with just those and one note.
Analysis analyse(const Subject &subject, const Measurement &measurement,
                 const BivaReference &reference)
{
    Analysis result;
    result.subject = subject;
    result.referenceName = reference.name;

    const std::optional<double> &r = measurement.numbers[Measurement::Resistance];
    const std::optional<double> &xc = measurement.numbers[Measurement::Reactance];
    // A failure flag, or a missing resistance or reactance, stops everything. No partial BMI is
    // given even if height and weight are known.
    if (measurement.failure || !r || !xc) {
        addNote(result, QStringLiteral("The measurement failed, so nothing is analysed."),
                QStringLiteral("Die Messung ist fehlgeschlagen; daher wird nichts ausgewertet."));
        return result;
    }

    // BMI depends only on the subject and is computed whatever the readings look like.
    if (subject.heightCm && subject.weightKg)
        result.bmi = bodyMassIndex(*subject.heightCm, *subject.weightKg);
    else
        addNote(
            result,
            QStringLiteral("BMI needs %1.").arg(missingInputs(subject, false, false, true, true)),
            QStringLiteral("Für den BMI fehlen Angaben: %1.")
                .arg(germanMissing(subject, false, false, true, true)));

    // Height in centimetres becomes metres. For example, 164 cm with R 523 Ω gives R/H = 523 /
    // 1.64 ≈ 318.9 Ω/m.
    if (subject.heightCm) {
        const double metres = *subject.heightCm / 100.0;
        result.rh = *r / metres;
        result.xch = *xc / metres;
    } else {
        addNote(result, QStringLiteral("R/H and Xc/H need height."),
                QStringLiteral("Für R/H und Xc/H fehlt die Größe."));
    }

    // H²/R and the angle need a resistance; the box reads signed numbers, so
    // one below 0 is as meaningless as 0 itself.
    const std::optional<double> positiveR = *r > 0 ? r : std::nullopt;
    if (!positiveR) {
        // Uses the C locale with up to 15 significant digits so the note shows the reading as
        // received. The German text swaps the point for a comma, so -3.5 becomes "-3,5".
        const QString ohms = QLocale::c().toString(*r, 'g', 15);
        addNote(result,
                QStringLiteral("A resistance of %1 Ω gives no phase angle, fat-free mass or total "
                               "body water.")
                    .arg(ohms),
                QStringLiteral("Eine Resistanz von %1 Ω ergibt keinen Phasenwinkel, keine "
                               "fettfreie Masse und kein Gesamtkörperwasser.")
                    .arg(QString(ohms).replace(u'.', u',')));
    }
    // A reading no body gives is still shown and recorded, but nothing is
    // estimated from it: Kyle's equation would turn an electrode's 1 Ω into
    // tonnes of fat-free mass.
    const bool body = !positiveR || looksLikeABody(*xc, result);
    // body is true whenever R is not positive, because that case already has its own note above.
    // bodyR still ends up empty there, since positiveR is.
    if (!body) {
        const QString reading = result.rh ? QStringLiteral("R/H %1 Ω/m and Xc/H %2 Ω/m")
                                                .arg(tenths(*result.rh), tenths(*result.xch))
                                          : QStringLiteral("a reactance of %1 Ω").arg(tenths(*xc));
        const QString germanReading =
            result.rh ? QStringLiteral("R/H %1 Ω/m und Xc/H %2 Ω/m")
                            .arg(germanTenths(*result.rh), germanTenths(*result.xch))
                      : QStringLiteral("eine Reaktanz von %1 Ω").arg(germanTenths(*xc));
        const QString rhMin = QString::number(VectorBounds::rhMin);
        const QString rhMax = QString::number(VectorBounds::rhMax);
        const QString xchMax = QString::number(VectorBounds::xchMax);
        addNote(result,
                QStringLiteral("The measurement (%1) is not what a body gives at 50 kHz (R/H %2 "
                               "to %3 Ω/m, Xc/H above 0 to %4 Ω/m): it looks like an electrode "
                               "or cable fault, so no phase angle comparison and no body "
                               "composition are given.")
                    .arg(reading, rhMin, rhMax, xchMax),
                QStringLiteral("Die Messung (%1) entspricht keinem Körper bei 50 kHz (R/H %2 bis "
                               "%3 Ω/m, Xc/H über 0 bis %4 Ω/m): vermutlich ein Fehler an "
                               "Elektrode oder Kabel; daher kein Vergleich des Phasenwinkels und "
                               "keine Körperzusammensetzung.")
                    .arg(germanReading, QString(rhMin).replace(u'.', u','),
                         QString(rhMax).replace(u'.', u','), QString(xchMax).replace(u'.', u',')));
    }
    // bodyR is empty for a non-positive or non-body reading. The phase angle and both estimators
    // then get no resistance, while rh and xch stay set for display.
    const std::optional<double> bodyR = body ? positiveR : std::nullopt;
    const std::optional<double> phaseAngle =
        bodyR ? evaluation::getPhasenwinkel(*bodyR, *xc) : std::nullopt;

    // This note appears only when both an age and its uncertain range are known, i.e. when the
    // birth date was partial.
    if (subject.age && subject.possibleAges)
        addNote(result,
                QStringLiteral("The date of birth is known only to the month or year, so the age "
                               "is uncertain by a year: %1 or %2 at the measurement; the analysis "
                               "takes %3, the age on the middle of the possible dates of birth.")
                    .arg(subject.possibleAges->youngest)
                    .arg(subject.possibleAges->oldest)
                    .arg(*subject.age),
                QStringLiteral("Das Geburtsdatum ist nur auf Monat oder Jahr bekannt, das Alter "
                               "daher um ein Jahr unsicher: bei der Messung %1 oder %2 Jahre; "
                               "die Auswertung nimmt %3 Jahre, das Alter zur Mitte der möglichen "
                               "Geburtsdaten.")
                    .arg(subject.possibleAges->youngest)
                    .arg(subject.possibleAges->oldest)
                    .arg(*subject.age));
    // The order matters: the BIVA comparison reads rh and xch set above, and the band comparison
    // gets the angle that was withheld for non-body readings.
    compareWithReference(subject, reference, result);
    compareWithPhaseAngleBand(subject, phaseAngle, result);
    // The estimators get bodyR, not r, so they see no resistance whenever the reading was
    // rejected. xc is passed as measured.
    estimateFatFreeMass(subject, bodyR, *xc, result);
    estimateTotalBodyWater(subject, bodyR, result);
    return result;
}

} // namespace analysis
