#include "analysis/reference.h"

#include "analysis/bounds.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

#include <array>
#include <cmath>
#include <set>
#include <vector>

// A lab's own BIVA reference, read from its JSON file and judged before it
// is used.
namespace analysis {

namespace {

// What a lab's reference of adults, in Ω/m, may hold. The means lie where
// bodies measure (see VectorBounds); an Xc/H mean below 5 is far below any
// built-in reference's (30.8 to 38.3).
// The built-in references' SDs run from 32.5 to 49.0 Ω/m for R/H and 4.8 to
// 7.7 for Xc/H: a third of those or three times them is no population of
// adults measured alike, but a file in Ω/cm or a typing error.
struct ReferenceBounds
{
    const char *key;
    double minimum;
    double maximum;
};
constexpr std::array<ReferenceBounds, 4> referenceBounds{{
    {"r_h_mean", VectorBounds::rhMin, VectorBounds::rhMax},
    {"r_h_sd", 10.0, 150.0},
    {"xc_h_mean", 5.0, VectorBounds::xchMax},
    {"xc_h_sd", 1.5, 25.0},
}};

// Reads one field of a lab's reference file, or says what is wrong with it.
class FieldReader
{
public:
    explicit FieldReader(const QJsonObject &object, QString prefix = {})
        : m_object(object), m_prefix(std::move(prefix))
    {
    }

    std::optional<ReferenceFileError> error() const { return m_error; }

    QJsonValue value(const char *key, bool required = true)
    {
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (value.isUndefined() && required)
            fail(ReferenceFileError::MissingField, key);
        return value;
    }
    QString text(const char *key)
    {
        const QJsonValue v = value(key);
        if (!v.isUndefined() && !v.isString())
            fail(ReferenceFileError::NotText, key);
        return v.toString();
    }
    double number(const char *key)
    {
        const QJsonValue v = value(key);
        if (!v.isUndefined() && !v.isDouble())
            fail(ReferenceFileError::NotANumber, key);
        return v.toDouble();
    }
    std::optional<int> wholeNumber(const char *key, bool required = true)
    {
        const QJsonValue v = value(key, required);
        if (v.isUndefined())
            return std::nullopt;
        const double number = v.toDouble(0.5);
        if (!v.isDouble() || number != std::floor(number) || std::abs(number) > 1e9) {
            fail(ReferenceFileError::NotAWholeNumber, key);
            return std::nullopt;
        }
        return static_cast<int>(number);
    }
    void fail(ReferenceFileError::Kind kind, const char *key, double minimum = 0,
              double maximum = 0)
    {
        if (!m_error)
            m_error = ReferenceFileError{kind, m_prefix + QLatin1String(key), {}, minimum, maximum};
    }

private:
    QJsonObject m_object;
    QString m_prefix;
    std::optional<ReferenceFileError> m_error;
};

// The first key that an object of the document holds twice, with the keys
// of the objects around it ("male.n"). The JSON parser keeps the last of
// them silently, so a file edited by hand could hide a corrected value
// behind a stale one. The text is valid JSON by the time this reads it.
std::optional<QString> duplicateKey(const QByteArray &json)
{
    struct Level
    {
        bool object;
        bool expectingKey;
        QString key;
        std::set<QString> keys;
    };
    std::vector<Level> levels;
    for (qsizetype i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (c == '"') {
            qsizetype end = i + 1;
            while (end < json.size() && json[end] != '"')
                end += json[end] == '\\' ? 2 : 1;
            if (!levels.empty() && levels.back().object && levels.back().expectingKey) {
                // The key as the parser reads it, escapes and all.
                const QString key = QJsonDocument::fromJson('[' + json.mid(i, end - i + 1) + ']')
                                        .array()
                                        .at(0)
                                        .toString();
                Level &level = levels.back();
                level.expectingKey = false;
                level.key = key;
                if (!level.keys.insert(key).second) {
                    QStringList path;
                    for (const Level &outer : levels)
                        path << outer.key;
                    return path.join(u'.');
                }
            }
            i = end;
        } else if (c == '{' || c == '[') {
            levels.push_back({c == '{', c == '{', {}, {}});
        } else if (c == '}' || c == ']') {
            levels.pop_back();
        } else if (c == ',' && !levels.empty() && levels.back().object) {
            levels.back().expectingKey = true;
        }
    }
    return std::nullopt;
}

std::variant<BivaGroup, ReferenceFileError> groupFromJson(const QJsonObject &file, const char *sex)
{
    FieldReader top(file);
    const QJsonValue value = top.value(sex);
    if (const auto error = top.error())
        return *error;
    if (!value.isObject())
        return ReferenceFileError{ReferenceFileError::NotAnObject, QLatin1String(sex), {}};
    FieldReader reader(value.toObject(), QLatin1String(sex) + u'.');
    BivaGroup group;
    group.n = reader.wholeNumber("n").value_or(0);
    group.rhMean = reader.number("r_h_mean");
    group.rhSd = reader.number("r_h_sd");
    group.xchMean = reader.number("xc_h_mean");
    group.xchSd = reader.number("xc_h_sd");
    group.r = reader.number("r");
    if (const auto error = reader.error())
        return *error;
    if (group.n < referenceGroupMin)
        reader.fail(ReferenceFileError::TooFewPeople, "n");
    const double values[] = {group.rhMean, group.rhSd, group.xchMean, group.xchSd};
    for (std::size_t i = 0; i < referenceBounds.size() && !reader.error(); ++i) {
        const ReferenceBounds &bounds = referenceBounds[i];
        if (!(values[i] >= bounds.minimum && values[i] <= bounds.maximum))
            reader.fail(ReferenceFileError::OutOfRange, bounds.key, bounds.minimum, bounds.maximum);
    }
    if (!(std::abs(group.r) < 1))
        reader.fail(ReferenceFileError::CorrelationOutOfRange, "r");
    if (const auto error = reader.error())
        return *error;
    return group;
}

} // namespace

QString describe(const ReferenceFileError &error)
{
    switch (error.kind) {
    case ReferenceFileError::Unreadable:
        return QStringLiteral("it cannot be read: %1").arg(error.detail);
    case ReferenceFileError::NotJson:
        return QStringLiteral("it is not JSON: %1").arg(error.detail);
    case ReferenceFileError::NotAnObject:
        return error.field.isEmpty()
                   ? QStringLiteral("it is not a JSON object")
                   : QStringLiteral("\"%1\" is not an object of n, means, SDs and r")
                         .arg(error.field);
    case ReferenceFileError::MissingField:
        return QStringLiteral("\"%1\" is missing").arg(error.field);
    case ReferenceFileError::NotText:
        return QStringLiteral("\"%1\" is not a text").arg(error.field);
    case ReferenceFileError::NotANumber:
        return QStringLiteral("\"%1\" is not a number").arg(error.field);
    case ReferenceFileError::NotAWholeNumber:
        return QStringLiteral("\"%1\" is not a whole number").arg(error.field);
    case ReferenceFileError::NotAFile:
        return QStringLiteral("it is not a regular file");
    case ReferenceFileError::DuplicateKey:
        return QStringLiteral("\"%1\" is given more than once").arg(error.field);
    case ReferenceFileError::TooFewPeople:
        return QStringLiteral("\"%1\" must be at least %2").arg(error.field).arg(referenceGroupMin);
    case ReferenceFileError::OutOfRange:
        return QStringLiteral("\"%1\" must lie between %2 and %3 Ω/m: a reference gives R/H and "
                              "Xc/H in Ω/m, with the height in metres")
            .arg(error.field, QString::number(error.minimum), QString::number(error.maximum));
    case ReferenceFileError::CorrelationOutOfRange:
        return QStringLiteral("\"%1\" must lie between -1 and 1, both excluded").arg(error.field);
    case ReferenceFileError::AgeRangeReversed:
        return QStringLiteral("\"age_min\" is above \"age_max\"");
    case ReferenceFileError::NameTaken:
        return QStringLiteral("\"name\" is %1, the name of a built-in reference; a lab's "
                              "reference needs a name of its own")
            .arg(error.detail);
    }
    return {};
}

std::variant<BivaReference, ReferenceFileError> referenceFromJson(const QByteArray &json)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return ReferenceFileError{ReferenceFileError::NotJson, {}, parseError.errorString()};
    if (!document.isObject())
        return ReferenceFileError{ReferenceFileError::NotAnObject, {}, {}};
    if (const std::optional<QString> key = duplicateKey(json))
        return ReferenceFileError{ReferenceFileError::DuplicateKey, *key, {}};
    const QJsonObject file = document.object();

