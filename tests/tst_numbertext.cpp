/*
 * Checks numbertext's conversions between text and numbers under the default QLocale, which each
 * locale-dependent test sets and cleanup resets to C. toInt16 refuses by throwing a Failure that
 * carries a number, while typedDecimal and both bounded overloads refuse by returning an empty
 * optional. formatGeneral and fixed are compared against printf's %.15g and %.*f across sweeps of
 * values, and fixed's expectation is built on roundHalfEven. Each data function pairs a locale and
 * input with an expected result, and each test function only sets the locale, calls and compares.
 */
#include "common/failure.h"
#include "common/numbertext.h"

#include <QLocale>
#include <QTest>

#include <limits>
#include <optional>

class TestNumberText : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every test function, so a row that fails and returns early still leaves the next
    // test in the C locale.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void toInt16Valid_data();
    void toInt16Valid();
    void toInt16Fails_data();
    void toInt16Fails();
    void formatGeneral_data();
    void formatGeneral();
    void formatGeneralIsPrintfs();
    void fixedIsPrintfs();
    void roundHalfEven_data();
    void roundHalfEven();
    void typedDecimal_data();
    void typedDecimal();
    void boundedWhole_data();
    void boundedWhole();
    void boundedDecimal_data();
    void boundedDecimal();
    void fixed_data();
    void fixed();
};

void TestNumberText::toInt16Valid_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    const QLocale de(QLocale::German, QLocale::Germany);
    QTest::newRow("leading blanks") << en << "   523" << 523;
    QTest::newRow("leading zeros") << en << "000520" << 520;
    QTest::newRow("minus with zeros") << en << "-00012" << -12;
    QTest::newRow("plus with zeros") << en << "+00042" << 42;
    QTest::newRow("trailing blanks") << en << "42    " << 42;
    // Halves go to the even neighbour: 12.5 gives 12 and 13.5 gives 14.
    QTest::newRow("half rounds down to even") << en << "  12.5" << 12;
    QTest::newRow("half rounds up to even") << en << "  13.5" << 14;
    QTest::newRow("negative half to even") << en << " -2.5" << -2;
    // A fraction with no integer digits is taken, and 0.7 rounds to 1.
    QTest::newRow("fraction only") << en << ".7" << 1;
    QTest::newRow("lowest") << en << "-32768" << -32768;
    QTest::newRow("highest") << en << " 32767" << 32767;
    // With a German locale the comma is the decimal separator, so 13,5 is 13.5 and rounds to 14.
    QTest::newRow("german comma") << de << "  13,5" << 14;
    QTest::newRow("german point is not a separator") << de << "13" << 13;
}

void TestNumberText::toInt16Valid()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, text);
    QFETCH(int, expected);
    QLocale::setDefault(locale);
    QCOMPARE(numbertext::toInt16(text), expected);
}

void TestNumberText::toInt16Fails_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("text");
    // Every malformed text expects 13, and every well-formed value outside -32768..32767 expects
    // 6.
    QTest::addColumn<int>("number");
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    const QLocale de(QLocale::German, QLocale::Germany);
    QTest::newRow("empty") << en << "" << 13;
    QTest::newRow("blanks only") << en << "      " << 13;
    QTest::newRow("trailing letter") << en << "12a" << 13;
    QTest::newRow("exponent") << en << "1e3" << 13;
    QTest::newRow("group separator") << en << "1,000" << 13;
    QTest::newRow("two signs") << en << "+-1" << 13;
    QTest::newRow("blank after sign") << en << "- 12" << 13;
    QTest::newRow("two separators") << en << "1.2.3" << 13;
    QTest::newRow("sign alone") << en << "-" << 13;
    // A NUL after the digits makes the text malformed and is not read as an end.
    QTest::newRow("nul inside") << en << QString(QStringLiteral("12") + QChar(0)) << 13;
    // toInt16 refuses a point under a German locale, unlike typedDecimal.
    QTest::newRow("point in german") << de << "12.5" << 13;
    QTest::newRow("above range") << en << " 40000" << 6;
    QTest::newRow("below range") << en << "-32769" << 6;
    // 32767.5 rounds half to even up to 32768, which no longer fits.
    QTest::newRow("rounds out of range") << en << "32767.5" << 6;
    // 400 nines lie past double's range, yet the row expects the range failure and not the
    // malformed one.
    QTest::newRow("beyond double") << en << QString(400, u'9') << 6;
}

