#pragma once

#include "analysis/subject.h"
#include "register/birthdate.h"

#include <QDate>
#include <QString>

#include <optional>

// The people a practice measures, as its register keeps them.
namespace registry {

struct Person
{
    // The register's own key; 0 before the person is stored.
    qint64 id = 0;
    // The practice's own identifier: unique, 1 to recordNumberMaxLength
    // characters, no control or format characters.
    QString record;
    // Empty: none. A register of record numbers alone is legal and often
    // preferred.
    QString name;
    analysis::Sex sex = analysis::Sex::Female;
    // Often known only to the year or month.
    BirthDate born;
    // The last height known, in cm.
    std::optional<double> heightCm;
    QString note;
};

inline constexpr int recordNumberMaxLength = 20;

// A record number or a name as the register keeps it: trimmed of the white
// space around it and in Unicode NFC, so that what looks the same is the
// same.
QString normalized(const QString &text);

// Why text is no record number; empty when it is one. It is judged as
// normalized() leaves it.
QString recordNumberProblem(const QString &record);

// A date written YYYY-MM-DD; nothing for anything else, 2023-02-30 included.
std::optional<QDate> dateFromText(const QString &text);

// The earliest date of birth the register takes: an earlier one is a
// typing error, not a patient.
inline const QDate earliestBorn{1900, 1, 1};

// Why born is no date of birth on today; empty when it is one. A date
// known only to the year or month is one while some day of it could be.
QString bornProblem(const BirthDate &born, const QDate &today);

// Whole years completed on date by someone born on born.
int ageOn(const QDate &born, const QDate &date);
// The same on the middle of the days born may stand for.
inline int ageOn(const BirthDate &born, const QDate &date)
{
    return born.ageOn(date);
}

// The subject's age on date, as the analysis takes it: on the middle of the
// days born may stand for, with the ages possible where a birthday may or
// may not have passed by then.
void setAgeOn(analysis::Subject &subject, const BirthDate &born, const QDate &date);

// Why a height in cm is none a person has; empty when it is one.
QString heightProblem(double heightCm);

} // namespace registry
