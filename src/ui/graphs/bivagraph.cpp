/*
 * Shows a bivaplot scene on the screen and hands the same painting to graphexport for a PNG.
 * setScene stores the scene and schedules a repaint, paintEvent draws it over the whole widget
 * with a focus frame on top, and the context menu's export paints the stored scene again into an
 * image.
 */
#include "ui/graphs/bivagraph.h"

#include "ui/graphs/graphexport.h"

#include <QContextMenuEvent>
#include <QPainter>

BivaGraph::BivaGraph(QWidget *parent) : QWidget(parent)
{
    setAccessibleName(QStringLiteral("BIVA graph"));
    setMinimumSize(300, 240);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Reached by Tab, so that the context-menu key opens its menu.
    setFocusPolicy(Qt::StrongFocus);
}

void BivaGraph::setScene(const bivaplot::Scene &scene)
{
    m_scene = scene;
    update();
}

QTransform BivaGraph::mapping() const
{
    // Uses the scene and rectangle that paintEvent hands to bivaplot::paint, with this widget's
    // font metrics, so a mapped point lands where it was drawn.
    return bivaplot::mapping(m_scene, rect(), QFontMetricsF(font(), this));
}

void BivaGraph::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    bivaplot::paint(painter, rect(), m_scene);
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 0, Qt::DashLine));
        // Half a pixel inward, so the one-pixel dashes lie inside the widget instead of being cut
        // at its edge.
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

void BivaGraph::contextMenuEvent(QContextMenuEvent *event)
{
    graphexport::popupMenu(this, event->globalPos(), QStringLiteral("actExportGraph"),
                           QStringLiteral("biva.png"),
                           [this](const QString &path, QSize pixels, QString *error) {
                               return exportPng(path, pixels, error);
                           });
}

bool BivaGraph::exportPng(const QString &path, QSize pixels, QString *error) const
{
    return graphexport::writePng(
        path, pixels, font(),
        [this](QPainter &painter, const QRectF &bounds) {
            bivaplot::paint(painter, bounds, m_scene);
        },
        error);
}
