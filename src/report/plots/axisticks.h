#pragma once

#include <QRectF>
#include <QString>
#include <QTransform>

#include <utility>
#include <vector>

// The ticks along a graph's value axis, shared by the graphs so that they
// step and read alike: 1, 2 or 5 times a power of ten, about five to an axis.
namespace axisticks {

// The step between ticks on an axis that spans span.
double step(double span);

// The ticks from low to high, both included where they fall on a step.
std::vector<double> ticks(double low, double high);

// The range widened outwards to whole steps.
std::pair<double, double> widened(double low, double high);

// A tick's value with as many decimals as the step has, in the locale's
// form.
QString text(double value, double low, double high);

// Data in range to a graph's area in device coordinates, values growing
// upwards.
QTransform upwards(const QRectF &range, const QRectF &area);

} // namespace axisticks
