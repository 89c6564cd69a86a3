#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

namespace gdt {

// The character sets field 9206 names; the values are its codes.
enum class Charset { Ascii = 1, Cp437 = 2, Latin1 = 3 };

// What a record without 9206 is written in.
inline constexpr Charset defaultCharset = Charset::Cp437;

// "1", "2" or "3", as 9206 writes it.
QString charsetCode(Charset charset);
// The same back; nothing for any other text.
std::optional<Charset> charsetFromCode(QStringView code);
// "7-bit ASCII", "code page 437" or "ISO 8859-1", for messages.
QString charsetName(Charset charset);

// The offset of the first byte that is no character of the set, -1 where
// every byte is one: a byte above 0x7F in 7-bit ASCII, one of 0x80-0x9F
// (which ISO 8859-1 leaves undefined) in ISO 8859-1. Code page 437 has a
// character for every byte.
qsizetype firstForeignByte(QByteArrayView bytes, Charset charset);
// The bytes as text; a foreign byte becomes U+FFFD.
QString toText(QByteArrayView bytes, Charset charset);

// Whether the set has every character of text as it is.
bool holds(QStringView text, Charset charset);
// The text as the set can write it, one byte per character: what it lacks
// is spelled in what it has where German readers know a spelling (ä as ae
// in 7-bit ASCII, Ω as Ohm, dashes as '-', typographic quotes as plain
// ones), and is '?' where there is none. Text the set holds stays as it is.
QString fitted(QStringView text, Charset charset);
// fitted(text) as bytes.
QByteArray toBytes(QStringView text, Charset charset);

} // namespace gdt
