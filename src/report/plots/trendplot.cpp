/*
 * Builds and paints a graph of one quantity over time. sceneOf turns visits into a time-ordered
 * Scene. dataRange derives the data space, milliseconds by value. plotArea reserves margins for
 * labels from the font, and axisticks::upwards maps the data space onto that area. paint, mapping
 * and timeTicks each recompute range and area from the same inputs, so a caller passing the same
 * bounds and font gets the geometry that was painted. Painting goes in layers: the band clipped to
 * the area, then the axes outside it, then the series and any empty-state message, clipped again.
 */
#include "report/plots/trendplot.h"

#include "report/plots/axisticks.h"
#include "report/plots/bivaplot.h"
#include "report/plots/dateticks.h"
#include "report/plots/graphdots.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>

namespace trendplot {

namespace {

// One day in milliseconds, the unit of the time axis.
constexpr double dayMs = 24.0 * 60 * 60 * 1000;

// The span shown around a single visit, or around today without one.
constexpr double aloneMs = 14 * dayMs;

// Picks the quantity's field of the visit. An unset field stays missing rather than becoming zero,
// and an enum value outside the cases also gives nothing.
std::optional<double> valueOf(Quantity quantity, const Visit &visit)
{
    switch (quantity) {
    case Quantity::PhaseAngle:
        return visit.phaseAngle;
    case Quantity::Weight:
        return visit.weightKg;
    case Quantity::FatFreeMass:
        return visit.ffmKg;
    case Quantity::BodyFat:
        return visit.fatPercent;
    case Quantity::Water:
        return visit.waterL;
    }
    return std::nullopt;
}

// Where adults lie, for a graph with nothing to show yet.
std::pair<double, double> usualRange(Quantity quantity)
{
    // Used by dataRange only when neither a value nor a band is shown, so an empty graph still has
    // a scale to draw ticks on.
    switch (quantity) {
    case Quantity::PhaseAngle:
        return {3, 10};
    case Quantity::Weight:
        return {40, 120};
    case Quantity::FatFreeMass:
        return {30, 90};
    case Quantity::BodyFat:
        return {0, 50};
    case Quantity::Water:
        return {20, 70};
    }
    return {0, 1};
}

// Ignores a band carried for any quantity other than phase angle, so drawBand and dataRange agree
// on whether it exists.
std::optional<analysis::PhaseAngleBand> shownBand(const Scene &scene)
{
    return scene.quantity == Quantity::PhaseAngle ? scene.band : std::nullopt;
}

// The date ticks for the data range shown in area: each of dataRange()'s
// walks over a long history is made once a paint.
std::vector<TimeTick> ticksOf(const QRectF &range, const QRectF &area, const QRectF &bounds,
                              const QFontMetricsF &metrics)
{
    // The axis runs from range's left to right edge in milliseconds since the epoch, laid between
    // area's left and right in device coordinates.
    return dateticks::ticks(range.left(), range.right(), area.left(), area.right(), bounds,
                            metrics);
}

void drawAxes(QPainter &painter, const QRectF &bounds, const QRectF &area, const QRectF &range,
              const Scene &scene, const QTransform &toDevice)
{
    const QFontMetricsF metrics(painter.font(), painter.device());
    // Tick marks are a third of a line long, and y labels end two tick lengths left of the frame.
    const double tickLength = metrics.height() / 3.0;
    const QPen grid(QColor(0, 0, 0, 40), 0, Qt::DotLine);
    const QPen axis(Qt::black, 0);
    painter.setPen(axis);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(area);
    // Each date tick gets a dotted grid line across the area, a solid mark below the frame and its
    // label centred under the mark.
    for (const TimeTick &tick : ticksOf(range, area, bounds, metrics)) {
        painter.setPen(grid);
        painter.drawLine(QPointF(tick.x, area.top()), QPointF(tick.x, area.bottom()));
        painter.setPen(axis);
        painter.drawLine(QPointF(tick.x, area.bottom()),
                         QPointF(tick.x, area.bottom() + tickLength));
        painter.drawText(QPointF(tick.x - metrics.horizontalAdvance(tick.label) / 2.0,
                                 area.bottom() + tickLength + metrics.ascent()),
                         tick.label);
    }
    for (const double y : axisticks::ticks(range.top(), range.bottom())) {
        // Only y is read from the mapping; range.left() just supplies some x.
        const double at = toDevice.map(QPointF(range.left(), y)).y();
        painter.setPen(grid);
        painter.drawLine(QPointF(area.left(), at), QPointF(area.right(), at));
        painter.setPen(axis);
        painter.drawLine(QPointF(area.left() - tickLength, at), QPointF(area.left(), at));
        const QString text = axisticks::text(y, range.top(), range.bottom());
        // Right-aligns the label against the tick and centres its glyphs vertically on the grid
        // line: the baseline moves down by half of ascent minus descent.
        painter.drawText(QPointF(area.left() - tickLength * 2 - metrics.horizontalAdvance(text),
                                 at + metrics.ascent() / 2.0 - metrics.descent() / 2.0),
                         text);
    }
    const QString up = caption(scene.quantity);
    painter.save();
    // Translating to the caption's bottom end and then rotating by -90 degrees makes the text run
    // upward, centred on the area's middle. It sits left of labels assumed no wider than "000.0".
    painter.translate(area.left() - tickLength * 2 -
                          metrics.horizontalAdvance(QStringLiteral("000.0")) - metrics.descent() -
                          metrics.height() / 2.0,
                      area.center().y() + metrics.horizontalAdvance(up) / 2.0);
    painter.rotate(-90);
    painter.drawText(QPointF(0, 0), up);
    painter.restore();
}

// Drawn first so it lies behind the grid and data. The caller clips it to the area, so a band
// reaching beyond the range stays inside the frame.
void drawBand(QPainter &painter, const QRectF &area, const Scene &scene, const QTransform &toDevice)
{
    const std::optional<analysis::PhaseAngleBand> band = shownBand(scene);
    if (!band)
        return;
    const QFontMetricsF metrics(painter.font(), painter.device());
    // The y axis grows upward, so P95 maps to the smaller device y and forms the band rectangle's
    // top edge.
    const double high = toDevice.map(QPointF(0, band->p95)).y();
    const double low = toDevice.map(QPointF(0, band->p5)).y();
    const double mean = toDevice.map(QPointF(0, band->mean)).y();
    painter.fillRect(QRectF(QPointF(area.left(), high), QPointF(area.right(), low)),
                     QColor(0, 140, 60, 45));
    painter.setPen(QPen(QColor(0, 90, 40), 0, Qt::DashLine));
    painter.drawLine(QPointF(area.left(), mean), QPointF(area.right(), mean));
    const QString label = QStringLiteral("P5–P95");
    // Places the label just inside the band's top right corner: a third of a line from the frame
    // and a sixth of a line below the band's top.
    painter.drawText(
        QPointF(area.right() - metrics.height() / 3.0 - metrics.horizontalAdvance(label),
                high + metrics.ascent() + metrics.height() / 6.0),
        label);
}

void drawSeries(QPainter &painter, const QRectF &area, const Scene &scene,
                const QTransform &toDevice)
{
    const QFontMetricsF metrics(painter.font(), painter.device());
    // Only indices present in both vectors are drawn.
    const std::size_t count = std::min(scene.times.size(), scene.values.size());
    const auto at = [&](std::size_t i) {
        // A missing value becomes 0 here, but then only x is used: line and dots call this only
        // where a value exists.
        return toDevice.map(
            QPointF(double(scene.times[i].toMSecsSinceEpoch()), scene.values[i].value_or(0)));
    };
    // Drawn as the BIVA graph draws a person's visits.
    const double radius = bivaplot::pointRadius(metrics, count);
    const double markRadius = bivaplot::pointRadius(metrics, 1);
    const QColor earlier(90, 90, 90);
    QPainterPath line;
    bool joined = false;
    // For example, values 5, missing, 6, 7 give a lone moveTo at the first, then a moveTo at the
    // third and a lineTo at the fourth, so the gap breaks the line.
    for (std::size_t i = 0; i < count; ++i) {
        if (!scene.values[i]) {
            joined = false;
            continue;
        }
        if (joined)
            line.lineTo(at(i));
        else
            line.moveTo(at(i));
        joined = true;
    }
    // The line is half a dot radius wide and grey like the earlier dots.
    painter.setPen(QPen(earlier, radius / 2.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(line);
    // One call for every point, as the BIVA graph draws them.
    QPolygonF points;
    for (std::size_t i = 0; i < count; ++i) {
        if (scene.values[i])
            points << at(i);
    }
    graphdots::draw(painter, points, radius, earlier);
    // A marked index past the data, or no mark at all, leaves the series unmarked.
    if (!scene.marked || *scene.marked >= count)
        return;
    if (scene.values[*scene.marked]) {
        painter.setBrush(bivaplot::shownColour());
        painter.setPen(QPen(Qt::white, markRadius / 2.0));
        // A coloured dot 1.8 times the single-point radius with a white rim, drawn over the grey
        // dot of the same visit.
        painter.drawEllipse(at(*scene.marked), markRadius * 1.8, markRadius * 1.8);
        return;
    }
    // The visit on display without this value: where it is, at least.
    const double x = at(*scene.marked).x();
    // A dashed vertical line at the visit's time across the whole area.
    painter.setPen(QPen(bivaplot::shownColour(), markRadius / 2.0, Qt::DashLine));
    painter.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
}

void drawEmpty(QPainter &painter, const QRectF &area, const Scene &scene)
{
    QString text;
    // The message says either that there are no visits at all, or that every visit's value is
    // missing. With any value present nothing is drawn.
    if (scene.times.empty())
        text = QStringLiteral("No visits");
    else if (std::none_of(scene.values.begin(), scene.values.end(),
                          [](const std::optional<double> &value) { return value.has_value(); }))
        text = QStringLiteral("No values for these visits");
    if (text.isEmpty())
        return;
    // On paper, not on the band's colour or the grid.
    const QFontMetricsF metrics(painter.font(), painter.device());
    // The text's centred box, widened by half a line each side and filled white, keeps the message
    // readable over the grid and band.
    const QRectF box = painter.boundingRect(area, Qt::AlignCenter, text);
    painter.fillRect(box.adjusted(-metrics.height() / 2.0, 0, metrics.height() / 2.0, 0),
                     Qt::white);
    painter.setPen(QColor(90, 90, 90));
    painter.drawText(area, Qt::AlignCenter, text);
}

} // namespace

QString caption(Quantity quantity)
{
    switch (quantity) {
    case Quantity::PhaseAngle:
        return QStringLiteral("Phase angle (°)");
    case Quantity::Weight:
        return QStringLiteral("Weight (kg)");
    case Quantity::FatFreeMass:
        return QStringLiteral("Fat-free mass (kg)");
    case Quantity::BodyFat:
        return QStringLiteral("Body fat (%)");
    case Quantity::Water:
        return QStringLiteral("Water (L)");
    }
    return QString();
}

// Visits with an invalid time are dropped and the rest are ordered by time. The marked index is
// the last current visit in that order, since each one overwrites it.
Scene sceneOf(Quantity quantity, const std::vector<Visit> &visits,
              std::optional<analysis::PhaseAngleBand> band)
{
    // Each moment worked out once: a QDateTime compares by converting both.
    std::vector<std::pair<qint64, const Visit *>> placed;
    placed.reserve(visits.size());
    for (const Visit &visit : visits) {
        if (visit.time.isValid())
            placed.emplace_back(visit.time.toMSecsSinceEpoch(), &visit);
    }
    // Stable: visits at one time keep their order, the current one last.
    // A history comes in order already, and is left as it is.
    const auto earlier = [](const auto &a, const auto &b) { return a.first < b.first; };
    if (!std::is_sorted(placed.begin(), placed.end(), earlier))
        std::stable_sort(placed.begin(), placed.end(), earlier);
    Scene scene;
    scene.quantity = quantity;
    scene.times.reserve(placed.size());
    scene.values.reserve(placed.size());
    for (const auto &entry : placed) {
        const Visit *visit = entry.second;
        if (visit->current)
            scene.marked = scene.times.size();
        scene.times.push_back(visit->time);
        scene.values.push_back(valueOf(quantity, *visit));
    }
    // Matches shownBand: the band is carried only with the phase angle.
    if (quantity == Quantity::PhaseAngle)
        scene.band = band;
    return scene;
}

QRectF dataRange(const Scene &scene)
{
    // Starting at plus and minus infinity lets the first time set both ends.
    double earliest = std::numeric_limits<double>::infinity();
    double latest = -earliest;
    for (const QDateTime &time : scene.times) {
        earliest = std::min(earliest, double(time.toMSecsSinceEpoch()));
        latest = std::max(latest, double(time.toMSecsSinceEpoch()));
    }
    // With no visits the range centres on the current time, with aloneMs either side.
    if (scene.times.empty())
        earliest = latest = double(QDateTime::currentMSecsSinceEpoch());
    // A little air, so that no point sits on the frame.
    const double airX =
        latest > earliest ? std::max((latest - earliest) * 0.04, dayMs / 2) : aloneMs;

    std::vector<double> shown;
    for (const std::optional<double> &value : scene.values) {
        if (value)
            shown.push_back(*value);
    }
    if (const auto band = shownBand(scene)) {
        shown.push_back(band->p5);
        shown.push_back(band->p95);
    }
    // The usual range is used only when there are no values and no band.
    auto [low, high] = usualRange(scene.quantity);
    if (!shown.empty()) {
        const auto [lowest, highest] = std::minmax_element(shown.begin(), shown.end());
        // For example, values 5 to 7 get 0.16 of air, giving 4.84 to 7.16. A single value 6 gets
        // max(0.3, 0.5) = 0.5, giving 5.5 to 6.5.
        const double airY = *highest > *lowest ? (*highest - *lowest) * 0.08
                                               : std::max(std::abs(*lowest) * 0.05, 0.5);
        low = *lowest - airY;
        high = *highest + airY;
    }
    // The first value of widened's pair becomes the rect's top().
    const auto [bottom, top] = axisticks::widened(low, high);
    return QRectF(QPointF(earliest - airX, bottom), QPointF(latest + airX, top));
}

QRectF plotArea(const QRectF &bounds, const QFontMetricsF &metrics)
{
    const double line = metrics.height();
    // The left margin fits y labels as wide as "000.0" plus room for the ticks and the rotated
    // caption. The bottom margin holds the date labels.
    const double left = line * 2.5 + metrics.horizontalAdvance(QStringLiteral("000.0"));
    return bounds.adjusted(left, line * 0.8, -line * 1.2, -line * 1.8);
}

QTransform mapping(const Scene &scene, const QRectF &bounds, const QFontMetricsF &metrics)
{
    // The same mapping paint uses, as long as bounds and the font's metrics match the painter's.
    return axisticks::upwards(dataRange(scene), plotArea(bounds, metrics));
}

std::vector<TimeTick> timeTicks(const Scene &scene, const QRectF &bounds,
                                const QFontMetricsF &metrics)
{
    // The same ticks drawAxes paints for these bounds and metrics.
    return ticksOf(dataRange(scene), plotArea(bounds, metrics), bounds, metrics);
}

void paint(QPainter &painter, const QRectF &bounds, const Scene &scene)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetricsF metrics(painter.font(), painter.device());
    const QRectF area = plotArea(bounds, metrics);
    const QRectF range = dataRange(scene);
    const QTransform toDevice = axisticks::upwards(range, area);
    painter.fillRect(bounds, Qt::white);
    // The nested save lifts the clip again after the band, because axes and labels lie outside the
    // area.
    painter.save();
    painter.setClipRect(area, Qt::IntersectClip);
    drawBand(painter, area, scene, toDevice);
    painter.restore();
    drawAxes(painter, bounds, area, range, scene, toDevice);
    // Clipped again without its own save; the outer restore at the end removes it.
    painter.setClipRect(area, Qt::IntersectClip);
    drawSeries(painter, area, scene, toDevice);
    drawEmpty(painter, area, scene);
    painter.restore();
}

} // namespace trendplot
