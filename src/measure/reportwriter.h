#pragma once

#include "analysis/reference.h"
#include "record/record.h"
#include "register/person.h"
#include "register/visit.h"

#include <QCoreApplication>
#include <QString>
#include <QtPlugin>

#include <memory>
#include <vector>

// The report velumet-measure --gdt writes beside its answer. Painting it
// takes Qt Gui, which every other run would pay for at start-up: it lives
// in a plugin of its own beside the program, loaded for --gdt alone.
class ReportWriter
{
public:
    virtual ~ReportWriter() = default;

    // The application the report can be painted in, made in place of the
    // program's own: there is one per process, and only the plugin links
    // the kind that paints.
    virtual std::unique_ptr<QCoreApplication> application(int &argc, char **argv) const = 0;

    // Writes the PDF of the person's kept visit keptId, which is record,
    // beside the person's other visits; false, with why in error, when it
    // cannot (error stays empty for a record without an analysis).
    virtual bool write(const QString &path, const Record &record, const registry::Person &person,
                       std::vector<registry::Visit> visits, qint64 keptId,
                       const analysis::BivaReference &reference, QString *error) const = 0;
};

#define VELUMET_REPORT_WRITER_IID "org.velumet.Display.ReportWriter/1"
Q_DECLARE_INTERFACE(ReportWriter, VELUMET_REPORT_WRITER_IID)
