#pragma once

#include "analysis/analysis.h"

#include <QString>
#include <QStringList>

// The findings (6220) an answer gives, in German: the practice system files
// them in the patient's record as they are.
namespace gdt {

// The longest findings line we write. GDT 2.1 gives its free-text fields 60
// characters, and practice systems that hold to it cut longer lines.
inline constexpr int findingsLineMax = 60;

// One paragraph each for the BIVA result (the smallest tolerance ellipse
// that holds the vector, and its distance from the reference's mean), for
// the phase angle against its band (the angle to 0.01, as the percentiles
// and the class), and for every note of the analysis in German after
// "Hinweis: ". What the analysis does not give has no paragraph. Numbers take
// the decimal comma.
QStringList findings(const analysis::Analysis &result);

// The text in lines of at most width characters, broken at spaces where it
// can and inside a word longer than a line where it must; no line is empty.
QStringList splitLines(const QString &text, int width);

} // namespace gdt
