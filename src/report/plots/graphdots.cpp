#include "report/plots/graphdots.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>

#include <cmath>
#include <unordered_set>

namespace graphdots {

void draw(QPainter &painter, const QPolygonF &points, double radius, const QColor &colour)
{
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    const QPaintEngine *engine = painter.paintEngine();
    const bool scaled = painter.transform().type() > QTransform::TxTranslate;
    if (!engine || engine->type() != QPaintEngine::Raster || scaled) {
        for (const QPointF &at : points)
            painter.drawEllipse(at, radius, radius);
        painter.restore();
        return;
    }
    const double ratio = painter.device()->devicePixelRatioF();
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
    // Dots on the same device pixel are drawn once.
    std::unordered_set<quint64> drawn;
    const QPointF centre(side / 2.0, side / 2.0);
    for (const QPointF &at : points) {
        const QPoint pixel = (at * ratio).toPoint();
        const quint64 key = (quint64(quint32(pixel.x())) << 32) | quint32(pixel.y());
        if (drawn.insert(key).second)
            painter.drawImage(QPointF(pixel) / ratio - centre, dot);
    }
    painter.restore();
}

} // namespace graphdots
