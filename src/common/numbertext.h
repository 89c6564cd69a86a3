#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <optional>

// The number rules shared by the evaluation and the port field: how text
// becomes a 16-bit integer or a double, and how a double is shown.
// All of them follow the user's locale (QLocale()) for the decimal separator.
namespace numbertext {

// Blanks around the text and a leading sign are accepted; a fraction rounds
// half to even. Throws Failure 13 for text that is not a number, 6 outside
// -32768..32767.
qint16 toInt16(QStringView text);

// Locale-aware inverse of formatGeneral(). Throws Failure 13.
double toDouble(QStringView text);
// The same with a given separator: [sign] digits [separator digits], blanks
// around it allowed, never digit grouping or an exponent.
double toDouble(QStringView text, QStringView decimalPoint);

// General decimal form: up to 15 significant digits, no trailing zeros,
// no digit grouping, "0" never shown as "-0".
QString formatGeneral(double value);
// The same with a given separator, for records that must read alike in
// every locale.
QString formatGeneral(double value, const QString &decimalPoint);
// The same with '.' into digits, which holds generalDigitsMax characters;
// the length written. For writers that build bytes, not text.
inline constexpr int generalDigitsMax = 32;
int writeGeneral(double value, char *digits);

// A decimal a person typed, as every face reads it: the locale's separator
// first, then '.', which is understood in every locale ("72,5" and "72.5" in
// German). Digit grouping and exponents are refused: "1,000" would be a
// thousand to one reader and one to another. Nothing for anything else.
std::optional<double> typedDecimal(QStringView text);

// A number typed on a command line, from min to max with both limits
// included: a double as typedDecimal() reads it, an int as whole digits with
// an optional sign, blanks around them allowed. Nothing for anything else, and
// nothing outside the limits.
template <typename Number> std::optional<Number> bounded(QStringView text, Number min, Number max);
template <> std::optional<int> bounded(QStringView text, int min, int max);
template <> std::optional<double> bounded(QStringView text, double min, double max);

// Fixed decimals rounded half to even, the locale's separator, no digit
// grouping, "-" and 0-9 in every locale, and what rounds to zero shown as
// zero, not "-0.0".
QString fixed(double value, int decimals);
// The same with the given separator, '.' for records and notes.
QString fixed(double value, int decimals, const QString &decimalPoint);

// Round to the given number of decimals, halves to even.
double roundHalfEven(double value, int decimals);

} // namespace numbertext
