#pragma once

#include <QByteArray>

#include <optional>
#include <utility>
#include <vector>

// GDT records for the tests, put together byte by byte apart from the
// writer under test: each line's length counted here, 8100 as the sum.
using GdtLines = std::vector<std::pair<int, QByteArray>>;

inline QByteArray gdtLine(int id, const QByteArray &content)
{
    return QByteArray::number(content.size() + 9).rightJustified(3, '0') +
           QByteArray::number(id).rightJustified(4, '0') + content + "\r\n";
}

// 8000 with the type, 8100 with the total, then the lines as given.
inline QByteArray gdtRecord(const QByteArray &type, const GdtLines &lines)
{
    QByteArray rest;
    for (const auto &[id, content] : lines)
        rest += gdtLine(id, content);
    const QByteArray first = gdtLine(8000, type);
    const qsizetype total = first.size() + 14 + rest.size();
    return first + gdtLine(8100, QByteArray::number(total).rightJustified(5, '0')) + rest;
}

// The record as practice systems write it with LF alone at each line's
// end: the lengths and 8100 counting the CR LF GDT defines (countsCrLf) or
// the LF there is.
inline QByteArray gdtLfRecord(const QByteArray &type, const GdtLines &lines, bool countsCrLf)
{
    if (countsCrLf)
        return gdtRecord(type, lines).replace("\r\n", "\n");
    const auto lfLine = [](int id, const QByteArray &content) {
        return QByteArray::number(content.size() + 8).rightJustified(3, '0') +
               QByteArray::number(id).rightJustified(4, '0') + content + "\n";
    };
    QByteArray rest;
    for (const auto &[id, content] : lines)
        rest += lfLine(id, content);
    const QByteArray first = lfLine(8000, type);
    const qsizetype total = first.size() + 13 + rest.size();
    return first + lfLine(8100, QByteArray::number(total).rightJustified(5, '0')) + rest;
}

// The lines with the field id's content replaced, or added at the end
// where there is none.
inline GdtLines gdtWith(GdtLines lines, int id, const QByteArray &content)
{
    for (auto &line : lines) {
        if (line.first == id) {
            line.second = content;
            return lines;
        }
    }
    lines.push_back({id, content});
    return lines;
}

// A request from the practice system EDV1 to VELU for Jürgen Müller, born
// 20 May 1961, male, 180 cm, 82.5 kg, in the set charset names ("2" for
// code page 437, "3" for ISO 8859-1; empty for none), with the umlauts in
// the bytes that set has for them.
inline GdtLines gdtPatient(const QByteArray &charset = "3")
{
    const bool latin1 = charset == "3";
    GdtLines lines{{8315, "VELU"}, {8316, "EDV1"}};
    if (!charset.isEmpty())
        lines.push_back({9206, charset});
    lines.insert(lines.end(), {{9218, "02.10"},
                               {3000, "1001"},
                               {3101, latin1 ? "M\xfcller" : "M\x81ller"},
                               {3102, latin1 ? "J\xfcrgen" : "J\x81rgen"},
                               {3103, "20051961"},
                               {3110, "1"},
                               {3622, "180"},
                               {3623, "82,5"},
                               {8402, "BIA01"}});
    return lines;
}

// The lines of a record, walked by their lengths as a practice system
// would: nothing where a length is not exact (no CR LF where it says, a
// line feed before, a length outside 9-999) or 8100 is not the size.
inline std::optional<GdtLines> gdtSplit(const QByteArray &bytes)
{
    GdtLines lines;
    for (qsizetype at = 0; at < bytes.size();) {
        const int length = bytes.mid(at, 3).toInt();
        if (length < 9 || length > 999 || at + length > bytes.size() ||
            bytes.mid(at + length - 2, 2) != "\r\n" || bytes.mid(at, length - 2).contains('\n'))
            return std::nullopt;
        lines.push_back({bytes.mid(at + 3, 4).toInt(), bytes.mid(at + 7, length - 9)});
        at += length;
    }
    if (lines.size() < 2 || lines[1].first != 8100 || lines[1].second.size() != 5 ||
        lines[1].second.toInt() != bytes.size())
        return std::nullopt;
    return lines;
}
