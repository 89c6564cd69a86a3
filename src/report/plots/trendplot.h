#pragma once

#include "analysis/reference.h"
#include "report/plots/dateticks.h"

#include <QDateTime>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

class QFontMetricsF;
class QPainter;

// One of a person's values over the dates of their visits, on a real time
// axis: the gaps between points are the weeks between visits. One painting
// routine draws it on the screen, into the PDF report and into a PNG.
namespace trendplot {

enum class Quantity { PhaseAngle, Weight, FatFreeMass, BodyFat, Water };
// In the order the window offers them.
inline constexpr std::array<Quantity, 5> quantities{Quantity::PhaseAngle, Quantity::Weight,
                                                    Quantity::FatFreeMass, Quantity::BodyFat,
                                                    Quantity::Water};

// "Phase angle (°)", "Weight (kg)", "Fat-free mass (kg)", "Body fat (%)",
// "Water (L)".
QString caption(Quantity quantity);

// One visit's values, as the analysis gives them now.
struct Visit
{
    QDateTime time;
    std::optional<double> phaseAngle;
    std::optional<double> weightKg;
    std::optional<double> ffmKg;
    std::optional<double> fatPercent;
    std::optional<double> waterL;
    // The measurement on display, drawn marked.
    bool current = false;
};

struct Scene
{
    Quantity quantity = Quantity::PhaseAngle;
    // Oldest first.
    std::vector<QDateTime> times;
    // One per time; a missing value breaks the line, it is not a zero.
    std::vector<std::optional<double>> values;
    // The point drawn as the one on display.
    std::optional<std::size_t> marked;
    // Healthy people's P5 to P95, behind the phase angle only.
    std::optional<analysis::PhaseAngleBand> band;
};

// The quantity's values of the visits in the order of their times, the
// current one marked; visits without a valid time cannot be placed and are
// left out. The band goes with the phase angle alone.
Scene sceneOf(Quantity quantity, const std::vector<Visit> &visits,
              std::optional<analysis::PhaseAngleBand> band);

// The data space the graph shows: x milliseconds since the epoch, y the
// value, widened to whole ticks; top() is the lowest value.
QRectF dataRange(const Scene &scene);

// Where the data goes inside bounds, leaving room for ticks and captions
// set in the font of metrics.
QRectF plotArea(const QRectF &bounds, const QFontMetricsF &metrics);

// Data space to the device's coordinates, for a graph painted into bounds.
QTransform mapping(const Scene &scene, const QRectF &bounds, const QFontMetricsF &metrics);

using TimeTick = dateticks::Tick;

// The date ticks beneath the graph: the finest of days, weeks, months and
// years whose labels stand apart and inside bounds.
std::vector<TimeTick> timeTicks(const Scene &scene, const QRectF &bounds,
                                const QFontMetricsF &metrics);

// Paints the graph into bounds with the painter's font; the painter's state
// is left as it was found.
void paint(QPainter &painter, const QRectF &bounds, const Scene &scene);

} // namespace trendplot
