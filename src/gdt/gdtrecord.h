#pragma once

#include "gdt/gdtcharset.h"
#include "gdt/gdtproblem.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>
#include <vector>

namespace gdt {

// The fields every record has and the reader needs.
inline constexpr int recordTypeField = 8000;
inline constexpr int recordLengthField = 8100;
inline constexpr int charsetField = 9206;

// A line is LLL FFFF content CR LF, LLL its whole length in three digits:
// 999 bytes at most, 990 of them content.
inline constexpr int lineMax = 999;
inline constexpr int contentMax = lineMax - 9;
// 8100 gives the record's length in five digits.
inline constexpr int recordMax = 99999;
// What is refused before a byte of it is parsed. Above recordMax, so that
// a sender that counts 8100 in more digits is still heard, and far below
// what would cost a poll any time.
inline constexpr qint64 sizeLimit = 1024 * 1024;

struct Field
{
    // Four digits: 0 to 9999.
    int id = 0;
    QString text;

    bool operator==(const Field &other) const { return id == other.id && text == other.text; }
    bool operator!=(const Field &other) const { return !(*this == other); }
};
using Fields = std::vector<Field>;

// The text of the first field with that id; nothing where there is none.
std::optional<QString> find(const Fields &fields, int id);

// A record as its bytes say: every line in order, 8000 and 8100 included,
// each content read in the character set it is written in and without the
// spaces that pad its end.
struct Decoded
{
    // UTF-8 where the bytes are that (see isMultiByteUtf8()), whatever 9206
    // says; Windows-1252 where 9206 says ISO 8859-1 and a byte is one of
    // the characters Windows-1252 has there; else the set 9206 names, and
    // code page 437 where there is no 9206.
    Charset charset = defaultCharset;
    // The set 9206 names; nothing where there is no 9206.
    std::optional<Charset> named;
    Fields fields;
    // Where 8100 disagrees with the lines and decode() was told to take
    // such a record: what it says and what the record has.
    QString lengthProblem;
};

// What decode() does with a record whose lines are all whole and exact but
// whose 8100 says another length: some senders count it wrong.
enum class WrongLength { Refuse, Take };

// One whole record: every line's length exact, 8000 first, 8100 second and
// equal to the number of bytes, each byte a character of the set (code page
// 437 where there is no 9206), no second 8000 after the first. What
// practice systems write besides GDT's own form is taken too: lines ending
// in LF alone, their lengths and 8100 counting the LF or the CR LF GDT
// defines, and an end-of-file byte (0x1A) after the last line. The problem
// names the line (counted from 1) and the field where one is to blame.
Result<Decoded> decode(QByteArrayView bytes, WrongLength wrongLength = WrongLength::Refuse);
// The length 8100 promises, read from the first two lines alone, for a file
// that may still be growing: nothing while they are not all there and what
// there is could still become them; a problem once it cannot.
Result<std::optional<qint64>> declaredLength(QByteArrayView bytes);

// The record of that type: 8000, 8100 with its exact length, then the
// fields in their order, each content written with toBytes(), which spells
// or replaces what the set lacks (see gdtcharset.h). What GDT cannot carry
// is refused, never cut: a content over contentMax bytes (long text is the
// caller's to split), a line break in a field, a field id outside 0-9999,
// 8000 or 8100 among the fields, a 9206 that names another set, a record
// over recordMax bytes.
Result<QByteArray> encode(const QString &recordType, const Fields &fields, Charset charset);

} // namespace gdt
