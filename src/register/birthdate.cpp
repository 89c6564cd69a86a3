/*
 * Holds a birth date to year, month or day. An unknown month or day is stored as 0, and a year of
 * 0 means no date. Each way of making one sets fields only when they form a valid date with a
 * positive year. earliest and latest bound the possible birth days. ageOn counts from the middle
 * day, while youngestOn and oldestOn count from latest and earliest. iso and shown both write
 * earliest, in a format chosen by precision.
 */
#include "register/birthdate.h"

#include "register/person.h"

#include <algorithm>

namespace registry {

namespace {

bool allDigits(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace

BirthDate::BirthDate(const QDate &day)
{
    // An invalid date, or a year before 1, leaves all three fields 0, so the result isNull.
    if (day.isValid() && day.year() > 0)
        day.getDate(&m_year, &m_month, &m_day);
}

BirthDate BirthDate::inYear(int year)
{
    BirthDate born;
    // Only the year matters, so the check uses 1 January.
    if (QDate(year, 1, 1).isValid() && year > 0)
        born.m_year = year;
    return born;
}

BirthDate BirthDate::inMonth(int year, int month)
{
    BirthDate born;
    // Checking the first of the month rejects a month outside 1 to 12. For example, inMonth(1980,
    // 13) stays null.
    if (QDate(year, month, 1).isValid() && year > 0) {
        born.m_year = year;
        born.m_month = month;
    }
    return born;
}

std::optional<BirthDate> BirthDate::fromIso(const QString &text)
{
    const QStringView view(text);
    if (text.size() == 4 && allDigits(view))
        return inYear(text.toInt());
    // Exactly four digits, a dash, then two digits. "1980-3" has six characters and falls through.
    if (text.size() == 7 && text[4] == u'-' && allDigits(view.left(4)) && allDigits(view.mid(5))) {
        const BirthDate born = inMonth(view.left(4).toInt(), view.mid(5).toInt());
        // A month outside 1 to 12, e.g. "1980-13", gives nothing rather than a null date.
        return born.isNull() ? std::nullopt : std::optional(born);
    }
    // Every other form is left to dateFromText.
    if (const std::optional<QDate> day = dateFromText(text))
        return BirthDate(*day);
    return std::nullopt;
}

BirthDate::Precision BirthDate::precision() const
{
    if (m_day != 0)
        return Precision::Day;
    return m_month != 0 ? Precision::Month : Precision::Year;
}

QDate BirthDate::earliest() const
{
    if (isNull())
        return QDate();
    // An unknown month or day counts as 1. So 1980 gives 1980-01-01, and 1980-03 gives 1980-03-01.
    return QDate(m_year, std::max(m_month, 1), std::max(m_day, 1));
}

QDate BirthDate::latest() const
{
    if (isNull())
        return QDate();
    switch (precision()) {
    case Precision::Year:
        return QDate(m_year, 12, 31);
    case Precision::Month:
        // The first of the next month, minus one day. So 1980-02 gives 1980-03-01 minus one, which
        // is 1980-02-29.
        return QDate(m_year, m_month, 1).addMonths(1).addDays(-1);
    case Precision::Day:
        break;
    }
    return earliest();
}

QDate BirthDate::middle() const
{
    const QDate first = earliest();
    // Integer division keeps the earlier middle day. For 1980, there are 365 days from 01-01 to
    // 12-31; half is 182, which gives 1980-07-01.
    return first.addDays(first.daysTo(latest()) / 2);
}

int BirthDate::ageOn(const QDate &date) const
{
    // The clamp makes a date before the middle day give 0, not a negative age.
    return std::max(0, registry::ageOn(middle(), date));
}

int BirthDate::youngestOn(const QDate &date) const
{
    // Being born as late as possible gives the lowest age.
    return std::max(0, registry::ageOn(latest(), date));
}

int BirthDate::oldestOn(const QDate &date) const
{
    return std::max(0, registry::ageOn(earliest(), date));
}

QString BirthDate::iso() const
{
    // The C locale is used, so a month is always written "yyyy-MM", whatever the user's locale.
    return isNull() ? QString() : earliest().toString(shownFormat(precision(), QLocale::c()));
}

QString BirthDate::shown(const QLocale &locale) const
{
    return isNull() ? QString() : earliest().toString(shownFormat(precision(), locale));
}

QString BirthDate::shownFormat(Precision precision, const QLocale &locale)
{
    switch (precision) {
    case Precision::Year:
        return QStringLiteral("yyyy");
    case Precision::Month:
        // Only the German language gets "MM.yyyy". Every other language keeps ISO order.
        return locale.language() == QLocale::German ? QStringLiteral("MM.yyyy")
                                                    : QStringLiteral("yyyy-MM");
    case Precision::Day:
        break;
    }
    return QStringLiteral("yyyy-MM-dd");
}

} // namespace registry