    FieldReader reader(file);
    BivaReference reference;
    reference.name = reader.text("name");
    reference.citation = reader.text("citation");
    reference.ageMin = reader.wholeNumber("age_min", false);
    reference.ageMax = reader.wholeNumber("age_max", false);
    if (const auto error = reader.error())
        return *error;
    if (reference.name.trimmed().isEmpty())
        return ReferenceFileError{ReferenceFileError::MissingField, QStringLiteral("name"), {}};
    for (const BivaReference &builtIn : builtInReferences()) {
        // Case aside too: "Piccoli1995" would read as the paper's in any record.
        if (reference.name.trimmed().compare(builtIn.name, Qt::CaseInsensitive) == 0)
            return ReferenceFileError{ReferenceFileError::NameTaken, QStringLiteral("name"),
                                      reference.name};
    }
    if (reference.ageMin && reference.ageMax && *reference.ageMin > *reference.ageMax)
        return ReferenceFileError{
            ReferenceFileError::AgeRangeReversed, QStringLiteral("age_min"), {}};

    for (const auto &[sex, group] :
         {std::pair{"male", &reference.male}, std::pair{"female", &reference.female}}) {
        auto parsed = groupFromJson(file, sex);
        if (const auto *error = std::get_if<ReferenceFileError>(&parsed))
            return *error;
        *group = std::get<BivaGroup>(parsed);
    }
    return reference;
}

std::variant<BivaReference, ReferenceFileError> referenceFromFile(const QString &path)
{
    // A FIFO or a device would block the read, and the window with it,
    // until something writes to it: only a regular file is opened.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        return ReferenceFileError{ReferenceFileError::NotAFile, {}, {}};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return ReferenceFileError{ReferenceFileError::Unreadable, {}, file.errorString()};
    // A reference is a few hundred bytes; anything far larger is not one,
    // and is not read whole into memory.
    constexpr qint64 sizeLimit = 1 << 20;
    const QByteArray json = file.read(sizeLimit + 1);
    if (json.size() > sizeLimit)
        return ReferenceFileError{
            ReferenceFileError::NotJson, {}, QStringLiteral("larger than 1 MiB")};
    if (file.error() != QFileDevice::NoError)
        return ReferenceFileError{ReferenceFileError::Unreadable, {}, file.errorString()};
    return referenceFromJson(json);
}

} // namespace analysis
