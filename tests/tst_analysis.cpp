/*
 * Checks the analysis library against values worked by hand from its published equations and
 * references. Most checks go through analyse(), which takes a Subject (sex, age, height, weight
 * and, optionally, a range of possible ages), a Measurement (resistance, reactance, a possible
 * failure) and a BIVA reference, and returns an Analysis of optional values with English and
 * German notes. Other checks call lower-level functions directly: the tolerance radius,
 * Mahalanobis distance, tolerance regions and ellipses, the phase-angle bands and the Sun 2003
 * water equation. Each data-driven slot reads the rows its _data twin adds, through QFETCH. Many
 * checks compare the whole note list, so both the wording and the order of the notes are under
 * test.
 */
#include "analysis/analysis.h"
#include "analysis/biva.h"
#include "analysis/equations.h"
#include "analysis/reference.h"

#include <QTest>

#include <cmath>

using namespace analysis;

// Registers Subject with Qt's meta-type system, which QTest::addColumn<Subject> and
// QFETCH(Subject, …) need before a Subject can be stored in a test row.
Q_DECLARE_METATYPE(analysis::Subject)

namespace {

// Fills only the resistance and reactance entries of numbers. Every other field, failure included,
// keeps whatever a default Measurement holds.
Measurement measured(double resistance, double reactance)
{
    Measurement measurement;
    measurement.numbers[Measurement::Resistance] = resistance;
    measurement.numbers[Measurement::Reactance] = reactance;
    return measurement;
}

// The brace list fills Subject's members in declaration order, so these four arguments must stay
// in step with that order. possibleAges is left at its default; ageUncertainByAYear sets it
// afterwards.
Subject subject(std::optional<Sex> sex, std::optional<int> age, std::optional<double> height,
                std::optional<double> weight)
{
    return {sex, age, height, weight};
}

// Dereferences the lookup without checking it, so every test that calls this needs piccoli1995
// among the built-in references.
BivaReference piccoli1995()
{
    return *builtInReference(QStringLiteral("piccoli1995"));
}

// Within half a unit of the last decimal the figures are given to.
void compareTo(std::optional<double> actual, double expected, int decimals)
{
    // An empty optional fails here, before the dereference below. QVERIFY returns only from this
    // helper: the failure is still recorded, but the calling test carries on with its next check.
    QVERIFY(actual);
    // With 1 decimal the bound is 0.05. For example, bmi = 70/1.75² = 22.857 is 0.043 away from
    // 22.9 and passes. The message prints the actual value to 10 significant digits, so a near
    // miss stays visible.
    QVERIFY2(std::abs(*actual - expected) < 0.5 * std::pow(10.0, -decimals),
             qPrintable(QStringLiteral("%1, expected %2").arg(*actual, 0, 'g', 10).arg(expected)));
}

} // namespace

// QTest runs the slots in the order they are declared and pairs each slot with its _data twin by
// name. phaseAngleClass_data therefore still feeds phaseAngleClass even though notesInGerman is
// declared between them.
class TestAnalysis : public QObject
{
    Q_OBJECT

private slots:
    void wholeSubject_data();
    void wholeSubject();
    void sun2003Table5_data();
    void sun2003Table5();
    void toleranceRadius_data();
    void toleranceRadius();
    void ellipsesAgreeWithTheDistance_data();
    void ellipsesAgreeWithTheDistance();
    void phaseAngleBands_data();
    void phaseAngleBands();
    void phaseAngleClass_data();
    void notesInGerman_data();
    void notesInGerman();
    void phaseAngleClass();
    void equationRanges_data();
    void equationRanges();
    void missingInputs_data();
    void missingInputs();
    void measurementsThatGiveLittle();
    void whatNoBodyHolds_data();
    void whatNoBodyHolds();
    void referenceOutsideItsAges_data();
    void referenceOutsideItsAges();
    void ageUncertainByAYear_data();
    void ageUncertainByAYear();
};

// Worked by hand from the papers for R 500.0 Ω and Xc 60.0 Ω, 40 years,
// 175 cm, 70 kg: H²/R = 61.25, R/H = 285.71, Xc/H = 34.29, angle 6.843°.
void TestAnalysis::wholeSubject_data()
{
    // The fat columns follow from the fat-free mass. For the man, 70 − 55.82 = 14.18 kg, which is
    // 20.3 % of 70. For the woman, 70 − 51.59 = 18.41 kg, which is 26.3 %.
    QTest::addColumn<Subject>("person");
    QTest::addColumn<double>("distance");
    QTest::addColumn<int>("region");
    QTest::addColumn<double>("z");
    QTest::addColumn<double>("ffm");
    QTest::addColumn<double>("fm");
    QTest::addColumn<double>("fatPercent");
    QTest::addColumn<double>("tbw");
    // FFM = -4.104 + 0.518·61.25 + 0.231·70 + 0.130·60 + 4.229·1 = 55.82;
    // TBW = 1.203 + 0.449·61.25 + 0.176·70 = 41.02; z = (6.843 - 7.76)/0.85.
    QTest::newRow("man") << subject(Sex::Male, 40, 175, 70) << 0.77
                         << int(ToleranceRegion::Within50) << -1.08 << 55.8 << 14.2 << 20.3 << 41.0;
    // Women are coded 0: FFM 51.59; TBW = 3.747 + 0.450·61.25 + 0.113·70 =
    // 39.22; z = (6.843 - 6.91)/0.85; d = 1.92 lies between k75 1.673 and
    // k95 2.464.
    QTest::newRow("woman") << subject(Sex::Female, 40, 175, 70) << 1.92
                           << int(ToleranceRegion::Within95) << -0.08 << 51.6 << 18.4 << 26.3
                           << 39.2;
}

