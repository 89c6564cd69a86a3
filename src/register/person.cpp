#include "register/person.h"

#include <QVector>

namespace registry {

QString normalized(const QString &text)
{
    return text.trimmed().normalized(QString::NormalizationForm_C);
}

QString recordNumberProblem(const QString &record)
{
    // Characters as a reader counts them, not UTF-16 units.
    const QList<uint> characters = normalized(record).toUcs4();
    if (characters.isEmpty() || characters.size() > recordNumberMaxLength)
        return QStringLiteral("a record number has 1 to %1 characters, not %2")
            .arg(recordNumberMaxLength)
            .arg(characters.size());
    for (const uint c : characters) {
        // A zero-width space or a direction mark would make a record number
        // that lists like another.
        const QChar::Category category = QChar::category(char32_t(c));
        if (category == QChar::Other_Control || category == QChar::Other_Format)
            return QStringLiteral("a record number holds no control or format characters");
    }
    return QString();
}

std::optional<QDate> dateFromText(const QString &text)
{
    // QDate reads "2023-2-3" as well; a register's dates are written in one
    // way only.
    if (text.size() != 10)
        return std::nullopt;
    const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    return date.isValid() ? std::optional(date) : std::nullopt;
}

QString bornProblem(const BirthDate &born, const QDate &today)
{
    if (born.isNull())
        return QStringLiteral("the date of birth is no date");
    if (born.earliest() > today)
        return QStringLiteral("the date of birth %1 is in the future").arg(born.iso());
    if (born.latest() < earliestBorn)
        return QStringLiteral("the date of birth %1 is before %2")
            .arg(born.iso(), earliestBorn.toString(Qt::ISODate));
    return QString();
}

int ageOn(const QDate &born, const QDate &date)
{
    // Each of QDate's year(), month() and day() works the calendar out
    // anew; a history asks for an age per record.
    int bornYear = 0, bornMonth = 0, bornDay = 0, year = 0, month = 0, day = 0;
    born.getDate(&bornYear, &bornMonth, &bornDay);
    date.getDate(&year, &month, &day);
    int age = year - bornYear;
    // Born on 29 February: the birthday of a common year is 1 March.
    if (month < bornMonth || (month == bornMonth && day < bornDay))
        --age;
    return age;
}

void setAgeOn(analysis::Subject &subject, const BirthDate &born, const QDate &date)
{
    subject.age = born.ageOn(date);
    const analysis::AgeRange possible{born.youngestOn(date), born.oldestOn(date)};
    if (possible.youngest != possible.oldest)
        subject.possibleAges = possible;
    else
        subject.possibleAges.reset();
}

QString heightProblem(double heightCm)
{
    using Limits = analysis::SubjectLimits;
    if (!(heightCm >= Limits::heightMinCm && heightCm <= Limits::heightMaxCm))
        return QStringLiteral("a height is %1 to %2 cm")
            .arg(Limits::heightMinCm)
            .arg(Limits::heightMaxCm);
    return QString();
}

} // namespace registry
