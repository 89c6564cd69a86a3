/*
 * Turns a graph's painting into a PNG file and offers it from a context menu. popupMenu builds a
 * self-deleting menu whose action calls exportAsked, which asks for a path and then runs the
 * graph's Exporter at 1600 by 1200 pixels. writePng paints into an image, encodes it in memory and
 * only then writes the file through wholefile.
 */
#include "ui/graphs/graphexport.h"

#include "report/wholefile.h"
#include "ui/common/dialogstateshelter.h"
#include "ui/common/messagebox.h"

#include <QBuffer>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QMenu>
#include <QPainter>
#include <QStandardPaths>

namespace graphexport {

namespace {

void exportAsked(QWidget *graph, const QString &fileName, const Exporter &exporter)
{
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // The home directory stands in when the pictures location is empty or not a directory.
    const QString suggestion =
        (QFileInfo(pictures).isDir() ? pictures : QDir::homePath()) + u'/' + fileName;
    QString path;
    {
        // The dialog and the shelter live in their own block, so both are gone before the file is
        // written and any failure message shows.
        const DialogStateShelter shelter;
        QFileDialog dialog(graph->window(), QStringLiteral("Export graph as PNG"), suggestion,
                           QStringLiteral("PNG pictures (*.png)"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("png"));
        // Cancelling, or a dialog that returns no file, writes nothing.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return;
        path = dialog.selectedFiles().constFirst();
    }
    QString error;
    if (!exporter(path, QSize(1600, 1200), &error))
        messagebox::tell(graph->window(),
                         QStringLiteral("Die Grafik konnte nicht gespeichert werden!\n\n%1:\n%2")
                             .arg(QDir::toNativeSeparators(path), error),
                         QMessageBox::Critical);
}

} // namespace

bool writePng(const QString &path, QSize pixels, const QFont &font, const Painting &paint,
              QString *error)
{
    // Drawn for a screen of twice the density, so that text and lines keep
    // their proportions at the larger size.
    constexpr qreal ratio = 2;
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    // With ratio 2, 1600 by 1200 pixels give bounds of 800 by 600, so the graph is laid out as on
    // an 800 by 600 widget.
    paint(painter, QRectF(QPointF(0, 0), QSizeF(pixels) / ratio));
    painter.end();

    // Encoded in memory first, so a failed encoding leaves the file untouched and wholefile::write
    // gets the complete bytes.
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    QImageWriter writer(&png, "png");
    if (!writer.write(image)) {
        *error = writer.errorString();
        return false;
    }
    return wholefile::write(path, png.data(), error);
}

void popupMenu(QWidget *graph, const QPoint &globalPos, const QString &actionName,
               const QString &fileName, const Exporter &exporter)
{
    auto *menu = new QMenu(graph);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *exportPng = menu->addAction(QStringLiteral("&Export graph as PNG…"));
    exportPng->setObjectName(actionName);
    QObject::connect(exportPng, &QAction::triggered, graph,
                     [graph, fileName, exporter] { exportAsked(graph, fileName, exporter); });
    menu->popup(globalPos);
}

} // namespace graphexport
