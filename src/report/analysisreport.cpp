/*
 * Lays out and paints the one-page PDF report, then hands the finished bytes to wholefile::write.
 * write sets up an A4 QPdfWriter on an in-memory buffer, and paint runs the sections from top to
 * bottom: heading, person and measurement side by side, analysis, an optional follow-up table,
 * graphs, references and footer. A Page carries the moving top edge that each section reads and
 * advances, so the sections must run in this order. The references are measured before the graphs
 * so that the graphs can take whatever height is left above them, and only the lab's BIVA citation
 * is shortened to fit.
 */
#include "report/analysisreport.h"

#include "analysis/equations.h"
#include "common/version.h"
#include "report/analysistext.h"
#include "report/earliervisits.h"
#include "report/plots/phaseangleplot.h"
#include "report/plots/trendplot.h"
#include "report/wholefile.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>

namespace analysisreport {

namespace {

// Dots per inch for the PDF writer. The page area and every length below are in these device
// units, which is why each QFontMetricsF is built with the painter's device and not from the font
// alone.
constexpr int resolution = 600;

// Point sizes are converted through the painter's device, so the same size measures alike whatever
// the resolution.
QFont reportFont(double points, bool bold = false)
{
    QFont font;
    // The window's families: the same widths on Windows and on Linux.
    font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// Shared by paintFooter and references(), which reserves the footer's height from it; the two must
// keep using the same font, or the references could run into the footer.
QFont footerFont()
{
    return reportFont(7.5);
}

// Writes down the page from a moving top edge.
class Page
{
public:
    // The top edge starts at the top of the area and only grows as sections are drawn, except
    // where moveTo sets it back.
    Page(QPainter &painter, const QRectF &area)
        : m_painter(painter), m_area(area), m_top(area.top())
    {
    }

    double top() const { return m_top; }
    void skip(double lines)
    {
        // One line is the height of the painter's current font, so the same skip is shorter after
        // an 8 pt font than after the 9.5 pt body font.
        m_top += lines * QFontMetricsF(m_painter.font(), m_painter.device()).height();
    }
    void moveTo(double top) { m_top = top; }

    void heading(const QString &text, double points = 12)
    {
        // After the bold heading the painter is left with the 9.5 pt body font, which the
        // paragraphs and tables that follow rely on.
        m_painter.setFont(reportFont(points, true));
        paragraph(text);
        m_painter.setFont(reportFont(9.5));
    }

    // Word-wrapped across the given horizontal span of the page.
    void paragraph(const QString &text, double left = 0, double width = -1)
    {
        // A negative width means "to the right edge of the area". The box reaches down to the
        // bottom of the area, and only the height drawText reports in used advances the top.
        const QRectF box(m_area.left() + left, m_top, width < 0 ? m_area.width() - left : width,
                         m_area.bottom() - m_top);
        QRectF used;
        m_painter.drawText(box, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text, &used);
        m_top += used.height();
    }

    // Captions in one column, values in the next, starting at left.
    void table(const std::vector<analysistext::Row> &rows, double left, double captionWidth,
               double valueWidth)
    {
        // Each row advances by the taller of its wrapped value and one line, so a one-word value
        // still takes a full line, and an empty value is shown as an en dash.
        const QFontMetricsF metrics(m_painter.font(), m_painter.device());
        for (const analysistext::Row &row : rows) {
            // The caption box is one line high and has no wrap flag, so only the value column
            // wraps.
            const QRectF caption(m_area.left() + left, m_top, captionWidth, metrics.height());
            const QRectF value(caption.right(), m_top, valueWidth, m_area.bottom() - m_top);
            m_painter.drawText(caption, Qt::AlignLeft | Qt::AlignTop, row.caption);
            QRectF used;
            m_painter.drawText(value, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                               row.text.isEmpty() ? QStringLiteral("–") : row.text, &used);
            m_top += std::max(used.height(), metrics.height());
        }
    }

    const QRectF &area() const { return m_area; }

private:
    QPainter &m_painter;
    QRectF m_area;
    double m_top;
};

// Texts are taken as the record stored them, with the unit added only where the text is not empty,
// so a missing value stays empty and table() shows a dash. R-Hand and R-Foot take no unit.
std::vector<analysistext::Row> measuredRows(const Measurement &measurement)
{
    const auto value = [&](Measurement::Value which, const QString &unit) {
        const QString &text = measurement.texts[which];
        return text.isEmpty() ? text : text + unit;
    };
    const QString ohm = QStringLiteral(" Ω");
    return {{QStringLiteral("Resistance"), value(Measurement::Resistance, ohm)},
            {QStringLiteral("Reactance"), value(Measurement::Reactance, ohm)},
            {QStringLiteral("Phase angle"), value(Measurement::PhaseAngle, QStringLiteral("°"))},
            {QStringLiteral("R-Hand"), value(Measurement::RHand, QString())},
            {QStringLiteral("R-Foot"), value(Measurement::RFoot, QString())}};
}

// The date and time come from the record's QDateTime as they are, and only the zone comes from the
// last six characters of recordformat::isoTime.
QString measuredWhen(const Record &record)
{
    // The offset as records write it, "+01:00".
    return QStringLiteral("Measured on %1 at %2 (UTC%3) on port %4")
        .arg(record.time.toString(QStringLiteral("yyyy-MM-dd")),
             record.time.toString(QStringLiteral("HH:mm:ss")),
             recordformat::isoTime(record.time).right(6), QString::number(record.port));
}

// The text as it wraps at width on the painter's device, cut to at most
// lines lines, the last of them ending in an ellipsis where anything was
// cut.
QString fitted(const QPainter &painter, const QString &text, double width, int lines)
{
    QTextLayout layout(text, painter.font(), painter.device());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    int count = 0;
    int lastStart = 0;
    bool cut = false;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // The check comes after setLineWidth, so a line that would overflow the limit exists
        // before it sets cut; a text that fits in exactly lines lines is returned unchanged.
        if (count == lines) {
            cut = true;
            break;
        }
        lastStart = line.textStart();
        ++count;
    }
    layout.endLayout();
    if (!cut)
        return text;
    // A little short of the width: the ellipsis must not wrap on its own.
    const QFontMetricsF metrics(painter.font(), painter.device());
    // Everything before the last kept line stays whole; only the rest is elided into a single line
    // ending in the ellipsis.
    return text.left(lastStart) +
           metrics.elidedText(text.mid(lastStart), Qt::ElideRight, width * 0.97);
}

// The trend wording is used when the trend plot is actually drawn, because it also explains that
// plot.
QString graphText(bool withTrend)
{
    if (withTrend)
        return QStringLiteral("The RXc graph: the impedance vector normalised by height against "
                              "the 50 %, 75 % and 95 % tolerance ellipses of healthy people of "
                              "the same sex; this person's visits are joined in order. The trend: "
                              "the value at each visit, spaced by the time between them.");
    return QStringLiteral("The RXc graph: the impedance vector normalised by height against the "
                          "50 %, 75 % and 95 % tolerance ellipses of healthy people of the same "
                          "sex. A point outside the 75 % ellipse differs from most of them; "
                          "earlier points of this person are joined in order.");
}

// The record line is printed only when there is a record number, and it includes the name only
// when both are given.
void paintHeading(Page &page, QPainter &painter, const Content &content)
{
    page.heading(QStringLiteral("Bioelectrical impedance analysis"), 16);
    painter.setFont(reportFont(9.5));
    page.paragraph(measuredWhen(content.record));
    if (!content.personRecord.isEmpty())
        page.paragraph(content.personName.isEmpty()
                           ? QStringLiteral("Record number %1").arg(content.personRecord)
                           : QStringLiteral("Record number %1: %2")
                                 .arg(content.personRecord, content.personName));
    page.skip(1);
}

// Side by side, each as high as it needs.
void paintPersonAndMeasurement(Page &page, QPainter &painter, const Content &content)
{
    // Both columns start at columnTop. The left table is drawn first, the top is moved back up for
    // the right column at offset half, and the page resumes below whichever column ended lower.
    // The widths 0.35 and 0.6 of half leave a gap between the columns: with a half of 1000, the
    // caption takes 350, the value 600 and 50 is left.
    const double half = page.area().width() / 2.0;
    const double columnTop = page.top();
    page.heading(QStringLiteral("Person measured"));
    page.table(analysistext::subjectRows(content.analysis.subject), 0, half * 0.35, half * 0.6);
    const double leftBottom = page.top();
    page.moveTo(columnTop);
    // heading() has no left offset, so the right column's title is set in bold by hand and painted
    // as a paragraph at half.
    painter.setFont(reportFont(12, true));
    page.paragraph(QStringLiteral("Measurement (50 kHz)"), half);
    painter.setFont(reportFont(9.5));
    page.table(measuredRows(content.record.measurement), half, half * 0.35, half * 0.6);
    page.moveTo(std::max(leftBottom, page.top()));
    page.skip(1);
}

// The value column runs from the caption's edge to the right margin, because the analysis texts
// are longer than the measured values.
void paintAnalysis(Page &page, const Content &content)
{
    const double half = page.area().width() / 2.0;
    page.heading(QStringLiteral("Analysis"));
    page.table(analysistext::resultRows(content.analysis), 0, half * 0.35,
               page.area().width() - half * 0.35);
    // The note is printed only when the analysis has notes; its text comes from note().
    if (!content.analysis.notes.isEmpty()) {
        page.skip(0.5);
        page.paragraph(QStringLiteral("Note: ") + content.analysis.note());
    }
    page.skip(1);
}

// The table uses the painter's current font, so the 8 pt font must be set before
// earliervisits::paint, which returns the height it used to move the top below the table.
void paintFollowUp(Page &page, QPainter &painter, const Content &content)
{
    const QRectF &area = page.area();
    page.heading(QStringLiteral("Follow-up: earlier visits"));
    painter.setFont(reportFont(8));
    page.moveTo(page.top() + earliervisits::paint(painter,
                                                  QRectF(area.left(), page.top(), area.width(),
                                                         area.bottom() - page.top()),
                                                  content.earlierVisits));
    page.skip(1);
}

// The height of text wrapped at width in font, which the painter is left with.
double wrappedHeight(QPainter &painter, const QRectF &area, const QFont &font, const QString &text,
                     double width)
{
    painter.setFont(font);
    return painter
        .boundingRect(QRectF(0, 0, width, area.height()),
                      Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text)
        .height();
}

// The papers and the closing sentence fill what is left above the footer.
// A lab's citation may be of any length: it alone gives way, shortened with
// an ellipsis, while the equations' papers and the closing sentence always
// stay whole.
struct References
{
    QFont headingFont = reportFont(12, true);
    QFont paperFont = reportFont(8);
    QFont closingFont = reportFont(9.5, true);
    QString closing =
        QStringLiteral("These are estimates from population equations, not a diagnosis.");
    QStringList equationPapers{
        QStringLiteral("Phase angle: ") + analysis::barbosaSilva2005Citation(),
        QStringLiteral("Fat-free mass: ") + analysis::kyle2001Citation(),
        QStringLiteral("Total body water: ") + analysis::sun2003Citation(),
    };
    QString bivaPaper;
    // The height of all but the BIVA paper.
    double kept = 0;
    // The line spacing of paperFont, used to turn the space left into a count of BIVA citation
    // lines.
    double lineSpacing = 0;
    // Where the footer begins, which they end above.
    double footerTop = 0;
};

// kept adds up the heading, the closing sentence, one blank line in paperFont for the skip(1)
// before the closing, and each equation paper wrapped at full width, matching what paintReferences
// draws.
References references(QPainter &painter, const QRectF &area, const Content &content)
{
    References references;
    references.kept =
        wrappedHeight(painter, area, references.headingFont, QStringLiteral("References"),
                      area.width()) +
        wrappedHeight(painter, area, references.closingFont, references.closing, area.width()) +
        QFontMetricsF(references.paperFont, painter.device()).height();
    for (const QString &paper : references.equationPapers)
        references.kept += wrappedHeight(painter, area, references.paperFont, paper, area.width());
    // The footer is one line of footerFont at the bottom of the area.
    references.footerTop = area.bottom() - QFontMetricsF(footerFont(), painter.device()).height();
    references.lineSpacing = QFontMetricsF(references.paperFont, painter.device()).lineSpacing();
    // The group size is shown when the analysis knows it, for example "BIVA (n 300): " followed by
    // the lab's citation.
    references.bivaPaper =
        (content.analysis.referenceGroupSize
             ? QStringLiteral("BIVA (n %1): ").arg(*content.analysis.referenceGroupSize)
             : QStringLiteral("BIVA: ")) +
        content.reference.citation;
    return references;
}

// The graph, and the bar beneath it; with a follow-up, the trend beside
// them, both as large as the page leaves room for above the references.
void paintGraphs(Page &page, QPainter &painter, const Content &content, bool followUp,
                 const References &references, double gap)
{
    // Without a follow-up, the graph is 72 % of the width and half the width high, with the
    // caption to its right. With a follow-up, the height comes from the room left over the
    // references; with a trend as well, the graph and the trend share the width, separated by a
    // gap.
    const QRectF &area = page.area();
    const QString graphCaption = graphText(followUp && content.trend);
    const QFont graphFont = reportFont(8);
    const QFont textFont = reportFont(8.5);
    const double barHeight = QFontMetricsF(graphFont, painter.device()).height() * 4.8;
    double graphWidth = area.width() * 0.72;
    double graphHeight = area.width() * 0.5;
    if (followUp) {
        if (content.trend)
            graphWidth = (area.width() - gap) / 2.0;
        // With a trend, the caption sits beside the bar under the trend, so the space under the
        // graph must hold the taller of the bar and the caption wrapped at graphWidth.
        const double beneath = content.trend
                                   ? std::max(barHeight, wrappedHeight(painter, area, textFont,
                                                                       graphCaption, graphWidth))
                                   : barHeight;
        // The built-in citations are two lines or three: they stay whole.
        const double citation = std::min(
            wrappedHeight(painter, area, references.paperFont, references.bivaPaper, area.width()),
            references.lineSpacing * 3);
        // gap * 1.5 covers the half gap between the graph and the bar plus the full gap after the
        // bar.
        const double room =
            references.footerTop - page.top() - gap * 1.5 - beneath - references.kept - citation;
        // The graph is never less than a quarter of the width high and never taller than three
        // quarters of its own width. For example, with a width of 4000 and a gap of 100,
        // graphWidth is 1950 and the height stays between 1000 and 1462.5.
        graphHeight = std::clamp(room, area.width() * 0.25, graphWidth * 0.75);
    }
    const QRectF graph(area.left(), page.top(), graphWidth, graphHeight);
    painter.setFont(graphFont);
    bivaplot::paint(painter, graph, content.scene);
    const QRectF bar(area.left(), graph.bottom() + gap * 0.5, graph.width(), barHeight);
    phaseangleplot::paint(painter, bar, content.band, content.phaseAngle);
    // The x offset of the trend and of the caption, one gap to the right of the graph.
    const double beside = graph.width() + gap;
    if (followUp && content.trend) {
        trendplot::paint(painter, graph.translated(beside, 0), *content.trend);
        // With a trend, the caption starts at the top of the bar, beside it. Otherwise it starts
        // at the top of the graph, beside the graph.
        page.moveTo(bar.top());
    }
    painter.setFont(textFont);
    page.paragraph(graphCaption, beside, area.width() - beside);
    // The page resumes one gap below whichever ends lower, the bar or the caption.
    page.moveTo(std::max(bar.bottom(), page.top()) + gap);
}

void paintReferences(Page &page, QPainter &painter, const References &references)
{
    // The citation gets the whole lines that fit between the top and the footer after the kept
    // parts, but at least one. For example, 250 units of room at a line spacing of 100 allow 2
    // lines.
    const int bivaLines = std::max(
        1, int((references.footerTop - page.top() - references.kept) / references.lineSpacing));
    painter.setFont(references.headingFont);
    page.paragraph(QStringLiteral("References"));
    painter.setFont(references.paperFont);
    page.paragraph(fitted(painter, references.bivaPaper, page.area().width(), bivaLines));
    for (const QString &paper : references.equationPapers)
        page.paragraph(paper);
    page.skip(1);
    painter.setFont(references.closingFont);
    page.paragraph(references.closing);
}

// Right-aligned in one line at the bottom of the area, in the same font that footerTop reserved
// room for.
void paintFooter(QPainter &painter, const QRectF &area)
{
    painter.setFont(footerFont());
    const QString footer = QStringLiteral("Velumet Display %1").arg(velumet::version);
    painter.drawText(
        QRectF(area.left(),
               area.bottom() - QFontMetricsF(painter.font(), painter.device()).height(),
               area.width(), QFontMetricsF(painter.font(), painter.device()).height()),
        Qt::AlignRight, footer);
}

// The gap between the graph parts is one line of the 9.5 pt body font. References are measured
// after the follow-up, because paintGraphs needs the page's top as the follow-up leaves it.
void paint(QPainter &painter, const QRectF &area, const Content &content)
{
    Page page(painter, area);
    painter.setFont(reportFont(9.5));
    const double gap = QFontMetricsF(painter.font(), painter.device()).height();
    paintHeading(page, painter, content);
    paintPersonAndMeasurement(page, painter, content);
    paintAnalysis(page, content);
    // A follow-up needs both a chosen record number and at least one earlier visit.
    const bool followUp = !content.personRecord.isEmpty() && !content.earlierVisits.empty();
    if (followUp)
        paintFollowUp(page, painter, content);
    const References cited = references(painter, area, content);
    paintGraphs(page, painter, content, followUp, cited, gap);
    paintReferences(page, painter, cited);
    paintFooter(painter, area);
}

} // namespace

bool write(const QString &path, const Content &content, QString *error)
{
    // Made in memory and written in one piece: a report is some hundred
    // kilobytes, and the file must never be left half written.
    QBuffer pdf;
    // The buffer must be open before QPdfWriter writes into it.
    pdf.open(QIODevice::WriteOnly);
    {
        // The writer and the painter live in this inner scope: the PDF is finished when the
        // painter ends, so the buffer's data may be read only after the scope closes.
        QPdfWriter writer(&pdf);
        writer.setPageSize(QPageSize(QPageSize::A4));
        // Margins in millimetres, in the order left, top, right, bottom.
        writer.setPageMargins(QMarginsF(18, 15, 18, 12), QPageLayout::Millimeter);
        writer.setResolution(resolution);
        writer.setTitle(QStringLiteral("Bioelectrical impedance analysis"));
        writer.setCreator(QStringLiteral("Velumet Display"));
        QPainter painter(&writer);
        // The painted area starts at 0,0 and has the writer's width and height in device units at
        // the set resolution.
        paint(painter, QRectF(QPointF(0, 0), QSizeF(writer.width(), writer.height())), content);
    }
    // The whole PDF is handed over in one call, and success or the error comes from
    // wholefile::write.
    return wholefile::write(path, pdf.data(), error);
}

} // namespace analysisreport
