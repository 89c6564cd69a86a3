#pragma once

#include "analysis/reference.h"

#include <QWidget>

#include <optional>

// The measured phase angle against the band of healthy people of the same
// sex and age: the band's 5th to 95th percentile, its mean, and the angle.
class PhaseAngleBar : public QWidget
{
    Q_OBJECT

public:
    explicit PhaseAngleBar(QWidget *parent = nullptr);

    // Nothing to show without a band; the angle in degrees.
    void setBand(const std::optional<analysis::PhaseAngleBand> &band,
                 const std::optional<double> &angle);

    const std::optional<double> &angle() const { return m_angle; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<analysis::PhaseAngleBand> m_band;
    std::optional<double> m_angle;
};
