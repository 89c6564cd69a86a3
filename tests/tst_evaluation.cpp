/*
 * Drives the evaluation with no window involved. A frame is built from a plain record or from a
 * set of values and encoded with the decoding key. It is then appended to a fresh ReceiveBuffer
 * and handed to evaluation::evaluate, and the optional Measurement that comes back is checked. The
 * rows fix when evaluation happens at all, how each field's tenths and the derived phase angle
 * read as text and as number in a given locale, and which values survive when a record fails
 * part-way. Two more tests feed the buffer in chunks and far past its size.
 */
#include "decoder/mdlDecodeEncode.h"
#include "evaluation/evaluation.h"
#include "evaluation/receivebuffer.h"
#include "frame.h"
#include "support/crosscheck.h"

#include <QLocale>
#include <QTest>

#include <cmath>

using mdlDecodeEncode::decodingKey;

namespace {

// Encodes the plain record with the decoding key; the bytes come back as Latin-1, one character
// per byte, ready to append to a ReceiveBuffer.
QString frameFor(const QString &plain)
{
    return QString::fromLatin1(box::measurementFrame(plain, decodingKey()));
}

// Builds the record text for the values first, so value rows take the same encoding path as
// hand-written records.
QString frameFor(const box::Values &values)
{
    return frameFor(box::valueRecord(values));
}

// A record whose six-character value fields hold the given texts.
QString recordWith(const QString &r, const QString &xc, const QString &rh, const QString &rf)
{
    // The five-character prefix, four fields and their separators make 33 characters, padded with
    // blanks to 60; each field must be exactly six characters or every later field shifts.
    return (QStringLiteral("M0001") + r + u' ' + xc + u' ' + rh + u' ' + rf + u';')
        .leftJustified(60, u' ');
}

std::optional<Measurement> evaluated(QStringView received)
{
    // A fresh buffer for each call, so nothing from an earlier row can supply a marker or
    // characters.
    ReceiveBuffer buffer;
    buffer.append(received);
    return evaluation::evaluate(buffer);
}

QStringList textsOf(const Measurement &measurement)
{
    return {measurement.texts.begin(), measurement.texts.end()};
}

// Each value's number, or an invalid QVariant where it is missing.
QVariantList numbersOf(const Measurement &measurement)
{
    QVariantList numbers;
    for (const std::optional<double> &number : measurement.numbers)
        numbers << (number ? QVariant(*number) : QVariant());
    return numbers;
}

// Default-constructed and therefore invalid; it stands for a value the evaluation left empty.
const QVariant none;

} // namespace

// The evaluation without any window: what a receive buffer gives.
class TestEvaluation : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function; values() overrides it per row, and followsTheSystemLocale
    // replaces it with the system locale.
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void trigger_data();
    void trigger();
    void values_data();
    void values();
    void failureKeepsWhatCameBefore_data();
    void failureKeepsWhatCameBefore();
    void markerAcrossChunks();
    void bufferStaysBounded();
    void followsTheSystemLocale();
};

void TestEvaluation::trigger_data()
{
    QTest::addColumn<QString>("buffer");
    QTest::addColumn<bool>("evaluated");
    const QString frame = frameFor(box::Values{});
    // The rows below cut the frame at 67 and 68 characters, so it must be at least that long.
    QVERIFY(frame.size() >= 68);
    // One character short of 68 gives no evaluation, even with the marker present.
    QTest::newRow("67 characters with marker") << frame.left(67) << false;
    QTest::newRow("68 characters with marker") << frame.left(68) << true;
    // Two plus sixty plus six characters make 68, and the only marker starts at index 64, so the
    // marker need not lead the buffer.
    QTest::newRow("marker later in the buffer")
        << QStringLiteral("??") + frame.mid(2, 60) + QStringLiteral("xx>>yy") << true;
    // Same length as the passing row, but with the leading pair replaced, so length alone does not
    // trigger evaluation.
    QTest::newRow("68 characters without marker")
        << QStringLiteral("<<") + frame.mid(2, 66) << false;
    QTest::newRow("a single > is no marker") << QStringLiteral(">x") + frame.mid(2) << false;
}

void TestEvaluation::trigger()
{
    QFETCH(QString, buffer);
    QFETCH(bool, evaluated);
    // The global-scope qualifier picks the helper, since the bool fetched above is also called
    // evaluated.
    QCOMPARE(::evaluated(buffer).has_value(), evaluated);
}

