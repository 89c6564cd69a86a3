#include "analysis/analysis.h"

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

// "sex, age and height": what an estimate lacks, in the order people are
// described.
QString missingInputs(const Subject &subject, bool sex, bool age, bool height, bool weight)
{
    QStringList missing;
    if (sex && !subject.sex)
        missing << QStringLiteral("sex");
    if (age && !subject.age)
        missing << QStringLiteral("age");
    if (height && !subject.heightCm)
        missing << QStringLiteral("height");
    if (weight && !subject.weightKg)
        missing << QStringLiteral("weight");
    if (missing.size() < 2)
        return missing.join(QString());
    const QString last = missing.takeLast();
    return missing.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

// The BMI as every face shows it, to 0.1: a BMI shown as 33.8 is inside a
// range that ends at 33.8, whatever the digits beyond.
bool withinBmi(double bmi, double low, double high)
{
    const double shown = numbertext::roundHalfEven(bmi, 1);
    return shown >= low && shown <= high;
}

// A value for a note, to 0.1, as the records round it.
QString tenths(double value)
{
    return numbertext::fixed(value, 1, QStringLiteral("."));
}

QString ageRange(int low, int high)
{
    return QStringLiteral("ages %1 to %2").arg(low).arg(high);
}

// The ages the subject may have been at the measurement: two where only the
// year or month of birth is known and a birthday may have passed, else the
// age alone.
AgeRange possibleAges(const Subject &subject)
{
    return subject.possibleAges.value_or(AgeRange{*subject.age, *subject.age});
}

QString possibleAgesText(const AgeRange &ages)
{
    return QStringLiteral("aged %1 or %2 at the measurement").arg(ages.youngest).arg(ages.oldest);
}

// Whether the subject was inside low to high (either end open where none)
// whatever their birthday: false also where the possible ages lie on both
// sides, which only possiblyInside() tells apart.
bool surelyInside(const AgeRange &ages, std::optional<int> low, std::optional<int> high)
{
    return (!low || ages.youngest >= *low) && (!high || ages.oldest <= *high);
}

bool possiblyInside(const AgeRange &ages, std::optional<int> low, std::optional<int> high)
{
    return (!low || ages.oldest >= *low) && (!high || ages.youngest <= *high);
}

void compareWithReference(const Subject &subject, const BivaReference &reference, Analysis &result)
{
    if (!subject.sex || !result.rh) {
        result.notes << QStringLiteral("BIVA needs %1.")
                            .arg(missingInputs(subject, true, false, true, false));
        return;
    }
    const BivaGroup &group = reference.group(*subject.sex);
    result.referenceGroupSize = group.n;
    const double distance = mahalanobisDistance(group, *result.rh, *result.xch);
    if (!std::isfinite(distance)) {
        result.notes << QStringLiteral("The distance from the BIVA reference %1 cannot be "
                                       "computed, so no ellipse is given.")
                            .arg(reference.name);
        return;
    }
    result.bivaDistance = distance;
    result.bivaRegion = toleranceRegion(group, distance);
    if (!subject.age)
        return;
    const AgeRange ages = possibleAges(subject);
    if (surelyInside(ages, reference.ageMin, reference.ageMax))
        return;
    QString span;
    if (reference.ageMin && reference.ageMax)
        span = ageRange(*reference.ageMin, *reference.ageMax);
    else if (reference.ageMin)
        span = QStringLiteral("ages %1 and over").arg(*reference.ageMin);
    else
        span = QStringLiteral("ages up to %1").arg(*reference.ageMax);
    // The ellipse stays, as it does for someone wholly outside: the note
    // says how far to trust it.
    if (possiblyInside(ages, reference.ageMin, reference.ageMax))
        result.notes << QStringLiteral("The BIVA reference %1 was made from people of %2; %3, "
                                       "the person may be outside them.")
                            .arg(reference.name, span, possibleAgesText(ages));
    else
        result.notes << QStringLiteral("The BIVA reference %1 was made from people of %2.")
                            .arg(reference.name, span);
}

void compareWithPhaseAngleBand(const Subject &subject, std::optional<double> phaseAngle,
                               Analysis &result)
{
    if (!subject.sex || !subject.age) {
        result.notes << QStringLiteral("The phase angle comparison needs %1.")
                            .arg(missingInputs(subject, true, true, false, false));
        return;
    }
    const AgeRange ages = possibleAges(subject);
    const std::optional<PhaseAngleBand> youngest =
        barbosaSilva2005Band(*subject.sex, ages.youngest);
    const std::optional<PhaseAngleBand> oldest = barbosaSilva2005Band(*subject.sex, ages.oldest);
    if (youngest && oldest && youngest->ageMin != oldest->ageMin) {
        result.notes << QStringLiteral("The phase angle comparison is not given: %1, the person "
                                       "may belong to the band %2 or %3 of the phase angle "
                                       "reference (Barbosa-Silva 2005).")
                            .arg(possibleAgesText(ages), bandPeople(*youngest),
                                 bandPeople(*oldest));
        return;
    }
    if (youngest.has_value() != oldest.has_value()) {
        result.notes << QStringLiteral("The phase angle comparison is not given: %1, the person "
                                       "may be outside the %2 of the phase angle reference "
                                       "(Barbosa-Silva 2005).")
                            .arg(possibleAgesText(ages),
                                 ageRange(BarbosaSilva2005::ageMin, BarbosaSilva2005::ageMax));
        return;
    }
    const std::optional<PhaseAngleBand> &band = youngest;
    if (!band) {
        result.notes << QStringLiteral("The phase angle reference (Barbosa-Silva 2005) is for %1.")
                            .arg(ageRange(BarbosaSilva2005::ageMin, BarbosaSilva2005::ageMax));
        return;
    }
    if (!phaseAngle)
        return;
    result.phaseAngleBand = band;
    result.phaseAngle = phaseAngle;
    result.phaseAngleZ = (*phaseAngle - band->mean) / band->sd;
    result.phaseAngleClass = *phaseAngle < band->p5    ? PhaseAngleClass::BelowP5
                             : *phaseAngle > band->p95 ? PhaseAngleClass::AboveP95
                                                       : PhaseAngleClass::P5ToP95;
}

void estimateFatFreeMass(const Subject &subject, std::optional<double> resistance, double reactance,
                         Analysis &result)
{
    const QString missing = missingInputs(subject, true, true, true, true);
    if (!missing.isEmpty()) {
        result.notes
            << QStringLiteral("Fat-free mass, fat mass and body fat need %1.").arg(missing);
        return;
    }
    const AgeRange ages = possibleAges(subject);
    if (possiblyInside(ages, Kyle2001::ageMin, Kyle2001::ageMax) &&
        !surelyInside(ages, Kyle2001::ageMin, Kyle2001::ageMax)) {
        result.notes << QStringLiteral("Fat-free mass, fat mass and body fat are not given: %1, "
                                       "the person may be outside the %2 of the fat-free mass "
                                       "equation (Kyle 2001).")
                            .arg(possibleAgesText(ages),
                                 ageRange(Kyle2001::ageMin, Kyle2001::ageMax));
        return;
    }
    if (*subject.age < Kyle2001::ageMin || *subject.age > Kyle2001::ageMax) {
        result.notes << QStringLiteral("The fat-free mass equation (Kyle 2001) is for %1.")
                            .arg(ageRange(Kyle2001::ageMin, Kyle2001::ageMax));
        return;
    }
    if (!withinBmi(*result.bmi, Kyle2001::bmiMin, Kyle2001::bmiMax)) {
        // Joined into room made once, not through arg()'s search for its
        // markers: a person outside the range has the note at every visit
        // of their history.
        QString note = QStringLiteral("The fat-free mass equation (Kyle 2001) is for a BMI of ");
        const QString low = tenths(Kyle2001::bmiMin);
        const QString high = tenths(Kyle2001::bmiMax);
        note.reserve(note.size() + low.size() + high.size() + 5);
        note.append(low).append(QLatin1String(" to ")).append(high).append(u'.');
        result.notes << std::move(note);
        return;
    }
    if (!resistance)
        return;
    const double weight = *subject.weightKg;
    const double ffm =
        kyle2001FatFreeMass(*subject.sex, *subject.heightCm, weight, *resistance, reactance);
    const double fatPercent = (weight - ffm) / weight * 100.0;
    // Worded only when needed: a history analyses every record it writes.
    const auto withheld = [ffm] {
        return QStringLiteral("Fat-free mass, fat mass and body fat are not given: "
                              "the fat-free mass estimate (%1 kg) ")
            .arg(tenths(ffm));
    };
    if (!(ffm > 0)) {
        result.notes << withheld() + QStringLiteral("is not above 0.");
        return;
    }
    if (ffm >= weight) {
        result.notes << withheld() + QStringLiteral("is not below the weight.");
        return;
    }
    if (fatPercent < BodyBounds::essentialFatPercent) {
        result.notes << withheld() + QStringLiteral("leaves %1 % body fat, below the %2 % of "
                                                    "essential fat every body holds.")
                                         .arg(tenths(fatPercent),
                                              QString::number(BodyBounds::essentialFatPercent));
        return;
    }
    result.ffm = ffm;
    result.fm = weight - ffm;
    result.fatPercent = fatPercent;
}

void estimateTotalBodyWater(const Subject &subject, std::optional<double> resistance,
                            Analysis &result)
{
    const QString missing = missingInputs(subject, true, true, true, true);
    if (!missing.isEmpty()) {
        result.notes << QStringLiteral("Total body water needs %1.").arg(missing);
        return;
    }
    const AgeRange ages = possibleAges(subject);
    if (possiblyInside(ages, Sun2003::ageMin, Sun2003::ageMax) &&
        !surelyInside(ages, Sun2003::ageMin, Sun2003::ageMax)) {
        result.notes << QStringLiteral("Total body water is not given: %1, the person may be "
                                       "outside the %2 of the total body water equation "
                                       "(Sun 2003).")
                            .arg(possibleAgesText(ages),
                                 ageRange(Sun2003::ageMin, Sun2003::ageMax));
        return;
    }
    if (*subject.age < Sun2003::ageMin || *subject.age > Sun2003::ageMax) {
        result.notes << QStringLiteral("The total body water equation (Sun 2003) is for %1.")
                            .arg(ageRange(Sun2003::ageMin, Sun2003::ageMax));
        return;
    }
    if (!resistance)
        return;
    const double tbw =
        sun2003TotalBodyWater(*subject.sex, *subject.heightCm, *subject.weightKg, *resistance);
    const auto withheld = [tbw] {
        return QStringLiteral("Total body water is not given: the estimate (%1 L) ")
            .arg(tenths(tbw));
    };
    // Sun's terms are all positive, so the estimate is too; only its share
    // of the weight can be more than a body holds.
    const double percent = tbw / *subject.weightKg * 100.0;
    if (percent > BodyBounds::waterPercentMax) {
        result.notes << withheld() + QStringLiteral("is %1 % of the weight, more than the %2 % a "
                                                    "body can hold.")
                                         .arg(tenths(percent), tenths(BodyBounds::waterPercentMax));
        return;
    }
    result.tbw = tbw;
}

// Whether the measured vector is one a body gives: whole-body reactance is
// positive, and with a height known R/H and Xc/H lie in the adults' range.
bool looksLikeABody(double reactance, const Analysis &result)
{
    if (!(reactance > 0))
        return false;
    if (!result.rh)
        return true;
    return *result.rh >= VectorBounds::rhMin && *result.rh <= VectorBounds::rhMax &&
           *result.xch <= VectorBounds::xchMax;
}

} // namespace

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

