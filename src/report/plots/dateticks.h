#pragma once

#include <QRectF>
#include <QString>

#include <vector>

class QFontMetricsF;

// The ticks along a time axis: midnights a day, a week, a month or some
// years apart, as many as their labels leave room for.
namespace dateticks {

struct Tick
{
    // In the device's coordinates.
    double x = 0;
    // "2026-03-02", "Mar 2026" or "2026", centred on x; English whatever
    // the user's language, as the graphs' captions.
    QString label;
};

// The ticks of the finest step whose labels, set in the font of metrics,
// stand apart inside bounds, on an axis that runs from low to high
// milliseconds since the epoch at left to right.
std::vector<Tick> ticks(double low, double high, double left, double right, const QRectF &bounds,
                        const QFontMetricsF &metrics);

} // namespace dateticks
