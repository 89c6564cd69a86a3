/*
 * Gives axes ticks of 1, 2 or 5 times a power of ten, about five to an axis; widens ranges outward
 * to whole steps; formats labels with the step's decimals; and maps data so that values grow
 * upwards.
 */
#include "report/plots/axisticks.h"

#include "report/analysistext.h"

#include <algorithm>
#include <cmath>

namespace axisticks {

double step(double span)
{
    const double rough = span / 5.0;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (const double factor : {1.0, 2.0, 5.0}) {
        // Span 37 gives rough 7.4 and power 1; none of 1, 2, 5 reaches 7.4, so the loop falls
        // through to 10.
        if (factor * power >= rough)
            return factor * power;
    }
    return 10.0 * power;
}

std::vector<double> ticks(double low, double high)
{
    const double size = step(high - low);
    std::vector<double> out;
    // The 1e-9 tolerances keep ticks at low or high despite rounding.
    for (double tick = std::ceil(low / size - 1e-9) * size; tick <= high + size * 1e-9;
         tick += size)
        out.push_back(tick);
    return out;
}

std::pair<double, double> widened(double low, double high)
{
    const double size = step(high - low);
    return {std::floor(low / size) * size, std::ceil(high / size) * size};
}

QString text(double value, double low, double high)
{
    // Step 0.2 gives floor(log10) -1, so one decimal; step 10 gives none.
    const int decimals = std::max(0, -int(std::floor(std::log10(step(high - low)))));
    return analysistext::number(value, decimals);
}

QTransform upwards(const QRectF &range, const QRectF &area)
{
    const double sx = area.width() / range.width();
    const double sy = area.height() / range.height();
    // range.top(), the smaller value, lands on area.bottom().
    return QTransform(sx, 0, 0, -sy, area.left() - range.left() * sx,
                      area.bottom() + range.top() * sy);
}

} // namespace axisticks
