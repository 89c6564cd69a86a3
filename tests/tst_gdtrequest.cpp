/*
 * Tests readRequest, which turns a decoded record into a Request. The Request holds the
 * examination asked for, the receiver and sender ids, and the patient's number, names, birth date,
 * sex, height and weight, most kept both as written and as parsed. The local read helper runs
 * decode first and then readRequest with a fixed receiver id and a fixed day, so checks on future
 * birth dates do not move with the clock. Rows change one patient line at a time through
 * patientWith. The outcome is a Problem that refuses the request, a Request whose Notices say what
 * was left out, or textCertain set false where the character set may be wrong.
 */
#include "gdt/gdtrequest.h"
#include "support/gdtbytes.h"

#include <QTest>

using namespace gdt;

Q_DECLARE_METATYPE(gdt::Charset)
Q_DECLARE_METATYPE(gdt::Examination)
Q_DECLARE_METATYPE(gdt::Problem::Kind)
Q_DECLARE_METATYPE(gdt::Notice::Kind)
Q_DECLARE_METATYPE(std::optional<gdt::Charset>)
Q_DECLARE_METATYPE(std::optional<analysis::Sex>)
Q_DECLARE_METATYPE(std::optional<double>)

namespace {

// A fixed day, used as the reference for "in the future" in the birth date rows.
const QDate today(2026, 12, 10);

// A decode problem is passed on unchanged, so a malformed record never reaches readRequest; "VELU"
// is the id this program answers to.
Result<Request> read(const QByteArray &bytes, const QString &ourId = QStringLiteral("VELU"))
{
    const Result<Decoded> decoded = decode(bytes);
    if (const Problem *problem = std::get_if<Problem>(&decoded))
        return *problem;
    return readRequest(std::get<Decoded>(decoded), ourId, today);
}

// The patient's lines with one replaced, or left out where content is
// empty.
GdtLines patientWith(int id, const QByteArray &content)
{
    // The line with `id` is removed, and its replacement is appended at the end, so the order of
    // lines changes.
    GdtLines lines;
    for (const auto &line : gdtPatient())
        if (line.first != id)
            lines.push_back(line);
    // A null array leaves the field out entirely, while an empty but non-null one ("") writes an
    // empty line; the weight rows test both.
    if (!content.isNull())
        lines.push_back({id, content});
    return lines;
}

} // namespace

// What a practice system's request says: the patient as given and as the
// register takes it, and every request that is none.
class TestGdtRequest : public QObject
{
    Q_OBJECT

private slots:
    void readsThePatient_data();
    void readsThePatient();
    void sexes_data();
    void sexes();
    void heightsAndWeights_data();
    void heightsAndWeights();
    void refusesWhatItCannotTake_data();
    void refusesWhatItCannotTake();
    void birthDatesKnownInPart_data();
    void birthDatesKnownInPart();
    void takesWithANotice_data();
    void takesWithANotice();
    void nameReadInDoubt_data();
    void nameReadInDoubt();
    void registerName_data();
    void registerName();
};

void TestGdtRequest::readsThePatient_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Examination>("examination");
    QTest::addColumn<Charset>("charset");
    QTest::addColumn<std::optional<Charset>>("named");
    QTest::newRow("new examination in code page 437")
        << gdtRecord("6302", gdtPatient("2")) << Examination::New << Charset::Cp437
        << std::optional(Charset::Cp437);
    QTest::newRow("new examination in ISO 8859-1")
        << gdtRecord("6302", gdtPatient("3")) << Examination::New << Charset::Latin1
        << std::optional(Charset::Latin1);
    QTest::newRow("no 9206, code page 437") << gdtRecord("6302", gdtPatient("")) << Examination::New
                                            << Charset::Cp437 << std::optional<Charset>();
    // gdtPatient() without a code is expected to name ISO 8859-1.
    QTest::newRow("show examinations") << gdtRecord("6311", gdtPatient()) << Examination::Show
                                       << Charset::Latin1 << std::optional(Charset::Latin1);
    QTest::newRow("patient data sent") << gdtRecord("6301", gdtPatient())
                                       << Examination::PatientData << Charset::Latin1
                                       << std::optional(Charset::Latin1);
    // Two spaces are appended to every field, and all values must still read exactly as in the
    // other rows.
    QTest::newRow("every field padded with spaces") << gdtRecord("6302", [] {
        GdtLines padded;
        for (const auto &[id, content] : gdtPatient())
            padded.push_back({id, content + "  "});
        return padded;
    }()) << Examination::New << Charset::Latin1 << std::optional(Charset::Latin1);
}

