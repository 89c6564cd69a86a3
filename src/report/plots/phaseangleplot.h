#pragma once

#include "analysis/reference.h"

#include <QRectF>

#include <optional>

class QPainter;

// The measured phase angle against the band of healthy people of the same
// sex and age: the band's 5th to 95th percentile, its mean, and the angle.
namespace phaseangleplot {

// Paints the bar into bounds with the painter's font, on the screen and in
// the report alike; the painter's state is left as it was found. Nothing to
// show without a band; the angle in degrees.
void paint(QPainter &painter, const QRectF &bounds,
           const std::optional<analysis::PhaseAngleBand> &band, const std::optional<double> &angle);

} // namespace phaseangleplot
