#pragma once

#include "gdt/gdtfolder.h"
#include "measure/options.h"
#include "measure/personvisits.h"
#include "measure/series.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>
#include <set>

class FhirLines;
class RecordSink;
class ReportWriter;

namespace registry {
class Register;
}

// velumet-measure --gdt: the practice system's requests taken from the
// folder oldest first, each measured once for its patient through the
// register and answered with the record kept there and its report. One
// request at a time: the next is looked at only once the last one's line
// is let go and its answer written. The report is painted by report.
class GdtRun : public QObject
{
    Q_OBJECT

public:
    GdtRun(const Options &options, registry::Register &people, RecordSink &sink,
           const ReportWriter &report, QObject *parent = nullptr);
    ~GdtRun() override;

    // Each request's measurement goes there too as a FHIR bundle (--fhir).
    void writeFhirTo(FhirLines *lines) { m_fhir = lines; }

    // Starts watching the folder; false, with a message on standard error,
    // when it cannot be used.
    bool begin();

    // The exit status the requests so far call for.
    int status() const { return m_status; }
    // Every request asked for is handled (never, for --count 0).
    bool isComplete() const;

    // Stops taking requests. As Series::holdLine(): false when the port can
    // go at once, else true and lineReleased() follows. An answer still
    // waiting for the one before is given up: its request stays.
    bool holdLine();

signals:
    // The run has handled every request asked for, or cannot go on.
    void finished();
    // After holdLine(): the port may go.
    void lineReleased();

private:
    void poll();
    bool take(const gdt::Incoming &incoming);
    // A 6301: the patient added or corrected in the register, the request
    // deleted; nothing measured, nothing answered.
    void takePatientData(const gdt::Incoming &incoming);
    void answer(const Record &record, std::optional<qint64> keptId);
    void deliver();
    void seriesFinished();
    void seriesReleased();
    void settle();
    // Says text on standard error once for key.
    void sayOnce(const QString &key, const QString &text);

    const Options m_options;
    registry::Register &m_people;
    RecordSink &m_sink;
    const ReportWriter &m_report;
    gdt::Folder m_folder;
    QTimer m_poll;
    // The request being measured and answered.
    std::optional<gdt::Incoming> m_current;
    std::unique_ptr<PersonVisits> m_visits;
    std::unique_ptr<Series> m_series;
    FhirLines *m_fhir = nullptr;
    // The answer to m_current, waiting for the practice system to take the
    // one before under the same name.
    std::optional<QByteArray> m_waiting;
    std::set<QString> m_said;
    // The requests measured in this run and not to be taken again: those
    // without an answer, and those answered that could not be deleted, as
    // they were then.
    std::set<QString> m_tried;
    bool m_answered = false;
    int m_handled = 0;
    int m_status = 0;
    bool m_stopped = false;
};
