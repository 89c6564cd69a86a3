#pragma once

#include <QSize>
#include <QString>

#include <functional>

class QFont;
class QPainter;
class QPoint;
class QRectF;
class QWidget;

// A graph as a PNG file, as the screen and the report draw it: both graphs'
// context menus offer it alike.
namespace graphexport {

// Paints a graph into bounds with the painter's font.
using Painting = std::function<void(QPainter &painter, const QRectF &bounds)>;
// Writes a graph as a PNG of pixels; false with the system's reason.
using Exporter = std::function<bool(const QString &path, QSize pixels, QString *error)>;

// Writes what paint draws, in font, as a PNG of the given size in pixels;
// false with the system's reason when the file cannot be written whole.
bool writePng(const QString &path, QSize pixels, const QFont &font, const Painting &paint,
              QString *error);

// Opens graph's context menu at globalPos with "Export graph as PNG…" (an
// action named actionName), which asks where, suggesting fileName in the
// user's pictures, and says in German why a file could not be written.
void popupMenu(QWidget *graph, const QPoint &globalPos, const QString &actionName,
               const QString &fileName, const Exporter &exporter);

} // namespace graphexport