void TestNumberText::toInt16Fails()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, text);
    QFETCH(int, number);
    QLocale::setDefault(locale);
    try {
        numbertext::toInt16(text);
        // Reached only if toInt16 returned instead of throwing.
        QFAIL("no failure");
    } catch (const Failure &failure) {
        QCOMPARE(failure.number(), number);
    }
}

void TestNumberText::formatGeneral_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    const QLocale de(QLocale::German, QLocale::Germany);
    QTest::newRow("tenths") << en << 52.3 << "52.3";
    QTest::newRow("whole") << en << 52.0 << "52";
    QTest::newRow("below one") << en << 0.5 << "0.5";
    QTest::newRow("negative") << en << -1.2 << "-1.2";
    QTest::newRow("no grouping") << en << 3276.7 << "3276.7";
    QTest::newRow("lowest tenths") << en << -3276.8 << "-3276.8";
    // Negative zero is written without a minus sign.
    QTest::newRow("negative zero") << en << -0.0 << "0";
    QTest::newRow("german tenths") << de << 52.3 << "52,3";
    QTest::newRow("german negative") << de << -1.2 << "-1,2";
    QTest::newRow("german no grouping") << de << 3276.7 << "3276,7";
    // Locales whose own minus sign or digits differ: the display keeps "-"
    // and 0-9, so that the phase angle can read the values back.
    const QLocale sv(QLocale::Swedish, QLocale::Sweden);
    const QLocale ar(QLocale::Arabic, QLocale::Egypt);
    QTest::newRow("swedish minus") << sv << -1.2 << "-1,2";
    // The Arabic locale's own decimal separator is kept, but the minus sign and the digits stay
    // ASCII.
    QTest::newRow("arabic digits")
        << ar << -52.3 << QString(QStringLiteral("-52") + ar.decimalPoint() + u'3');
}

void TestNumberText::formatGeneral()
{
    QFETCH(QLocale, locale);
    QFETCH(double, value);
    QFETCH(QString, expected);
    QLocale::setDefault(locale);
    QCOMPARE(numbertext::formatGeneral(value), expected);
    QCOMPARE(numbertext::toDouble(expected), value);
}

// Hundredths take a shorter way than other numbers; both must write what
// %.15g writes, the figure the records have always had.
void TestNumberText::formatGeneralIsPrintfs()
{
    // Adding 0.0 turns -0.0 into +0.0, so printf writes "0" rather than "-0", as formatGeneral
    // does.
    const auto printf15 = [](double value) { return QString::asprintf("%.15g", value + 0.0); };
    QStringList differ;
    // Steps of 7 from -300000 to 300000 give 85715 values of n, each tried in five forms.
    for (long long n = -300000; n <= 300000; n += 7) {
        for (const double value : {n / 100.0, n / 10.0, n * 0.01, n / 1000.0, n * 1e6 / 100.0}) {
            // The separator is passed explicitly, so the comparison holds whatever the default
            // locale is.
            if (numbertext::formatGeneral(value, QStringLiteral(".")) != printf15(value))
                differ << printf15(value);
        }
    }
    // Edge values: 0.1 + 0.2 is not exactly 0.3 but %.15g writes "0.3", 1e-7 gives "1e-07" and
    // 2.5e20 gives "2.5e+20".
    for (const double value :
         {0.285, 99999999999999.99, 1e14, 123456789012.34, -0.0, 1e-7, 2.5e20, 0.1 + 0.2}) {
        if (numbertext::formatGeneral(value, QStringLiteral(".")) != printf15(value))
            differ << printf15(value);
    }
    // Only the first ten differing values are reported.
    QVERIFY2(differ.isEmpty(), qPrintable(differ.mid(0, 10).join(u' ')));
}

