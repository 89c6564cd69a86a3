#pragma once

#include <QColor>
#include <QPolygonF>

class QPainter;

// The dots the graphs mark a person's visits with.
namespace graphdots {

// Round dots of radius in colour at points: on the screen each from one dot
// rendered once, since hundreds of antialiased ellipses cost a long path's
// paint many times over; in a PDF, or scaled, as vectors. The painter's
// state is left as it was found.
void draw(QPainter &painter, const QPolygonF &points, double radius, const QColor &colour);

} // namespace graphdots
