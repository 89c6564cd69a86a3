#include "gdt/gdtrecord.h"

#include <algorithm>
#include <variant>

namespace gdt {

namespace {

// CR LF and the seven digits before the content.
constexpr int lineOverhead = 9;
// 8100's own line: its content is always five digits.
constexpr int lengthLineBytes = lineOverhead + 5;

struct Line
{
    // What its first three digits say, and its bytes up to its line feed:
    // one more than that for a line that ends in LF alone and counts the
    // CR LF GDT defines.
    int length = 0;
    int size = 0;
    int id = 0;
    QByteArrayView content;
};

// The bytes end before the line does, and what there is could still be one.
struct Short
{
};

using LineRead = std::variant<Line, Problem, Short>;

Problem malformed(const QString &message)
{
    return {Problem::Malformed, message};
}

QString fieldName(int id)
{
    return QStringLiteral("%1").arg(id, 4, 10, QLatin1Char('0'));
}

bool allDigits(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int number(QByteArrayView digits)
{
    int value = 0;
    for (const char c : digits)
        value = value * 10 + (c - '0');
    return value;
}

// The line that starts at `at`, counted from 1 as lineNumber.
LineRead lineAt(QByteArrayView bytes, qsizetype at, int lineNumber)
{
    const QByteArrayView rest = bytes.sliced(at);
    const QByteArrayView lengthDigits = rest.first(std::min<qsizetype>(3, rest.size()));
    if (!allDigits(lengthDigits))
        return malformed(QStringLiteral("line %1 does not start with its length in three digits")
                             .arg(lineNumber));
    if (rest.size() < 3)
        return Short();
    const int length = number(lengthDigits);
    // An empty field counted with its LF alone is the one line of 8 bytes.
    const bool emptyWithFeed = length == lineOverhead - 1 && rest.size() > 7 && rest[7] == '\n';
    if (length < lineOverhead && !emptyWithFeed)
        return malformed(QStringLiteral("line %1 says it has %2 bytes; a line has at least %3")
                             .arg(lineNumber)
                             .arg(length)
                             .arg(lineOverhead));
    const QByteArrayView idDigits = rest.sliced(3, std::min<qsizetype>(4, rest.size() - 3));
    if (!allDigits(idDigits))
        return malformed(
            QStringLiteral("line %1 has no four-digit field id after its length").arg(lineNumber));
    if (rest.size() < 7)
        return Short();
    const int id = number(idDigits);
    const QString where = QStringLiteral("line %1 (field %2)").arg(lineNumber).arg(fieldName(id));

    // The first line feed tells where the line really ends, and whether a
    // CR comes before it. A line ending in LF alone may count the CR LF GDT
    // defines or the LF it has; any other length lies.
    const qsizetype feed = rest.indexOf('\n', 7);
    if (feed < 0) {
        if (rest.size() < length)
            return Short();
        return malformed(
            QStringLiteral("%1 does not end in CR LF where its length says").arg(where));
    }
    const qsizetype size = feed + 1;
    const bool crLf = rest[feed - 1] == '\r';
    if (length > (crLf ? size : size + 1))
        return malformed(QStringLiteral("%1 says it has %2 bytes, but it ends after %3")
                             .arg(where)
                             .arg(length)
                             .arg(size));
    if (length < size)
        return malformed(QStringLiteral("%1 says it has %2 bytes, but it has %3")
                             .arg(where)
                             .arg(length)
                             .arg(size));
    return Line{length, int(size), id, rest.sliced(7, size - 7 - (crLf ? 2 : 1))};
}

// The length 8100 gives, from the first two lines, 8000 and 8100.
std::variant<qint64, Problem, Short> headOf(QByteArrayView bytes)
{
    qsizetype at = 0;
    Line lines[2];
    for (int i = 0; i < 2; ++i) {
        if (at == bytes.size())
            return Short();
        const LineRead read = lineAt(bytes, at, i + 1);
        if (const Problem *problem = std::get_if<Problem>(&read))
            return *problem;
        // The field id is known before the line is whole: another one
        // need not be waited for.
        const qsizetype available = bytes.size() - at;
        const int id = available >= 7 ? number(bytes.sliced(at + 3, 4)) : -1;
        const int wanted = i == 0 ? recordTypeField : recordLengthField;
        if (id >= 0 && id != wanted)
            return malformed(QStringLiteral("line %1 is field %2, not %3")
                                 .arg(i + 1)
                                 .arg(fieldName(id), fieldName(wanted)));
        if (std::holds_alternative<Short>(read))
            return Short();
        lines[i] = std::get<Line>(read);
        at += lines[i].size;
    }
    const QByteArrayView digits = lines[1].content;
    if (digits.isEmpty() || digits.size() > 9 || !allDigits(digits))
        return malformed(
            QStringLiteral("8100 holds \"%1\", not the record's length in digits")
                .arg(QString::fromLatin1(digits.first(std::min<qsizetype>(digits.size(), 20)))));
    return qint64(number(digits));
}

QByteArray line(int id, const QByteArray &content)
{
    const int length = int(content.size()) + lineOverhead;
    return QByteArray::number(length).rightJustified(3, '0') +
           QByteArray::number(id).rightJustified(4, '0') + content + "\r\n";
}

} // namespace

std::optional<QString> find(const Fields &fields, int id)
{
    const auto found =
        std::find_if(fields.begin(), fields.end(), [id](const Field &f) { return f.id == id; });
    return found == fields.end() ? std::nullopt : std::optional(found->text);
}

Result<Decoded> decode(QByteArrayView bytes, WrongLength wrongLength)
{
    if (bytes.size() > sizeLimit)
        return Problem{Problem::TooLarge, QStringLiteral("%1 bytes are more than a request has "
                                                         "(%2 at most)")
                                              .arg(bytes.size())
                                              .arg(sizeLimit)};
    if (bytes.isEmpty())
        return malformed(QStringLiteral("there are no bytes"));
    // What DOS-era programs put after a file's last line: no part of it.
    const QByteArrayView record = bytes.endsWith('\x1a') ? bytes.chopped(1) : bytes;
    const auto head = headOf(record);
    if (const Problem *problem = std::get_if<Problem>(&head))
        return *problem;
    if (std::holds_alternative<Short>(head))
        return malformed(QStringLiteral("the record ends before its 8100"));
    const qint64 declared = std::get<qint64>(head);

    std::vector<Line> lines;
    qint64 counted = 0;
    for (qsizetype at = 0; at < record.size();) {
        const LineRead read = lineAt(record, at, int(lines.size()) + 1);
        if (const Problem *problem = std::get_if<Problem>(&read))
            return *problem;
        if (std::holds_alternative<Short>(read))
            return malformed(
                QStringLiteral("the record ends inside line %1").arg(lines.size() + 1));
        lines.push_back(std::get<Line>(read));
        at += lines.back().size;
        counted += lines.back().length;
    }

    Decoded decoded;
    // 8100 counts as the lines do, or the bytes as they are.
    if (declared != counted && declared != record.size() && declared != bytes.size()) {
        const QString problem = QStringLiteral("8100 says the record has %1 bytes, but it has %2")
                                    .arg(declared)
                                    .arg(counted);
        if (wrongLength == WrongLength::Refuse)
            return malformed(problem);
        decoded.lengthProblem = problem;
    }
    const auto second = std::find_if(lines.begin() + 1, lines.end(),
                                     [](const Line &l) { return l.id == recordTypeField; });
    if (second != lines.end())
        return malformed(QStringLiteral("a second record (8000) begins in line %1")
                             .arg(second - lines.begin() + 1));

    const auto named = std::find_if(lines.begin(), lines.end(),
                                    [](const Line &l) { return l.id == charsetField; });
    if (named != lines.end()) {
        const QString code = QString::fromLatin1(named->content).trimmed();
        decoded.named = charsetFromCode(code);
        if (!decoded.named)
            return Problem{Problem::Charset,
                           QStringLiteral("9206 names the character set \"%1\"; GDT knows 1 "
                                          "(7-bit ASCII), 2 (code page 437) and 3 (ISO 8859-1)")
                               .arg(code.left(20))};
    }
    decoded.charset = decoded.named.value_or(defaultCharset);
    const auto high = [](char c) { return uchar(c) >= 0x80; };
    const bool utf8 =
        std::all_of(lines.begin(), lines.end(),
                    [](const Line &l) { return firstForeignByte(l.content, Charset::Utf8) < 0; }) &&
        std::any_of(lines.begin(), lines.end(), [&high](const Line &l) {
            return std::any_of(l.content.begin(), l.content.end(), high);
        });
    if (utf8)
        decoded.charset = Charset::Utf8;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line &l = lines[i];
        const qsizetype foreign = firstForeignByte(l.content, decoded.charset);
        if (foreign < 0)
            continue;
        const bool windows = decoded.charset == Charset::Latin1;
        return Problem{Problem::Charset,
                       QStringLiteral("line %1 (field %2) holds the byte 0x%3, which is no "
                                      "character of %4: the record may be written in "
                                      "another character set than %5")
                           .arg(i + 1)
                           .arg(fieldName(l.id))
                           .arg(uint(uchar(l.content[foreign])), 2, 16, QLatin1Char('0'))
                           .arg(windows ? QStringLiteral("ISO 8859-1 or Windows-1252")
                                        : charsetName(decoded.charset),
                                decoded.named ? QStringLiteral("its 9206 says")
                                              : QStringLiteral("code page 437, which "
                                                               "a record without "
                                                               "9206 is in"))};
    }
    // Windows writes its own characters where ISO 8859-1 has none; where it
    // did, the answer is written back in them.
    const auto windowsOnly = [](char c) { return uchar(c) >= 0x80 && uchar(c) <= 0x9F; };
    if (decoded.charset == Charset::Latin1 &&
        std::any_of(lines.begin(), lines.end(), [&windowsOnly](const Line &l) {
            return std::any_of(l.content.begin(), l.content.end(), windowsOnly);
        }))
        decoded.charset = Charset::Windows1252;