void TestAnalysis::wholeSubject()
{
    QFETCH(Subject, person);
    QFETCH(double, distance);
    QFETCH(int, region);
    QFETCH(double, z);
    QFETCH(double, ffm);
    QFETCH(double, fm);
    QFETCH(double, fatPercent);
    QFETCH(double, tbw);

    const Analysis result = analyse(person, measured(500.0, 60.0), piccoli1995());
    // With every input known and every value inside its equation's range, analyse adds no note at
    // all.
    QCOMPARE(result.notes, QStringList());
    QCOMPARE(result.referenceName, QStringLiteral("piccoli1995"));
    // The group size is taken from the reference group for the subject's sex: 354 men or 372 women
    // in piccoli1995.
    QCOMPARE(result.referenceGroupSize, std::optional<int>(person.sex == Sex::Male ? 354 : 372));
    compareTo(result.bmi, 22.9, 1);
    compareTo(result.rh, 285.7, 1);
    compareTo(result.xch, 34.3, 1);
    compareTo(result.bivaDistance, distance, 2);
    // The region column holds an int, so the enum result is cast before it is compared.
    QCOMPARE(int(*result.bivaRegion), region);
    compareTo(result.phaseAngleZ, z, 2);
    // Both rows fall between the percentiles. The man's 6.843° sits between 6.53 and 9.00 for men
    // aged 40–49, and the woman's sits above the 5.57 of women aged 40 and over.
    QCOMPARE(*result.phaseAngleClass, PhaseAngleClass::P5ToP95);
    // Both subjects are 40, so both are placed in a band that begins at 40.
    QCOMPARE(result.phaseAngleBand->ageMin, 40);
    compareTo(result.ffm, ffm, 1);
    compareTo(result.fm, fm, 1);
    compareTo(result.fatPercent, fatPercent, 1);
    compareTo(result.tbw, tbw, 1);
}

void TestAnalysis::sun2003Table5_data()
{
    // Each row is checked to three decimals, that is within 0.0005 L. For the man, 30625/523 =
    // 58.556, and 0.449·58.556 = 26.292, plus 1.203 and 12.32, gives 39.815.
    QTest::addColumn<bool>("male");
    QTest::addColumn<double>("height");
    QTest::addColumn<double>("weight");
    QTest::addColumn<double>("resistance");
    QTest::addColumn<double>("tbw");
    // 1.203 + 0.449·30625/523 + 0.176·70 = 39.815 (the two-decimal set: 40.2).
    QTest::newRow("man") << true << 175.0 << 70.0 << 523.0 << 39.815;
    // 3.747 + 0.450·27225/600 + 0.113·60 = 30.946.
    QTest::newRow("woman") << false << 165.0 << 60.0 << 600.0 << 30.946;
}

void TestAnalysis::sun2003Table5()
{
    QFETCH(bool, male);
    QFETCH(double, height);
    QFETCH(double, weight);
    QFETCH(double, resistance);
    QFETCH(double, tbw);
    compareTo(sun2003TotalBodyWater(male ? Sex::Male : Sex::Female, height, weight, resistance),
              tbw, 3);
}

void TestAnalysis::toleranceRadius_data()
{
    // The expected radii fit k² = 2(n+1)(n−1)/(n(n−2))·F(2, n−2; p). For n = 3 the factor is 16/3,
    // and n = 3 is the smallest n that leaves n − 2 at one or more.
    QTest::addColumn<int>("n");
    QTest::addColumn<double>("p");
    QTest::addColumn<double>("k");
    // 354 is the size of piccoli1995's group of men, the same group that wholeSubject's man is
    // compared with.
    QTest::newRow("354, 50 %") << 354 << 0.50 << 1.1819;
    QTest::newRow("354, 75 %") << 354 << 0.75 << 1.6731;
    QTest::newRow("354, 95 %") << 354 << 0.95 << 2.4652;
    // With one degree of freedom left, F(2, 1) at 50 % is 1.5: k = sqrt(16/3·1.5).
    QTest::newRow("smallest population") << 3 << 0.50 << 2.8284;
    // A large population approaches the chi-square radius sqrt(-2 ln(1-p)).
    QTest::newRow("large population, 95 %") << 1000000 << 0.95 << 2.4478;
}

void TestAnalysis::toleranceRadius()
{
    QFETCH(int, n);
    QFETCH(double, p);
    QFETCH(double, k);
    // compareTo at four decimals allows an error below 0.00005.
    compareTo(analysis::toleranceRadius(n, p), k, 4);
}

void TestAnalysis::ellipsesAgreeWithTheDistance_data()
{
    QTest::addColumn<QString>("reference");
    QTest::addColumn<bool>("male");
    // Rows come from whatever builtInReferences() returns, one per sex, so adding a built-in
    // reference adds its two rows here with no further change.
    for (const BivaReference &reference : analysis::builtInReferences()) {
        QTest::addRow("%s men", qPrintable(reference.name)) << reference.name << true;
        QTest::addRow("%s women", qPrintable(reference.name)) << reference.name << false;
    }
}

