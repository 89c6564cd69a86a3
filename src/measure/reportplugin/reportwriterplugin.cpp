/*
 * Serves the report writer interface as a Qt plugin: a GUI application to paint in, and a PDF
 * built from a record and the person's visit history.
 */
#include "measure/reportwriter.h"
#include "report/analysisreport.h"
#include "report/followup.h"
#include "report/visitreport.h"

#include <QGuiApplication>
#include <QObject>

namespace {

// The report as the analysis window writes it, for velumet-measure --gdt.
class ReportWriterPlugin : public QObject, public ReportWriter
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VELUMET_REPORT_WRITER_IID)
    Q_INTERFACES(ReportWriter)

public:
    std::unique_ptr<QCoreApplication> application(int &argc, char **argv) const override
    {
        // Only this plugin links Qt Gui, so the application that can paint is made here.
        return std::make_unique<QGuiApplication>(argc, argv);
    }

    bool write(const QString &path, const Record &record, const registry::Person &person,
               std::vector<registry::Visit> visits, qint64 keptId,
               const analysis::BivaReference &reference, QString *error) const override
    {
        const std::vector<HistoryEntry> entries =
            followup::entries(person, std::move(visits), reference);
        const std::optional<analysisreport::Content> content =
            visitreport::of(record, person, entries, keptId, reference);
        // No content gives false with error untouched, the empty error the interface promises for
        // a record without an analysis.
        return content && analysisreport::write(path, *content, error);
    }
};

} // namespace

#include "reportwriterplugin.moc"
