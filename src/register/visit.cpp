#include "register/visit.h"

#include "analysis/analysis.h"
#include "common/numbertext.h"
#include "common/version.h"

#include <QLocale>

namespace registry {

analysis::Subject subjectAt(const Person &person, const Visit &visit)
{
    return {person.sex, ageOn(person.born, visit.time.date()), visit.heightCm, visit.weightKg};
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
        if (visit.values[value] && withTexts)
            record.measurement.texts[value] =
                numbertext::formatGeneral(*visit.values[value], point);
    }
    record.analysis = analysis::analyse(subjectAt(person, visit), record.measurement, reference);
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
    visit.version = QString(velumet::version);
    return visit;
}

} // namespace registry
