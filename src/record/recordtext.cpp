/*
 * Turns a Record into the text people read on a terminal. The record becomes one line: time, port,
 * each column's caption with its value, and any error. When the record carries an analysis,
 * indented lines for it follow. A missing value shows as "-" everywhere. Free text such as names,
 * notes and errors goes through textField, so a control character in it cannot break the line
 * layout.
 */
#include "analysis/analysiswords.h"
#include "common/numbertext.h"
#include "record/record.h"
#include "record/recordcolumns.h"

#include <QStringList>

#include <algorithm>

// The records' text format, for people reading them on a terminal.
namespace recordformat {

namespace {

// A value for people: rounded, with the locale's separator and its unit;
// "-" where it is missing, as in the measurement's line.
QString shown(std::optional<double> value, int decimals, const QString &unit = QString())
{
    if (!value)
        return QStringLiteral("-");
    // The value is rounded to decimals places by numbertext::roundHalfEven before formatGeneral
    // writes it.
    const QString text = numbertext::formatGeneral(numbertext::roundHalfEven(*value, decimals));
    // The unit follows after one space, e.g. "23.4 kg/m²"; with no unit the number stands alone.
    return unit.isEmpty() ? text : text + u' ' + unit;
}

QString bivaText(const analysis::Analysis &result)
{
    // The distance and the region are needed together; if either is missing, the whole BIVA item
    // is "-".
    if (!result.bivaDistance || !result.bivaRegion)
        return QStringLiteral("-");
    // Outside always names the 95% ellipse. Any other region names its ellipse by
    // toleranceRegionKey.
    const QString where = *result.bivaRegion == analysis::ToleranceRegion::Outside
                              ? QStringLiteral("outside the 95% ellipse")
                              : QStringLiteral("inside the %1 ellipse")
                                    .arg(analysis::toleranceRegionKey(*result.bivaRegion));
    // The reference name is escaped through textField. A missing group size shows as "n 0".
    return QStringLiteral("%1 from the mean of %2 (n %3), %4")
        .arg(shown(result.bivaDistance, 2), textField(result.referenceName),
             QString::number(result.referenceGroupSize.value_or(0)), where);
}

// The analysis in lines under the measurement's, indented to show they
// belong to it.
QString analysisText(const analysis::Analysis &result)
{
    const analysis::Subject &subject = result.subject;
    // Each line is indented by two spaces, has two spaces between items, and ends with a line
    // break.
    const auto line = [](const QStringList &items) {
        return QStringLiteral("  ") + items.join(QStringLiteral("  ")) + u'\n';
    };
    const QString ohmsPerMetre = QStringLiteral("Ω/m");
    // The subject's height and weight are shown as stored, with no rounding. Each missing item
    // shows as "-".
    QString text =
        line({QStringLiteral("Sex ") +
                  (subject.sex ? analysis::sexKey(*subject.sex) : QStringLiteral("-")),
              QStringLiteral("Age ") +
                  (subject.age ? QString::number(*subject.age) + QStringLiteral(" years")
                               : QStringLiteral("-")),
              QStringLiteral("Height ") +
                  (subject.heightCm
                       ? numbertext::formatGeneral(*subject.heightCm) + QStringLiteral(" cm")
                       : QStringLiteral("-")),
              QStringLiteral("Weight ") +
                  (subject.weightKg
                       ? numbertext::formatGeneral(*subject.weightKg) + QStringLiteral(" kg")
                       : QStringLiteral("-"))});
    text += line({QStringLiteral("BMI ") + shown(result.bmi, 1, QStringLiteral("kg/m²")),
                  QStringLiteral("R/H ") + shown(result.rh, 1, ohmsPerMetre),
                  QStringLiteral("Xc/H ") + shown(result.xch, 1, ohmsPerMetre)});
    text += line({QStringLiteral("BIVA ") + bivaText(result)});
    // An empty standing means there is no phase angle result, so it shows as "-".
    const QString standing = analysis::phaseAngleStanding(result);
    text += line(
        {QStringLiteral("Phase angle z ") + (standing.isEmpty() ? QStringLiteral("-") : standing)});
    text += line({QStringLiteral("Fat-free mass ") + shown(result.ffm, 1, QStringLiteral("kg")),
                  QStringLiteral("Fat mass ") + shown(result.fm, 1, QStringLiteral("kg")),
                  QStringLiteral("Body fat ") + shown(result.fatPercent, 1, QStringLiteral("%")),
                  QStringLiteral("Total body water ") + shown(result.tbw, 1, QStringLiteral("L"))});
    // The note line is written only when notes exist. Its text is escaped like every other free
    // text.
    if (!result.notes.isEmpty())
        text += line({QStringLiteral("Note: ") + textField(result.note())});
    return text;
}

} // namespace

QString textField(const QString &text)
{
    const auto isControl = [](QChar c) { return c.category() == QChar::Other_Control; };
    // Names and notes hardly ever hold one: those go out as they are.
    if (std::none_of(text.begin(), text.end(), isControl))
        return text;
    QString shown;
    for (const QChar c : text) {
        if (isControl(c))
            shown +=
                QStringLiteral("\\u") + QString::number(c.unicode(), 16).rightJustified(4, u'0');
        else
            shown += c;
    }
    return shown;
}

QByteArray text(const Record &record)
{
    // The time has whole seconds and no zone. The port follows as a number.
    QString line = record.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
                   QStringLiteral("  Com-Port ") + QString::number(record.port);
    // There is one item per column, in columns::all order. Each is the caption, a space, then the
    // value's text, or "-" when that text is empty.
    for (const columns::Column &column : columns::all) {
        const QString &shown = record.measurement.texts[column.value];
        line += QStringLiteral("  ") + QLatin1String(column.caption) + u' ' +
                (shown.isEmpty() ? QStringLiteral("-") : shown);
    }
    // The error is escaped, so it stays on this record's line.
    if (!record.error.isEmpty())
        line += QStringLiteral("  error: ") + textField(record.error);
    line += u'\n';
    // The analysis lines come after the line break, under their own record's line.
    if (record.analysis)
        line += analysisText(*record.analysis);
    return line.toUtf8();
}

} // namespace recordformat