void TestEvaluation::values_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QVariantList>("numbers");
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    const QLocale de(QLocale::German, QLocale::Germany);
    const QString crossCheck = QString::fromLatin1(crossCheckFrame());
    const QVariantList crossCheckNumbers{52.3, 6.0, 432.1, -1.2, 6.5};
    // The texts follow the locale's decimal separator while the numbers stay the same in both
    // rows.
    QTest::newRow("independent vector")
        << en << crossCheck << QStringList{"52.3", "6", "432.1", "-1.2", "6.5"}
        << crossCheckNumbers;
    QTest::newRow("independent vector, german")
        << de << crossCheck << QStringList{"52,3", "6", "432,1", "-1,2", "6,5"}
        << crossCheckNumbers;
    // Each field is a count of tenths: "   523" gives 52.3, "000520" gives 52, "-00012" gives -1.2
    // and "     5" gives 0.5. The fifth value is atan(52/52.3), about 44.83 degrees, shown with
    // one decimal as 44.8.
    QTest::newRow("blanks, zeros and minus")
        << en << frameFor(recordWith("   523", "000520", "-00012", "     5"))
        << QStringList{"52.3", "52", "-1.2", "0.5", "44.8"}
        << QVariantList{52.3, 52.0, -1.2, 0.5, 44.8};
    // atan(60/500) is about 6.84 degrees, shown as 6.8; whole numbers drop their decimal, so 500
    // tenths read "50".
    QTest::newRow("phase 500 and 60")
        << en << frameFor(box::Values{500, 60, 1, 1}) << QStringList{"50", "6", "0.1", "0.1", "6.8"}
        << QVariantList{50.0, 6.0, 0.1, 0.1, 6.8};
    // atan(-2.4/48) is about -2.86 degrees, which rounds to -2.9, so the minus sign carries into
    // the derived value.
    QTest::newRow("phase 480 and -24") << en << frameFor(box::Values{480, -24, 1, 1})
                                       << QStringList{"48", "-2.4", "0.1", "0.1", "-2.9"}
                                       << QVariantList{48.0, -2.4, 0.1, 0.1, -2.9};
    // atan(-0.1/3276.7) is about -0.0017 degrees, which rounds to zero. The text is "0", and the
    // number must be a positive zero for the sign check in values() to pass.
    QTest::newRow("tiny negative phase shows 0") << en << frameFor(box::Values{32767, -1, 0, 0})
                                                 << QStringList{"3276.7", "-0.1", "0", "0", "0"}
                                                 << QVariantList{3276.7, -0.1, 0.0, 0.0, 0.0};
    // 32767 and -32768 tenths give a ratio just past -1, hence -45 degrees; 3276.7 must also
    // appear without a thousands separator.
    QTest::newRow("range ends, never grouped") << en << frameFor(box::Values{32767, -32768, 0, 0})
                                               << QStringList{"3276.7", "-3276.8", "0", "0", "-45"}
                                               << QVariantList{3276.7, -3276.8, 0.0, 0.0, -45.0};
    // The phase angle is undefined, and no failure.
    QTest::newRow("resistance zero")
        << en << frameFor(box::Values{0, 60, 4321, -12})
        << QStringList{"0", "6", "432.1", "-1.2", ""} << QVariantList{0.0, 6.0, 432.1, -1.2, none};
    QTest::newRow("resistance and reactance zero")
        << en << frameFor(box::Values{0, 0, 4321, -12})
        << QStringList{"0", "0", "432.1", "-1.2", ""} << QVariantList{0.0, 0.0, 432.1, -1.2, none};
}

void TestEvaluation::values()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, frame);
    QFETCH(QStringList, texts);
    QFETCH(QVariantList, numbers);
    // Set per row, because init() has already reset the default before each row runs.
    QLocale::setDefault(locale);
    const std::optional<Measurement> measurement = evaluated(frame);
    // Every row here is a well-formed frame, so the evaluation must yield a measurement.
    QVERIFY(measurement);
    QCOMPARE(textsOf(*measurement), texts);
    QCOMPARE(numbersOf(*measurement), numbers);
    // A record carries the number, the window the text: their signs agree.
    for (int value = 0; value < Measurement::valueCount; ++value) {
        // Missing values are skipped, since an empty text has no sign to compare.
        if (measurement->numbers[value])
            QCOMPARE(std::signbit(*measurement->numbers[value]), texts[value].startsWith(u'-'));
    }
    // The zero-resistance rows end here too: an undefined phase angle leaves failure unset.
    QVERIFY(!measurement->failure);
}

