/*
 * Keeps an optional band and angle, describes them to screen readers and leaves all drawing to
 * phaseangleplot.
 */
#include "ui/graphs/phaseanglebar.h"

#include "report/analysistext.h"
#include "report/plots/phaseangleplot.h"

#include <QPainter>

PhaseAngleBar::PhaseAngleBar(QWidget *parent) : QWidget(parent)
{
    setAccessibleName(QStringLiteral("Phase angle against its band"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PhaseAngleBar::setBand(const std::optional<analysis::PhaseAngleBand> &band,
                            const std::optional<double> &angle)
{
    m_band = band;
    m_angle = angle;
    // The description stays empty unless both the band and the angle are present.
    setAccessibleDescription(
        band && angle ? QStringLiteral("%1° against %2")
                            .arg(analysistext::number(*angle, 1), analysistext::band(*band))
                      : QString());
    update();
}

QSize PhaseAngleBar::sizeHint() const
{
    // About 4.8 lines of the widget's font tall; the fixed vertical policy holds it at that
    // height.
    return {300, int(fontMetrics().height() * 4.8)};
}

void PhaseAngleBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    phaseangleplot::paint(painter, rect(), m_band, m_angle);
}
