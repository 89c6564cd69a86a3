/*
 * Builds the analysis report content for one kept visit without a window. The record's analysis
 * supplies the phase angle and the subject whose sex and age give the band. The entries with
 * display.keptId give the BIVA path, the earlier visits and the phase-angle trend. A record
 * without an analysis gives nothing.
 */
#include "report/visitreport.h"

#include "report/followup.h"

namespace visitreport {

std::optional<analysisreport::Content> of(const Record &record, const registry::Person &person,
                                          const std::vector<HistoryEntry> &entries, qint64 keptId,
                                          const analysis::BivaReference &reference)
{
    if (!record.analysis)
        return std::nullopt;
    const analysis::Analysis &result = *record.analysis;
    std::optional<analysis::PhaseAngleBand> band;
    // A band needs both the sex and the age; otherwise it stays empty.
    if (result.subject.sex && result.subject.age)
        band = analysis::barbosaSilva2005Band(*result.subject.sex, *result.subject.age);
    followup::Display display;
    display.keptId = keptId;
    bivaplot::Scene scene = followup::path(entries, display);
    // The reference drawn is for the person's registered sex, not the analysed subject's.
    followup::addReference(scene, reference, person.sex);

    analysisreport::Content content{record, result, reference, scene, band, result.phaseAngle};
    content.personRecord = person.record;
    content.personName = person.name;
    std::optional<std::size_t> until;
    // until ends as the last entry whose id equals keptId, and stays empty if none does.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].visit.id == keptId)
            until = i;
    }
    content.earlierVisits = followup::earlier(entries, until);
    content.trend = trendplot::sceneOf(trendplot::Quantity::PhaseAngle,
                                       followup::trend(entries, display), band);
    return content;
}

} // namespace visitreport
