/*
 * Reads a velumet-measure CSV journal back as visits. csvRecords splits the text into records of
 * fields. readJournal accepts the file only when its first record equals one of the two csvHeader
 * forms, and finds each column by name. It then skips repeated headers, counts error records as
 * failed, and parses time, port and values. For analysed journals it also parses weight, height,
 * sex and age. journalMismatch compares each record's sex and age with a person.
 */
#include "register/journal.h"

#include <QStringList>

namespace registry {

namespace {

// RFC 4180 records: fields split at commas, quoted ones with doubled
// quotes, records ended by CRLF (LF taken too). Nothing when the quoting
// is broken.
std::optional<std::vector<QStringList>> csvRecords(const QString &text)
{
    std::vector<QStringList> records;
    QStringList fields;
    QString field;
    // quoted means the scan is inside quotes. wasQuoted means the current field opened with a
    // quote, so nothing but a comma or a line end may follow its closing quote.
    bool quoted = false;
    bool wasQuoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c != u'"') {
                field += c;
            } else if (i + 1 < text.size() && text.at(i + 1) == u'"') {
                field += c;
                ++i;
            } else {
                quoted = false;
            }
        } else if (c == u'"') {
            // An opening quote in the middle of an unquoted field, or a second one after a field
            // closed, is broken quoting.
            if (!field.isEmpty() || wasQuoted)
                return std::nullopt;
            quoted = wasQuoted = true;
        } else if (c == u',') {
            fields << field;
            field.clear();
            wasQuoted = false;
        } else if (c == u'\r' || c == u'\n') {
            // CRLF is taken as one ending, so no empty record appears between the two characters.
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            // A line end always closes a record. So a blank line gives a record of one empty
            // field, which readJournal rejects by its field count.
            fields << field;
            records.push_back(fields);
            fields.clear();
            field.clear();
            wasQuoted = false;
        } else {
            if (wasQuoted)
                return std::nullopt;
            field += c;
        }
    }
    // Text that ends inside quotes is broken.
    if (quoted)
        return std::nullopt;
    // A last record without a line break is kept. Text that ends with a line break adds nothing
    // more.
    if (!fields.isEmpty() || !field.isEmpty()) {
        fields << field;
        records.push_back(fields);
    }
    return records;
}

// A number as the records write it, '.' and no grouping; empty is missing.
bool readNumber(const QString &text, std::optional<double> &number)
{
    if (text.isEmpty()) {
        number.reset();
        return true;
    }
    bool ok = false;
    const double value = text.toDouble(&ok);
    // Text that parses is still refused if it holds a comma or an exponent, e.g. "1e3", since the
    // records write neither.
    if (!ok || text.contains(u',') || text.contains(u'e', Qt::CaseInsensitive))
        return false;
    number = value;
    return true;
}

} // namespace

