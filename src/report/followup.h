#pragma once

#include "register/person.h"
#include "report/analysisreport.h"
#include "report/historyentry.h"
#include "report/plots/bivaplot.h"
#include "report/plots/trendplot.h"

#include <optional>
#include <vector>

// A person's visits as the graphs and the report draw them: the BIVA path
// in order, the trend over time, the earlier visits' table.
namespace followup {

// The person's visits, oldest first, each analysed by today's equations
// against reference.
std::vector<HistoryEntry> entries(const registry::Person &person,
                                  std::vector<registry::Visit> visits,
                                  const analysis::BivaReference &reference);

// What the window shows beside the person's kept visits.
struct Display
{
    // The measurement on display with its analysis, when it is not (yet)
    // one of the visits: it comes last.
    std::optional<Record> unkept;
    // The kept visit that is the measurement on display.
    std::optional<qint64> keptId;
    // An earlier visit shown instead of the measurement on display.
    std::optional<std::size_t> chosen;
};

// Every visit with a vector in order, dated; the one on display marked.
bivaplot::Scene path(const std::vector<HistoryEntry> &entries, const Display &display);

// Every visit's values over time; the one on display marked.
std::vector<trendplot::Visit> trend(const std::vector<HistoryEntry> &entries,
                                    const Display &display);

// The reference's tolerance ellipses for sex, and the legend naming them.
void addReference(bivaplot::Scene &scene, const analysis::BivaReference &reference,
                  analysis::Sex sex);

// The visits before entries[until] (all of them without until), newest first.
std::vector<analysisreport::HistoryRow> earlier(const std::vector<HistoryEntry> &entries,
                                                std::optional<std::size_t> until);

} // namespace followup
