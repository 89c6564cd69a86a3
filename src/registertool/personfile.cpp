/*
 * Writes a person's correction trail as CSV, JSON lines or text, and builds the single JSON
 * document exported for one person. JSON objects are put together by hand from key and value
 * pairs, so their keys keep the given order, while the text of each value still comes from Qt's
 * writer through json. The export nests the person, each measurement as recordformat writes it,
 * each correction in the same JSON form as the trail, and the time of the export.
 */
#include "registertool/personfile.h"

#include "common/numbertext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace personfile {

namespace {

// A JSON value in its text, escaped by Qt's own writer.
QByteArray json(const QJsonValue &value)
{
    // Wrapping the value in a one-element array lets any value, a bare string or null included,
    // pass through QJsonDocument, which writes only arrays and objects. For the string abc the
    // array text is ["abc"], and mid(1, size - 2) keeps "abc" with its quotes.
    QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return text.mid(1, text.size() - 2);
}

QJsonValue textOrNull(const QString &text)
{
    return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}

// An object whose keys keep the order given: QJsonObject sorts them.
QByteArray object(const std::vector<std::pair<const char *, QJsonValue>> &members)
{
    QByteArray text = "{";
    for (const auto &[key, value] : members) {
        // The size test puts a comma before every member but the first: while text holds only the
        // opening brace, its size is 1.
        if (text.size() > 1)
            text += ',';
        // The key is quoted as given; only the value is escaped.
        text += '"' + QByteArray(key) + "\":" + json(value);
    }
    return text + '}';
}

QByteArray correctionObject(const registry::Correction &correction)
{
    // before and after appear as old and new. An empty measurement, before or after becomes null,
    // while user, program and field stay strings even when they are empty.
    return object({{"time", recordformat::isoTime(correction.time)},
                   {"user", correction.user},
                   {"program", correction.program},
                   {"measurement", textOrNull(correction.measurement)},
                   {"field", correction.field},
                   {"old", textOrNull(correction.before)},
                   {"new", textOrNull(correction.after)}});
}

} // namespace

QByteArray corrections(recordformat::Format format,
                       const std::vector<registry::Correction> &corrections)
{
    QByteArray out;
    // Only CSV gets a header, so an empty trail still gives one header line in CSV and nothing in
    // JSON or text.
    if (format == recordformat::Format::Csv)
        out += "time,user,program,measurement,field,old,new\r\n";
    for (const registry::Correction &correction : corrections) {
        switch (format) {
        case recordformat::Format::Csv:
            out += QStringList{recordformat::isoTime(correction.time),
                               recordformat::csvField(correction.user),
                               recordformat::csvField(correction.program),
                               correction.measurement,
                               recordformat::csvField(correction.field),
                               recordformat::csvField(correction.before),
                               recordformat::csvField(correction.after)}
                       .join(u',')
                       .toUtf8() +
                   "\r\n";
            break;
        case recordformat::Format::Json:
            out += correctionObject(correction) + '\n';
            break;
        case recordformat::Format::Text: {
            const auto shown = [](const QString &text) {
                return text.isEmpty() ? QStringLiteral("-") : text;
            };
            // about is empty unless the correction concerns a measurement, so a correction of the
            // person alone has no Measurement part.
            const QString about =
                correction.measurement.isEmpty()
                    ? QString()
                    : QStringLiteral("  Measurement %1").arg(correction.measurement);
            // A name or note corrected may hold what a terminal obeys.
            out += QStringLiteral("%1  User %2  Program %3%4  %5: %6 -> %7\n")
                       .arg(correction.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                            recordformat::textField(correction.user), correction.program, about,
                            correction.field, recordformat::textField(shown(correction.before)),
                            recordformat::textField(shown(correction.after)))
                       .toUtf8();
            break;
        }
        }
    }
    return out;
}

QByteArray exported(const registry::Person &person, const std::vector<registry::Visit> &visits,
                    const std::vector<registry::Correction> &corrections,
                    const analysis::BivaReference &reference, const QDateTime &now)
{
    // The outer object is built by hand too, so that person, measurements, corrections and
    // exported keep this order.
    QByteArray text = "{\"person\":";
    text += object({{"record", person.record},
                    {"name", textOrNull(person.name)},
                    {"sex", analysis::sexKey(person.sex)},
                    {"born", person.born.iso()},
                    {"height", person.heightCm ? QJsonValue(*person.heightCm) : QJsonValue()},
                    {"note", textOrNull(person.note)}});
    text += ",\"measurements\":[";
    // Commas go only between elements, so an empty list gives [].
    for (std::size_t index = 0; index < visits.size(); ++index) {
        if (index > 0)
            text += ',';
        // The record as history writes it, less its line end.
        text += recordformat::line(recordformat::Format::Json,
                                   registry::recordOf(person, visits[index], reference, false))
                    .trimmed();
    }
    text += "],\"corrections\":[";
    for (std::size_t index = 0; index < corrections.size(); ++index) {
        if (index > 0)
            text += ',';
        text += correctionObject(corrections[index]);
    }
    // The time comes from the caller and goes through json, so it is quoted like any other value;
    // the document ends with a single newline.
    text += "],\"exported\":" + json(recordformat::isoTime(now)) + "}\n";
    return text;
}

} // namespace personfile
