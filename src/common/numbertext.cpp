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
    // Most values are hundredths (the box's tenths, the analysis's rounding):
    // written from the whole number of hundredths they are, they are what
    // %.15g gives (the double nearest n/100 rounds to n/100 at 15 digits),
    // at a fraction of to_chars' cost, which a history pays per field.
    const double hundredths = value * 100.0;
    if (hundredths == std::nearbyint(hundredths) && std::fabs(hundredths) < 1e14) {
        const long long n = std::llround(hundredths);
        const unsigned long long magnitude = n < 0 ? 0ULL - static_cast<unsigned long long>(n) : n;
        char *end = digits;
        if (n < 0)
            *end++ = '-';
        end = std::to_chars(end, digits + generalDigitsMax, magnitude / 100).ptr;
        if (const unsigned long long fraction = magnitude % 100; fraction != 0) {
            *end++ = '.';
            *end++ = char('0' + fraction / 10);
            if (fraction % 10 != 0)
                *end++ = char('0' + fraction % 10);
        }
        return int(end - digits);
    }
    // %.15g: up to 15 significant digits, trailing zeros dropped, and never a
    // group separator. Adding +0.0 turns a negative zero into a positive one.
    const std::to_chars_result result = std::to_chars(digits, digits + generalDigitsMax,
                                                      value + 0.0, std::chars_format::general, 15);
    return int(result.ptr - digits);
}

QString formatGeneral(double value, const QString &decimalPoint)
{
    char digits[generalDigitsMax];
    QString text = QString::fromLatin1(digits, writeGeneral(value, digits));
    return decimalPoint == QLatin1String(".") ? text : text.replace(u'.', decimalPoint);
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

QString fixed(double value, int decimals)
{
    return fixed(value, decimals, QLocale().decimalPoint());
}

QString fixed(double value, int decimals, const QString &decimalPoint)
{
    // Written in C and given the separator, as formatGeneral does, so that
    // every locale keeps "-" and the digits 0-9. to_chars rather than
    // QLocale: the notes of a history's every record run it.
    const double rounded = roundHalfEven(value, decimals) + 0.0;
    // Tenths and hundredths from their whole number, as writeGeneral does,
    // with the zeros a fixed form keeps.
    if (decimals >= 0 && decimals <= 2) {
        const double scale = decimals == 0 ? 1.0 : decimals == 1 ? 10.0 : 100.0;
        const double scaled = rounded * scale;
        if (scaled == std::nearbyint(scaled) && std::fabs(scaled) < 1e14) {
            const long long n = std::llround(scaled);
            const unsigned long long magnitude =
                n < 0 ? 0ULL - static_cast<unsigned long long>(n) : n;
            const auto divisor = static_cast<unsigned long long>(scale);
            char text[32];
            char *end = text;
            if (n < 0)
                *end++ = '-';
            end = std::to_chars(end, text + 24, magnitude / divisor).ptr;
            if (decimals > 0) {
                *end++ = '.';
                unsigned long long rest = magnitude % divisor;
                for (int i = decimals - 1; i >= 0; --i, rest /= 10)
                    end[i] = char('0' + rest % 10);
                end += decimals;
            }
            QString written = QString::fromLatin1(text, end - text);
            return decimalPoint == QLatin1String(".") ? written
                                                      : written.replace(u'.', decimalPoint);
        }
    }
    char digits[400];
    const std::to_chars_result result =
        std::to_chars(digits, digits + sizeof digits, rounded, std::chars_format::fixed, decimals);
    QString text = QString::fromLatin1(digits, result.ptr - digits);
    return decimalPoint == QLatin1String(".") ? text : text.replace(u'.', decimalPoint);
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