    decoded.fields.reserve(lines.size());
    for (const Line &l : lines) {
        QString text = toText(l.content, decoded.charset);
        // Fixed-width fields padded with spaces are common in what practice
        // systems write; a space at the end means nothing in any field.
        qsizetype end = text.size();
        while (end > 0 && text[end - 1] == u' ')
            --end;
        text.truncate(end);
        decoded.fields.push_back({l.id, text});
    }
    return decoded;
}

Result<std::optional<qint64>> declaredLength(QByteArrayView bytes)
{
    const auto head = headOf(bytes);
    if (const Problem *problem = std::get_if<Problem>(&head))
        return *problem;
    if (std::holds_alternative<Short>(head))
        return std::optional<qint64>();
    return std::optional(std::get<qint64>(head));
}

Result<QByteArray> encode(const QString &recordType, const Fields &fields, Charset charset)
{
    const auto refuse = [](const QString &message) {
        return Problem{Problem::Unwritable, message};
    };
    Fields all{{recordTypeField, recordType}};
    all.insert(all.end(), fields.begin(), fields.end());

    // 8100's line has the same length whatever it says, so the total is
    // known before it is written.
    QByteArray first;
    QByteArray rest;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Field &field = all[i];
        if (field.id < 0 || field.id > 9999)
            return refuse(
                QStringLiteral("%1 is no field id: a field id has four digits").arg(field.id));
        if (i > 0 && (field.id == recordTypeField || field.id == recordLengthField))
            return refuse(QStringLiteral("field %1 is the writer's own").arg(field.id));
        // GDT has no code for UTF-8: an answer in it repeats the request's.
        const bool named = charset == Charset::Utf8
                               ? field.text.isEmpty() || charsetFromCode(field.text).has_value()
                               : field.text == charsetCode(charset);
        if (field.id == charsetField && !named)
            return refuse(QStringLiteral("9206 says \"%1\", but the record is written in %2")
                              .arg(field.text, charsetName(charset)));
        if (field.text.contains(u'\r') || field.text.contains(u'\n'))
            return refuse(QStringLiteral("field %1 holds a line break").arg(fieldName(field.id)));
        const QByteArray content = toBytes(field.text, charset);
        if (content.size() > contentMax)
            return refuse(QStringLiteral("field %1 has %2 bytes; a line holds at most %3")
                              .arg(fieldName(field.id))
                              .arg(content.size())
                              .arg(contentMax));
        (i == 0 ? first : rest) += line(field.id, content);
    }
    const qsizetype total = first.size() + lengthLineBytes + rest.size();
    if (total > recordMax)
        return refuse(QStringLiteral("the record would have %1 bytes; 8100 counts %2 at most")
                          .arg(total)
                          .arg(recordMax));
    return first + line(recordLengthField, QByteArray::number(total).rightJustified(5, '0')) + rest;
}

} // namespace gdt