// The drawn ellipses and the distance must tell the same story: a point on
// an ellipse's axis lies at that ellipse's radius.
void TestAnalysis::ellipsesAgreeWithTheDistance()
{
    QFETCH(QString, reference);
    QFETCH(bool, male);
    // Dereferences the lookup by the name the data row took from builtInReferences(), so the
    // lookup and the list must agree on every name.
    const BivaGroup group = builtInReference(reference)->group(male ? Sex::Male : Sex::Female);

    QCOMPARE(mahalanobisDistance(group, group.rhMean, group.xchMean), 0.0);
    // A distance of 0 belongs to the innermost region.
    QCOMPARE(toleranceRegion(group, 0.0), ToleranceRegion::Within50);

    // The loop expects the ellipses in the same order as toleranceProbabilities and as regions
    // below, from 50 % outwards to 95 %.
    const auto ellipses = toleranceEllipses(group);
    const ToleranceRegion regions[] = {ToleranceRegion::Within50, ToleranceRegion::Within75,
                                       ToleranceRegion::Within95};
    for (std::size_t i = 0; i < ellipses.size(); ++i) {
        const Ellipse &e = ellipses[i];
        QCOMPARE(e.probability, toleranceProbabilities[i]);
        QCOMPARE(e.centreRh, group.rhMean);
        QCOMPARE(e.centreXch, group.xchMean);
        // R/H and Xc/H correlate positively: the major axis rises.
        QVERIFY(e.angleDegrees > 0 && e.angleDegrees < 90);
        // The radius is worked out afresh from the group size and the ellipse's probability, so
        // the ellipse drawing and the distance are checked against each other, not against a
        // stored figure.
        const double k = analysis::toleranceRadius(group.n, e.probability);
        const double angle = e.angleDegrees * M_PI / 180.0;
        // Offsets from the centre to the end of the major axis, along (cos, sin), and to the end
        // of the minor axis, along the perpendicular (−sin, cos).
        const struct
        {
            double dx, dy;
        } axisEnds[] = {{e.semiMajor * std::cos(angle), e.semiMajor * std::sin(angle)},
                        {-e.semiMinor * std::sin(angle), e.semiMinor * std::cos(angle)}};
        for (const auto &end : axisEnds) {
            const double on = mahalanobisDistance(group, e.centreRh + end.dx, e.centreXch + end.dy);
            QVERIFY2(std::abs(on - k) < 1e-9, qPrintable(QString::number(on - k)));
            // A point exactly on an ellipse counts as inside that ellipse's region, so the
            // boundary is inclusive.
            QCOMPARE(toleranceRegion(group, on), regions[i]);
            // Moving 0.1 % further out must cross into the next wider region, or into Outside once
            // past the 95 % ellipse.
            const double beyond = mahalanobisDistance(group, e.centreRh + 1.001 * end.dx,
                                                      e.centreXch + 1.001 * end.dy);
            QCOMPARE(toleranceRegion(group, beyond),
                     i + 1 < ellipses.size() ? regions[i + 1] : ToleranceRegion::Outside);
        }
    }
}

void TestAnalysis::phaseAngleBands_data()
{
    QTest::addColumn<bool>("male");
    QTest::addColumn<int>("age");
    QTest::addColumn<double>("mean");
    QTest::addColumn<double>("p5");
    QTest::newRow("men 17: too young") << true << 17 << 0.0 << 0.0;
    // Each pair of rows probes both ends of a band: men's bands change at 20, 30, 50 and 70, and
    // nothing is given below 18 or above 94.
    QTest::newRow("men 18") << true << 18 << 7.90 << 6.97;
    QTest::newRow("men 19") << true << 19 << 7.90 << 6.97;
    QTest::newRow("men 20") << true << 20 << 8.02 << 6.83;
    QTest::newRow("men 29") << true << 29 << 8.02 << 6.83;
    QTest::newRow("men 30") << true << 30 << 8.01 << 6.64;
    QTest::newRow("men 49") << true << 49 << 7.76 << 6.53;
    QTest::newRow("men 50") << true << 50 << 7.31 << 6.12;
    QTest::newRow("men 69") << true << 69 << 6.96 << 5.40;
    QTest::newRow("men 70") << true << 70 << 6.19 << 4.77;
    QTest::newRow("men 94") << true << 94 << 6.19 << 4.77;
    QTest::newRow("men 95: beyond the population") << true << 95 << 0.0 << 0.0;
    QTest::newRow("women 17: too young") << false << 17 << 0.0 << 0.0;
    QTest::newRow("women 18") << false << 18 << 7.04 << 5.90;
    QTest::newRow("women 20") << false << 20 << 6.98 << 5.64;
    QTest::newRow("women 39") << false << 39 << 6.87 << 5.57;
    QTest::newRow("women 40") << false << 40 << 6.91 << 5.57;
    QTest::newRow("women 59") << false << 59 << 6.55 << 5.48;
    QTest::newRow("women 60") << false << 60 << 5.97 << 4.69;
    QTest::newRow("women 70") << false << 70 << 5.64 << 4.22;
    QTest::newRow("women 95: beyond the population") << false << 95 << 0.0 << 0.0;
}

void TestAnalysis::phaseAngleBands()
{
    QFETCH(bool, male);
    QFETCH(int, age);
    QFETCH(double, mean);
    QFETCH(double, p5);
    const auto band = barbosaSilva2005Band(male ? Sex::Male : Sex::Female, age);
    // A band is expected only where the row's mean is not 0.0, so the rows for 17 and 95 expect
    // none.
    QCOMPARE(bool(band), mean != 0.0);
    if (!band)
        return;
    QCOMPARE(band->mean, mean);
    QCOMPARE(band->p5, p5);
    // The age must lie inside the band that was returned. A band with no ageMax is open at the
    // top, as the men's band for 70 to 94 shows.
    QVERIFY(age >= band->ageMin && (!band->ageMax || age <= *band->ageMax));
}

void TestAnalysis::phaseAngleClass_data()
{
    QTest::addColumn<double>("angle");
    QTest::addColumn<PhaseAngleClass>("expected");
    // Men 40-49: 5th percentile 6.53, 95th 9.00.
    QTest::newRow("below the 5th percentile") << 6.52 << PhaseAngleClass::BelowP5;
    // Rows cross each percentile by 0.01° on either side. Every row uses men aged 45, so every row
    // is judged against the 40–49 band.
    QTest::newRow("just above the 5th percentile") << 6.54 << PhaseAngleClass::P5ToP95;
    QTest::newRow("just below the 95th percentile") << 8.99 << PhaseAngleClass::P5ToP95;
    QTest::newRow("above the 95th percentile") << 9.01 << PhaseAngleClass::AboveP95;
    // Judged as stated, to 0.01: an angle that reads as the percentile is
    // on it, not beyond.
    QTest::newRow("reads as the 5th percentile") << 6.5251 << PhaseAngleClass::P5ToP95;
    // 6.5249 rounds to 6.52 at two decimals, below the 6.53 percentile. 6.5251 rounds to 6.53 and
    // so counts as on it.
    QTest::newRow("reads as just below the 5th percentile") << 6.5249 << PhaseAngleClass::BelowP5;
    // 9.0049 rounds to 9.00, equal to the 95th percentile, so it stays inside. 9.0051 rounds to
    // 9.01 and lies above it.
    QTest::newRow("reads as the 95th percentile") << 9.0049 << PhaseAngleClass::P5ToP95;
    QTest::newRow("reads as just above the 95th percentile") << 9.0051 << PhaseAngleClass::AboveP95;
}

