/*
 * Turns a decoded GDT record into a Request. readRequest picks the examination from 8000 and takes
 * 8315, 8316 and 8402, then hands the patient's fields to readPatient, which checks the number,
 * names, date of birth and sex and reads height and weight. A fault in any of these checks ends
 * the reading with a problem and the partly filled request is dropped. An unreadable or impossible
 * height or weight only adds a notice and is left out. The request keeps the character set the
 * record was read in, for its answer.
 */
#include "gdt/gdtrequest.h"

#include "gdt/gdtbirthdate.h"
#include "register/person.h"

#include <QLocale>

namespace gdt {

namespace {

// The record types 8000 may hold, as recordTypeCode() writes them and readRequest compares them.
constexpr int newExaminationType = 6302;
constexpr int showExaminationType = 6311;
constexpr int patientDataType = 6301;

// Field ids read from the record; 8000 itself comes from gdtrecord.h.
enum FieldId {
    PatientNumber = 3000,
    FamilyName = 3101,
    GivenName = 3102,
    Born = 3103,
    SexField = 3110,
    Height = 3622,
    Weight = 3623,
    Receiver = 8315,
    Sender = 8316,
    DeviceTag = 8402,
};

Problem badContent(const QString &message)
{
    return {Problem::BadContent, message};
}

// Digits with at most one decimal comma or point: the form practice
// systems write a height or weight in, German or not. Nothing for any other
// text; 0 for an empty one, which some send for "not known".
std::optional<double> decimal(const QString &given)
{
    // Trimmed first, so " 72,5 " reads as 72.5 and a text of blanks counts as empty.
    QString text = given.trimmed();
    if (text.isEmpty())
        return 0.0;
    // After this both forms are alike for the C locale: "72,5" becomes "72.5".
    text.replace(u',', u'.');
    int points = 0;
    for (const QChar c : text) {
        if (c == u'.')
            ++points;
        else if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    if (points > 1 || text.startsWith(u'.') || text.endsWith(u'.'))
        return std::nullopt;
    // The C locale, so the user's own locale never changes what the point means.
    return QLocale::c().toDouble(text);
}

// 3622 or 3623: nothing where missing or 0, or where it is none a person
// has, which is then a notice: the value is the request's only optional
// part, and the patient is measured as well without it.
std::optional<double> measure(const Fields &fields, int id, const QString &what, double minimum,
                              double maximum, const QString &unit, Request &request)
{
    // A missing field is simply absent and raises no notice.
    const std::optional<QString> text = find(fields, id);
    if (!text)
        return std::nullopt;
    const std::optional<double> value = decimal(*text);
    // Records the notice and yields nothing, so both refusals below return what a missing field
    // does.
    const auto ignored = [&request](const QString &why) {
        request.notices.push_back({Notice::Ignored, why + QStringLiteral("; it is left out")});
        return std::nullopt;
    };
    if (!value)
        return ignored(
            QStringLiteral("%1 \"%2\" (%3) is no number").arg(what, *text, QString::number(id)));
    // Checked before the range, so "0" or an empty text, both 0 here, gives no notice even where
    // the minimum is above 0.
    if (*value == 0)
        return std::nullopt;
    // The bounds themselves are taken; only values outside them are left out.
    if (*value < minimum || *value > maximum)
        return ignored(QStringLiteral("%1 %2 %3 (%4) is none a person has: %5 to %6 %3")
                           .arg(what, text->trimmed(), unit, QString::number(id),
                                QString::number(minimum), QString::number(maximum)));
    return value;
}

// The name's first character that no name has, as a problem.
std::optional<Problem> controlIn(const QString &name, const QString &what)
{
    // Other_Control takes the C0 and C1 controls, a tab among them; U+FFFD is the mark of a
    // character that could not be read.
    const auto control = std::find_if(name.begin(), name.end(), [](QChar c) {
        return c.category() == QChar::Other_Control || c == QChar::ReplacementCharacter;
    });
    if (control == name.end())
        return std::nullopt;
    // The code point in four hex digits: a tab gives U+0009.
    return badContent(QStringLiteral("%1 holds the control character U+%2, which no name has")
                          .arg(what)
                          .arg(uint(control->unicode()), 4, 16, QLatin1Char('0')));
}

// Whether name reads as a name in the set the record was read in, and not
// as well or better in another (see Request::textCertain).
bool readWithoutDoubt(const QString &name, const Decoded &record)
{
    // The first doubtful character decides; a name of plain ASCII letters in a set other than
    // ASCII is always certain.
    for (const QChar c : name) {
        if (c.unicode() < 0x80) {
            // DIN 66003, the German 7-bit set, has umlauts and ß there.
            if (record.charset == Charset::Ascii && QStringView(u"[\\]{|}~").contains(c))
                return false;
            continue;
        }
        // Past ASCII with no 9206 and read in the default set: the set was only assumed. A record
        // found to be UTF-8 has another charset and passes.
        if (!record.named && record.charset == defaultCharset)
            return false;
        // A character past ASCII that is neither letter nor mark, such as a box-drawing sign,
        // hints at a name read in the wrong set.
        if (!c.isLetter() && !c.isMark())
            return false;
    }
    return true;
}

std::optional<Problem> readPatient(const Decoded &record, const QDate &today, Request &request)
{
    const Fields &fields = record.fields;
    // 3000 is the only patient field that must be there; the register's own rule decides what it
    // may hold.
    const std::optional<QString> number = find(fields, PatientNumber);
    if (!number)
        return badContent(QStringLiteral("there is no patient number (3000)"));
    const QString numberProblem = registry::recordNumberProblem(*number);
    if (!numberProblem.isEmpty())
        return badContent(
            QStringLiteral("the patient number (3000) cannot be taken: %1").arg(numberProblem));
    request.patientNumber = *number;
    request.familyName = find(fields, FamilyName).value_or(QString());
    request.givenName = find(fields, GivenName).value_or(QString());
    // Control characters refuse the request before textCertain is judged.
    if (auto problem = controlIn(request.familyName, QStringLiteral("the family name (3101)")))
        return problem;
    if (auto problem = controlIn(request.givenName, QStringLiteral("the given name (3102)")))
        return problem;
    // Both names joined, so one doubtful character in either makes the whole name uncertain.
    request.textCertain = readWithoutDoubt(request.familyName + request.givenName, record);

    request.bornText = find(fields, Born).value_or(QString());
    // 3103 is optional; an empty one is treated as missing and born stays nothing.
    if (!request.bornText.isEmpty()) {
        const QString &text = request.bornText;
        const std::optional<registry::BirthDate> born = birthDateFromField(text);
        if (!born)
            return badContent(
                QStringLiteral("the date of birth (3103) \"%1\" is no date DDMMYYYY").arg(text));
        // Judged against today, which readRequest's caller passes, the current date by default.
        const QString bornProblem = registry::bornProblem(*born, today);
        if (!bornProblem.isEmpty())
            return badContent(QStringLiteral("3103: %1").arg(bornProblem));
        request.born = born;
    }

    request.sexText = find(fields, SexField).value_or(QString());
    // Trimmed and upper-cased, so " m " is male and "w" female.
    const QString sex = request.sexText.trimmed().toUpper();
    if (sex == u"1" || sex == u"M")
        request.sex = analysis::Sex::Male;
    else if (sex == u"2" || sex == u"W" || sex == u"F")
        request.sex = analysis::Sex::Female;
    else if (!sex.isEmpty() && sex != u"D" && sex != u"X" && sex != u"U")
        return badContent(QStringLiteral("the sex (3110) \"%1\" is none of 1, M, 2, W, F, D, X "
                                         "or U")
                              .arg(request.sexText));

    using Limits = analysis::SubjectLimits;
    // Height and weight never stop the reading: measure() only adds notices.
    request.heightCm = measure(fields, Height, QStringLiteral("the height"), Limits::heightMinCm,
                               Limits::heightMaxCm, QStringLiteral("cm"), request);
    request.weightKg = measure(fields, Weight, QStringLiteral("the weight"), Limits::weightMinKg,
                               Limits::weightMaxKg, QStringLiteral("kg"), request);
    return std::nullopt;
}

} // namespace

// New leaves the switch for the return after it, which also serves any value outside the
// enumerators.
QString recordTypeCode(Examination examination)
{
    switch (examination) {
    case Examination::Show:
        return QString::number(showExaminationType);
    case Examination::PatientData:
        return QString::number(patientDataType);
    case Examination::New:
        break;
    }
    return QString::number(newExaminationType);
}

// Trimmed, so a part of blanks counts as missing: "Meier" and " " give "Meier", "Meier" and "Anna"
// give "Meier, Anna".
QString registerName(const Request &request)
{
    const QString family = request.familyName.trimmed();
    const QString given = request.givenName.trimmed();
    if (family.isEmpty() || given.isEmpty())
        return family + given;
    return family + QStringLiteral(", ") + given;
}

Result<Request> readRequest(const Decoded &record, const QString &ourId, const QDate &today)
{
    const Fields &fields = record.fields;
    Request request;
    request.charset = record.charset;
    request.namedCharset = record.named;
    // Compared through recordTypeCode(), so the codes exist in one place; a type matching none is
    // NotOurs.
    const QString type = find(fields, recordTypeField).value_or(QString());
    if (type == recordTypeCode(Examination::New))
        request.examination = Examination::New;
    else if (type == recordTypeCode(Examination::Show))
        request.examination = Examination::Show;
    else if (type == recordTypeCode(Examination::PatientData))
        request.examination = Examination::PatientData;
    else
        return Problem{Problem::NotOurs,
                       QStringLiteral("the record type %1 is not one we handle: we take 6302 (new "
                                      "examination), 6311 (show examinations) and 6301 (patient "
                                      "data)")
                           .arg(type)};

    // Trimmed and compared in any case, so "velu" is ours where ourId is "VELU"; an empty 8315
    // raises no notice.
    request.receiverId = find(fields, Receiver).value_or(QString()).trimmed();
    // Practice systems fill 8315 from a setting of their own that users
    // seldom match to ours; the file's name is what addressed it to us.
    if (!request.receiverId.isEmpty() &&
        request.receiverId.compare(ourId, Qt::CaseInsensitive) != 0)
        request.notices.push_back(
            {Notice::OtherReceiver,
             QStringLiteral("the request names the device %1 (8315), not %2; its file's name is "
                            "for %2, so %1 is taken as ours")
                 .arg(request.receiverId, ourId)});
    request.senderId = find(fields, Sender).value_or(QString()).trimmed();
    // Unlike 8315 and 8316, 8402 is kept untrimmed, as it is echoed.
    request.deviceTag = find(fields, DeviceTag);

    // The patient is read last, so a record of another type is NotOurs before any patient field is
    // judged.
    if (const std::optional<Problem> problem = readPatient(record, today, request))
        return *problem;
    return request;
}

} // namespace gdt
