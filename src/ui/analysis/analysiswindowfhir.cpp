/*
 * Writes the chosen register person and all their visits as one compact FHIR JSON bundle to a file
 * the user picks. The visit store is settled first, then the person's visits and the identifier
 * system are read from the register and the bundle is built, all before the save dialog opens. The
 * bundle goes through QSaveFile with owner-only permissions. Read and write failures are told in
 * German message boxes, and a cancelled dialog writes nothing.
 */
#include "ui/analysis/analysiswindow.h"

#include "fhir/fhirbundle.h"
#include "fhir/fhirhistory.h"
#include "ui/analysis/visitstore.h"
#include "ui/common/dialogstateshelter.h"
#include "ui/common/messagebox.h"
#include "ui/common/registerwords.h"
#include "ui/people/personpanel.h"

#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

// The person on display as a FHIR transaction, for a hospital's system.

void AnalysisWindow::exportFhir()
{
    // A measurement still waiting to be kept goes into the file too.
    m_store->settle();
    const std::optional<registry::Person> person = m_person->person();
    registry::Register *store = m_person->openRegister();
    if (!person || !store)
        return;
    // Messages are owned by this window while it is visible, otherwise by its parent, so they
    // never belong to a hidden window.
    QWidget *owner = isVisible() ? this : parentWidget();
    const auto unreadable = [&](const registry::Problem &problem) {
        messagebox::tell(owner,
                         QStringLiteral("Die Messungen von %1 konnten nicht gelesen werden!\n\n%2")
                             .arg(person->record, registerwords::reason(problem)),
                         QMessageBox::Warning);
    };
    // What is shown now, before the dialog's event loop lets another
    // measurement arrive.
    const registry::Result<std::vector<registry::Visit>> visits = store->visits(*person);
    // A register problem ends the export with a warning that names the person's record, and
    // nothing is written.
    if (const auto *problem = std::get_if<registry::Problem>(&visits))
        return unreadable(*problem);
    // The identifier system also comes from the register, and its failure is told the same way as
    // a failure to read the visits.
    const registry::Result<QString> system = fhir::identifierSystem(*store, QString());
    if (const auto *problem = std::get_if<registry::Problem>(&system))
        return unreadable(*problem);
    // The bundle is built in full before the dialog, so the file holds the register as it was when
    // the command was given, and it ends with a newline.
    const QByteArray bundle =
        fhir::compact(fhir::historyBundle(*person, std::get<std::vector<registry::Visit>>(visits),
                                          reference(), std::get<QString>(system))) +
        '\n';

    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The Documents folder is used if it exists, otherwise the home folder, with today's ISO date
    // in the name, as in fhir-YYYY-MM-DD.json.
    const QString suggestion =
        (QFileInfo(documents).isDir() ? documents : QDir::homePath()) +
        QStringLiteral("/fhir-%1.json").arg(QDate::currentDate().toString(Qt::ISODate));
    QString path;
    {
        const DialogStateShelter shelter;
        QFileDialog dialog(owner, QStringLiteral("Export FHIR"), suggestion,
                           QStringLiteral("FHIR JSON files (*.json)"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("json"));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return;
        path = dialog.selectedFiles().constFirst();
    }
    // Whole or not at all, and the user's alone: it is health data.
    QSaveFile file(path);
    // The chain stops at the first failure. A failed open, a refused permission change or a short
    // write never reaches commit, so QSaveFile drops its temporary file and any file already at
    // path stays as it was.
    const bool written = file.open(QIODevice::WriteOnly) &&
                         file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
                         file.write(bundle) == bundle.size() && file.commit();
    // The reason shown is QSaveFile's own error text for whichever step failed.
    if (!written)
        messagebox::tell(
            owner,
            QStringLiteral("Die FHIR-Datei konnte nicht gespeichert werden!\n\n%1:\n%2")
                .arg(QDir::toNativeSeparators(path), file.errorString()),
            QMessageBox::Critical);
}
