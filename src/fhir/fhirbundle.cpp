/*
 * Builds a FHIR transaction bundle as Qt JSON: one Patient entry, then one Device entry per port
 * met, then an Observation for each numeric value listed in codes::all. Each entry's fullUrl is a
 * name-based (version 5) UUID derived from a text naming the resource, so the same input gives the
 * same names in every bundle. Each request carries an identifier search, which lets the server
 * match an existing resource instead of creating a second one. Observations are collected apart
 * and appended after all devices, so every device precedes the observations that refer to it.
 * compact() turns the result into bytes.
 */
#include "fhir/fhirbundle.h"

#include "analysis/reference.h"
#include "analysis/subject.h"
#include "fhir/fhircodes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrl>

#include <map>

namespace fhir {

namespace {

// The namespace of the bundle's entry names: the same resource gets the
// same name in every bundle, so two writings of one history are alike.
const QUuid entryNamespace{QStringLiteral("912e2471-9419-43b9-a103-dd75ac24bf21")};

// The identifier systems that the conditional creates search on. Changing either would stop a
// server from matching resources sent earlier, and it would create them again.
const QString boxSystem = QStringLiteral("https://velumet-display.org/fhir/box");
const QString observationSystem = QStringLiteral("https://velumet-display.org/fhir/observation");

// The same text always gives the same UUID. Callers prefix the resource type ("Patient|",
// "Device|", "Observation|"), so texts of different resources do not collide.
QString entryName(const QString &what)
{
    return QStringLiteral("urn:uuid:") +
           QUuid::createUuidV5(entryNamespace, what).toString(QUuid::WithoutBraces);
}

// A token search's value as a query string carries it: FHIR's escapes for
// its own separators, then percent-encoding for the URL, ':' and '/' kept
// for the eye.
QString searchPart(const QString &text)
{
    // FHIR escapes come first, then percent-encoding of everything but unreserved characters and
    // ':' and '/'. For example, "a|b" becomes "a\|b" and then "a%5C%7Cb".
    QString escaped;
    for (const QChar c : text) {
        if (c == u'\\' || c == u'|' || c == u',' || c == u'$')
            escaped += u'\\';
        escaped += c;
    }
    return QString::fromLatin1(QUrl::toPercentEncoding(escaped, QByteArrayLiteral(":/")));
}

QString identifierSearch(const QString &system, const QString &value)
{
    // The bare '|' here separates system from value. That is why a '|' inside either part must be
    // escaped by searchPart.
    return QStringLiteral("identifier=%1|%2").arg(searchPart(system), searchPart(value));
}

QJsonObject identifier(const QString &system, const QString &value)
{
    return {{QStringLiteral("system"), system}, {QStringLiteral("value"), value}};
}

QJsonObject reference(const QString &fullUrl)
{
    return {{QStringLiteral("reference"), fullUrl}};
}

QJsonObject entry(const QString &fullUrl, const QJsonObject &resource, const QJsonObject &request)
{
    return {{QStringLiteral("fullUrl"), fullUrl},
            {QStringLiteral("resource"), resource},
            {QStringLiteral("request"), request}};
}

QJsonObject conditionalCreate(const QString &type, const QString &search)
{
    return {{QStringLiteral("method"), QStringLiteral("POST")},
            {QStringLiteral("url"), type},
            {QStringLiteral("ifNoneExist"), search}};
}

QJsonObject patientEntry(const Patient &patient, const QString &system, const QString &fullUrl)
{
    QJsonObject resource{
        {QStringLiteral("resourceType"), QStringLiteral("Patient")},
        {QStringLiteral("identifier"), QJsonArray{identifier(system, patient.record)}},
        {QStringLiteral("gender"), analysis::sexKey(patient.sex)},
    };
    // An empty name is left out rather than sent as an empty text.
    if (!patient.name.isEmpty())
        resource.insert(QStringLiteral("name"),
                        QJsonArray{QJsonObject{{QStringLiteral("text"), patient.name}}});
    // A birth date of any other form is left out, not sent.
    if (const std::optional<QString> born = birthDate(patient.born))
        resource.insert(QStringLiteral("birthDate"), *born);
    // An update, not a create: a name corrected in the register is
    // corrected at the hospital with the next bundle.
    const QJsonObject request{
        {QStringLiteral("method"), QStringLiteral("PUT")},
        {QStringLiteral("url"),
         QStringLiteral("Patient?") + identifierSearch(system, patient.record)}};
    return entry(fullUrl, resource, request);
}

QString boxValue(const QString &system, int port)
{
    // The port is appended to the practice's identifier system: with system "urn:uuid:abc" and
    // port 3 the value is "urn:uuid:abc/port/3", so the same port under two systems names two
    // boxes.
    return QStringLiteral("%1/port/%2").arg(system).arg(port);
}

QJsonObject deviceEntry(const QString &system, int port, const QString &fullUrl)
{
    const QString value = boxValue(system, port);
    const QJsonObject resource{
        {QStringLiteral("resourceType"), QStringLiteral("Device")},
        {QStringLiteral("identifier"), QJsonArray{identifier(boxSystem, value)}},
        {QStringLiteral("deviceName"),
         QJsonArray{QJsonObject{
             {QStringLiteral("name"), QStringLiteral("Bioimpedance box on port %1").arg(port)},
             {QStringLiteral("type"), QStringLiteral("user-friendly-name")}}}},
        {QStringLiteral("type"),
         QJsonObject{{QStringLiteral("text"), QStringLiteral("Bioimpedance analyser, 50 kHz")}}},
    };
    // The server creates the Device only when none already carries this identifier.
    return entry(fullUrl, resource,
                 conditionalCreate(QStringLiteral("Device"), identifierSearch(boxSystem, value)));
}

// Where the value's number came from, by the short name a reader finds in
// the literature; empty where it is the box's or plain arithmetic.
QString methodText(codes::Source source, const QJsonObject &record)
{
    switch (source) {
    case codes::Source::None:
        break;
    case codes::Source::Kyle2001:
        return QStringLiteral("Kyle et al. 2001");
    case codes::Source::Sun2003:
        return QStringLiteral("Sun et al. 2003, Table 5");
    case codes::Source::BarbosaSilva2005:
        return QStringLiteral("Barbosa-Silva et al. 2005");
    case codes::Source::BivaReference: {
        const QJsonValue n = record.value(QStringLiteral("biva_reference_n"));
        const QString name = record.value(QStringLiteral("biva_reference")).toString();
        // With a numeric biva_reference_n of 120 this gives "<name>, n = 120"; without one, the
        // name alone.
        return n.isDouble() ? QStringLiteral("%1, n = %2").arg(name).arg(n.toInt()) : name;
    }
    }
    // Reached only for Source::None, whose case breaks out of the switch.
    return QString();
}

QJsonObject codeableConcept(const QString &system, const QString &code, const QString &display)
{
    return {
        {QStringLiteral("coding"), QJsonArray{QJsonObject{{QStringLiteral("system"), system},
                                                          {QStringLiteral("code"), code},
                                                          {QStringLiteral("display"), display}}}},
        {QStringLiteral("text"), display}};
}

QJsonObject observation(const codes::Code &code, double number, const QJsonObject &record,
                        const QString &uuid, const QString &patientUrl, const QString &deviceUrl)
{
    // The same text serves as the unit and as the UCUM code below.
    const QString unit = QLatin1String(code.unit);
    // The measurement's UUID and the value's code: the same value of the
    // same measurement is found again however often it is sent.
    const QString value = QStringLiteral("%1/%2").arg(uuid, QLatin1String(code.code));
    QJsonObject resource{
        {QStringLiteral("resourceType"), QStringLiteral("Observation")},
        {QStringLiteral("identifier"), QJsonArray{identifier(observationSystem, value)}},
        {QStringLiteral("status"), QStringLiteral("final")},
        {QStringLiteral("code"),
         codeableConcept(QLatin1String(code.system), QLatin1String(code.code),
                         QLatin1String(code.display))},
        {QStringLiteral("subject"), reference(patientUrl)},
        {QStringLiteral("effectiveDateTime"), record.value(QStringLiteral("time"))},
        {QStringLiteral("device"), reference(deviceUrl)},
        {QStringLiteral("valueQuantity"),
         QJsonObject{{QStringLiteral("value"), number},
                     {QStringLiteral("unit"), unit},
                     {QStringLiteral("system"), QLatin1String(codes::ucumSystem)},
                     {QStringLiteral("code"), unit}}},
    };
    // Only the LOINC codes carry a profile. They alone get meta.profile and the vital-signs
    // category that the profile expects.
    if (code.profile) {
        resource.insert(
            QStringLiteral("meta"),
            QJsonObject{{QStringLiteral("profile"), QJsonArray{QLatin1String(code.profile)}}});
        resource.insert(
            QStringLiteral("category"),
            QJsonArray{codeableConcept(
                QStringLiteral("http://terminology.hl7.org/CodeSystem/observation-category"),
                QStringLiteral("vital-signs"), QStringLiteral("Vital Signs"))});
    }
    const QString method = methodText(code.source, record);
    if (!method.isEmpty())
        resource.insert(QStringLiteral("method"), QJsonObject{{QStringLiteral("text"), method}});
    // The analysis note is taken from the whole record, so every observation of one measurement
    // carries the same note.
    const QString note = record.value(QStringLiteral("analysis_note")).toString();
    if (!note.isEmpty())
        resource.insert(QStringLiteral("note"),
                        QJsonArray{QJsonObject{{QStringLiteral("text"), note}}});
    // Derived from the same identifier value, so a resend reuses the same fullUrl as well as the
    // same search.
    const QString fullUrl = entryName(QStringLiteral("Observation|") + value);
    return entry(fullUrl, resource,
                 conditionalCreate(QStringLiteral("Observation"),
                                   identifierSearch(observationSystem, value)));
}

} // namespace

Patient patientOf(const registry::Person &person)
{
    // The birth date is passed as the register's ISO text; birthDate() later decides whether it
    // goes into the bundle.
    return {person.record, person.name, person.sex, person.born.iso()};
}

QString defaultIdentifierSystem(const QUuid &registerId)
{
    return QStringLiteral("urn:uuid:") + registerId.toString(QUuid::WithoutBraces);
}

QString identifierSystemProblem(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    // StrictMode makes QUrl refuse malformed text instead of repairing it. "record-numbers" has no
    // scheme and is refused; "urn:uuid:" followed by a UUID passes.
    if (text.isEmpty() || !url.isValid() || url.scheme().isEmpty() ||
        text.contains(QRegularExpression(QStringLiteral("\\s"))))
        return QStringLiteral("'%1' is no absolute URI, as "
                              "https://hospital.example/record-numbers")
            .arg(text);
    return QString();
}

std::optional<QString> birthDate(const QString &born)
{
    // A four-digit year, optionally a two-digit month 01-12, then optionally a day 01-31. A
    // one-digit month or any trailing time is refused.
    static const QRegularExpression form(
        QStringLiteral("^[0-9]{4}(-(0[1-9]|1[0-2])(-(0[1-9]|[12][0-9]|3[01]))?)?$"));
    if (!form.match(born).hasMatch())
        return std::nullopt;
    return born;
}

QJsonObject bundle(const Patient &patient, const std::vector<Record> &records,
                   const QString &identifierSystem)
{
    // The system is part of the name, so one record number under two systems yields two distinct
    // patient URLs.
    const QString patientUrl =
        entryName(QStringLiteral("Patient|%1|%2").arg(identifierSystem, patient.record));
    QJsonArray entries{patientEntry(patient, identifierSystem, patientUrl)};
    // One box per port, ahead of the observations that name it.
    std::map<int, QString> boxes;
    // Held back until every device is in entries, as described above.
    QJsonArray observations;
    for (const Record &record : records) {
        // Without its UUID a measurement's values would pass at the server
        // for those of any other without one.
        if (!record.error.isEmpty() || record.uuid.isNull())
            continue;
        // The record's JSON form is read by each code's recordKey. A key that is absent or null is
        // not a double and gives no observation.
        const QJsonObject values = recordformat::jsonObject(record);
        const QString uuid = record.uuid.toString(QUuid::WithoutBraces);
        for (const codes::Code &code : codes::all) {
            const QJsonValue value = values.value(QLatin1String(code.recordKey));
            if (!value.isDouble())
                continue;
            // A Device is made on the first value from a port. A port whose records give no values
            // adds no Device.
            auto box = boxes.find(record.port);
            if (box == boxes.end()) {
                const QString boxUrl = entryName(
                    QStringLiteral("Device|%1").arg(boxValue(identifierSystem, record.port)));
                box = boxes.emplace(record.port, boxUrl).first;
                entries.append(deviceEntry(identifierSystem, record.port, boxUrl));
            }
            observations.append(
                observation(code, value.toDouble(), values, uuid, patientUrl, box->second));
        }
    }
    for (const QJsonValue &observation : observations)
        entries.append(observation);
    return {{QStringLiteral("resourceType"), QStringLiteral("Bundle")},
            {QStringLiteral("type"), QStringLiteral("transaction")},
            {QStringLiteral("entry"), entries}};
}

QByteArray compact(const QJsonObject &bundle)
{
    // Compact output holds no line breaks, so one bundle fits on one line.
    return QJsonDocument(bundle).toJson(QJsonDocument::Compact);
}

} // namespace fhir
