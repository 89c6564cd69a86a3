/*
 * Tests mdlDecodeEncode's frame decoder: the digit-sum helper, the shifts taken from a key, a
 * fixed cross-check vector, round trips of records enciphered by the box support code, and the
 * failure numbers thrown for bad frames or keys. Each decoding case builds its frame as two marker
 * characters followed by the 60-character cipher of plainRecord(). Decoding must give that record
 * back.
 */
#include "common/failure.h"
#include "decoder/mdlDecodeEncode.h"
#include "frame.h"
#include "support/crosscheck.h"

#include <QTest>

using mdlDecodeEncode::decodingKey;

namespace {

// The record every decoding case enciphers, 60 characters.
QString plainRecord()
{
    return box::valueRecord({});
}

} // namespace

class TestDecoder : public QObject
{
    Q_OBJECT

private slots:
    void quersumme_data();
    void quersumme();
    void shiftsOfTheKey();
    void crossCheckVector();
    void decodes_data();
    void decodes();
    void fails_data();
    void fails();
    void dropsTheMarkerInPlace();
};

void TestDecoder::quersumme_data()
{
    // Each row pairs an input with the digit sum the decoder must return. Two digits add up, so 46
    // gives 4 + 6 = 10; the row names state the rule for three digits and for negatives.
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("expected");
    QTest::newRow("one digit") << 7 << 7;
    QTest::newRow("two digits") << 46 << 10;
    QTest::newRow("three digits count the first two") << 123 << 3;
    QTest::newRow("zero") << 0 << 0;
    QTest::newRow("negative counts its first digit") << -5 << 5;
    QTest::newRow("negative two digits") << -46 << 4;
    QTest::newRow("lowest") << -32768 << 3;
}

void TestDecoder::quersumme()
{
    QFETCH(int, n);
    QFETCH(int, expected);
    QCOMPARE(mdlDecodeEncode::Quersumme(static_cast<qint16>(n)), expected);
}

void TestDecoder::shiftsOfTheKey()
{
    // decodingKey() yields one shift per key pair, and fails_data relies on these three values.
    const mdlDecodeEncode::Shifts expected{73, 49, 25};
    QCOMPARE(mdlDecodeEncode::positionShifts(decodingKey()), expected);
    // A pair reading "00" has digit sum 0 and takes its fallback instead.
    const mdlDecodeEncode::Shifts zeros = mdlDecodeEncode::positionShifts(QStringLiteral("000000"));
    QVERIFY(zeros[0] > 0);
    QVERIFY(zeros[1] > 0);
    // The second and third pairs both read "00", so both take the same fallback shift.
    QCOMPARE(zeros[1], zeros[2]);
}

void TestDecoder::crossCheckVector()
{
    // The expected text is the plain record this shared frame must decode to, so any change to the
    // shifts or to key handling shows up here.
    QString frame = QString::fromLatin1(crossCheckFrame());
    QCOMPARE(mdlDecodeEncode::fcEncodeString(frame, decodingKey()),
             QStringLiteral("M0001   523     60   4321 -00012;T2026-12-09;ok             "));
}

void TestDecoder::decodes_data()
{
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QString>("expected");
    // Every row deciphers back to plainRecord() or a variant of it. Only the 60 characters after
    // the two-character marker are read.
    const QString cipher = box::encipher(plainRecord(), decodingKey());
    QTest::newRow("exactly 62 characters") << QStringLiteral(">>") + cipher << plainRecord();
    QTest::newRow("characters past 62 ignored")
        << QStringLiteral(">>") + cipher + QStringLiteral("\x01\xff garbage") << plainRecord();
    QTest::newRow("any two leading characters") << QStringLiteral("xy") + cipher << plainRecord();

    QString withNul = plainRecord();
    // A zero character must not end the record early; the output keeps all 60 characters.
    withNul[10] = QChar(0);
    QTest::newRow("zero byte stays inside")
        << QStringLiteral(">>") + box::encipher(withNul, decodingKey()) << withNul;

    QString highBytes = plainRecord();
    highBytes[0] = QChar(0xff);
    highBytes[1] = QChar(0x80);
    QTest::newRow("codes up to 255")
        << QStringLiteral(">>") + box::encipher(highBytes, decodingKey()) << highBytes;
}

void TestDecoder::decodes()
{
    QFETCH(QString, frame);
    QFETCH(QString, expected);
    const QString decoded = mdlDecodeEncode::fcEncodeString(frame, decodingKey());
    // The result has 60 characters whatever follows the cipher in the frame.
    QCOMPARE(decoded.size(), 60);
    QCOMPARE(decoded, expected);
}

void TestDecoder::fails_data()
{
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("number");
    const QString cipher = box::encipher(plainRecord(), decodingKey());
    // The rows expect number 5 for frames shorter than 62 characters, 6 for a code whose shifted
    // value falls outside 0 to 255, and 13 for a key that is too short or has a pair that is not a
    // number.
    QTest::newRow("61 characters") << QStringLiteral(">>") + cipher.left(59) << decodingKey() << 5;
    QTest::newRow("one character") << QStringLiteral(">") << decodingKey() << 5;
    QTest::newRow("empty") << QString() << decodingKey() << 5;

    // Position 1 uses shift 73: a code of 72 would go below zero.
    QString below = QStringLiteral(">>") + cipher;
    below[2] = QChar(72);
    QTest::newRow("code below its shift") << below << decodingKey() << 6;
    QString third = QStringLiteral(">>") + cipher;
    // The third position uses shift 25, so a code of 24 would give -1.
    third[4] = QChar(24);
    QTest::newRow("code below the third shift") << third << decodingKey() << 6;
    QString wide = QStringLiteral(">>") + cipher;
    // 0x2000 less the second shift of 49 is still far above 255.
    wide[3] = QChar(0x2000);
    QTest::newRow("code above 255 after shift") << wide << decodingKey() << 6;

    QTest::newRow("key pair not a number")
        << QStringLiteral(">>") + cipher << QStringLiteral("59ab17") << 13;
    QTest::newRow("short key") << QStringLiteral(">>") + cipher << QStringLiteral("59") << 13;
}

void TestDecoder::fails()
{
    QFETCH(QString, frame);
    QFETCH(QString, key);
    QFETCH(int, number);
    try {
        mdlDecodeEncode::fcEncodeString(frame, key);
        // Reaching this line means fcEncodeString threw no Failure.
        QFAIL("no failure");
    } catch (const Failure &failure) {
        QCOMPARE(failure.number(), number);
    }
}

void TestDecoder::dropsTheMarkerInPlace()
{
    const QString cipher = box::encipher(plainRecord(), decodingKey());
    QString frame = QStringLiteral(">>") + cipher;
    // fcEncodeString takes the frame by reference and strips the two marker characters from the
    // caller's string, leaving only the cipher.
    mdlDecodeEncode::fcEncodeString(frame, decodingKey());
    QCOMPARE(frame, cipher);
}

QTEST_GUILESS_MAIN(TestDecoder)
#include "tst_decoder.moc"
