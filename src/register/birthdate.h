#pragma once

#include <QDate>
#include <QLocale>
#include <QString>

#include <optional>

namespace registry {

// A date of birth as far as it is known: many practices know only the year,
// or the month and year, of someone's birth, and a day made up for them
// would give an age that is wrong for part of every year.
class BirthDate
{
public:
    enum class Precision { Year, Month, Day };

    // None: isNull().
    BirthDate() = default;
    // A whole date; an invalid one gives none. Not explicit: every whole
    // date is a date of birth.
    BirthDate(const QDate &day);
    // None where the year or month is no calendar's.
    static BirthDate inYear(int year);
    static BirthDate inMonth(int year, int month);
    // "1980", "1980-03" or "1980-03-15", exactly; nothing for anything else,
    // 1980-3 and 1980-02-30 included.
    static std::optional<BirthDate> fromIso(const QString &text);

    bool isNull() const { return m_year == 0; }
    Precision precision() const;
    int year() const { return m_year; }
    // 0 where unknown.
    int month() const { return m_month; }

    // The first and last day the person may have been born on, and the day
    // halfway between (the earlier of two middle days).
    QDate earliest() const;
    QDate latest() const;
    QDate middle() const;

    // Whole years completed on date, born on the middle day: the age the
    // analysis takes. Never below 0.
    int ageOn(const QDate &date) const;
    // The ages on date of someone born on the latest and on the earliest
    // possible day.
    int youngestOn(const QDate &date) const;
    int oldestOn(const QDate &date) const;

    // "1980", "1980-03" or "1980-03-15", as the register and the records
    // keep it; empty for none.
    QString iso() const;
    // As a person reads it: a month in German "03.1980"; a whole date in ISO
    // in every locale, since a day and month read the wrong way round make
    // another person.
    QString shown(const QLocale &locale) const;
    // The QDate format shown() writes a date of that precision with.
    static QString shownFormat(Precision precision, const QLocale &locale);

    friend bool operator==(const BirthDate &a, const BirthDate &b)
    {
        return a.m_year == b.m_year && a.m_month == b.m_month && a.m_day == b.m_day;
    }
    friend bool operator!=(const BirthDate &a, const BirthDate &b) { return !(a == b); }

private:
    int m_year = 0;
    int m_month = 0;
    int m_day = 0;
};

} // namespace registry
