#pragma once

#include "analysis/analysis.h"
#include "evaluation/measurement.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

// One measurement as it is written down: when and where it was taken, the
// values it gave and, if it failed, why; and, when a subject was given, what
// the measurement means for that person.
struct Record
{
    QDateTime time;
    int port = 0;
    Measurement measurement;
    // Empty when the measurement succeeded.
    QString error;
    // Set whenever a subject was given, for a failed measurement too: its
    // record then carries the subject, no values and the note why.
    std::optional<analysis::Analysis> analysis;
    // The measurement's own, made when it was taken; null for a record
    // read from a file that carried none.
    QUuid uuid{};
};

namespace recordformat {

enum class Format { Text, Csv, Json };

// The record of a measurement the evaluation ended, with a new UUID: a
// frame that broke off carries the values before the break and says why it
// broke.
Record fromMeasurement(const QDateTime &time, int port, const Measurement &measurement);

// Why a frame gave no whole measurement, in words a lab understands, with the
// failure's own description and number for whoever reads the code.
QString badFrame(const Failure &failure);

// The CSV header line, CRLF included: with the analysis's columns after
// r_foot and before error for records that carry one. A file's header fixes
// its columns, so records with and without an analysis never share a file.
QByteArray csvHeader(bool withAnalysis = false);

// One record as a complete line, its line ending included: CSV (RFC 4180,
// CRLF), a JSON object (JSON Lines) or a line for people, which the
// analysis, if any, follows in lines of its own. CSV and JSON write '.' in
// every locale, the text the locale's decimal separator.
QByteArray csv(const Record &record);
QByteArray json(const Record &record);
// The object json() writes: its keys, numbers as rounded there, null where
// a value is missing.
QJsonObject jsonObject(const Record &record);
QByteArray text(const Record &record);
QByteArray line(Format format, const Record &record);

// The line break that ends a line of the format.
QByteArray lineBreak(Format format);

// A text field (a record number, a name, a note) as CSV writes it. One that
// starts with '=', '+', '-', '@', a tab or a carriage return gets a leading
// "'", so that a spreadsheet shows it rather than running it as a formula.
// Then RFC 4180: a field with a separator, a quote or a line break is
// quoted, its quotes doubled. Numbers never come through here: a negative
// one stays a number.
QString csvField(const QString &field);

// Free text as the text format shows it: each control character (C0, DEL
// and C1) as a JSON-style escape, ESC as \u001b, so that nothing a person's
// name or a note holds can move a terminal's cursor or clear its screen.
QString textField(const QString &text);

// ISO 8601 with milliseconds and the offset from UTC, "+00:00" for UTC too.
QString isoTime(const QDateTime &time);

} // namespace recordformat