Analysis analyse(const Subject &subject, const Measurement &measurement,
                 const BivaReference &reference)
{
    Analysis result;
    result.subject = subject;
    result.referenceName = reference.name;

    const std::optional<double> &r = measurement.numbers[Measurement::Resistance];
    const std::optional<double> &xc = measurement.numbers[Measurement::Reactance];
    if (measurement.failure || !r || !xc) {
        result.notes << QStringLiteral("The measurement failed, so nothing is analysed.");
        return result;
    }

    if (subject.heightCm && subject.weightKg)
        result.bmi = bodyMassIndex(*subject.heightCm, *subject.weightKg);
    else
        result.notes << QStringLiteral("BMI needs %1.")
                            .arg(missingInputs(subject, false, false, true, true));

    if (subject.heightCm) {
        const double metres = *subject.heightCm / 100.0;
        result.rh = *r / metres;
        result.xch = *xc / metres;
    } else {
        result.notes << QStringLiteral("R/H and Xc/H need height.");
    }

    // H²/R and the angle need a resistance; the box reads signed numbers, so
    // one below 0 is as meaningless as 0 itself.
    const std::optional<double> positiveR = *r > 0 ? r : std::nullopt;
    if (!positiveR) {
        result.notes << QStringLiteral("A resistance of %1 Ω gives no phase angle, fat-free "
                                       "mass or total body water.")
                            .arg(QLocale::c().toString(*r, 'g', 15));
    }
    // A reading no body gives is still shown and recorded, but nothing is
    // estimated from it: Kyle's equation would turn an electrode's 1 Ω into
    // tonnes of fat-free mass.
    const bool body = !positiveR || looksLikeABody(*xc, result);
    if (!body) {
        const QString reading = result.rh ? QStringLiteral("R/H %1 Ω/m and Xc/H %2 Ω/m")
                                                .arg(tenths(*result.rh), tenths(*result.xch))
                                          : QStringLiteral("a reactance of %1 Ω").arg(tenths(*xc));
        result.notes << QStringLiteral("The measurement (%1) is not what a body gives at 50 kHz "
                                       "(R/H %2 to %3 Ω/m, Xc/H above 0 to %4 Ω/m): it looks like "
                                       "an electrode or cable fault, so no phase angle comparison "
                                       "and no body composition are given.")
                            .arg(reading, QString::number(VectorBounds::rhMin),
                                 QString::number(VectorBounds::rhMax),
                                 QString::number(VectorBounds::xchMax));
    }
    const std::optional<double> bodyR = body ? positiveR : std::nullopt;
    const std::optional<double> phaseAngle =
        bodyR ? evaluation::getPhasenwinkel(*bodyR, *xc) : std::nullopt;

    if (subject.age && subject.possibleAges)
        result.notes << QStringLiteral("The date of birth is known only to the month or year, so "
                                       "the age is uncertain by a year: %1 or %2 at the "
                                       "measurement; the analysis takes %3, the age on the "
                                       "middle of the possible dates of birth.")
                            .arg(subject.possibleAges->youngest)
                            .arg(subject.possibleAges->oldest)
                            .arg(*subject.age);
    compareWithReference(subject, reference, result);
    compareWithPhaseAngleBand(subject, phaseAngle, result);
    estimateFatFreeMass(subject, bodyR, *xc, result);
    estimateTotalBodyWater(subject, bodyR, result);
    return result;
}

} // namespace analysis