void TestAnalysis::phaseAngleClass()
{
    QFETCH(double, angle);
    QFETCH(PhaseAngleClass, expected);
    const double resistance = 500.0;
    // Builds the reactance that gives the wanted angle at R 500, from Xc = R·tan θ. For 6.52° that
    // is about 57.1 Ω.
    const double reactance = resistance * std::tan(angle * M_PI / 180.0);
    const Analysis result =
        analyse(subject(Sex::Male, 45, 175, 70), measured(resistance, reactance), piccoli1995());
    QCOMPARE(*result.phaseAngleClass, expected);
    // Nine decimals show that analyse recovers the angle from R and Xc almost exactly, before any
    // rounding is applied for the class.
    compareTo(result.phaseAngle, angle, 9);
    // The z-score uses the 40–49 band's mean, 7.76, with the same divisor of 0.85 as
    // wholeSubject's trace.
    compareTo(result.phaseAngleZ, (angle - 7.76) / 0.85, 6);
}

void TestAnalysis::notesInGerman_data()
{
    QTest::addColumn<Subject>("person");
    QTest::addColumn<double>("resistance");
    QTest::addColumn<QStringList>("german");
    QTest::newRow("no height") << subject(Sex::Male, 40, std::nullopt, 70) << 500.0
                               << QStringList{
                                      QStringLiteral("Für den BMI fehlen Angaben: Größe."),
                                      QStringLiteral("Für R/H und Xc/H fehlt die Größe."),
                                      QStringLiteral("Für die BIVA fehlen Angaben: Größe."),
                                      QStringLiteral("Für fettfreie Masse, Fettmasse und "
                                                     "Körperfettanteil fehlen Angaben: Größe."),
                                      QStringLiteral("Für das Gesamtkörperwasser fehlen Angaben: "
                                                     "Größe.")};
    // The German note writes the fraction with a decimal comma, where the English one in
    // measurementsThatGiveLittle writes −12.5.
    QTest::newRow("a resistance with a fraction, below 0")
        << subject(Sex::Male, 40, 175, 70) << -12.5
        << QStringList{QStringLiteral("Eine Resistanz von -12,5 Ω ergibt keinen Phasenwinkel, "
                                      "keine fettfreie Masse und kein Gesamtkörperwasser.")};
    // Age 19 lies inside the phase-angle bands, so the phase-angle note lacks only the sex. The
    // body-composition notes still list everything else, because the age is not the only input
    // they need.
    QTest::newRow("nothing known but the age")
        << subject(std::nullopt, 19, std::nullopt, std::nullopt) << 500.0
        << QStringList{
               QStringLiteral("Für den BMI fehlen Angaben: Größe und Gewicht."),
               QStringLiteral("Für R/H und Xc/H fehlt die Größe."),
               QStringLiteral("Für die BIVA fehlen Angaben: Geschlecht und Größe."),
               QStringLiteral("Für den Vergleich des Phasenwinkels fehlen Angaben: Geschlecht."),
               QStringLiteral("Für fettfreie Masse, Fettmasse und Körperfettanteil fehlen "
                              "Angaben: Geschlecht, Größe und Gewicht."),
               QStringLiteral("Für das Gesamtkörperwasser fehlen Angaben: Geschlecht, Größe "
                              "und Gewicht.")};
}

// The German notes say what the English ones say, one for one.
void TestAnalysis::notesInGerman()
{
    QFETCH(Subject, person);
    QFETCH(double, resistance);
    QFETCH(QStringList, german);
    const Analysis result = analyse(person, measured(resistance, 60.0), piccoli1995());
    QCOMPARE(result.germanNotes, german);
    // Together with the list comparison above, this makes the English notes as many as the German
    // ones for each row.
    QCOMPARE(result.germanNotes.size(), result.notes.size());
}

void TestAnalysis::equationRanges_data()
{
    QTest::addColumn<int>("age");
    QTest::addColumn<double>("height");
    QTest::addColumn<double>("weight");
    QTest::addColumn<bool>("ffm");
    QTest::addColumn<bool>("tbw");
    QTest::addColumn<QString>("note");
    // Notes appear in the order Kyle, then Sun, and the test joins them with a single space.
    const QString kyleAges =
        QStringLiteral("The fat-free mass equation (Kyle 2001) is for ages 20 to 94.");
    const QString kyleBmi =
        QStringLiteral("The fat-free mass equation (Kyle 2001) is for a BMI of 17.0 to 33.8.");
    const QString sunAges =
        QStringLiteral("The total body water equation (Sun 2003) is for ages 12 to 94.");
    QTest::newRow("age 11") << 11 << 150.0 << 45.0 << false << false << kyleAges + u' ' + sunAges;
    // Ages 12 to 19 are inside Sun's range but not Kyle's, so only the water is given.
    QTest::newRow("age 12") << 12 << 150.0 << 45.0 << false << true << kyleAges;
    QTest::newRow("age 19") << 19 << 175.0 << 70.0 << false << true << kyleAges;
    QTest::newRow("age 20") << 20 << 175.0 << 70.0 << true << true << QString();
    QTest::newRow("age 94") << 94 << 175.0 << 70.0 << true << true << QString();
    QTest::newRow("age 95") << 95 << 175.0 << 70.0 << false << false << kyleAges + u' ' + sunAges;
    // Judged as every face shows the BMI, to 0.1, at 170 cm (2.89 m²).
    QTest::newRow("BMI 16.90") << 40 << 170.0 << 48.84 << false << true << kyleBmi;
    // 49.0 / 2.89 = 16.955, which is shown as 17.0 and so counts as inside Kyle's range. 48.84 /
    // 2.89 = 16.90 stays outside.
    QTest::newRow("BMI 16.955, shown as 17.0") << 40 << 170.0 << 49.0 << true << true << QString();
    // 49.13 kg at 170 cm is 17.0 once rounded, but not to the last bit.
    QTest::newRow("BMI 17.0 by division") << 40 << 170.0 << 49.13 << true << true << QString();
    // 97.8 / 2.89 = 33.841 is shown as 33.8, inside the range. 97.86 / 2.89 = 33.862 is shown as
    // 33.9, outside it.
    QTest::newRow("BMI 33.84, shown as 33.8") << 40 << 170.0 << 97.8 << true << true << QString();
    QTest::newRow("BMI 33.86, shown as 33.9") << 40 << 170.0 << 97.86 << false << true << kyleBmi;
}

