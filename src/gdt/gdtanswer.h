#pragma once

#include "gdt/gdtrecord.h"
#include "gdt/gdtrequest.h"
#include "gdt/gdtsettings.h"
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
    // Rounded as the records round it, with the separator asked for.
    QString value;
    // Ohm, Grad, kg, %, l, kg/m2 or Ohm/m; empty, and no 8421 written, for
    // the BIVA distance and the phase angle's z, which have none.
    QString unit;
};

// The tests of a record: the five measured values, then each value of its
// analysis, in the order above; a value that is missing gives none.
std::vector<Test> tests(const ::Record &record, DecimalSeparator decimal = DecimalSeparator::Comma);

// An answer as it goes out.
struct Answer
{
    QByteArray bytes;
    // Why the report is not named in it (no 6302-6305), in English: its
    // path cannot be written in the answer's character set. Empty where it
    // is named.
    QString reportLeftOut;
};

// The 6310 answer to a request, in answerCharset(settings, the request's),
// which its 9206 names: 8315 (the request's 8316 as given, left out where
// unknown), 8316 (the request's 8315 as given, else our id), 9206, 9218, the
// patient block 3000-3110 as the request gave it, 3622 and 3623 (the height
// and weight the analysis used), 6200 and 6201 (the measurement's local date
// DDMMYYYY and time HHMMSS), 8402 (the request's, else the settings'
// default, else none), the tests with 8420 in the settings' decimal
// separator, one 6228 line per test ("Phasenwinkel 6,5 Grad") for systems
// that show text alone, the findings in lines of at most findingsLineMax
// characters, and the report: 6302 its file name without extension, 6303
// PDF, 6304 a description, 6305 reportPath exactly as given. A report path
// the character set cannot spell leaves 6302-6305 out and says why. A
// failed measurement, and what GDT cannot carry, are Unwritable.
Result<Answer> answer(const Request &request, const ::Record &record, const QString &reportPath,
                      const Settings &settings);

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
