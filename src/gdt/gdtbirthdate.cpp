/*
 * Parses the eight-digit 3103 text into a birth date known to the day, the month or only the year.
 */
#include "gdt/gdtbirthdate.h"

#include <algorithm>

namespace gdt {

std::optional<registry::BirthDate> birthDateFromField(const QString &text)
{
    const bool digits = text.size() == 8 && std::all_of(text.begin(), text.end(), [](QChar c) {
                            return c >= u'0' && c <= u'9';
                        });
    if (!digits)
        return std::nullopt;
    const int day = QStringView(text).left(2).toInt();
    const int month = QStringView(text).mid(2, 2).toInt();
    const int year = QStringView(text).mid(4, 4).toInt();
    registry::BirthDate born;
    // 00001980 gives 1980 and 00051980 gives May 1980. A day with a zero month, such as 15001980,
    // reaches the QDate branch and is left to isNull below.
    if (day == 0 && month == 0)
        born = registry::BirthDate::inYear(year);
    else if (day == 0)
        born = registry::BirthDate::inMonth(year, month);
    else
        born = QDate(year, month, day);
    return born.isNull() ? std::nullopt : std::optional(born);
}

} // namespace gdt