void TestAnalysis::equationRanges()
{
    QFETCH(int, age);
    QFETCH(double, height);
    QFETCH(double, weight);
    QFETCH(bool, ffm);
    QFETCH(bool, tbw);
    QFETCH(QString, note);
    const Analysis result =
        analyse(subject(Sex::Female, age, height, weight), measured(500.0, 60.0), piccoli1995());
    // Fat mass and body-fat percentage are given or withheld together with the fat-free mass,
    // since both are worked out from it.
    QCOMPARE(bool(result.ffm), ffm);
    QCOMPARE(bool(result.fm), ffm);
    QCOMPARE(bool(result.fatPercent), ffm);
    QCOMPARE(bool(result.tbw), tbw);
    QStringList notes = result.notes;
    // Piccoli's population starts at 16: that note is another test's.
    notes.removeIf([](const QString &n) { return n.startsWith(QStringLiteral("The BIVA")); });
    // The phase-angle reference covers ages 18 to 94, so ages 11, 12 and 95 also get a phase-angle
    // note, which this test ignores.
    notes.removeIf(
        [](const QString &n) { return n.startsWith(QStringLiteral("The phase angle")); });
    // When every equation applies, the joined list is an empty string, and QString counts that
    // equal to QString().
    QCOMPARE(notes.join(u' '), note);
}

void TestAnalysis::missingInputs_data()
{
    QTest::addColumn<Subject>("person");
    QTest::addColumn<QStringList>("notes");
    const QString bmi = QStringLiteral("BMI needs %1.");
    const QString perHeight = QStringLiteral("R/H and Xc/H need height.");
    const QString biva = QStringLiteral("BIVA needs %1.");
    const QString phase = QStringLiteral("The phase angle comparison needs %1.");
    const QString ffm = QStringLiteral("Fat-free mass, fat mass and body fat need %1.");
    const QString tbw = QStringLiteral("Total body water needs %1.");
    // Notes come in a fixed order: BMI, R/H, BIVA, phase angle, fat-free mass, water. Within a
    // note the missing inputs are listed as sex, age, height, weight, joined with commas and a
    // final "and".
    const QString all = QStringLiteral("sex, age, height and weight");
    QTest::newRow("nothing") << subject({}, {}, {}, {})
                             << QStringList{bmi.arg(QStringLiteral("height and weight")),
                                            perHeight,
                                            biva.arg(QStringLiteral("sex and height")),
                                            phase.arg(QStringLiteral("sex and age")),
                                            ffm.arg(all),
                                            tbw.arg(all)};
    QTest::newRow("sex only") << subject(Sex::Male, {}, {}, {})
                              << QStringList{bmi.arg(QStringLiteral("height and weight")),
                                             perHeight,
                                             biva.arg(QStringLiteral("height")),
                                             phase.arg(QStringLiteral("age")),
                                             ffm.arg(QStringLiteral("age, height and weight")),
                                             tbw.arg(QStringLiteral("age, height and weight"))};
    // Height and weight are known, so BMI and R/H need no note. Every row with a missing input for
    // a value gets a note for that value.
    QTest::newRow("no sex") << subject({}, 40, 175, 70)
                            << QStringList{biva.arg(QStringLiteral("sex")),
                                           phase.arg(QStringLiteral("sex")),
                                           ffm.arg(QStringLiteral("sex")),
                                           tbw.arg(QStringLiteral("sex"))};
    QTest::newRow("no age") << subject(Sex::Male, {}, 175, 70)
                            << QStringList{phase.arg(QStringLiteral("age")),
                                           ffm.arg(QStringLiteral("age")),
                                           tbw.arg(QStringLiteral("age"))};
    QTest::newRow("no height") << subject(Sex::Male, 40, {}, 70)
                               << QStringList{bmi.arg(QStringLiteral("height")), perHeight,
                                              biva.arg(QStringLiteral("height")),
                                              ffm.arg(QStringLiteral("height")),
                                              tbw.arg(QStringLiteral("height"))};
    // Only the values that use the weight are affected. R/H, BIVA and the phase angle go without
    // it.
    QTest::newRow("no weight") << subject(Sex::Male, 40, 175, {})
                               << QStringList{bmi.arg(QStringLiteral("weight")),
                                              ffm.arg(QStringLiteral("weight")),
                                              tbw.arg(QStringLiteral("weight"))};
    QTest::newRow("height and weight only")
        << subject({}, {}, 175, 70)
        << QStringList{biva.arg(QStringLiteral("sex")), phase.arg(QStringLiteral("sex and age")),
                       ffm.arg(QStringLiteral("sex and age")),
                       tbw.arg(QStringLiteral("sex and age"))};
    QTest::newRow("sex and age only") << subject(Sex::Female, 40, {}, {})
                                      << QStringList{bmi.arg(QStringLiteral("height and weight")),
                                                     perHeight, biva.arg(QStringLiteral("height")),
                                                     ffm.arg(QStringLiteral("height and weight")),
                                                     tbw.arg(QStringLiteral("height and weight"))};
}

