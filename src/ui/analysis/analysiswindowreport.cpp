/*
 * Builds the report of what the window shows and saves it as a PDF. reportContent gathers the
 * shown record, its analysis, the reference, the BIVA graph's scene and the phase angle band. When
 * a register person is chosen it also adds their record and name, their earlier visits and the
 * trend graph's scene. saveReport takes that content before its file dialog, because the dialog's
 * event loop may let a new measurement arrive. Afterwards it compares the m_shown counter to tell
 * the user when the report describes a measurement no longer on display.
 */
#include "ui/analysis/analysiswindow.h"

#include "report/followup.h"
#include "ui/analysis/visitstore.h"
#include "ui/common/dialogstateshelter.h"
#include "ui/common/messagebox.h"
#include "ui/graphs/bivagraph.h"
#include "ui/graphs/trendgraph.h"
#include "ui/people/personpanel.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

// The report of what the analysis window shows, and its saving.

std::optional<analysisreport::Content> AnalysisWindow::reportContent() const
{
    // There is no report unless both a shown record and its analysis are present.
    if (!m_shownRecord || !m_analysis)
        return std::nullopt;
    analysisreport::Content content{*m_shownRecord,   *m_analysis, reference(),
                                    m_graph->scene(), m_band,      m_analysis->phaseAngle};
    if (const std::optional<registry::Person> &person = m_person->person()) {
        content.personRecord = person->record;
        content.personName = person->name;
        // The earlier visits are cut off at the visit chosen in the history. Failing that, the
        // cut-off is the history entry whose visit id matches the kept measurement. If neither
        // exists, followup::earlier gets no cut-off at all.
        std::optional<std::size_t> until = earlierShown();
        if (!until && m_store->kept()) {
            const std::vector<HistoryEntry> &entries = m_history->entries();
            // The loop does not break, so if several entries matched, the last one would set the
            // cut-off.
            for (std::size_t i = 0; i < entries.size(); ++i) {
                if (entries[i].visit.id == m_store->kept()->id)
                    until = i;
            }
        }
        content.earlierVisits = followup::earlier(m_history->entries(), until);
        // The trend graph belongs only to a report about a register person. A typed subject's
        // report has no trend.
        content.trend = m_trend->scene();
    }
    return content;
}

void AnalysisWindow::saveReport()
{
    // The report is of what is shown now: the file dialog runs an event
    // loop in which another measurement may arrive or the display be cleared.
    const std::optional<analysisreport::Content> shownContent = reportContent();
    // Nothing is shown, so there is nothing to save, and the call returns without opening a
    // dialog.
    if (!shownContent)
        return;
    const analysisreport::Content &content = *shownContent;
    // This is a snapshot of the counter, compared after writing. Any showMeasurement or
    // clearMeasurement during the dialog moves it.
    const quint64 shown = m_shown;
    // The measurement's own time stamps the suggested name: one taken at 14:05:09 gives a name
    // ending in -140509.pdf.
    const QString measured = content.record.time.toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
    QWidget *owner = isVisible() ? this : parentWidget();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString suggestion = (QFileInfo(documents).isDir() ? documents : QDir::homePath()) +
                               QStringLiteral("/report-%1.pdf").arg(measured);
    QString path;
    {
        const DialogStateShelter shelter;
        QFileDialog dialog(owner, QStringLiteral("Save report as PDF"), suggestion,
                           QStringLiteral("PDF files (*.pdf)"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("pdf"));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return;
        path = dialog.selectedFiles().constFirst();
    }
    QString error;
    // A failed write is told with the writer's error text. The return skips the stale-measurement
    // notice, which would mean nothing without a file.
    if (!analysisreport::write(path, content, &error)) {
        messagebox::tell(owner,
                         QStringLiteral("Der Bericht konnte nicht gespeichert werden!\n\n%1:\n%2")
                             .arg(QDir::toNativeSeparators(path), error),
                         QMessageBox::Critical);
        return;
    }
    // The file is still written from the snapshot. The user only learns which measurement it
    // describes, by its time of day.
    if (m_shown != shown)
        messagebox::tell(owner,
                         QStringLiteral("Der Bericht beschreibt die Messung von %1 Uhr, die "
                                        "inzwischen nicht mehr angezeigt wird.")
                             .arg(content.record.time.toString(QStringLiteral("HH:mm:ss"))),
                         QMessageBox::Information);
}