void TestEvaluation::failureKeepsWhatCameBefore_data()
{
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<int>("failure");
    // Nothing is kept when the very first field already fails.
    const QStringList blank(Measurement::valueCount, QString());
    QTest::newRow("resistance not a number")
        << frameFor(recordWith("  12a ", "    60", "  4321", "   -12")) << blank << 13;
    // 40000 tenths exceeds the 32767 the range-ends row accepts; the resistance read before it
    // stays.
    QTest::newRow("reactance out of range")
        << frameFor(recordWith("   523", " 40000", "  4321", "   -12"))
        << QStringList{"52.3", "", "", "", ""} << 6;
    // The first three fields survive, but the derived fifth value does not.
    QTest::newRow("r-foot empty") << frameFor(recordWith("   523", "    60", "  4321", "      "))
                                  << QStringList{"52.3", "6", "432.1", "", ""} << 13;
    QTest::newRow("record ends at semicolon")
        << frameFor(QStringLiteral("M0001   100 ;").leftJustified(60, u'9'))
        << QStringList{"10", "", "", "", ""} << 13;
    // Position 1 uses shift 73; a code of 0 cannot be deciphered.
    QString undecodable = frameFor(box::Values{});
    // The zero code fails before any field is read, so every text stays blank.
    undecodable[2] = QChar(0);
    QTest::newRow("character below its shift") << undecodable << blank << 6;
}

void TestEvaluation::failureKeepsWhatCameBefore()
{
    QFETCH(QString, frame);
    QFETCH(QStringList, texts);
    QFETCH(int, failure);
    const std::optional<Measurement> measurement = evaluated(frame);
    QVERIFY(measurement);
    QCOMPARE(textsOf(*measurement), texts);
    for (int value = 0; value < Measurement::valueCount; ++value)
        QCOMPARE(measurement->numbers[value].has_value(), !texts[value].isEmpty());
    QVERIFY(measurement->failure);
    QCOMPARE(measurement->failure->number(), failure);
}

void TestEvaluation::markerAcrossChunks()
{
    const QString frame = frameFor(box::Values{});
    ReceiveBuffer buffer;
    // The first chunk holds only the first character of the frame, which cannot form the
    // two-character marker on its own.
    buffer.append(QStringView(frame).left(1));
    QVERIFY(!buffer.containsMarker());
    buffer.append(QStringView(frame).mid(1));
    // The marker is found across the join, so the search covers the joined contents rather than
    // each chunk alone.
    QVERIFY(buffer.containsMarker());
    // The default values read back as 523 for resistance.
    QCOMPARE(evaluation::evaluate(buffer)->texts[Measurement::Resistance], QStringLiteral("523"));
}

void TestEvaluation::bufferStaysBounded()
{
    const QString frame = frameFor(box::Values{});
    ReceiveBuffer buffer;
    buffer.append(frame);
    // A later marker and frame among the garbage change nothing.
    buffer.append(QStringLiteral(">> and a new frame ") + frameFor(box::Values{4800, -24, 1, 1}));
    // 256 appends of 4096 characters add 1,048,576 characters of garbage after the two frames.
    const QString garbage(4096, u'x');
    for (int i = 0; i < 256; ++i)
        buffer.append(garbage);
    // The head stays the first frame's first frameLength characters, however much follows.
    QCOMPARE(buffer.head(), frame.left(ReceiveBuffer::frameLength));
    // 523 belongs to the first frame; the second frame's 4800 tenths would read 480.
    QCOMPARE(evaluation::evaluate(buffer)->texts[Measurement::Resistance], QStringLiteral("523"));
}

// CTest runs this binary a second time with LC_ALL=de_DE.UTF-8.
void TestEvaluation::followsTheSystemLocale()
{
    // Undoes the init() default so the texts follow the process's locale.
    QLocale::setDefault(QLocale::system());
    const QString point = QLocale::system().decimalPoint();
    // The separator is pinned only when the environment names the German locale; otherwise the
    // expected texts adapt to whatever point the system uses.
    if (qEnvironmentVariable("LC_ALL") == QLatin1String("de_DE.UTF-8"))
        QCOMPARE(point, QStringLiteral(","));
    const std::optional<Measurement> measurement = evaluated(frameFor(box::Values{}));
    QVERIFY(measurement);
    // Whole-number texts carry no separator; only the three fractional values depend on it.
    QCOMPARE(textsOf(*measurement), (QStringList{"523", "60", "432" + point + "1",
                                                 "-1" + point + "2", "6" + point + "5"}));
}

QTEST_GUILESS_MAIN(TestEvaluation)
#include "tst_evaluation.moc"
