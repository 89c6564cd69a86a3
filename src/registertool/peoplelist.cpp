/*
 * Turns one person's summary into a single line for the list command, in CSV, compact JSON or
 * text. The header gives the CSV column names in the same order as the CSV cells that line builds.
 * Each line carries its own line end: CRLF for CSV, LF for JSON and for text.
 */
#include "registertool/peoplelist.h"

#include "common/numbertext.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace peoplelist {

QByteArray header(recordformat::Format format)
{
    // Text and JSON have no header line, so callers can write header's result whatever the format.
    if (format != recordformat::Format::Csv)
        return QByteArray();
    return QByteArrayLiteral("record,name,sex,born,height,measurements,last\r\n");
}

// A missing height or last measurement becomes an empty cell in CSV, null in JSON and '-' in text;
// sex and born are written in all three formats.
QByteArray line(recordformat::Format format, const registry::PersonSummary &summary)
{
    const registry::Person &person = summary.person;
    const QString born = person.born.iso();
    const QString sex = analysis::sexKey(person.sex);
    switch (format) {
    case recordformat::Format::Csv: {
        // Sex and born go in without csvField, unlike record and name, and the height is given '.'
        // as its decimal separator.
        const QStringList cells{
            recordformat::csvField(person.record),
            recordformat::csvField(person.name),
            sex,
            born,
            person.heightCm ? numbertext::formatGeneral(*person.heightCm, QStringLiteral("."))
                            : QString(),
            QString::number(summary.measurements),
            summary.last ? recordformat::isoTime(*summary.last) : QString()};
        return cells.join(u',').toUtf8() + "\r\n";
    }
    case recordformat::Format::Json: {
        const QJsonObject object{
            {QStringLiteral("record"), person.record},
            {QStringLiteral("name"),
             person.name.isEmpty() ? QJsonValue() : QJsonValue(person.name)},
            {QStringLiteral("sex"), sex},
            {QStringLiteral("born"), born},
            {QStringLiteral("height"),
             person.heightCm ? QJsonValue(*person.heightCm) : QJsonValue()},
            {QStringLiteral("measurements"), summary.measurements},
            {QStringLiteral("last"),
             summary.last ? QJsonValue(recordformat::isoTime(*summary.last)) : QJsonValue()}};
        // Compact keeps each person on one line of JSON.
        return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
    }
    // Text leaves the switch and is built below.
    case recordformat::Format::Text:
        break;
    }
    // An empty record or name shows as '-'; any other text goes through textField.
    const auto shown = [](const QString &text) {
        return text.isEmpty() ? QStringLiteral("-") : recordformat::textField(text);
    };
    // The last time is written here without offset or milliseconds, unlike the ISO time used in
    // CSV and JSON.
    return QStringLiteral(
               "Record %1  Name %2  Sex %3  Born %4  Height %5  Measurements %6  Last %7\n")
        .arg(shown(person.record), shown(person.name), sex, born,
             person.heightCm ? numbertext::formatGeneral(*person.heightCm) + QStringLiteral(" cm")
                             : QStringLiteral("-"),
             QString::number(summary.measurements),
             summary.last ? summary.last->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                          : QStringLiteral("-"))
        .toUtf8();
}

} // namespace peoplelist