// Tenths and hundredths take a shorter way than other numbers; every way
// must write what printf's %.*f writes of the rounded value.
void TestNumberText::fixedIsPrintfs()
{
    QStringList differ;
    for (long long n = -300000; n <= 300000; n += 7) {
        // n / 3.0 gives endless fractions, and n * 1e9 / 7.0 reaches about 4.3e13.
        for (const double value : {n / 100.0, n / 1000.0, n / 3.0, n * 1e9 / 7.0}) {
            for (int decimals = 0; decimals <= 3; ++decimals) {
                // The expectation rounds half to even first, so fixed must match that rounding and
                // not printf's rounding of the raw value; adding 0.0 again removes a negative
                // zero.
                const double rounded = numbertext::roundHalfEven(value, decimals) + 0.0;
                const QString expected = QString::asprintf("%.*f", decimals, rounded);
                if (numbertext::fixed(value, decimals, QStringLiteral(".")) != expected)
                    differ << expected;
            }
        }
    }
    QVERIFY2(differ.isEmpty(), qPrintable(differ.mid(0, 10).join(u' ')));
}

void TestNumberText::roundHalfEven_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("expected");
    QTest::newRow("quarter down") << 0.25 << 1 << 0.2;
    // 0.75 is a tie between 0.7 and 0.8 and goes to the even digit, 8.
    QTest::newRow("three quarters up") << 0.75 << 1 << 0.8;
    QTest::newRow("negative quarter") << -0.25 << 1 << -0.2;
    QTest::newRow("whole half down") << 2.5 << 0 << 2.0;
    QTest::newRow("whole half up") << 3.5 << 0 << 4.0;
    // Not a tie, so ordinary rounding gives 6.8.
    QTest::newRow("not a half") << 6.7778 << 1 << 6.8;
}

void TestNumberText::roundHalfEven()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(double, expected);
    QCOMPARE(numbertext::roundHalfEven(value, decimals), expected);
}

void TestNumberText::typedDecimal_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("text");
    // An empty optional marks input that must be refused.
    QTest::addColumn<std::optional<double>>("expected");
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    const QLocale de(QLocale::German, QLocale::Germany);
    const std::optional<double> none;
    QTest::newRow("english point") << en << "72.5" << std::optional(72.5);
    QTest::newRow("german comma") << de << "72,5" << std::optional(72.5);
    // What velumet-measure has always taken: the window reads it alike.
    QTest::newRow("german point") << de << "72.5" << std::optional(72.5);
    QTest::newRow("whole, blanks around") << de << " 175 " << std::optional(175.0);
    // Under an English locale a comma is grouping, which typedDecimal refuses rather than skips.
    QTest::newRow("english comma is grouping") << en << "72,5" << none;
    QTest::newRow("grouped thousand") << en << "1,000.5" << none;
    QTest::newRow("exponent") << de << "7e1" << none;
    QTest::newRow("a letter inside") << de << "72x5" << none;
    QTest::newRow("empty") << de << "" << none;
}

void TestNumberText::typedDecimal()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, text);
    QFETCH(std::optional<double>, expected);
    QLocale::setDefault(locale);
    QCOMPARE(numbertext::typedDecimal(text), expected);
}

