#include "common/numbertext.h"

#include "common/failure.h"

#include <QLocale>

#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

namespace numbertext {

namespace {

// Rewrites [sign] digits [separator digits], with at least one digit, in C
// notation. Exponents and digit grouping are refused here, although the
// locale's own parser would take them: a value field holds plain digits.
bool toCNotation(QStringView text, QStringView separator, std::string &out)
{
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        if (text[i] == u'-')
            out += '-';
        ++i;
    }
    bool digits = false;
    bool fraction = false;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c >= u'0' && c <= u'9') {
            out += static_cast<char>(c.unicode());
            digits = true;
            ++i;
        } else if (!fraction && text.mid(i).startsWith(separator)) {
            out += '.';
            fraction = true;
            i += separator.size();
        } else {
            return false;
        }
    }
    return digits;
}

// value written from the whole number of 1/10^decimals it is (decimals 0
// to 2), with '.', into out: what %.15g or %.*f gives, since the double
// nearest n/100 rounds to n/100 at 15 digits. Trailing zeros of the
// decimals are dropped unless keepZeros. Null when value is no such whole
// number, or too large to be written from one exactly.
char *writeScaled(double value, int decimals, bool keepZeros, char *out)
{
    constexpr unsigned long long divisors[] = {1, 10, 100};
    const unsigned long long divisor = divisors[decimals];
    const double scaled = value * double(divisor);
    if (!(std::fabs(scaled) < 1e14))
        return nullptr;
    // 26.3 * 100 is 2629.9999999999995: the product need not be whole for
    // the value to be the double nearest n/100, which the correctly rounded
    // quotient tells.
    const long long n = std::llround(scaled);
    if (double(n) / double(divisor) != value)
        return nullptr;
    const unsigned long long magnitude = n < 0 ? 0ULL - static_cast<unsigned long long>(n) : n;
    if (n < 0)
        *out++ = '-';
    out = std::to_chars(out, out + 20, magnitude / divisor).ptr;
    char places[2] = {};
    unsigned long long rest = magnitude % divisor;
    for (int i = decimals - 1; i >= 0; --i, rest /= 10)
        places[i] = char('0' + rest % 10);
    int kept = decimals;
    while (!keepZeros && kept > 0 && places[kept - 1] == '0')
        --kept;
    if (kept > 0) {
        *out++ = '.';
        for (int i = 0; i < kept; ++i)
            *out++ = places[i];
    }
    return out;
}

// Digits written with '.' given the locale's separator.
QString withSeparator(QString text, const QString &decimalPoint)
{
    return decimalPoint == QLatin1String(".") ? text : text.replace(u'.', decimalPoint);
}

} // namespace

qint16 toInt16(QStringView text)
{
    const double value = toDouble(text);
    // FE_TONEAREST is the default rounding mode, and it rounds halves to even.
    const double rounded = std::nearbyint(value);
    if (rounded < -32768.0 || rounded > 32767.0)
        throw Failure::overflow();
    return static_cast<qint16>(rounded);
}

double toDouble(QStringView text)
{
    return toDouble(text, QLocale().decimalPoint());
}

double toDouble(QStringView text, QStringView decimalPoint)
{
    // std::from_chars rather than QLocale or strtod: it ignores the process
    // locale and costs little, which matters as every evaluation of a frame
    // runs it seven times (three key pairs, four values).
    std::string c;
    if (!toCNotation(text.trimmed(), decimalPoint, c))
        throw Failure::typeMismatch();
    double value = 0.0;
    const std::from_chars_result result = std::from_chars(c.data(), c.data() + c.size(), value);
    if (result.ec == std::errc::result_out_of_range)
        throw Failure::overflow();
    return value;
}

QString formatGeneral(double value)
{
    return formatGeneral(value, QLocale().decimalPoint());
}

int writeGeneral(double value, char *digits)
{
    // Most values are hundredths (the box's tenths, the analysis's rounding),
    // and written as such cost a fraction of to_chars, which a history pays
    // per field.
    if (const char *end = writeScaled(value, 2, false, digits))
        return int(end - digits);
    // %.15g: up to 15 significant digits, trailing zeros dropped, and never a
    // group separator. Adding +0.0 turns a negative zero into a positive one.
    const std::to_chars_result result = std::to_chars(digits, digits + generalDigitsMax,
                                                      value + 0.0, std::chars_format::general, 15);
    return int(result.ptr - digits);
}

QString formatGeneral(double value, const QString &decimalPoint)
{
    char digits[generalDigitsMax];
    return withSeparator(QString::fromLatin1(digits, writeGeneral(value, digits)), decimalPoint);
}

std::optional<double> typedDecimal(QStringView text)
{
    for (const QString &separator : {QLocale().decimalPoint(), QStringLiteral(".")}) {
        try {
            return toDouble(text, separator);
        } catch (const Failure &) {
        }
    }
    return std::nullopt;
}

template <> std::optional<int> bounded(QStringView text, int min, int max)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < min || value > max)
        return std::nullopt;
    return value;
}

template <> std::optional<double> bounded(QStringView text, double min, double max)
{
    const std::optional<double> value = typedDecimal(text);
    if (!value || *value < min || *value > max)
        return std::nullopt;
    return value;
}

QString fixed(double value, int decimals)
{
    return fixed(value, decimals, QLocale().decimalPoint());
}

QString fixed(double value, int decimals, const QString &decimalPoint)
{
    // Written in C and given the separator, as formatGeneral does, so that
    // every locale keeps "-" and the digits 0-9. Not QLocale: the notes of a
    // history's every record run it.
    const double rounded = roundHalfEven(value, decimals) + 0.0;
    char digits[400];
    const char *end =
        decimals >= 0 && decimals <= 2 ? writeScaled(rounded, decimals, true, digits) : nullptr;
    if (!end)
        end = std::to_chars(digits, digits + sizeof digits, rounded, std::chars_format::fixed,
                            decimals)
                  .ptr;
    return withSeparator(QString::fromLatin1(digits, end - digits), decimalPoint);
}

double roundHalfEven(double value, int decimals)
{
    // The decimals records round to, without pow() for each of them.
    constexpr double scales[] = {1.0, 10.0, 100.0, 1000.0};
    const double scale =
        decimals >= 0 && decimals < 4 ? scales[decimals] : std::pow(10.0, decimals);
    return std::nearbyint(value * scale) / scale;
}

} // namespace numbertext