void TestGdtRequest::readsThePatient()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Examination, examination);
    QFETCH(Charset, charset);
    QFETCH(std::optional<Charset>, named);
    const Result<Request> result = read(bytes);
    QVERIFY(std::holds_alternative<Request>(result));
    const Request &request = std::get<Request>(result);
    QCOMPARE(request.examination, examination);
    QCOMPARE(request.charset, charset);
    QCOMPARE(request.namedCharset, named);
    // The receiver id must come back as "VELU", the ourId passed to read.
    QCOMPARE(request.receiverId, QStringLiteral("VELU"));
    QCOMPARE(request.senderId, QStringLiteral("EDV1"));
    QCOMPARE(request.patientNumber, QStringLiteral("1001"));
    QCOMPARE(request.familyName, QStringLiteral("Müller"));
    QCOMPARE(request.givenName, QStringLiteral("Jürgen"));
    QCOMPARE(request.bornText, QStringLiteral("20051961"));
    QCOMPARE(request.born, std::optional(QDate(1961, 5, 20)));
    QCOMPARE(request.sexText, QStringLiteral("1"));
    QCOMPARE(request.sex, std::optional(analysis::Sex::Male));
    QCOMPARE(request.heightCm, std::optional(180.0));
    QCOMPARE(request.weightKg, std::optional(82.5));
    QCOMPARE(request.deviceTag, std::optional(QStringLiteral("BIA01")));
    // A clean request carries no notices.
    QVERIFY(request.notices.empty());
}

void TestGdtRequest::sexes_data()
{
    QTest::addColumn<QByteArray>("given");
    QTest::addColumn<std::optional<analysis::Sex>>("sex");
    const auto male = std::optional(analysis::Sex::Male);
    const auto female = std::optional(analysis::Sex::Female);
    const auto none = std::optional<analysis::Sex>();
    // "1"/"2" and "M"/"W" both map, and so do "F" and lower case; "D", "X" and "U" are accepted
    // with no Sex.
    QTest::newRow("GDT 2.1 male") << QByteArray("1") << male;
    QTest::newRow("GDT 2.1 female") << QByteArray("2") << female;
    QTest::newRow("GDT 3.0 male") << QByteArray("M") << male;
    QTest::newRow("GDT 3.0 female") << QByteArray("W") << female;
    QTest::newRow("female in English") << QByteArray("F") << female;
    QTest::newRow("lower case") << QByteArray("w") << female;
    QTest::newRow("diverse") << QByteArray("D") << none;
    QTest::newRow("undetermined") << QByteArray("X") << none;
    QTest::newRow("unknown") << QByteArray("U") << none;
    // A null array drops the 3110 line, so sexText comes back empty.
    QTest::newRow("not given") << QByteArray() << none;
}

void TestGdtRequest::sexes()
{
    QFETCH(QByteArray, given);
    QFETCH(std::optional<analysis::Sex>, sex);
    const Result<Request> result = read(gdtRecord("6302", patientWith(3110, given)));
    QVERIFY(std::holds_alternative<Request>(result));
    QCOMPARE(std::get<Request>(result).sex, sex);
    // Echoed as given, whatever it means.
    QCOMPARE(std::get<Request>(result).sexText, QString::fromLatin1(given));
}

