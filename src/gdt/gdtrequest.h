#pragma once

#include "analysis/subject.h"
#include "gdt/gdtrecord.h"
#include "register/birthdate.h"

#include <QDate>
#include <QString>

#include <optional>
#include <vector>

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

// What a request says that was taken otherwise than it says: the faces
// tell the user once.
struct Notice
{
    enum Kind {
        // 8315 names another device than our id; the file's name, which is
        // for us, decides.
        OtherReceiver,
        // An optional value (3622, 3623) that no person has or that is no
        // number: left out, the rest taken.
        Ignored,
        // 8100 disagrees with the lines, which are all whole, and the file
        // has stopped growing: the sender counted wrong.
        WrongLength,
    };
    Kind kind;
    // English, naming no file.
    QString message;
};

// A request as the practice system wrote it: the patient's fields as given,
// for the answer to echo, and what they mean, for the register.
struct Request
{
    Examination examination = Examination::New;
    // The set the request was read in, which its answer is written in, and
    // the one its 9206 names (nothing where it has none).
    Charset charset = defaultCharset;
    std::optional<Charset> namedCharset;
    // 8315 and 8316 as given; empty where missing. The folder puts the id
    // of the request's file name into senderId where the request has none.
    QString receiverId;
    QString senderId;

    // 3000: the register's record number.
    QString patientNumber;
    // 3101 and 3102; empty where missing.
    QString familyName;
    QString givenName;
    // Whether the name was read without doubt about its character set. In
    // doubt: a 7-bit record whose name holds what DIN 66003, the German
    // 7-bit set, has umlauts and ß for ([ \ ] { | } ~); a record without
    // 9206 whose name has bytes past ASCII (code page 437 is then a guess);
    // a name with a character past ASCII that is no letter, most likely a
    // letter of another set. A name in doubt never replaces the register's.
    bool textCertain = true;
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
    std::vector<Notice> notices;
};

// The patient's name as the register writes it: "Family, Given", either
// alone where the other is missing, empty where both are.
QString registerName(const Request &request);

// The request in a decoded record, for the device ourId: a 6302, 6311 or
// 6301 (anything else is NotOurs), with a 3000 the register takes as a
// record number, a 3103 that is a date DDMMYYYY not after today (its day, or
// day and month, 00 where unknown), a 3110 of 1 or M (male), 2, W or F
// (female), or D, X, U (not given), and a name without control characters
// (BadContent otherwise). Its file's name addressed it to us: an 8315 that
// names another id (compared in any case) is a notice, as is a 3622 or 3623
// that is no number with a decimal comma or point that a person can have,
// which is then left out.
Result<Request> readRequest(const Decoded &record, const QString &ourId,
                            const QDate &today = QDate::currentDate());

} // namespace gdt