std::variant<Journal, QString> readJournal(const QByteArray &bytes)
{
    const QString text = QString::fromUtf8(bytes);
    const std::optional<std::vector<QStringList>> records = csvRecords(text);
    // Empty input gives no records and gets this same reason.
    if (!records || records->empty())
        return QStringLiteral("it is no CSV journal of velumet-measure");
    const QStringList header = records->front();
    const auto names = [](bool withAnalysis) {
        // The column names are csvHeader's text, less its last two characters, split at commas.
        return QString::fromUtf8(recordformat::csvHeader(withAnalysis).chopped(2)).split(u',');
    };
    // The header must match one form exactly, names and order alike. Which form it matches sets
    // withAnalysis.
    const bool withAnalysis = header == names(true);
    if (!withAnalysis && header != names(false))
        return QStringLiteral("its first line is no header of velumet-measure's CSV records");
    const qsizetype columns = header.size();
    const auto at = [&header](const char *name) { return header.indexOf(QLatin1String(name)); };
    // The five values in Measurement::Value's order.
    const qsizetype valueAt[Measurement::valueCount] = {
        at("resistance"), at("reactance"), at("r_hand"), at("r_foot"), at("phase_angle")};

    Journal journal;
    for (std::size_t line = 1; line < records->size(); ++line) {
        const QStringList &fields = (*records)[line];
        const QString where = QStringLiteral("line %1").arg(line + 1);
        // Every record must have as many fields as the header.
        if (fields.size() != columns)
            return where + QStringLiteral(" has %1 fields, not %2").arg(fields.size()).arg(columns);
        // Journals joined end to end repeat the header.
        if (fields == header)
            continue;
        // A record with error text counts as failed and gives no visit.
        if (!fields.at(at("error")).isEmpty()) {
            ++journal.failed;
            continue;
        }
        Visit visit;
        // A journal does not say which program took it: empty, not a guess.
        visit.version = QStringLiteral("");
        visit.time = QDateTime::fromString(fields.at(at("time")), Qt::ISODateWithMs);
        bool portOk = false;
        visit.port = fields.at(at("port")).toInt(&portOk);
        // The time must be ISO with an offset or UTC. A time that Qt reads as local time is
        // rejected.
        if (!visit.time.isValid() || visit.time.timeSpec() == Qt::LocalTime || !portOk)
            return where + QStringLiteral(" has no time or port as the records write them");
        for (int value = 0; value < Measurement::valueCount; ++value) {
            // valueAt maps each Measurement value to the column it was read from.
            if (!readNumber(fields.at(valueAt[value]), visit.values[value]))
                return where + QStringLiteral(" has a value that is no number");
        }
        // Weight and height are read only in analysed journals. Otherwise they keep Visit's
        // defaults.
        if (withAnalysis && (!readNumber(fields.at(at("weight")), visit.weightKg) ||
                             !readNumber(fields.at(at("height")), visit.heightCm)))
            return where + QStringLiteral(" has a weight or height that is no number");
        std::optional<analysis::Sex> sex;
        std::optional<int> age;
        if (withAnalysis) {
            const QString sexText = fields.at(at("sex"));
            const QString ageText = fields.at(at("age"));
            sex = analysis::sexFromText(sexText);
            bool ageOk = false;
            // toInt fails on empty text, so an empty age is allowed and cleared below.
            age = ageText.toInt(&ageOk);
            // A non-empty sex that sexFromText does not know, or an age that is not an integer, is
            // an error. Empty fields mean missing.
            if ((!sex && !sexText.isEmpty()) || (!ageOk && !ageText.isEmpty()))
                return where + QStringLiteral(" has a sex or age as no record writes it");
            if (!ageOk)
                age.reset();
        }
        // All four vectors grow together, so the same index in each belongs to one visit.
        journal.visits.push_back(visit);
        journal.lines.push_back(int(line + 1));
        journal.sexes.push_back(sex);
        journal.ages.push_back(age);
    }
    return journal;
}

QString journalMismatch(const Journal &journal, const Person &person)
{
    // Records are checked in file order. The first mismatch found is the one reported.
    for (std::size_t index = 0; index < journal.visits.size(); ++index) {
        const Visit &visit = journal.visits[index];
        const std::optional<analysis::Sex> &sex = journal.sexes[index];
        const std::optional<int> &age = journal.ages[index];
        const QString where = QStringLiteral("line %1").arg(journal.lines[index]);
        // A record without a sex matches anyone.
        if (sex && *sex != person.sex)
            return QStringLiteral("%1 is a record of a %2, and %3 is %4")
                .arg(where, analysis::sexKey(*sex), person.record, analysis::sexKey(person.sex));
        // This is the person's age on the record's date.
        const int theirs = ageOn(person.born, visit.time.date());
        // A record without an age is not compared.
        if (age && *age != theirs)
            return QStringLiteral("%1 is a record of someone aged %2, and %3 was %4 then")
                .arg(where)
                .arg(*age)
                .arg(person.record)
                .arg(theirs);
    }
    return QString();
}

} // namespace registry