// Every value that needs a missing input is missing, and a note names what
// it needs; every value whose inputs are there is given.
void TestAnalysis::missingInputs()
{
    QFETCH(Subject, person);
    QFETCH(QStringList, notes);
    const Analysis result = analyse(person, measured(500.0, 60.0), piccoli1995());
    QCOMPARE(result.notes, notes);
    // The flags record which inputs the subject has. The expected presence of each value below is
    // the conjunction of the inputs it uses.
    const bool h = bool(person.heightCm);
    const bool w = bool(person.weightKg);
    const bool s = bool(person.sex);
    const bool a = bool(person.age);
    QCOMPARE(bool(result.bmi), h && w);
    QCOMPARE(bool(result.rh), h);
    QCOMPARE(bool(result.xch), h);
    QCOMPARE(bool(result.bivaDistance), s && h);
    QCOMPARE(bool(result.bivaRegion), s && h);
    QCOMPARE(bool(result.phaseAngleZ), s && a);
    QCOMPARE(bool(result.phaseAngleClass), s && a);
    QCOMPARE(bool(result.ffm), s && a && h && w);
    QCOMPARE(bool(result.tbw), s && a && h && w);
}

void TestAnalysis::measurementsThatGiveLittle()
{
    const Subject person = subject(Sex::Male, 40, 175, 70);

    Measurement failed = measured(500.0, 60.0);
    // The readings themselves would give a full analysis; the failure alone withholds every value.
    failed.failure = Failure::typeMismatch();
    const Analysis none = analyse(person, failed, piccoli1995());
    QVERIFY(!none.bmi && !none.rh && !none.bivaDistance && !none.phaseAngleZ && !none.ffm &&
            !none.tbw);
    QCOMPARE(none.notes,
             QStringList{QStringLiteral("The measurement failed, so nothing is analysed.")});
    // Even a failed measurement returns the subject unchanged, so a caller can still tell whose
    // analysis it is.
    QCOMPARE(none.subject, person);

    // A resistance of 0 leaves the angle undefined and H²/R infinite; the
    // vector itself still has a place on the graph.
    const Analysis zero = analyse(person, measured(0.0, 60.0), piccoli1995());
    // BMI does not use the resistance. R/H is 0 and can still be placed on the graph, so only the
    // values that need the angle or H²/R are missing.
    QVERIFY(zero.bmi && zero.rh && zero.bivaDistance);
    QVERIFY(!zero.phaseAngleZ && !zero.phaseAngleClass && !zero.ffm && !zero.fm &&
            !zero.fatPercent && !zero.tbw);
    QCOMPARE(zero.notes,
             QStringList{QStringLiteral(
                 "A resistance of 0 Ω gives no phase angle, fat-free mass or total body water.")});

    // A negative resistance is treated like 0, and its note shows the value with a decimal point.
    const Analysis negative = analyse(person, measured(-12.5, 60.0), piccoli1995());
    QVERIFY(!negative.phaseAngleZ && !negative.ffm && !negative.tbw);
    QCOMPARE(
        negative.notes,
        QStringList{QStringLiteral(
            "A resistance of -12.5 Ω gives no phase angle, fat-free mass or total body water.")});
}

