/*
 * Writes the German findings paragraphs an answer carries from an analysis, and breaks text into
 * lines no wider than a limit. findings decides from the optionals it checks which paragraphs
 * exist. The two builders rely on that check, since they dereference those values without checking
 * them again.
 */
#include "gdt/gdtfindings.h"

#include "common/numbertext.h"

namespace gdt {

namespace {

QString decimal(double value, int decimals)
{
    // Always the comma, whatever separator the settings give 8420.
    return numbertext::fixed(value, decimals, QStringLiteral(","));
}

QString degrees(double value)
{
    return decimal(value, 2) + QStringLiteral(" Grad");
}

QString bivaFinding(const analysis::Analysis &result)
{
    using analysis::ToleranceRegion;
    QString where;
    // Dereferenced unchecked: findings calls this only when bivaRegion and bivaDistance are both
    // set.
    switch (*result.bivaRegion) {
    case ToleranceRegion::Within50:
        where = QStringLiteral("innerhalb der 50-%-Toleranzellipse");
        break;
    case ToleranceRegion::Within75:
        where = QStringLiteral("innerhalb der 75-%-Toleranzellipse");
        break;
    case ToleranceRegion::Within95:
        where = QStringLiteral("innerhalb der 95-%-Toleranzellipse");
        break;
    case ToleranceRegion::Outside:
        where = QStringLiteral("außerhalb der 95-%-Toleranzellipse");
        break;
    }
    QString reference = result.referenceName;
    // With a group size of 120 the reference reads "<name> (n = 120)"; without a size the name
    // stands alone.
    if (result.referenceGroupSize)
        reference += QStringLiteral(" (n = %1)").arg(*result.referenceGroupSize);
    return QStringLiteral("BIVA: %1 der Referenz %2, Abstand vom Mittelwert %3")
        .arg(where, reference, decimal(*result.bivaDistance, 2));
}

QString phaseAngleFinding(const analysis::Analysis &result)
{
    const analysis::PhaseAngleBand &band = *result.phaseAngleBand;
    QString where;
    switch (*result.phaseAngleClass) {
    case analysis::PhaseAngleClass::BelowP5:
        where = QStringLiteral("unter P5 (%1)").arg(degrees(band.p5));
        break;
    case analysis::PhaseAngleClass::P5ToP95:
        where = QStringLiteral("zwischen P5 (%1) und P95 (%2)")
                    .arg(degrees(band.p5), degrees(band.p95));
        break;
    case analysis::PhaseAngleClass::AboveP95:
        where = QStringLiteral("über P95 (%1)").arg(degrees(band.p95));
        break;
    }
    // Any sex other than Male reads Frauen.
    const QString people =
        band.sex == analysis::Sex::Male ? QStringLiteral("Männer") : QStringLiteral("Frauen");
    // Open-ended bands read "70 Jahre und älter", and closed ones read "18-29 Jahre".
    const QString ages = band.ageMax
                             ? QStringLiteral("%1-%2 Jahre").arg(band.ageMin).arg(*band.ageMax)
                             : QStringLiteral("%1 Jahre und älter").arg(band.ageMin);
    // To as many decimals as the percentiles it was judged against, so that
    // "unter P5" never follows an angle that reads as P5 itself.
    QString angle;
    // Without the angle itself, the paragraph starts "Phasenwinkel: z = ...".
    if (result.phaseAngle)
        angle = u' ' + degrees(*result.phaseAngle);
    return QStringLiteral("Phasenwinkel%1: z = %2, %3 der Referenz für %4 %5 (Mittelwert %6, "
                          "SD %7)")
        .arg(angle, decimal(*result.phaseAngleZ, 2), where, people, ages, degrees(band.mean),
             degrees(band.sd));
}

} // namespace

QStringList findings(const analysis::Analysis &result)
{
    QStringList paragraphs;
    // Each paragraph needs every value its builder dereferences; when one is lacking, the
    // paragraph is left out instead of written in part.
    if (result.bivaDistance && result.bivaRegion)
        paragraphs << bivaFinding(result);
    if (result.phaseAngleZ && result.phaseAngleClass && result.phaseAngleBand)
        paragraphs << phaseAngleFinding(result);
    // Notes follow the two results, in the analysis's order.
    for (const QString &note : result.germanNotes)
        paragraphs << QStringLiteral("Hinweis: ") + note;
    return paragraphs;
}

QStringList splitLines(const QString &text, int width)
{
    QStringList lines;
    QString current;
    // Greedy: a word joins the current line if it fits there with its space. Width 10 and "Abstand
    // vom Mittelwert" give Abstand, vom and Mittelwert. Runs of spaces count as one, and empty
    // text gives no lines.
    for (QString word : text.split(u' ', Qt::SkipEmptyParts)) {
        if (!current.isEmpty() && current.size() + 1 + word.size() <= width) {
            current += u' ' + word;
            continue;
        }
        if (!current.isEmpty())
            lines << current;
        // A word longer than a line is cut into pieces of width characters. Its last piece starts
        // the next line and may take the words that follow.
        while (word.size() > width) {
            lines << word.left(width);
            word.remove(0, width);
        }
        current = word;
    }
    if (!current.isEmpty())
        lines << current;
    return lines;
}

} // namespace gdt
