#pragma once

#include "analysis/reference.h"
#include "record/record.h"
#include "register/person.h"
#include "report/analysisreport.h"
#include "report/historyentry.h"

#include <optional>
#include <vector>

// The report of a person's kept visit as the analysis window gives it with
// that visit on display, for a face that has no window.
namespace visitreport {

// The record's report with the person's path through every visit, the
// trend of the phase angle and the visits before it; entries are the
// person's visits, oldest first, keptId the record's among them. Nothing
// for a record without an analysis.
std::optional<analysisreport::Content> of(const Record &record, const registry::Person &person,
                                          const std::vector<HistoryEntry> &entries, qint64 keptId,
                                          const analysis::BivaReference &reference);

} // namespace visitreport