void TestAnalysis::whatNoBodyHolds_data()
{
    QTest::addColumn<Subject>("person");
    QTest::addColumn<double>("resistance");
    QTest::addColumn<double>("reactance");
    QTest::addColumn<bool>("ffm");
    QTest::addColumn<bool>("tbw");
    QTest::addColumn<bool>("phaseAngle");
    QTest::addColumn<QStringList>("notes");
    // Both strings are prefixes, which each row completes with the estimate and the rule it
    // breaks.
    const QString ffmWithheld = QStringLiteral(
        "Fat-free mass, fat mass and body fat are not given: the fat-free mass estimate ");
    const QString tbwWithheld = QStringLiteral("Total body water is not given: the estimate ");
    // %1 names the R/H and Xc/H pair when the height is known. Without a height it names the
    // reactance alone.
    const QString notABody = QStringLiteral(
        "The measurement (%1) is not what a body gives at 50 kHz (R/H 80 to 800 Ω/m, Xc/H above "
        "0 to 100 Ω/m): it looks like an electrode or cable fault, so no phase angle comparison "
        "and no body composition are given.");
    // H²/R = 34225/380 = 90.07: Kyle -4.104 + 0.518·90.07 + 0.231·65 + 0.130·50
    // + 4.229 = 68.29 kg; Sun 1.203 + 0.449·90.07 + 0.176·65 = 53.08 L, 81.7 %.
    // His vector lies inside the athletes' ellipses: a real person.
    QTest::newRow("lean man: fat-free mass above the weight")
        << subject(Sex::Male, 30, 185, 65) << 380.0 << 50.0 << false << false << true
        << QStringList{ffmWithheld + "(68.3 kg) is not below the weight.",
                       tbwWithheld + "(53.1 L) is 81.7 % of the weight, more than the 73.7 % a "
                                     "body can hold."};
    // H²/R = 88.44: Kyle 68.61 kg of 70, 2.0 % fat; Sun 53.23 L, 76.0 %.
    QTest::newRow("less fat than the essential")
        << subject(Sex::Male, 30, 185, 70) << 387.0 << 50.0 << false << false << true
        << QStringList{ffmWithheld + "(68.6 kg) leaves 2.0 % body fat, below the 3 % of "
                                     "essential fat every body holds.",
                       tbwWithheld + "(53.2 L) is 76.0 % of the weight, more than the 73.7 % a "
                                     "body can hold."};
    // H²/R = 102.08: Kyle 76.68 kg of 80, 4.1 % fat; Sun 61.12 L, 76.4 %.
    QTest::newRow("more water than the weight holds")
        << subject(Sex::Male, 30, 175, 80) << 300.0 << 40.0 << true << false << true
        << QStringList{tbwWithheld + "(61.1 L) is 76.4 % of the weight, more than the 73.7 % a "
                                     "body can hold."};
    // At 30 cm and 2 kg (BMI 22.2) H²/R = 3.75: -4.104 + 1.943 + 0.462 + 0.390.
    QTest::newRow("fat-free mass below 0")
        << subject(Sex::Female, 30, 30, 2) << 240.0 << 3.0 << false << false << true
        << QStringList{ffmWithheld + "(-1.3 kg) is not above 0."};
    // 1.2 / 1.75 = 0.69 and 0.5 / 1.75 = 0.29, shown as 0.7 and 0.3, are far below R/H 80.
    QTest::newRow("an electrode's ohm")
        << subject(Sex::Male, 40, 175, 70) << 1.2 << 0.5 << false << false << false
        << QStringList{notABody.arg("R/H 0.7 Ω/m and Xc/H 0.3 Ω/m")};
    // 1500 / 1.75 = 857.1 Ω/m, above the R/H limit of 800.
    QTest::newRow("R/H above the range")
        << subject(Sex::Male, 40, 175, 70) << 1500.0 << 60.0 << false << false << false
        << QStringList{notABody.arg("R/H 857.1 Ω/m and Xc/H 34.3 Ω/m")};
    // 180 / 1.75 = 102.9 Ω/m, above the Xc/H limit of 100.
    QTest::newRow("Xc/H above the range")
        << subject(Sex::Male, 40, 175, 70) << 500.0 << 180.0 << false << false << false
        << QStringList{notABody.arg("R/H 285.7 Ω/m and Xc/H 102.9 Ω/m")};
    // −60 / 1.75 = −34.3 Ω/m, not above 0.
    QTest::newRow("negative reactance")
        << subject(Sex::Male, 40, 175, 70) << 500.0 << -60.0 << false << false << false
        << QStringList{notABody.arg("R/H 285.7 Ω/m and Xc/H -34.3 Ω/m")};
    // Without a height there is no Xc/H to judge, so the reactance itself is judged, and 0 is not
    // above 0.
    QTest::newRow("zero reactance, no height")
        << subject(Sex::Male, 40, {}, 70) << 500.0 << 0.0 << false << false << false
        << QStringList{notABody.arg("a reactance of 0.0 Ω")};
}

// The equations give what they give; only what a body can hold is shown,
// and a note says why the rest is not.
void TestAnalysis::whatNoBodyHolds()
{
    QFETCH(Subject, person);
    QFETCH(double, resistance);
    QFETCH(double, reactance);
    QFETCH(bool, ffm);
    QFETCH(bool, tbw);
    QFETCH(bool, phaseAngle);
    QFETCH(QStringList, notes);
    const Analysis result = analyse(person, measured(resistance, reactance), piccoli1995());
    QCOMPARE(bool(result.ffm), ffm);
    QCOMPARE(bool(result.fm), ffm);
    QCOMPARE(bool(result.fatPercent), ffm);
    QCOMPARE(bool(result.tbw), tbw);
    QCOMPARE(bool(result.phaseAngle), phaseAngle);
    QCOMPARE(bool(result.phaseAngleZ), phaseAngle);
    // What a reading no body gives is still placed on the graph.
    QCOMPARE(bool(result.bivaDistance), bool(person.heightCm));
    // Only containment is checked, because rows can get further notes as well, such as the
    // missing-height notes in the last row.
    for (const QString &note : notes)
        QVERIFY2(result.notes.contains(note), qPrintable(result.notes.join(u'\n')));
}

void TestAnalysis::referenceOutsideItsAges_data()
{
    QTest::addColumn<QString>("reference");
    QTest::addColumn<int>("age");
    QTest::addColumn<QString>("note");
    // The rows on either side of 16 and 85 show that both ends of the reference's age range are
    // inclusive.
    QTest::newRow("piccoli1995 at 15")
        << "piccoli1995" << 15
        << "The BIVA reference piccoli1995 was made from people of ages 16 to 85.";
    QTest::newRow("piccoli1995 at 16") << "piccoli1995" << 16 << QString();
    QTest::newRow("piccoli1995 at 85") << "piccoli1995" << 85 << QString();
    QTest::newRow("piccoli1995 at 86")
        << "piccoli1995" << 86
        << "The BIVA reference piccoli1995 was made from people of ages 16 to 85.";
    QTest::newRow("campa2023 at 66")
        << "campa2023" << 66
        << "The BIVA reference campa2023 was made from people of ages 18 to 65.";
    // A reference with no age range adds no note, even at 94.
    QTest::newRow("athletes have no age range") << "campa2019-athletes" << 94 << QString();
}

void TestAnalysis::referenceOutsideItsAges()
{
    QFETCH(QString, reference);
    QFETCH(int, age);
    QFETCH(QString, note);
    // Dereferences the lookup without checking it, so each row's name must be a built-in
    // reference.
    const Analysis result = analyse(subject(Sex::Male, age, 175, 70), measured(500.0, 60.0),
                                    *builtInReference(reference));
    // The vector is compared all the same; the note only says so.
    QVERIFY(result.bivaDistance);
    QStringList notes = result.notes;
    // Keeps only the BIVA reference notes. Other notes, such as those of the equations at 15 or
    // 86, belong to other tests.
    notes.removeIf([](const QString &n) { return !n.startsWith(QStringLiteral("The BIVA")); });
    QCOMPARE(notes.join(u' '), note);
}

