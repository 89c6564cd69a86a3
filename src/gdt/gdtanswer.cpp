/*
 * Builds the GDT 6310 answer to a practice system's request from one measurement record, and names
 * the report PDF that the answer points to. tests turns the record into identified, named and
 * formatted values. compose lays out every field in order, picks the answer's character set, and
 * leaves the report fields out where the report's path does not fit that set. answer then encodes
 * the composed fields as bytes, and passes on unchanged any problem from compose or from encode.
 */
#include "gdt/gdtanswer.h"

#include "common/numbertext.h"
#include "gdt/gdtfindings.h"

#include <QCryptographicHash>

#include <algorithm>
#include <array>

namespace gdt {

namespace {

// GDT field numbers, used as the ids of the answer's fields. The fields go out in the order
// compose adds them, not the order listed here.
enum FieldId {
    Receiver = 8315,
    Sender = 8316,
    Version = 9218,
    PatientNumber = 3000,
    FamilyName = 3101,
    GivenName = 3102,
    Born = 3103,
    SexField = 3110,
    Height = 3622,
    Weight = 3623,
    Date = 6200,
    Time = 6201,
    DeviceTag = 8402,
    TestIdent = 8410,
    TestName = 8411,
    TestValue = 8420,
    TestUnit = 8421,
    ResultLine = 6228,
    Finding = 6220,
    ArchiveId = 6302,
    FileFormat = 6303,
    FileDescription = 6304,
    FilePath = 6305,
};

struct Measured
{
    Measurement::Value value;
    const char *ident;
    const char *name;
    const char *unit;
};

// The order here is the order of the measured tests. Names are UTF-8 literals, read with fromUtf8
// for R-Fuß, while idents and units are plain ASCII.
constexpr std::array<Measured, Measurement::valueCount> measured{{
    {Measurement::Resistance, "R", "Resistanz", "Ohm"},
    {Measurement::Reactance, "XC", "Reaktanz", "Ohm"},
    {Measurement::PhaseAngle, "PHA", "Phasenwinkel", "Grad"},
    {Measurement::RHand, "RHAND", "R-Hand", "Ohm"},
    {Measurement::RFoot, "RFOOT", "R-Fuß", "Ohm"},
}};

QString decimalText(double value, DecimalSeparator decimal)
{
    return numbertext::formatGeneral(
        value, decimal == DecimalSeparator::Point ? QStringLiteral(".") : QStringLiteral(","));
}

void addTest(std::vector<Test> &tests, std::optional<double> value, const char *ident,
             const QString &name, int decimals, const char *unit, DecimalSeparator decimal)
{
    // A missing value gives no test, so a partial analysis leaves gaps rather than empty 8420
    // fields.
    if (!value)
        return;
    // The empty unit literal for BIVA and PHAZ gives an empty unit, which compose then leaves out
    // as 8421.
    tests.push_back({QLatin1String(ident), name,
                     decimalText(numbertext::roundHalfEven(*value, decimals), decimal),
                     QLatin1String(unit)});
}

// The fields of an answer and how they go out.
struct Composed
{
    Fields fields;
    // The set the fields are encoded in. It is chosen once in compose and also fits the 6228 and
    // 6220 text.
    Charset charset;
    // Empty unless the report fields were left out; answer copies it into Answer unchanged.
    QString reportLeftOut;
};

// A test as a line of text: the physician reads it on the patient's card.
QString resultLine(const Test &test)
{
    const QString line = test.name + u' ' + test.value;
    // For example, Phasenwinkel, 6,5 and Grad give "Phasenwinkel 6,5 Grad", while a BIVA distance
    // with no unit ends at its value.
    return test.unit.isEmpty() ? line : line + u' ' + test.unit;
}

// The report's file name without its extension, whichever separator the
// path has: a Windows path read on Linux as well.
QString archiveId(const QString &path)
{
    // With no separator, both indexes are -1 and mid(0) keeps the whole path.
    // C:\Berichte\velumet-7.pdf gives velumet-7 on any system.
    const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    const QString name = path.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    // Only a dot after the first character marks an extension: a name ".pdf" stays ".pdf".
    return dot > 0 ? name.left(dot) : name;
}

} // namespace

std::vector<Test> tests(const ::Record &record, DecimalSeparator decimal)
{
    std::vector<Test> result;
    for (const Measured &m : measured) {
        // Measured values go out as the record holds them, without rounding; only the analysis
        // values below are rounded.
        const std::optional<double> &number = record.measurement.numbers[m.value];
        if (number)
            result.push_back({QLatin1String(m.ident), QString::fromUtf8(m.name),
                              decimalText(*number, decimal), QLatin1String(m.unit)});
    }
    if (!record.analysis)
        return result;
    // Rounded as the records round them (record/record.cpp), so the
    // practice system, the register and the output say the same.
    const analysis::Analysis &a = *record.analysis;
    addTest(result, a.bmi, "BMI", QStringLiteral("Body-Mass-Index"), 1, "kg/m2", decimal);
    addTest(result, a.rh, "RH", QStringLiteral("Resistanz/Körpergröße"), 1, "Ohm/m", decimal);
    addTest(result, a.xch, "XCH", QStringLiteral("Reaktanz/Körpergröße"), 1, "Ohm/m", decimal);
    addTest(result, a.bivaDistance, "BIVA", QStringLiteral("BIVA-Abstand vom Referenzmittel"), 2,
            "", decimal);
    addTest(result, a.phaseAngleZ, "PHAZ", QStringLiteral("Phasenwinkel z-Wert"), 2, "", decimal);
    addTest(result, a.ffm, "FFM", QStringLiteral("Fettfreie Masse"), 1, "kg", decimal);
    addTest(result, a.fm, "FM", QStringLiteral("Fettmasse"), 1, "kg", decimal);
    addTest(result, a.fatPercent, "FAT", QStringLiteral("Körperfettanteil"), 1, "%", decimal);
    addTest(result, a.tbw, "TBW", QStringLiteral("Gesamtkörperwasser"), 1, "l", decimal);
    return result;
}

namespace {

Result<Composed> compose(const Request &request, const ::Record &record, const QString &reportPath,
                         const Settings &settings)
{
    // Checked first: a record with an error gives no fields at all.
    if (!record.error.isEmpty())
        return Problem{
            Problem::Unwritable,
            QStringLiteral("a failed measurement gives no answer: %1").arg(record.error)};
    Composed composed{{}, answerCharset(settings, request.charset), QString()};
    Fields &fields = composed.fields;
    // add writes every field; addGiven skips empty text, for what the request or the record may
    // lack.
    const auto add = [&fields](int id, const QString &text) { fields.push_back({id, text}); };
    const auto addGiven = [&add](int id, const QString &text) {
        if (!text.isEmpty())
            add(id, text);
    };
    // The request's sender becomes our receiver, and the field is left out when the request gave
    // none.
    addGiven(Receiver, request.senderId);
    // The practice system may address one device by several ids: the
    // answer comes from the one it asked.
    add(Sender, request.receiverId.isEmpty() ? settings.ourId : request.receiverId);
    // GDT has no code for UTF-8: the answer says what the request said,
    // which the practice system then reads as it wrote.
    if (composed.charset == Charset::Utf8)
        addGiven(charsetField,
                 request.namedCharset ? charsetCode(*request.namedCharset) : QString());
    else
        add(charsetField, charsetCode(composed.charset));
    // The version of GDT the answer follows.
    add(Version, QStringLiteral("02.10"));
    // 3000 always goes out, even when empty; the other patient fields go out only when the request
    // had them.
    add(PatientNumber, request.patientNumber);
    addGiven(FamilyName, request.familyName);
    addGiven(GivenName, request.givenName);
    addGiven(Born, request.bornText);
    addGiven(SexField, request.sexText);
    // Height and weight come only from an analysis. They are the ones it used, written with the
    // settings' separator and no rounding here.
    if (record.analysis) {
        const analysis::Subject &subject = record.analysis->subject;
        if (subject.heightCm)
            add(Height, decimalText(*subject.heightCm, settings.decimal));
        if (subject.weightKg)
            add(Weight, decimalText(*subject.weightKg, settings.decimal));
    }
    // Both fields come from one local time, so the date always belongs to the time written beside
    // it.
    const QDateTime local = record.time.toLocalTime();
    add(Date, local.toString(QStringLiteral("ddMMyyyy")));
    add(Time, local.toString(QStringLiteral("HHmmss")));
    // A request whose 8402 is present but empty keeps that empty value. addGiven then writes no
    // 8402, and the default is not used.
    addGiven(DeviceTag, request.deviceTag.value_or(settings.defaultDeviceTag));
    // Four fields per test, in the order tests gives them; 8421 is written only with a unit.
    for (const Test &test : tests(record, settings.decimal)) {
        add(TestIdent, test.ident);
        add(TestName, test.name);
        add(TestValue, test.value);
        addGiven(TestUnit, test.unit);
    }
    // These calls use tests' default separator, the comma, whatever 8420 uses. The lines are
    // fitted to the set, as the 6220 findings are.
    for (const Test &test : tests(record))
        add(ResultLine, fitted(resultLine(test), composed.charset));
    if (record.analysis) {
        // Fitted before splitting: a spelling (ä as ae in 7-bit ASCII) may
        // make a line longer.
        for (const QString &paragraph : findings(*record.analysis)) {
            for (const QString &line :
                 splitLines(fitted(paragraph, composed.charset), findingsLineMax))
                add(Finding, line);
        }
    }
    // The values matter more than the link to the report: a path the set
    // cannot spell would lead the practice system to another file.
    if (!holds(reportPath, composed.charset)) {
        composed.reportLeftOut =
            QStringLiteral("the report's path \"%1\" cannot be written in %2, the answer's "
                           "character set, so the answer does not name it")
                .arg(reportPath, charsetName(composed.charset));
        // The answer keeps all its values but lacks 6302-6305, and the reason is in reportLeftOut
        // for the caller.
        return composed;
    }
    // The four report fields go out together or not at all.
    add(ArchiveId, archiveId(reportPath));
    add(FileFormat, QStringLiteral("PDF"));
    add(FileDescription, QStringLiteral("Bioimpedanzmessung, Bericht"));
    add(FilePath, reportPath);
    return composed;
}

} // namespace

Result<Answer> answer(const Request &request, const ::Record &record, const QString &reportPath,
                      const Settings &settings)
{
    const Result<Composed> composed = compose(request, record, reportPath, settings);
    // Composition and encoding both fail through Problem, and each problem is handed back
    // unchanged.
    if (const Problem *problem = std::get_if<Problem>(&composed))
        return *problem;
    const Composed &parts = std::get<Composed>(composed);
    // The record type goes in as the text 6310, apart from the fields.
    const Result<QByteArray> bytes =
        encode(QString::number(answerType), parts.fields, parts.charset);
    if (const Problem *problem = std::get_if<Problem>(&bytes))
        return *problem;
    return Answer{std::get<QByteArray>(bytes), parts.reportLeftOut};
}

QString reportFileName(const QString &patientNumber, const QDateTime &time)
{
    constexpr int numberMax = 40;
    QString safe;
    for (const QChar c : patientNumber) {
        const char16_t u = c.unicode();
        // Only ASCII letters, digits, '-' and '_' stay; any other UTF-16 unit becomes '_', so
        // Müller gives M_ller.
        const bool plain = (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') ||
                           (u >= u'A' && u <= u'Z') || u == u'-' || u == u'_';
        safe += plain ? c : QChar(u'_');
    }
    // A changed number, or one over 40 characters, is cut to 40 and gets '-' plus the first 8 hex
    // digits of the SHA-256 of its UTF-8. So "../x" and "___x" both become ___x, but only the
    // changed one carries the hash.
    if (safe != patientNumber || safe.size() > numberMax) {
        const QByteArray hash =
            QCryptographicHash::hash(patientNumber.toUtf8(), QCryptographicHash::Sha256).toHex();
        safe = safe.left(numberMax) + u'-' + QString::fromLatin1(hash.left(8));
    }
    // An empty number passes unchanged and gives "velumet--<time>.pdf"; the time is local, to the
    // second.
    return QStringLiteral("velumet-%1-%2.pdf")
        .arg(safe, time.toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
}

} // namespace gdt
