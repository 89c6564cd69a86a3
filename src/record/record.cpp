#include "record/record.h"

#include "analysis/analysiswords.h"
#include "common/numbertext.h"
#include "record/recordcolumns.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>
#include <array>
#include <variant>
#include <vector>

namespace recordformat {

namespace {

// One value of the analysis as CSV and JSON write it: a number, a word, or
// missing (null in JSON, empty in CSV). Plain values rather than
// QJsonValue: a history writes seventeen of them per record.
struct AnalysisField
{
    const char *key;
    std::variant<std::monostate, double, QString> value;

    QJsonValue json() const
    {
        if (const double *number = std::get_if<double>(&value))
            return *number;
        if (const QString *word = std::get_if<QString>(&value))
            return *word;
        return QJsonValue();
    }
};

using FieldValue = std::variant<std::monostate, double, QString>;

FieldValue number(std::optional<double> value)
{
    return value ? FieldValue(*value) : FieldValue();
}

// Rounded as far as the equations and references are worth, halves to even
// as the evaluation rounds the phase angle.
FieldValue rounded(std::optional<double> value, int decimals)
{
    return value ? FieldValue(numbertext::roundHalfEven(*value, decimals)) : FieldValue();
}

template <typename T> FieldValue word(const std::optional<T> &value, QString (*key)(T))
{
    return value ? FieldValue(key(*value)) : FieldValue();
}

// The analysis's columns in the order CSV writes them; the header takes its
// names from here too.
std::vector<AnalysisField> analysisFields(const analysis::Analysis &result)
{
    const analysis::Subject &subject = result.subject;
    return {
        {"sex", word(subject.sex, &analysis::sexKey)},
        {"age", subject.age ? FieldValue(double(*subject.age)) : FieldValue()},
        {"height", number(subject.heightCm)},
        {"weight", number(subject.weightKg)},
        {"bmi", rounded(result.bmi, 1)},
        {"r_h", rounded(result.rh, 1)},
        {"xc_h", rounded(result.xch, 1)},
        {"biva_reference", result.referenceName},
        {"biva_distance", rounded(result.bivaDistance, 2)},
        {"biva_ellipse", word(result.bivaRegion, &analysis::toleranceRegionKey)},
        {"phase_angle_z", rounded(result.phaseAngleZ, 2)},
        {"phase_angle_class", word(result.phaseAngleClass, &analysis::phaseAngleClassKey)},
        {"ffm", rounded(result.ffm, 1)},
        {"fm", rounded(result.fm, 1)},
        {"fat_percent", rounded(result.fatPercent, 1)},
        {"tbw", rounded(result.tbw, 1)},
        {"analysis_note", result.notes.isEmpty() ? FieldValue() : FieldValue(result.note())},
    };
}

// What a spreadsheet may take for the start of a formula. A leading tab or
// carriage return counts too: some strip it before they look.
bool readsAsFormula(const QString &field)
{
    if (field.isEmpty())
        return false;
    const QChar first = field.front();
    return first == u'=' || first == u'+' || first == u'-' || first == u'@' || first == u'\t' ||
           first == u'\r';
}

// A CSV line built as bytes: '.' numbers straight into it, text quoted as
// RFC 4180 wants.
class CsvLine
{
public:
    void separator() { put(','); }
    void add(double value)
    {
        char digits[numbertext::generalDigitsMax];
        const int length = numbertext::writeGeneral(value, digits);
        for (int i = 0; i < length; ++i)
            put(digits[i]);
    }
    void add(const std::optional<double> &value)
    {
        if (value)
            add(*value);
    }
    void add(const QString &text)
    {
        // Words of ours (a sex, a reference's name, a class) are plain ASCII
        // that needs neither quotes nor the formula guard: byte for byte,
        // without a UTF-8 copy.
        const bool plain = std::all_of(text.begin(), text.end(), [](QChar c) {
            return c.unicode() >= 0x20 && c.unicode() < 0x7f && c != u',' && c != u'"';
        });
        if (!plain || readsAsFormula(text)) {
            flush();
            m_bytes += csvField(text).toUtf8();
            return;
        }
        for (const QChar c : text)
            put(char(c.unicode()));
    }
    void add(const FieldValue &value)
    {
        if (const double *number = std::get_if<double>(&value))
            add(*number);
        else if (const QString *text = std::get_if<QString>(&value))
            add(*text);
    }
    QByteArray end()
    {
        put('\r');
        put('\n');
        flush();
        return m_bytes;
    }

private:
    // Bytes gather here and go into m_bytes in pieces: a QByteArray
    // appended a character at a time costs more than the line itself.
    void put(char c)
    {
        if (m_used == sizeof m_buffer)
            flush();
        m_buffer[m_used++] = c;
    }
    void flush()
    {
        m_bytes.append(m_buffer, m_used);
        m_used = 0;
    }

