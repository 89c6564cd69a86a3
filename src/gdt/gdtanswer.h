#pragma once

#include "gdt/gdtrecord.h"
#include "gdt/gdtrequest.h"
#include "record/record.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <vector>

namespace gdt {

// One test of an answer (8410, 8411, 8420, 8421).
struct Test
{
    // Ours, stable, documented: R, XC, PHA, RHAND, RFOOT, BMI, RH, XCH,
    // BIVA, PHAZ, FFM, FM, FAT, TBW.
    QString ident;
    // In German.
    QString name;
    // Rounded as the records round it, with the decimal comma.
    QString value;
    // Ohm, Grad, kg, %, l, kg/m2 or Ohm/m; empty, and no 8421 written, for
    // the BIVA distance and the phase angle's z, which have none.
    QString unit;
};

// The tests of a record: the five measured values, then each value of its
// analysis, in the order above; a value that is missing gives none.
std::vector<Test> tests(const ::Record &record);

// The 6310 answer to a request, as fields after 8000 and 8100: 8315 (the
// request's sender, left out where unknown), 8316 (ourId), 9206 (the
// request's character set), 9218, the patient block 3000-3110 as the
// request gave it, 6200 and 6201 (the measurement's local date DDMMYYYY and
// time HHMMSS), 8402 where the request had one, the tests, the findings in
// lines of at most findingsLineMax characters, and the report: 6302 its
// file name without extension, 6303 PDF, 6304 a description, 6305
// reportPath exactly as given. A failed measurement, and a report path the
// character set cannot spell, are Unwritable.
Result<Fields> answerFields(const Request &request, const ::Record &record,
                            const QString &reportPath, const QString &ourId);
// The same as the bytes of the record, in the request's character set.
Result<QByteArray> answer(const Request &request, const ::Record &record, const QString &reportPath,
                          const QString &ourId);

// The answer's record type.
inline constexpr int answerType = 6310;

// "velumet-<number>-<yyyyMMdd-HHmmss>.pdf" from the patient number and the
// measurement's local time, of ASCII letters, digits, '-', '_' and one '.'
// only, so that no number leaves the folder or makes a name a system
// refuses. A number that had to be changed for it ("../../x", "A:B*",
// "Müller", one over 40 characters) carries the start of its SHA-256 too,
// so that two numbers never share a name.
QString reportFileName(const QString &patientNumber, const QDateTime &time);

} // namespace gdt