void TestGdtRequest::heightsAndWeights_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QByteArray>("given");
    QTest::addColumn<std::optional<double>>("value");
    QTest::newRow("weight with a decimal comma")
        << 3623 << QByteArray("82,5") << std::optional(82.5);
    QTest::newRow("weight with a decimal point")
        << 3623 << QByteArray("82.5") << std::optional(82.5);
    QTest::newRow("weight with blanks") << 3623 << QByteArray(" 70 ") << std::optional(70.0);
    // A weight of 0 means "not known", not an invalid weight, so no notice is needed.
    QTest::newRow("weight 0: not known") << 3623 << QByteArray("0") << std::optional<double>();
    QTest::newRow("weight empty") << 3623 << QByteArray("") << std::optional<double>();
    // "weight empty" writes an empty 3623 line, "not given" writes none; both give no value.
    QTest::newRow("weight not given") << 3623 << QByteArray() << std::optional<double>();
    QTest::newRow("height with a decimal comma")
        << 3622 << QByteArray("172,5") << std::optional(172.5);
    // 250 is the upper height limit and is still taken.
    QTest::newRow("height at the limit") << 3622 << QByteArray("250") << std::optional(250.0);
}

void TestGdtRequest::heightsAndWeights()
{
    QFETCH(int, id);
    QFETCH(QByteArray, given);
    QFETCH(std::optional<double>, value);
    const Result<Request> result = read(gdtRecord("6302", patientWith(id, given)));
    QVERIFY(std::holds_alternative<Request>(result));
    const Request &request = std::get<Request>(result);
    // Only the measure named by `id` was altered; the other keeps its default.
    QCOMPARE(id == 3622 ? request.heightCm : request.weightKg, value);
}

void TestGdtRequest::refusesWhatItCannotTake_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Problem::Kind>("kind");
    QTest::addColumn<QString>("message");
    // A type we do not handle is NotOurs, apart from BadContent for requests of the right type
    // that cannot be taken.
    QTest::newRow("an answer sent back (6310)")
        << gdtRecord("6310", gdtPatient()) << Problem::NotOurs
        << QStringLiteral("the record type 6310 is not one we handle: we take 6302 (new "
                          "examination), 6311 (show examinations) and 6301 (patient data)");
    QTest::newRow("no patient number")
        << gdtRecord("6302", patientWith(3000, QByteArray())) << Problem::BadContent
        << QStringLiteral("there is no patient number (3000)");
    // 21 digits against the register's 1 to 20 characters.
    QTest::newRow("a patient number too long for the register")
        << gdtRecord("6302", patientWith(3000, QByteArray(21, '9'))) << Problem::BadContent
        << QStringLiteral("the patient number (3000) cannot be taken: a record number has 1 to 20 "
                          "characters, not 21");
    QTest::newRow("30 February")
        << gdtRecord("6302", patientWith(3103, "30021961")) << Problem::BadContent
        << QStringLiteral("the date of birth (3103) \"30021961\" is no date DDMMYYYY");
    QTest::newRow("a date in ISO order")
        << gdtRecord("6302", patientWith(3103, "1961-05-20")) << Problem::BadContent
        << QStringLiteral("the date of birth (3103) \"1961-05-20\" is no date DDMMYYYY");
    QTest::newRow("a date of zeros")
        << gdtRecord("6302", patientWith(3103, "00000000")) << Problem::BadContent
        << QStringLiteral("the date of birth (3103) \"00000000\" is no date DDMMYYYY");
    // The day after `today`, so refused as future; on `today` itself it would be taken.
    QTest::newRow("born tomorrow")
        << gdtRecord("6302", patientWith(3103, "11122026")) << Problem::BadContent
        << QStringLiteral("3103: the date of birth 2026-12-11 is in the future");
    // "3" is none of the accepted codes, so the request is refused rather than taken without a
    // sex.
    QTest::newRow("a sex we cannot read")
        << gdtRecord("6302", patientWith(3110, "3")) << Problem::BadContent
        << QStringLiteral("the sex (3110) \"3\" is none of 1, M, 2, W, F, D, X or U");
    QTest::newRow("a control character in the family name")
        << gdtRecord("6302", patientWith(3101, "M\x01ller")) << Problem::BadContent
        << QStringLiteral("the family name (3101) holds the control character U+0001, which no "
                          "name has");
    QTest::newRow("a tab in the given name")
        << gdtRecord("6302", patientWith(3102, "J\xfcr\tgen")) << Problem::BadContent
        << QStringLiteral("the given name (3102) holds the control character U+0009, which no "
                          "name has");
    // Both names are given as UTF-8 bytes, and the family name's bytes decode to the C1 control
    // U+0081.
    QTest::newRow("a C1 control character from UTF-8")
        << gdtRecord("6302",
                     gdtWith(gdtWith(gdtPatient(), 3101, "M\xc2\x81ller"), 3102, "J\xc3\xbcrgen"))
        << Problem::BadContent
        << QStringLiteral("the family name (3101) holds the control character U+0081, which no "
                          "name has");
}

