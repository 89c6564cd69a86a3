#pragma once

#include "report/analysisreport.h"

#include <QRectF>

#include <cstddef>
#include <vector>

class QPainter;

// The report's table of a person's earlier visits: the date, the weight, R,
// Xc, the phase angle, the fat-free mass and the water of each.
namespace earliervisits {

// The table holds this many of the newest visits: with them the report
// stays one page.
inline constexpr std::size_t shownMost = 10;

// Paints the newest visits of those given newest first, one a row under a
// row of captions, with the painter's font from the top of box, and says
// how many older ones were left out; the height it took.
double paint(QPainter &painter, const QRectF &box,
             const std::vector<analysisreport::HistoryRow> &visits);

} // namespace earliervisits