    char m_buffer[256];
    int m_used = 0;
    QByteArray m_bytes;
};

} // namespace

Record fromMeasurement(const QDateTime &time, int port, const Measurement &measurement)
{
    return {time,         port,
            measurement,  measurement.failure ? badFrame(*measurement.failure) : QString(),
            std::nullopt, QUuid::createUuid()};
}

QString badFrame(const Failure &failure)
{
    // Overflow is a character below its shift or a value beyond 16 bits:
    // either way the frame is not what the box sends.
    QString meaning;
    switch (failure.number()) {
    case 13:
        meaning = QStringLiteral("a value is not a number");
        break;
    case 6:
        meaning = QStringLiteral("the frame is malformed");
        break;
    default:
        meaning = QStringLiteral("the frame cannot be read");
        break;
    }
    return QStringLiteral("bad frame: %1 (%2, %3)")
        .arg(meaning, failure.description(), QString::number(failure.number()));
}

QString csvField(const QString &field)
{
    const QString text = readsAsFormula(field) ? u'\'' + field : field;
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\r') &&
        !text.contains(u'\n'))
        return text;
    return u'"' + QString(text).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

QString isoTime(const QDateTime &time)
{
    // Written out digit by digit: QDateTime::toString() parses its format
    // anew for every call, and a history writes a time per record.
    const int offset = time.offsetFromUtc();
    const int minutes = qAbs(offset) / 60;
    const QDate date = time.date();
    const QTime clock = time.time();
    char text[29];
    // No field of a time a record can hold is negative; qAbs keeps a
    // corrupt one printable.
    const auto digits = [&text](int at, int value, int width) {
        value = qAbs(value);
        for (int i = width - 1; i >= 0; --i, value /= 10)
            text[at + i] = char('0' + value % 10);
    };
    digits(0, date.year(), 4);
    text[4] = '-';
    digits(5, date.month(), 2);
    text[7] = '-';
    digits(8, date.day(), 2);
    text[10] = 'T';
    digits(11, clock.hour(), 2);
    text[13] = ':';
    digits(14, clock.minute(), 2);
    text[16] = ':';
    digits(17, clock.second(), 2);
    text[19] = '.';
    digits(20, clock.msec(), 3);
    text[23] = offset < 0 ? '-' : '+';
    digits(24, minutes / 60, 2);
    text[26] = ':';
    digits(27, minutes % 60, 2);
    return QString::fromLatin1(text, sizeof text);
}

QByteArray csvHeader(bool withAnalysis)
{
    QStringList names{QStringLiteral("time"), QStringLiteral("port")};
    for (const columns::Column &column : columns::all)
        names << QLatin1String(column.key);
    if (withAnalysis) {
        for (const AnalysisField &field : analysisFields(analysis::Analysis()))
            names << QLatin1String(field.key);
    }
    names << QStringLiteral("error");
    return names.join(u',').toUtf8() + "\r\n";
}

QByteArray csv(const Record &record)
{
    CsvLine line;
    line.add(isoTime(record.time));
    line.separator();
    line.add(double(record.port));
    for (const columns::Column &column : columns::all) {
        line.separator();
        line.add(record.measurement.numbers[column.value]);
    }
    if (record.analysis) {
        for (const AnalysisField &field : analysisFields(*record.analysis)) {
            line.separator();
            line.add(field.value);
        }
    }
    line.separator();
    line.add(record.error);
    return line.end();
}

QJsonObject jsonObject(const Record &record)
{
    QJsonObject object{{QStringLiteral("time"), isoTime(record.time)},
                       {QStringLiteral("port"), record.port}};
    for (const columns::Column &column : columns::all) {
        const std::optional<double> &number = record.measurement.numbers[column.value];
        object.insert(QLatin1String(column.key), number ? QJsonValue(*number) : QJsonValue());
    }
    if (record.analysis) {
        for (const AnalysisField &field : analysisFields(*record.analysis))
            object.insert(QLatin1String(field.key), field.json());
        // How many people the ellipses rest on. A CSV journal's header fixes
        // its columns, so there the reference's name alone stands for it.
        const std::optional<int> &n = record.analysis->referenceGroupSize;
        object.insert(QStringLiteral("biva_reference_n"), n ? QJsonValue(*n) : QJsonValue());
    }
    if (!record.error.isEmpty())
        object.insert(QStringLiteral("error"), record.error);
    if (!record.uuid.isNull())
        object.insert(QStringLiteral("uuid"), record.uuid.toString(QUuid::WithoutBraces));
    return object;
}

QByteArray json(const Record &record)
{
    return QJsonDocument(jsonObject(record)).toJson(QJsonDocument::Compact) + '\n';
}

QByteArray line(Format format, const Record &record)
{
    switch (format) {
    case Format::Csv:
        return csv(record);
    case Format::Json:
        return json(record);
    case Format::Text:
        break;
    }
    return text(record);
}

QByteArray lineBreak(Format format)
{
    return format == Format::Csv ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");
}

} // namespace recordformat