void TestGdtRequest::refusesWhatItCannotTake()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Problem::Kind, kind);
    QFETCH(QString, message);
    const Result<Request> result = read(bytes);
    // Checked first so std::get does not throw on a request that was taken.
    QVERIFY(std::holds_alternative<Problem>(result));
    QCOMPARE(std::get<Problem>(result).message, message);
    QCOMPARE(std::get<Problem>(result).kind, kind);
}

void TestGdtRequest::takesWithANotice_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Notice::Kind>("kind");
    QTest::addColumn<QString>("message");
    // The 8315 device id differs from ours, yet the request is taken as addressed to us, with one
    // notice.
    QTest::newRow("for another device")
        << gdtRecord("6302", patientWith(8315, "EKG1")) << Notice::OtherReceiver
        << QStringLiteral("the request names the device EKG1 (8315), not VELU; its file's name is "
                          "for VELU, so EKG1 is taken as ours");
    QTest::newRow("a height that is no number")
        << gdtRecord("6302", patientWith(3622, "1,80 m")) << Notice::Ignored
        << QStringLiteral("the height \"1,80 m\" (3622) is no number; it is left out");
    // "1,80" parses as a number but lies outside the 30 to 250 cm range, so it is left out with a
    // notice instead of being refused.
    QTest::newRow("a height in metres")
        << gdtRecord("6302", patientWith(3622, "1,80")) << Notice::Ignored
        << QStringLiteral("the height 1,80 cm (3622) is none a person has: 30 to 250 cm; it is "
                          "left out");
    QTest::newRow("a weight with two commas")
        << gdtRecord("6302", patientWith(3623, "82,5,1")) << Notice::Ignored
        << QStringLiteral("the weight \"82,5,1\" (3623) is no number; it is left out");
    QTest::newRow("a weight beyond the limits")
        << gdtRecord("6302", patientWith(3623, "401")) << Notice::Ignored
        << QStringLiteral("the weight 401 kg (3623) is none a person has: 1 to 400 kg; it is "
                          "left out");
}

// Taken all the same: the patient and the rest of the request as given,
// what was wrong said once and left out.
void TestGdtRequest::takesWithANotice()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Notice::Kind, kind);
    QFETCH(QString, message);
    const Result<Request> result = read(bytes);
    QVERIFY(std::holds_alternative<Request>(result));
    const Request &request = std::get<Request>(result);
    // Exactly one notice: the wrong value is reported once, not once per use.
    QCOMPARE(request.notices.size(), std::size_t(1));
    QCOMPARE(request.notices[0].kind, kind);
    QCOMPARE(request.notices[0].message, message);
    QCOMPARE(request.patientNumber, QStringLiteral("1001"));
    QCOMPARE(request.born, std::optional(QDate(1961, 5, 20)));
    // Only the measure whose field id appears in the notice is cleared; the other keeps the
    // patient's default.
    QCOMPARE(request.heightCm, kind == Notice::Ignored && message.contains(u"3622")
                                   ? std::optional<double>()
                                   : std::optional(180.0));
    QCOMPARE(request.weightKg, kind == Notice::Ignored && message.contains(u"3623")
                                   ? std::optional<double>()
                                   : std::optional(82.5));
}

