/*
 * Builds the follow-up data from a person's register visits. entries re-analyses each visit; path
 * and trend turn the entries plus the measurement on display into the BIVA path scene and the
 * trend's visits; addReference adds the tolerance ellipses; earlier gives the report's table rows.
 * Display picks the marked point: an index in chosen, else the entry whose id equals keptId, else
 * an unkept measurement added after the entries.
 */
#include "report/followup.h"

namespace followup {

namespace {

// "2026-03-02", digit by digit: QDate::toString() goes through a printf
// for each, which a path of hundreds of visits pays before it is drawn.
QString dateLabel(const QDate &date)
{
    int year = 0, month = 0, day = 0;
    date.getDate(&year, &month, &day);
    char text[10];
    const auto digits = [&text](int at, int value, int width) {
        value = qAbs(value);
        // Digits are written from the right within a fixed width with leading zeros, so for
        // 2026-03-02 the month 3 becomes "03".
        for (int i = width - 1; i >= 0; --i, value /= 10)
            text[at + i] = char('0' + value % 10);
    };
    digits(0, year, 4);
    text[4] = '-';
    digits(5, month, 2);
    text[7] = '-';
    digits(8, day, 2);
    // Exactly ten Latin-1 characters. No terminator is needed because the length is given.
    return QString::fromLatin1(text, sizeof text);
}

} // namespace

std::vector<HistoryEntry> entries(const registry::Person &person,
                                  std::vector<registry::Visit> visits,
                                  const analysis::BivaReference &reference)
{
    std::vector<HistoryEntry> result;
    result.reserve(visits.size());
    // One Measurement is reused for every visit; only its numbers are replaced each time.
    Measurement measurement;
    for (registry::Visit &visit : visits) {
        measurement.numbers = visit.values;
        analysis::Analysis analysed =
            analysis::analyse(registry::subjectAt(person, visit), measurement, reference);
        // The visits are taken by value, so each one can be moved into its entry.
        result.push_back({std::move(visit), std::move(analysed)});
    }
    return result;
}

bivaplot::Scene path(const std::vector<HistoryEntry> &entries, const Display &display)
{
    bivaplot::Scene scene;
    scene.path.reserve(entries.size() + 1);
    scene.labels.reserve(entries.size() + 1);
    std::optional<std::size_t> shownPoint;
    // A series measures many times a day: its visits share one date's text.
    QDate labelled;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const analysis::Analysis &result = entries[i].analysis;
        // Entries without both R/H and Xc/H are left off the path, so path indices can differ from
        // entry indices, and shownPoint holds a path index.
        if (!result.rh || !result.xch)
            continue;
        const bool shown = display.chosen
                               ? *display.chosen == i
                               : display.keptId && *display.keptId == entries[i].visit.id;
        if (shown)
            shownPoint = scene.path.size();
        scene.path.emplace_back(*result.rh, *result.xch);
        const QDate date = entries[i].visit.time.date();
        // Visits on the same date as the previous point reuse its label string instead of
        // formatting it again.
        if (scene.labels.empty() || date != labelled) {
            labelled = date;
            scene.labels.push_back(dateLabel(date));
        } else {
            scene.labels.push_back(scene.labels.back());
        }
    }
    // The unkept measurement joins the path only when no entry is chosen and its analysis has both
    // values.
    if (display.unkept && display.unkept->analysis && !display.chosen) {
        const analysis::Analysis &result = *display.unkept->analysis;
        if (result.rh && result.xch) {
            shownPoint = scene.path.size();
            scene.path.emplace_back(*result.rh, *result.xch);
            scene.labels.push_back(dateLabel(display.unkept->time.date()));
        }
    }
    if (!shownPoint)
        return scene;
    // The measurement on display is the newest; an earlier visit is drawn
    // as one.
    if (display.chosen || *shownPoint + 1 != scene.path.size())
        scene.chosen = shownPoint;
    else
        scene.newestShown = true;
    return scene;
}

std::vector<trendplot::Visit> trend(const std::vector<HistoryEntry> &entries,
                                    const Display &display)
{
    const auto visitOf = [](const QDateTime &time, const analysis::Analysis &result,
                            std::optional<double> phaseAngle, bool current) {
        return trendplot::Visit{time,       phaseAngle,        result.subject.weightKg,
                                result.ffm, result.fatPercent, result.tbw,
                                current};
    };
    std::vector<trendplot::Visit> visits;
    visits.reserve(entries.size() + 1);
    // Every entry is included here, even without R/H or Xc/H, unlike in path.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const HistoryEntry &entry = entries[i];
        const bool current = display.chosen ? *display.chosen == i
                                            : display.keptId && *display.keptId == entry.visit.id;
        visits.push_back(visitOf(entry.visit.time, entry.analysis,
                                 entry.visit.values[Measurement::PhaseAngle], current));
    }
    // The unkept measurement is always added when it has an analysis, but it is current only when
    // no entry is chosen.
    if (display.unkept && display.unkept->analysis)
        visits.push_back(visitOf(display.unkept->time, *display.unkept->analysis,
                                 display.unkept->measurement.numbers[Measurement::PhaseAngle],
                                 !display.chosen));
    return visits;
}

void addReference(bivaplot::Scene &scene, const analysis::BivaReference &reference,
                  analysis::Sex sex)
{
    // The ellipses and the legend come from the reference group of the given sex.
    scene.ellipses = analysis::toleranceEllipses(reference.group(sex));
    scene.legend = QStringLiteral("%1, %2").arg(reference.name, sex == analysis::Sex::Male
                                                                    ? QStringLiteral("men")
                                                                    : QStringLiteral("women"));
}

std::vector<analysisreport::HistoryRow> earlier(const std::vector<HistoryEntry> &entries,
                                                std::optional<std::size_t> until)
{
    std::vector<analysisreport::HistoryRow> rows;
    // until excludes the entry at that index and all later ones; without it, all entries are used.
    const std::size_t end = until.value_or(entries.size());
    // Walks backwards, so the row for the entry just before until comes first. For example, until
    // 3 gives rows for entries 2, 1 and 0.
    for (std::size_t i = end; i-- > 0;) {
        const registry::Visit &visit = entries[i].visit;
        rows.push_back({visit.time, visit.weightKg, visit.values[Measurement::Resistance],
                        visit.values[Measurement::Reactance], visit.values[Measurement::PhaseAngle],
                        entries[i].analysis.ffm, entries[i].analysis.tbw});
    }
    return rows;
}

} // namespace followup