void TestAnalysis::ageUncertainByAYear_data()
{
    QTest::addColumn<int>("youngest");
    // The age on the middle of the possible dates of birth.
    QTest::addColumn<int>("age");
    QTest::addColumn<bool>("phaseAngle");
    QTest::addColumn<bool>("ffm");
    QTest::addColumn<bool>("tbw");
    // After the note on the uncertain age, which every row has.
    QTest::addColumn<QStringList>("notes");
    // The helpers build the "may be outside" form of each note. A range the person misses at both
    // possible ages gets the plain range note instead, as the rows below show.
    const auto aged = [](int youngest) {
        return QStringLiteral("aged %1 or %2 at the measurement").arg(youngest).arg(youngest + 1);
    };
    const auto kyle = [&aged](int youngest) {
        return QStringLiteral("Fat-free mass, fat mass and body fat are not given: %1, the person "
                              "may be outside the ages 20 to 94 of the fat-free mass equation "
                              "(Kyle 2001).")
            .arg(aged(youngest));
    };
    const auto sun = [&aged](int youngest) {
        return QStringLiteral("Total body water is not given: %1, the person may be outside the "
                              "ages 12 to 94 of the total body water equation (Sun 2003).")
            .arg(aged(youngest));
    };
    const auto phaseOutside = [&aged](int youngest) {
        return QStringLiteral("The phase angle comparison is not given: %1, the person may be "
                              "outside the ages 18 to 94 of the phase angle reference "
                              "(Barbosa-Silva 2005).")
            .arg(aged(youngest));
    };
    const QString bivaOutside =
        QStringLiteral("The BIVA reference piccoli1995 was made from people of ages 16 to 85.");
    const QString phaseAges =
        QStringLiteral("The phase angle reference (Barbosa-Silva 2005) is for ages 18 to 94.");
    const QString kyleAges =
        QStringLiteral("The fat-free mass equation (Kyle 2001) is for ages 20 to 94.");

    QTest::newRow("45 or 46: inside every band")
        << 45 << 45 << true << true << true << QStringList();
    // 19 is below Kyle's range, so the fat-free mass is withheld. The two ages also fall in
    // different men's bands, so the phase-angle comparison is withheld, while the water is still
    // given.
    QTest::newRow("19 or 20: across Kyle's youngest and two phase angle bands")
        << 19 << 20 << false << false << true
        << QStringList{QStringLiteral("The phase angle comparison is not given: %1, the person "
                                      "may belong to the band men 18–19 or men 20–29 of the phase "
                                      "angle reference (Barbosa-Silva 2005).")
                           .arg(aged(19)),
                       kyle(19)};
    QTest::newRow("39 or 40: across two phase angle bands only")
        << 39 << 40 << false << true << true
        << QStringList{QStringLiteral("The phase angle comparison is not given: %1, the person "
                                      "may belong to the band men 30–39 or men 40–49 of the phase "
                                      "angle reference (Barbosa-Silva 2005).")
                           .arg(aged(39))};
    // Both 17 and 18 are below Kyle's 20, so that note is the plain one rather than "may be
    // outside".
    QTest::newRow("17 or 18: across the phase angle reference's youngest")
        << 17 << 18 << false << false << true << QStringList{phaseOutside(17), kyleAges};
    // The BIVA distance stays even though 15 may be outside the reference. The phase-angle and
    // Kyle notes are plain, because both possible ages miss those ranges.
    QTest::newRow("15 or 16: across the BIVA reference's youngest, the ellipse kept")
        << 15 << 15 << false << false << true
        << QStringList{QStringLiteral("The BIVA reference piccoli1995 was made from people of "
                                      "ages 16 to 85; %1, the person may be outside them.")
                           .arg(aged(15)),
                       phaseAges, kyleAges};
    // Only Sun's range is straddled, so only its note says "may be", and the water is withheld.
    QTest::newRow("11 or 12: across Sun's youngest")
        << 11 << 12 << false << false << false
        << QStringList{bivaOutside, phaseAges, kyleAges, sun(11)};
    // Both 94 and 95 are above piccoli1995's 85, so the BIVA note is plain. Every other range is
    // straddled, so each of those notes says "may be" and its value is withheld.
    QTest::newRow("94 or 95: across the top of all three")
        << 94 << 95 << false << false << false
        << QStringList{bivaOutside, phaseOutside(94), kyle(94), sun(94)};
}

void TestAnalysis::ageUncertainByAYear()
{
    QFETCH(int, youngest);
    QFETCH(int, age);
    QFETCH(bool, phaseAngle);
    QFETCH(bool, ffm);
    QFETCH(bool, tbw);
    QFETCH(QStringList, notes);
    Subject uncertain = subject(Sex::Male, age, 175, 70);
    // possibleAges is set after subject() and kept apart from age, which stays the age on the
    // middle of the possible dates of birth.
    uncertain.possibleAges = AgeRange{youngest, youngest + 1};
    const Analysis result = analyse(uncertain, measured(500.0, 60.0), piccoli1995());
    // Whatever the age range, the vector is still compared with the reference.
    QVERIFY(result.bivaDistance);
    QCOMPARE(result.phaseAngleZ.has_value(), phaseAngle);
    QCOMPARE(result.phaseAngleBand.has_value(), phaseAngle);
    QCOMPARE(result.ffm.has_value(), ffm);
    QCOMPARE(result.fatPercent.has_value(), ffm);
    QCOMPARE(result.tbw.has_value(), tbw);
    // The note on the uncertain age always comes first, ahead of the row's own notes.
    notes.prepend(QStringLiteral("The date of birth is known only to the month or year, so the "
                                 "age is uncertain by a year: %1 or %2 at the measurement; the "
                                 "analysis takes %3, the age on the middle of the possible dates "
                                 "of birth.")
                      .arg(youngest)
                      .arg(youngest + 1)
                      .arg(age));
    QCOMPARE(result.notes, notes);
}

// Builds a main() that needs no GUI. The moc include is needed because TestAnalysis is a Q_OBJECT
// declared in this .cpp file.
QTEST_GUILESS_MAIN(TestAnalysis)
#include "tst_analysis.moc"
