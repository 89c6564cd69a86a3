/*
 * Paints one phase angle against a reference band as a horizontal bar. The bar is a grey scale
 * spanning the band's P5 to P95 widened by a degree each side, and further if needed to take in
 * the angle. On it go a translucent green band, a mean line and their labels, and, when an angle
 * is given, a blue line, a triangle and its value. Without a band only a centred message is drawn.
 * The painter is saved first and restored on both returns.
 */
#include "report/plots/phaseangleplot.h"

#include "report/analysistext.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace phaseangleplot {

void paint(QPainter &painter, const QRectF &bounds,
           const std::optional<analysis::PhaseAngleBand> &band, const std::optional<double> &angle)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(bounds, Qt::white);
    const QFontMetricsF metrics(painter.font(), painter.device());
    const double line = metrics.height();
    painter.setPen(Qt::black);
    if (!band) {
        painter.drawText(bounds, Qt::AlignCenter | Qt::TextWordWrap,
                         QStringLiteral("No phase angle band: it needs the sex and an age of 18 "
                                        "to 94"));
        painter.restore();
        return;
    }
    // Degrees across: the band and the angle, with a margin either side.
    double low = band->p5 - 1.0;
    double high = band->p95 + 1.0;
    if (angle) {
        low = std::min(low, *angle - 0.5);
        high = std::max(high, *angle + 0.5);
    }
    // Leaves room above the scale for the mean label and below it for the percentile and measured
    // labels.
    const QRectF scale = bounds.adjusted(line, line * 1.4, -line, -line * 2.2);
    const auto x = [&](double degrees) {
        // Linear map from degrees to x: low lands on scale.left() and high on scale.right().
        return scale.left() + (degrees - low) / (high - low) * scale.width();
    };
    const auto centred = [&](double at, double baseline, const QString &text) {
        const double width = metrics.horizontalAdvance(text);
        // A label near either edge is shifted inward, so it stays whole inside bounds instead of
        // being cut.
        const double left = std::clamp(at - width / 2.0, bounds.left(), bounds.right() - width);
        painter.drawText(QPointF(left, baseline), text);
    };

    // A pen width of 0 is cosmetic: one device pixel wide whatever the transform.
    painter.setPen(QPen(Qt::black, 0));
    painter.setBrush(QColor(225, 225, 225));
    painter.drawRect(scale);
    const QRectF normal(QPointF(x(band->p5), scale.top()), QPointF(x(band->p95), scale.bottom()));
    painter.setBrush(QColor(0, 140, 60, 90));
    painter.drawRect(normal);
    painter.setPen(QPen(QColor(0, 90, 40), line / 8.0));
    painter.drawLine(QPointF(x(band->mean), scale.top()), QPointF(x(band->mean), scale.bottom()));
    painter.setPen(Qt::black);
    const double below = scale.bottom() + metrics.ascent() + line * 0.1;
    // P5 and P95 share the line below the scale while the mean sits above it, so a mean close to a
    // percentile doesn't overwrite its label.
    centred(x(band->p5), below, QStringLiteral("P5 %1°").arg(analysistext::number(band->p5, 2)));
    centred(x(band->mean), scale.top() - metrics.descent() - line * 0.1,
            QStringLiteral("mean %1°").arg(analysistext::number(band->mean, 2)));
    centred(x(band->p95), below, QStringLiteral("P95 %1°").arg(analysistext::number(band->p95, 2)));
    if (angle) {
        const double at = x(*angle);
        const double size = line * 0.45;
        QPolygonF marker;
        // Triangle with its tip at the scale's middle and its base just below the bottom edge,
        // pointing up at the angle.
        marker << QPointF(at, scale.center().y() + size * 0.2)
               << QPointF(at - size, scale.bottom() + size * 0.2)
               << QPointF(at + size, scale.bottom() + size * 0.2);
        const QColor measured(0, 70, 200);
        painter.setPen(QPen(measured, line / 8.0));
        painter.drawLine(QPointF(at, scale.top()), QPointF(at, scale.bottom()));
        painter.setPen(Qt::NoPen);
        painter.setBrush(measured);
        painter.drawPolygon(marker);
        painter.setPen(measured);
        // The measured label sits 0.8 of a line below the percentile labels, so both can cover the
        // same x without overlapping. The angle gets one decimal, the band's values two.
        centred(at, scale.bottom() + metrics.ascent() + line * 0.9,
                QStringLiteral("measured %1°").arg(analysistext::number(*angle, 1)));
    }
    painter.restore();
}

} // namespace phaseangleplot
