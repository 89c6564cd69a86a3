/*
 * Turns an analysis and its subject into caption-and-value rows and short texts. Every decimal
 * goes through number(), so separators and decimals agree wherever the rows are shown. A missing
 * optional value becomes an empty text, which the report's table shows as a dash.
 */
#include "report/analysistext.h"

#include "analysis/analysiswords.h"
#include "common/numbertext.h"

#include <QLocale>

#include <cmath>

namespace analysistext {

namespace {

QString withUnit(const std::optional<double> &value, int decimals, const QString &unit)
{
    // A missing value gives an empty text rather than a lone unit; otherwise the number and the
    // unit are joined by one space.
    return value ? number(*value, decimals) + u' ' + unit : QString();
}

QString region(analysis::ToleranceRegion region)
{
    switch (region) {
    case analysis::ToleranceRegion::Within50:
        return QStringLiteral("inside 50 %");
    case analysis::ToleranceRegion::Within75:
        return QStringLiteral("inside 75 %");
    case analysis::ToleranceRegion::Within95:
        return QStringLiteral("inside 95 %");
    case analysis::ToleranceRegion::Outside:
        break;
    }
    // Outside, and any value the switch does not list, ends here as "outside 95 %".
    return QStringLiteral("outside 95 %");
}

QString biva(const analysis::Analysis &result)
{
    // Both the region and the distance are needed; if either is missing, the BIVA row stays empty.
    if (!result.bivaRegion || !result.bivaDistance)
        return QString();
    return region(*result.bivaRegion) + QStringLiteral(", distance ") +
           number(*result.bivaDistance, 2);
}

// A height or weight as the user typed it: 175.5 cm stays 175.5, 70 stays 70.
QString asTyped(double value)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // Six significant digits with 'g' drop trailing zeros, so 175.5 prints as "175.5" and 70 as
    // "70". The locale's minus sign is replaced by an ASCII hyphen.
    return locale.toString(value, 'g', 6).replace(locale.negativeSign(), QStringLiteral("-"));
}

} // namespace

QString number(double value, int decimals)
{
    return numbertext::fixed(value, decimals);
}

QString sexCaption(analysis::Sex sex)
{
    return sex == analysis::Sex::Male ? QStringLiteral("Male") : QStringLiteral("Female");
}

QString band(const analysis::PhaseAngleBand &band)
{
    return analysis::bandText(band);
}

std::vector<Row> subjectRows(const analysis::Subject &subject)
{
    // Age is a whole number of years; the other rows are empty when the subject lacks them.
    return {
        {QStringLiteral("Sex"), subject.sex ? sexCaption(*subject.sex) : QString()},
        {QStringLiteral("Age"),
         subject.age ? QString::number(*subject.age) + QStringLiteral(" years") : QString()},
        {QStringLiteral("Height"),
         subject.heightCm ? asTyped(*subject.heightCm) + QStringLiteral(" cm") : QString()},
        {QStringLiteral("Weight"),
         subject.weightKg ? asTyped(*subject.weightKg) + QStringLiteral(" kg") : QString()},
    };
}

std::vector<Row> resultRows(const analysis::Analysis &result)
{
    const QString ohmPerMetre = QStringLiteral("Ω/m");
    return {
        {QStringLiteral("BMI"), withUnit(result.bmi, 1, QStringLiteral("kg/m²"))},
        {QStringLiteral("R/H"), withUnit(result.rh, 1, ohmPerMetre)},
        {QStringLiteral("Xc/H"), withUnit(result.xch, 1, ohmPerMetre)},
        {QStringLiteral("BIVA"), biva(result)},
        {QStringLiteral("Phase angle z"), analysis::phaseAngleStanding(result)},
        {QStringLiteral("Fat-free mass"), withUnit(result.ffm, 1, QStringLiteral("kg"))},
        {QStringLiteral("Fat mass"), withUnit(result.fm, 1, QStringLiteral("kg"))},
        {QStringLiteral("Body fat"), withUnit(result.fatPercent, 1, QStringLiteral("%"))},
        {QStringLiteral("Total body water"), withUnit(result.tbw, 1, QStringLiteral("L"))},
    };
}

} // namespace analysistext
