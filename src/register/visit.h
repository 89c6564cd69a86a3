#pragma once

#include "analysis/reference.h"
#include "analysis/subject.h"
#include "record/record.h"
#include "register/person.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <array>
#include <optional>

namespace registry {

// One measurement of a person that gave values, and what was known of them
// at that visit. The analysis is not kept: it is worked out whenever the
// visit is shown, so a whole history is judged by one set of equations.
struct Visit
{
    qint64 id = 0;
    // With the UTC offset it was taken at, as the records write it.
    QDateTime time;
    int port = 0;
    // As Measurement::numbers.
    std::array<std::optional<double>, Measurement::valueCount> values;
    std::optional<double> weightKg;
    std::optional<double> heightCm;
    // The program that took it.
    QString version;
    // Made where it was measured, and kept with it wherever it goes; null
    // until the register gives a visit that came without one its own.
    QUuid uuid;
};

// Why the visit holds what no measuring path could have given; empty when
// it holds none: each of the box's four values whole tenths in its 16-bit
// range, the phase angle the one those give, every number finite, the
// weight and height those a person has.
QString visitProblem(const Visit &visit);

// The person at that visit: the sex, the age on the visit's own date, the
// height and the weight of that visit.
analysis::Subject subjectAt(const Person &person, const Visit &visit);

// The record velumet-measure wrote of the visit with that person's subject:
// the measurement, and its analysis against reference. The values as the
// window shows them (Measurement::texts), which only the text format
// writes, come with withTexts.
Record recordOf(const Person &person, const Visit &visit, const analysis::BivaReference &reference,
                bool withTexts = true);

// The visit a record of a measurement is, with the subject's weight and
// height, taken by this program's version.
Visit visitOf(const Record &record, const analysis::Subject &subject);

} // namespace registry