void TestGdtRequest::nameReadInDoubt_data()
{
    QTest::addColumn<QByteArray>("charset");
    QTest::addColumn<QByteArray>("family");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("certain");
    QTest::newRow("7-bit ASCII") << QByteArray("1") << QByteArray("Mueller")
                                 << QStringLiteral("Mueller") << true;
    // The name is kept as read, but textCertain falls because these ASCII symbols stand for
    // letters in the German 7-bit set.
    QTest::newRow("7-bit, the German 7-bit set's ü")
        << QByteArray("1") << QByteArray("M}ller") << QStringLiteral("M}ller") << false;
    QTest::newRow("7-bit, the German 7-bit set's Ö")
        << QByteArray("1") << QByteArray("\\zdemir") << QStringLiteral("\\zdemir") << false;
    QTest::newRow("no 9206, ASCII")
        << QByteArray() << QByteArray("Muster") << QStringLiteral("Muster") << true;
    // With no 9206 the set is guessed from the bytes, so the guess leaves the text uncertain.
    QTest::newRow("no 9206, code page 437 guessed")
        << QByteArray() << QByteArray("M\x81ller") << QStringLiteral("Müller") << false;
    QTest::newRow("no 9206, UTF-8")
        << QByteArray() << QStringLiteral("Müller").toUtf8() << QStringLiteral("Müller") << true;
    QTest::newRow("code page 437 named")
        << QByteArray("2") << QByteArray("M\x81ller") << QStringLiteral("Müller") << true;
    // The code named fits the bytes, yet a box-drawing character inside a name makes the reading
    // doubtful.
    QTest::newRow("code page 437 named, a box-drawing character")
        << QByteArray("2") << QByteArray("M\xb3ller") << QStringLiteral("M│ller") << false;
    QTest::newRow("Windows-1252 letters") << QByteArray("3")
                                          << QByteArray("\x8ei\x9e"
                                                        "ek")
                                          << QStringLiteral("Žižek") << true;
    // A quote mark where a letter belongs suggests the wrong set.
    QTest::newRow("Windows-1252, a quote where a letter was meant")
        << QByteArray("3") << QByteArray("J\x94rg") << QStringLiteral("J”rg") << false;
    QTest::newRow("UTF-8 under ISO 8859-1's code")
        << QByteArray("3") << QStringLiteral("Šťastná").toUtf8() << QStringLiteral("Šťastná")
        << true;
}

void TestGdtRequest::nameReadInDoubt()
{
    QFETCH(QByteArray, charset);
    QFETCH(QByteArray, family);
    QFETCH(QString, name);
    QFETCH(bool, certain);
    GdtLines lines{{3000, "1001"}, {3101, family}, {3102, "Erika"}};
    // 9206 goes first, before 3000, as in the other records.
    if (!charset.isEmpty())
        lines.insert(lines.begin(), {9206, charset});
    const Result<Request> result = read(gdtRecord("6302", lines));
    QVERIFY(std::holds_alternative<Request>(result));
    QCOMPARE(std::get<Request>(result).familyName, name);
    QCOMPARE(std::get<Request>(result).textCertain, certain);
}

void TestGdtRequest::registerName_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("name");
    // Family name, then a comma and the given name.
    QTest::newRow("both") << QStringLiteral("Müller") << QStringLiteral("Jürgen")
                          << QStringLiteral("Müller, Jürgen");
    // The trailing space is trimmed, and with no given name there is no comma.
    QTest::newRow("family name alone")
        << QStringLiteral("Müller ") << QString() << QStringLiteral("Müller");
    QTest::newRow("given name alone")
        << QString() << QStringLiteral("Jürgen") << QStringLiteral("Jürgen");
    QTest::newRow("none") << QString() << QString() << QString();
}

