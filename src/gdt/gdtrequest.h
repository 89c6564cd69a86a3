#pragma once

#include "analysis/subject.h"
#include "gdt/gdtrecord.h"
#include "register/birthdate.h"

#include <QDate>
#include <QString>

#include <optional>

namespace gdt {

// What a practice system asks of us.
enum class Examination {
    // 6302: measure this patient.
    New,
    // 6311: show the patient's examinations.
    Show,
    // 6301: take the patient's data; nothing to measure.
    PatientData,
};

// "6302", "6311" or "6301", as 8000 writes it.
QString recordTypeCode(Examination examination);

// A request as the practice system wrote it: the patient's fields as given,
// for the answer to echo, and what they mean, for the register.
struct Request
{
    Examination examination = Examination::New;
    Charset charset = defaultCharset;
    // 8315 and 8316 as given; empty where missing. The folder puts the id
    // of the request's file name into senderId where the request has none.
    QString receiverId;
    QString senderId;

    // 3000: the register's record number.
    QString patientNumber;
    // 3101 and 3102; empty where missing.
    QString familyName;
    QString givenName;
    // 3103 and 3110 exactly as given, for the answer; empty where missing.
    QString bornText;
    QString sexText;
    // Often known only to the year or month (0000YYYY, 00MMYYYY).
    std::optional<registry::BirthDate> born;
    // Nothing where 3110 is missing or says neither (GDT 3.0's D, X and U).
    std::optional<analysis::Sex> sex;
    // 3622 and 3623; nothing where missing, empty or 0.
    std::optional<double> heightCm;
    std::optional<double> weightKg;
    // 8402, echoed in the answer; nothing where missing.
    std::optional<QString> deviceTag;
};

// The patient's name as the register writes it: "Family, Given", either
// alone where the other is missing, empty where both are.
QString registerName(const Request &request);

// The request in a decoded record, for the device ourId: a 6302, 6311 or
// 6301 (anything else is NotOurs), addressed to ourId if 8315 is given (compared
// in any case, NotOurs otherwise), with a 3000 the register takes as a
// record number, a 3103 that is a real date DDMMYYYY not after today, a
// 3110 of 1 or M (male), 2, W or F (female), or D, X, U (not given), and a
// 3622 and 3623 with a decimal comma or point that a person can have
// (BadContent otherwise).
Result<Request> readRequest(const Decoded &record, const QString &ourId,
                            const QDate &today = QDate::currentDate());

} // namespace gdt
