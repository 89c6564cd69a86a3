#include "report/plots/bivaplot.h"

#include "report/analysistext.h"
#include "report/plots/axisticks.h"
#include "report/plots/graphdots.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace bivaplot {

namespace {

// What the graph shows before there is anything to show: where adults lie.
const QRectF emptyRange(200, 10, 400, 60);

void drawAxes(QPainter &painter, const QRectF &area, const QRectF &range,
              const QTransform &toDevice)
{
    const QFontMetricsF metrics(painter.font(), painter.device());
    const double tickLength = metrics.height() / 3.0;
    painter.setPen(QPen(Qt::black, 0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(area);
    QPen grid(QColor(0, 0, 0, 40), 0, Qt::DotLine);
    for (const double x : axisticks::ticks(range.left(), range.right())) {
        const double at = toDevice.map(QPointF(x, 0)).x();
        painter.setPen(grid);
        painter.drawLine(QPointF(at, area.top()), QPointF(at, area.bottom()));
        painter.setPen(QPen(Qt::black, 0));
        painter.drawLine(QPointF(at, area.bottom()), QPointF(at, area.bottom() + tickLength));
        const QString text = axisticks::text(x, range.left(), range.right());
        painter.drawText(QPointF(at - metrics.horizontalAdvance(text) / 2.0,
                                 area.bottom() + tickLength + metrics.ascent()),
                         text);
    }
    for (const double y : axisticks::ticks(range.top(), range.bottom())) {
        const double at = toDevice.map(QPointF(0, y)).y();
        painter.setPen(grid);
        painter.drawLine(QPointF(area.left(), at), QPointF(area.right(), at));
        painter.setPen(QPen(Qt::black, 0));
        painter.drawLine(QPointF(area.left() - tickLength, at), QPointF(area.left(), at));
        const QString text = axisticks::text(y, range.top(), range.bottom());
        painter.drawText(QPointF(area.left() - tickLength * 2 - metrics.horizontalAdvance(text),
                                 at + metrics.ascent() / 2.0 - metrics.descent() / 2.0),
                         text);
    }
    const QString across = QStringLiteral("R/H (Ω/m)");
    painter.drawText(QPointF(area.center().x() - metrics.horizontalAdvance(across) / 2.0,
                             area.bottom() + tickLength + metrics.height() + metrics.ascent()),
                     across);
    const QString up = QStringLiteral("Xc/H (Ω/m)");
    painter.save();
    painter.translate(area.left() - tickLength * 2 -
                          metrics.horizontalAdvance(QStringLiteral("000")) - metrics.descent() -
                          metrics.height() / 2.0,
                      area.center().y() + metrics.horizontalAdvance(up) / 2.0);
    painter.rotate(-90);
    painter.drawText(QPointF(0, 0), up);
    painter.restore();
}

QString ellipseLabel(const analysis::Ellipse &ellipse)
{
    return analysistext::number(ellipse.probability * 100, 0) + QStringLiteral(" %");
}

// Where each ellipse's percentage is written: at the upper end of its
// major axis, where the three lie apart; where a small graph brings two
// together, the outer one moves up above the inner.
std::vector<QRectF> ellipseLabelPlaces(const Scene &scene, const QTransform &toDevice,
                                       const QFontMetricsF &metrics)
{
    std::vector<QRectF> places;
    if (!scene.ellipses)
        return places;
    for (const analysis::Ellipse &ellipse : *scene.ellipses) {
        const QTransform axis = QTransform()
                                    .translate(ellipse.centreRh, ellipse.centreXch)
                                    .rotate(ellipse.angleDegrees);
        QPointF tip = toDevice.map(axis.map(QPointF(ellipse.semiMajor, 0)));
        const QPointF otherTip = toDevice.map(axis.map(QPointF(-ellipse.semiMajor, 0)));
        if (otherTip.y() < tip.y())
            tip = otherTip;
        const QPointF baseline = tip + QPointF(metrics.height() / 4.0, -metrics.height() / 4.0);
        QRectF place(baseline.x(), baseline.y() - metrics.ascent(),
                     metrics.horizontalAdvance(ellipseLabel(ellipse)), metrics.height());
        for (const QRectF &inner : places) {
            if (place.intersects(inner))
                place.moveBottom(inner.top());
        }
        places.push_back(place);
    }
    return places;
}

// The line through points without those within half a pixel of the one
// before: they add nothing to see, and a long path has hundreds of them.
QPolygonF visibleLine(const QPolygonF &points)
{
    QPolygonF line;
    for (const QPointF &point : points) {
        if (line.isEmpty() || std::abs(point.x() - line.last().x()) >= 0.5 ||
            std::abs(point.y() - line.last().y()) >= 0.5)
            line << point;
    }
    if (!points.isEmpty() && line.last() != points.last())
        line << points.last();
    return line;
}

// Whether the segment crosses or lies in rect.
bool crosses(const QLineF &segment, const QRectF &rect)
{
    // Most of a long path lies far from any one label: its box says so at
    // the cost of four comparisons.
    if (std::max(segment.x1(), segment.x2()) < rect.left() ||
        std::min(segment.x1(), segment.x2()) > rect.right() ||
        std::max(segment.y1(), segment.y2()) < rect.top() ||
        std::min(segment.y1(), segment.y2()) > rect.bottom())
        return false;
    if (rect.contains(segment.p1()) || rect.contains(segment.p2()))
        return true;
    const std::array<QPointF, 4> corners{rect.topLeft(), rect.topRight(), rect.bottomRight(),
                                         rect.bottomLeft()};
    for (std::size_t i = 0; i < corners.size(); ++i) {
        if (segment.intersects(QLineF(corners[i], corners[(i + 1) % corners.size()]), nullptr) ==
            QLineF::BoundedIntersection)
            return true;
    }
    return false;
}

// A stretch of the line, visible[first] to visible[last], and the box that
// holds it. A label is checked against the few stretches whose box it
// meets, rather than against every point of a long path: each of the
// dozens of places tried would otherwise walk the whole of it.
struct Run
{
    int first;
    int last;
    QRectF box;
};

// The line in stretches that share their ends, so that each segment lies
// in one.
std::vector<Run> runsOf(const QPolygonF &line)
{
    constexpr int runLength = 32;
    std::vector<Run> runs;
    for (int first = 0; first < line.size(); first += runLength) {
        const int last = std::min<int>(first + runLength, int(line.size()) - 1);
        double left = line[first].x(), right = left, top = line[first].y(), bottom = top;
        for (int i = first + 1; i <= last; ++i) {
            left = std::min(left, line[i].x());
            right = std::max(right, line[i].x());
            top = std::min(top, line[i].y());
            bottom = std::max(bottom, line[i].y());
        }
        runs.push_back({first, last, QRectF(QPointF(left, top), QPointF(right, bottom))});
        if (last == line.size() - 1)
            break;
    }
    return runs;
}

void drawEllipses(QPainter &painter, const Scene &scene, const QTransform &toDevice)
{
    if (!scene.ellipses)
        return;
    const QFontMetricsF metrics(painter.font(), painter.device());
    const std::vector<QRectF> labels = ellipseLabelPlaces(scene, toDevice, metrics);
    for (std::size_t i = 0; i < scene.ellipses->size(); ++i) {
        const analysis::Ellipse &ellipse = (*scene.ellipses)[i];
        const QColor colour = ellipseColour(i);
        // Mapped first and stroked after: the pen keeps its width however
        // unequal the two axes' scales are.
        painter.setPen(QPen(colour, metrics.height() / 8.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(toDevice.map(ellipsePath(ellipse)));
        painter.setPen(colour);
        painter.drawText(labels[i].topLeft() + QPointF(0, metrics.ascent()), ellipseLabel(ellipse));
    }
}

// Where the legend is written: labels keep clear of it.
QString legendText(const Scene &scene)
{
    return scene.ellipses ? scene.legend
                          : QStringLiteral("Choose the sex to see the reference ellipses");
}

QPointF legendBaseline(const QRectF &area, const QFontMetricsF &metrics)
{
    return area.topLeft() + QPointF(metrics.height() / 3.0, metrics.height());
}

void drawPath(QPainter &painter, const Scene &scene, const QTransform &toDevice)
{
    if (scene.path.empty())
        return;
    const QFontMetricsF metrics(painter.font(), painter.device());
    const double radius = pointRadius(metrics, scene.path.size());
    // The marks keep their size however long the path: they must stand out.
    const double markRadius = pointRadius(metrics, 1);
    const QColor earlier(90, 90, 90);
    QPolygonF line;
    for (const QPointF &point : scene.path)
        line << toDevice.map(point);
    painter.setPen(QPen(earlier, radius / 2.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(visibleLine(line));
    graphdots::draw(painter, line, radius, earlier);
    painter.setPen(Qt::NoPen);
    if (scene.chosen && *scene.chosen < scene.path.size()) {
        const QPointF at = line[int(*scene.chosen)];
        painter.setBrush(shownColour());
        painter.drawEllipse(at, markRadius, markRadius);
        painter.setPen(QPen(shownColour(), markRadius / 2.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(at, markRadius * 2.2, markRadius * 2.2);
    }
    if (!scene.newestShown)
        return;
    painter.setBrush(shownColour());
    painter.setPen(QPen(Qt::white, markRadius / 2.0));
    painter.drawEllipse(line.last(), markRadius * 1.8, markRadius * 1.8);
}

void drawLabels(QPainter &painter, const QRectF &bounds, const Scene &scene)
{
    const QFontMetricsF metrics(painter.font(), painter.device());
    const std::vector<std::optional<QRectF>> places = labelPlaces(scene, bounds, metrics);
    painter.setPen(QColor(60, 60, 60));
    for (std::size_t i = 0; i < places.size(); ++i) {
        if (places[i])
            painter.drawText(*places[i], Qt::AlignCenter, scene.labels[i]);
    }
}

void drawLegend(QPainter &painter, const QRectF &area, const Scene &scene)
{
    const QFontMetricsF metrics(painter.font(), painter.device());
    painter.setPen(Qt::black);
    painter.drawText(legendBaseline(area, metrics), legendText(scene));
}

} // namespace

QPainterPath ellipsePath(const analysis::Ellipse &ellipse)
{
    QPainterPath unit;
    unit.addEllipse(QPointF(0, 0), ellipse.semiMajor, ellipse.semiMinor);
    return QTransform()
        .translate(ellipse.centreRh, ellipse.centreXch)
        .rotate(ellipse.angleDegrees)
        .map(unit);
}

QRectF dataRange(const Scene &scene)
{
    QPolygonF shown;
    if (scene.ellipses)
        shown = ellipsePath(scene.ellipses->back()).boundingRect();
    for (const QPointF &point : scene.path)
        shown << point;
    QRectF range = shown.isEmpty() ? emptyRange : shown.boundingRect();
    // A little air, so that no point sits on the frame.
    const double airX = std::max(range.width() * 0.05, 5.0);
    const double airY = std::max(range.height() * 0.05, 1.0);
    range.adjust(-airX, -airY, airX, airY);
    const auto [left, right] = axisticks::widened(range.left(), range.right());
    const auto [bottom, top] = axisticks::widened(range.top(), range.bottom());
    return QRectF(QPointF(left, bottom), QPointF(right, top));
}

QRectF plotArea(const QRectF &bounds, const QFontMetricsF &metrics)
{
    const double line = metrics.height();
    const double left = line * 2.5 + metrics.horizontalAdvance(QStringLiteral("000"));
    return bounds.adjusted(left, line * 0.8, -line * 1.2, -line * 2.8);
}

QTransform mapping(const Scene &scene, const QRectF &bounds, const QFontMetricsF &metrics)
{
    // Xc/H grows upwards.
    return axisticks::upwards(dataRange(scene), plotArea(bounds, metrics));
}

std::vector<std::optional<QRectF>> labelPlaces(const Scene &scene, const QRectF &bounds,
                                               const QFontMetricsF &metrics)
{
    constexpr std::size_t labelsTriedMost = 24;
    std::vector<std::optional<QRectF>> places(scene.path.size());
    if (scene.path.empty() || scene.labels.size() != scene.path.size())
        return places;
    const QRectF area = plotArea(bounds, metrics);
    const QTransform toDevice = mapping(scene, bounds, metrics);
    const double height = metrics.height();

    // The texts already on the graph: the legend and the ellipses' percentages.
    const QPointF legendAt = legendBaseline(area, metrics);
    std::vector<QRectF> taken{QRectF(legendAt.x(), legendAt.y() - metrics.ascent(),
                                     metrics.horizontalAdvance(legendText(scene)), height)};
    for (const QRectF &percentage : ellipseLabelPlaces(scene, toDevice, metrics))
        taken.push_back(percentage);
    const auto clearOfLabels = [&](const QRectF &rect) {
        return area.contains(rect) &&
               std::none_of(taken.begin(), taken.end(),
                            [&](const QRectF &other) { return other.intersects(rect); });
    };
    // A label on the path would hide the very points it names.
    QPolygonF line;
    for (const QPointF &point : scene.path)
        line << toDevice.map(point);
    const double radius = pointRadius(metrics, scene.path.size());
    // Points left out lie within half a pixel of one kept: the margin
    // grows by as much.
    const QPolygonF visible = visibleLine(line);
    const std::vector<Run> runs = runsOf(visible);
    const auto clearOfPath = [&, margin = radius + 0.5](const QRectF &rect) {
        const QRectF grown = rect.adjusted(-margin, -margin, margin, margin);
        for (const Run &run : runs) {
            // Every point of the run, and so every segment, lies in its box.
            if (run.box.left() > grown.right() || run.box.right() < grown.left() ||
                run.box.top() > grown.bottom() || run.box.bottom() < grown.top())
                continue;
            for (int i = run.first; i <= run.last; ++i) {
                if (grown.contains(visible[i]) ||
                    (i > run.first && crosses(QLineF(visible[i - 1], visible[i]), rect)))
                    return false;
            }
        }
        return true;
    };

    const double markRadius = pointRadius(metrics, 1);
    // Visits of one day share their date, and measuring it costs as much
    // as the rest of placing it.
    QHash<QString, double> widths;
    const auto widthOf = [&](const QString &label) {
        auto found = widths.constFind(label);
        if (found == widths.constEnd())
            found = widths.insert(label, metrics.horizontalAdvance(label));
        return *found;
    };
    const auto place = [&](std::size_t i, bool always) {
        const bool marked = (scene.newestShown && i + 1 == scene.path.size()) || scene.chosen == i;
        // Clear of the point, and of its mark: the ring is the widest.
        const double clearance = (marked ? markRadius * 2.5 : radius) + height * 0.15;
        const double diagonal = clearance * 0.7;
        const QPointF at = line[int(i)];
        const QSizeF size(widthOf(scene.labels[i]), height);
        const std::array<QRectF, 8> candidates{
            QRectF(QPointF(at.x() + clearance, at.y() - height / 2.0), size),
            QRectF(QPointF(at.x() - clearance - size.width(), at.y() - height / 2.0), size),
            QRectF(QPointF(at.x() + diagonal, at.y() - diagonal - height), size),
            QRectF(QPointF(at.x() + diagonal, at.y() + diagonal), size),
            QRectF(QPointF(at.x() - diagonal - size.width(), at.y() - diagonal - height), size),
            QRectF(QPointF(at.x() - diagonal - size.width(), at.y() + diagonal), size),
            QRectF(QPointF(at.x() - size.width() / 2.0, at.y() - clearance - height), size),
            QRectF(QPointF(at.x() - size.width() / 2.0, at.y() + clearance), size)};
        const auto found = std::find_if(candidates.begin(), candidates.end(), [&](const QRectF &c) {
            return clearOfLabels(c) && clearOfPath(c);
        });
        if (found != candidates.end())
            places[i] = *found;
        else if (always) {
            // Over the path, then, but never over another text.
            const auto apart = std::find_if(candidates.begin(), candidates.end(), clearOfLabels);
            places[i] = apart != candidates.end() ? *apart : candidates.front();
        }
        if (places[i])
            taken.push_back(*places[i]);
    };
    const std::size_t last = scene.path.size() - 1;
    place(last, true);
    if (last > 0)
        place(0, true);
    // The visit on display is the one looked for: kept as well.
    if (scene.chosen && *scene.chosen > 0 && *scene.chosen < last)
        place(*scene.chosen, true);
    // A graph holds a few dozen dates at most: of a long path only every
    // stride-th is tried, since each try is checked against the whole path.
    const std::size_t stride = std::max<std::size_t>(1, (last + 1) / labelsTriedMost);
    for (std::size_t i = last; i-- > 1;) {
        if (scene.chosen != i && i % stride == 0)
            place(i, false);
    }
    return places;
}

double pointRadius(const QFontMetricsF &metrics, std::size_t count)
{
    const double shrink = std::sqrt(12.0 / double(std::max<std::size_t>(count, 1)));
    return metrics.height() / 5.0 * std::clamp(shrink, 0.35, 1.0);
}

QColor shownColour()
{
    return QColor(0, 70, 200);
}

QColor ellipseColour(std::size_t index)
{
    switch (index) {
    case 0:
        return QColor(0, 140, 60);
    case 1:
        return QColor(220, 140, 0);
    default:
        return QColor(200, 30, 30);
    }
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
    drawAxes(painter, area, range, toDevice);
    painter.setClipRect(area);
    drawEllipses(painter, scene, toDevice);
    drawPath(painter, scene, toDevice);
    drawLabels(painter, bounds, scene);
    drawLegend(painter, area, scene);
    painter.restore();
}

} // namespace bivaplot
