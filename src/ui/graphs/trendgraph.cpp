/*
 * Lets the user choose a trendplot quantity in a combo box and paints its scene beneath the box.
 * The visits and band are kept, so a new choice rebuilds the scene without being given them again,
 * and setVisits rebuilds it for the scene's current quantity. quantityChanged is emitted only when
 * the chosen quantity differs from the scene's. Painting, the mapping and the focus frame use the
 * area below the box, while the PNG export paints the scene over the whole image.
 */
#include "ui/graphs/trendgraph.h"

#include "ui/graphs/graphexport.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QPainter>
#include <QVBoxLayout>

TrendGraph::TrendGraph(QWidget *parent) : QWidget(parent), m_choice(new QComboBox(this))
{
    setAccessibleName(QStringLiteral("Trend"));
    setMinimumSize(300, 240);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Reached by Tab, so that the context-menu key opens its menu.
    setFocusPolicy(Qt::StrongFocus);

    m_choice->setAccessibleName(QStringLiteral("Trend quantity"));
    for (const trendplot::Quantity quantity : trendplot::quantities)
        m_choice->addItem(trendplot::caption(quantity), int(quantity));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_choice, 0, Qt::AlignLeft);
    layout->addStretch();
    // Connected after the items are added, so filling the box calls no quantityChosen.
    connect(m_choice, &QComboBox::currentIndexChanged, this, &TrendGraph::quantityChosen);
}

void TrendGraph::setVisits(std::vector<trendplot::Visit> visits,
                           std::optional<analysis::PhaseAngleBand> band)
{
    m_visits = std::move(visits);
    m_band = band;
    m_scene = trendplot::sceneOf(m_scene.quantity, m_visits, m_band);
    update();
}

void TrendGraph::setQuantity(trendplot::Quantity quantity)
{
    // Goes through the combo box, so the rebuild and the signal both happen in quantityChosen.
    m_choice->setCurrentIndex(m_choice->findData(int(quantity)));
}

void TrendGraph::quantityChosen(int index)
{
    const auto quantity = trendplot::Quantity(m_choice->itemData(index).toInt());
    if (quantity == m_scene.quantity)
        return;
    m_scene = trendplot::sceneOf(quantity, m_visits, m_band);
    update();
    emit quantityChanged(quantity);
}

QRectF TrendGraph::plotBounds() const
{
    // bottom() is the last row the box covers, hence the + 1: a box ending at row 25 with spacing
    // 6 puts the graph's top at 32.
    const double top = m_choice->geometry().bottom() + 1 + layout()->spacing();
    return QRectF(QPointF(0, top), QPointF(width(), height()));
}

QTransform TrendGraph::mapping() const
{
    return trendplot::mapping(m_scene, plotBounds(), QFontMetricsF(font(), this));
}

void TrendGraph::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    trendplot::paint(painter, plotBounds(), m_scene);
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 0, Qt::DashLine));
        painter.drawRect(plotBounds().adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

void TrendGraph::contextMenuEvent(QContextMenuEvent *event)
{
    graphexport::popupMenu(this, event->globalPos(), QStringLiteral("actExportTrend"),
                           QStringLiteral("trend.png"),
                           [this](const QString &path, QSize pixels, QString *error) {
                               return exportPng(path, pixels, error);
                           });
}

bool TrendGraph::exportPng(const QString &path, QSize pixels, QString *error) const
{
    return graphexport::writePng(
        path, pixels, font(),
        [this](QPainter &painter, const QRectF &bounds) {
            trendplot::paint(painter, bounds, m_scene);
        },
        error);
}
