#pragma once

#include "analysis/analysis.h"
#include "record/record.h"
#include "report/plots/bivaplot.h"
#include "report/plots/trendplot.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

// The one-page report to hand to the person measured or to file: the
// measurement, the person, every analysis value, the graph and the phase
// angle bar, a follow-up of the person's earlier visits, and the papers
// behind them, as real text and vectors in a PDF.
namespace analysisreport {

// One earlier visit as the follow-up's table gives it: kg, Ω, °, L.
struct HistoryRow
{
    QDateTime time;
    std::optional<double> weightKg;
    std::optional<double> resistance;
    std::optional<double> reactance;
    std::optional<double> phaseAngle;
    std::optional<double> ffmKg;
    std::optional<double> waterL;
};

struct Content
{
    Record record;
    analysis::Analysis analysis;
    analysis::BivaReference reference;
    bivaplot::Scene scene;
    // The phase angle's band and the measured angle in degrees, as the bar shows them.
    std::optional<analysis::PhaseAngleBand> band;
    std::optional<double> phaseAngle;
    // What follows defaults to nothing, for a report of the measurement alone.
    // The person's record number in the register; empty when none was
    // chosen, and then the report names no one and has no follow-up.
    QString personRecord{};
    // May be empty.
    QString personName{};
    // Every earlier visit, newest first, the one reported not among them:
    // with any, the report adds a follow-up.
    std::vector<HistoryRow> earlierVisits{};
    // The trend the follow-up draws beside the path.
    std::optional<trendplot::Scene> trend{};
};

// Writes the report as one A4 page. The file appears whole or not at all:
// false, with the system's reason in error, leaves whatever was there.
bool write(const QString &path, const Content &content, QString *error);

} // namespace analysisreport
