#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

namespace gdt {

// The character sets a record is read and written in. The first three are
// those field 9206 names, their values its codes. Windows practice systems
// write Windows-1252 under 9206's ISO 8859-1, and some UTF-8 under any
// code: a record is read in these where its bytes leave no other reading,
// and its answer is written back in them.
enum class Charset { Ascii = 1, Cp437 = 2, Latin1 = 3, Windows1252, Utf8 };

// What a record without 9206 is written in.
inline constexpr Charset defaultCharset = Charset::Cp437;

// "1", "2" or "3", as 9206 writes it; "3" for Windows-1252, which is
// written under it. Empty for UTF-8, which GDT 2.1 has no code for: its
// answer repeats the request's 9206.
QString charsetCode(Charset charset);
// The set 9206's code names (Latin1 for "3"); nothing for any other text.
std::optional<Charset> charsetFromCode(QStringView code);
// "7-bit ASCII", "code page 437", "ISO 8859-1", "Windows-1252" or "UTF-8",
// for messages.
QString charsetName(Charset charset);

// Whether the bytes are UTF-8 with at least one character of more than
// one byte: text in any of the one-byte sets hardly ever is, so such a
// record is read as UTF-8 whatever its 9206 says.
bool isMultiByteUtf8(QByteArrayView bytes);

// The offset of the first byte that is no character of the set, -1 where
// every byte is one: a byte above 0x7F in 7-bit ASCII; 0x81, 0x8D, 0x8F,
// 0x90 or 0x9D, which Windows-1252 leaves undefined, in ISO 8859-1 and
// Windows-1252 (read alike); the start of a sequence that is no UTF-8 in
// UTF-8. Code page 437 has a character for every byte.
qsizetype firstForeignByte(QByteArrayView bytes, Charset charset);
// The bytes as text; a foreign byte becomes U+FFFD. ISO 8859-1 is read as
// Windows-1252, which has printable characters where ISO 8859-1 has none.
QString toText(QByteArrayView bytes, Charset charset);

// Whether the set has every character of text as it is.
bool holds(QStringView text, Charset charset);
// The text as the set can write it, one byte per character (UTF-8 has every
// character, in one to four bytes): what it lacks
// is spelled in what it has where German readers know a spelling (ä as ae
// in 7-bit ASCII, Ω as Ohm, dashes as '-', typographic quotes as plain
// ones), and is '?' where there is none. Text the set holds stays as it is.
QString fitted(QStringView text, Charset charset);
// fitted(text) as bytes.
QByteArray toBytes(QStringView text, Charset charset);

} // namespace gdt
