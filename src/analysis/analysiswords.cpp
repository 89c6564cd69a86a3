/*
 * Writes a phase-angle band, and a subject's standing against it, as one English line with every
 * angle to two decimals.
 */
#include "analysis/analysiswords.h"

#include "common/numbertext.h"

namespace analysis {

namespace {

QString degrees(double value)
{
    // Two decimals, matching the percentiles. The separator is left to numbertext's default.
    return numbertext::fixed(value, 2) + u'°';
}

} // namespace

QString bandPeople(const PhaseAngleBand &band)
{
    const QString people = band.sex == Sex::Male ? QStringLiteral("men") : QStringLiteral("women");
    // An open upper age makes the last band read "70 and over", or "ab 70" in the German version.
    const QString ages = band.ageMax ? QStringLiteral("%1–%2").arg(band.ageMin).arg(*band.ageMax)
                                     : QStringLiteral("%1 and over").arg(band.ageMin);
    return people + u' ' + ages;
}

QString germanBandPeople(const PhaseAngleBand &band)
{
    const QString people =
        band.sex == Sex::Male ? QStringLiteral("Männer") : QStringLiteral("Frauen");
    const QString ages = band.ageMax ? QStringLiteral("%1–%2").arg(band.ageMin).arg(*band.ageMax)
                                     : QStringLiteral("ab %1").arg(band.ageMin);
    return people + u' ' + ages;
}

QString bandText(const PhaseAngleBand &band)
{
    return QStringLiteral("%1: %2 ± %3")
        .arg(bandPeople(band), degrees(band.mean), degrees(band.sd));
}

QString phaseAngleStanding(const Analysis &result)
{
    // The z, the class and the band must all be set. The angle is optional; when it is absent, the
    // parentheses open with the position.
    if (!result.phaseAngleZ || !result.phaseAngleClass || !result.phaseAngleBand)
        return QString();
    const PhaseAngleBand &band = *result.phaseAngleBand;
    QString where;
    // The switch covers all three classes, so where is never left empty.
    switch (*result.phaseAngleClass) {
    case PhaseAngleClass::BelowP5:
        where = QStringLiteral("below P5 %1").arg(degrees(band.p5));
        break;
    case PhaseAngleClass::P5ToP95:
        where = QStringLiteral("between P5 %1 and P95 %2").arg(degrees(band.p5), degrees(band.p95));
        break;
    case PhaseAngleClass::AboveP95:
        where = QStringLiteral("above P95 %1").arg(degrees(band.p95));
        break;
    }
    // The angle beside the percentiles, to as many decimals, so that the
    // class reads true from the numbers shown.
    const QString angle = result.phaseAngle ? degrees(*result.phaseAngle) + u' ' : QString();
    return QStringLiteral("%1 (%2%3; %4)")
        .arg(numbertext::fixed(*result.phaseAngleZ, 2), angle, where, bandText(band));
}

} // namespace analysis
