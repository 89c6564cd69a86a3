/*
 * Paints the follow-up table into a box in the painter's current font and returns the height it
 * used, so that the caller can continue below it. The date column takes 16 % of the width and the
 * six value columns share the rest equally. Captions are bold and may wrap, while visit rows are
 * one line each. At most shownMost visits are drawn, in the order given, with a closing line
 * counting the rest.
 */
#include "report/earliervisits.h"

#include "report/analysistext.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace earliervisits {

namespace {

QString formatted(const std::optional<double> &value)
{
    // A missing value shows as an en dash, the same as in the report's other tables.
    return value ? analysistext::number(*value, 1) : QStringLiteral("–");
}

} // namespace

double paint(QPainter &painter, const QRectF &box,
             const std::vector<analysisreport::HistoryRow> &visits)
{
    const QFontMetricsF metrics(painter.font(), painter.device());
    const QStringList captions{QStringLiteral("Date"),
                               QStringLiteral("Weight (kg)"),
                               QStringLiteral("R (Ω)"),
                               QStringLiteral("Xc (Ω)"),
                               QStringLiteral("Phase angle (°)"),
                               QStringLiteral("Fat-free mass (kg)"),
                               QStringLiteral("Water (L)")};
    const double dateWidth = box.width() * 0.16;
    // For example, a box 1000 wide gives a date column of 160 and six value columns of 140 each.
    const double valueWidth = (box.width() - dateWidth) / double(captions.size() - 1);
    // Numbers to the right, each column a little apart from the next.
    const auto cell = [&](int column, double top, double height) {
        const double left =
            column == 0 ? box.left() : box.left() + dateWidth + (column - 1) * valueWidth;
        // Value cells are narrowed by half a line height, so that right-aligned numbers keep a gap
        // before the next column starts.
        const double width = column == 0 ? dateWidth : valueWidth - metrics.height() / 2.0;
        return QRectF(left, top, width, height);
    };
    const int flags = Qt::TextWordWrap | Qt::AlignTop;
    const auto align = [](int column) { return column == 0 ? Qt::AlignLeft : Qt::AlignRight; };

    const QFont plain = painter.font();
    QFont bold = plain;
    bold.setBold(true);
    painter.setFont(bold);
    // The header is as tall as the tallest wrapped caption and at least one line. It is measured
    // in bold because it is drawn in bold.
    double headerHeight = metrics.height();
    for (int column = 0; column < captions.size(); ++column)
        headerHeight =
            std::max(headerHeight, painter
                                       .boundingRect(cell(column, box.top(), box.height()),
                                                     flags | align(column), captions[column])
                                       .height());
    for (int column = 0; column < captions.size(); ++column)
        painter.drawText(cell(column, box.top(), headerHeight), flags | align(column),
                         captions[column]);
    painter.setFont(plain);
    // The rule has 0.15 of a line above and below it. A pen of width 0 is cosmetic, so its
    // thickness does not depend on the resolution.
    double top = box.top() + headerHeight + metrics.height() * 0.15;
    painter.setPen(QPen(Qt::black, 0));
    painter.drawLine(QPointF(box.left(), top), QPointF(box.right(), top));
    top += metrics.height() * 0.15;

    const std::size_t shown = std::min(visits.size(), shownMost);
    for (std::size_t i = 0; i < shown; ++i) {
        const analysisreport::HistoryRow &visit = visits[i];
        const QStringList texts{visit.time.toString(QStringLiteral("yyyy-MM-dd")),
                                formatted(visit.weightKg),
                                formatted(visit.resistance),
                                formatted(visit.reactance),
                                formatted(visit.phaseAngle),
                                formatted(visit.ffmKg),
                                formatted(visit.waterL)};
        for (int column = 0; column < texts.size(); ++column)
            painter.drawText(cell(column, top, metrics.height()), align(column) | Qt::AlignTop,
                             texts[column]);
        top += metrics.height();
    }
    // For example, with 13 visits, 10 rows are drawn followed by "3 earlier visits not shown.",
    // and the singular wording is used for exactly one.
    if (visits.size() > shown) {
        const std::size_t left = visits.size() - shown;
        painter.drawText(QRectF(box.left(), top, box.width(), metrics.height()),
                         Qt::AlignLeft | Qt::AlignTop,
                         (left == 1 ? QStringLiteral("%1 earlier visit not shown.")
                                    : QStringLiteral("%1 earlier visits not shown."))
                             .arg(left));
        top += metrics.height();
    }
    // The height includes the header, the rule, the rows and the count line, if any.
    return top - box.top();
}

} // namespace earliervisits
