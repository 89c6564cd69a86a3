/*
 * Converts between GDT record bytes and text in the sets Charset names. Reading checks bytes with
 * isMultiByteUtf8 or firstForeignByte and decodes them with toText, which maps the one-byte sets
 * through the two tables. Writing goes through byteFor, which holds, fitted and toBytes ask one
 * character at a time, with spelling standing in for characters a set lacks. UTF-8 is left to Qt
 * in each direction, so byteFor is never asked about it above ASCII. The 9206 codes and display
 * names sit apart from the conversion.
 */
#include "gdt/gdtcharset.h"

#include <QList>

#include <array>

namespace gdt {

namespace {

// Code page 437's characters for the bytes 0x80 to 0xFF; below them it is
// ASCII.
constexpr std::array<char16_t, 128> cp437High{
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Windows-1252's characters for the bytes 0x80 to 0x9F, where ISO 8859-1
// has control characters no practice system writes; 0 where it has none.
constexpr std::array<char16_t, 32> windows1252Low{
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

bool windows1252Control(uchar byte)
{
    // The range covered by windows1252Low. toText reads these bytes through it for ISO 8859-1 and
    // Windows-1252 alike, and foreign flags those with no entry.
    return byte >= 0x80 && byte <= 0x9F;
}

// The length of the UTF-8 sequence that starts at `at`, 0 where none does:
// no overlong forms, no surrogates, nothing past U+10FFFF.
int utf8Sequence(QByteArrayView bytes, qsizetype at)
{
    // at must lie inside bytes; an ASCII byte is one character with no further check.
    const uchar lead = uchar(bytes[at]);
    if (lead < 0x80)
        return 1;
    int length = 0;
    uchar low = 0x80;
    uchar high = 0xBF;
    // Leads 0x80-0xC1 (continuation bytes and the overlong 0xC0 and 0xC1), and 0xF5 upwards, reach
    // the final else and give 0.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // After E0 the second byte must be at least A0, which keeps out overlong three-byte forms.
        // After ED it must be at most 9F, which keeps out the surrogates.
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // After F0 and F4, the same narrowing keeps out overlong four-byte forms and anything past
        // U+10FFFF.
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the bytes counts as none: C3 as the last byte gives 0.
    if (bytes.size() - at < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        const uchar next = uchar(bytes[at + i]);
        // Only the second byte takes the narrowed range; the rest must be 80-BF. ED A0 80 fails at
        // A0, while ED 9F BF gives 3.
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF))
            return 0;
    }
    return length;
}

bool foreign(uchar byte, Charset charset)
{
    // Judged per byte: code page 437 has a character for every byte, and UTF-8 is checked as
    // sequences in firstForeignByte, so both give false here.
    switch (charset) {
    case Charset::Ascii:
        return byte > 0x7F;
    case Charset::Latin1:
    case Charset::Windows1252:
        // ISO 8859-1 is judged as Windows-1252: only a byte of 0x80-0x9F whose table entry is 0 is
        // foreign.
        return windows1252Control(byte) && windows1252Low[byte - 0x80] == 0;
    case Charset::Cp437:
    case Charset::Utf8:
        break;
    }
    return false;
}

// The byte for a character of a one-byte set, nothing for one it lacks.
std::optional<char> byteFor(char32_t c, Charset charset)
{
    // Every set writes ASCII as itself, UTF-8 included.
    if (c < 0x80)
        return char(c);
    switch (charset) {
    case Charset::Ascii:
    case Charset::Utf8:
        return std::nullopt;
    case Charset::Windows1252:
        // Windows-1252 looks in its own 0x80-0x9F table first and then falls through to A0-FF. ISO
        // 8859-1 takes only A0-FF, so a character from that table has no byte there.
        for (std::size_t i = 0; i < windows1252Low.size(); ++i) {
            if (windows1252Low[i] != 0 && windows1252Low[i] == c)
                return char(0x80 + i);
        }
        [[fallthrough]];
    case Charset::Latin1:
        if (c >= 0xA0 && c <= 0xFF)
            return char(c);
        return std::nullopt;
    case Charset::Cp437:
        break;
    }
    // Code page 437 is searched by character, and the byte is 0x80 plus the table index.
    for (std::size_t i = 0; i < cp437High.size(); ++i) {
        if (cp437High[i] == c)
            return char(0x80 + i);
    }
    return std::nullopt;
}

// A spelling in plain letters for what a set may lack; empty where there is
// none. Umlauts and ß only ever reach here from 7-bit ASCII.
QString spelling(char32_t c)
{
    // Every spelling is plain ASCII. ° takes a leading space, so 37° reads "37 Grad", and U+00A0
    // becomes a plain space.
    switch (c) {
    case U'ä':
        return QStringLiteral("ae");
    case U'ö':
        return QStringLiteral("oe");
    case U'ü':
        return QStringLiteral("ue");
    case U'Ä':
        return QStringLiteral("Ae");
    case U'Ö':
        return QStringLiteral("Oe");
    case U'Ü':
        return QStringLiteral("Ue");
    case U'ß':
        return QStringLiteral("ss");
    case U'Ω':
        return QStringLiteral("Ohm");
    case U'°':
        return QStringLiteral(" Grad");
    case U'±':
        return QStringLiteral("+/-");
    case U'²':
        return QStringLiteral("2");
    case U'µ':
        return QStringLiteral("u");
    case U'–':
    case U'—':
    case U'−':
        return QStringLiteral("-");
    case U'‘':
    case U'’':
    case U'‚':
        return QStringLiteral("'");
    case U'“':
    case U'”':
    case U'„':
        return QStringLiteral("\"");
    case U'…':
        return QStringLiteral("...");
    case 0xA0:
        return QStringLiteral(" ");
    default:
        break;
    }
    return QString();
}

} // namespace

QString charsetCode(Charset charset)
{
    // ASCII, code page 437 and ISO 8859-1 write their enum values, 1, 2 and 3; Windows-1252 shares
    // 3.
    switch (charset) {
    case Charset::Ascii:
    case Charset::Cp437:
    case Charset::Latin1:
        break;
    case Charset::Windows1252:
        return QStringLiteral("3");
    case Charset::Utf8:
        return QString();
    }
    return QString::number(int(charset));
}

std::optional<Charset> charsetFromCode(QStringView code)
{
    // Exact text only: "03" or " 3" gives nothing. Windows-1252 and UTF-8 have no code of their
    // own, so they never come out of this function.
    if (code == u"1")
        return Charset::Ascii;
    if (code == u"2")
        return Charset::Cp437;
    if (code == u"3")
        return Charset::Latin1;
    return std::nullopt;
}

QString charsetName(Charset charset)
{
    switch (charset) {
    case Charset::Ascii:
        return QStringLiteral("7-bit ASCII");
    case Charset::Latin1:
        return QStringLiteral("ISO 8859-1");
    case Charset::Windows1252:
        return QStringLiteral("Windows-1252");
    case Charset::Utf8:
        return QStringLiteral("UTF-8");
    case Charset::Cp437:
        break;
    }
    return QStringLiteral("code page 437");
}

bool isMultiByteUtf8(QByteArrayView bytes)
{
    // Empty input and plain ASCII give false. Only a valid sequence of two or more bytes makes the
    // result true, and one invalid sequence anywhere makes it false.
    bool multiByte = false;
    for (qsizetype at = 0; at < bytes.size();) {
        const int length = utf8Sequence(bytes, at);
        if (length == 0)
            return false;
        multiByte = multiByte || length > 1;
        at += length;
    }
    return multiByte;
}

qsizetype firstForeignByte(QByteArrayView bytes, Charset charset)
{
    if (charset == Charset::Utf8) {
        // The walk goes by whole sequences, so the offset returned is where an invalid sequence
        // starts.
        for (qsizetype at = 0; at < bytes.size();) {
            const int length = utf8Sequence(bytes, at);
            if (length == 0)
                return at;
            at += length;
        }
        return -1;
    }
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (foreign(uchar(bytes[i]), charset))
            return i;
    }
    return -1;
}

