#include "report/plots/dateticks.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QLocale>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

namespace dateticks {

namespace {

// A step between date ticks: days, months or years, so many at a time.
struct Step
{
    enum Unit { Day, Month, Year } unit;
    int count;
};
constexpr std::array<Step, 15> steps{{{Step::Day, 1},
                                      {Step::Day, 2},
                                      {Step::Day, 7},
                                      {Step::Day, 14},
                                      {Step::Month, 1},
                                      {Step::Month, 2},
                                      {Step::Month, 3},
                                      {Step::Month, 6},
                                      {Step::Year, 1},
                                      {Step::Year, 2},
                                      {Step::Year, 5},
                                      {Step::Year, 10},
                                      {Step::Year, 20},
                                      {Step::Year, 50},
                                      {Step::Year, 100}}};

QString dateLabel(const QDate &date, Step::Unit unit)
{
    switch (unit) {
    case Step::Day:
        return date.toString(Qt::ISODate);
    case Step::Month:
        // English month names whatever the user's language, as the captions.
        return QLocale::c().toString(date, QStringLiteral("MMM yyyy"));
    case Step::Year:
        break;
    }
    return QString::number(date.year());
}

// The step's dates at midnight from low to high, or none where there would
// be more than most: so fine a step is not worth its labels.
std::optional<std::vector<QDate>> stepDates(const Step &step, double low, double high,
                                            std::size_t most)
{
    const QDate first = QDateTime::fromMSecsSinceEpoch(qint64(std::floor(low))).date();
    QDate date = first;
    // The first date on the step: days of the Julian count (its day 0 was a
    // Monday, so 7 and 14 fall on Mondays), whole months and whole years.
    switch (step.unit) {
    case Step::Day:
        date = first.addDays(-(first.toJulianDay() % step.count));
        break;
    case Step::Month:
        date = QDate(first.year(), first.month() - (first.month() - 1) % step.count, 1);
        break;
    case Step::Year:
        date = QDate(first.year() - first.year() % step.count, 1, 1);
        break;
    }
    std::vector<QDate> dates;
    for (;; date = step.unit == Step::Day     ? date.addDays(step.count)
                   : step.unit == Step::Month ? date.addMonths(step.count)
                                              : date.addYears(step.count)) {
        const double at = double(QDateTime(date, QTime(0, 0)).toMSecsSinceEpoch());
        if (!date.isValid() || at > high)
            return dates;
        if (at < low)
            continue;
        if (dates.size() == most)
            return std::nullopt;
        dates.push_back(date);
    }
}

QRectF labelRect(const Tick &tick, const QFontMetricsF &metrics)
{
    const double width = metrics.horizontalAdvance(tick.label);
    return QRectF(tick.x - width / 2.0, 0, width, metrics.height());
}

// Ticks whose labels keep a gap between them, taken from the left.
std::vector<Tick> thinned(const std::vector<Tick> &ticks, const QFontMetricsF &metrics)
{
    const double gap = metrics.height();
    std::vector<Tick> kept;
    double right = -std::numeric_limits<double>::infinity();
    for (const Tick &tick : ticks) {
        const QRectF rect = labelRect(tick, metrics);
        if (rect.left() >= right + gap) {
            kept.push_back(tick);
            right = rect.right();
        }
    }
    return kept;
}

} // namespace

std::vector<Tick> ticks(double low, double high, double left, double right, const QRectF &bounds,
                        const QFontMetricsF &metrics)
{
    if (!(high > low) || !(right > left))
        return {};
    const auto x = [&](double ms) { return left + (ms - low) / (high - low) * (right - left); };
    // No more labels than the narrowest, a year's, would fit.
    const auto fitting = std::size_t(
        std::max(0.0, (right - left) /
                          (metrics.horizontalAdvance(QStringLiteral("0000")) + metrics.height())));
    // Should no step fit whole, the one that keeps the most labels apart,
    // the coarser of equals, whose labels keep a regular rhythm.
    std::vector<Tick> most;
    for (const Step &step : steps) {
        const std::optional<std::vector<QDate>> dates = stepDates(step, low, high, fitting + 1);
        if (!dates)
            continue;
        std::vector<Tick> ticks;
        for (const QDate &date : *dates) {
            const Tick tick{x(double(QDateTime(date, QTime(0, 0)).toMSecsSinceEpoch())),
                            dateLabel(date, step.unit)};
            const QRectF rect = labelRect(tick, metrics);
            if (rect.left() >= bounds.left() && rect.right() <= bounds.right())
                ticks.push_back(tick);
        }
        std::vector<Tick> apart = thinned(ticks, metrics);
        if (ticks.size() >= 2 && apart.size() == ticks.size())
            return ticks;
        if (apart.size() >= most.size())
            most = std::move(apart);
    }
    return most;
}

} // namespace dateticks