void TestNumberText::boundedWhole_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::addColumn<std::optional<int>>("expected");
    const std::optional<int> none;
    // Both limits are inclusive, as the first two rows show.
    QTest::newRow("lower limit included") << "1" << 1 << 32767 << std::optional(1);
    QTest::newRow("upper limit included") << "32767" << 1 << 32767 << std::optional(32767);
    QTest::newRow("below") << "0" << 1 << 32767 << none;
    QTest::newRow("above") << "32768" << 1 << 32767 << none;
    QTest::newRow("plus sign") << "+3" << 1 << 32767 << std::optional(3);
    QTest::newRow("blanks around") << " 3 " << 1 << 32767 << std::optional(3);
    // The int overload refuses any decimal separator, even with a zero fraction.
    QTest::newRow("a fraction is no whole number") << "3.0" << 1 << 32767 << none;
    // A number beyond int is refused, not wrapped, even with max at the largest int.
    QTest::newRow("beyond an int") << "99999999999" << 0 << std::numeric_limits<int>::max() << none;
    QTest::newRow("a port's name") << "COM3" << 1 << 32767 << none;
    QTest::newRow("empty") << "" << 0 << 1 << none;
}

void TestNumberText::boundedWhole()
{
    QFETCH(QString, text);
    QFETCH(int, min);
    QFETCH(int, max);
    QFETCH(std::optional<int>, expected);
    // The int arguments select the whole-number overload of bounded.
    QCOMPARE(numbertext::bounded(text, min, max), expected);
}

void TestNumberText::boundedDecimal_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<std::optional<double>>("expected");
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    const QLocale de(QLocale::German, QLocale::Germany);
    const std::optional<double> none;
    QTest::newRow("lower limit included") << en << "30" << 30.0 << 250.0 << std::optional(30.0);
    QTest::newRow("upper limit included") << en << "250" << 30.0 << 250.0 << std::optional(250.0);
    QTest::newRow("just below") << en << "29.99" << 30.0 << 250.0 << none;
    QTest::newRow("just above") << en << "250.01" << 30.0 << 250.0 << none;
    QTest::newRow("german comma") << de << "72,5" << 1.0 << 400.0 << std::optional(72.5);
    QTest::newRow("point in german") << de << "72.5" << 1.0 << 400.0 << std::optional(72.5);
    QTest::newRow("english comma is grouping") << en << "0,5" << 0.0 << 86400.0 << none;
    // "-0" is accepted at a lower limit of 0 and gives 0.
    QTest::newRow("minus zero at a limit of zero")
        << en << "-0" << 0.0 << 86400.0 << std::optional(0.0);
    QTest::newRow("a word") << en << "soon" << 0.0 << 86400.0 << none;
    QTest::newRow("empty") << de << "" << 0.0 << 86400.0 << none;
}

void TestNumberText::boundedDecimal()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, text);
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(std::optional<double>, expected);
    QLocale::setDefault(locale);
    // The double arguments select the overload that reads decimals under the default locale.
    QCOMPARE(numbertext::bounded(text, min, max), expected);
}

void TestNumberText::fixed_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("expected");
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    const QLocale de(QLocale::German, QLocale::Germany);
    QTest::newRow("two decimals") << en << 6.843 << 2 << "6.84";
    QTest::newRow("german two decimals") << de << 6.843 << 2 << "6,84";
    QTest::newRow("zeros kept") << en << 9.0 << 2 << "9.00";
    QTest::newRow("half to even") << en << 0.25 << 1 << "0.2";
    // -0.04 rounds to negative zero, which is written without a minus sign.
    QTest::newRow("rounds to zero, no minus") << de << -0.04 << 1 << "0,0";
    QTest::newRow("german, no grouping") << de << 3276.75 << 1 << "3276,8";
    QTest::newRow("swedish minus")
        << QLocale(QLocale::Swedish, QLocale::Sweden) << -1.28 << 2 << "-1,28";
    // 1e9 + 0.25 is exact in a double, and the tie at one decimal goes to the even digit, giving
    // .2 with no grouping.
    QTest::newRow("a thousand million, no grouping") << en << 1e9 + 0.25 << 1 << "1000000000.2";
}

void TestNumberText::fixed()
{
    QFETCH(QLocale, locale);
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(QString, expected);
    QLocale::setDefault(locale);
    QCOMPARE(numbertext::fixed(value, decimals), expected);
}

QTEST_GUILESS_MAIN(TestNumberText)
#include "tst_numbertext.moc"
