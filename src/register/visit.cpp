/*
 * Checks, analyses and converts single visits of the register. visitProblem refuses a visit whose
 * numbers no measuring path could have given, working the phase angle out again as the paths do.
 * subjectAt and recordOf turn a stored visit and its person into the analysed record that is shown
 * or exported, with the analysis worked out afresh on each call. visitOf goes the other way, from
 * a fresh record and the subject's weight and height to a visit stamped with this build's version.
 */
#include "register/visit.h"

#include "analysis/analysis.h"
#include "common/numbertext.h"
#include "common/version.h"
#include "evaluation/evaluation.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace registry {

namespace {

const char *const valueNames[Measurement::valueCount] = {"resistance", "reactance", "R-Hand",
                                                         "R-Foot", "phase angle"};

// The box sends each value as a signed 16-bit count of tenths.
bool isBoxTenths(double value)
{
    // Example: 512.3 gives 5123 tenths and passes; 512.34 leaves 0.4 off a whole count and fails;
    // 3276.8 gives 32768, one past the 16-bit maximum. An infinity makes the difference NaN, and
    // NaN fails every comparison, so it never passes.
    const double tenths = value * 10.0;
    const double whole = std::round(tenths);
    return std::abs(tenths - whole) < 1e-6 && whole >= std::numeric_limits<qint16>::min() &&
           whole <= std::numeric_limits<qint16>::max();
}

} // namespace

QString visitProblem(const Visit &visit)
{
    using Limits = analysis::SubjectLimits;
    // Only the values before the phase angle come from the box as counts; the phase angle is
    // checked below against the two it is worked out from.
    for (int value = 0; value < Measurement::PhaseAngle; ++value) {
        const std::optional<double> &number = visit.values[value];
        if (number && !isBoxTenths(*number))
            return QStringLiteral("a %1 of %2 is none the box gives")
                .arg(QLatin1String(valueNames[value]))
                .arg(*number);
    }
    // Worked out as the measuring paths work it out: a phase angle that
    // differs was not measured with these values.
    const auto &values = visit.values;
    std::optional<double> phase;
    if (values[Measurement::Resistance] && values[Measurement::Reactance]) {
        phase = evaluation::getPhasenwinkel(*values[Measurement::Resistance],
                                            *values[Measurement::Reactance]);
        // Rounded half-even to one decimal as the paths round it; adding 0.0 turns a negative zero
        // into a positive one, so the comparison below sees the same value.
        if (phase)
            phase = numbertext::roundHalfEven(*phase, 1) + 0.0;
    }
    const std::optional<double> &kept = values[Measurement::PhaseAngle];
    // Refused when one is present and the other is not, so a kept angle the resistance and
    // reactance cannot give and a missing one they can give fail alike.
    if (kept.has_value() != phase.has_value() || (kept && !(std::abs(*kept - *phase) < 1e-9)))
        return kept ? QStringLiteral("a phase angle of %1 is not the one its resistance and "
                                     "reactance give")
                          .arg(*kept)
                    : QStringLiteral("the phase angle its resistance and reactance give is "
                                     "missing");
    // The negated range test also refuses NaN, which fails both comparisons.
    if (visit.weightKg &&
        !(*visit.weightKg >= Limits::weightMinKg && *visit.weightKg <= Limits::weightMaxKg))
        return QStringLiteral("a weight of %1 kg is outside %2 to %3 kg")
            .arg(*visit.weightKg)
            .arg(Limits::weightMinKg)
            .arg(Limits::weightMaxKg);
    if (visit.heightCm &&
        !(*visit.heightCm >= Limits::heightMinCm && *visit.heightCm <= Limits::heightMaxCm))
        return QStringLiteral("a height of %1 cm is outside %2 to %3 cm")
            .arg(*visit.heightCm)
            .arg(Limits::heightMinCm)
            .arg(Limits::heightMaxCm);
    return QString();
}

analysis::Subject subjectAt(const Person &person, const Visit &visit)
{
    analysis::Subject subject{person.sex, std::nullopt, visit.heightCm, visit.weightKg};
    // The date is read in the offset the visit was taken with, so each visit of a history gets the
    // age its own day gives, not today's.
    setAgeOn(subject, person.born, visit.time.date());
    return subject;
}

Record recordOf(const Person &person, const Visit &visit, const analysis::BivaReference &reference,
                bool withTexts)
{
    Record record;
    record.time = visit.time;
    record.port = visit.port;
    // The locale's separator once, not per value: a history makes a
    // thousand records.
    const QString point = QLocale().decimalPoint();
    for (int value = 0; value < Measurement::valueCount; ++value) {
        record.measurement.numbers[value] = visit.values[value];
        // Without withTexts the texts stay empty; the numbers are copied in any case.
        if (visit.values[value] && withTexts)
            record.measurement.texts[value] =
                numbertext::formatGeneral(*visit.values[value], point);
    }
    record.analysis = analysis::analyse(subjectAt(person, visit), record.measurement, reference);
    record.uuid = visit.uuid;
    return record;
}

Visit visitOf(const Record &record, const analysis::Subject &subject)
{
    Visit visit;
    visit.time = record.time;
    visit.port = record.port;
    visit.values = record.measurement.numbers;
    visit.weightKg = subject.weightKg;
    visit.heightCm = subject.heightCm;
    // The id keeps its default of 0, and a null uuid stays null until the register gives the visit
    // one when inserting it.
    visit.version = QString(velumet::version);
    visit.uuid = record.uuid;
    return visit;
}

} // namespace registry
