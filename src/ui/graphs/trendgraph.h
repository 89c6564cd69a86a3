#pragma once

#include "report/plots/trendplot.h"

#include <QWidget>

#include <optional>
#include <vector>

class QComboBox;

// A person's value over their visits on the screen, the value chosen above
// the graph. Its context menu exports the graph as a PNG.
class TrendGraph : public QWidget
{
    Q_OBJECT

public:
    explicit TrendGraph(QWidget *parent = nullptr);

    void setVisits(std::vector<trendplot::Visit> visits,
                   std::optional<analysis::PhaseAngleBand> band);
    // As painted now, for the report.
    const trendplot::Scene &scene() const { return m_scene; }

    trendplot::Quantity quantity() const { return m_scene.quantity; }
    void setQuantity(trendplot::Quantity quantity);

    // Data space (milliseconds since the epoch, the value) to this widget's
    // coordinates, as painted.
    QTransform mapping() const;

    QSize sizeHint() const override { return {460, 300}; }

    // Writes the graph as a PNG of the given size in pixels; false with the
    // system's reason when the file cannot be written whole.
    bool exportPng(const QString &path, QSize pixels, QString *error) const;

signals:
    void quantityChanged(trendplot::Quantity quantity);

protected:
    void paintEvent(QPaintEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    // Where the graph is painted: beneath the choice of the value.
    QRectF plotBounds() const;
    void quantityChosen(int index);

    QComboBox *m_choice = nullptr;
    std::vector<trendplot::Visit> m_visits;
    std::optional<analysis::PhaseAngleBand> m_band;
    trendplot::Scene m_scene;
};
