#pragma once

#include "analysis/analysis.h"
#include "gdt/gdtfolder.h"
#include "record/record.h"
#include "report/analysisreport.h"
#include "ui/people/historypanel.h"

#include <QPointF>
#include <QWidget>

#include <optional>
#include <vector>

class BivaGraph;
class PersonPanel;
class PhaseAngleBar;
class PracticeLink;
class PracticePanel;
class QAction;
class QLabel;
class QLineEdit;
class ReferenceChooser;
class SubjectForm;
class TrendGraph;
class VisitStore;

// What the measurement on display means for the person measured: the
// person, chosen from the register or typed in, the analysis values, the
// BIVA graph with the person's path across visits, the trend of their
// visits, the phase angle against its band, and the report. It follows the
// measuring window, which makes it on first use; it keeps no settings.
class AnalysisWindow : public QWidget
{
    Q_OBJECT

public:
    // A window of its own that closes with parent. report ("Save report as
    // PDF…", Ctrl+P) is the measuring window's, enabled here while a
    // measurement is shown; people are kept in the register at registerPath.
    // With a link to a practice system, send ("Send to practice software",
    // Ctrl+G) is the measuring window's too, enabled here while the open
    // request's patient's kept measurement is shown.
    AnalysisWindow(QWidget *parent, QAction *report, const QString &registerPath,
                   PracticeLink *practice = nullptr, QAction *send = nullptr);

    // The measuring window shows this measurement from now on / shows none.
    void showMeasurement(const Record &record);
    void clearMeasurement();

    // The analysis of the measurement on display while a subject is set.
    std::optional<analysis::Analysis> analysis() const;

    // The measuring window closes, and the program with it: what still
    // waits to be kept is tried once more, and told where it cannot be.
    void closeWithProgram();

    // Shows the window in front.
    void openFromMeasuringWindow();
    // Asks where to and writes the report of what is shown.
    void saveReport();
    // Asks where to and writes the person chosen and every measurement of
    // theirs as one FHIR transaction, for a hospital's system ("Export
    // FHIR…" in the window's context menu, enabled while a person of the
    // register is chosen).
    void exportFhir();
    // A request of the practice system: its patient chosen, and for a new
    // examination their weight filled in; the window comes to the front.
    void takeRequest(const gdt::Incoming &incoming);

signals:
    // The analysis() changed: another subject, reference or measurement.
    void analysisChanged();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    analysis::Subject subject() const;
    // The report of what is shown now; nothing when nothing is.
    std::optional<analysisreport::Content> reportContent() const;
    const analysis::BivaReference &reference() const;
    // The earlier visit shown instead of the measurement on display, if any.
    std::optional<std::size_t> earlierShown() const;
    // Analyses what is shown again; a new measurement joins the path.
    void recompute(bool newMeasurement);
    void showResults(const QStringList &firstNotes);
    void drawGraphs();
    // The register's key of the person chosen, if one is.
    std::optional<qint64> personId() const;
    void personChanged();
    void subjectChanged();
    // The person's visits anew from the register.
    void loadHistory();
    void removeVisit(std::size_t index);

    PersonPanel *m_person;
    SubjectForm *m_subject;
    ReferenceChooser *m_reference;
    std::vector<QLineEdit *> m_results;
    QLabel *m_notes;
    // "wird gespeichert…" while a write waits for another program's lock.
    QLabel *m_saving;
    BivaGraph *m_graph;
    PhaseAngleBar *m_bar;
    HistoryPanel *m_history;
    TrendGraph *m_trend;
    VisitStore *m_store;
    QAction *m_report;
    QAction *m_exportFhir;
    // Null without a practice system.
    PracticePanel *m_practice = nullptr;

    std::optional<Record> m_record;
    // Whom the measurement on display was taken of: the person chosen when
    // it arrived, or none. Only theirs joins their path and is kept.
    std::optional<qint64> m_recordOwner;
    // Counts the measurements shown and cleared: a report tells whether the
    // one it describes is still the one on display.
    quint64 m_shown = 0;
    // The analysis of what is shown: the measurement on display, or an
    // earlier visit chosen in the history.
    std::optional<analysis::Analysis> m_analysis;
    std::optional<Record> m_shownRecord;
    // The phase angle band of the subject's sex and age.
    std::optional<analysis::PhaseAngleBand> m_band;
    // Without a person, the path of the measurements that arrived while the
    // typed subject stayed the same, as (R/H, Xc/H) oldest first.
    struct PathOwner
    {
        std::optional<analysis::Sex> sex;
        std::optional<int> age;
        std::optional<double> heightCm;
        bool operator!=(const PathOwner &other) const
        {
            return sex != other.sex || age != other.age || heightCm != other.heightCm;
        }
    };
    std::vector<QPointF> m_path;
    PathOwner m_pathOwner;
    // Whether the last point of the path is the measurement on display.
    bool m_pathEndsWithShown = false;
};
