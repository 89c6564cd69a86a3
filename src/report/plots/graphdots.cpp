/*
 * Draws filled round dots at the given points in one of two ways. When the painter is missing an
 * engine, isn't on a raster engine, or has a transform that does more than translate, it draws one
 * vector ellipse per point. Otherwise it renders one antialiased dot image, snaps each point to a
 * device pixel and stamps the image once per distinct pixel.
 */
#include "report/plots/graphdots.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace graphdots {

void draw(QPainter &painter, const QPolygonF &points, double radius, const QColor &colour)
{
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    const QPaintEngine *engine = painter.paintEngine();
    // Any transform beyond a translation would stretch or turn the stamped image, so only
    // translations keep the raster path.
    const bool scaled = painter.transform().type() > QTransform::TxTranslate;
    if (!engine || engine->type() != QPaintEngine::Raster || scaled) {
        for (const QPointF &at : points)
            painter.drawEllipse(at, radius, radius);
        painter.restore();
        return;
    }
    const double ratio = painter.device()->devicePixelRatioF();
    // One spare pixel on each side of the dot's diameter. For example, radius 3 gives ceil(8) = 8
    // logical pixels, which become 16 device pixels at ratio 2.
    const int side = int(std::ceil(radius * 2.0 + 2.0));
    QImage dot(QSize(side, side) * ratio, QImage::Format_ARGB32_Premultiplied);
    dot.setDevicePixelRatio(ratio);
    dot.fill(Qt::transparent);
    {
        QPainter onDot(&dot);
        onDot.setRenderHint(QPainter::Antialiasing);
        onDot.setPen(Qt::NoPen);
        onDot.setBrush(colour);
        onDot.drawEllipse(QPointF(side / 2.0, side / 2.0), radius, radius);
    }
    // Dots on the same device pixel are drawn once, the first of them in
    // the order given. Found by sorting the pixels rather than in a hash
    // set, whose node per dot cost as much as drawing it.
    std::vector<QPoint> pixels;
    std::vector<std::pair<quint64, int>> sorted;
    pixels.reserve(std::size_t(points.size()));
    sorted.reserve(std::size_t(points.size()));
    for (const QPointF &at : points) {
        const QPoint pixel = (at * ratio).toPoint();
        // Packs x into the high 32 bits and y into the low 32, giving one integer key per pixel.
        // Negative coordinates are reinterpreted as unsigned, so equal pixels still give equal
        // keys.
        sorted.emplace_back((quint64(quint32(pixel.x())) << 32) | quint32(pixel.y()),
                            int(pixels.size()));
        pixels.push_back(pixel);
    }
    std::sort(sorted.begin(), sorted.end());
    std::vector<bool> first(pixels.size(), false);
    for (std::size_t i = 0; i < sorted.size(); ++i)
        first[std::size_t(sorted[i].second)] = i == 0 || sorted[i].first != sorted[i - 1].first;
    const QPointF centre(side / 2.0, side / 2.0);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        if (first[i])
            painter.drawImage(QPointF(pixels[i]) / ratio - centre, dot);
    }
    painter.restore();
}

} // namespace graphdots