void TestGdtRequest::registerName()
{
    QFETCH(QString, family);
    QFETCH(QString, given);
    QFETCH(QString, name);
    // Only the two names are set; registerName needs nothing else from the request.
    Request request;
    request.familyName = family;
    request.givenName = given;
    QCOMPARE(gdt::registerName(request), name);
}

void TestGdtRequest::birthDatesKnownInPart_data()
{
    QTest::addColumn<QByteArray>("given");
    // The date as the register keeps it; empty where the request is refused.
    QTest::addColumn<QString>("kept");
    QTest::addColumn<QString>("message");
    // Builds the message refused dates share, with the given text quoted.
    const auto noDate = [](const char *given) {
        return QStringLiteral("the date of birth (3103) \"%1\" is no date DDMMYYYY")
            .arg(QLatin1String(given));
    };
    // Zero day and month mean they are unknown; the register keeps only the known part.
    QTest::newRow("year only") << QByteArray("00001980") << QStringLiteral("1980") << QString();
    QTest::newRow("month and year")
        << QByteArray("00031980") << QStringLiteral("1980-03") << QString();
    QTest::newRow("the whole date")
        << QByteArray("15031980") << QStringLiteral("1980-03-15") << QString();
    QTest::newRow("the first year taken")
        << QByteArray("00001900") << QStringLiteral("1900") << QString();
    // A year or month that has already begun by `today` is taken even though part of it lies
    // ahead.
    QTest::newRow("this year, whose first day is past")
        << QByteArray("00002026") << QStringLiteral("2026") << QString();
    QTest::newRow("this month") << QByteArray("00122026") << QStringLiteral("2026-12") << QString();
    // A day is only accepted together with its month.
    QTest::newRow("a day without its month")
        << QByteArray("15001980") << QString() << noDate("15001980");
    QTest::newRow("month 13") << QByteArray("00131980") << QString() << noDate("00131980");
    // A partial date counts as future when it starts after `today`, and the message shows it in
    // the register's partial form.
    QTest::newRow("next year") << QByteArray("00002027") << QString()
                               << QStringLiteral("3103: the date of birth 2027 is in the future");
    QTest::newRow("next month") << QByteArray("00012027") << QString()
                                << QStringLiteral(
                                       "3103: the date of birth 2027-01 is in the future");
    QTest::newRow("a year before 1900")
        << QByteArray("00001899") << QString()
        << QStringLiteral("3103: the date of birth 1899 is before 1900-01-01");
    // The earliest year taken is 1900; a date before it is refused even if its month is known.
    QTest::newRow("December 1899")
        << QByteArray("00121899") << QString()
        << QStringLiteral("3103: the date of birth 1899-12 is before 1900-01-01");
}

void TestGdtRequest::birthDatesKnownInPart()
{
    QFETCH(QByteArray, given);
    QFETCH(QString, kept);
    QFETCH(QString, message);
    const Result<Request> result = read(gdtRecord("6302", patientWith(3103, given)));
    // An empty `kept` marks the rows that must be refused.
    if (kept.isEmpty()) {
        QVERIFY(std::holds_alternative<Problem>(result));
        QCOMPARE(std::get<Problem>(result).kind, Problem::BadContent);
        QCOMPARE(std::get<Problem>(result).message, message);
        return;
    }
    QVERIFY(std::holds_alternative<Request>(result));
    const Request &request = std::get<Request>(result);
    QVERIFY(request.born);
    // iso() gives the partial form: the year alone, year and month, or the whole date.
    QCOMPARE(request.born->iso(), kept);
    // The answer echoes it as the practice wrote it.
    QCOMPARE(request.bornText, QString::fromLatin1(given));
}

// Runs the slots without a GUI application.
QTEST_GUILESS_MAIN(TestGdtRequest)
#include "tst_gdtrequest.moc"