QString toText(QByteArrayView bytes, Charset charset)
{
    if (charset == Charset::Utf8)
        return QString::fromUtf8(bytes);
    const bool windows = charset == Charset::Latin1 || charset == Charset::Windows1252;
    // Each byte of a one-byte set gives exactly one UTF-16 unit, so the uninitialized buffer is
    // filled to its end.
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char b : bytes) {
        const uchar byte = uchar(b);
        // Foreign bytes are tested first, so the Windows branch below meets only 0x80-0x9F bytes
        // with a nonzero entry. What remains, ASCII and A0-FF, is its own code point.
        if (foreign(byte, charset))
            *out++ = QChar::ReplacementCharacter;
        else if (byte >= 0x80 && charset == Charset::Cp437)
            *out++ = QChar(cp437High[byte - 0x80]);
        else if (windows && windows1252Control(byte))
            *out++ = QChar(windows1252Low[byte - 0x80]);
        else
            *out++ = QChar(char16_t(byte));
    }
    return text;
}

bool holds(QStringView text, Charset charset)
{
    if (charset == Charset::Utf8)
        return true;
    // toUcs4 joins surrogate pairs, so a character past U+FFFF is tested once; byteFor finds no
    // byte for it in any one-byte set.
    for (const char32_t c : text.toUcs4()) {
        if (!byteFor(c, charset))
            return false;
    }
    return true;
}

QString fitted(QStringView text, Charset charset)
{
    if (charset == Charset::Utf8)
        return text.toString();
    QString result;
    // Only a first guess at the size: spellings lengthen the text, as Grüße in 7-bit ASCII becomes
    // Gruesse.
    result.reserve(text.size());
    for (const char32_t c : text.toUcs4()) {
        if (byteFor(c, charset)) {
            result += QString::fromUcs4(&c, 1);
            continue;
        }
        // Every spelling is plain ASCII, which each set holds.
        const QString spelt = spelling(c);
        // A character with neither a byte nor a spelling becomes one '?'.
        result += spelt.isEmpty() ? QStringLiteral("?") : spelt;
    }
    return result;
}

QByteArray toBytes(QStringView text, Charset charset)
{
    if (charset == Charset::Utf8)
        return text.toUtf8();
    const QString fit = fitted(text, charset);
    QByteArray bytes;
    bytes.reserve(fit.size());
    for (const char32_t c : fit.toUcs4())
        bytes += byteFor(c, charset).value_or('?');
    return bytes;
}

} // namespace gdt
